/*
 * Opens the payment document window: the merchant money document base with kind 113.
 */
#include "finance/uniProcureFukuan.h"

namespace tavrin {

TfrmProcureFukuan::TfrmProcureFukuan(QWidget *parent) : TfrmMerchantMoneyBill(113, parent)
{
    setObjectName(QStringLiteral("TfrmProcureFukuan"));
    setWindowTitle(QStringLiteral("付款单"));
}

} // namespace tavrin
