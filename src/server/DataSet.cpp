/*
 * Holds a table as flat, row-major arrays together with a cursor over it. Each cell is a
 * fixed-size Cell with a one-byte kind beside it. Texts and blobs share one byte buffer and are
 * addressed by offset and size, while values of other types go in a QVariant list. Rows are built
 * either cell by cell (the append…Cell calls, then endRow) or whole (appendRow). An optional
 * filter maps record numbers to raw rows, and navigation, reads and writes go through the current
 * record. Large buffers that go away are kept per thread for the next large set.
 */
#include "server/DataSet.h"
#include "server/HugePages.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace tavrin {

namespace {

// A growable array of plain values in one malloc'd block: growing and shrinking go through
// realloc, which for large blocks remaps pages instead of copying them.
template <typename T>
class PodBuffer {
    // Growth goes through realloc and copies use memcpy, both of which move elements bytewise, so
    // only trivially copyable types are allowed.
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodBuffer() = default;
    // Copying allocates just the source's size, not its capacity.
    PodBuffer(const PodBuffer &o) { append(o.m_data, o.m_size); }
    PodBuffer(PodBuffer &&o) noexcept { swap(o); }
    PodBuffer &operator=(const PodBuffer &o)
    {
        if (this != &o) {
            // The size is reset before appending, so the existing block is reused when it is large
            // enough.
            m_size = 0;
            append(o.m_data, o.m_size);
        }
        return *this;
    }
    PodBuffer &operator=(PodBuffer &&o) noexcept
    {
        // The old buffer ends up in the temporary and is freed with it, and o is left empty.
        PodBuffer(std::move(o)).swap(*this);
        return *this;
    }
    ~PodBuffer() { std::free(m_data); }
    void swap(PodBuffer &o) noexcept
    {
        std::swap(m_data, o.m_data);
        std::swap(m_size, o.m_size);
        std::swap(m_capacity, o.m_capacity);
    }

    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return m_capacity; }
    const T *data() const { return m_data; }
    T *data() { return m_data; }
    const T &operator[](qsizetype i) const { return m_data[i]; }
    T &operator[](qsizetype i) { return m_data[i]; }

    void push_back(const T &v)
    {
        if (m_size == m_capacity)
            grow(m_size + 1);
        m_data[m_size++] = v;
    }
    void append(const T *p, qsizetype n)
    {
        if (n <= 0)
            return;
        if (m_size + n > m_capacity)
            grow(m_size + n);
        std::memcpy(m_data + m_size, p, size_t(n) * sizeof(T));
        m_size += n;
    }
    void reserve(qsizetype n)
    {
        if (n <= m_capacity)
            return;
        if (m_size == 0 && m_data) {   // nothing to keep: a fresh block rather than a copy of the old one
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
        }
        setCapacity(n);
    }
    // There is no bounds check; callers keep from + n within size.
    void erase(qsizetype from, qsizetype n)
    {
        std::memmove(m_data + from, m_data + from + n, size_t(m_size - from - n) * sizeof(T));
        m_size -= n;
    }
    void clear() { m_size = 0; }
    void squeeze()
    {
        if (m_capacity > m_size)
            setCapacity(m_size);
    }

private:
    // Grows to double the capacity, but at least 16 and at least needed. A full buffer of 16 grows
    // to 32, and appending 100 to an empty buffer gives exactly 100.
    void grow(qsizetype needed) { setCapacity(qMax(needed, qMax<qsizetype>(16, m_capacity * 2))); }
    void setCapacity(qsizetype n)
    {
        // Capacity 0 frees the block. A realloc failure throws bad_alloc and leaves the old block
        // and capacity untouched.
        if (n == 0) {
            std::free(m_data);
            m_data = nullptr;
        } else {
            T *p = static_cast<T *>(std::realloc(m_data, size_t(n) * sizeof(T)));
            if (!p)
                throw std::bad_alloc();
            if (n > m_capacity)
                adviseHugePages(p + m_size, size_t(n - m_size) * sizeof(T));   // the part not yet filled
            m_data = p;
        }
        m_capacity = n;
    }

    T *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

} // namespace

// A copy of a storage duplicates every buffer and the QVariant list.
struct DataSet::Storage : QSharedData {
    PodBuffer<Cell> cells;      // row-major, fieldCount() per row
    PodBuffer<quint8> kinds;    // one Kind per cell
    PodBuffer<char> bytes;      // texts (UTF-8) and blobs
    QList<QVariant> others;     // values of any other type
    qsizetype deadBytes = 0;    // bytes of replaced texts and blobs, reclaimed when they dominate

    Storage() = default;
    Storage(const Storage &) = default;
    ~Storage();
    // A size estimate of nine bytes per cell slot plus the byte buffer's capacity; it decides
    // whether buffers are worth keeping as the spare.
    qsizetype capacityBytes() const { return cells.capacity() * 9 + bytes.capacity(); }
    // Takes the thread's spare buffers when they are empty here and the result set is large.
    void reuseSpare(qsizetype cellCount, qsizetype textBytes);

    // The buffers of the thread's last large result set that went away, kept for its next one: a
    // large reply then fills pages that are already mapped instead of fresh ones from the system,
    // whose first touch costs more than the filling. At most one set per thread, up to kSpareMax.
    struct Spare {
        PodBuffer<Cell> cells;
        PodBuffer<quint8> kinds;
        PodBuffer<char> bytes;
    };
    static constexpr qsizetype kSpareMin = 64 * 1024;
    static constexpr qsizetype kSpareMax = 64 * 1024 * 1024;
    static Spare *spare();
};

namespace {
// Trivially destructible, so they can be read at any time; the owner frees the spare at the
// thread's end, after which nothing is kept.
thread_local void *t_spare = nullptr;
// Set once the owner has run. From then on spare() returns null, so a storage destroyed later in
// the thread's teardown cannot create a spare that nothing would free.
thread_local bool t_spareGone = false;
struct SpareOwner {
    // Set when a spare is first made; the destructor calls it to delete the Spare through the
    // untyped pointer.
    void (*release)(void *) = nullptr;
    ~SpareOwner()
    {
        if (release && t_spare)
            release(t_spare);
        t_spare = nullptr;
        t_spareGone = true;
    }
};
thread_local SpareOwner t_spareOwner;
} // namespace

// Creates the thread's spare lazily on first use.
DataSet::Storage::Spare *DataSet::Storage::spare()
{
    if (t_spareGone)
        return nullptr;
    if (!t_spare) {
        t_spare = new Spare;
        t_spareOwner.release = [](void *p) { delete static_cast<Spare *>(p); };
    }
    return static_cast<Spare *>(t_spare);
}

// Offers this storage's buffers to the thread's spare, only for sets whose estimate is between 64
// KiB and 64 MiB and larger than what the spare holds. For example, 100,000 cell slots plus 1 MB
// of byte capacity estimates 1.9 MB, which replaces a smaller spare.
DataSet::Storage::~Storage()
{
    const qsizetype mine = capacityBytes();
    if (mine < kSpareMin || mine > kSpareMax)
        return;
    Spare *sp = spare();
    if (!sp || sp->cells.capacity() * 9 + sp->bytes.capacity() >= mine)
        return;
    // Keeps the larger set; the smaller one is freed with this storage.
    sp->cells.swap(cells);
    sp->kinds.swap(kinds);
    sp->bytes.swap(bytes);
    // Clearing sets the sizes to zero but keeps the capacity, so the next set fills blocks that
    // are already allocated.
    sp->cells.clear();
    sp->kinds.clear();
    sp->bytes.clear();
}

// Runs only for a set estimated at 64 KiB or more that is being built into empty buffers whose
// cell capacity falls short. This storage's own small buffers go to the spare in exchange, and the
// reserve calls that follow grow the taken buffers if they are still too small.
void DataSet::Storage::reuseSpare(qsizetype cellCount, qsizetype textBytes)
{
    if (cellCount * 9 + textBytes < kSpareMin || cells.size() || kinds.size() || bytes.size()
        || cells.capacity() >= cellCount)
        return;
    Spare *sp = spare();
    if (!sp || sp->cells.capacity() == 0)
        return;
    cells.swap(sp->cells);
    kinds.swap(sp->kinds);
    bytes.swap(sp->bytes);
}

DataSet::DataSet() = default;
DataSet::~DataSet() = default;

DataSet::Storage &DataSet::store()
{
    if (!d)
        d = new Storage;
    return *d;   // detached from copies
}
DataSet::DataSet(const DataSet &other) = default;
DataSet &DataSet::operator=(const DataSet &other) = default;

// The source is left reading as an empty set, with no rows, no cursor and both ends reached.
DataSet::DataSet(DataSet &&other) noexcept
    : m_fields(std::move(other.m_fields)), d(std::move(other.d)), m_rowCount(other.m_rowCount),
      m_pending(other.m_pending), m_visible(std::move(other.m_visible)), m_filter(std::move(other.m_filter)),
      m_cursor(other.m_cursor), m_eof(other.m_eof), m_bof(other.m_bof), m_active(other.m_active)
{
    other.m_rowCount = 0;
    other.m_pending = 0;
    other.m_cursor = -1;
    other.m_eof = other.m_bof = true;
}

DataSet &DataSet::operator=(DataSet &&other) noexcept
{
    if (this != &other) {
        m_fields = std::move(other.m_fields);
        // Swapping hands this object's old storage to the source, which releases it along with
        // itself.
        d.swap(other.d);
        m_rowCount = other.m_rowCount;
        m_pending = other.m_pending;
        m_visible = std::move(other.m_visible);
        m_filter = std::move(other.m_filter);
        m_cursor = other.m_cursor;
        m_eof = other.m_eof;
        m_bof = other.m_bof;
        m_active = other.m_active;
        other.m_rowCount = 0;
        other.m_pending = 0;
        other.m_cursor = -1;
        other.m_eof = other.m_bof = true;
    }
    return *this;
}

QString fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::Integer: return QStringLiteral("integer");
    case FieldType::Float: return QStringLiteral("float");
    case FieldType::Text: return QStringLiteral("text");
    case FieldType::Blob: return QStringLiteral("blob");
    case FieldType::Boolean: return QStringLiteral("boolean");
    case FieldType::DateTime: return QStringLiteral("datetime");
    case FieldType::Unknown: break;
    }
    return QStringLiteral("unknown");
}

FieldType fieldTypeFromName(const QString &name)
{
    const QString n = name.toLower();
    if (n == u"integer") return FieldType::Integer;
    if (n == u"float") return FieldType::Float;
    if (n == u"text") return FieldType::Text;
    if (n == u"blob") return FieldType::Blob;
    if (n == u"boolean") return FieldType::Boolean;
    if (n == u"datetime") return FieldType::DateTime;
    return FieldType::Unknown;
}

// Gives the text form used for display, comparisons and fallbacks. Reals get 15 significant digits
// (1e20 gives "1e+20"), booleans become "True" or "False", and byte arrays are read as UTF-8. An
// invalid or null value gives an empty string.
QString DataSet::valueToText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

void DataSet::clear()
{
    m_fields.clear();
    d.reset();
    m_rowCount = 0;
    m_pending = 0;
    m_visible.clear();
    m_filter = nullptr;
    m_cursor = -1;
    m_eof = m_bof = true;
}

// Replacing the fields drops all rows, the filter and the cursor, then marks the set active.
void DataSet::setFields(const QList<Field> &fields)
{
    clear();
    m_fields = fields;
    m_active = true;
}

// Rows already stored are rebuilt with one null cell at the end of each row; with 2 rows of 2
// cells, [a b c d] becomes [a b N c d N].
void DataSet::addField(const QString &name, FieldType type)
{
    const qsizetype width = m_fields.size();
    m_fields.append(Field{name, type});
    m_active = true;
    if (m_rowCount == 0)
        return;
    // Each row gains a null cell at its end.
    Storage &s = store();
    PodBuffer<Cell> cells;
    PodBuffer<quint8> kinds;
    cells.reserve(s.cells.size() + m_rowCount);
    kinds.reserve(s.kinds.size() + m_rowCount);
    for (int r = 0; r < m_rowCount; ++r) {
        cells.append(s.cells.data() + r * width, width);
        kinds.append(s.kinds.data() + r * width, width);
        cells.push_back(Cell{0});
        kinds.push_back(Null);
    }
    s.cells = std::move(cells);
    s.kinds = std::move(kinds);
}

// Returns the first match ignoring case, found by a linear scan. It returns -1 when no field has
// the name, and every accessor below turns that into a null or empty read.
int DataSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Called before filling n rows. The thread's spare is tried first, then the buffers are reserved
// for n times the field count cells and textBytes bytes.
void DataSet::reserveRows(int n, qsizetype textBytes)
{
    Storage &s = store();
    const qsizetype cells = qsizetype(n) * m_fields.size();
    s.reuseSpare(cells, textBytes);
    s.cells.reserve(cells);
    s.kinds.reserve(cells);
    s.bytes.reserve(textBytes);
}

DataSet::Cell DataSet::bytesCell(Storage &s, const char *p, qsizetype n)
{
    // Offsets and sizes are 32-bit, so the byte buffer stops at 4 GiB; past that the call throws
    // and stores nothing.
    if (quint64(s.bytes.size()) + quint64(n) > 0xffffffffu)
        throw std::length_error("a data set holds at most 4 GiB of texts and blobs");
    Cell c;
    c.ref.offset = quint32(s.bytes.size());
    c.ref.size = quint32(n);
    s.bytes.append(p, n);
    return c;
}

// Int and LongLong, double, bool, string and byte array values get compact cells, with strings
// stored as UTF-8. An invalid QVariant becomes Null.
DataSet::Cell DataSet::makeCell(Storage &s, const QVariant &v, Kind *kind)
{
    Cell c{0};
    if (!v.isValid()) {
        *kind = Null;
        return c;
    }
    if (!v.isNull()) {
        switch (v.typeId()) {
        case QMetaType::LongLong: *kind = Int64; c.i = v.toLongLong(); return c;
        case QMetaType::Int: *kind = Int32; c.i = v.toInt(); return c;
        case QMetaType::Double: *kind = Real; c.d = v.toDouble(); return c;
        case QMetaType::Bool: *kind = Bool; c.i = v.toBool() ? 1 : 0; return c;
        case QMetaType::QString: {
            const QByteArray u = v.toString().toUtf8();
            *kind = Text;
            return bytesCell(s, u.constData(), u.size());
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            *kind = Blob;
            return bytesCell(s, b.constData(), b.size());
        }
        default: break;
        }
    }
    // Any other type (and a typed null) is kept as it came.
    *kind = Other;
    // For the Other kind, offset is the index into others.
    c.ref.offset = quint32(s.others.size());
    c.ref.size = 0;
    s.others.append(v);
    return c;
}

// m_pending counts the cells of the row being built.
void DataSet::putCell(Kind kind, Cell cell)
{
    Storage &s = store();
    s.cells.push_back(cell);
    s.kinds.push_back(kind);
    ++m_pending;
}

void DataSet::appendNullCell()
{
    // Cells beyond the field count are dropped, here and in each append…Cell below.
    if (m_pending < m_fields.size())
        putCell(Null, Cell{0});
}

void DataSet::appendIntegerCell(qint64 v)
{
    if (m_pending < m_fields.size()) {
        Cell c;
        c.i = v;
        putCell(Int64, c);
    }
}

void DataSet::appendRealCell(double v)
{
    if (m_pending < m_fields.size()) {
        Cell c;
        c.d = v;
        putCell(Real, c);
    }
}

void DataSet::appendBoolCell(bool v)
{
    if (m_pending < m_fields.size()) {
        Cell c;
        c.i = v ? 1 : 0;
        putCell(Bool, c);
    }
}

void DataSet::appendTextCell(const char *utf8, qsizetype size)
{
    if (m_pending < m_fields.size())
        putCell(Text, bytesCell(store(), utf8, size));
}

void DataSet::appendTextCell(QStringView text)
{
    if (m_pending < m_fields.size()) {
        const QByteArray u = text.toUtf8();
        putCell(Text, bytesCell(store(), u.constData(), u.size()));
    }
}

void DataSet::appendBlobCell(const char *bytes, qsizetype size)
{
    if (m_pending < m_fields.size())
        putCell(Blob, bytesCell(store(), bytes, size));
}

// Pads the unfilled fields with nulls; for example, two cells given for three fields adds one
// null. It then counts the row and lets the filter and cursor see it.
void DataSet::endRow()
{
    while (m_pending < m_fields.size())
        putCell(Null, Cell{0});
    m_pending = 0;
    ++m_rowCount;
    rowAppended();
}

void DataSet::squeeze()
{
    Storage &s = store();
    s.cells.squeeze();
    s.kinds.squeeze();
    s.bytes.squeeze();
}

// Values beyond the field count are dropped, and missing ones are stored as null.
void DataSet::storeRow(const Row &row)
{
    const int width = int(m_fields.size());
    Storage &s = store();
    for (int i = 0; i < width; ++i) {
        Kind k;
        const Cell c = makeCell(s, i < row.size() ? row.at(i) : QVariant(), &k);
        s.cells.push_back(c);
        s.kinds.push_back(k);
    }
    m_pending = 0;
    ++m_rowCount;
    rowAppended();
}

// In a filtered set, the new raw row is listed only if the filter accepts it. The cursor moves to
// the first record as soon as one becomes visible, so reads work right after filling without
// calling first().
void DataSet::rowAppended()
{
    const int raw = m_rowCount - 1;
    if (m_filter) {
        if (m_filter(*this, raw))
            m_visible.append(raw);
    }
    if (m_cursor < 0 && recordCount() > 0) {
        m_cursor = 0;
        m_eof = m_bof = false;
    }
}

void DataSet::appendRow(const Row &row)
{
    storeRow(row);
}

void DataSet::appendRow(Row &&row)
{
    // Takes the row by const reference, just like the copying overload.
    storeRow(row);
}

// The row's text and blob bytes are counted as dead and may be reclaimed, while its Other values
// remain in others. Because later record numbers shift, the visible list is rebuilt and the cursor
// clamped.
void DataSet::removeRow(int rawRow)
{
    if (rawRow < 0 || rawRow >= m_rowCount)
        return;
    Storage &s = store();
    const qsizetype width = m_fields.size();
    const qsizetype from = qsizetype(rawRow) * width;
    for (qsizetype i = from; i < from + width; ++i)
        if (s.kinds[i] == Text || s.kinds[i] == Blob)
            s.deadBytes += s.cells[i].ref.size;
    s.cells.erase(from, width);
    s.kinds.erase(from, width);
    --m_rowCount;
    reclaimBytes(s);
    rebuildVisible();
    fixCursor();
}

// Returns the flat index of a cell, or -1 for any row or column out of range; reading at -1 gives
// a null or empty result.
qsizetype DataSet::slot(int rawRow, int col) const
{
    if (rawRow < 0 || rawRow >= m_rowCount || col < 0 || col >= m_fields.size())
        return -1;
    return qsizetype(rawRow) * m_fields.size() + col;
}

// A non-negative at only comes from slot on an existing row, so the storage exists.
QVariant DataSet::cellValue(qsizetype at) const
{
    if (at < 0)
        return QVariant();
    const Storage &s = *d;
    const Cell c = s.cells[at];
    switch (Kind(s.kinds[at])) {
    case Int64: return QVariant(qint64(c.i));
    case Int32: return QVariant(int(c.i));
    case Real: return QVariant(c.d);
    case Bool: return QVariant(c.i != 0);
    case Text: return QString::fromUtf8(s.bytes.data() + c.ref.offset, c.ref.size);
    case Blob: return QByteArray(s.bytes.data() + c.ref.offset, c.ref.size);
    case Other: return s.others.at(c.ref.offset);
    case Null: break;
    }
    return QVariant();
}

// Blobs are read as UTF-8 text, and Other values go through valueToText.
QString DataSet::cellText(qsizetype at) const
{
    if (at < 0)
        return QString();
    const Storage &s = *d;
    const Cell c = s.cells[at];
    switch (Kind(s.kinds[at])) {
    case Int64: return QString::number(c.i);
    case Int32: return QString::number(int(c.i));
    case Real: return QString::number(c.d, 'g', 15);
    case Bool: return c.i ? QStringLiteral("True") : QStringLiteral("False");
    case Text:
    case Blob: return QString::fromUtf8(s.bytes.data() + c.ref.offset, c.ref.size);
    case Other: return valueToText(s.others.at(c.ref.offset));
    case Null: break;
    }
    return QString();
}

DataSet::Row DataSet::rawRow(int rawRow) const
{
    Row row;
    if (rawRow < 0 || rawRow >= m_rowCount)
        return row;
    const qsizetype width = m_fields.size();
    row.reserve(width);
    for (qsizetype i = 0; i < width; ++i)
        row.append(cellValue(qsizetype(rawRow) * width + i));
    return row;
}

QVariant DataSet::rawValue(int rawRow, int col) const
{
    return cellValue(slot(rawRow, col));
}

// Works like rawValue, except that a text in a Float or Integer field becomes a double when it is
// exactly the 15-digit form of that number.
QVariant DataSet::typedValue(int rawRow, int col) const
{
    const qsizetype at = slot(rawRow, col);
    if (at < 0)
        return QVariant();
    const FieldType type = m_fields.at(col).type;
    if (d->kinds[at] == Text && (type == FieldType::Float || type == FieldType::Integer)) {
        // A real travels as its text with 15 significant digits: that exact text is the number.
        // Any other text (a code with leading zeros, a date, a word) stays a text.
        const Cell c = d->cells[at];
        const char *p = d->bytes.data() + c.ref.offset;
        const char *end = p + c.ref.size;
        double v = 0;
        const auto parsed = std::from_chars(p, end, v);
        // "0.1" parses and prints back as "0.1", so it returns 0.1, while "007" parses to 7 but
        // prints as "7", so it stays text. Texts of 32 bytes or more are not tried, since the
        // print buffer holds at most 31 characters.
        if (c.ref.size > 0 && c.ref.size < 32 && parsed.ec == std::errc() && parsed.ptr == end) {
            char again[32];
            const auto written = std::to_chars(again, again + sizeof again, v, std::chars_format::general, 15);
            if (written.ptr - again == qsizetype(c.ref.size) && std::memcmp(again, p, c.ref.size) == 0)
                return v;
        }
    }
    return cellValue(at);
}

// Text and Bytes views point into the byte buffer, so they stay valid only until the next change
// to the set, which may move or rebuild it. For Other, only the kind is reported.
DataSet::CellView DataSet::cellView(int rawRow, int col) const
{
    CellView v;
    const qsizetype at = slot(rawRow, col);
    if (at < 0)
        return v;
    const Storage &s = *d;
    const Cell c = s.cells[at];
    switch (Kind(s.kinds[at])) {
    case Int64:
    case Int32: v.kind = CellView::Integer; v.integer = c.i; break;
    case Real: v.kind = CellView::Real; v.real = c.d; break;
    case Bool: v.kind = CellView::Boolean; v.integer = c.i; break;
    case Text: v.kind = CellView::Text; v.bytes = QByteArrayView(s.bytes.data() + c.ref.offset, c.ref.size); break;
    case Blob: v.kind = CellView::Bytes; v.bytes = QByteArrayView(s.bytes.data() + c.ref.offset, c.ref.size); break;
    case Other: v.kind = CellView::Other; break;
    case Null: break;
    }
    return v;
}

// The replaced text or blob becomes dead bytes and the new one is appended at the end; a replaced
// Other value stays in others.
void DataSet::writeCell(qsizetype at, const QVariant &v)
{
    Storage &s = store();
    if (s.kinds[at] == Text || s.kinds[at] == Blob)
        s.deadBytes += s.cells[at].ref.size;
    Kind k;
    const Cell c = makeCell(s, v, &k);
    s.cells[at] = c;
    s.kinds[at] = k;
    reclaimBytes(s);
}

void DataSet::reclaimBytes(Storage &s)
{
    // Replaced and removed texts leave their bytes behind; once those are most of the buffer it
    // is rebuilt.
    if (s.deadBytes <= 65536 || s.deadBytes <= s.bytes.size() / 2)
        return;
    // For example, 200 KiB of bytes with 120 KiB dead is rebuilt to 80 KiB, while 60 KiB dead is
    // never enough whatever the total. Live ranges are copied in cell order and each offset is
    // rewritten.
    PodBuffer<char> bytes;
    bytes.reserve(s.bytes.size() - s.deadBytes);
    for (qsizetype i = 0; i < s.cells.size(); ++i) {
        if (s.kinds[i] != Text && s.kinds[i] != Blob)
            continue;
        Cell &c = s.cells[i];
        const quint32 offset = quint32(bytes.size());
        bytes.append(s.bytes.data() + c.ref.offset, c.ref.size);
        c.ref.offset = offset;
    }
    s.bytes = std::move(bytes);
    s.deadBytes = 0;
}

void DataSet::setRawValue(int rawRow, int col, const QVariant &v)
{
    const qsizetype at = slot(rawRow, col);
    if (at >= 0)
        writeCell(at, v);
}

// With a filter, records are the visible raw rows; without one, a record number and a raw row are
// the same.
int DataSet::recordCount() const
{
    return m_filter ? int(m_visible.size()) : m_rowCount;
}

int DataSet::rawIndex(int record) const
{
    if (record < 0 || record >= recordCount())
        return -1;
    return m_filter ? m_visible[record] : record;
}

// first sets bof and last sets eof even when records exist; on an empty set both leave the cursor
// at -1 with both flags set.
void DataSet::first()
{
    m_cursor = recordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = recordCount() == 0;
}

void DataSet::last()
{
    m_cursor = recordCount() - 1;
    m_eof = true;
    m_bof = recordCount() == 0;
}

// Stepping past the last record only sets eof, and the cursor stays on the last record; prior does
// the same with bof at the first.
void DataSet::next()
{
    if (m_cursor + 1 < recordCount()) {
        ++m_cursor;
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void DataSet::prior()
{
    if (m_cursor > 0) {
        --m_cursor;
        m_eof = false;
        m_bof = false;
    } else {
        m_bof = true;
    }
}

// A record out of range leaves the cursor and flags as they are and returns false.
bool DataSet::setRecNo(int record)
{
    if (record < 0 || record >= recordCount())
        return false;
    m_cursor = record;
    m_eof = m_bof = false;
    return true;
}

QVariant DataSet::value(int col) const
{
    return rawValue(rawIndex(m_cursor), col);
}

QVariant DataSet::value(const QString &field) const
{
    return value(fieldIndex(field));
}

QString DataSet::text(const QString &field) const
{
    return cellText(slot(rawIndex(m_cursor), fieldIndex(field)));
}

// Integer cells are read directly. Otherwise the value is converted as a whole integer, or failing
// that its text is read as a double and truncated, so "12.7" gives 12; anything else gives 0.
qint64 DataSet::asInt(const QString &field) const
{
    const qsizetype at = slot(rawIndex(m_cursor), fieldIndex(field));
    if (at >= 0 && (d->kinds[at] == Int64 || d->kinds[at] == Int32))
        return d->cells[at].i;
    const QVariant v = cellValue(at);
    bool ok = false;
    qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    const double d = valueToText(v).trimmed().toDouble(&ok);
    return ok ? qint64(d) : 0;
}

// Reads the text form with commas removed, so "1,234.5" gives 1234.5; an unreadable or null value
// gives 0.
double DataSet::asFloat(const QString &field) const
{
    bool ok = false;
    const double d = text(field).remove(QLatin1Char(',')).trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

// Blobs come back as stored, and so does a byte array kept as an Other value; anything else comes
// back as the UTF-8 of its text form.
QByteArray DataSet::asBytes(const QString &field) const
{
    const qsizetype at = slot(rawIndex(m_cursor), fieldIndex(field));
    if (at >= 0 && d->kinds[at] == Blob) {
        const Cell c = d->cells[at];
        return QByteArray(d->bytes.data() + c.ref.offset, c.ref.size);
    }
    const QVariant v = cellValue(at);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return valueToText(v).toUtf8();
}

// Also returns true when there is no current record or no such field.
bool DataSet::isNull(const QString &field) const
{
    const qsizetype at = slot(rawIndex(m_cursor), fieldIndex(field));
    if (at < 0 || d->kinds[at] == Null)
        return true;
    if (d->kinds[at] != Other)
        return false;
    const QVariant &v = d->others.at(d->cells[at].ref.offset);
    return !v.isValid() || v.isNull();
}

// Returns false and writes nothing when there is no current record or no such field.
bool DataSet::setValue(const QString &field, const QVariant &v)
{
    const qsizetype at = slot(rawIndex(m_cursor), fieldIndex(field));
    if (at < 0)
        return false;
    writeCell(at, v);
    return true;
}

QVariant DataSet::valueAt(int record, const QString &field) const
{
    return rawValue(rawIndex(record), fieldIndex(field));
}

QString DataSet::textAt(int record, const QString &field) const
{
    return cellText(slot(rawIndex(record), fieldIndex(field)));
}

// Setting or clearing the filter moves the cursor back to the first record.
void DataSet::setFilter(Predicate p)
{
    m_filter = std::move(p);
    rebuildVisible();
    first();
}

void DataSet::clearFilter()
{
    m_filter = nullptr;
    m_visible.clear();
    first();
}

// Compares text forms over the visible records only, either exactly or by prefix. The cursor moves
// to the first hit and stays put when nothing matches or the field is unknown.
bool DataSet::locate(const QString &field, const QVariant &value, bool caseInsensitive, bool partialKey)
{
    const int col = fieldIndex(field);
    if (col < 0)
        return false;
    const QString wanted = valueToText(value);
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int rec = 0; rec < recordCount(); ++rec) {
        const QString have = cellText(slot(rawIndex(rec), col));
        const bool hit = partialKey ? have.startsWith(wanted, cs) : have.compare(wanted, cs) == 0;
        if (hit) {
            setRecNo(rec);
            return true;
        }
    }
    return false;
}

// The filter is called with raw row numbers, once for each row.
void DataSet::rebuildVisible()
{
    m_visible.clear();
    if (!m_filter)
        return;
    for (int i = 0; i < m_rowCount; ++i)
        if (m_filter(*this, i))
            m_visible.append(i);
}

// Clamps the cursor after rows go away: a cursor past the end moves to the last record and keeps
// its flags.
void DataSet::fixCursor()
{
    if (recordCount() == 0) {
        m_cursor = -1;
        m_eof = m_bof = true;
    } else if (m_cursor >= recordCount()) {
        m_cursor = recordCount() - 1;
    } else if (m_cursor < 0) {
        m_cursor = 0;
        m_eof = m_bof = false;
    }
}

} // namespace tavrin
