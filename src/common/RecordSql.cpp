/*
 * Assembles insert, update, select and uniqueness statements as text from lists of ColumnValue.
 * Every statement that carries a key first checks it with SqlId, and the bare form SqlId returns
 * is what enters the where clause. Literal values are quoted, Drawn values go in as built, and
 * Delta values in an update become an increase of the column's current value.
 */
#include "common/RecordSql.h"

#include "common/Decimal.h"
#include "common/SqlText.h"

namespace tavrin::recordsql {

namespace {

bool wholeNumber(const QString &key) { return SqlId(key).has_value(); }

// Called only after wholeNumber succeeded on the same key, so the optional holds a value here.
QString bareKey(const QString &key) { return *SqlId(key); }

} // namespace

QString InsertSql(const QString &table, const QList<ColumnValue> &values)
{
    if (values.isEmpty())
        return QString();
    QStringList columns, literals;
    for (const ColumnValue &v : values) {
        columns << v.column;
        // An insert has no current value to add to, so a Delta's number is quoted like a Literal.
        literals << (v.kind == ColumnValue::Drawn ? v.value : SqlQuote(v.value));
    }
    return QStringLiteral(" insert into ") + table + QLatin1Char('(') + columns.join(QLatin1Char(','))
        + QStringLiteral(")values(") + literals.join(QLatin1Char(',')) + QLatin1Char(')');
}

std::optional<QString> UpdateSql(const QString &table, const QList<ColumnValue> &values, const QString &keyColumn,
                                 const QString &keyValue)
{
    if (!wholeNumber(keyValue))
        return std::nullopt;
    QStringList sets;
    for (const ColumnValue &v : values) {
        if (v.kind == ColumnValue::Delta) {
            const auto d = Decimal::parse(v.value, EmptyText::IsError);
            // A difference Decimal::parse rejects ends the whole update with no value, rather than
            // dropping just that column.
            if (!d)
                return std::nullopt;
            // IfNull lets a null column move from zero. The value "1.5" gives
            // c2=IfNull(c2,0)+(1.5), and with a pattern the sum goes through RoundedMoveSql.
            // d->toString() writes the parsed number, not the typed text.
            const QString current = QStringLiteral("IfNull(") + v.column + QStringLiteral(",0)");
            sets << v.column + QLatin1Char('=')
                    + (v.pattern.isEmpty() ? current + QStringLiteral("+(") + d->toString() + QLatin1Char(')')
                                           : RoundedMoveSql(current, u'+', d->toString(), v.pattern));
        } else {
            sets << v.column + QLatin1Char('=') + (v.kind == ColumnValue::Drawn ? v.value : SqlQuote(v.value));
        }
    }
    // Nothing to set gives an empty text rather than no value, so a caller can tell "nothing
    // changed" from a bad key or difference.
    if (sets.isEmpty())
        return QString();
    return QStringLiteral(" update ") + table + QStringLiteral(" set ") + sets.join(QStringLiteral(", "))
        + QStringLiteral(" where ") + keyColumn + QLatin1Char('=') + bareKey(keyValue);
}

QString NextValueSql(const QString &table, const QString &field, const QString &where)
{
    // Table T, field FIndex and " where FKind=2" give "(select IfNull(max(FIndex),0)+1 from T
    // where FKind=2)"; when no row matches, the drawn value is 1.
    return QStringLiteral("(select IfNull(max(") + field + QStringLiteral("),0)+1 from ") + table + QLatin1Char(' ')
        + where + QLatin1Char(')');
}

std::optional<QString> SelectRowSql(const QString &table, const QString &keyColumn, const QString &keyValue)
{
    if (!wholeNumber(keyValue))
        return std::nullopt;
    return QStringLiteral("select * from ") + table + QStringLiteral(" where ") + keyColumn + QLatin1Char('=')
        + bareKey(keyValue);
}

std::optional<QString> UniqueCountSql(const QString &table, const QString &keyColumn, const QString &keyValue,
                                      const QString &expression, const QString &value)
{
    if (!wholeNumber(keyValue))
        return std::nullopt;
    // With the key "0" of a new row, every row whose key is not 0 is compared; otherwise the
    // edited row is left out, so its unchanged value is no duplicate.
    return QStringLiteral("select ") + keyColumn + QStringLiteral(" from ") + table + QStringLiteral(" where ")
        + keyColumn + QStringLiteral("<>") + bareKey(keyValue) + QStringLiteral(" and ") + expression
        + QLatin1Char('=') + SqlQuote(value);
}

} // namespace tavrin::recordsql
