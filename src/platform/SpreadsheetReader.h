#pragma once
// Spreadsheet files read into text cells, without widgets: workbooks (.xlsx through minizip and
// QXmlStreamReader, .xls of Excel 5 to 2003 through our compound-document and BIFF reader) and
// CSV files. Every read may run on any thread.
//
//   SheetError why;
//   const auto names = tavrin::ReadSheetNames(path, &why);          // workbook: its sheets
//   const auto cells = tavrin::ReadSheetCells(path, names->value(0), &why, {.columns = 22});
//   if (!cells) warn(SheetErrorText(path, why));
//   const auto rows = tavrin::ReadCsvCells(csvPath, &why);
//
// Cells: row 0 is the sheet's first row, column 0 its column A. A row is as long as its last cell
// with a value left of the column limit (shorter rows are not padded); empty rows between others
// are empty lists; trailing rows without any value are left out. Cells are gathered sparsely while
// the file is read, so a lone cell far right or far down costs one cell, not the rows and columns
// before it.
// Cell texts: texts as typed (line breaks kept); booleans "TRUE" / "FALSE"; a formula gives its
// cached value; dates "yyyy-MM-dd" (with " hh:mm:ss" when the cell also holds a time of day),
// times "hh:mm:ss", a weekday format its weekday ("星期三"); whole numbers without decimals or
// exponent (6901234567890), other numbers at 15 significant digits (0.1 + 0.2 gives "0.3"),
// small ones written out (0.0000123456789); error cells their code ("#DIV/0!").
//
// The kind of a workbook is told by its first bytes, not its name (a zip is .xlsx, a compound
// document .xls). A file is read whole or refused with its reason, never taken in part: a part of
// a workbook that is listed but cannot be read whole (cut, bad checksum, XML error), a sheet
// whose records do not add up, a part that would unpack to far more than a workbook of the file's
// size can hold, a workbook listing more than sheetread::kMaxSheets sheets (or a zip of more than
// xlsx::kMaxZipEntries entries). CSV: fields separated by ",", quoted fields with "" for a quote
// and line breaks inside, records ending in CR LF or LF; a quote still open at the end of the file
// refuses it (Damaged, naming the row and column where it opened); UTF-8 (with or without
// byte-order mark) when the bytes are valid UTF-8, else GBK.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

namespace tavrin {

using SheetCells = QList<QStringList>;

// Why a file could not be read.
struct SheetError {
    enum class Kind {
        None,
        Missing,       // no such file, or it cannot be opened
        Empty,         // the file has no bytes
        NotWorkbook,   // another kind of file (a renamed text file, another Office file)
        OldFormat,     // a workbook of Excel 4 or older
        Encrypted,     // protected by a password
        Damaged,       // cut, altered or inconsistent: the reason names the part or record
        TooLarge,      // beyond what is read: a part unpacking far beyond the file, too many rows
        NoSheet,       // the workbook has no sheet of that name
        Cancelled,     // stopped by the caller
    };
    Kind kind = Kind::None;
    QString reason;   // for the user, without closing punctuation ("xl/styles.xml的校验和不符")

    bool operator==(const SheetError &) const = default;
};

// What a read keeps and tells while it runs.
struct SheetReadOptions {
    // Cells of column `columns` and right of it are left out (the import grid's width).
    int columns = 256;
    // A value in row `rows` (0-based) or below refuses the sheet as TooLarge.
    int rows = 100000;
    // Set from another thread, it stops the read (Cancelled) within a moment.
    const std::atomic<bool> *cancel = nullptr;
    // Called on the reading thread now and then: bytes done of total.
    std::function<void(qint64 done, qint64 total)> progress;
};

// The sentence a user is shown: "文件【a.xlsx】已损坏或不完整：<reason>" for a damaged file,
// "文件【a.xlsx】无法读取：<reason>" for any other reason.
QString SheetErrorText(const QString &path, const SheetError &error);

// The file name ends in ".xls" or ".xlsx" (trimmed, case ignored): a workbook whose sheet must
// be chosen; any other name is read as CSV.
bool IsWorkbookFileName(const QString &fileName);

// The worksheets of a workbook in the workbook's order (chart and macro sheets left out); no value
// (and the reason in *error) when the file is missing or not a workbook this reader knows.
std::optional<QStringList> ReadSheetNames(const QString &path, SheetError *error = nullptr);

// The cells of the named sheet of a workbook; no value when the file cannot be read or has no
// sheet of that name.
std::optional<SheetCells> ReadSheetCells(const QString &path, const QString &sheet, SheetError *error = nullptr,
                                         const SheetReadOptions &options = {});

// The cells of a CSV file; no value when the file cannot be read.
std::optional<SheetCells> ReadCsvCells(const QString &path, SheetError *error = nullptr,
                                       const SheetReadOptions &options = {});

// CSV bytes as text: UTF-8 without its byte-order mark, else GBK.
QString DecodeCsvBytes(const QByteArray &bytes);
// CSV text as cells (see above), without limits; a quote left open gives the records before it.
SheetCells ParseCsv(const QString &text);

// A number cell's text (see above).
QString SheetNumberText(double value);

} // namespace tavrin
