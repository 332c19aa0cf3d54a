#pragma once
// A reader of Excel 97-2003 workbooks (.xls, BIFF8 records in the "Workbook" stream of a compound
// document), used by the spreadsheet reader. It reads what an import needs: the worksheets' names
// and their cells' values with each number's format; drawings, styles and formulas' expressions
// are skipped.
//
// It exists because freexl 1.0.6 refuses a workbook whose shared-string table holds an empty
// string (it takes a zero-length string for a crafted file) and then answers FREEXL_OK with no
// handle; LibreOffice writes such a string for every empty text cell. Older workbooks (BIFF5 and
// before) are not read here: the caller hands them to freexl.
//
//   xls::Error why;
//   const auto book = xls::Workbook::open(bytesOfTheFile, &why);
//   const auto cells = book->sheet(0, &why);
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
    OldFormat,     // a workbook older than BIFF8
    Encrypted,     // protected by a password
    Damaged,       // truncated or inconsistent
};

struct Cell {
    int row = 0;
    int col = 0;
    bool number = false;   // a number (value, shown through the format of its xf); else text
    double value = 0;
    QString text;
    int xf = 0;
};

class Workbook {
public:
    // The workbook in the bytes of a file; no value (and the reason in *why) when it cannot be read.
    static std::optional<Workbook> open(const QByteArray &file, Error *why = nullptr);

    // The worksheets in the workbook's order (chart and macro sheets left out).
    const QStringList &sheetNames() const { return m_names; }
    // The cells with a value of worksheet `index`, in the order of the file.
    std::optional<QList<Cell>> sheet(qsizetype index, Error *why = nullptr) const;

    bool date1904() const { return m_date1904; }
    // The number format of a cell's xf: a built-in format's id, or -1 with the code in *code.
    int numberFormat(int xf, QString *code) const;

private:
    QByteArray m_stream;                 // the workbook stream
    QStringList m_names;
    QList<quint32> m_offsets;            // stream offset of each worksheet's BOF record
    QStringList m_strings;               // the shared-string table
    QList<int> m_xfFormats;              // number format id of each xf
    QHash<int, QString> m_formatCodes;   // the workbook's own number formats
    bool m_date1904 = false;
};

} // namespace tavrin::xls
