#pragma once
// "发货单": the delivery note (document kind 103) on the goods-document base. Beside the base it
// adds the delivery date offset (ADDBILLDATE), the lowest-price check (CON_LOWESTPRICE), the
// customer's member grade (LHUIYUANTYPE), the receivable label (lCSQK), the grid's own menu
// (pmgrid: add and delete row, copy the cell or the row above into the next row) and the save
// notice to WeChat.
#include "common/ui/bill/TfrmGoodsBillBase.h"

#include <QHash>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;

namespace tavrin {

class TfrmSaleBill : public TfrmGoodsBillBase {
    Q_OBJECT
public:
    explicit TfrmSaleBill(QWidget *parent = nullptr);

    QMenu *pmgrid = nullptr;          // the grid's right-click menu
    QAction *N7 = nullptr;            // "增加行"
    QAction *N8 = nullptr;            // "删除当前行"
    QAction *mni1 = nullptr;          // "复制上一格"
    QAction *mni2 = nullptr;          // "复制上一行"
    QAction *nshoukuan = nullptr;     // "标记本单为已收款（需审核权限）", in pmmore
    QPushButton *btnquickshoukuan = nullptr;   // "快捷收款"
    QPushButton *spImport = nullptr;  // "引入": lines of customer orders

public slots:
    // The paid mark: FSHFLAG '已收款' with a log row (the unsaved test comes before the right).
    void nshoukuanClick();
    // The quick-receipt history of this note (rights 110410, 110411, 110430); afterwards the
    // balance and the print flag again.
    void btnquickshoukuanClick();
    // "引入": both rights read on the waiting road, the order-line picker, then ImportOrderLines
    // with the ticked lines.
    void spImportClick();
    // Replaces the lines by the given order lines at their open quantity, with the header of the
    // first line's order (uniSaleBillImport.cpp). Their reads go in one call on the waiting road;
    // a failed one leaves the note as it was.
    void ImportOrderLines(const QStringList &interIds, const QStringList &entryIds);

protected:
    QDate newDocumentDate() const override;
    // The import's second half: the rows read (the numbers' first when hasNumbers, then one set
    // per line) shown on the note.
    void showImportedLines(const QStringList &interIds, const QStringList &entryIds, bool hasNumbers,
                           QList<DataSet> &rows);
    void loadExtras(const DataSet &rows) override;
    // The lowest-price check reads the prices of the lines' products in a call of its own on the
    // waiting road before the save goes on (a failed read refuses the save); those of the products
    // only the save resolves come with their resolution. The check itself reads nothing.
    bool SaveBill() override;
    QString checkLinesBeforeSave() override;
    std::function<QStringList(const QList<qint64> &ids)> resolvedProductReads() const override;
    void resolvedProductsRead(const QList<qint64> &ids, QList<DataSet> &rows) override;
    void afterSave() override;

private:
    void buildFollowUps();
    // The lowest prices' statement of the lines' priced products (empty: the check is off or
    // there is none).
    QStringList lowestPriceReads() const;
    // The lowest prices read for the products ids (a product without a row has none).
    void takeLowestPrices(const QStringList &ids, DataSet &rows);
    std::optional<QHash<qint64, QString>> m_lowestPrices;   // product id -> its lowest price, for one save
};

} // namespace tavrin
