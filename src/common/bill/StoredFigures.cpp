/*
 * Builds one select that reads, for a stored document of the given kind, how many SMS and WeChat
 * notice rows its bill number has and, optionally, its merchant's current balance, all as
 * subqueries tied to the document's head row.
 */
#include "common/bill/StoredFigures.h"

#include "common/BillKinds.h"
#include "common/SmsGateway.h"
#include "common/SqlText.h"
#include "common/uniWXNotice.h"

namespace tavrin {

std::optional<QString> StoredFiguresSQL(const BillKindInfo &kind, const QString &interId, const QString &balanceColumn)
{
    if (!SqlPositiveId(interId))
        return std::nullopt;
    const QString number = kind.headTable + QStringLiteral(".FBillNo");
    QString sql = QStringLiteral("select (select count(*) ") + SMS_BillSendRowsSQL(number)
        + QStringLiteral(") as FSMS, (select count(*) ") + WX_BillPostRowsSQL(number) + QStringLiteral(") as FWX");
    // The balance sums the column over the picuslink rows whose FItemID equals the head row's
    // FCSID; IfNull gives 0.00 when no row matches.
    if (!balanceColumn.isEmpty())
        sql += QStringLiteral(", (select IfNull(sum(%1),0.00) from picuslink where FItemID=%2.FCSID) as FBALANCE")
                   .arg(balanceColumn, kind.headTable);
    return sql + QStringLiteral(" from ") + kind.headTable + kind.idCondition(interId.trimmed());
}

} // namespace tavrin
