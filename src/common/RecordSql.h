#pragma once
// The statements of an edit dialog, built without a window: the insert of a new row, the update of
// the columns that changed, the uniqueness count and the load of one row. Every value is written
// as a quoted literal (SqlQuote); a key goes in bare only when it is a whole number, and a column
// that moves by a difference only when the difference is a number. Column and table names come
// from the dialog's declarations, never from typed text.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin::recordsql {

struct ColumnValue {
    enum Kind {
        Literal,   // column = 'value'
        Delta,     // column = IfNull(column,0)+(value): the column moves by a number
        Drawn,     // value: an expression the code built (never typed text), drawn by the server as
                   // the statement runs (one above the highest in a class: NextValueSql)
    };
    ColumnValue() = default;
    ColumnValue(QString c, QString v, Kind k = Literal, QString p = QString())
        : column(std::move(c)), value(std::move(v)), kind(k), pattern(std::move(p))
    {
    }
    QString column;
    QString value;
    Kind kind = Literal;
    // Delta: the display pattern of the moved figure; the new value is rounded to it
    // (RoundedMoveSql), none when empty.
    QString pattern;
};

// " insert into table(c1,c2)values('v1','v2')"; a Delta value is inserted as a literal, a Drawn
// one bare.
// Empty when there is no column.
QString InsertSql(const QString &table, const QList<ColumnValue> &values);

// " update table set c1='v1', c2=IfNull(c2,0)+(1.5) where key=id" (a Delta with a pattern:
// c2=round(IfNull(c2,0)+(1.5),2)). No value when the key is not a
// whole number or a Delta value is not a number; an empty text when there is nothing to set.
std::optional<QString> UpdateSql(const QString &table, const QList<ColumnValue> &values, const QString &keyColumn,
                                 const QString &keyValue);

// "(select IfNull(max(field),0)+1 from table where)": a Drawn value one above the highest of the
// rows the condition (" where ...", built by the code) selects, drawn where the row is stored, so
// that two computers adding at once never draw the same.
QString NextValueSql(const QString &table, const QString &field, const QString &where);

// "select * from table where key=id"; no value when the key is not a whole number.
std::optional<QString> SelectRowSql(const QString &table, const QString &keyColumn, const QString &keyValue);

// The rows other than this one whose expression equals the value:
// "select key from table where key<>id and expression='value'". The expression is SQL over the
// table's columns ("IfNull(FCSName,\"\")", "Upper(FUserName)"); a new row has the key "0".
// No value when the key is not a whole number.
std::optional<QString> UniqueCountSql(const QString &table, const QString &keyColumn, const QString &keyValue,
                                      const QString &expression, const QString &value);

} // namespace tavrin::recordsql
