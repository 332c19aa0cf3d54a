#pragma once
// "发货单": the delivery note (document kind 103) on the goods-document base. Beside the base it
// adds the delivery date offset (ADDBILLDATE), the lowest-price check (CON_LOWESTPRICE), the
// customer's member grade (LHUIYUANTYPE), the receivable label (lCSQK), the grid's own menu
// (pmgrid: add and delete row, copy the cell or the row above into the next row) and the save
// notice to WeChat.
#include "common/ui/bill/TfrmGoodsBillBase.h"

class QLabel;
class QMenu;

namespace tavrin {

class TfrmSaleBill : public TfrmGoodsBillBase {
    Q_OBJECT
public:
    explicit TfrmSaleBill(QWidget *parent = nullptr);

    QLabel *LHUIYUANTYPE = nullptr;   // "[<grade>]" when points are kept
    QMenu *pmgrid = nullptr;          // the grid's right-click menu
    QAction *N7 = nullptr;            // "增加行"
    QAction *N8 = nullptr;            // "删除当前行"
    QAction *mni1 = nullptr;          // "复制上一格"
    QAction *mni2 = nullptr;          // "复制上一行"

protected:
    QDate newDocumentDate() const override;
    void prepareNewDocument(bool fromNewButton) override;
    void loadExtras(const DataSet &rows) override;
    bool balanceText(QString &text) const override;
    QString checkLinesBeforeSave() override;
    void afterSave() override;
};

} // namespace tavrin
