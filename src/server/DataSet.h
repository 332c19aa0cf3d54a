#pragma once
// In-memory result set standing in for a client dataset: named, typed columns, rows of values,
// a cursor over the visible rows, a filter, locate. Copies are cheap (the storage is implicitly
// shared) and independent, so a background thread takes its own copy and never touches the source data set.
//
// Storage is compact: every cell is one 8-byte slot in a row-major array beside a one-byte kind;
// integers and reals sit in the slot, texts and blobs are ranges of one shared byte buffer (texts
// as UTF-8), and any other value type (rare: a date from a report) sits in a side list. Values are
// handed out as QVariant only when asked for, so a 10,000-row reply costs no allocation per cell.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <functional>

namespace tavrin {

enum class FieldType { Integer, Float, Text, Blob, Boolean, DateTime, Unknown };

struct Field {
    QString name;
    FieldType type = FieldType::Text;
};

QString fieldTypeName(FieldType t);
FieldType fieldTypeFromName(const QString &name);

class DataSet {
public:
    using Row = QVariantList;
    using Predicate = std::function<bool(const DataSet &, int row)>;

    DataSet();
    ~DataSet();
    DataSet(const DataSet &other);
    DataSet(DataSet &&other) noexcept;
    DataSet &operator=(const DataSet &other);
    DataSet &operator=(DataSet &&other) noexcept;

    // Structure and content.
    void clear();                       // no columns, no rows, no filter
    void setFields(const QList<Field> &fields);
    void addField(const QString &name, FieldType type = FieldType::Text);
    const QList<Field> &fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    int fieldIndex(const QString &name) const;   // case-insensitive, -1 when absent
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    QString fieldName(int col) const { return m_fields.value(col).name; }
    void appendRow(const Row &row);     // padded or cut to the column count
    void appendRow(Row &&row);
    // Room for n rows and textBytes bytes of texts and blobs.
    void reserveRows(int n, qsizetype textBytes = 0);

    // Appending a row cell by cell without a QVariant (the transport's decoders): cells go in
    // column order, texts as UTF-8; endRow() pads a short row with nulls, and cells beyond the
    // last column are dropped.
    void appendNullCell();
    void appendIntegerCell(qint64 v);
    void appendRealCell(double v);
    void appendBoolCell(bool v);
    void appendTextCell(const char *utf8, qsizetype size);
    void appendTextCell(QStringView text);
    void appendBlobCell(const char *bytes, qsizetype size);
    void endRow();
    // Gives back spare capacity once filling is done.
    void squeeze();

    // Open state: a dataset that was given columns is open; close() empties it and marks it
    // closed (the master-data caches are used only while open).
    bool isActive() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    void close() { clear(); m_active = false; }
    void removeRow(int rawRow);
    int rawRowCount() const { return m_rowCount; }   // every row, filter ignored
    Row rawRow(int rawRow) const;                    // the row's values (empty when out of range)
    QVariant rawValue(int rawRow, int col) const;
    void setRawValue(int rawRow, int col, const QVariant &v);
    // The value as its column's type has it: in an integer or float column, a real that came as
    // the exact text the data server writes for it (15 significant digits) is a number; every
    // other cell is rawValue(). What the grids show (rawValue, text) stays as it is.
    QVariant typedValue(int rawRow, int col) const;

    // One cell read in place, without building a QVariant, for scans over many rows. Integer holds
    // an integer of either width; Other is any further type (read it with rawValue()). The bytes
    // stay valid until the data set is changed.
    struct CellView {
        enum Kind : quint8 { Null, Integer, Real, Boolean, Text, Bytes, Other };
        Kind kind = Null;
        qint64 integer = 0;    // Integer; Boolean as 0 or 1
        double real = 0;       // Real
        QByteArrayView bytes;  // Text (UTF-8), Bytes
    };
    CellView cellView(int rawRow, int col) const;   // Null when out of range

    // Visible records (after the filter).
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int rawIndex(int record) const;     // raw row of a visible record, -1 when out of range

    // Cursor over the visible records. Empty set: eof() and bof() are both true.
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recNo() const { return m_cursor; }   // 0-based visible record, -1 when empty
    bool setRecNo(int record);

    // Values of the current record. Unknown fields give an invalid QVariant / empty text.
    QVariant value(const QString &field) const;
    QVariant value(int col) const;
    QString text(const QString &field) const;   // null → "", reals at 15 significant digits
    qint64 asInt(const QString &field) const;   // text is parsed; anything unparsable → 0
    double asFloat(const QString &field) const;
    QByteArray asBytes(const QString &field) const;
    bool isNull(const QString &field) const;
    bool setValue(const QString &field, const QVariant &v);   // edits the current record

    // Value of a visible record.
    QVariant valueAt(int record, const QString &field) const;
    QString textAt(int record, const QString &field) const;

    // Filter: a predicate over raw rows; the cursor goes to the first visible record.
    void setFilter(Predicate p);
    void clearFilter();
    bool isFiltered() const { return bool(m_filter); }

    // Moves the cursor to the first visible record whose field equals value (as text);
    // false leaves the cursor where it was.
    bool locate(const QString &field, const QVariant &value, bool caseInsensitive = false,
                bool partialKey = false);

    static QString valueToText(const QVariant &v);

private:
    enum Kind : quint8 { Null, Int64, Int32, Real, Bool, Text, Blob, Other };
    union Cell {
        qint64 i;
        double d;
        struct {
            quint32 offset;   // into the byte buffer (Text, Blob) or the side list (Other)
            quint32 size;
        } ref;
    };
    static_assert(sizeof(Cell) == 8);
    struct Storage;   // cells, kinds, bytes and side list; shared between copies until written
    Storage &store(); // for writing: created on first use, detached from copies

    qsizetype slot(int rawRow, int col) const;   // -1 when out of range
    Cell bytesCell(Storage &s, const char *p, qsizetype n);
    Cell makeCell(Storage &s, const QVariant &v, Kind *kind);
    void putCell(Kind kind, Cell cell);           // into the row being appended
    void storeRow(const Row &row);
    void rowAppended();
    void writeCell(qsizetype at, const QVariant &v);
    void reclaimBytes(Storage &s);
    QVariant cellValue(qsizetype at) const;
    QString cellText(qsizetype at) const;
    void rebuildVisible();
    void fixCursor();

    QList<Field> m_fields;
    QSharedDataPointer<Storage> d;   // null while nothing was stored
    int m_rowCount = 0;
    int m_pending = 0;          // cells of the row being appended cell by cell
    QList<int> m_visible;       // raw indexes when filtered
    Predicate m_filter;
    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_active = false;
};

} // namespace tavrin
