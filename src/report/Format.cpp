/*
 * Turns report values into display text: numbers through a display pattern, date-times through a
 * pattern translated letter by letter into Qt's format, loosely typed variants into text or
 * doubles, and amounts into Chinese capital money wording. valueText is the common fallback that
 * toNumber and parseDate read strings through, and formatDate with an empty pattern serves
 * valueText for date-times. The functions call each other but keep no state between calls beyond
 * constant tables.
 */
#include "report/Format.h"

#include "common/Decimal.h"
#include "common/SqlText.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace tavrin::report {
QString formatNumber(double value, const QString &pattern)
{
    // NaN and infinities print as an empty cell and never reach the pattern formatter.
    if (std::isnan(value) || std::isinf(value))
        return QString();
    // The project's one formatter of display patterns, with the original's rounding.
    return FormatFloat(pattern, value);
}

QString formatDate(const QDateTime &value, const QString &pattern)
{
    if (!value.isValid())
        return QString();
    // With no pattern, a value at exactly midnight prints as a date only; any other time prints
    // with seconds.
    if (pattern.trimmed().isEmpty()) {
        if (value.time() == QTime(0, 0))
            return value.date().toString(QStringLiteral("yyyy-MM-dd"));
        return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Translate the Delphi letters into Qt's, keeping quoted literals.
    QString qt;
    // Records whether the last letter run was an hour, so a following m run means minutes, as in
    // "hh:mm" becoming "HH:mm". Separators leave it untouched, and only y, m, d and h runs change
    // it.
    bool lastWasHour = false;
    const QString p = pattern;
    for (int i = 0; i < p.size();) {
        const QChar c = p.at(i);
        // A quoted section is copied as a Qt literal with its inner single quotes doubled; an
        // unclosed quote takes the rest of the pattern.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = p.indexOf(c, i + 1);
            const QString lit = end < 0 ? p.mid(i + 1) : p.mid(i + 1, end - i - 1);
            qt += QLatin1Char('\'') + QString(lit).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
            i = end < 0 ? int(p.size()) : end + 1;
            continue;
        }
        // Counts the run of the same letter regardless of case, so "YYyy" is one run of four.
        int n = 1;
        while (i + n < p.size() && p.at(i + n).toLower() == c.toLower())
            ++n;
        const QChar l = c.toLower();
        if (l == QLatin1Char('y')) {
            // Year runs of one or two letters give a two-digit year; three or more give the full
            // year.
            qt += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            lastWasHour = false;
        } else if (l == QLatin1Char('m')) {
            // Without a preceding hour, m means month, capped at four letters; after an hour it
            // stays lower-case, minutes. Example: "yyyy-mm-dd hh:nn" becomes "yyyy-MM-dd HH:mm".
            qt += lastWasHour ? QString(n, QLatin1Char('m')) : QString(qMin(n, 4), QLatin1Char('M'));
            lastWasHour = false;
        } else if (l == QLatin1Char('n')) {
            // n always means minutes, with at most two digits.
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
    // Typed date values pass straight through; a plain date becomes midnight of that day.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString s = valueText(value).trimmed();
    if (s.isEmpty())
        return QDateTime();
    // Text is tried against these forms in order and the first valid parse wins. ISO format is the
    // last resort, and if that also fails the result is an invalid date-time.
    static const char *forms[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm",
                                  "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "yyyy/M/d", "yyyy/M/d H:mm:ss"};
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
        const double d = v.toDouble();
        // Zero, including negative zero, prints as "0". Other values keep 15 significant digits,
        // so 0.1 + 0.2 prints "0.3" rather than its binary noise.
        return d == 0.0 ? QStringLiteral("0") : QString::number(d, 'g', 15);
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        // Uses formatDate's default: date only at midnight, otherwise date and time with seconds.
        return formatDate(v.toDateTime(), QString());
    default:
        return v.toString();
    }
}

double toNumber(const QVariant &v, bool *ok)
{
    bool good = false;
    double d = 0;
    // Numeric and boolean types convert directly, with true as 1; everything else goes through its
    // text.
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
        if (v.isValid() && !v.isNull()) {
            QString s = valueText(v).trimmed();
            // Thousands separators are stripped, so "1,234.5" reads as 1234.5. Text that still
            // fails to parse gives 0 with *ok false, and so do null and invalid values.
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

// Spells the amount in capital Chinese numerals, yuan then jiao and fen, after rounding to cents.
QString chineseMoney(double amount)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString units[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
    static const QString sectionUnits[] = {QString(), QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("万亿")};
    const auto exact = Decimal::fromDouble(std::fabs(amount));
    const auto cents = exact ? (exact->rounded(2) * Decimal::fromInt(100)).toInt64() : std::nullopt;
    // Falls back to plain two-decimal digits when the amount has no exact decimal form or its
    // whole part reaches 10^16. The section units cover only four groups of four digits.
    if (!cents || *cents / 100 >= 10000000000000000LL)
        return formatNumber(amount, QStringLiteral("0.00"));
    const qint64 whole = *cents / 100;
    const int jiao = int(*cents / 10 % 10);
    const int fen = int(*cents % 10);
    QString out;
    if (whole > 0) {
        QList<int> sections;
        // Splits the whole part into four-digit sections, most significant first; 1000050 gives
        // [100, 50].
        for (qint64 w = whole; w > 0; w /= 10000)
            sections.prepend(int(w % 10000));
        bool pendingZero = false;
        for (int s = 0; s < sections.size(); ++s) {
            const int v = sections.at(s);
            const int unitIndex = int(sections.size()) - 1 - s;
            // A zero section writes nothing, but once some digits have been written it marks a
            // pending 零.
            if (v == 0) {
                if (!out.isEmpty())
                    pendingZero = true;
                continue;
            }
            // A 零 joins two sections when this one has a leading zero or zero sections were
            // skipped. For 1000050 the result is 壹佰万零伍拾元.
            if (!out.isEmpty() && (v < 1000 || pendingZero))
                out += digits.at(0);
            pendingZero = false;
            bool started = false, zero = false;
            for (int pos = 3; pos >= 0; --pos) {
                int d = v;
                for (int k = 0; k < pos; ++k)
                    d /= 10;
                d %= 10;
                // Inside a section, zeros between digits collapse into one 零 written just before
                // the next nonzero digit, and trailing zeros write nothing; 1001 gives 壹仟零壹.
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
            // The section unit counts from the right: none, 万, 亿, 万亿.
            out += sectionUnits[unitIndex];
        }
        out += QStringLiteral("元");
    }
    // Whole yuan end with 整, and a zero amount becomes 零元整.
    if (jiao == 0 && fen == 0) {
        if (out.isEmpty())
            out = QStringLiteral("零元");
        out += QStringLiteral("整");
    } else {
        if (jiao > 0)
            out += digits.at(jiao) + QStringLiteral("角");
        if (fen > 0) {
            // A missing jiao between yuan and fen is spoken as 零: 1.05 gives 壹元零伍分, while 1.50
            // gives 壹元伍角整.
            if (jiao == 0 && whole > 0)
                out += digits.at(0);
            out += digits.at(fen) + QStringLiteral("分");
        } else {
            out += QStringLiteral("整");
        }
    }
    // 负 is added only when something nonzero survives rounding, so -0.001 gives 零元整.
    if (amount < 0 && (whole > 0 || jiao > 0 || fen > 0))
        out.prepend(QStringLiteral("负"));
    return out;
}

} // namespace tavrin::report
