// Batch guards (see BatchGuard.h).
#include "common/BatchGuard.h"

#include "common/BillKinds.h"
#include "common/Failure.h"
#include "common/SqlText.h"

namespace tavrin {

QString BuildGuardSQL(const QString &Condition, const QString &Hint)
{
    // The server evaluates the condition when the insert runs, not when this text is built, so FOK
    // reflects the data at that moment.
    return QStringLiteral("insert into cqbatchguard(FOK,FHINT) values(case when (%1) then 1 else 0 end,%2)")
        .arg(Condition, SqlQuote(Hint));
}

bool BuildBillStatusGuardSQL(int BillType, const QString &InterID, const QString &RefusedStatus,
                             const QString &Hint, QString &sql, QString *error, const QString &action)
{
    sql.clear();
    const BillKindInfo *kind = FindBillKind(BillType);
    if (!kind) {
        if (error)
            *error = QStringLiteral("未知的单据类型：%1").arg(BillType);
        return false;
    }
    // The id goes into idCondition unquoted, so it must parse as a whole number first.
    const auto id = SqlId(InterID);
    if (!id)
        return fail(error, QStringLiteral("单据内码无效：") + InterID);
    // True only when the document's row exists and its trimmed status differs from RefusedStatus;
    // a missing row also makes it false.
    const QString condition = QStringLiteral("exists(select 1 from %1%2 and trim(IfNull(FBillStatus,''))<>%3)")
                                  .arg(kind->headTable, kind->idCondition(*id),
                                       SqlQuote(RefusedStatus.trimmed()));
    // With no action, the one hint covers both a refused status and a missing document.
    if (action.isEmpty()) {
        sql = BuildGuardSQL(condition, Hint);
        return true;
    }
    // A document no longer stored is refused with its own words, not the status's.
    sql = QStringLiteral("insert into cqbatchguard(FOK,FHINT) select case when (%1) then 1 else 0 end,"
                         "case when exists(select 1 from %2%3) then %4 else %5 end")
              .arg(condition, kind->headTable, kind->idCondition(*id), SqlQuote(Hint),
                   SqlQuote(DeletedElsewhereText(action)));
    return true;
}

QString DeletedElsewhereText(const QString &action)
{
    return QStringLiteral("本单已在其他电脑上被删除，本次%1未能完成！\r\r提示：请关闭本单；如仍需要这张单据，请新增一张（可先记下窗口中的内容）。")
        .arg(action);
}

bool BuildBillVersionGuardSQL(int BillType, const QString &InterID, const QString &Version, QString &sql,
                              QString *error)
{
    sql.clear();
    const BillKindInfo *kind = FindBillKind(BillType);
    if (!kind)
        return fail(error, QStringLiteral("未知的单据类型：%1").arg(BillType));
    const auto id = SqlId(InterID);
    if (!id)
        return fail(error, QStringLiteral("单据内码无效：") + InterID);
    // Version also goes into the SQL unquoted, so it must parse as a whole number like the id.
    const auto version = SqlId(Version);
    if (!version)
        return fail(error, QStringLiteral("单据版本无效：") + Version);
    sql = BuildGuardSQL(QStringLiteral("exists(select 1 from %1%2 and IfNull(FVersion,0)=%3)")
                            .arg(kind->headTable, kind->idCondition(*id), *version),
                        ChangedElsewhereText());
    return true;
}

QString ChangedElsewhereText()
{
    return QStringLiteral("本单已在其他电脑上被修改并保存，您的修改未能保存！\r\r提示：请关闭本单后重新打开（可先记下您的修改），再作修改并保存。");
}

QString BuildAccountGuardSQL(const QString &AccountName, const QString &Hint)
{
    // The name is compared exactly against FName, and the default text shows it as given.
    const QString text = Hint.isEmpty() ? QStringLiteral("结算账户【%1】不存在！").arg(AccountName) : Hint;
    return BuildGuardSQL(QStringLiteral("exists(select 1 from cqcwaccount where FName=") + SqlQuote(AccountName)
                             + QLatin1Char(')'),
                         text);
}

QString MissingProductText(const GuardedLine &line, const QString &outcome)
{
    // A blank or whitespace-only label falls back to the product id, so the message still names
    // the line.
    const QString label = line.label.trimmed().isEmpty() ? QStringLiteral("内码 %1").arg(line.productId)
                                                          : line.label.trimmed();
    return QStringLiteral("第 %1 行的商品【%2】已不存在（可能已被其他用户删除），").arg(line.row).arg(label) + outcome;
}

QString BuildProductsExistGuardSQL(const QList<GuardedLine> &lines, const QString &outcome)
{
    if (lines.isEmpty())
        return QString();
    // Each line with the refusal that names it; the first line whose product is missing refuses.
    QStringList values;
    values.reserve(lines.size());
    // row and productId are integers written unquoted; only the message text needs quoting.
    for (const GuardedLine &l : lines)
        values << QStringLiteral("(%1,%2,%3)").arg(l.row).arg(l.productId).arg(SqlQuote(MissingProductText(l, outcome)));
    // m holds the lines whose product is gone. FOK is true only when m is empty, and the hint is
    // the text of the lowest row in m, or empty. E.g. rows 3 and 7 with only row 7's product
    // deleted refuse with row 7's text.
    return QStringLiteral("with l(r,id,t) as (values ") + values.join(QLatin1Char(','))
        + QStringLiteral("), m as (select r,t from l where not exists(select 1 from cqproduct p where p.FModelID=l.id)) "
                         "insert into cqbatchguard(FOK,FHINT) select not exists(select 1 from m),"
                         "IfNull((select t from m order by r limit 1),'')");
}

} // namespace tavrin
