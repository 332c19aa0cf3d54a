/*
 * Reads Excel 5 to 2003 workbooks. Compound parses the compound document's header, sector tables
 * and directory, and hands out named streams. Workbook::open takes the Workbook (or Book) stream
 * and walks its global records for the code page, date mode, XF format ids, format codes, sheet
 * offsets and, when asked, shared strings. readSheet walks one worksheet substream from its offset
 * to the next substream, checks each record's size and each cell against DIMENSIONS, and passes
 * cells to the visitor. Reader never throws: a read past a record's end clears ok(), so callers
 * check ok() or atEnd() after a group of reads.
 */
#include "platform/XlsBiff.h"

#include "platform/Gbk.h"
#include "platform/SheetReading.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace tavrin::xls {

namespace {

// Always returns false, so a caller can write return fail(...). Called with Error::None, it resets
// *why at the start of open and readSheet.
bool fail(Problem *why, Error e, const QString &detail = QString())
{
    if (why)
        *why = Problem{e, detail};
    return false;
}

// These do no bounds check: the caller must have made sure the 2 or 4 bytes at `at` lie inside b.
quint16 u16At(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32At(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// ---- The compound document ---------------------------------------------------------------------

constexpr quint32 kEndOfChain = 0xFFFFFFFE;

// Holds a reference to the file's bytes, so the QByteArray passed in must outlive the object.
// load() must succeed before stream() or hasStream() are used.
class Compound {
public:
    explicit Compound(const QByteArray &file) : m_file(file) {}

    // Reads the header, the sector tables and the directory; false when they are damaged.
    bool load()
    {
        // 512 bytes is the header. A shift of 9 or 12 gives 512- or 4096-byte sectors, and the
        // mini shift must be 6, which gives the 64-byte mini sectors that chainBytes assumes.
        if (m_file.size() < 512)
            return false;
        const quint16 shift = u16At(m_file, 0x1E);
        const quint16 miniShift = u16At(m_file, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return false;
        m_sectorSize = 1 << shift;
        // Streams smaller than this cutoff are read from the mini stream (see stream()).
        m_miniCutoff = u32At(m_file, 0x38);
        // The number of sector-table sectors to read; ids beyond that count in the header list are
        // ignored in the loop below.
        const quint32 fatCount = u32At(m_file, 0x2C);

        // The sectors of the sector table: 109 in the header, the rest in a chain of DIFAT sectors.
        QList<quint32> fatSectors;
        for (int i = 0; i < 109; ++i)
            fatSectors << u32At(m_file, 0x4C + 4 * i);
        // A file has no more sectors than its size holds; a longer DIFAT chain is a loop.
        const qsizetype sectors = m_file.size() / m_sectorSize;
        quint32 difat = u32At(m_file, 0x44);
        // n is the number of DIFAT sectors the header claims, and an end-of-chain id also ends the
        // loop. Each DIFAT sector holds sectorSize/4 - 1 ids plus the next DIFAT sector id in its
        // last 4 bytes: 127 ids and a link for 512-byte sectors.
        for (quint32 n = u32At(m_file, 0x48); n > 0 && difat < kEndOfChain; --n) {
            // Example: a 512 KiB file with 512-byte sectors has 1024 sectors, so a list that grows
            // past 1133 ids is refused.
            if (fatSectors.size() > 109 + sectors)
                return false;
            const auto s = sector(difat);
            if (!s)
                return false;
            const int per = m_sectorSize / 4 - 1;
            for (int i = 0; i < per; ++i)
                fatSectors << u32At(*s, 4 * i);
            difat = u32At(*s, 4 * per);
        }
        for (const quint32 id : fatSectors) {
            // Ids at or above kEndOfChain are unused slots. Once fatCount sectors are in
            // (m_fat.size() divided by ids per sector), the remaining ids are skipped.
            if (id >= kEndOfChain || quint32(m_fat.size() / (m_sectorSize / 4)) >= fatCount)
                continue;
            const auto s = sector(id);
            if (!s)
                return false;
            for (int i = 0; i < m_sectorSize / 4; ++i)
                m_fat << u32At(*s, 4 * i);
        }

        // The directory is read as a whole chain of sectors (size -1) from the start id in the
        // header.
        const auto dir = chainBytes(m_fat, u32At(m_file, 0x30), -1, false);
        if (!dir)
            return false;
        m_directory = *dir;
        // The root entry holds the mini stream; the mini sector table has its own chain.
        if (m_directory.size() < 128 || quint8(m_directory.at(0x42)) != 5)
            return false;
        // Without a mini sector table, m_miniStream stays empty, and any stream under the cutoff
        // then fails in chainBytes.
        const quint32 miniFatStart = u32At(m_file, 0x3C);
        if (miniFatStart < kEndOfChain) {
            const auto miniFat = chainBytes(m_fat, miniFatStart, -1, false);
            if (!miniFat)
                return false;
            // A trailing remainder shorter than 4 bytes is dropped.
            for (qsizetype i = 0; i + 4 <= miniFat->size(); i += 4)
                m_miniFat << u32At(*miniFat, i);
            // The root entry gives the mini stream's start sector and size at 0x74 and 0x78. The
            // mini stream itself is an ordinary sector chain.
            const auto mini = chainBytes(m_fat, u32At(m_directory, 0x74), u32At(m_directory, 0x78), false);
            if (!mini)
                return false;
            m_miniStream = *mini;
        }
        return true;
    }

    // The stream of that name (case ignored); no value when there is none. *damaged tells a
    // stream that exists but cannot be read whole.
    std::optional<QByteArray> stream(const QString &name, bool *damaged) const
    {
        *damaged = false;
        // Example: a 3000-byte stream under the default 4096 cutoff is read as 47 mini sectors of
        // 64 bytes and cut to 3000 bytes.
        const qsizetype at = entry(name);
        if (at < 0)
            return std::nullopt;
        const quint32 start = u32At(m_directory, at + 0x74);
        const quint32 size = u32At(m_directory, at + 0x78);
        const auto bytes = size < m_miniCutoff ? chainBytes(m_miniFat, start, size, true)
                                               : chainBytes(m_fat, start, size, false);
        *damaged = !bytes;
        return bytes;
    }

    // Whether a stream of that name exists (case ignored).
    bool hasStream(const QString &name) const { return entry(name) >= 0; }

private:
    // The directory offset of the stream of that name; -1 when none.
    qsizetype entry(const QString &name) const
    {
        // Directory entries are 128 bytes, and only type 2 entries are compared. The byte count at
        // 0x40 includes a terminating UTF-16 null, so 18 bytes gives the 8 characters of
        // "Workbook".
        for (qsizetype at = 0; at + 128 <= m_directory.size(); at += 128) {
            const quint16 nameBytes = u16At(m_directory, at + 0x40);
            if (quint8(m_directory.at(at + 0x42)) != 2 || nameBytes < 2 || nameBytes > 64)
                continue;
            QString entry;
            for (int i = 0; i + 1 < nameBytes / 2; ++i)
                entry += QChar(char16_t(u16At(m_directory, at + 2 * i)));
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return at;
        }
        return -1;
    }

    std::optional<QByteArray> sector(quint32 id) const
    {
        // Sector 0 starts one sector size into the file, past the header's slot: at 512 with
        // 512-byte sectors, or at 4096 with 4096-byte sectors. An id whose start lies at or past
        // the file's end gives no value.
        const qint64 at = (qint64(id) + 1) * m_sectorSize;
        if (at >= m_file.size())
            return std::nullopt;
        // The last sector of a file may be cut short; what is missing reads as zeros.
        QByteArray s = m_file.mid(at, m_sectorSize);
        if (s.size() < m_sectorSize)
            s.append(QByteArray(m_sectorSize - s.size(), '\0'));
        return s;
    }

    // The bytes of a chain of (mini) sectors from start, cut to size (-1: the whole chain).
    std::optional<QByteArray> chainBytes(const QList<quint32> &table, quint32 start, qint64 size, bool mini) const
    {
        // Follows table[id] from start, appending whole sectors, or 64-byte slices of m_miniStream
        // when mini is set. It stops at end-of-chain or once size bytes are gathered.
        QByteArray out;
        quint32 id = start;
        qsizetype steps = 0;
        while (id != kEndOfChain && (size < 0 || out.size() < size)) {
            // steps never exceeds the table's length, so a chain that loops ends with no value
            // instead of running forever.
            if (id >= quint32(table.size()) || ++steps > table.size())
                return std::nullopt;   // outside the table, or a loop
            if (mini) {
                const qint64 at = qint64(id) * 64;
                if (at + 64 > m_miniStream.size())
                    return std::nullopt;
                out.append(m_miniStream.constData() + at, 64);
            } else {
                const auto s = sector(id);
                if (!s)
                    return std::nullopt;
                out.append(*s);
            }
            id = table.at(id);
        }
        // A chain that ends short of size is a cut stream. Example: size 1000 with 512-byte
        // sectors reads 2 sectors (1024 bytes) and truncates to 1000.
        if (size >= 0) {
            if (out.size() < size)
                return std::nullopt;
            out.truncate(size);
        }
        return out;
    }

    // A reference, not a copy; see the class comment.
    const QByteArray &m_file;
    int m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat, m_miniFat;
    QByteArray m_directory, m_miniStream;
};

// ---- BIFF records ------------------------------------------------------------------------------

enum : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kDimensions = 0x0200,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRow = 0x0208,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// BOF kinds of substream.
constexpr quint16 kGlobals = 0x0005;
// The BOF kind readSheet requires at a sheet's offset; open requires kGlobals at the start of the
// stream.
constexpr quint16 kWorksheet = 0x0010;

// The longest record data each version allows.
int maxRecordSize(int biff) { return biff == 8 ? 8224 : 2080; }

// A record with the CONTINUE records that follow it.
struct Record {
    // parts[0] is the record's own data, and any further parts are the data of the CONTINUE
    // records after it.
    quint16 type = 0;
    qsizetype at = 0;   // stream offset of its header
    QList<QByteArray> parts;
    // Use these only after nextRecord returned Ok, which always leaves one part; a default Record
    // has none.
    const QByteArray &data() const { return parts.first(); }
    qsizetype size() const { return parts.first().size(); }
};

// End means the stream ended exactly between records. Bad means a header or its data runs past the
// end, or the data exceeds the size limit.
enum class Step { Ok, End, Bad };

// The record at *pos: End at the end of the stream, Bad when it runs past the end or is longer
// than the format allows.
Step nextRecord(const QByteArray &stream, qsizetype *pos, Record *rec, int maxSize)
{
    // A header is 4 bytes: a 16-bit type, then a 16-bit data size. Each CONTINUE is read the same
    // way and under the same limit.
    auto one = [&](quint16 *type, QByteArray *data) {
        *type = u16At(stream, *pos);
        const quint16 size = u16At(stream, *pos + 2);
        if (size > maxSize || *pos + 4 + size > stream.size())
            return false;
        *data = stream.mid(*pos + 4, size);
        *pos += 4 + size;
        return true;
    };
    // Set before any check, so callers can name the failing offset even on End or Bad.
    rec->at = *pos;
    // With fewer than 4 bytes left, it is End only when no bytes remain; a stray 1 to 3 bytes is
    // Bad.
    if (*pos + 4 > stream.size())
        return *pos >= stream.size() ? Step::End : Step::Bad;
    QByteArray data;
    if (!one(&rec->type, &data))
        return Step::Bad;
    rec->parts = {data};
    // A CONTINUE whose own data runs past the end makes the whole record Bad.
    while (*pos + 4 <= stream.size() && u16At(stream, *pos) == kContinue) {
        quint16 type;
        if (!one(&type, &data))
            return Step::Bad;
        rec->parts << data;
    }
    return Step::Ok;
}

// Reads a record's bytes across its CONTINUE parts. In BIFF8 a character array that is split
// starts the next part with a flags byte of its own (compressed or UTF-16); BIFF5 texts are bytes
// of the workbook's code page.
class Reader {
public:
    // Keeps a reference to the record's parts, so the Record must outlive the Reader.
    Reader(const Record &rec, const CodePageDecoder *codePage) : m_parts(rec.parts), m_codePage(codePage) {}
    // Once false, it stays false. From then on u8 and the reads built on it give 0, and chars and
    // skip stop.
    bool ok() const { return m_ok; }
    // The read stopped at a UTF-16 character split between a record and its CONTINUE.
    bool splitChar() const { return m_splitChar; }
    // Every byte of the record was read.
    bool atEnd() const { return m_ok && m_part + 1 >= m_parts.size() && m_at >= m_parts.at(m_part).size(); }

    // ensure() moves into the next part when the current one is used up, so a plain number may
    // straddle a CONTINUE boundary without any flags byte.
    quint8 u8()
    {
        if (!ensure())
            return 0;
        return quint8(m_parts.at(m_part).at(m_at++));
    }
    // The low byte is read in its own statement, which fixes the order of the two reads; u32 and
    // f64 build on this the same way.
    quint16 u16()
    {
        const quint16 low = u8();
        return quint16(low | (quint16(u8()) << 8));
    }
    quint32 u32()
    {
        const quint32 low = u16();
        return low | (quint32(u16()) << 16);
    }
    // Joins the two halves low word first and reinterprets the 64 bits as a double.
    double f64()
    {
        quint64 bits = quint64(u32());
        bits |= quint64(u32()) << 32;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // Reads byte by byte, so skipped bytes cross part boundaries like any other read.
    void skip(quint32 n)
    {
        while (n-- > 0 && m_ok)
            u8();
    }

    // cch characters, compressed (one byte each) unless the flags say UTF-16.
    QString chars(quint32 cch, bool wide)
    {
        // Unlike u8, crossing into the next part here takes that part's first byte as flags and
        // uses its bit 0 as the width of the remaining characters. Example: 300 characters with
        // 100 bytes left compressed, then a part with flags 0x01, reads 100 one-byte and 200
        // UTF-16 characters.
        QString out;
        // The reservation is capped so a large count cannot allocate up front.
        out.reserve(qsizetype(qMin<quint32>(cch, 32767)));
        while (cch > 0 && m_ok) {
            if (m_at >= m_parts.at(m_part).size()) {
                if (m_part + 1 >= m_parts.size()) {
                    m_ok = false;
                    break;
                }
                ++m_part;
                m_at = 0;
                wide = (u8() & 0x01) != 0;
                continue;
            }
            // A CONTINUE record starts only between characters: one byte of a UTF-16 character
            // left at the end of a part means the record does not add up.
            if (wide && m_at + 1 >= m_parts.at(m_part).size()) {
                m_ok = false;
                m_splitChar = true;
                break;
            }
            // A compressed character is one byte widened to one UTF-16 code unit.
            out.append(wide ? QChar(char16_t(u16())) : QChar(char16_t(u8())));
            --cch;
        }
        return out;
    }

    // BIFF8: an XLUnicodeString (16-bit count) or a ShortXLUnicodeString (8-bit count), with the
    // rich-text runs and phonetic data of the shared strings skipped. BIFF5: a count (8 or 16 bits)
    // and that many bytes of the code page.
    QString string(bool shortCount = false)
    {
        // cch counts characters, not bytes. BIFF5 (decoder set) reads exactly cch bytes with no
        // flags byte. BIFF8 reads flags; bit 0x08 adds a 16-bit run count and 0x04 a 32-bit size,
        // both before the characters, and the runs (4 bytes each) and that many bytes are skipped
        // after them.
        const quint32 cch = shortCount ? u8() : u16();
        if (m_codePage) {
            QByteArray bytes;
            bytes.reserve(qsizetype(cch));
            // Stops when the bytes run out, so ok() tells the caller the text is short.
            for (quint32 i = 0; i < cch && m_ok; ++i)
                bytes.append(char(u8()));
            return m_codePage->decode(bytes);
        }
        const quint8 flags = u8();
        const quint16 runs = (flags & 0x08) ? u16() : 0;
        const quint32 ext = (flags & 0x04) ? u32() : 0;
        QString text = chars(cch, (flags & 0x01) != 0);
        skip(4 * quint32(runs));
        skip(ext);
        return text;
    }

private:
    bool ensure()
    {
        // A loop, so an empty CONTINUE part is passed over rather than read from.
        while (m_ok && m_at >= m_parts.at(m_part).size()) {
            if (m_part + 1 >= m_parts.size())
                m_ok = false;
            else {
                ++m_part;
                m_at = 0;
            }
        }
        return m_ok;
    }

    const QList<QByteArray> &m_parts;
    const CodePageDecoder *m_codePage;   // BIFF5; null for BIFF8
    // m_part indexes m_parts, and m_at is the byte offset within that part.
    qsizetype m_part = 0;
    qsizetype m_at = 0;
    bool m_ok = true;
    bool m_splitChar = false;
};

// When bit 1 is set, the upper 30 bits are a signed integer (the shift keeps the sign). Otherwise
// they are the high 30 bits of a double whose other bits are zero. Bit 0 divides the result by
// 100. Examples: 0x3FF00000 gives 1.0; 0x134B gives 4939 >> 2 = 1234, and with bit 0 set, 12.34.
double rkValue(quint32 rk)
{
    double v;
    if (rk & 0x02) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100.0 : v;
}

// Unknown error bytes also show as "#N/A".
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#N/A");
    }
}

// Text cells carry their final text. Number cells carry the raw double, and their xf leads to the
// number format (see numberFormat).
Cell textCell(int row, int col, int xf, const QString &text)
{
    Cell c;
    c.row = row;
    c.col = col;
    c.xf = xf;
    c.text = text;
    return c;
}

Cell numberCell(int row, int col, int xf, double value)
{
    Cell c;
    c.row = row;
    c.col = col;
    c.xf = xf;
    c.number = true;
    c.value = value;
    return c;
}

// Column letters in base 26 with no zero digit, followed by the 1-based row. Example: col 27 gives
// c = 28 → 'B', then c = 1 → 'A', so "AB"; row 4 makes it "AB5".
QString cellName(int row, int col)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(char16_t(u'A' + (c - 1) % 26)));
    return letters + QString::number(row + 1);
}

} // namespace

std::optional<Workbook> Workbook::open(const QByteArray &file, Problem *why, bool strings)
{
    // A successful open leaves *why at Error::None.
    fail(why, Error::None);
    if (!file.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
        fail(why, Error::NotCompound);
        return std::nullopt;
    }
    Compound doc(file);
    if (!doc.load()) {
        fail(why, Error::Damaged, QStringLiteral("复合文档的目录或扇区表已损坏"));
        return std::nullopt;
    }
    // "Book" is tried only when "Workbook" is absent, not when it exists but is damaged. With
    // neither stream present, an "EncryptedPackage" stream makes the file Encrypted rather than
    // NoWorkbook.
    bool damaged = false;
    auto stream = doc.stream(QStringLiteral("Workbook"), &damaged);
    if (!stream && !damaged)
        stream = doc.stream(QStringLiteral("Book"), &damaged);
    if (!stream) {
        if (damaged)
            fail(why, Error::Damaged, QStringLiteral("工作簿数据流不完整"));
        else
            fail(why, doc.hasStream(QStringLiteral("EncryptedPackage")) ? Error::Encrypted : Error::NoWorkbook);
        return std::nullopt;
    }

    Workbook wb;
    wb.m_stream = *stream;
    qsizetype pos = 0;
    Record rec;
    // The version is not known yet, so the first record is read under the larger BIFF8 limit. It
    // must be a BOF of at least 4 bytes, holding the version and kind.
    if (nextRecord(wb.m_stream, &pos, &rec, 8224) != Step::Ok || rec.type != kBof || rec.size() < 4) {
        // Excel 2 to 4 start with other BOF records.
        const bool older = wb.m_stream.size() >= 2 && (u16At(wb.m_stream, 0) & 0xFF) == 0x09;
        fail(why, older ? Error::OldFormat : Error::Damaged, QStringLiteral("工作簿数据流的开头不是工作簿记录"));
        return std::nullopt;
    }
    // Only these two versions are read; any other version in a well-formed BOF is OldFormat.
    const quint16 version = u16At(rec.data(), 0);
    if (version != 0x0600 && version != 0x0500) {
        fail(why, Error::OldFormat);
        return std::nullopt;
    }
    wb.m_biff = version == 0x0600 ? 8 : 5;
    if (u16At(rec.data(), 2) != kGlobals) {
        fail(why, Error::Damaged, QStringLiteral("工作簿数据流的开头不是工作簿记录"));
        return std::nullopt;
    }
    // The code page comes first among the records; the BIFF5 texts after it read through it.
    std::optional<CodePageDecoder> codePage;
    // Until a CODEPAGE record arrives, BIFF5 texts decode as code page 1252. BIFF8 texts are
    // Unicode and use no decoder.
    if (wb.m_biff == 5)
        codePage.emplace(1252);
    const CodePageDecoder *texts = wb.m_biff == 5 ? &*codePage : nullptr;
    // Walks the global records up to EOF. A record that does not parse, including reaching the
    // stream's end before EOF, refuses the whole file.
    for (;;) {
        const Step step = nextRecord(wb.m_stream, &pos, &rec, maxRecordSize(wb.m_biff));
        if (step != Step::Ok) {
            fail(why, Error::Damaged, QStringLiteral("工作簿的记录不连贯或不完整（位置%1）").arg(rec.at));
            return std::nullopt;
        }
        Reader r(rec, texts);
        if (rec.type == kEof)
            break;
        switch (rec.type) {
        case kFilePass:
            fail(why, Error::Encrypted);
            return std::nullopt;
        case kCodePage:
            // Kept for both versions, but only BIFF5 decodes texts with it, here and in readSheet.
            wb.m_codePage = r.u16();
            if (wb.m_biff == 5) {
                codePage.emplace(wb.m_codePage);
                texts = &*codePage;
            }
            break;
        case kDateMode:
            wb.m_date1904 = r.u16() == 1;
            break;
        // XF records are appended in order, so the list index is the xf number a cell names. The
        // first 16 bits are skipped, and the second 16 bits are kept as the format id.
        case kXf:
            r.u16();
            wb.m_xfFormats << r.u16();
            break;
        case kFormat: {
            // BIFF5 format codes have an 8-bit count and BIFF8 a 16-bit one. A code cut short is
            // left out instead of refusing the file.
            const int id = r.u16();
            const QString code = r.string(wb.m_biff == 5);
            if (r.ok())
                wb.m_formatCodes.insert(id, code);
            break;
        }
        case kBoundSheet: {
            // Every offset goes into m_substreams, so a chart or macro sheet still ends the sheet
            // before it. Only kind 0 enters m_names and m_offsets, which readSheet indexes.
            const quint32 offset = r.u32();
            r.u8();   // visibility
            const quint8 kind = r.u8();
            const QString name = r.string(true);
            if (!r.ok()) {
                fail(why, Error::Damaged, QStringLiteral("表格目录（BOUNDSHEET）不完整"));
                return std::nullopt;
            }
            // The limit counts every BOUNDSHEET, whether a worksheet or not.
            if (wb.m_substreams.size() >= sheetread::kMaxSheets) {
                fail(why, Error::TooManySheets);
                return std::nullopt;
            }
            wb.m_substreams << offset;
            if (kind == 0) {
                wb.m_names << name;
                wb.m_offsets << offset;
            }
            break;
        }
        case kSst: {
            // Shared strings are read only when asked for and only in BIFF8; readSheet refuses
            // LABELSST in BIFF5 anyway.
            if (!strings || wb.m_biff != 8)
                break;
            r.u32();
            // The first 32-bit field is skipped, and the second is the number of strings read. A
            // table that runs out keeps the strings read so far, so a later LABELSST beyond them
            // refuses that sheet. Only a character split across a CONTINUE refuses the file here.
            const quint32 count = r.u32();
            for (quint32 i = 0; i < count && r.ok(); ++i) {
                const QString s = r.string();
                if (r.ok())
                    wb.m_strings << s;
            }
            if (r.splitChar()) {
                fail(why, Error::Damaged,
                     QStringLiteral("共享字符串表（SST）的第%1个文字被CONTINUE记录从一个字符中间分开（位置%2）")
                         .arg(wb.m_strings.size() + 1)
                         .arg(rec.at));
                return std::nullopt;
            }
            break;
        }
        default:
            break;
        }
    }
    // Sorted so readSheet can find the substream that follows a sheet by binary search.
    std::sort(wb.m_substreams.begin(), wb.m_substreams.end());
    return wb;
}

bool Workbook::readSheet(qsizetype index, SheetVisitor &visitor, Problem *why) const
{
    fail(why, Error::None);
    // index counts worksheets only, in the same order as the names list.
    if (index < 0 || index >= m_offsets.size())
        return fail(why, Error::Damaged, QStringLiteral("没有这张表格"));
    const QString sheet = QStringLiteral("表格【%1】").arg(m_names.at(index));
    const quint32 start = m_offsets.at(index);
    // The sheet's records end where the next substream begins, or at the end of the stream.
    const auto later = std::upper_bound(m_substreams.begin(), m_substreams.end(), start);
    // A next offset past the stream is clamped. Example: a sheet at 5000 and a next substream at
    // 9000 in an 8000-byte stream ends at 8000.
    const qsizetype end = later != m_substreams.end() ? qMin<qsizetype>(*later, m_stream.size()) : m_stream.size();
    const auto outOfStep = [&](qsizetype at) {
        return fail(why, Error::Damaged, sheet + QStringLiteral("的记录不连贯（位置%1）").arg(at));
    };

    std::optional<CodePageDecoder> codePage;
    if (m_biff == 5)
        codePage.emplace(m_codePage);
    const CodePageDecoder *texts = m_biff == 5 ? &*codePage : nullptr;
    const int maxSize = maxRecordSize(m_biff);

    qsizetype pos = start;
    Record rec;
    // start is checked against the stream's size first, so an offset beyond it fails here instead
    // of in nextRecord.
    if (start >= quint32(m_stream.size()) || nextRecord(m_stream, &pos, &rec, maxSize) != Step::Ok ||
        rec.type != kBof || rec.size() < 4 || u16At(rec.data(), 2) != kWorksheet)
        return fail(why, Error::Damaged, sheet + QStringLiteral("的位置上没有表格记录"));

    // The cells' bounds from DIMENSIONS: rows [firstRow, endRow), columns [firstCol, endCol).
    bool bounded = false;
    // Until a DIMENSIONS record is seen, only the 256-column limit applies; after it, each cell
    // must fall inside its half-open bounds. Example: rows 0 to 10 and columns 0 to 3 accept C10
    // (row 9, col 2) and refuse D1 (col 3).
    qint64 firstRow = 0, endRow = 0, firstCol = 0, endCol = 0;
    const auto inside = [&](int row, int col) {
        return col < 256 && (!bounded || (row >= firstRow && row < endRow && col >= firstCol && col < endCol));
    };
    const auto outside = [&](int row, int col) {
        return fail(why, Error::Damaged,
                    sheet + QStringLiteral("的单元格%1超出了表格的范围（DIMENSIONS）").arg(cellName(row, col)));
    };
    // A visitor that returns false stops the read as Stopped, not as damage.
    const auto give = [&](const Cell &c) {
        if (!inside(c.row, c.col))
            return outside(c.row, c.col);
        if (!visitor.cell(c))
            return fail(why, Error::Stopped);
        return true;
    };

    // A formula whose value is a text: the text follows in a STRING record.
    std::optional<Cell> pendingText;
    int depth = 1;   // embedded charts nest their own BOF .. EOF
    qint64 records = 0;
    for (;;) {
        // Reaching the sheet's end before its EOF, or reading a record that crosses into the next
        // substream, is out of step.
        if (pos >= end)
            return outOfStep(pos);
        const Step step = nextRecord(m_stream, &pos, &rec, maxSize);
        if (step != Step::Ok || pos > end)
            return outOfStep(rec.at);
        // Every 1024 records, the visitor receives the bytes done and the total, both counted from
        // the sheet's start, and may cancel.
        if (++records % 1024 == 0 && !visitor.progress(pos - start, end - start))
            return fail(why, Error::Stopped);
        // Nested BOF and EOF pairs are counted so the records of an embedded chart are skipped.
        // The sheet ends on the EOF that brings depth back to 0.
        if (rec.type == kBof) {
            ++depth;
            continue;
        }
        if (rec.type == kEof) {
            if (--depth == 0)
                break;
            continue;
        }
        if (depth > 1)
            continue;
        Reader r(rec, texts);
        const qsizetype size = rec.size();
        // STRING is handled before the switch. It gives its text to the pending formula cell and
        // passes that cell on; a STRING with no pending formula is read and dropped.
        if (rec.type == kString) {
            const QString text = r.string();
            if (!r.ok())
                return outOfStep(rec.at);
            if (pendingText) {
                pendingText->text = text;
                if (!give(*pendingText))
                    return false;
                pendingText.reset();
            }
            continue;
        }
        switch (rec.type) {
        case kDimensions:
            // The exact size is required: BIFF8 has 32-bit row bounds (14 bytes), BIFF5 16-bit
            // ones (10 bytes). In both, the last 2 bytes are not read.
            if (size != (m_biff == 8 ? 14 : 10))
                return outOfStep(rec.at);
            if (m_biff == 8) {
                firstRow = r.u32();
                endRow = r.u32();
            } else {
                firstRow = r.u16();
                endRow = r.u16();
            }
            firstCol = r.u16();
            endCol = r.u16();
            bounded = true;
            break;
        case kRow:
            // Nothing in a ROW record is read; only its size is checked.
            if (size != 16)
                return outOfStep(rec.at);
            break;
        case kBlank:
        case kLabelSst:
        case kNumber:
        case kRk:
        case kBoolErr: {
            // Each record starts with row, column and xf (6 bytes). NUMBER adds an 8-byte double
            // for 14, RK a 4-byte RK for 10, LABELSST a 4-byte index for 10, and BOOLERR a value
            // byte and a flag byte for 8.
            static const QHash<int, int> sizes{{kBlank, 6}, {kLabelSst, 10}, {kNumber, 14}, {kRk, 10}, {kBoolErr, 8}};
            if (size != sizes.value(rec.type))
                return outOfStep(rec.at);
            const int row = r.u16(), col = r.u16(), xf = r.u16();
            // A blank cell produces no cell but must still lie inside DIMENSIONS.
            if (rec.type == kBlank) {
                if (!inside(row, col))
                    return outside(row, col);
            } else if (rec.type == kLabelSst) {
                const quint32 i = r.u32();
                if (m_biff != 8 || i >= quint32(m_strings.size()))
                    return fail(why, Error::Damaged,
                                sheet + QStringLiteral("的单元格%1引用的共享字符串不存在").arg(cellName(row, col)));
                if (!give(textCell(row, col, xf, m_strings.at(i))))
                    return false;
            } else if (rec.type == kNumber) {
                if (!give(numberCell(row, col, xf, r.f64())))
                    return false;
            } else if (rec.type == kRk) {
                if (!give(numberCell(row, col, xf, rkValue(r.u32()))))
                    return false;
            } else {
                // A nonzero second byte makes the first byte an error code; otherwise the first
                // byte is a boolean, with any nonzero value meaning TRUE.
                const quint8 value = r.u8(), isError = r.u8();
                if (!give(textCell(row, col, xf,
                                   isError ? errorText(value) : value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))))
                    return false;
            }
            break;
        }
        case kLabel:
        case kRString: {
            // These records carry their text inline, so their size is checked by requiring every
            // byte to be read: atEnd fails on a cut text and on surplus bytes alike.
            const int row = r.u16(), col = r.u16(), xf = r.u16();
            const QString text = r.string();
            if (rec.type == kRString) {
                // The formatting runs: BIFF8 a 16-bit count of 4-byte runs, BIFF5 an 8-bit count of 2-byte runs.
                if (m_biff == 8)
                    r.skip(4 * quint32(r.u16()));
                else
                    r.skip(2 * quint32(r.u8()));
            }
            if (!r.atEnd())
                return outOfStep(rec.at);
            if (!give(textCell(row, col, xf, text)))
                return false;
            break;
        }
        case kMulRk:
        case kMulBlank: {
            // Row, first column and, in the last 2 bytes, the last column make up 6 fixed bytes
            // around n units: 6 bytes per cell for MULRK (xf at 4 + 6i, RK at 6 + 6i) and 2 for
            // MULBLANK. Example: a 24-byte MULRK with first column 2 gives n = 3, needs a last
            // column of 4, and fills C, D and E.
            const int unit = rec.type == kMulRk ? 6 : 2;
            if (size < 6 + unit || (size - 6) % unit != 0)
                return outOfStep(rec.at);
            const QByteArray &d = rec.data();
            const int row = u16At(d, 0), first = u16At(d, 2);
            const int n = int((size - 6) / unit);
            if (u16At(d, size - 2) != first + n - 1)
                return outOfStep(rec.at);
            for (int i = 0; i < n; ++i) {
                if (rec.type == kMulBlank) {
                    if (!inside(row, first + i))
                        return outside(row, first + i);
                } else if (!give(numberCell(row, first + i, u16At(d, 4 + 6 * i), rkValue(u32At(d, 6 + 6 * i))))) {
                    return false;
                }
            }
            break;
        }
        case kFormula: {
            const QByteArray &d = rec.data();
            // The fixed part is 22 bytes, and the 16-bit token length at 20 must fit within the
            // rest of the record.
            if (size < 22 || 22 + qsizetype(u16At(d, 20)) > size)
                return outOfStep(rec.at);
            const int row = u16At(d, 0), col = u16At(d, 2), xf = u16At(d, 4);
            // When bytes 12 and 13 are both 0xFF, byte 6 gives the kind of result: 0 a text in the
            // STRING that follows, 1 a boolean in byte 8, 2 an error code in byte 8, and any other
            // value an empty text. Otherwise the 8 bytes at 6 are the cached double.
            if (quint8(d.at(12)) == 0xFF && quint8(d.at(13)) == 0xFF) {
                switch (quint8(d.at(6))) {
                case 0:
                    if (!inside(row, col))
                        return outside(row, col);
                    // The cell waits here for its STRING. Another text formula before that STRING
                    // replaces it, and one still pending at EOF is not passed on.
                    pendingText = textCell(row, col, xf, QString());
                    break;
                case 1:
                    if (!give(textCell(row, col, xf, d.at(8) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))))
                        return false;
                    break;
                case 2:
                    if (!give(textCell(row, col, xf, errorText(quint8(d.at(8))))))
                        return false;
                    break;
                default:   // an empty text
                    if (!inside(row, col))
                        return outside(row, col);
                    break;
                }
            } else {
                double v;
                std::memcpy(&v, d.constData() + 6, sizeof v);
                if (!give(numberCell(row, col, xf, v)))
                    return false;
            }
            break;
        }
        default:
            break;
        }
    }
    // What lies between the sheet's end and the next substream may only be padding.
    for (qsizetype at = pos; at < end; ++at)
        if (m_stream.at(at) != '\0')
            return outOfStep(pos);
    // Reports the sheet as complete; the answer is not checked because the read is already done.
    visitor.progress(end - start, end - start);
    return true;
}

int Workbook::numberFormat(int xf, QString *code) const
{
    // An xf beyond the XF list uses format id 0. An id with a FORMAT code returns -1 and puts the
    // code in *code. Otherwise *code is cleared and the bare id is returned; for example, id 14
    // with no FORMAT record gives 14 and an empty code.
    const int id = m_xfFormats.value(xf, 0);
    if (m_formatCodes.contains(id)) {
        *code = m_formatCodes.value(id);
        return -1;
    }
    code->clear();
    return id;
}

} // namespace tavrin::xls
