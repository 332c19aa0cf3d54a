#pragma once
// Value formatting of the report engine: the display patterns of numbers ("#,##0.00", "0.000000"),
// date patterns ("yyyy-mm-dd hh:nn:ss"), plain value text, and amounts in Chinese capital numerals.
#include <QString>
#include <QVariant>

namespace tavrin::report {

// Number through a display pattern (the program's formatter, reportengine/ReportHost.h): up to three sections "positive;negative;zero", digit
// placeholders '0' and '#', one '.', ',' for thousands, quoted literals. Rounds half away from
// zero on the value's 15-digit decimal form, so 2.675 with "0.00" gives "2.68". An empty pattern
// gives the general form (at most 15 significant digits, never "0.30000000000000004"). A scientific
// pattern ("0.00E+00", "0.###E-0") gives mantissa and exponent (1234.5 → "1.23E+03").
QString formatNumber(double value, const QString &pattern);

// Date or date-time through a date pattern (yyyy, mm, dd, hh, nn, ss; "mm" after "hh"
// means minutes); empty pattern: "yyyy-MM-dd", with the time when it is not midnight.
QString formatDate(const QDateTime &value, const QString &pattern);

// Parses a date as stored by the data set ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss", ISO); invalid on failure.
QDateTime parseDate(const QVariant &value);

// General text of a value: null → "", reals at 15 significant digits, dates as "yyyy-MM-dd".
QString valueText(const QVariant &value);

// Number of a value: numbers as they are, texts parsed (thousand separators ignored); ok=false when
// the value is not a number (null, empty text, letters).
double toNumber(const QVariant &value, bool *ok = nullptr);

// The amount in Chinese capital numerals as written on bills, e.g. 1005.2 → "壹仟零伍元贰角整",
// 123.45 → "壹佰贰拾叁元肆角伍分", 0 → "零元整", negative amounts start with "负". Amounts of 10^16 and
// more, infinities and NaN give an empty text.
QString chineseMoney(double amount);

} // namespace tavrin::report
