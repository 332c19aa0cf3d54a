#pragma once
// The SQL forms of a data set's dialect. The login hands over the dialect number (gSqlDialect):
// 1 is the SQLite SQL every statement of this system is written in; 2 is SQL Server, for which
// only the pieces below have a form, and only the statements built of them alone (audit effects,
// price history, the product-name list, the per-document SMS templates) are served. Any other
// number has no form at all.
//
// Builders ask the session's dialect for the piece they need instead of testing the number; a
// statement that exists in dialect 1 only is guarded by `writesAll()` in its builder (or in the
// base that sends it), which then gives empty text or sends nothing.
#include <QString>

namespace tavrin {

class SqlDialect {
public:
    static constexpr int Sqlite = 1;
    static constexpr int SqlServer = 2;

    constexpr explicit SqlDialect(int number) : m_number(number) {}
    // The dialect of the session's data set (gSqlDialect).
    static SqlDialect session();

    constexpr int number() const { return m_number; }
    // Every statement of the system is written for this dialect (dialect 1).
    constexpr bool writesAll() const { return m_number == Sqlite; }
    constexpr bool isSqlServer() const { return m_number == SqlServer; }
    // The pieces below have a form (dialect 1 or 2).
    constexpr bool hasForms() const { return writesAll() || isSqlServer(); }

    // "IfNull" / "IsNull"; empty without forms.
    QString ifNullName() const;
    // "IfNull(expr,fallback)" / "IsNull(expr,fallback)"; empty without forms.
    QString ifNull(const QString &expr, const QString &fallback) const;
    // The first row of "select columns rest": "select columns rest limit 1" /
    // "select top 1 columns rest"; empty without forms. rest holds from, where and order by.
    QString selectFirst(const QString &columns, const QString &rest) const;
    // The statement that reads the server's date ("select date()") and date and time
    // ("select datetime()"); dialect 1 only, empty otherwise.
    QString currentDateQuery() const;
    QString currentDateTimeQuery() const;
    // The refusal of a builder that has no form for this dialect.
    QString unsupportedText() const;

private:
    int m_number;
};

} // namespace tavrin
