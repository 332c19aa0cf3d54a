#pragma once
// "销售收款单": the document window of kind 104.
#include "finance/MerchantMoneyBill.h"

namespace tavrin {

class TfrmSaleShoukuan : public TfrmMerchantMoneyBill {
    Q_OBJECT
public:
    explicit TfrmSaleShoukuan(QWidget *parent = nullptr);
};

} // namespace tavrin
