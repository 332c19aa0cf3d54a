#include "platform/XlsBiff.h"

#include <QtEndian>
#include <cstring>

namespace tavrin::xls {

namespace {

void fail(Error *why, Error e)
{
    if (why)
        *why = e;
}

quint16 u16At(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32At(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// ---- The compound document ---------------------------------------------------------------------

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;

class Compound {
public:
    explicit Compound(const QByteArray &file) : m_file(file) {}

    // Reads the header, the sector tables and the directory; false when they are damaged.
    bool load()
    {
        if (m_file.size() < 512)
            return false;
        const quint16 shift = u16At(m_file, 0x1E);
        const quint16 miniShift = u16At(m_file, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return false;
        m_sectorSize = 1 << shift;
        m_miniCutoff = u32At(m_file, 0x38);
        const quint32 fatCount = u32At(m_file, 0x2C);

        // The sectors of the sector table: 109 in the header, the rest in a chain of DIFAT sectors.
        QList<quint32> fatSectors;
        for (int i = 0; i < 109; ++i)
            fatSectors << u32At(m_file, 0x4C + 4 * i);
        // A file has no more sectors than its size holds; a longer DIFAT chain is a loop.
        const qsizetype sectors = m_file.size() / m_sectorSize;
        quint32 difat = u32At(m_file, 0x44);
        for (quint32 n = u32At(m_file, 0x48); n > 0 && difat < kEndOfChain; --n) {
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
            if (id >= kEndOfChain || quint32(m_fat.size() / (m_sectorSize / 4)) >= fatCount)
                continue;
            const auto s = sector(id);
            if (!s)
                return false;
            for (int i = 0; i < m_sectorSize / 4; ++i)
                m_fat << u32At(*s, 4 * i);
        }

        const auto dir = chainBytes(m_fat, u32At(m_file, 0x30), -1, false);
        if (!dir)
            return false;
        m_directory = *dir;
        // The root entry holds the mini stream; the mini sector table has its own chain.
        if (m_directory.size() < 128 || quint8(m_directory.at(0x42)) != 5)
            return false;
        const quint32 miniFatStart = u32At(m_file, 0x3C);
        if (miniFatStart < kEndOfChain) {
            const auto miniFat = chainBytes(m_fat, miniFatStart, -1, false);
            if (!miniFat)
                return false;
            for (qsizetype i = 0; i + 4 <= miniFat->size(); i += 4)
                m_miniFat << u32At(*miniFat, i);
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
        for (qsizetype at = 0; at + 128 <= m_directory.size(); at += 128) {
            const quint16 nameBytes = u16At(m_directory, at + 0x40);
            if (quint8(m_directory.at(at + 0x42)) != 2 || nameBytes < 2 || nameBytes > 64)
                continue;
            QString entry;
            for (int i = 0; i + 1 < nameBytes / 2; ++i)
                entry += QChar(char16_t(u16At(m_directory, at + 2 * i)));
            if (entry.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = u32At(m_directory, at + 0x74);
            const quint32 size = u32At(m_directory, at + 0x78);
            const auto bytes = size < m_miniCutoff ? chainBytes(m_miniFat, start, size, true)
                                                   : chainBytes(m_fat, start, size, false);
            *damaged = !bytes;
            return bytes;
        }
        return std::nullopt;
    }

private:
    std::optional<QByteArray> sector(quint32 id) const
    {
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
        QByteArray out;
        quint32 id = start;
        qsizetype steps = 0;
        while (id != kEndOfChain && (size < 0 || out.size() < size)) {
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
        if (size >= 0) {
            if (out.size() < size)
                return std::nullopt;
            out.truncate(size);
        }
        return out;
    }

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
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// A record with the CONTINUE records that follow it.
struct Record {
    quint16 type = 0;
    QList<QByteArray> parts;
    const QByteArray &data() const { return parts.first(); }
};

// The record at *pos; false at the end of the stream or when the record runs past it.
bool nextRecord(const QByteArray &stream, qsizetype *pos, Record *rec)
{
    auto one = [&](quint16 *type, QByteArray *data) {
        if (*pos + 4 > stream.size())
            return false;
        *type = u16At(stream, *pos);
        const quint16 size = u16At(stream, *pos + 2);
        if (*pos + 4 + size > stream.size())
            return false;
        *data = stream.mid(*pos + 4, size);
        *pos += 4 + size;
        return true;
    };
    QByteArray data;
    if (!one(&rec->type, &data))
        return false;
    rec->parts = {data};
    while (*pos + 4 <= stream.size() && u16At(stream, *pos) == kContinue) {
        quint16 type;
        if (!one(&type, &data))
            break;
        rec->parts << data;
    }
    return true;
}

// Reads a record's bytes across its CONTINUE parts. A character array that is split starts the
// next part with a flags byte of its own (compressed or UTF-16).
class Reader {
public:
    explicit Reader(const Record &rec) : m_parts(rec.parts) {}
    bool ok() const { return m_ok; }

    quint8 u8()
    {
        if (!ensure())
            return 0;
        return quint8(m_parts.at(m_part).at(m_at++));
    }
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
    double f64()
    {
        quint64 bits = quint64(u32());
        bits |= quint64(u32()) << 32;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    void skip(quint32 n)
    {
        while (n-- > 0 && m_ok)
            u8();
    }

    // cch characters, compressed (one byte each) unless the flags say UTF-16.
    QString chars(quint32 cch, bool wide)
    {
        QString out;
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
            out.append(wide ? QChar(char16_t(u16())) : QChar(char16_t(u8())));
            --cch;
        }
        return out;
    }

    // An XLUnicodeString (16-bit count) or a ShortXLUnicodeString (8-bit count), with the rich-text
    // runs and phonetic data of the shared strings skipped.
    QString string(bool shortCount = false)
    {
        const quint32 cch = shortCount ? u8() : u16();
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
    qsizetype m_part = 0;
    qsizetype m_at = 0;
    bool m_ok = true;
};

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

} // namespace

std::optional<Workbook> Workbook::open(const QByteArray &file, Error *why)
{
    fail(why, Error::None);
    if (!file.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
        fail(why, Error::NotCompound);
        return std::nullopt;
    }
    Compound doc(file);
    if (!doc.load()) {
        fail(why, Error::Damaged);
        return std::nullopt;
    }
    bool damaged = false;
    auto stream = doc.stream(QStringLiteral("Workbook"), &damaged);
    if (!stream) {
        bool oldDamaged = false;
        const bool old = doc.stream(QStringLiteral("Book"), &oldDamaged).has_value() || oldDamaged;
        fail(why, damaged ? Error::Damaged : old ? Error::OldFormat : Error::NoWorkbook);
        return std::nullopt;
    }

    Workbook wb;
    wb.m_stream = *stream;
    qsizetype pos = 0;
    Record rec;
    if (!nextRecord(wb.m_stream, &pos, &rec) || rec.type != kBof || rec.data().size() < 4) {
        // BIFF5 workbooks start with the same record number; older ones with others.
        fail(why, rec.type == kBof || (rec.type & 0xFF) == 0x09 ? Error::OldFormat : Error::Damaged);
        return std::nullopt;
    }
    if (u16At(rec.data(), 0) != 0x0600) {
        fail(why, Error::OldFormat);
        return std::nullopt;
    }
    bool ended = false;
    while (!ended && nextRecord(wb.m_stream, &pos, &rec)) {
        Reader r(rec);
        switch (rec.type) {
        case kEof:
            ended = true;
            break;
        case kFilePass:
            fail(why, Error::Encrypted);
            return std::nullopt;
        case kDateMode:
            wb.m_date1904 = r.u16() == 1;
            break;
        case kXf:
            r.u16();
            wb.m_xfFormats << r.u16();
            break;
        case kFormat: {
            const int id = r.u16();
            const QString code = r.string();
            if (r.ok())
                wb.m_formatCodes.insert(id, code);
            break;
        }
        case kBoundSheet: {
            const quint32 offset = r.u32();
            r.u8();   // visibility
            const quint8 kind = r.u8();
            const QString name = r.string(true);
            if (!r.ok()) {
                fail(why, Error::Damaged);
                return std::nullopt;
            }
            if (kind == 0) {
                wb.m_names << name;
                wb.m_offsets << offset;
            }
            break;
        }
        case kSst: {
            r.u32();
            const quint32 count = r.u32();
            for (quint32 i = 0; i < count && r.ok(); ++i) {
                const QString s = r.string();
                if (r.ok())
                    wb.m_strings << s;
            }
            break;
        }
        default:
            break;
        }
    }
    if (!ended) {
        fail(why, Error::Damaged);
        return std::nullopt;
    }
    return wb;
}

std::optional<QList<Cell>> Workbook::sheet(qsizetype index, Error *why) const
{
    fail(why, Error::None);
    if (index < 0 || index >= m_offsets.size()) {
        fail(why, Error::Damaged);
        return std::nullopt;
    }
    qsizetype pos = m_offsets.at(index);
    Record rec;
    if (!nextRecord(m_stream, &pos, &rec) || rec.type != kBof) {
        fail(why, Error::Damaged);
        return std::nullopt;
    }
    QList<Cell> cells;
    // A formula whose value is a text: the text follows in a STRING record.
    std::optional<Cell> pendingText;
    while (nextRecord(m_stream, &pos, &rec)) {
        Reader r(rec);
        if (rec.type == kEof)
            return cells;
        if (rec.type == kString) {
            if (pendingText) {
                pendingText->text = r.string();
                cells << *pendingText;
                pendingText.reset();
            }
            continue;
        }
        switch (rec.type) {
        case kLabelSst: {
            const int row = r.u16(), col = r.u16(), xf = r.u16();
            const quint32 i = r.u32();
            if (r.ok())
                cells << textCell(row, col, xf, m_strings.value(qsizetype(i)));
            break;
        }
        case kLabel:
        case kRString: {
            const int row = r.u16(), col = r.u16(), xf = r.u16();
            const QString text = r.string();
            if (r.ok())
                cells << textCell(row, col, xf, text);
            break;
        }
        case kNumber: {
            const int row = r.u16(), col = r.u16(), xf = r.u16();
            const double v = r.f64();
            if (r.ok())
                cells << numberCell(row, col, xf, v);
            break;
        }
        case kRk: {
            const int row = r.u16(), col = r.u16(), xf = r.u16();
            const quint32 rk = r.u32();
            if (r.ok())
                cells << numberCell(row, col, xf, rkValue(rk));
            break;
        }
        case kMulRk: {
            const QByteArray &d = rec.data();
            if (d.size() < 6)
                break;
            const int row = u16At(d, 0), first = u16At(d, 2);
            const int n = int((d.size() - 6) / 6);
            for (int i = 0; i < n; ++i)
                cells << numberCell(row, first + i, u16At(d, 4 + 6 * i), rkValue(u32At(d, 6 + 6 * i)));
            break;
        }
        case kBoolErr: {
            const int row = r.u16(), col = r.u16(), xf = r.u16();
            const quint8 value = r.u8(), isError = r.u8();
            if (r.ok())
                cells << textCell(row, col, xf,
                                  isError ? errorText(value)
                                          : value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            break;
        }
        case kFormula: {
            const QByteArray &d = rec.data();
            if (d.size() < 14)
                break;
            const int row = u16At(d, 0), col = u16At(d, 2), xf = u16At(d, 4);
            if (quint8(d.at(12)) == 0xFF && quint8(d.at(13)) == 0xFF) {
                switch (quint8(d.at(6))) {
                case 0: pendingText = textCell(row, col, xf, QString()); break;
                case 1: cells << textCell(row, col, xf, d.at(8) ? QStringLiteral("TRUE") : QStringLiteral("FALSE")); break;
                case 2: cells << textCell(row, col, xf, errorText(quint8(d.at(8)))); break;
                default: break;   // an empty text
                }
            } else {
                double v;
                std::memcpy(&v, d.constData() + 6, sizeof v);
                cells << numberCell(row, col, xf, v);
            }
            break;
        }
        default:
            break;
        }
    }
    fail(why, Error::Damaged);   // the sheet's end is missing
    return std::nullopt;
}

int Workbook::numberFormat(int xf, QString *code) const
{
    const int id = m_xfFormats.value(xf, 0);
    if (m_formatCodes.contains(id)) {
        *code = m_formatCodes.value(id);
        return -1;
    }
    code->clear();
    return id;
}

} // namespace tavrin::xls
