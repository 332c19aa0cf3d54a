/*
 * Builds the kind-150 journal bill window and gives it its object name and title.
 */
#include "finance/uniShouRuDan.h"

namespace tavrin {

TfrmShouRuDan::TfrmShouRuDan(QWidget *parent) : TfrmJournalBill(150, parent)
{
    setObjectName(QStringLiteral("TfrmShouRuDan"));
    setWindowTitle(QStringLiteral("收入单"));
}

} // namespace tavrin
