#pragma once
// The money document windows over the document base: sales receipt (104), purchase payment (113),
// income (150) and expense (151). One row per document, no lines: the body holds the account (with
// its "..." administration), the amount and the handler; the kinds add their own boxes.
//
// A stored document opens editable while it is unaudited and in view mode once audited. Save,
// audit and reversal each read what they need in one call and compose their batch
// (PlanMoneyPress, common/bill/MoneyBill.h) off the window thread under the press's session
// (decidePress of the base: decided again under a renewed session); the batch goes the base's write
// road (sendWrite, sendAuditBatch), which keeps a write of unknown outcome. The audit and the reversal post the
// stored row, never the boxes, and carry the save count the window shows. Print goes to the print
// window with the kind as print kind.
//
// Hooks of the two shapes (receipt/payment with a merchant, income/expense with an item):
// buildKindBody, loadKindFields, gatherKind, focusFor; afterAudit and afterAuditReads of the base.
#include "common/bill/MoneyBill.h"
#include "common/ui/bill/TfrmBillBase.h"

#include <functional>
#include <optional>

class QComboBox;
class QDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrin {

class DataSet;

class TfrmMoneyBillBase : public TfrmBillBase {
    Q_OBJECT
public:
    explicit TfrmMoneyBillBase(int kind, QWidget *parent = nullptr);

    const MoneyBillSpec &spec() const { return *m_spec; }

    QComboBox *edaccount = nullptr;           // settlement account, free text allowed
    QPushButton *sbACCOUNTmanagement = nullptr;   // "..." "资金账号管理" (sbACCOUNTGL on income and expense)
    QLineEdit *edamount = nullptr;
    QComboBox *edjingshou = nullptr;          // handler

    // The entries as a save stores them.
    MoneyBillEntry entry() const;

public slots:
    void spauditClick() override;
    void nfanshenClick() override;
    void sbACCOUNTmanagementClick();

protected:
    // ---- Kind hooks ----
    // The kind's read-only/enabled boxes follow edit (true) or view.
    virtual void applyKindEditState(bool edit) {}
    // Fills the kind's fields of a loaded row.
    virtual void loadKindFields(const DataSet &row) {}
    // The kind's entries (merchant, linked number, pay style, salesman, item).
    virtual void gatherKind(MoneyBillEntry &e) const {}
    // The box a refusal is about.
    virtual QWidget *focusFor(MoneyField field) const;
    // The kind's lists at show, and the statements they read (read ahead with the show step's).
    virtual void fillKindLists() {}
    virtual QStringList kindListReads() const { return {}; }
    // A reversal leaves the window in view mode (receipts, payments) or editable (income, expense).
    virtual bool editableAfterReversal() const { return false; }
    // A row of label + box in the body grid.
    void addBodyRow(int row, int column, const QString &label, QWidget *box, const char *labelName = nullptr);
    QGridLayout *bodyGrid() const { return m_grid; }
    // Fills a free-text combo with the trimmed, non-empty first column of a query, nothing chosen;
    // false when the read failed (the combo is then left empty).
    static bool fillNames(QComboBox *combo, const QString &sql);
    // Opens an administration dialog modally, for administrators only (else the refusal text).
    void openAdministration(const std::function<QDialog *()> &make);
    // Renames a label of the base's header.
    void setHeaderLabel(const char *name, const QString &text);

    // ---- TfrmBillBase hooks ----
    QStringList showReads() const override;
    QStringList storedReads() const override;
    void prepareShow() override;
    void prepareNewDocument(bool fromNewButton) override;
    bool LoadBill() override;
    bool SaveBill() override;
    // The answer of the save's batch: the boxes and the stored id, number and save count; true
    // when it was written.
    bool saveAnswered(bool written, const QString &hint, const MoneyPressPlan &plan);
    QString shownVersion() const override { return m_version; }
    void applyEditState(bool edit) override;
    void afterSave() override;
    void opened() override;
    // Enter moves to the next control (the merchant box handles its own Enter).
    bool enterMovesFocus(QWidget *w) const override;
    QString notEditingText() const override;

private:
    // An audit's or reversal's right, a kept write sent again, then its read and batch off the
    // window thread (decidePress); go runs with the plan on the window thread, unless it was refused
    // (the refusal shown). False when refused before the read or when the kept write went instead.
    bool planStatusPress(MoneyPress press, const QString &waitText, std::function<void(const MoneyPressPlan &plan)> go);
    void fillAccounts();

    const MoneyBillSpec *m_spec;
    QGridLayout *m_grid = nullptr;
    // The stored document's save count as read when it was loaded (or as this window last saved
    // it); empty when the read gave none (then a save does not check it).
    QString m_version;
};

} // namespace tavrin
