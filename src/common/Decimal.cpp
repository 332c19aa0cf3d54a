// Exact decimals: parsing, arithmetic, rounding and the display patterns.
#include "common/Decimal.h"

#include <QByteArray>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace tavrin {

namespace {

using i128 = __int128;

constexpr int kMaxDigits = 38;   // 10^38 still fits a signed 128-bit number
// normalize turns a value whose leading digit sits above 10^308 into an invalid Decimal, and one
// below 10^-350 into zero.
constexpr int kMaxAdjusted = 308;
constexpr int kMinAdjusted = -350;

i128 pow10(int n)
{
    // Built once with v[i] = 10^i for i = 0..38. The last multiplication is skipped because 10^39
    // would not fit, so n must lie in 0..38.
    static const auto table = [] {
        struct T { i128 v[kMaxDigits + 1]; } t{};
        i128 p = 1;
        for (int i = 0; i <= kMaxDigits; ++i) {
            t.v[i] = p;
            if (i < kMaxDigits)
                p *= 10;
        }
        return t;
    }();
    return table.v[n];
}

i128 abs128(i128 v) { return v < 0 ? -v : v; }

// Zero counts as one digit. For 999 the loop passes 10 and 100 and stops at 1000, giving 3.
int digitCount(i128 v)
{
    v = abs128(v);
    int n = 1;
    while (n <= kMaxDigits && v >= pow10(n))
        ++n;
    return n;
}

// Digits of |v| as text.
QByteArray digitsOf(i128 v)
{
    v = abs128(v);
    if (v == 0)
        return QByteArrayLiteral("0");
    QByteArray out;
    while (v > 0) {
        out.prepend(char('0' + int(v % 10)));
        v /= 10;
    }
    return out;
}

// q = n / 10^k rounded half away from zero (0 <= k <= 38).
i128 divRound(i128 n, int k)
{
    if (k == 0)
        return n;
    const i128 p = pow10(k);
    // Division truncates toward zero, so a remainder of at least half moves q one step away from
    // zero: n = -25 and k = 1 give -2, then -3.
    i128 q = n / p;
    const i128 r = abs128(n % p);
    if (r >= p - r)
        q += n < 0 ? -1 : 1;
    return q;
}

} // namespace

// Every constructed value is normalized, and equality and ordering rely on that.
Decimal::Decimal(i128 coef, int exp) : m_coef(coef), m_exp(exp)
{
    normalize();
}

Decimal Decimal::invalid()
{
    Decimal d;
    d.m_valid = false;
    return d;
}

void Decimal::normalize()
{
    if (!m_valid)
        return;
    // All zeros share exponent 0, so they compare equal.
    if (m_coef == 0) {
        m_exp = 0;
        return;
    }
    // 1200 at exponent -2 becomes 12 at exponent 0.
    while (m_coef % 10 == 0) {
        m_coef /= 10;
        ++m_exp;
    }
    // This is the power of ten of the leading digit: 12 gives 2 + 0 - 1 = 1.
    const int adjusted = digitCount(m_coef) + m_exp - 1;
    if (adjusted > kMaxAdjusted)
        *this = invalid();
    else if (adjusted < kMinAdjusted)
        *this = Decimal();
}

Decimal Decimal::fromInt(qint64 value)
{
    return Decimal(i128(value), 0);
}

namespace {

// Significant digits (any number of them), an exponent and a sign as coefficient and exponent:
// more than 38 digits are rounded away.
struct Raw {
    i128 coef = 0;
    int exp = 0;
};

Raw fromDigits(QByteArray digits, int exp, bool negative)
{
    // One digit is kept, so an all-zero input still yields 0.
    while (digits.size() > 1 && digits.startsWith('0'))
        digits.remove(0, 1);
    bool up = false;
    // The 39th digit decides the rounding on the magnitude, before the sign is applied. For
    // example, 40 digits at exponent 0 keep 38 digits at exponent 2.
    if (digits.size() > kMaxDigits) {
        up = digits.at(kMaxDigits) >= '5';
        exp += int(digits.size() - kMaxDigits);
        digits.truncate(kMaxDigits);
    }
    i128 c = 0;
    for (char ch : digits)
        c = c * 10 + (ch - '0');
    if (up)
        ++c;   // 10^38 still fits
    return Raw{negative ? -c : c, exp};
}

} // namespace

std::optional<Decimal> Decimal::parse(const QString &text, EmptyText empty)
{
    QString t = text;
    // Commas go before trimming, so "1,234.5" reads as 1234.5.
    t.remove(QLatin1Char(','));
    t = t.trimmed();
    if (t.isEmpty())
        return empty == EmptyText::IsZero ? std::optional<Decimal>(Decimal()) : std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (t.at(0) == QLatin1Char('+') || t.at(0) == QLatin1Char('-')) {
        negative = t.at(0) == QLatin1Char('-');
        ++i;
    }
    QByteArray digits;
    int exp = 0;
    bool point = false, any = false;
    // Each digit after the point lowers the exponent, so "12.50" gives 1250 at exponent -2. A
    // second point ends the loop and then fails the exponent check.
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(char(c.unicode()));
            any = true;
            if (point)
                --exp;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return std::nullopt;
    if (i < t.size()) {
        if (t.at(i) != QLatin1Char('e') && t.at(i) != QLatin1Char('E'))
            return std::nullopt;
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
            expNegative = t.at(i) == QLatin1Char('-');
            ++i;
        }
        if (i >= t.size())
            return std::nullopt;
        int e = 0;
        for (; i < t.size(); ++i) {
            const QChar c = t.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            // Further digits are still checked but no longer added, so e stays below one million.
            // Such exponents end as invalid or as zero in normalize.
            if (e < 100000)
                e = e * 10 + (c.unicode() - '0');
        }
        exp += expNegative ? -e : e;
    }
    const Raw raw = fromDigits(digits, exp, negative);
    const Decimal d(raw.coef, raw.exp);
    // Only a magnitude that is too large is refused; one that is too small has already become
    // zero.
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    if (value == 0)
        return Decimal();
    char buf[64];
    // Without a precision, scientific format gives the shortest text that reads back as the same
    // double, e.g. 1234.5 as "1.2345e+03".
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string s(buf, res.ptr);   // d.ddddde±XX, shortest form
    const auto e = s.find('e');
    QByteArray digits;
    for (char c : s.substr(0, e))
        if (c != '.')
            digits.append(c);
    // Digits 12345 with printed exponent 3 give an exponent of 3 - 5 + 1 = -1, that is 1234.5.
    const int exp = std::stoi(s.substr(e + 1)) - int(digits.size()) + 1;
    const Raw raw = fromDigits(digits, exp, value < 0);
    // 0.1 + 0.2 prints as 0.30000000000000004, and cutting to fifteen digits makes it 0.3.
    return Decimal(raw.coef, raw.exp).roundedSignificant(15);
}

bool Decimal::isWhole() const
{
    // Trailing zeros live in the exponent, so only a negative exponent means a fraction.
    return m_valid && m_exp >= 0;
}

double Decimal::toDouble() const
{
    if (!m_valid)
        return std::nan("");
    // -1.5 becomes the text "-15e-1", and from_chars picks the nearest double.
    const QByteArray text = (m_coef < 0 ? QByteArrayLiteral("-") : QByteArray()) + digitsOf(m_coef) + 'e'
        + QByteArray::number(m_exp);
    double v = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), v);
    return v;
}

std::optional<qint64> Decimal::toInt64() const
{
    // More than 19 digits means at least 10^19, which is beyond 64 bits. This check also keeps
    // m_exp at most 18 for pow10.
    if (!m_valid || m_exp < 0 || digitCount(m_coef) + m_exp > 19)
        return std::nullopt;
    const i128 v = m_coef * pow10(m_exp);
    // Nineteen digits can still exceed the qint64 maximum, e.g. 9999999999999999999.
    if (v > i128(std::numeric_limits<qint64>::max()) || v < i128(std::numeric_limits<qint64>::min()))
        return std::nullopt;
    return qint64(v);
}

QString Decimal::toString() const
{
    if (!m_valid)
        return QStringLiteral("NAN");
    QByteArray digits = digitsOf(m_coef);
    QByteArray out;
    // 12 at exponent 2 prints as "1200".
    if (m_exp >= 0) {
        out = digits;
        if (m_coef != 0)
            out.append(QByteArray(m_exp, '0'));
    } else {
        const int frac = -m_exp;
        // 5 at exponent -3 is padded to "0005" and prints as "0.005". The normalized coefficient
        // has no trailing zeros to strip.
        if (digits.size() <= frac)
            digits.prepend(QByteArray(frac - digits.size() + 1, '0'));
        out = digits.left(digits.size() - frac) + '.' + digits.right(frac);
    }
    if (m_coef < 0)
        out.prepend('-');
    return QString::fromLatin1(out);
}

Decimal Decimal::rounded(int decimals) const
{
    // A value with no more places than asked for is returned unchanged.
    if (!m_valid || m_exp >= -decimals)
        return *this;
    // 1.2345 (12345 at -4) to 2 places drops 2 digits, giving 123, i.e. 1.23. To -2 places, 1234
    // gives 12 at exponent 2, i.e. 1200. long long keeps extreme decimals from overflowing.
    const long long drop = -(long long)decimals - m_exp;   // digits to remove, > 0
    // Dropping more digits than pow10 covers leaves less than half of the last kept place, so the
    // result is zero.
    if (drop > kMaxDigits)
        return Decimal();
    return Decimal(divRound(m_coef, int(drop)), -decimals);
}

Decimal Decimal::roundedSignificant(int digits) const
{
    if (!m_valid || m_coef == 0)
        return *this;
    const int n = digitCount(m_coef);
    if (n <= digits)
        return *this;
    // 123.456 (123456 at -3, n = 6) cut to four digits becomes rounded(1), which is 123.5.
    return rounded(-(m_exp + n - digits));
}

std::optional<Decimal> Decimal::divided(const Decimal &by, int decimals) const
{
    // An invalid operand gives an invalid value inside the optional; only a zero divisor gives no
    // value.
    if (!m_valid || !by.m_valid)
        return invalid();
    if (by.m_coef == 0)
        return std::nullopt;
    // (a / b) * 10^decimals = (na / nb) * 10^s
    i128 n = m_coef, d = by.m_coef;
    // s scales the coefficient quotient to units of the last place. 1 / 3 to 2 places gives s = 2,
    // n = 100 and q = 33, so 0.33. A negative s scales the divisor instead.
    const long long s = (long long)m_exp - by.m_exp + decimals;
    if (s >= 0) {
        if (s > kMaxDigits || __builtin_mul_overflow(n, pow10(int(s)), &n))
            return invalid();
    } else {
        if (-s > kMaxDigits || __builtin_mul_overflow(d, pow10(int(-s)), &d))
            return Decimal();   // the quotient is far below the last place
    }
    i128 q = n / d;
    const i128 r = abs128(n % d);
    // The quotient's sign comes from the operands. -7 / 2 to 0 places gives -3 with a remainder of
    // 1, which is half, so the result is -4.
    if (r >= abs128(d) - r)
        q += (n < 0) != (d < 0) ? -1 : 1;
    return Decimal(q, -decimals);
}

Decimal Decimal::operator-() const
{
    if (!m_valid)
        return *this;
    Decimal d = *this;
    // Only the sign flips, so the value stays normalized.
    d.m_coef = -m_coef;
    return d;
}

Decimal Decimal::operator+(const Decimal &o) const
{
    if (!m_valid || !o.m_valid)
        return invalid();
    // Zero operands return early, so zero's exponent 0 never enters the alignment.
    if (o.m_coef == 0)
        return *this;
    if (m_coef == 0)
        return o;
    // Bring the operand with the larger exponent down to the other's exponent; when that leaves
    // no room in 38 digits, the finer operand is first rounded to the places that fit.
    const Decimal *hi = m_exp >= o.m_exp ? this : &o;
    const Decimal *lo = hi == this ? &o : this;
    int target = lo->m_exp;
    const int room = kMaxDigits - digitCount(hi->m_coef);
    Decimal finer = *lo;
    if (hi->m_exp - target > room) {
        target = hi->m_exp - room;
        finer = lo->rounded(-target);   // its exponent is now at least target
    }
    // 1.5 + 0.25 aligns at -2: 150 + 25 = 175, i.e. 1.75. For 1e40 + 1e-5, room is 37, target
    // becomes 3, and the small operand rounds to zero.
    const i128 a = hi->m_coef * pow10(hi->m_exp - target);
    // A rounded-away operand is zero at exponent 0, which may lie below target, so it is not
    // scaled.
    const i128 b = finer.m_coef == 0 ? 0 : finer.m_coef * pow10(finer.m_exp - target);
    i128 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return invalid();
    return Decimal(sum, target);
}

Decimal Decimal::operator-(const Decimal &o) const
{
    // Subtraction reuses the addition's alignment and overflow handling.
    return *this + (-o);
}

Decimal Decimal::operator*(const Decimal &o) const
{
    if (!m_valid || !o.m_valid)
        return invalid();
    i128 p = 0;
    // 1.5 * 0.2 is 15 * 2 = 30 at exponent -2, which normalizes to 0.3.
    if (!__builtin_mul_overflow(m_coef, o.m_coef, &p))
        return Decimal(p, m_exp + o.m_exp);
    // Too many digits for an exact product: 19 significant digits of each operand.
    const Decimal a = roundedSignificant(19), b = o.roundedSignificant(19);
    if (__builtin_mul_overflow(a.m_coef, b.m_coef, &p))
        return invalid();
    return Decimal(p, a.m_exp + b.m_exp);
}

bool Decimal::operator==(const Decimal &o) const
{
    if (!m_valid || !o.m_valid)
        return m_valid == o.m_valid;
    return m_coef == o.m_coef && m_exp == o.m_exp;   // both normalized
}

std::strong_ordering Decimal::operator<=>(const Decimal &o) const
{
    if (!m_valid || !o.m_valid)
        return m_valid == o.m_valid ? std::strong_ordering::equal
                                    : (m_valid ? std::strong_ordering::greater : std::strong_ordering::less);
    const int sa = m_coef < 0 ? -1 : (m_coef > 0 ? 1 : 0);
    const int sb = o.m_coef < 0 ? -1 : (o.m_coef > 0 ? 1 : 0);
    // Different signs decide the order at once; equal zero signs mean both values are zero.
    if (sa != sb || sa == 0)
        return sa <=> sb;
    // digitCount + exponent ranks the magnitude: 120 (12 at 1) gives 3 and 99 gives 2. For
    // negatives the order reverses.
    const int aa = digitCount(m_coef) + m_exp, ab = digitCount(o.m_coef) + o.m_exp;
    if (aa != ab)
        return sa > 0 ? aa <=> ab : ab <=> aa;
    // Same magnitude: align (the shift is below 38 digits, so both fit).
    const int e = std::min(m_exp, o.m_exp);
    const i128 a = m_coef * pow10(m_exp - e), b = o.m_coef * pow10(o.m_exp - e);
    return a < b ? std::strong_ordering::less : (a > b ? std::strong_ordering::greater : std::strong_ordering::equal);
}

// ---- Display patterns --------------------------------------------------------------------------

namespace {

// A decimal as digits: value = 0.d1d2d3... x 10^(point), digits without leading or trailing
// zeros; no digits means zero.
struct Digits {
    QByteArray digits;
    int point = 0;
    bool negative = false;
};

Digits digitsForm(const Decimal &d)
{
    Digits out;
    if (d.isZero())
        return out;
    out.negative = d.isNegative();
    // Through the plain text: exact, and only formatting pays for it.
    const QString plain = d.toString();
    QByteArray all;
    int intDigits = 0;
    bool seenPoint = false;
    for (QChar c : plain) {
        if (c == QLatin1Char('.'))
            seenPoint = true;
        else if (c.isDigit()) {
            all.append(char(c.unicode()));
            if (!seenPoint)
                ++intDigits;
        }
    }
    // "0.005" yields "0005" with one integer digit, and dropping three leading zeros gives digits
    // "5" at point -2. "1200" gives point 4 and digits "12".
    int lead = 0;
    while (lead < all.size() && all.at(lead) == '0')
        ++lead;
    out.digits = all.mid(lead);
    out.point = intDigits - lead;
    while (out.digits.endsWith('0'))
        out.digits.chop(1);
    return out;
}

// A section without placeholders (hasDigits false) is literal text kept in prefix.
struct Section {
    QString prefix, suffix;
    int intRequired = 0;   // digits always shown before the point
    int decimals = 0;      // digits after the point at most
    int decRequired = 0;   // digits after the point always shown
    bool thousands = false;
    bool hasDigits = false;
};

// Quote characters are dropped and their content is kept. Only the opening character closes a
// quote, and an unclosed quote runs to the end.
QString literalText(const QString &part)
{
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
}

Section parseSection(const QString &s)
{
    Section sec;
    int firstDigitPos = -1, lastDigitPos = -1;
    QChar quote;
    // Where the number sits: from the first to the last placeholder outside quotes.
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
        // A comma joins the span only after a placeholder, so a leading comma stays in the prefix.
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.')
            || (c == QLatin1Char(',') && firstDigitPos >= 0)) {
            if (firstDigitPos < 0)
                firstDigitPos = i;
            lastDigitPos = i;
        }
    }
    if (firstDigitPos < 0) {
        sec.prefix = literalText(s);
        return sec;
    }
    sec.hasDigits = true;
    sec.prefix = literalText(s.left(firstDigitPos));
    sec.suffix = literalText(s.mid(lastDigitPos + 1));
    bool seenPoint = false, seenZeroInt = false;
    int decPos = 0;
    // "#,#00.0#0" gives thousands, intRequired 2 (counted from the first 0), decimals 3 and
    // decRequired 3.
    for (int i = firstDigitPos; i <= lastDigitPos; ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('.')) {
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

QString render(const Section &sec, const Digits &d, bool withSign)
{
    if (!sec.hasDigits)
        return sec.prefix;
    QString intPart, fracPart;
    const int len = int(d.digits.size());
    // Digits "12" at point 4 give the integer "1200"; "5" at point -2 gives the fraction "005".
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
            // A comma goes before each position whose remaining count is a multiple of three, as
            // in "1,234,567".
            if (i > 0 && (n - i) % 3 == 0)
                grouped.append(QLatin1Char(','));
            grouped.append(intPart.at(i));
        }
        intPart = grouped;
    }
    // Callers round to sec.decimals first, so the cut loses no digit. "0.0#" of 1.5 pads the
    // fraction to "50" and chops it back to "1.5".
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
    // The sign comes before the prefix: "$0" of -5 gives "-$5".
    return (withSign ? QStringLiteral("-") : QString()) + sec.prefix + number + sec.suffix;
}

QStringList splitSections(const QString &pattern)
{
    QStringList out;
    QString cur;
    QChar quote;
    // Quotes are kept here for literalText, so a ";" inside them does not split the section.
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

QString generalForm(const Decimal &value)
{
    const Digits d = digitsForm(value.roundedSignificant(15));
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    const QString sign = d.negative ? QStringLiteral("-") : QString();
    // 1.5e20 (point 21) prints as "1.5E+20" and 0.000001 (point -5) as "1E-06", while 0.00001
    // (point -4) stays plain.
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
    // All remaining digits show after the point, with at least one integer digit, as in "0.25".
    sec.decimals = qMax(0, int(d.digits.size()) - d.point);
    return render(sec, d, d.negative);
}

} // namespace

QString Decimal::format(const QString &pattern) const
{
    if (!m_valid)
        return QStringLiteral("NAN");
    if (pattern.isEmpty())
        return generalForm(*this);
    const QStringList sections = splitSections(pattern);
    const Section first = parseSection(sections.at(0));
    // -0.001 under "0.00" rounds to zero and so shows no minus sign.
    const Digits r = digitsForm(rounded(first.decimals));
    if (r.digits.isEmpty()) {
        // An absent or empty zero section leaves the zero to the first section.
        if (sections.size() > 2 && !sections.at(2).isEmpty())
            return render(parseSection(sections.at(2)), r, false);
        return render(first, r, false);
    }
    if (isNegative() && sections.size() > 1 && !sections.at(1).isEmpty()) {
        const Section neg = parseSection(sections.at(1));
        // The negative section rounds at its own decimals, and its text, such as "(0.00)", carries
        // the only mark of the sign.
        return render(neg, digitsForm(rounded(neg.decimals)), false);
    }
    return render(first, r, isNegative());
}

} // namespace tavrin
