#pragma once
// Spreadsheet files read into text cells, without widgets: workbooks (.xlsx through minizip and
// QXmlStreamReader, .xls through our BIFF8 reader, Excel 95 and older .xls through freexl) and CSV
// files.
//
//   QString err;
//   const auto names = tavrin::ReadSheetNames(path, &err);          // workbook: its sheets
//   const auto cells = tavrin::ReadSheetCells(path, names->value(0), &err);
//   const auto rows = tavrin::ReadCsvCells(csvPath, &err);
//
// Cells: row 0 is the sheet's first row, column 0 its column A. A row is as long as its last cell
// with a value (shorter rows are not padded); empty rows between others are empty lists; trailing
// rows without any value are left out.
// Cell texts: texts as typed (line breaks kept); booleans "TRUE" / "FALSE"; a formula gives its
// cached value; dates "yyyy-MM-dd" (with " hh:mm:ss" when the cell also holds a time of day),
// times "hh:mm:ss"; whole numbers without decimals or exponent (6901234567890), other numbers at
// 15 significant digits (0.1 + 0.2 gives "0.3"); error cells their code ("#DIV/0!").
//
// The kind of a workbook is told by its first bytes, not its name (a zip is .xlsx, a compound
// document .xls). Excel 97 and later .xls files are read by platform/XlsBiff.h, older ones by
// freexl. The reason given when a file cannot be read is a short text for the user ("文件不完整
// 或已损坏"). CSV: fields separated by ",", quoted fields with "" for a quote and line breaks
// inside, records ending in CR LF or LF; UTF-8 (with or without byte-order mark) when the bytes
// are valid UTF-8, else GBK.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin {

using SheetCells = QList<QStringList>;

// The file name ends in ".xls" or ".xlsx" (trimmed, case ignored): a workbook whose sheet must
// be chosen; any other name is read as CSV.
bool IsWorkbookFileName(const QString &fileName);

// The sheet names of a workbook in the workbook's order; no value (and the reason in *error) when
// the file is missing or not a workbook this reader knows.
std::optional<QStringList> ReadSheetNames(const QString &path, QString *error = nullptr);

// The cells of the named sheet of a workbook; no value when the file cannot be read or has no
// sheet of that name.
std::optional<SheetCells> ReadSheetCells(const QString &path, const QString &sheet, QString *error = nullptr);

// The cells of a CSV file; no value when the file cannot be read.
std::optional<SheetCells> ReadCsvCells(const QString &path, QString *error = nullptr);

// CSV bytes as text: UTF-8 without its byte-order mark, else GBK.
QString DecodeCsvBytes(const QByteArray &bytes);
// CSV text as cells (see above).
SheetCells ParseCsv(const QString &text);

// A number cell's text (see above).
QString SheetNumberText(double value);

} // namespace tavrin
