// SQL literals, strict number parsing and the display-number patterns.
#include "common/SqlText.h"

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
    t.remove(QLatin1Char(','));
    return t.trimmed();
}

bool isDecimalNumber(const QString &t)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return re.match(t).hasMatch();
}

} // namespace

std::optional<double> ParseNumber(const QString &text, EmptyText empty)
{
    const QString t = cleanNumberText(text);
    if (t.isEmpty())
        return empty == EmptyText::IsZero ? std::optional<double>(0.0) : std::nullopt;
    if (!isDecimalNumber(t))
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint64> ParseInteger(const QString &text, EmptyText empty)
{
    const QString t = cleanNumberText(text);
    if (t.isEmpty())
        return empty == EmptyText::IsZero ? std::optional<qint64>(0) : std::nullopt;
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
        const int v = static_cast<int>(static_cast<quint32>(u));
        return negative ? -v : v;
    }
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    const qlonglong s = negative ? -v : v;
    if (s < std::numeric_limits<int>::min() || s > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(s);
}

std::optional<QString> SqlNumber(const QString &text, EmptyText empty)
{
    QString t = cleanNumberText(text);
    if (t.isEmpty())
        return empty == EmptyText::IsZero ? std::optional<QString>(QStringLiteral("0")) : std::nullopt;
    if (!isDecimalNumber(t) || !ParseNumber(t, EmptyText::IsError))
        return std::nullopt;
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    return t;
}

// ---- Display formats ---------------------------------------------------------------------------

namespace {

// A decimal number as digits: value = 0.d1d2d3... x 10^(point), digits without leading zeros;
// no digits means zero.
struct Decimal {
    QByteArray digits;   // '0'..'9'
    int point = 0;       // digits before the decimal point
    bool negative = false;
};

Decimal shortestDecimal(double v)
{
    Decimal d;
    d.negative = std::signbit(v);
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const std::string s(buf, res.ptr);
    // d.ddddde±XX
    const auto e = s.find('e');
    const std::string mant = s.substr(0, e);
    const int exp = std::stoi(s.substr(e + 1));
    for (char c : mant)
        if (c != '.')
            d.digits.append(c);
    d.point = exp + 1;
    // Drop trailing zeros; a zero value has no digits.
    while (!d.digits.isEmpty() && d.digits.endsWith('0'))
        d.digits.chop(1);
    if (d.digits.isEmpty())
        d.point = 0;
    return d;
}

// Keeps `keep` leading digits, rounding half away from zero on the decimal digits.
void roundDigits(Decimal &d, qsizetype keep)
{
    if (keep >= d.digits.size())
        return;
    if (keep < 0) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    const bool up = d.digits.at(keep) >= '5';
    d.digits.truncate(keep);
    if (up) {
        qsizetype i = d.digits.size() - 1;
        while (i >= 0 && d.digits.at(i) == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.prepend('1');
            d.point += 1;
        } else {
            d.digits[i] = char(d.digits.at(i) + 1);
        }
    }
    while (!d.digits.isEmpty() && d.digits.endsWith('0'))
        d.digits.chop(1);
    if (d.digits.isEmpty())
        d.point = 0;
}

// The original converts with 15 significant digits before it applies the pattern.
Decimal decimalOf(double v)
{
    Decimal d = shortestDecimal(v);
    roundDigits(d, 15);
    return d;
}

Decimal roundedAt(Decimal d, int decimals)
{
    roundDigits(d, qsizetype(d.point) + decimals);
    return d;
}

struct Section {
    QString prefix, suffix;
    int intRequired = 0;   // digits always shown before the point
    int decimals = 0;      // digits after the point at most
    int decRequired = 0;   // digits after the point always shown
    bool thousands = false;
    bool hasDigits = false;
};

Section parseSection(const QString &s)
{
    Section sec;
    bool seenPoint = false, seenZeroInt = false;
    int firstDigitPos = -1, lastDigitPos = -1;
    QChar quote;
    // First pass: where the number sits.
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.')
            || (c == QLatin1Char(',') && firstDigitPos >= 0)) {
            if (firstDigitPos < 0)
                firstDigitPos = i;
            lastDigitPos = i;
        }
    }
    auto literal = [](const QString &part) {
        QString out;
        QChar q;
        for (QChar c : part) {
            if (!q.isNull()) {
                if (c == q)
                    q = QChar();
                else
                    out.append(c);
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                q = c;
            } else {
                out.append(c);
            }
        }
        return out;
    };
    if (firstDigitPos < 0) {
        sec.prefix = literal(s);
        return sec;
    }
    sec.hasDigits = true;
    sec.prefix = literal(s.left(firstDigitPos));
    sec.suffix = literal(s.mid(lastDigitPos + 1));
    int decPos = 0;
    for (int i = firstDigitPos; i <= lastDigitPos; ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('.')) {
            if (!seenPoint)
                seenPoint = true;
        } else if (c == QLatin1Char(',')) {
            if (!seenPoint)
                sec.thousands = true;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (seenPoint) {
                ++decPos;
                if (c == QLatin1Char('0'))
                    sec.decRequired = decPos;
            } else {
                if (c == QLatin1Char('0'))
                    seenZeroInt = true;
                if (seenZeroInt)
                    ++sec.intRequired;
            }
        }
    }
    sec.decimals = decPos;
    return sec;
}

QString render(const Section &sec, const Decimal &d, bool withSign)
{
    if (!sec.hasDigits)
        return sec.prefix;
    QString intPart, fracPart;
    const int len = int(d.digits.size());
    if (d.point > 0) {
        for (int i = 0; i < d.point; ++i)
            intPart.append(QLatin1Char(i < len ? d.digits.at(i) : '0'));
        for (int i = d.point; i < len; ++i)
            fracPart.append(QLatin1Char(d.digits.at(i)));
    } else {
        fracPart = QString(-d.point, QLatin1Char('0'));
        for (char c : d.digits)
            fracPart.append(QLatin1Char(c));
    }
    while (intPart.size() < sec.intRequired)
        intPart.prepend(QLatin1Char('0'));
    if (sec.thousands && intPart.size() > 3) {
        QString grouped;
        const int n = int(intPart.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                grouped.append(QLatin1Char(','));
            grouped.append(intPart.at(i));
        }
        intPart = grouped;
    }
    fracPart.truncate(sec.decimals);
    while (fracPart.size() < sec.decimals)
        fracPart.append(QLatin1Char('0'));
    while (fracPart.size() > sec.decRequired && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    QString number = intPart;
    if (!fracPart.isEmpty())
        number += QLatin1Char('.') + fracPart;
    if (number.isEmpty())
        number = QStringLiteral("0");   // "#" of zero still shows a digit
    return (withSign ? QStringLiteral("-") : QString()) + sec.prefix + number + sec.suffix;
}

QStringList splitSections(const QString &pattern)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
            continue;
        }
        cur.append(c);
    }
    out << cur;
    return out;
}

QString generalForm(double v)
{
    Decimal d = decimalOf(v);
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    const QString sign = d.negative ? QStringLiteral("-") : QString();
    if (d.point > 15 || d.point < -4) {
        QString m = QString::fromLatin1(d.digits.left(1));
        if (d.digits.size() > 1)
            m += QLatin1Char('.') + QString::fromLatin1(d.digits.mid(1));
        const int e = d.point - 1;
        return sign + m + QStringLiteral("E") + (e < 0 ? QStringLiteral("-") : QStringLiteral("+"))
            + QStringLiteral("%1").arg(std::abs(e), 2, 10, QLatin1Char('0'));
    }
    Section sec;
    sec.hasDigits = true;
    sec.intRequired = 1;
    sec.decimals = qMax(0, int(d.digits.size()) - d.point);
    return render(sec, d, d.negative);
}

} // namespace

QString FormatFloat(const QString &pattern, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (pattern.isEmpty())
        return generalForm(value);
    const QStringList sections = splitSections(pattern);
    const Section first = parseSection(sections.at(0));
    const Decimal d = decimalOf(value);
    const Decimal r = roundedAt(d, first.decimals);
    const bool zero = r.digits.isEmpty();
    if (zero) {
        if (sections.size() > 2 && !sections.at(2).isEmpty())
            return render(parseSection(sections.at(2)), r, false);
        return render(first, r, false);
    }
    if (d.negative && sections.size() > 1 && !sections.at(1).isEmpty()) {
        const Section neg = parseSection(sections.at(1));
        return render(neg, roundedAt(d, neg.decimals), false);
    }
    return render(first, r, d.negative);
}

std::optional<double> ReadDisplayNumber(const QString &text)
{
    return ParseNumber(text, EmptyText::IsZero);
}

namespace {

QString formatWith(const QString &pattern, const char *fallback, double value)
{
    return FormatFloat(pattern.isEmpty() ? QString::fromLatin1(fallback) : pattern, value);
}

} // namespace

QString FormatQty(double value)
{
    return formatWith(gSysParas.qtyround, "0.00", value);
}

QString FormatPrice(double value)
{
    return formatWith(gSysParas.priceround, "0.00", value);
}

QString FormatJine(double value)
{
    return formatWith(gSysParas.jineround, "0.00", value);
}

QString FormatZhekoulv(double value)
{
    return formatWith(gSysParas.zhekoulvround, "0.000000", value);
}

} // namespace tavrin
