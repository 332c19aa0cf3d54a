#pragma once
// A document with product lines (delivery note 103, customer order 102, purchase bill 112) on
// TfrmBillBase: the entry grid (TBillGrid over BillLinesModel with the kind's BillLinePolicy), the
// merchant's contact boxes, the barcode box, the foot (totals and, where the kind has it, the header
// discount), the SMS numbers, the load from the kind's view and the save batch of BillDocument.
//
//   class TfrmSaleBill : public TfrmGoodsBillBase {
//   public:
//       explicit TfrmSaleBill(QWidget *parent = nullptr) : TfrmGoodsBillBase(103, parent) {}
//   protected:
//       QString checkLinesBeforeSave() override;   // the lowest-price check ...
//   };
//
// The save (SaveBill) in order: the save's right with the audit lock of a stored document (a failed
// status read refuses), or with the number and id of a new one, in one read off the window thread
// (decidePress); then the merchant and the number, unknown products (the right 100011 and what
// their names, models, codes and barcodes match read in one call off the window thread; refused
// without the right; a read that fails refuses with the read-failure text and drops no line; the
// products to add go first in the save's own batch, so they are stored with it, once, or not at
// all), at least one product, empty rows removed, required
// columns, header amounts, totals and discount consistency, the kind's own line checks, then the
// number and id of a new document (from that read) and the one batch. The rules themselves are BillSaveRules.h: the
// window shows their refusals and focuses the field or cell they name. A failed load refuses edit and
// save. The "更多..." menu carries the row commands, the copy commands, Excel export, the grid
// settings (administrators) and copy into a new document.
#include "common/ui/bill/TfrmBillBase.h"
#include "common/ui/QuickMoneyWindows.h"
#include "common/uniLookup.h"
#include "common/uniPermission.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QModelIndex;
class QLineEdit;
class QPushButton;

namespace tavrin {

class DataSet;
class TMerchantBox;
class TBillGrid;
class TBillTotals;
class BillLinesModel;
struct BillLinePolicy;
struct BillRefusal;

class TfrmGoodsBillBase : public TfrmBillBase {
    Q_OBJECT
public:
    explicit TfrmGoodsBillBase(int kind, QWidget *parent = nullptr);

    const BillLinePolicy &policy() const { return *m_policy; }
    BillLinesModel *lines() const;

    // ---- Widgets ----
    TBillGrid *advgrid = nullptr;
    TBillTotals *totals = nullptr;
    TMerchantBox *merchantBox = nullptr;   // edcs with its type-ahead list, picker and choice
    QLabel *LHUIYUANTYPE = nullptr;        // the customer's member grade, in brackets
    QLineEdit *edcsphone = nullptr;
    QLineEdit *edcslinker = nullptr;
    QLineEdit *edcsaddress = nullptr;
    QLineEdit *edcsfax = nullptr;
    QLineEdit *edorderno = nullptr;
    QLabel *lTiaoma = nullptr;         // "条码(F9):"
    QLineEdit *edtiaoma = nullptr;     // barcode box, shown when tiaomastart is "1"
    QLabel *lSHFLAG = nullptr;         // print and payment flag
    QLabel *lCSQK = nullptr;           // the merchant's balance
    QPushButton *sbSMSSETTING = nullptr;
    QLineEdit *edSMSNUMBER = nullptr;  // SMS numbers, half-width commas between

    // ---- "更多..." entries (the row commands are the grid's own actions) ----
    QAction *naddrow = nullptr;            // "增加行(&A)"
    QAction *ndeleterow = nullptr;         // "删除当前行(&D)"
    QAction *nmoveup = nullptr;            // "上移当前行(&S)"
    QAction *nmovedown = nullptr;          // "下移当前行(&X)"
    QAction *mniN5 = nullptr;              // "复制上一格(&F)"
    QAction *mniN4 = nullptr;              // "复制上一行(&H)"
    QAction *nexcel = nullptr;             // "导出表格数据"
    QAction *ngripropertyset = nullptr;    // "表格属性设置"
    QAction *nsavegridproperty = nullptr;  // "保存表格宽度和列顺序"
    QAction *ncopy = nullptr;              // "拷贝（复制当前单据生成一张新单）"

    // The grid's cell text by field name (data row r is model row r - 1).
    QString cell(int row, const QString &field) const;

public slots:
    // Copy into a new document (right <module>11).
    void ncopyClick();
    // Excel export of the grid (right <module>13).
    void nexcelClick();
    // Copy the current cell / row into the next row (edit state, right <module>11).
    void mni1Click();
    void mni2Click();
    // Grid settings (administrators).
    void ngripropertysetClick();
    void nsavegridpropertyClick();
    // Shows lCSQK with the merchant's balance (the kind's receivable or payable); hidden when the
    // read fails.
    void ShowBalance();
    // lSHFLAG := the stored FSHFLAG (unchanged when the read fails).
    void RefreshSHFLAG();
    // The statement RefreshSHFLAG reads.
    QString shFlagRead() const;
    // The quick receipt (104) or payment (113) of this stored document: the rights of the kind,
    // then the history window made by `make`, given the document and its merchant; afterwards the
    // balance and the flag are read again (the money may have settled the document).
    void openQuickMoney(int sourceKind, const std::function<std::unique_ptr<TfrmQuickMoneyHistory>()> &make);

protected:
    // ---- TfrmBillBase hooks ----
    QStringList showReads() const override;
    QStringList storedReads() const override;
    void prepareShow() override;
    void prepareNewDocument(bool fromNewButton) override;
    bool LoadBill() override;
    bool SaveBill() override;
    void applyEditState(bool edit) override;
    QString numberingCode(bool definitive) const override;
    QWidget *barcodeBox() const override;
    QString smsNumbers() const override;
    // After audit or reversal: the balance label; after the print window: the stored print flag.
    void afterAudit(bool reversal) override;
    QStringList afterAuditReads() const override;
    QString shownVersion() const override { return m_version; }
    QString storedBalanceColumn() const override;
    void afterPreview() override;
    bool enterMovesFocus(QWidget *w) const override;

    // ---- Kind hooks ----
    // The kind's own checks of the lines before the batch (lowest price); a non-empty text refuses
    // with the warning icon.
    virtual QString checkLinesBeforeSave() { return QString(); }
    // What those checks read of the products the save's typed lines resolve to, made in the same
    // call as their resolution, off the window thread: a builder made on the window thread, given
    // the products' ids (none: nothing). Its rows come to resolvedProductsRead before the checks.
    virtual std::function<QStringList(const QList<qint64> &ids)> resolvedProductReads() const { return {}; }
    virtual void resolvedProductsRead(const QList<qint64> &ids, QList<DataSet> &rows) {}
    // After the common load: the kind's own header fields of the first row.
    virtual void loadExtras(const DataSet &rows) {}
    // The number a new document must have: "必须输入【发货单号】！".
    virtual QString numberRequiredText() const;
    // The print or payment mark of a new document and of a copy ("未打印"; the purchase bill "未付款").
    virtual QString newFlagText() const { return QStringLiteral("未打印"); }

    // The one batch; the message of success ("<kind name>保存成功。") or the failure's hint.
    // decidedLate: the save's read answered after the press returned (the save then ends here).
    // adds: the statements adding the products typed by hand, sent first in the batch.
    // drawnHead: a new document's number was drawn (the head it was drawn under), not typed.
    bool sendSaveBatch(bool stored, const QString &id, bool decidedLate = false, const QStringList &adds = {},
                       const std::optional<QString> &drawnHead = std::nullopt);
    // Steps 2 to 6 of the save (the refusal shown): go(late, adds) runs when the save may go on,
    // at once or, when products typed by hand had to be read for, once that read was answered
    // (late: after the window waited). adds as sendSaveBatch takes them.
    void checkBeforeSave(std::function<void(bool late, const QStringList &adds)> go);
    // The answer of the save batch: the boxes, and the stored id and number (a new document's as the
    // batch's answer names them); true when it was written. typedNumber: a new document's number
    // was typed by the user (a clash of it is his to mend).
    bool saveAnswered(bool written, const QString &hint, bool stored, const QString &id, const QString &billNo,
                      bool typedNumber);
    bool event(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // 拷贝's step once its right and number came.
    void showCopy();
    // 导出表格数据's step once its right came.
    void exportLines();
    // A row menu's command: then(the row current at the press) once the right to edit was read,
    // in edit state and while that row is still there.
    void whenRowPermitted(std::function<void(const QModelIndex &cur)> then);
    void buildGoodsFrame();
    void resetLines();
    // The rows whose product was typed by hand (no product id, a name or model).
    QList<int> typedProductRows() const;
    // Resolves them (the waiting road when there are any): then(late, adds) once each has its
    // product; the refusal shown otherwise.
    void resolveProducts(std::function<void(bool late, const QStringList &adds)> then);
    void productsResolved(const QList<int> &rows, const QList<TypedProduct> &typed, PermissionAnswer right,
                          const std::optional<TypedProductsPlan> &plan, bool late,
                          const std::function<void(bool late, const QStringList &adds)> &then);
    // Steps 3 (lines) to 6 on the window thread, after the products were resolved.
    bool checkLines();
    // The products the save is to add are not stored (refused, failed): their lines lose them again.
    void dropAddedProducts();
    // Shows a save rule's refusal and puts the focus where it says; false when there is none.
    bool showRefusal(const BillRefusal &r);
    void renumber();

    const BillLinePolicy *m_policy;
    // The stored document's save count as read when it was loaded (or as this window last saved
    // it); empty when the read gave none (then a save does not check it).
    QString m_version;
    // The ids of the products the save on its way adds (its lines hold them before they are stored).
    QSet<qint64> m_addedProducts;
};

} // namespace tavrin
