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
    void spauditClick() override;
    void nfanshenClick() override;

protected:
    void prepareNewDocument(bool fromNewButton) override;
    void loadExtras(const DataSet &rows) override;
    void applyEditState(bool edit) override;
    QString numberRequiredText() const override;
    void afterSave() override;

private:
    bool sendAuditBatch(bool reversal);
};

} // namespace tavrin
