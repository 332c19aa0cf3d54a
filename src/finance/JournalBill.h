#pragma once
// The income (150) and expense (151) documents: a money document under an item, without a
// merchant. Mirror rows written by receipt and payment audits open here in view mode and are never
// reversed here. A reversal puts the window back into edit mode. No WeChat notice.
#include "finance/TfrmMoneyBillBase.h"

class QComboBox;
class QPushButton;

namespace tavrin {

class TfrmJournalBill : public TfrmMoneyBillBase {
    Q_OBJECT
public:
    // kind: 150 or 151.
    explicit TfrmJournalBill(int kind, QWidget *parent = nullptr);

    QComboBox *edstyle = nullptr;       // item, free text allowed
    QPushButton *sbSZITEMGL = nullptr;  // "..." "资金项目管理"

public slots:
    void sbSZITEMGLClick();

protected:
    void fillKindLists() override;
    QStringList kindListReads() const override { return {MoneyItemListSQL(kind())}; }
    void applyKindEditState(bool edit) override;
    void loadKindFields(const DataSet &row) override;
    void gatherKind(MoneyBillEntry &e) const override;
    QWidget *focusFor(MoneyField field) const override;
    bool editableAfterReversal() const override { return true; }
};

} // namespace tavrin
