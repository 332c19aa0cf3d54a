#pragma once
// A reader of Excel 5 to 2003 workbooks (.xls: BIFF5 or BIFF8 records in the "Workbook" or "Book"
// stream of a compound document), used by the spreadsheet reader. It reads what an import needs:
// the worksheets' names and their cells' values with each number's format; drawings, styles and
// formulas' expressions are skipped. BIFF5 (Excel 5 and 95) keeps its texts in 8 bits of the
// workbook's code page (CODEPAGE record: 936 is GBK), BIFF8 in UTF-16 or Latin-1.
//
// A sheet is read whole or refused: its records must step from its BOF exactly to where the next
// substream begins (the BOUNDSHEET offsets), each record no longer than the format allows and
// each cell record of its own size, and every cell within the sheet's DIMENSIONS. A shared text
// that a CONTINUE record splits inside a UTF-16 character refuses the workbook.
//
//   xls::Problem why;
//   const auto book = xls::Workbook::open(bytesOfTheFile, &why);
//   struct : xls::SheetVisitor { bool cell(const xls::Cell &c) override { ...; return true; } } v;
//   book->readSheet(0, v, &why);
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin::xls {

enum class Error {
    None,
    NotCompound,   // not a compound document
    NoWorkbook,    // a compound document without a workbook stream (another Office file)
    OldFormat,     // a workbook older than BIFF5
    Encrypted,     // protected by a password
    Damaged,       // truncated or inconsistent
    TooManySheets, // more sheets than sheetread::kMaxSheets
    Stopped,       // the visitor stopped the read
};

struct Problem {
    Error error = Error::None;
    QString detail;   // what is damaged, for the user ("表格【客户】的记录不连贯（位置1234）")
};

struct Cell {
    int row = 0;
    int col = 0;
    bool number = false;   // a number (value, shown through the format of its xf); else text
    double value = 0;
    QString text;
    int xf = 0;
};

// Receives a sheet's cells as they are read.
class SheetVisitor {
public:
    virtual ~SheetVisitor() = default;
    // A cell with a value; false stops the read.
    virtual bool cell(const Cell &c) = 0;
    // Now and then: bytes of the sheet read of total; false stops the read.
    virtual bool progress(qint64 done, qint64 total) { return true; }
};

class Workbook {
public:
    // The workbook in the bytes of a file; no value (and the reason in *why) when it cannot be
    // read. Without strings, the shared-string table is skipped (enough for the sheet names).
    static std::optional<Workbook> open(const QByteArray &file, Problem *why = nullptr, bool strings = true);

    // 5 (Excel 5 and 95) or 8 (Excel 97 to 2003).
    int biffVersion() const { return m_biff; }
    // The worksheets in the workbook's order (chart and macro sheets left out).
    const QStringList &sheetNames() const { return m_names; }
    // Hands the cells with a value of worksheet `index` to the visitor in the order of the file;
    // false (and why) when the sheet's records do not add up or the visitor stopped.
    bool readSheet(qsizetype index, SheetVisitor &visitor, Problem *why = nullptr) const;

    bool date1904() const { return m_date1904; }
    // The number format of a cell's xf: a built-in format's id, or -1 with the code in *code.
    int numberFormat(int xf, QString *code) const;

private:
    QByteArray m_stream;                 // the workbook stream
    int m_biff = 8;
    int m_codePage = 1252;
    QStringList m_names;
    QList<quint32> m_offsets;            // stream offset of each worksheet's BOF record
    QList<quint32> m_substreams;         // every sheet's offset (charts and macros too), sorted
    QStringList m_strings;               // the shared-string table
    QList<int> m_xfFormats;              // number format id of each xf
    QHash<int, QString> m_formatCodes;   // the workbook's own number formats
    bool m_date1904 = false;
};

} // namespace tavrin::xls
