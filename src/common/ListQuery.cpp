/*
 * Builds the text pieces of a list window's search and related list statements. BuildSearchParts
 * looks at the input's flags and calls the single builders (word groups or exact match, status,
 * date range, row limit, own rows), collecting each result in a SearchParts. Each piece is
 * separate, so the caller appends only the ones its statement uses. Also provides the quick date
 * menu's ranges, the row-limit items, the template query and the merchant-name query.
 */
#include "common/ListQuery.h"

#include "common/SqlText.h"
#include "common/uniPublic.h"

namespace tavrin {

QString WordConditions(const QString &text, const QStringList &columns, bool leadingAnd)
{
    QString out;
    // With no columns or a blank text the result is empty, so nothing is appended to the
    // statement.
    if (columns.isEmpty())
        return out;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return out;
    bool first = true;
    // Splitting on single blanks gives empty words for double blanks; the next line skips them.
    for (const QString &word : SplitToList(trimmed, QStringLiteral(" "))) {
        if (word.isEmpty())
            continue;
        const QString pattern = SqlQuote(QLatin1Char('%') + word + QLatin1Char('%'));
        // Words are joined by "and" and columns by "or". Example: "red box" over {FName, FModel}
        // gives " and (FName like '%red%' or FModel like '%red%') and (FName like '%box%' or
        // FModel like '%box%')".
        out += (first && !leadingAnd) ? QStringLiteral(" (") : QStringLiteral(" and (");
        first = false;
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out += QStringLiteral(" or ");
            out += columns.at(i) + QStringLiteral(" like ") + pattern;
        }
        out += QLatin1Char(')');
    }
    return out;
}

QString ExactCondition(const QString &field, const QString &text)
{
    return QStringLiteral(" and ") + field + QLatin1Char('=') + SqlQuote(text);
}

QString OwnRowsCondition(const QString &field, const QString &user)
{
    return ExactCondition(field, user);
}

QString StatusCondition(const QStringList &ticked)
{
    // The always-true " 1=1 " has no leading "and"; the caller places the status piece itself.
    if (ticked.isEmpty())
        return QStringLiteral(" 1=1 ");
    QString items;
    for (const QString &t : ticked)
        items += SqlQuote(t) + QLatin1Char(',');
    return QStringLiteral(" IfNull(FBILLSTATUS,'INCLUDE') in(") + items + QStringLiteral("'INCLUDE')");
}

QString DateCondition(const QDate &from, const QDate &to, const QString &field)
{
    return QStringLiteral(" and ") + field + QStringLiteral(" between ") + SqlQuote(FormatShortDate(from)) +
           QStringLiteral(" and ") + SqlQuote(FormatShortDate(to));
}

QString RowLimitText(const QString &rowLimit)
{
    const QString t = rowLimit.trimmed();
    // "全部" means no limit. A non-integer or a text with a comma also gives no limit, and "500"
    // gives " limit 0,500".
    if (t == QStringLiteral("全部"))
        return QString();
    const auto n = ParseInteger(t, EmptyText::IsError);
    if (!n || t.contains(QLatin1Char(',')))
        return QString();
    return QStringLiteral(" limit 0,") + QString::number(*n);
}

QStringList RowLimitItems()
{
    return {QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("500"), QStringLiteral("1000"),
            QStringLiteral("5000"), QStringLiteral("全部")};
}

SearchParts BuildSearchParts(const SearchInput &in)
{
    SearchParts p;
    // The trimmed text is kept in the parts even though a condition is built only when it is
    // non-empty.
    p.searchText = in.searchText.trimmed();
    if (in.statusFilter)
        p.status = StatusCondition(in.tickedStatus);
    if (!p.searchText.isEmpty())
        p.text = in.fuzzy ? WordConditions(p.searchText, in.columns, in.leadingAnd)
                          : ExactCondition(in.exactField, p.searchText);
    if (in.dateRange) {
        p.from = FormatShortDate(in.from);
        p.to = FormatShortDate(in.to);
        p.fromDate = in.from;
        p.toDate = in.to;
        // from/to hold the formatted texts and fromDate/toDate the QDate values; all stay empty or
        // invalid unless dateRange is set.
        p.dates = DateCondition(in.from, in.to, in.dateField);
    }
    if (in.rowLimit)
        p.limit = RowLimitText(in.rowLimitText);
    if (!in.ownRowsUser.isEmpty())
        p.user = OwnRowsCondition(in.ownRowsField, in.ownRowsUser);
    return p;
}

QString ShowTemplateSQL(int templateId)
{
    return QStringLiteral("select FName,FTemplate from cq_show_template where FItemID=") + QString::number(templateId);
}

std::pair<QDate, QDate> DateRangeOf(DateItem item, const QDate &today)
{
    switch (item) {
    case DateItem::Today: return {today, today};
    case DateItem::Yesterday: return {today.addDays(-1), today.addDays(-1)};
    case DateItem::TwoDays: return {today.addDays(-1), today};
    case DateItem::ThreeDays: return {today.addDays(-2), today};
    case DateItem::Week: {
        // dayOfWeek is 1 for Monday through 7 for Sunday. A Sunday therefore moves back 6 days,
        // giving a Monday-to-Sunday week.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return {monday, monday.addDays(6)};
    }
    case DateItem::Month: {
        const QDate first(today.year(), today.month(), 1);
        // The last day of the month is one day before the first of the next month, which covers
        // every month length.
        return {first, first.addMonths(1).addDays(-1)};
    }
    case DateItem::Year: return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case DateItem::LastMonth: {
        // Only the year and month of the shifted date are used, so clamping of the day by
        // addMonths does not matter.
        const QDate d = today.addMonths(-1);
        const QDate first(d.year(), d.month(), 1);
        return {first, first.addMonths(1).addDays(-1)};
    }
    case DateItem::LastYear: {
        const int y = today.addMonths(-12).year();
        return {QDate(y, 1, 1), QDate(y, 12, 31)};
    }
    }
    // Reached only for a value outside the enumerators, which falls back to today alone.
    return {today, today};
}

QString MerchantNamesSQL(MerchantList side, const QString &conCustomerType)
{
    if (side == MerchantList::None)
        return QString();
    // A CON_CUSTOMER_TYPE of "0" or the Both side lists every visible merchant whatever its type.
    if (conCustomerType == QLatin1String("0") || side == MerchantList::Both)
        return QStringLiteral("select FCSName from picuslink where IfNull(FHide,0)=0 order by FCSName");
    const QString type = side == MerchantList::Customers ? QStringLiteral("客户") : QStringLiteral("供应商");
    // IfNull makes a merchant with no FCSType count as the requested side, so untyped merchants
    // show in both the customer and supplier lists.
    return QStringLiteral("select FCSName from picuslink where IfNull(FHide,0)=0 and IfNull(FCSType,\"") + type +
           QStringLiteral("\")=\"") + type + QStringLiteral("\" order by FCSName");
}

} // namespace tavrin
