#pragma once
// The program's one .xlsx writer (libxlsxwriter) and its CSV twin. Used by the display viewer's
// export and by the grid export of the common services.
//
//   QString err;
//   if (!tavrin::report::writeXlsx(path, {"名称", "金额"}, rows, "商品", &err)) ui::error(..., err);
//
// Cells: numbers (int, double, numeric types) are written as numbers, at 15 significant digits (66.01,
// never 66.01000000000001), dates (QDate, QDateTime, and
// texts in the program's date form "yyyy-MM-dd" or "yyyy-MM-dd HH:mm[:ss]") as date cells shown in
// that form, every other value as text;
// null cells stay empty. numberFormats (optional, one per column, the program's display patterns
// such as "#,##0.00") format the number cells of that column. An XlsxNumber cell is a number with a
// format of its own.
// progress (optional) hears the rows written so far; when it answers false the write stops with
// "已取消". The file is written beside the target and moved into place only when complete, so a
// cancelled or failed write never leaves a half-written file.
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace tavrin::report {

struct XlsxNumber {
    double value = 0;
    QString format;   // Excel number format, e.g. "#,##0.00"; empty: General
};

// A number as a grid shows it ("1,200.50", "-3", "0.5"; blanks around it ignored) as a number cell
// that Excel shows the same way ("#,##0.00", "0", "0.0"). Any other text is no number: codes with a
// leading zero ("007"), more than 15 digits, exponents, signs other than a leading minus, "1.2.3".
std::optional<XlsxNumber> xlsxNumberFromText(const QString &shown);

// A date in the program's form ("2026-03-15", "2026-03-15 08:30:00") as a date; any other text is
// none (also an impossible date such as "2026-02-30", or one before 1900, where Excel's dates begin).
std::optional<QDateTime> xlsxDateFromText(const QString &shown);

bool writeXlsx(const QString &path, const QStringList &headers, const QList<QVariantList> &rows,
               const QString &sheetName = QStringLiteral("Sheet1"), QString *error = nullptr,
               const QStringList &numberFormats = {}, const std::function<bool(int)> &progress = {});

// CSV in UTF-8 with a byte-order mark (so spreadsheet programs read Chinese correctly), CR LF
// line ends, fields quoted when they hold a comma, quote or line break.
bool writeCsv(const QString &path, const QStringList &headers, const QList<QStringList> &rows,
              QString *error = nullptr, const std::function<bool(int)> &progress = {});

// A sheet name Excel accepts: no []:*?/\ characters, at most 31 characters, never empty.
QString xlsxSheetName(const QString &name);

} // namespace tavrin::report

Q_DECLARE_METATYPE(tavrin::report::XlsxNumber)
