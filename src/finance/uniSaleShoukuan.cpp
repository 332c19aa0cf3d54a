/*
 * Builds the kind-104 merchant money bill window and gives it its object name and title.
 */
#include "finance/uniSaleShoukuan.h"

namespace tavrin {

TfrmSaleShoukuan::TfrmSaleShoukuan(QWidget *parent) : TfrmMerchantMoneyBill(104, parent)
{
    setObjectName(QStringLiteral("TfrmSaleShoukuan"));
    setWindowTitle(QStringLiteral("销售收款单"));
}

} // namespace tavrin
