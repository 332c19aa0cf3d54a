/*
 * Turns report values into printed text and back: number patterns, date patterns, the plain text
 * of a value, reading numbers and dates, and the capital-character money form. formatNumber picks
 * a pattern section by sign and zero, formats scientific sections itself and hands every other
 * pattern to hostFormatNumber; centsOf also rounds through hostFormatNumber, so chineseMoney
 * agrees with the pattern "0.00". valueText renders date-times through formatDate's default form,
 * while parseDate and toNumber read non-native values through valueText. Nothing is shared between
 * calls but static tables.
 */
#include "reportengine/Format.h"

#include "reportengine/ReportHost.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace tavrin::report {
namespace {

// Decimal digits of |v| at 15 significant digits: digits without point, and the position of the
// decimal point counted from the left (may be <= 0 or > digits.size()).
void decimalDigits(double v, QString &digits, int &pointPos)
{
    // 'e' with precision 14 gives one digit before the point and 14 after, so 15 significant
    // digits. Example: 1234.5 gives "1.23450000000000e+03", so digits is "123450000000000" and
    // pointPos is 3 + 1 = 4.
    const QString e = QString::number(std::fabs(v), 'e', 14);   // d.dddddddddddddde+XX
    const int ePos = e.indexOf(QLatin1Char('e'));
    digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    pointPos = e.mid(ePos + 1).toInt() + 1;
}

// Sections of a pattern split at ';' outside quoted literals.
QStringList patternSections(const QString &pattern)
{
    QStringList out;
    QString cur;
    QChar quote;
    // Quote marks stay in the section text; only a ';' inside quotes is kept instead of splitting.
    // Example: "0.00;-0.00;'zero; none'" gives three sections.
    for (const QChar c : pattern) {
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
        cur += c;
    }
    out << cur;
    return out;
}

// Position of the exponent letter of a scientific pattern ("0.00E+00"), -1 when there is none.
int exponentAt(const QString &section)
{
    QChar quote;
    // The loop stops one short of the end because the letter must be followed by a sign, so a
    // trailing "E" and an E inside quotes never count.
    for (int i = 0; i + 1 < section.size(); ++i) {
        const QChar c = section.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e'))
                   && (section.at(i + 1) == QLatin1Char('+') || section.at(i + 1) == QLatin1Char('-'))) {
            return i;
        }
    }
    return -1;
}

// One section of a scientific pattern: literals, a mantissa of '0' / '#' with an optional point,
// "E+" (exponent sign always shown) or "E-" (only when negative), exponent digits, literals.
QString scientific(double value, const QString &section, bool minus)
{
    const int e = exponentAt(section);
    int mStart = 0;
    // The prefix is everything before the first '0', '#' or '.', with quote marks dropped but the
    // quoted text kept; the same holds for the suffix after the exponent digits.
    while (mStart < e && !QStringLiteral("0#.").contains(section.at(mStart)))
        ++mStart;
    QString prefix, mantissa = section.mid(mStart, e - mStart);
    for (int i = 0; i < mStart; ++i)
        if (section.at(i) != QLatin1Char('\'') && section.at(i) != QLatin1Char('"'))
            prefix += section.at(i);
    // e + 1 is always inside the section, because exponentAt only returns a position with a
    // following sign.
    const bool alwaysSign = section.at(e + 1) == QLatin1Char('+');
    int k = e + 2, expDigits = 0;
    while (k < section.size() && section.at(k) == QLatin1Char('0')) {
        ++expDigits;
        ++k;
    }
    QString suffix;
    for (int i = k; i < section.size(); ++i)
        if (section.at(i) != QLatin1Char('\'') && section.at(i) != QLatin1Char('"'))
            suffix += section.at(i);
    const int point = mantissa.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? mantissa : mantissa.left(point);
    const QString fracPart = point < 0 ? QString() : mantissa.mid(point + 1);
    // Only '0' counts toward the integer digits, with at least one. Example: "0.00E+00" gives
    // intDigits 1, minDec 2, maxDec 2, so keep is 3.
    const int intDigits = qMax(1, int(intPart.count(QLatin1Char('0'))));
    const int minDec = int(fracPart.count(QLatin1Char('0')));
    const int maxDec = minDec + int(fracPart.count(QLatin1Char('#')));

    // Significant digits rounded half away from zero on the value's 15-digit decimal form.
    const int keep = intDigits + maxDec;
    QString digits;
    int exp10 = 0;
    if (value != 0.0) {
        int pointPos = 0;
        decimalDigits(value, digits, pointPos);
        exp10 = pointPos - 1;
        // The padding guarantees that digits.at(keep) exists; decimalDigits gives 15 digits, so
        // padding happens only when keep is 15 or more.
        while (digits.size() <= keep)
            digits.append(QLatin1Char('0'));
        // Rounding looks only at the first dropped digit of the magnitude, which is half away from
        // zero. Example: 1234.5 with keep 3 reads "123450…", finds '4' at index 3, and keeps
        // "123".
        const bool up = digits.at(keep).unicode() >= '5';
        digits.truncate(keep);
        // A carry through all nines adds a digit and raises the exponent. Example: 9996 with keep
        // 3 becomes "000", then "1000" truncated to "100", and exp10 goes from 3 to 4.
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && digits[i] == QLatin1Char('9'); --i)
                digits[i] = QLatin1Char('0');
            if (i >= 0) {
                digits[i] = QChar(digits[i].unicode() + 1);
            } else {
                digits.prepend(QLatin1Char('1'));
                digits.truncate(keep);
                ++exp10;
            }
        }
    } else {
        digits = QString(keep, QLatin1Char('0'));
    }
    QString frac = digits.mid(intDigits);
    // Trailing zeros are trimmed only down to the number of '0' places, so '#' places vanish when
    // they are zero.
    while (frac.size() > minDec && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // The printed exponent shifts by the integer digits shown. Example: 1234.5 under "0.00E+00"
    // gives shown 3 and expText "+03", so the result is "1.23E+03". Zero prints "0.00E+00".
    const int shown = value != 0.0 ? exp10 - (intDigits - 1) : 0;
    QString expText = QString::number(std::abs(shown)).rightJustified(qMax(1, expDigits), QLatin1Char('0'));
    if (shown < 0)
        expText.prepend(QLatin1Char('-'));
    else if (alwaysSign)
        expText.prepend(QLatin1Char('+'));
    return (minus ? QStringLiteral("-") : QString()) + prefix + digits.left(intDigits)
           + (frac.isEmpty() ? QString() : QLatin1Char('.') + frac) + section.at(e) + expText + suffix;
}

} // namespace

QString formatNumber(double value, const QString &pattern)
{
    // NaN and infinities give an empty text.
    if (std::isnan(value) || std::isinf(value))
        return QString();
    const QStringList sections = patternSections(pattern);
    QString section = sections.at(0);
    bool minus = value < 0;
    // A negative value with a non-empty second section uses that section, unsigned. Example:
    // "0.00;(0.00)" for -5 picks "(0.00)". Zero uses a non-empty third section. Otherwise a
    // negative value keeps the first section and a leading '-'.
    if (value < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
        section = sections.at(1);   // the negative section carries its own sign
        minus = false;
    } else if (value == 0 && sections.size() > 2 && !sections.at(2).isEmpty()) {
        section = sections.at(2);
    }
    // Only the chosen section is tested for an exponent; the non-scientific path passes the whole
    // pattern and the signed value to hostFormatNumber.
    if (exponentAt(section) >= 0)
        return scientific(std::fabs(value), section, minus);
    // The program's one formatter of display patterns, so printouts round as the windows do.
    return hostFormatNumber(pattern, value);
}

QString formatDate(const QDateTime &value, const QString &pattern)
{
    if (!value.isValid())
        return QString();
    // With no pattern, a value at exactly midnight prints as a date alone.
    if (pattern.trimmed().isEmpty()) {
        if (value.time() == QTime(0, 0))
            return value.date().toString(QStringLiteral("yyyy-MM-dd"));
        return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Translate the pattern letters into Qt's, keeping quoted literals.
    QString qt;
    // A run of 'm' means minutes only right after an hour run. Letters y, m and d clear the flag,
    // while separators, 'n' and 's' leave it. So "yyyy-mm-dd hh:mm" becomes "yyyy-MM-dd HH:mm".
    bool lastWasHour = false;
    const QString p = pattern;
    for (int i = 0; i < p.size();) {
        const QChar c = p.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // An unclosed quote takes the rest of the pattern as literal. Embedded single quotes
            // are doubled to match Qt's quoting.
            const int end = p.indexOf(c, i + 1);
            const QString lit = end < 0 ? p.mid(i + 1) : p.mid(i + 1, end - i - 1);
            qt += QLatin1Char('\'') + QString(lit).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
            i = end < 0 ? int(p.size()) : end + 1;
            continue;
        }
        int n = 1;
        // Letters are counted without regard to case, so "YYyy" is one run of four.
        while (i + n < p.size() && p.at(i + n).toLower() == c.toLower())
            ++n;
        const QChar l = c.toLower();
        // Runs of one or two y letters give "yy"; three or more give "yyyy". Month and day runs
        // cap at 4, and hour, minute and second runs cap at 2.
        if (l == QLatin1Char('y')) {
            qt += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            lastWasHour = false;
        } else if (l == QLatin1Char('m')) {
            qt += lastWasHour ? QString(n, QLatin1Char('m')) : QString(qMin(n, 4), QLatin1Char('M'));
            lastWasHour = false;
        } else if (l == QLatin1Char('n')) {
            qt += QString(qMin(n, 2), QLatin1Char('m'));
        } else if (l == QLatin1Char('d')) {
            qt += QString(qMin(n, 4), QLatin1Char('d'));
            lastWasHour = false;
        } else if (l == QLatin1Char('h')) {
            qt += QString(qMin(n, 2), QLatin1Char('H'));
            lastWasHour = true;
        } else if (l == QLatin1Char('s')) {
            qt += QString(qMin(n, 2), QLatin1Char('s'));
        } else if (c.isLetter()) {
            // Any other letter is quoted so that Qt prints it rather than reading it as a field.
            qt += QLatin1Char('\'') + p.mid(i, n) + QLatin1Char('\'');
        } else {
            qt += p.mid(i, n);
        }
        i += n;
    }
    return value.toString(qt);
}

QDateTime parseDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString s = valueText(value).trimmed();
    if (s.isEmpty())
        return QDateTime();
    // The data set's own forms, read directly: "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss" (a print of
    // many dated rows would otherwise spend its time in the general parser and the time zone).
    auto number = [&](int from, int count) {
        // A non-digit makes the part -1. If the date or time then fails to be valid, the fast path
        // gives way to the general forms.
        int n = 0;
        for (int i = from; i < from + count; ++i) {
            const int d = s.at(i).digitValue();
            if (d < 0 || d > 9)
                return -1;
            n = n * 10 + d;
        }
        return n;
    };
    // The length check comes first, so at(4) and at(7) are always in range. A 19-character text
    // with wrong separators makes the time invalid and falls through.
    if ((s.size() == 10 || s.size() == 19) && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-')) {
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        QTime time(0, 0);
        if (s.size() == 19) {
            if (s.at(10) == QLatin1Char(' ') && s.at(13) == QLatin1Char(':') && s.at(16) == QLatin1Char(':'))
                time = QTime(number(11, 2), number(14, 2), number(17, 2));
            else
                time = QTime();
        }
        // The fast path returns UTC, while the general forms keep QDateTime::fromString's own time
        // spec.
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    static const char *forms[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm",
                                  "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "yyyy/M/d", "yyyy/M/d H:mm:ss"};
    // The forms are tried in order and the first valid one wins; ISO date is the last resort.
    for (const char *f : forms) {
        QDateTime d = QDateTime::fromString(s, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return QDateTime::fromString(s, Qt::ISODate);
}

QString valueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // Zero is tested first so that -0.0 prints "0". 'g' with 15 digits hides binary noise.
        // Example: 0.1 + 0.2 prints "0.3".
        const double d = v.toDouble();
        return d == 0.0 ? QStringLiteral("0") : QString::number(d, 'g', 15);
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    case QMetaType::Bool:
        // Booleans print as "True" and "False", not Qt's lower-case form.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return formatDate(v.toDateTime(), QString());
    default:
        return v.toString();
    }
}

double toNumber(const QVariant &v, bool *ok)
{
    bool good = false;
    double d = 0;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        d = v.toDouble();
        good = true;
        break;
    case QMetaType::Bool:
        d = v.toBool() ? 1 : 0;
        good = true;
        break;
    default:
        // Invalid, null or unreadable values give 0 with ok set to false. Thousands commas are
        // removed first, so "1,234.50" reads as 1234.5.
        if (v.isValid() && !v.isNull()) {
            QString s = valueText(v).trimmed();
            s.remove(QLatin1Char(','));
            d = s.toDouble(&good);
            if (!good)
                d = 0;
        }
    }
    if (ok)
        *ok = good;
    return d;
}

namespace {

// The amount in cents, rounded as the program rounds it under the pattern "0.00"; no value when it
// is not a finite number or does not fit in 64 bits.
std::optional<qint64> centsOf(double amount)
{
    if (!std::isfinite(amount))
        return std::nullopt;
    // The point is removed from the rounded text, so "12.34" reads as 1234. Text that does not
    // parse as a 64-bit integer gives no value.
    QString text = hostFormatNumber(QStringLiteral("0.00"), amount);
    text.remove(QLatin1Char('.'));
    bool ok = false;
    const qint64 cents = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(cents) : std::nullopt;
}

} // namespace

QString chineseMoney(double amount)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString units[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
    static const QString sectionUnits[] = {QString(), QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("万亿")};
    // The units reach 万亿: amounts from 10^16 on, infinities and NaN have no capital form.
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e16)
        return QString();
    // Cents are taken from the magnitude; the sign is added only at the end.
    const std::optional<qint64> cents = centsOf(std::fabs(amount));
    if (!cents || *cents / 100 >= 10000000000000000LL)
        return QString();
    const qint64 whole = *cents / 100;
    const int jiao = int(*cents / 10 % 10);
    const int fen = int(*cents % 10);
    QString out;
    if (whole > 0) {
        QList<int> sections;
        // The whole amount splits into groups of four digits from the top, at most four groups
        // below 10^16, and each group takes the unit for its position from the end.
        for (qint64 w = whole; w > 0; w /= 10000)
            sections.prepend(int(w % 10000));
        bool pendingZero = false;
        for (int s = 0; s < sections.size(); ++s) {
            const int v = sections.at(s);
            const int unitIndex = int(sections.size()) - 1 - s;
            // A zero group writes nothing but sets one pending 零 once digits exist. A later group
            // under 1000 also gets a 零. Example: 100500 becomes groups [10, 500], giving
            // "壹拾万零伍佰元".
            if (v == 0) {
                if (!out.isEmpty())
                    pendingZero = true;
                continue;
            }
            if (!out.isEmpty() && (v < 1000 || pendingZero))
                out += digits.at(0);
            pendingZero = false;
            bool started = false, zero = false;
            for (int pos = 3; pos >= 0; --pos) {
                int d = v;
                for (int k = 0; k < pos; ++k)
                    d /= 10;
                d %= 10;
                // Inside a group, zeros between non-zero digits give a single 零, and trailing
                // zeros give nothing. Example: 1005 gives "壹仟零伍".
                if (d == 0) {
                    if (started)
                        zero = true;
                } else {
                    if (zero)
                        out += digits.at(0);
                    zero = false;
                    out += digits.at(d) + units[pos];
                    started = true;
                }
            }
            out += sectionUnits[unitIndex];
        }
        out += QStringLiteral("元");
    }
    // Examples: 0 gives "零元整", 0.5 gives "伍角整", and 3.05 gives "叁元零伍分", since a zero jiao after
    // whole yuan still takes 零.
    if (jiao == 0 && fen == 0) {
        if (out.isEmpty())
            out = QStringLiteral("零元");
        out += QStringLiteral("整");
    } else {
        if (jiao > 0)
            out += digits.at(jiao) + QStringLiteral("角");
        if (fen > 0) {
            if (jiao == 0 && whole > 0)
                out += digits.at(0);
            out += digits.at(fen) + QStringLiteral("分");
        } else {
            out += QStringLiteral("整");
        }
    }
    // An amount that rounds to 0.00 gets no "负".
    if (amount < 0 && (whole > 0 || jiao > 0 || fen > 0))
        out.prepend(QStringLiteral("负"));
    return out;
}

} // namespace tavrin::report
