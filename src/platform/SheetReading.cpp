/*
 * Collects the cells that workbook readers report and turns numeric cell values into the texts a
 * spreadsheet shows. SheetSink checks each put against the row and column limits of its options,
 * keeps only the first error, checks the cancel flag in keepGoing, and take sorts the entries and
 * packs them into ragged rows. Format codes and built-in format ids map to a NumberLook, which
 * NumberCellText uses to write a serial as a date, time, date-time or weekday; SheetNumberText
 * writes plain numbers. The error helpers pair each failure kind with its message.
 */
#include "platform/SheetReading.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace tavrin::sheetread {

using Kind = SheetError::Kind;

SheetError missing() { return {Kind::Missing, QStringLiteral("文件不存在或无法打开")}; }
SheetError notWorkbook() { return {Kind::NotWorkbook, QStringLiteral("文件不是Excel工作簿，可能是改了扩展名的其他文件")}; }
SheetError damaged(const QString &reason) { return {Kind::Damaged, reason}; }
SheetError tooLarge(const QString &reason) { return {Kind::TooLarge, reason}; }
SheetError encrypted() { return {Kind::Encrypted, QStringLiteral("工作簿设有密码保护")}; }
SheetError cancelled() { return {Kind::Cancelled, QStringLiteral("读取已取消")}; }
SheetError noSheet(const QString &sheet)
{
    return {Kind::NoSheet, QStringLiteral("工作簿中没有名为【") + sheet + QStringLiteral("】的表格")};
}

SheetError tooManySheets()
{
    return tooLarge(QStringLiteral("工作簿的表格超过了可读取的%1张，不是正常的工作簿").arg(kMaxSheets));
}

// Rounds to the nearest unit: 1536 bytes give (1536+512)/1024 = 2 KB, and 1,572,864 bytes give 2
// MB.
QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QString::number((bytes + 512 * 1024) / (1024 * 1024)) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return QString::number((bytes + 512) / 1024) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" 字节");
}

// Letters in bijective base 26: col 0 gives A and 25 gives Z; col 26 makes c = 27, whose (27-1)%26
// = 0 gives A, and c then becomes 1, giving another A, so the result is "AA". qint64 keeps col + 1
// from overflowing.
QString columnName(int col)
{
    QString out;
    for (qint64 c = qint64(col) + 1; c > 0; c = (c - 1) / 26)
        out.prepend(QChar(char16_t(u'A' + (c - 1) % 26)));
    return out;
}

// ---- The sink ----------------------------------------------------------------------------------

SheetSink::SheetSink(const SheetReadOptions &options) : m_options(options) {}

// Returns false only to stop the reader. Empty texts and columns outside the limit are dropped
// silently, while a row past the limit fails the whole read.
bool SheetSink::put(int row, int col, const QString &text)
{
    if (failed())
        return false;
    if (text.isEmpty() || col < 0 || col >= m_options.columns || row < 0)
        return true;
    if (row >= m_options.rows)
        return fail(tooLarge(QStringLiteral("第%1行%2列有内容，超过了可读取的%3行")
                                 .arg(qint64(row) + 1)
                                 .arg(columnName(col))
                                 .arg(m_options.rows)));
    m_entries.append(SheetEntry{row, col, text});
    return true;
}

bool SheetSink::keepGoing()
{
    if (failed())
        return false;
    // A relaxed load is enough because the flag is only polled and guards no other data.
    if (m_options.cancel && m_options.cancel->load(std::memory_order_relaxed))
        return fail(cancelled());
    return true;
}

void SheetSink::progress(qint64 done, qint64 total)
{
    if (m_options.progress)
        m_options.progress(done, total);
}

// Only the first error is kept; later failures still return false so the reader stops.
bool SheetSink::fail(const SheetError &error)
{
    if (!failed())
        m_error = error;
    return false;
}

SheetCells SheetSink::take()
{
    // Readers give the cells in the file's order, nearly always row by row; a later cell of the
    // same place wins.
    const auto before = [](const SheetEntry &a, const SheetEntry &b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    };
    // Already ordered entries skip the sort. stable_sort keeps file order among equal places, so
    // the later entry is copied last and wins.
    if (!std::is_sorted(m_entries.cbegin(), m_entries.cend(), before))
        std::stable_sort(m_entries.begin(), m_entries.end(), before);
    SheetCells cells;
    // Rows without entries stay as empty lists between the filled ones.
    if (!m_entries.isEmpty())
        cells.resize(m_entries.last().row + 1);
    for (qsizetype i = 0; i < m_entries.size();) {
        // One row: its entries run from i to end, the last of them the rightmost.
        qsizetype end = i;
        while (end < m_entries.size() && m_entries.at(end).row == m_entries.at(i).row)
            ++end;
        QStringList &r = cells[m_entries.at(i).row];
        // Sized to the rightmost column plus one; gaps hold empty strings.
        r.resize(m_entries.at(end - 1).col + 1);
        for (; i < end; ++i)
            r[m_entries.at(i).col] = std::move(m_entries[i].text);
    }
    m_entries.clear();
    return cells;
}

// ---- Number formats ----------------------------------------------------------------------------

namespace {

// What the letters of a format code's first section ask for.
struct FormatLetters {
    bool date = false;      // y, d or dd, or m with no time
    bool time = false;      // h, s, [h]
    bool month = false;     // m (month or minute)
    int weekdayA = 0;       // longest run of "a" (aaa, aaaa)
    int weekdayD = 0;       // longest run of "d" of three or more (ddd, dddd)
    bool chinese = false;   // [$-804] and the other Chinese locales
};

// Scans only the first section, which ends at ';'. Quoted literals and bracketed parts are skipped
// whole, and \, _ and * skip the character after them, so their letters never count.
FormatLetters lettersOf(const QString &code)
{
    FormatLetters f;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (!inside.isEmpty() && (inside.at(0) == QLatin1Char('h') || inside.at(0) == QLatin1Char('m') ||
                                      inside.at(0) == QLatin1Char('s')))
                f.time = true;   // elapsed time [h]:mm
            if (inside.startsWith(QLatin1String("$-"))) {
                // A locale: its language id in the low 16 bits (0x04 is Chinese).
                bool ok = false;
                const uint lcid = inside.mid(2).toUInt(&ok, 16);
                // The low ten bits are the primary language: 0x804 & 0x3FF = 0x004.
                f.chinese = ok && (lcid & 0x3FF) == 0x04;
            }
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char(';')) {
            break;
        } else if (c == QLatin1Char('a') || c == QLatin1Char('d')) {
            qsizetype run = 1;
            while (i + run < code.size() && code.at(i + run).toLower() == c)
                ++run;
            // Jumps over the whole run so that "dddd" is counted once as a run of four.
            i += run - 1;
            if (c == QLatin1Char('a')) {
                // "AM/PM" and "A/P" are single letters; aaa and aaaa are weekdays.
                if (run >= 3)
                    f.weekdayA = qMax(f.weekdayA, int(run));
            } else if (run >= 3) {
                f.weekdayD = qMax(f.weekdayD, int(run));
            } else {
                f.date = true;
            }
        } else if (c == QLatin1Char('y')) {
            f.date = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            f.time = true;
        } else if (c == QLatin1Char('m')) {
            f.month = true;
        }
    }
    return f;
}

// Index 0 is Monday, matching dayOfWeek() - 1.
const char16_t *const kChineseDays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};

QString weekdayText(const QDate &date, NumberLook look)
{
    const int day = date.dayOfWeek();   // 1 = Monday
    switch (look) {
    case NumberLook::Weekday:
        return QStringLiteral("星期") + QString::fromUtf16(kChineseDays[day - 1]);
    case NumberLook::ShortWeekday:
        return QString::fromUtf16(kChineseDays[day - 1]);
    case NumberLook::EnglishWeekday:
        return QLocale::c().dayName(day, QLocale::LongFormat);
    default:
        return QLocale::c().dayName(day, QLocale::ShortFormat);
    }
}

} // namespace

// Examples: "aaaa" gives Weekday and "aaa" ShortWeekday; "dddd" gives EnglishWeekday unless a
// Chinese locale is present; "yyyy-mm-dd dddd" gives Date, because a weekday beside a date part
// counts as date; "h:mm" gives Time, since m beside a time letter is minutes; "mmm" gives Date.
NumberLook LookOfFormatCode(const QString &code)
{
    const FormatLetters f = lettersOf(code);
    const bool weekday = f.weekdayA > 0 || f.weekdayD > 0;
    if (weekday && !f.date && !f.time && !f.month) {
        if (f.weekdayA > 0)
            return f.weekdayA >= 4 ? NumberLook::Weekday : NumberLook::ShortWeekday;
        if (f.chinese)
            return f.weekdayD >= 4 ? NumberLook::Weekday : NumberLook::ShortWeekday;
        return f.weekdayD >= 4 ? NumberLook::EnglishWeekday : NumberLook::ShortEnglishWeekday;
    }
    const bool date = f.date || weekday || (f.month && !f.time);
    if (date && f.time)
        return NumberLook::DateTime;
    if (date)
        return NumberLook::Date;
    if (f.time)
        return NumberLook::Time;
    return NumberLook::Plain;
}

NumberLook LookOfBuiltInFormat(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return NumberLook::Date;
    if (id == 22)
        return NumberLook::DateTime;
    if ((id >= 18 && id <= 21) || id == 32 || id == 33 || (id >= 45 && id <= 47))
        return NumberLook::Time;
    // Any other id, including unknown ones, is Plain.
    return NumberLook::Plain;
}

// Plain looks, non-finite values, negatives and serials past 9999-12-31 are written as numbers.
// Without date1904, serials 1 to 60 count from 1899-12-31 and from 61 on from 1899-12-30: 59 gives
// 1900-02-28, while 60 and 61 both give 1900-03-01.
QString NumberCellText(double serial, NumberLook look, bool date1904)
{
    if (look == NumberLook::Plain || !std::isfinite(serial) || serial < 0 || serial > 2958465.0)   // 9999-12-31
        return SheetNumberText(serial);
    qint64 days = qint64(std::floor(serial));
    // A fraction that rounds to a full day moves to the next date at 00:00:00, keeping seconds
    // below 86400.
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days >= 61)
        date = QDate(1899, 12, 30).addDays(days);   // serial 60 is the 29th of February 1900 that never was
    else
        date = QDate(1899, 12, 31).addDays(days);
    const QString timeText = QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss"));
    switch (look) {
    case NumberLook::Time:
        return timeText;
    case NumberLook::Weekday:
    case NumberLook::ShortWeekday:
    case NumberLook::EnglishWeekday:
    case NumberLook::ShortEnglishWeekday:
        return weekdayText(date, look);
    case NumberLook::DateTime:
        // A date-time with no time of day shows only the date.
        if (seconds != 0)
            return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + timeText;
        [[fallthrough]];
    default:
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    }
}

} // namespace tavrin::sheetread

namespace tavrin {

QString SheetNumberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Whole numbers below 1e15 convert exactly to qint64 and print without a decimal point: 3.0
    // gives "3".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    const QString g = QString::number(value, 'g', 15);
    // Small numbers are written out with their 15 significant digits (0.0000123456789) down to
    // 1e-10; smaller and large ones keep their exponent (1e+20).
    const qsizetype e = g.indexOf(QLatin1Char('e'));
    if (e < 0 || g.at(e + 1) != QLatin1Char('-'))
        return g;
    const int exponent = g.mid(e + 1).toInt();
    if (exponent < -10)
        return g;
    // With 14 - exponent decimals, 15 significant digits remain: 1.23456789e-05 has exponent -5,
    // so 19 decimals are written, and the trailing zeros are chopped to leave "0.0000123456789".
    QString fixed = QString::number(value, 'f', 14 - exponent);
    while (fixed.endsWith(QLatin1Char('0')))
        fixed.chop(1);
    if (fixed.endsWith(QLatin1Char('.')))
        fixed.chop(1);
    return fixed;
}

} // namespace tavrin
