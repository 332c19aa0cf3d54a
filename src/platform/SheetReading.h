#pragma once
// What the workbook and CSV readers share (platform/SpreadsheetReader.h is their face): the sink
// that gathers a sheet's cells sparsely within the read's limits, the texts of the reasons, and
// the number formats that turn a cell's number into the text the cell shows.
#include "platform/SpreadsheetReader.h"

#include <QList>
#include <QString>

namespace tavrin::sheetread {

// The most sheets a workbook may list (charts and macro sheets counted): listing the names of a
// workbook that claims hundreds of thousands would hold up the window that shows them.
constexpr int kMaxSheets = 1000;

// The reasons, as the user is told them.
SheetError missing();
SheetError notWorkbook();
SheetError damaged(const QString &reason);
SheetError tooLarge(const QString &reason);
SheetError encrypted();
SheetError cancelled();
SheetError noSheet(const QString &sheet);
SheetError tooManySheets();

// "12 MB", "400 KB": a byte count for the reasons.
QString sizeText(qint64 bytes);
// "B" for column 1: the letters of a zero-based column.
QString columnName(int col);

// One cell as a sheet's sink keeps it.
struct SheetEntry {
    int row;
    int col;
    QString text;
};

// The cells of one sheet while it is read: kept sparse, cells right of the column limit left out,
// a value at or below the row limit stops the read. The readers ask keepGoing() now and then so
// that a cancel is heard within a moment.
class SheetSink {
public:
    explicit SheetSink(const SheetReadOptions &options);

    // A cell's text; an empty text is no value. False when the read must stop (error() says why).
    bool put(int row, int col, const QString &text);
    // False, with Cancelled as the error, once the caller asked to stop.
    bool keepGoing();
    void progress(qint64 done, qint64 total);

    // Stops the read with this reason (the first reason given stays).
    bool fail(const SheetError &error);
    const SheetError &error() const { return m_error; }
    bool failed() const { return m_error.kind != SheetError::Kind::None; }

    // The rows read so far (see SpreadsheetReader.h); the sink is empty afterwards.
    SheetCells take();

private:
    const SheetReadOptions &m_options;
    QList<SheetEntry> m_entries;
    SheetError m_error;
};

// What a number format shows.
enum class NumberLook {
    Plain,
    Date,
    DateTime,
    Time,
    Weekday,            // "星期三" (aaaa, or dddd in a Chinese locale)
    ShortWeekday,       // "三" (aaa, or ddd in a Chinese locale)
    EnglishWeekday,     // "Wednesday" (dddd)
    ShortEnglishWeekday // "Wed" (ddd)
};

// The look of a format code ("yyyy-mm-dd", "[$-804]aaaa", "#,##0.00"); the first section decides.
NumberLook LookOfFormatCode(const QString &code);
// The look of a built-in number format (its id in the workbook's cell styles).
NumberLook LookOfBuiltInFormat(int id);
// The text a number cell shows through its look (dates from the 1900 or the 1904 date system).
QString NumberCellText(double value, NumberLook look, bool date1904);

} // namespace tavrin::sheetread

Q_DECLARE_TYPEINFO(tavrin::sheetread::SheetEntry, Q_RELOCATABLE_TYPE);
