#pragma once
// Workbooks written byte by byte for the reader's tests, its fuzz program and its benchmark: zip
// packages whose parts may be cut, mislabelled or bombs, .xlsx parts around a sheet's XML, BIFF5
// and BIFF8 record streams in a compound document. Qt Core and zlib only.
//
//   CraftedXlsx book;
//   book.sheets << CraftedSheet{"数据", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"};
//   book.strings << "名称";
//   QList<ZipEntry> parts = book.parts();
//   parts[i].badCrc = true;   // alter one part
//   writeFile(path, ZipPackage(parts));
//
//   BiffSheet sheet{"客户", {{0, 0, "名称"}, {1, 0, "张三"}, {1, 1, 12.5}}};
//   writeFile(path, CompoundFile(BiffStream(5, {sheet}, 936).bytes, "Book"));   // Excel 95, GBK
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tavrin::test {

// ---- Zip packages ------------------------------------------------------------------------------

struct ZipEntry {
    QString name;
    QByteArray data;          // the unpacked bytes
    bool deflate = true;
    // Already packed bytes (raw deflate), written as they are: data is ignored, size and crc tell
    // what they unpack to.
    QByteArray packed;
    qint64 size = 0;
    quint32 crc = 0;
    // Alterations: the unpacked size the package lists (-1: the true one), a wrong checksum, the
    // packed bytes cut to this many (-1: whole; the package lists the cut length).
    qint64 listedSize = -1;
    bool badCrc = false;
    qint64 cutTo = -1;
};

// The zip file of the entries, in their order.
QByteArray ZipPackage(const QList<ZipEntry> &entries);

// Raw deflate that unpacks to head + repeat x unit + tail, kept small however large the output
// (each unit is packed once and its bytes repeated); size and crc of the output.
ZipEntry DeflatedRepeat(const QString &name, const QByteArray &head, const QByteArray &unit, qint64 repeat,
                        const QByteArray &tail);

// ---- .xlsx -------------------------------------------------------------------------------------

struct CraftedSheet {
    QString name;
    QByteArray sheetData;   // the rows inside <sheetData>
    bool chart = false;     // a chart sheet (no cells)
};

struct CraftedXlsx {
    QList<CraftedSheet> sheets;
    QStringList strings;   // shared strings
    // Number formats: cell style 0 is General, style i + 1 shows formats[i].
    QStringList formats;

    // The package's parts: content types, relations, workbook, sheets, shared strings, styles.
    QList<ZipEntry> parts() const;
    QByteArray file() const { return ZipPackage(parts()); }
    // The XML of a worksheet around rows.
    static QByteArray worksheet(const QByteArray &sheetData);
};

// ---- .xls --------------------------------------------------------------------------------------

struct BiffCell {
    int row = 0;
    int col = 0;
    QVariant value;   // a text (LABELSST in BIFF8, LABEL in BIFF5) or a number (NUMBER)
    int xf = 0;       // 0 General; i + 1 shows formats[i]
};

struct BiffSheet {
    QString name;
    QList<BiffCell> cells;
};

struct BiffBook {
    QByteArray bytes;                 // the workbook stream
    QList<qsizetype> sheetOffsets;    // where each sheet's BOF record starts
    QList<qsizetype> cellRecords;     // where each cell record starts, in the sheets' order
};

// A workbook stream of BIFF5 (texts in the code page, e.g. 936 for GBK) or BIFF8 records:
// globals, then each sheet with its DIMENSIONS and cells. sstContinueAt > 0 (BIFF8): the
// shared-string table's record ends after that many bytes and goes on in a CONTINUE record that
// starts with the option byte of UTF-16 characters, as Excel splits a text (at an odd offset into
// the characters it splits one).
BiffBook BiffStream(int biff, const QList<BiffSheet> &sheets, int codePage = 1200,
                    const QStringList &formats = {}, int sstContinueAt = 0);

// A compound document holding the stream under that name ("Workbook" for BIFF8, "Book" for
// BIFF5); the stream is padded with zeros to 4096 bytes, as Excel writes it.
QByteArray CompoundFile(const QByteArray &stream, const QString &name = QStringLiteral("Workbook"));

// ---- Files that once froze a reader or fooled it -----------------------------------------------

// Small files, each named after what is wrong with it ("sheet-bomb.xlsx"), with the sheet to read:
// far cells in .xls and .xlsx, zip bombs (honest and lying about their size), cut, mislabelled and
// missing parts, bad XML, .xls records out of step or outside their sheet's bounds, a shared
// text split by a CONTINUE record between or inside a character, too many sheets or zip entries,
// a sound Excel 95 file in GBK, and a CSV file whose last quote never closes. Every sheet holds
// the header row 序号 | 名称 | 编号 first; a CSV file has no sheet.
struct HostileFile {
    QString name;
    QByteArray bytes;
    QString sheet;
};
QList<HostileFile> HostileWorkbooks();

// Writes bytes to a file; false when it cannot.
bool WriteBytes(const QString &path, const QByteArray &bytes);

} // namespace tavrin::test
