/*
 * Builds the SQL text for the settlement-account table cqcwaccount and the item table cqcwszitem:
 * list, save and delete. A blank or "0" id means an insert. Any other id must pass SqlPositiveId,
 * or no statement is given. An account's save also carries a name change into the documents that
 * name it.
 */
#include "finance/FinanceSql.h"

#include "common/SqlText.h"

namespace tavrin::financesql {

namespace {

// Trimmed, so " 0 " and "" both count as new.
bool isNew(const QString &id)
{
    const QString t = id.trimmed();
    return t.isEmpty() || t == QLatin1String("0");
}

} // namespace

QString AccountListSQL()
{
    return QStringLiteral("select * from cqcwaccount");
}

QStringList AccountNamingTables()
{
    return {QStringLiteral("cqsaleshoukuan"), QStringLiteral("cqcgfukuan"), QStringLiteral("piperfinance")};
}

QStringList AccountRenameStatements(const QString &oldName, const QString &newName)
{
    const QString from = oldName.trimmed(), to = newName.trimmed();
    // For example, "现金 " to "现金" trims to equal names and gives nothing. "A" to "B" gives three
    // updates, one for each table in AccountNamingTables.
    if (from.isEmpty() || to.isEmpty() || from == to)
        return {};
    QStringList out;
    for (const QString &table : AccountNamingTables())
        out << QStringLiteral("update ") + table + QStringLiteral(" set FAccount=") + SqlQuote(to)
                + QStringLiteral(" where FAccount=") + SqlQuote(from);
    return out;
}

std::optional<QStringList> AccountSaveStatements(const QString &itemId, const QList<recordsql::ColumnValue> &values,
                                                 const QString &oldName)
{
    if (isNew(itemId))
        return QStringList{recordsql::InsertSql(QStringLiteral("cqcwaccount"), values)};
    const auto id = SqlPositiveId(itemId);
    // An id such as "abc" or "-3" gives no value, so the caller shows a write failure.
    if (!id)
        return std::nullopt;
    const auto update = recordsql::UpdateSql(QStringLiteral("cqcwaccount"), values, QStringLiteral("FItemID"), *id);
    if (!update)
        return std::nullopt;
    // No column changed, so there is nothing to send and no rename.
    if (update->isEmpty())
        return QStringList{};
    QStringList out{*update};
    // The rename is added only when FName is among the values (matched without regard to case);
    // AccountRenameStatements itself drops an unchanged name.
    for (const recordsql::ColumnValue &v : values)
        if (v.column.compare(QLatin1String("FName"), Qt::CaseInsensitive) == 0)
            out << AccountRenameStatements(oldName, v.value);
    return out;
}

std::optional<QString> AccountDeleteSQL(const QString &itemId)
{
    const auto id = SqlPositiveId(itemId);
    if (!id)
        return std::nullopt;
    // The id is appended unquoted; it is the checked form from SqlPositiveId.
    return QStringLiteral("delete from cqcwaccount where FItemID=") + *id;
}

QString ItemListSQL(const QString &type)
{
    // The type is quoted with SqlQuote.
    return QStringLiteral("select FItemID,FNAME,FTYPE from cqcwszitem where FTYPE=") + SqlQuote(type);
}

std::optional<QStringList> ItemSaveStatements(const QString &itemId, const QList<recordsql::ColumnValue> &values)
{
    if (isNew(itemId))
        return QStringList{recordsql::InsertSql(QStringLiteral("cqcwszitem"), values)};
    const auto id = SqlPositiveId(itemId);
    if (!id)
        return std::nullopt;
    const auto update = recordsql::UpdateSql(QStringLiteral("cqcwszitem"), values, QStringLiteral("FItemID"), *id);
    if (!update)
        return std::nullopt;
    // An empty update text gives an empty list, as for accounts.
    return update->isEmpty() ? QStringList{} : QStringList{*update};
}

std::optional<QString> ItemDeleteSQL(const QString &itemId)
{
    const auto id = SqlPositiveId(itemId);
    if (!id)
        return std::nullopt;
    return QStringLiteral("delete from cqcwszitem where FItemID=") + *id;
}

} // namespace tavrin::financesql
