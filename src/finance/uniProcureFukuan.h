#pragma once
// "付款单": the document window of kind 113.
#include "finance/MerchantMoneyBill.h"

namespace tavrin {

class TfrmProcureFukuan : public TfrmMerchantMoneyBill {
    Q_OBJECT
public:
    explicit TfrmProcureFukuan(QWidget *parent = nullptr);
};

} // namespace tavrin
