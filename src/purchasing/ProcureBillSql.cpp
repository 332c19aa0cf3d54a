/*
 * Builds the statements that set a stored purchase bill's payment mark. Any id that SqlPositiveId
 * rejects, or any flag other than the two marks, yields no value.
 */
#include "purchasing/ProcureBillSql.h"

#include "common/SqlText.h"
#include "common/uniOperationLog.h"

namespace tavrin::procuresql {

std::optional<QStringList> ProcurePaymentFlagSQL(const QString &interId, const QString &flag,
                                                  const QString &logModule, const QString &billNo)
{
    const std::optional<QString> id = SqlPositiveId(interId);
    if (!id || (flag != QStringLiteral("未付款") && flag != QStringLiteral("已付款")))
        return std::nullopt;
    QStringList out{QStringLiteral("update cqStockBill set FSHFLAG=") + SqlQuote(flag) +
                    QStringLiteral(" where FInterID=") + *id};
    const QString log = BuildOperationLogSQL(logModule, QStringLiteral("设置进货单标识：") + flag, billNo);
    // An empty log statement adds nothing, so the batch may hold only the update.
    if (!log.isEmpty())
        out << log;
    return out;
}

} // namespace tavrin::procuresql
