#pragma once
// "订货单": the customer order (document kind 102) on the goods-document base. It has the delivery
// note's fields less the order numbers, the print flag, the receivable label and the copy commands;
// its discount boxes stay writable in view. Auditing only confirms the order (no stock or arrears),
// and a reversal is refused while a delivery note takes lines from it.
#include "common/ui/bill/TfrmGoodsBillBase.h"

class QLabel;

namespace tavrin {

class TfrmOrderBill : public TfrmGoodsBillBase {
    Q_OBJECT
public:
    explicit TfrmOrderBill(QWidget *parent = nullptr);

    QLabel *LHUIYUANTYPE = nullptr;   // "[<grade>]" when points are kept

public slots:
    // The audit of the base; an order in edit state is audited as stored and then shown as stored.
    void spauditClick() override;

protected:
    void prepareNewDocument(bool fromNewButton) override;
    void loadExtras(const DataSet &rows) override;
    void applyEditState(bool edit) override;
    QString numberRequiredText() const override;
    void afterSave() override;
    BillAuditBatch auditBatch(bool reversal) override;
    bool auditsInEditState() const override { return true; }
    void afterAudit(bool reversal) override;
    QStringList afterAuditReads() const override;
    // The reversal is refused while a delivery note takes lines from the order (read in the
    // reversal's own read, off the window thread).
    std::function<std::optional<QString>()> reversalCheck() const override;

private:
    bool m_editingAtAudit = false;
};

} // namespace tavrin
