#pragma once
// In-memory result set standing in for a client dataset: named, typed columns, rows of values,
// a cursor over the visible rows, a filter, locate. Copies are cheap (rows are implicitly shared)
// and independent, so a background thread takes its own copy and never touches the original.
#include <QByteArray>
#include <QList>
#include <QString>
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

    DataSet() = default;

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
    void reserveRows(int n) { m_rows.reserve(n); }

    // Open state: a dataset that was given columns is open; close() empties it and marks it
    // closed (the master-data caches are used only while open).
    bool isActive() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    void close() { clear(); m_active = false; }
    void removeRow(int rawRow);
    int rawRowCount() const { return int(m_rows.size()); }   // every row, filter ignored
    const Row &rawRow(int rawRow) const { return m_rows.at(rawRow); }
    QVariant rawValue(int rawRow, int col) const;
    void setRawValue(int rawRow, int col, const QVariant &v);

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
    void rebuildVisible();
    void fixCursor();

    QList<Field> m_fields;
    QList<Row> m_rows;
    QList<int> m_visible;       // raw indexes when filtered
    Predicate m_filter;
    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_active = false;
};

} // namespace tavrin
