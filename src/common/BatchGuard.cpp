// Batch guards (see BatchGuard.h).
#include "common/BatchGuard.h"

#include "common/BillKinds.h"
#include "common/Failure.h"
#include "common/SqlText.h"

namespace tavrin {

QString BuildGuardSQL(const QString &Condition, const QString &Hint)
{
    return QStringLiteral("insert into cqbatchguard(FOK,FHINT) values(case when (%1) then 1 else 0 end,%2)")
        .arg(Condition, SqlQuote(Hint));
}

bool BuildBillStatusGuardSQL(int BillType, const QString &InterID, const QString &RefusedStatus,
                             const QString &Hint, QString &sql, QString *error)
{
    sql.clear();
    const BillKindInfo *kind = FindBillKind(BillType);
    if (!kind) {
        if (error)
            *error = QStringLiteral("未知的单据类型：%1").arg(BillType);
        return false;
    }
    const auto id = SqlId(InterID);
    if (!id)
        return fail(error, QStringLiteral("单据内码无效：") + InterID);
    const QString condition = QStringLiteral("exists(select 1 from %1%2 and trim(IfNull(FBillStatus,''))<>%3)")
                                  .arg(kind->headTable, kind->idCondition(*id),
                                       SqlQuote(RefusedStatus.trimmed()));
    sql = BuildGuardSQL(condition, Hint);
    return true;
}

QString BuildAccountGuardSQL(const QString &AccountName, const QString &Hint)
{
    const QString text = Hint.isEmpty() ? QStringLiteral("结算账户【%1】不存在！").arg(AccountName) : Hint;
    return BuildGuardSQL(QStringLiteral("exists(select 1 from cqcwaccount where FName=") + SqlQuote(AccountName)
                             + QLatin1Char(')'),
                         text);
}

} // namespace tavrin
