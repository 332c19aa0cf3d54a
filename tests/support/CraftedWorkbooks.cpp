/*
 * Builds spreadsheet files byte by byte for import tests, both sound files and damaged ones.
 * ZipPackage packs ZipEntry items into a zip archive, and CraftedXlsx::parts supplies the parts of
 * a minimal .xlsx for it. BiffStream writes a BIFF5 or BIFF8 workbook stream and records where its
 * sheets and cells start; CompoundFile wraps that stream so it reads as an .xls. HostileWorkbooks
 * builds a sound file first, then changes sizes, checksums, records or XML through the fields and
 * offsets these builders expose. WriteBytes puts any result on disk.
 */
#include "support/CraftedWorkbooks.h"

#include "platform/Gbk.h"

#include <QFile>
#include <QHash>
#include <QtEndian>
#include <cstring>
#include <zlib.h>

namespace tavrin::test {

namespace {

void put16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// Overwrites four bytes in place; used to patch an offset or a count once the bytes after it are
// known.
void set32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// Raw deflate of the bytes by a fresh stream; with Z_FULL_FLUSH the blocks stay open and end on a
// byte boundary, so that such pieces may follow one another.
QByteArray rawDeflate(const QByteArray &in, int flush)
{
    z_stream z{};
    // Window bits of -15 give raw deflate with no zlib header, as zip entries need. Each call
    // starts a fresh stream, so a piece never refers back into an earlier piece.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // Sized from deflateBound plus a margin so that one deflate call takes all the input; the
    // result is then cut to the bytes actually written.
    QByteArray out(int(deflateBound(&z, uLong(in.size())) + 64), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

quint32 crcOf(const QByteArray &b)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size())));
}

QByteArray xmlEscaped(const QString &text) { return text.toHtmlEscaped().toUtf8(); }

} // namespace

// ---- Zip ---------------------------------------------------------------------------------------

QByteArray ZipPackage(const QList<ZipEntry> &entries)
{
    QByteArray file, directory;
    for (const ZipEntry &e : entries) {
        // An entry whose packed bytes are already set, as DeflatedRepeat makes, keeps its own size
        // and CRC and is always marked deflated. Otherwise size and CRC are computed from data,
        // which is deflated or stored as e.deflate says.
        const QByteArray name = e.name.toUtf8();
        QByteArray packed = e.packed;
        qint64 size = e.size;
        quint32 crc = e.crc;
        bool deflated = true;
        if (packed.isEmpty()) {
            packed = e.deflate ? rawDeflate(e.data, Z_FINISH) : e.data;
            size = e.data.size();
            crc = crcOf(e.data);
            deflated = e.deflate;
        }
        // The damage fields apply after the true values are known. cutTo shortens only the packed
        // bytes, so the listed compressed size follows the cut while the unpacked size and CRC
        // still describe the whole part; listedSize and badCrc then replace the listed size and
        // flip bits of the CRC.
        if (e.cutTo >= 0)
            packed.truncate(e.cutTo);
        if (e.listedSize >= 0)
            size = e.listedSize;
        if (e.badCrc)
            crc ^= 0x5A5A5A5A;
        // One lambda writes both the central record and the local header, so the two agree on
        // every shared field. The central record also gets the version made by, the comment, disk
        // and attribute fields, and the offset of its local header.
        const auto header = [&](QByteArray &b, bool central) {
            put32(b, central ? 0x02014b50 : 0x04034b50);
            if (central)
                put16(b, 20);   // made by
            put16(b, 20);       // needed
            put16(b, 0x0800);   // names in UTF-8
            put16(b, deflated ? 8 : 0);
            put16(b, 0);        // time
            put16(b, 0x5A21);   // date
            put32(b, crc);
            put32(b, quint32(packed.size()));
            put32(b, quint32(size));
            put16(b, quint16(name.size()));
            put16(b, 0);   // extra
            if (central) {
                put16(b, 0);   // comment
                put16(b, 0);   // disk
                put16(b, 0);   // internal attributes
                put32(b, 0);   // external attributes
                put32(b, quint32(file.size()));
            }
            b.append(name);
        };
        // The central record is written first because its offset field reads file.size(), which at
        // this moment is where the local header is about to start.
        header(directory, true);
        header(file, false);
        file.append(packed);
    }
    // The end record follows the central directory: zero disk numbers, the entry count twice, the
    // directory's size and offset, and an empty comment. The counts are 16 bits wide, which the
    // 10,000 extra entries of many-parts.xlsx still fit.
    const qsizetype directoryAt = file.size();
    file.append(directory);
    put32(file, 0x06054b50);
    put16(file, 0);
    put16(file, 0);
    put16(file, quint16(entries.size()));
    put16(file, quint16(entries.size()));
    put32(file, quint32(directory.size()));
    put32(file, quint32(directoryAt));
    put16(file, 0);
    return file;
}

// Builds a large entry cheaply. unit is deflated once and its packed bytes are appended repeat
// times, while crc32_combine folds the unit's CRC in once per copy, so the true CRC and size are
// known without building the unpacked data. The head and the units end on byte boundaries, and
// only the tail finishes the stream. With a 1 MiB unit and 400 repeats, the listed size is 400 MiB
// plus the head and tail.
ZipEntry DeflatedRepeat(const QString &name, const QByteArray &head, const QByteArray &unit, qint64 repeat,
                        const QByteArray &tail)
{
    ZipEntry e;
    e.name = name;
    e.packed = rawDeflate(head, Z_FULL_FLUSH);
    const QByteArray unitPacked = rawDeflate(unit, Z_FULL_FLUSH);
    const uLong unitCrc = crcOf(unit);
    uLong crc = crcOf(head);
    for (qint64 i = 0; i < repeat; ++i) {
        e.packed.append(unitPacked);
        crc = crc32_combine(crc, unitCrc, z_off_t(unit.size()));
    }
    e.packed.append(rawDeflate(tail, Z_FINISH));
    e.crc = quint32(crc32_combine(crc, crcOf(tail), z_off_t(tail.size())));
    e.size = head.size() + repeat * unit.size() + tail.size();
    return e;
}

// ---- .xlsx -------------------------------------------------------------------------------------

QByteArray CraftedXlsx::worksheet(const QByteArray &sheetData)
{
    // Ends with exactly 24 bytes, </sheetData></worksheet>; the sheet bomb chops these off and
    // uses the rest as its head.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>" +
           sheetData + "</sheetData></worksheet>";
}

QList<ZipEntry> CraftedXlsx::parts() const
{
    // The parts come out in this order: content types, package relationships, workbook, workbook
    // relationships, one part per sheet, shared strings, styles.
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    QByteArray top = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" +
                     rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    QList<ZipEntry> sheetParts;
    // Sheet i gets sheetId i+1, relationship rId i+1 and part sheet i+1.xml under worksheets or
    // chartsheets, so workbook.xml and its relationships stay in step. A chart sheet gets an empty
    // chartsheet element and its sheetData is ignored.
    for (int i = 0; i < sheets.size(); ++i) {
        const CraftedSheet &s = sheets.at(i);
        const QByteArray n = QByteArray::number(i + 1);
        workbook += "<sheet name=\"" + xmlEscaped(s.name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        const QByteArray part = (s.chart ? "chartsheets/sheet" : "worksheets/sheet") + n + ".xml";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + (s.chart ? "chartsheet" : "worksheet") +
                "\" Target=\"" + part + "\"/>";
        ZipEntry e;
        e.name = QStringLiteral("xl/") + QString::fromLatin1(part);
        e.data = s.chart ? QByteArray("<?xml version=\"1.0\"?><chartsheet "
                                      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>")
                         : worksheet(s.sheetData);
        sheetParts << e;
    }
    workbook += "</sheets></workbook>";
    // Shared strings and styles use the fixed ids rIdS and rIdT, which cannot clash with the
    // numbered sheet ids.
    rels += "<Relationship Id=\"rIdS\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    rels += "<Relationship Id=\"rIdT\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/></Relationships>";

    // The count attribute is the number of strings; a cell with t="s" holds a 0-based index into
    // this list.
    QByteArray shared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
                        QByteArray::number(strings.size()) + "\">";
    for (const QString &s : strings)
        shared += "<si><t xml:space=\"preserve\">" + xmlEscaped(s) + "</t></si>";
    shared += "</sst>";

    QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts>";
    // Custom formats are numbered from 164. Cell style 0 uses format 0 and style i+1 uses format
    // 164+i, so s="1" on a cell picks the first custom format.
    for (int i = 0; i < formats.size(); ++i)
        styles += "<numFmt numFmtId=\"" + QByteArray::number(164 + i) + "\" formatCode=\"" + xmlEscaped(formats.at(i)) +
                  "\"/>";
    styles += "</numFmts><cellXfs><xf numFmtId=\"0\"/>";
    for (int i = 0; i < formats.size(); ++i)
        styles += "<xf numFmtId=\"" + QByteArray::number(164 + i) + "\" applyNumberFormat=\"1\"/>";
    styles += "</cellXfs></styleSheet>";

    const auto entry = [](const QString &name, const QByteArray &bytes) {
        ZipEntry e;
        e.name = name;
        e.data = bytes;
        return e;
    };
    QList<ZipEntry> out{entry(QStringLiteral("[Content_Types].xml"), types), entry(QStringLiteral("_rels/.rels"), top),
                        entry(QStringLiteral("xl/workbook.xml"), workbook),
                        entry(QStringLiteral("xl/_rels/workbook.xml.rels"), rels)};
    out << sheetParts;
    out << entry(QStringLiteral("xl/sharedStrings.xml"), shared) << entry(QStringLiteral("xl/styles.xml"), styles);
    return out;
}

// ---- .xls --------------------------------------------------------------------------------------

namespace {

class RecordWriter {
public:
    // Keeps a reference to the output buffer, which must outlive the writer.
    explicit RecordWriter(QByteArray &out) : m_out(out) {}
    qsizetype record(quint16 type, const QByteArray &data)
    {
        // Each record is a 16-bit type, a 16-bit data length and the data. The record's start
        // offset is returned so callers can patch it, or damage it, later.
        const qsizetype at = m_out.size();
        put16(m_out, type);
        put16(m_out, quint16(data.size()));
        m_out.append(data);
        return at;
    }

private:
    QByteArray &m_out;
};

QByteArray le16(quint16 v)
{
    QByteArray b;
    put16(b, v);
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b;
    put32(b, v);
    return b;
}

// A BIFF8 XLUnicodeString (count of 8 or 16 bits), in UTF-16.
QByteArray unicodeString(const QString &s, bool shortCount)
{
    // The count is in UTF-16 characters, one or two bytes wide; the option byte 0x01 follows, and
    // each character is written low byte first. A two-character text with a 16-bit count takes 2 +
    // 1 + 4 = 7 bytes.
    QByteArray b = shortCount ? QByteArray(1, char(s.size())) : le16(quint16(s.size()));
    b.append('\x01');
    for (const QChar c : s)
        put16(b, c.unicode());
    return b;
}

// A BIFF5 string: a count of 8 or 16 bits and the bytes of the code page.
QByteArray codePageString(const QString &s, int codePage, bool shortCount)
{
    // Code page 936 turns the text into GBK; any other code page takes Latin-1 bytes. The count is
    // in bytes, not characters.
    const QByteArray bytes = codePage == 936 ? ToGbk(s) : s.toLatin1();
    QByteArray b = shortCount ? QByteArray(1, char(bytes.size())) : le16(quint16(bytes.size()));
    return b + bytes;
}

} // namespace

BiffBook BiffStream(int biff, const QList<BiffSheet> &sheets, int codePage, const QStringList &formats,
                    int sstContinueAt)
{
    BiffBook book;
    QByteArray &s = book.bytes;
    RecordWriter w(s);
    // BIFF8 and BIFF5 differ in the BOF's version word and length, the XF size, the width of the
    // row fields and how texts are stored; any biff value other than 8 is written as BIFF5.
    const bool b8 = biff == 8;
    const auto bof = [&](quint16 kind) {
        // In BIFF8 the BOF carries eight more bytes, 16 in all, so with its 4-byte record header
        // it takes the 20 bytes that the outside-dimensions case counts on.
        QByteArray d = le16(b8 ? 0x0600 : 0x0500) + le16(kind) + le16(0x0DBB) + le16(0x07CC);
        if (b8)
            d += le32(0) + le32(0x0206);
        return w.record(0x0809, d);
    };
    const auto text = [&](const QString &t, bool shortCount) {
        return b8 ? unicodeString(t, shortCount) : codePageString(t, codePage, shortCount);
    };

    // The globals come first: BOF, code page, the number formats numbered from 164, the XF
    // records, one sheet-listing record per sheet, the shared strings (BIFF8 only) and the end
    // record.
    bof(0x0005);
    w.record(0x0042, le16(quint16(codePage)));
    for (int i = 0; i < formats.size(); ++i)
        w.record(0x041E, le16(quint16(164 + i)) + text(formats.at(i), !b8));
    // XF 0 General, then one per format.
    const int xfSize = b8 ? 20 : 16;
    // XF 0 refers to format 0 and XF i+1 to format 164+i, so a cell with xf 1 uses the first
    // format, matching the .xlsx styles.
    w.record(0x00E0, le16(0) + le16(0) + QByteArray(xfSize - 4, '\0'));
    for (int i = 0; i < formats.size(); ++i)
        w.record(0x00E0, le16(0) + le16(quint16(164 + i)) + QByteArray(xfSize - 4, '\0'));
    QList<qsizetype> boundSheets;
    // Each listing record starts with a four-byte sheet offset written as 0; the record's start is
    // kept so that offset can be filled in once the sheet's BOF is written.
    for (const BiffSheet &sheet : sheets)
        boundSheets << w.record(0x0085, le32(0) + QByteArray(2, '\0') + text(sheet.name, true));

    // BIFF8 texts go to the shared-string table, each whole in its record or in a CONTINUE.
    QStringList strings;
    QHash<QString, int> index;
    // Distinct texts are gathered across all sheets in first-seen order, so a cell's index is the
    // position where its text first appeared.
    if (b8) {
        for (const BiffSheet &sheet : sheets)
            for (const BiffCell &c : sheet.cells)
                if (c.value.typeId() == QMetaType::QString && !index.contains(c.value.toString())) {
                    index.insert(c.value.toString(), int(strings.size()));
                    strings << c.value.toString();
                }
        // The table opens with two counts, both set to the number of distinct texts.
        QByteArray sst = le32(quint32(strings.size())) + le32(quint32(strings.size()));
        quint16 type = 0x00FC;
        for (const QString &str : strings) {
            const QByteArray one = unicodeString(str, false);
            // A text that would push the record past 8224 bytes of data starts a new CONTINUE
            // record whole, so this loop never splits a text.
            if (sst.size() + one.size() > 8224) {
                w.record(type, sst);
                type = 0x003C;
                sst.clear();
            }
            sst += one;
        }
        // sstContinueAt then splits the last record at that byte offset, and the remainder is
        // prefixed with an option byte 0x01. A value of 0, or one at or past the record's end,
        // leaves the record unsplit.
        if (sstContinueAt > 0 && sstContinueAt < sst.size()) {
            w.record(type, sst.left(sstContinueAt));
            type = 0x003C;
            sst = '\x01' + sst.mid(sstContinueAt);
        }
        w.record(type, sst);
    }
    w.record(0x000A, QByteArray());

    for (int i = 0; i < sheets.size(); ++i) {
        const BiffSheet &sheet = sheets.at(i);
        // The sheet's BOF offset goes into its listing record, four bytes past the record's start
        // to skip the type and length.
        const qsizetype at = bof(0x0010);
        book.sheetOffsets << at;
        set32(s, boundSheets.at(i) + 4, quint32(at));
        // The dimensions are the largest row and column plus one; a sheet with no cells gets 0 and
        // 0.
        int rows = 0, cols = 0;
        for (const BiffCell &c : sheet.cells) {
            rows = qMax(rows, c.row + 1);
            cols = qMax(cols, c.col + 1);
        }
        // BIFF8 writes the row bounds as 32-bit values and BIFF5 as 16-bit; the column bounds are
        // 16-bit in both.
        w.record(0x0200, b8 ? le32(0) + le32(quint32(rows)) + le16(0) + le16(quint16(cols)) + le16(0)
                            : le16(0) + le16(quint16(rows)) + le16(0) + le16(quint16(cols)) + le16(0));
        // Every cell opens with row, column and xf. In BIFF8 a text refers to the shared table by
        // index; in BIFF5 it is written inline with a 16-bit count; any other value becomes an
        // eight-byte double. Each record's start is added to cellRecords in cell order.
        for (const BiffCell &c : sheet.cells) {
            const QByteArray head = le16(quint16(c.row)) + le16(quint16(c.col)) + le16(quint16(c.xf));
            if (c.value.typeId() == QMetaType::QString) {
                book.cellRecords << (b8 ? w.record(0x00FD, head + le32(quint32(index.value(c.value.toString()))))
                                        : w.record(0x0204, head + text(c.value.toString(), false)));
            } else {
                const double v = c.value.toDouble();
                QByteArray d(8, '\0');
                std::memcpy(d.data(), &v, 8);
                book.cellRecords << w.record(0x0203, head + d);
            }
        }
        w.record(0x000A, QByteArray());
    }
    return book;
}

QByteArray CompoundFile(const QByteArray &stream, const QString &name)
{
    // Sector markers: end of chain, free, a FAT sector, a DIFAT sector.
    constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD, kDifatSector = 0xFFFFFFFC;
    QByteArray data = stream;
    // The stream is padded to at least 4096 bytes, the mini stream cut-off written below, so it
    // lives in ordinary 512-byte sectors and needs no mini FAT. It is then padded to whole
    // sectors.
    if (data.size() < 4096)
        data.append(QByteArray(4096 - data.size(), '\0'));
    const quint32 dataSectors = quint32((data.size() + 511) / 512);
    data.append(QByteArray(int(dataSectors * 512 - data.size()), '\0'));
    // Sectors: the data, the sector table (FAT), the table of its sectors beyond the header's 109
    // (DIFAT, 127 a sector), the directory.
    quint32 fatSectors = 1, difatSectors = 0;
    // Each FAT sector holds 128 entries and must cover every sector: the data, the FAT itself, the
    // DIFAT and one directory sector. A 4096-byte stream has 8 data sectors and one FAT sector
    // suffices (128 >= 10); 200 data sectors need two (128 < 202, 256 >= 203). DIFAT sectors
    // appear only past 109 FAT sectors, which is why their count is recomputed on each round.
    for (;;) {
        difatSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
        if (fatSectors * 128 >= dataSectors + fatSectors + difatSectors + 1)
            break;
        ++fatSectors;
    }
    // The layout after the header is: data from sector 0, then the FAT, the DIFAT and, last, the
    // directory.
    const quint32 firstFat = dataSectors, firstDifat = dataSectors + fatSectors;
    const quint32 dirSector = firstDifat + difatSectors;

    // The header fills exactly 512 bytes: 76 bytes of fields, then the first 109 FAT sector
    // numbers, with unused ones marked free.
    QByteArray header;
    header.append(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 3);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header.append(QByteArray(6, '\0'));
    put32(header, 0);            // directory sectors (version 3)
    put32(header, fatSectors);
    put32(header, dirSector);
    put32(header, 0);            // transaction
    put32(header, 4096);         // mini stream cut-off
    put32(header, kEnd);         // mini FAT
    put32(header, 0);
    put32(header, difatSectors ? firstDifat : kEnd);
    put32(header, difatSectors);
    for (quint32 i = 0; i < 109; ++i)
        put32(header, i < fatSectors ? firstFat + i : kFree);

    QByteArray fat;
    // The data sectors form one chain in order, and the last one ends it. FAT and DIFAT sectors
    // are marked as such, the directory is a one-sector chain, and the rest of the last FAT sector
    // is free.
    for (quint32 i = 0; i < dataSectors; ++i)
        put32(fat, i + 1 < dataSectors ? i + 1 : kEnd);
    for (quint32 i = 0; i < fatSectors; ++i)
        put32(fat, kFatSector);
    for (quint32 i = 0; i < difatSectors; ++i)
        put32(fat, kDifatSector);
    put32(fat, kEnd);   // the directory
    while (fat.size() < qsizetype(fatSectors) * 512)
        put32(fat, kFree);

    QByteArray difat;
    // Each DIFAT sector lists the next 127 FAT sector numbers beyond the header's 109 and ends
    // with the number of the next DIFAT sector, or end of chain.
    for (quint32 d = 0; d < difatSectors; ++d) {
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 fatIndex = 109 + d * 127 + i;
            put32(difat, fatIndex < fatSectors ? firstFat + fatIndex : kFree);
        }
        put32(difat, d + 1 < difatSectors ? firstDifat + d + 1 : kEnd);
    }

    // Each directory entry is 128 bytes: the name in UTF-16, its byte length including a
    // terminator, the type, the colour, no siblings, the child, the first sector and the size.
    const auto entry = [](const QString &entryName, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e(128, '\0');
        for (int i = 0; i < entryName.size(); ++i)
            qToLittleEndian<quint16>(entryName.at(i).unicode(), e.data() + 2 * i);
        qToLittleEndian<quint16>(quint16(2 * (entryName.size() + 1)), e.data() + 0x40);
        e[0x42] = char(type);
        e[0x43] = 1;   // black
        qToLittleEndian<quint32>(0xFFFFFFFF, e.data() + 0x44);
        qToLittleEndian<quint32>(0xFFFFFFFF, e.data() + 0x48);
        qToLittleEndian<quint32>(child, e.data() + 0x4C);
        qToLittleEndian<quint32>(start, e.data() + 0x74);
        qToLittleEndian<quint32>(size, e.data() + 0x78);
        return e;
    };
    // The root entry has no stream, and its child is entry 1, the only stream, which starts at
    // sector 0 and lists the padded data's size.
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0) + entry(name, 2, 0xFFFFFFFF, 0, quint32(data.size()));
    dir.append(QByteArray(512 - dir.size(), '\0'));
    // Unused entries: no siblings, no child.
    for (int at = 256; at < 512; at += 128) {
        qToLittleEndian<quint32>(0xFFFFFFFF, dir.data() + at + 0x44);
        qToLittleEndian<quint32>(0xFFFFFFFF, dir.data() + at + 0x48);
        qToLittleEndian<quint32>(0xFFFFFFFF, dir.data() + at + 0x4C);
    }
    return header + data + fat + difat + dir;
}

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the file opened, was truncated and took every byte.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace tavrin::test

namespace tavrin::test {

namespace {

// The sheet XML of rows of texts (shared strings by index) from row 1.
QByteArray textRows(const QList<QList<int>> &rows)
{
    // Rows are numbered from 1 and columns lettered by adding the index to 'A', so at most 26
    // columns come out right.
    QByteArray out;
    for (int r = 0; r < rows.size(); ++r) {
        const QByteArray n = QByteArray::number(r + 1);
        out += "<row r=\"" + n + "\">";
        for (int c = 0; c < rows.at(r).size(); ++c)
            out += "<c r=\"" + QByteArray(1, char('A' + c)) + n + "\" t=\"s\"><v>" +
                   QByteArray::number(rows.at(r).at(c)) + "</v></c>";
        out += "</row>";
    }
    return out;
}

// A small sound workbook: header 序号 | 名称 | 编号 and three rows.
CraftedXlsx soundXlsx()
{
    // Row 2 holds the number 1, strings 3 and 4, and in D2 a number with style 1, the only custom
    // format.
    CraftedXlsx book;
    book.strings = QStringList{QStringLiteral("序号"), QStringLiteral("名称"), QStringLiteral("编号"),
                               QStringLiteral("张三商行"), QStringLiteral("C-001")};
    book.formats = QStringList{QStringLiteral("yyyy\\-mm\\-dd")};
    book.sheets << CraftedSheet{QStringLiteral("数据"),
                                textRows({{0, 1, 2}}) + "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>3</v>"
                                                        "</c><c r=\"C2\" t=\"s\"><v>4</v></c><c r=\"D2\" s=\"1\"><v>45366</v></c></row>"};
    return book;
}

// A missing name returns one shared static empty entry, so edits made through it never reach the
// list.
ZipEntry &partNamed(QList<ZipEntry> &parts, const QString &name)
{
    for (ZipEntry &e : parts)
        if (e.name == name)
            return e;
    static ZipEntry none;
    return none;
}

QList<BiffCell> headerCells()
{
    return {{0, 0, QStringLiteral("序号")}, {0, 1, QStringLiteral("名称")}, {0, 2, QStringLiteral("编号")}};
}

// A BIFF8 file of one sheet "数据": the header and rows with a number, a name and a code.
BiffBook soundBiff8(int rows)
{
    // With 40 rows there are 3 header cells plus 3 cells per row, so cellRecords entries 3r to
    // 3r+2 belong to row r; entry 20 is the code cell of row 6.
    BiffSheet sheet{QStringLiteral("数据"), headerCells()};
    for (int r = 1; r <= rows; ++r)
        sheet.cells << BiffCell{r, 0, double(r)} << BiffCell{r, 1, QStringLiteral("商户%1").arg(r)}
                    << BiffCell{r, 2, QStringLiteral("C-%1").arg(r)};
    return BiffStream(8, {sheet});
}

} // namespace

QList<HostileFile> HostileWorkbooks()
{
    QList<HostileFile> out;
    const QString data = QStringLiteral("数据");
    // Each file is listed with its name, its bytes and a sheet name, 数据 for the workbooks built
    // here from the sound ones.
    const auto xlsx = [&](const QString &name, const QList<ZipEntry> &parts) { out << HostileFile{name, ZipPackage(parts), data}; };

    // A cell in the last column (XFD) on each of 10,000 rows below the data.
    {
        CraftedXlsx book = soundXlsx();
        QByteArray far;
        // Rows 3 to 10002 give the 10,000 rows, each cell pointing to shared string 1.
        for (int r = 3; r <= 10002; ++r)
            far += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) +
                   "\" t=\"s\"><v>1</v></c></row>";
        book.sheets.first().sheetData += far;
        xlsx(QStringLiteral("far-cells.xlsx"), book.parts());
    }
    // A value in the sheet's last row.
    {
        CraftedXlsx book = soundXlsx();
        // Row 1048576 follows row 2 directly, so every row between them is absent.
        book.sheets.first().sheetData += "<row r=\"1048576\"><c r=\"B1048576\" t=\"s\"><v>3</v></c></row>";
        xlsx(QStringLiteral("far-row.xlsx"), book.parts());
    }
    // A sheet that unpacks to 400 MB, its size listed truly; shared strings of 300 MB.
    {
        QByteArray unit;
        // The unit repeats a small row until it reaches 1 MiB, so 400 repeats unpack to at least
        // 400 MiB.
        while (unit.size() < 1024 * 1024)
            unit += "<row><c t=\"s\"><v>1</v></c></row>";
        QList<ZipEntry> parts = soundXlsx().parts();
        partNamed(parts, QStringLiteral("xl/worksheets/sheet1.xml")) =
            DeflatedRepeat(QStringLiteral("xl/worksheets/sheet1.xml"), CraftedXlsx::worksheet(textRows({{0, 1, 2}})).chopped(24),
                           unit, 400, "</sheetData></worksheet>");
        xlsx(QStringLiteral("sheet-bomb.xlsx"), parts);
        // The same bomb listing 100 KB: unpacking stops there.
        partNamed(parts, QStringLiteral("xl/worksheets/sheet1.xml")).listedSize = 100 * 1024;
        xlsx(QStringLiteral("lying-bomb.xlsx"), parts);
    }
    {
        QByteArray unit;
        while (unit.size() < 1024 * 1024)
            unit += "<si><t>x</t></si>";
        QList<ZipEntry> parts = soundXlsx().parts();
        // The head holds the three header strings, so indices 0 to 2 still resolve; 300 MiB of
        // one-letter items follow them.
        partNamed(parts, QStringLiteral("xl/sharedStrings.xml")) =
            DeflatedRepeat(QStringLiteral("xl/sharedStrings.xml"),
                           "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<si><t>序号</t></si><si><t>名称</t></si><si><t>编号</t></si>",
                           unit, 300, "</sst>");
        xlsx(QStringLiteral("strings-bomb.xlsx"), parts);
    }
    // Damaged parts inside a sound zip.
    {
        QList<ZipEntry> parts = soundXlsx().parts();
        // Keeps only the first 40 packed bytes of styles.xml, while its listed unpacked size and
        // CRC still describe the whole part.
        partNamed(parts, QStringLiteral("xl/styles.xml")).cutTo = 40;
        xlsx(QStringLiteral("cut-styles.xlsx"), parts);
    }
    {
        QList<ZipEntry> parts = soundXlsx().parts();
        // The listed CRC has bits flipped, while the bytes themselves unpack correctly.
        partNamed(parts, QStringLiteral("xl/styles.xml")).badCrc = true;
        xlsx(QStringLiteral("bad-crc-styles.xlsx"), parts);
    }
    {
        QList<ZipEntry> parts = soundXlsx().parts();
        ZipEntry &strings = partNamed(parts, QStringLiteral("xl/sharedStrings.xml"));
        // Stored and shortened before packing, so the listed sizes and CRC match the shortened
        // bytes; the 30 bytes removed take the closing tags of the last item and of sst with them.
        strings.deflate = false;
        strings.data.chop(30);   // stored, cut: the list says so too
        xlsx(QStringLiteral("cut-strings.xlsx"), parts);
    }
    {
        QList<ZipEntry> parts = soundXlsx().parts();
        // Drops styles.xml while the workbook relationships still point to it.
        parts.removeIf([](const ZipEntry &e) { return e.name == QLatin1String("xl/styles.xml"); });
        xlsx(QStringLiteral("missing-styles.xlsx"), parts);
    }
    {
        QList<ZipEntry> parts = soundXlsx().parts();
        // Every row end becomes </rov>, so no row element is closed properly.
        partNamed(parts, QStringLiteral("xl/worksheets/sheet1.xml")).data.replace("</row>", "</rov>");
        xlsx(QStringLiteral("bad-xml.xlsx"), parts);
    }
    {
        QList<ZipEntry> parts = soundXlsx().parts();
        QByteArray &sheet = partNamed(parts, QStringLiteral("xl/worksheets/sheet1.xml")).data;
        // b stands for eight copies of a, 80 characters in all, and takes the place of B2's string
        // index 3.
        sheet.replace("<worksheet ", "<!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                                     "<worksheet ");
        sheet.replace("<v>3</v>", "<v>&b;</v>");
        xlsx(QStringLiteral("dtd.xlsx"), parts);
    }
    {
        QList<ZipEntry> parts = soundXlsx().parts();
        // C2 now points to string 99, while the table holds five strings.
        partNamed(parts, QStringLiteral("xl/worksheets/sheet1.xml")).data.replace("<v>4</v>", "<v>99</v>");
        xlsx(QStringLiteral("missing-string.xlsx"), parts);
    }

    // .xls: a text in the last column (IV) on 6,000 rows below the data.
    {
        // All 6,000 far cells share one table entry, since the table keeps each distinct text
        // once.
        BiffSheet sheet{data, headerCells()};
        sheet.cells << BiffCell{1, 0, 1.0} << BiffCell{1, 1, QStringLiteral("张三商行")};
        for (int r = 2; r < 6002; ++r)
            sheet.cells << BiffCell{r, 255, QStringLiteral("远")};
        out << HostileFile{QStringLiteral("far-cells.xls"), CompoundFile(BiffStream(8, {sheet}).bytes), data};
    }
    // One record's size flipped; an end record in the middle; a cell outside the DIMENSIONS.
    {
        BiffBook book = soundBiff8(40);
        // XOR with 0x20 changes the low byte of cell record 20's length by 32, up or down, so
        // stepping by lengths goes astray from that record on.
        book.bytes[book.cellRecords.at(20) + 2] = char(book.bytes.at(book.cellRecords.at(20) + 2) ^ 0x20);
        out << HostileFile{QStringLiteral("out-of-step.xls"), CompoundFile(book.bytes), data};
    }
    {
        BiffBook book = soundBiff8(40);
        // The record type of cell record 20 becomes 0x000A, the type BiffStream writes as a
        // sheet's end record, partway through the cells.
        book.bytes.replace(book.cellRecords.at(20), 2, QByteArray::fromHex("0a00"));
        out << HostileFile{QStringLiteral("early-end.xls"), CompoundFile(book.bytes), data};
    }
    {
        BiffBook book = soundBiff8(40);
        // DIMENSIONS follows the sheet's BOF (20 bytes); its last row + 1 becomes 10.
        set32(book.bytes, book.sheetOffsets.first() + 20 + 4 + 4, 10);
        out << HostileFile{QStringLiteral("outside-dimensions.xls"), CompoundFile(book.bytes), data};
    }
    // A shared text split by a CONTINUE record: between two characters it reads whole; inside one
    // (the CONTINUE's option byte taken for the character's high byte) it is refused.
    {
        BiffSheet sheet{data, headerCells()};
        sheet.cells << BiffCell{1, 0, 1.0} << BiffCell{1, 1, QStringLiteral("中文名称")};
        // The table's counts, the three header texts, then 中文名称's count and option byte.
        const int chars = 8 + 3 * int(unicodeString(QStringLiteral("序号"), false).size()) + 3;
        out << HostileFile{QStringLiteral("continued-text.xls"),
                           CompoundFile(BiffStream(8, {sheet}, 1200, {}, chars + 4).bytes), data};
        out << HostileFile{QStringLiteral("split-character.xls"),
                           CompoundFile(BiffStream(8, {sheet}, 1200, {}, chars + 3).bytes), data};
    }
    // More sheets than a workbook may list, in both kinds; a zip of more entries than it may hold.
    {
        QList<BiffSheet> sheets{{data, headerCells()}};
        // The data sheet plus sheets S2 to S1001 make 1,001 sheets.
        for (int i = 2; i <= 1001; ++i)
            sheets << BiffSheet{QStringLiteral("S%1").arg(i), {}};
        out << HostileFile{QStringLiteral("many-sheets.xls"), CompoundFile(BiffStream(8, sheets).bytes), data};
    }
    {
        CraftedXlsx book = soundXlsx();
        QList<ZipEntry> parts = book.parts();
        QByteArray &workbook = partNamed(parts, QStringLiteral("xl/workbook.xml")).data;
        const qsizetype end = workbook.indexOf("</sheets>");
        QByteArray more;
        // Adds 1,000 sheet entries, each pointing to rId1, the first sheet's part.
        for (int i = 2; i <= 1001; ++i)
            more += "<sheet name=\"S" + QByteArray::number(i) + "\" sheetId=\"" + QByteArray::number(i) +
                    "\" r:id=\"rId1\"/>";
        workbook.insert(end, more);
        xlsx(QStringLiteral("many-sheets.xlsx"), parts);
        // Rebuilt from the sound parts, then 10,000 empty stored entries named x/0 to x/9999 are
        // added.
        parts = book.parts();
        for (int i = 0; i < 10000; ++i) {
            ZipEntry empty;
            empty.name = QStringLiteral("x/%1").arg(i);
            empty.deflate = false;
            parts << empty;
        }
        xlsx(QStringLiteral("many-parts.xlsx"), parts);
    }
    // Excel 95: texts in GBK.
    {
        // BIFF5 with code page 936 writes every text inline as GBK. C3 holds a small fraction, C4
        // carries xf 1 (the one custom format), and the stream is named Book.
        BiffSheet sheet{QStringLiteral("客户资料"), headerCells()};
        sheet.cells << BiffCell{1, 0, 1.0} << BiffCell{1, 1, QStringLiteral("张三商行")} << BiffCell{1, 2, QStringLiteral("编号-甲")}
                    << BiffCell{2, 0, 2.0} << BiffCell{2, 1, QStringLiteral("华东五金“大”店")} << BiffCell{2, 2, 0.0000123456789}
                    << BiffCell{3, 0, 3.0} << BiffCell{3, 1, QStringLiteral("O'Neil")} << BiffCell{3, 2, 45366.0, 1};
        out << HostileFile{QStringLiteral("excel95-gbk.xls"),
                           CompoundFile(BiffStream(5, {sheet}, 936, {QStringLiteral("yyyy\\-mm\\-dd")}).bytes, QStringLiteral("Book")),
                           QStringLiteral("客户资料")};
    }
    // A CSV file whose third row opens a quote in its last column that never closes: the rest of
    // the file would become that one cell.
    out << HostileFile{QStringLiteral("open-quote.csv"),
                       QStringLiteral("序号,名称,编号\r\n1,张三商行,C-001\r\n2,李四商店,\"C-002\r\n3,王五超市,C-003\r\n")
                           .toUtf8(),
                       QString()};
    return out;
}

} // namespace tavrin::test
