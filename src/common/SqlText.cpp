// SQL literals, strict number parsing and the display-number patterns.
#include "common/SqlText.h"

#include "server/Session.h"
#include "server/uniType.h"

#include <QRegularExpression>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <limits>

namespace tavrin {

// ---- SQL text literals -------------------------------------------------------------------------

namespace {

QString escapeWith(const QString &text, QChar quote)
{
    QString q(2, quote);
    QString out = text;
    // Quotes are doubled before the CR LF replacement so that the quotes inserted around
    // ||char(13,10)|| stay single: "a'b\r\nc" becomes a''b'||char(13,10)||'c, and SqlQuote wraps
    // it as 'a''b'||char(13,10)||'c'.
    out.replace(quote, q);
    // A CR LF inside a literal would split the batch: close the literal, add the two characters
    // by code and open it again; SQLite reads the concatenation as the original text.
    out.replace(QStringLiteral("\r\n"), QString(quote) + QStringLiteral("||char(13,10)||") + QString(quote));
    return out;
}

} // namespace

QString SqlEscape(const QString &text)
{
    return escapeWith(text, QLatin1Char('\''));
}

QString SqlQuote(const QString &text)
{
    return QLatin1Char('\'') + SqlEscape(text) + QLatin1Char('\'');
}

QString SqlEscapeDouble(const QString &text)
{
    return escapeWith(text, QLatin1Char('"'));
}

QString SqlDoubleQuote(const QString &text)
{
    return QLatin1Char('"') + SqlEscapeDouble(text) + QLatin1Char('"');
}

// ---- Strict number parse -----------------------------------------------------------------------

namespace {

QString cleanNumberText(const QString &text)
{
    QString t = text;
    // Every comma goes, wherever it stands, so "1,234.5" reads as 1234.5 and "1,2,3" as 123.
    t.remove(QLatin1Char(','));
    return t.trimmed();
}

} // namespace

std::optional<double> ParseNumber(const QString &text, EmptyText empty)
{
    const auto d = Decimal::parse(text, empty);
    if (!d)
        return std::nullopt;
    const double v = d->toDouble();
    // The shape check and the empty case are left to Decimal::parse; a result whose double is NaN
    // or infinite is refused, so callers only get finite numbers.
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint64> ParseInteger(const QString &text, EmptyText empty)
{
    const QString t = cleanNumberText(text);
    if (t.isEmpty())
        return empty == EmptyText::IsZero ? std::optional<qint64>(0) : std::nullopt;
    // The pattern allows only a sign and digits, so "1.0" and "1e3" fail; toLongLong still fails
    // on digits past the 64-bit range, such as "9223372036854775808".
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<int> ParseInt32(const QString &text)
{
    // Leading blanks are skipped, nothing may follow the digits.
    qsizetype i = 0;
    // Only spaces are skipped, and only before the sign: " +5" is 5, while "+ 5" and "5 " fail on
    // the blank in the digit loop.
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    QString t = text.mid(i);
    bool negative = false;
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return std::nullopt;
    int base = 10;
    // The hex prefix comes after the sign: "-$1F" is -31, while "$-1F" fails because '-' is no hex
    // digit.
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return std::nullopt;
    for (QChar c : t) {
        const bool digit = base == 10 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                                      : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!digit)
            return std::nullopt;
    }
    bool ok = false;
    if (base == 16) {
        const qulonglong u = t.toULongLong(&ok, 16);
        if (!ok || u > 0xFFFFFFFFull)
            return std::nullopt;
        // A hex value takes its 32-bit pattern as a signed int, so "$FFFFFFFF" gives -1 and
        // "$80000000" the int minimum, while "$100000000" is refused.
        const int v = static_cast<int>(static_cast<quint32>(u));
        return negative ? -v : v;
    }
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    const qlonglong s = negative ? -v : v;
    // Decimal text is checked against the int range after the sign is applied, so "-2147483648"
    // passes and "2147483648" does not.
    if (s < std::numeric_limits<int>::min() || s > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(s);
}

std::optional<QString> SqlId(const QString &text, EmptyText empty)
{
    // The comma test comes first because ParseInteger removes commas, which would turn "1,2" into
    // the id 12.
    if (text.contains(QLatin1Char(',')))
        return std::nullopt;
    const std::optional<qint64> v = ParseInteger(text, empty);
    if (!v)
        return std::nullopt;
    // Rewriting the value normalises the text: "007" becomes "7", "+5" becomes "5" and "-0"
    // becomes "0", which lets SqlPositiveId refuse "-0" as zero.
    return QString::number(*v);
}

std::optional<QString> SqlPositiveId(const QString &text)
{
    const std::optional<QString> id = SqlId(text);
    if (!id || id->startsWith(QLatin1Char('-')) || *id == QLatin1String("0"))
        return std::nullopt;
    return id;
}

std::optional<QString> SqlNumber(const QString &text, EmptyText empty)
{
    QString t = cleanNumberText(text);
    if (t.isEmpty())
        return empty == EmptyText::IsZero ? std::optional<QString>(QStringLiteral("0")) : std::nullopt;
    if (!ParseNumber(t, EmptyText::IsError))
        return std::nullopt;
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    // The parsed double only checks the text; the cleaned text itself is returned, so "0.10" stays
    // "0.10" rather than a double's 0.1.
    return t;
}

// ---- Display formats ---------------------------------------------------------------------------

QString FormatFloat(const QString &pattern, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // The non-finite cases are settled above, so only finite values reach Decimal::fromDouble,
    // whose result is dereferenced directly.
    return Decimal::fromDouble(value)->format(pattern);
}

std::optional<double> ReadDisplayNumber(const QString &text)
{
    return ParseNumber(text, EmptyText::IsZero);
}

namespace {

QString patternOr(const QString &pattern, const char *fallback)
{
    return pattern.isEmpty() ? QString::fromLatin1(fallback) : pattern;
}

QString formatWith(const QString &pattern, const char *fallback, double value)
{
    return FormatFloat(patternOr(pattern, fallback), value);
}

} // namespace

QString FormatQty(double value)
{
    // The pattern is read from the session on every call, so a changed precision applies to the
    // next value formatted.
    return formatWith(SessionSysParas().qtyround(), "0.00", value);
}

QString FormatPrice(double value)
{
    return formatWith(SessionSysParas().priceround(), "0.00", value);
}

QString FormatJine(double value)
{
    return formatWith(SessionSysParas().jineround(), "0.00", value);
}

QString FormatZhekoulv(double value)
{
    return formatWith(SessionSysParas().zhekoulvround(), "0.000000", value);
}

int PatternDecimals(const QString &pattern)
{
    // Only the first ';' section counts, and only the unbroken run of 0 or # right after its first
    // dot: "#,##0.00;-#,##0.000" gives 2, "0.0%" gives 1 and "#0" gives 0.
    const QString first = pattern.section(QLatin1Char(';'), 0, 0);
    const int dot = first.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    int n = 0;
    for (int i = dot + 1; i < first.size() && (first.at(i) == QLatin1Char('0') || first.at(i) == QLatin1Char('#')); ++i)
        ++n;
    return n;
}

QString RoundedMoveSql(const QString &current, QChar sign, const QString &delta, const QString &pattern)
{
    // The pattern's decimals are widened until rounding the delta there leaves it unchanged, up to
    // 15. With "#0.00" and delta "749.555" this gives 3: round(IfNull(FStockQty,0)-(749.555),3). A
    // delta that Decimal cannot parse, such as SQL of a stored column, keeps the pattern's
    // decimals.
    int decimals = PatternDecimals(pattern);
    if (const auto d = Decimal::parse(delta, EmptyText::IsError)) {
        while (decimals < 15 && !(d->rounded(decimals) == *d))
            ++decimals;
    }
    return QStringLiteral("round(%1%2(%3),%4)").arg(current, QString(sign), delta).arg(decimals);
}

// These use the same fallbacks as the Format functions, so total.format(JinePattern()) and
// FormatJine read the same pattern.
QString QtyPattern() { return patternOr(SessionSysParas().qtyround(), "0.00"); }
QString PricePattern() { return patternOr(SessionSysParas().priceround(), "0.00"); }
QString JinePattern() { return patternOr(SessionSysParas().jineround(), "0.00"); }
QString ZhekoulvPattern() { return patternOr(SessionSysParas().zhekoulvround(), "0.000000"); }

} // namespace tavrin
