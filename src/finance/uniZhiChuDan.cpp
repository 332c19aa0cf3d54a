/*
 * Builds the kind-151 journal bill window and gives it its object name and title.
 */
#include "finance/uniZhiChuDan.h"

namespace tavrin {

TfrmZhiChuDan::TfrmZhiChuDan(QWidget *parent) : TfrmJournalBill(151, parent)
{
    setObjectName(QStringLiteral("TfrmZhiChuDan"));
    setWindowTitle(QStringLiteral("支出单"));
}

} // namespace tavrin
