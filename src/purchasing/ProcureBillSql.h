#pragma once
// Statements of the purchase bill window beside the save batch (BillDocument): the paid / unpaid
// mark. No widgets; tested without a window.
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin::procuresql {

// The mark batch of a stored bill: "update cqStockBill set FSHFLAG='<flag>' where FInterID=<id>" and
// its log row ("设置进货单标识：<flag>", the bill number) when logging is on. No value when the id is
// not a whole number or the flag is neither "未付款" nor "已付款".
std::optional<QStringList> ProcurePaymentFlagSQL(const QString &interId, const QString &flag,
                                                  const QString &logModule, const QString &billNo);

} // namespace tavrin::procuresql
