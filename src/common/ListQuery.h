#pragma once
// The rules of the list windows' searches as plain functions: the word search over a window's
// columns, the exact match, the status filter, the date range and its quick menu, the row limit and
// the names offered in the search box. The list base (common/ui/uniListBase.h) builds its
// SearchParts with BuildSearchParts and hands them to the window's query; everything here is tested
// without a window.
//
// Every statement piece is dialect-1 text; typed text enters only through SqlQuote.
#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>

namespace tavrin {

// The pieces of a search, each ready to append to a statement.
struct SearchParts {
    QString text;         // " and (c1 like '%w%' or c2 like '%w%') and (...)", " and F='...'" or empty
    QString status;       // " IfNull(FBILLSTATUS,'INCLUDE') in(...)" or " 1=1 " (empty without the filter)
    QString dates;        // " and fdate between 'yyyy-MM-dd' and 'yyyy-MM-dd'" (empty without dates)
    QString from, to;     // the two dates as yyyy-MM-dd (empty without dates)
    QDate fromDate, toDate;   // the same as dates (invalid without dates)
    QString limit;        // " limit 0,<n>" or empty (windows with a row limit)
    QString searchText;   // the search box's trimmed text
    QString user;         // " and FZHIDAN='<user>'" where the user sees only his own documents, else empty
};

// What a search is made from: the window's settings and the state of its controls.
struct SearchInput {
    QString searchText;              // the box's text (trimmed here)
    bool fuzzy = true;               // "模糊" ticked (or the window has no such box)
    QStringList columns;             // the word-search columns, first column first
    bool leadingAnd = true;          // false: the first group starts with " (" (base statement ends in " and ")
    QString exactField = QStringLiteral("FCSName");
    bool statusFilter = false;
    QStringList tickedStatus;        // in list order
    bool dateRange = false;
    QDate from, to;
    QString dateField = QStringLiteral("fdate");
    bool rowLimit = false;
    QString rowLimitText;            // "100" ... "全部"
    QString ownRowsField = QStringLiteral("FZHIDAN");
    QString ownRowsUser;             // the logged-in user when he may see only his own rows, else empty
};

// Word groups: the text split at blanks (no empty words); for each word
// " and (" + c1 + " like " + SqlQuote("%" + w + "%") + " or " + c2 + " like " + ... + ")".
// Without leadingAnd the first group starts with " (".
QString WordConditions(const QString &text, const QStringList &columns, bool leadingAnd = true);
// " and <field>=" + the quoted text: the exact match when "模糊" is not ticked.
QString ExactCondition(const QString &field, const QString &text);
// " IfNull(FBILLSTATUS,'INCLUDE') in('a','b','INCLUDE')", or " 1=1 " when nothing is ticked.
QString StatusCondition(const QStringList &ticked);
// " and <field> between 'from' and 'to'" (short-date texts).
QString DateCondition(const QDate &from, const QDate &to, const QString &field = QStringLiteral("fdate"));
// " and <field>=" + the quoted user name: the rows the user made himself.
QString OwnRowsCondition(const QString &field, const QString &user);
// " limit 0,<n>" for a whole number, empty for "全部" or anything else.
QString RowLimitText(const QString &rowLimit);
// The items of the row-limit box; the first is the opening value.
QStringList RowLimitItems();
// Every piece of a search from its input. The text condition is the word groups when fuzzy, else
// the exact match; empty for an empty box.
SearchParts BuildSearchParts(const SearchInput &in);

// The statement that fetches a display template (name and file) by its id.
QString ShowTemplateSQL(int templateId);

// The quick date menu.
enum class DateItem { Today, Yesterday, TwoDays, ThreeDays, Week, Month, Year, LastMonth, LastYear };
// The two dates of an item for today's date (weeks begin on Monday).
std::pair<QDate, QDate> DateRangeOf(DateItem item, const QDate &today);

// The names offered in a list's search box: none, every visible merchant, or one side.
enum class MerchantList { None, Both, Customers, Suppliers };
// The statement of those names (one column FCSName); with conCustomerType "0" (the system
// parameter CON_CUSTOMER_TYPE) both sides list every visible merchant. Empty for None.
QString MerchantNamesSQL(MerchantList side, const QString &conCustomerType);

} // namespace tavrin
