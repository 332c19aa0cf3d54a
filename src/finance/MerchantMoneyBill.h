#pragma once
// The sales receipt (104) and the purchase payment (113): a money document with a merchant. The
// merchant box works as TMerchantBox's policy of the kind says (customers or suppliers, quick add,
// the balance label lCSQK and the WeChat hint lWXHINT); the receipt's balance label puts the
// receivable into the amount on a double-click. A save and an audit start the kind's WeChat notice.
#include "common/BillKinds.h"
#include "finance/TfrmMoneyBillBase.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace tavrin {

class TMerchantBox;

class TfrmMerchantMoneyBill : public TfrmMoneyBillBase {
    Q_OBJECT
public:
    // kind: 104 or 113.
    explicit TfrmMerchantMoneyBill(int kind, QWidget *parent = nullptr);

    QComboBox *edpaystyle = nullptr;
    QLineEdit *edlinkedno = nullptr;   // edoutstockno (receipt) / edinstockno (payment)
    QLabel *lCSQK = nullptr;           // merchant balance
    QLabel *lWXHINT = nullptr;         // WeChat notice hint
    TMerchantBox *merchantBox() const { return m_box; }

protected:
    void fillKindLists() override;
    QStringList kindListReads() const override;
    void applyKindEditState(bool edit) override;
    void loadKindFields(const DataSet &row) override;
    void gatherKind(MoneyBillEntry &e) const override;
    void prepareNewDocument(bool fromNewButton) override;
    QStringList newDocumentReads() const override;
    // A merchant name typed and not chosen yet is looked up on the waiting road first.
    bool SaveBill() override;
    void afterSave() override;
    // The merchant's balance comes with the show step's reads, and back with the audit's
    // (reversal's) batch.
    QString storedBalanceColumn() const override;
    QStringList afterAuditReads() const override;
    void afterAudit(bool reversal) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool receipt() const { return kind() == billkind::Receipt; }

    TMerchantBox *m_box = nullptr;
};

} // namespace tavrin
