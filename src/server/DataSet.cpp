#include "server/DataSet.h"

namespace tavrin {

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
    m_rows.clear();
    m_visible.clear();
    m_filter = nullptr;
    m_cursor = -1;
    m_eof = m_bof = true;
}

void DataSet::setFields(const QList<Field> &fields)
{
    clear();
    m_fields = fields;
    m_active = true;
}

void DataSet::addField(const QString &name, FieldType type)
{
    m_fields.append(Field{name, type});
    m_active = true;
    for (Row &r : m_rows)
        r.append(QVariant());
}

int DataSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DataSet::appendRow(const Row &row)
{
    appendRow(Row(row));
}

void DataSet::appendRow(Row &&row)
{
    Row r = std::move(row);
    while (r.size() < m_fields.size())
        r.append(QVariant());
    if (r.size() > m_fields.size())
        r.resize(m_fields.size());
    m_rows.append(r);
    const int raw = int(m_rows.size()) - 1;
    if (m_filter) {
        if (m_filter(*this, raw))
            m_visible.append(raw);
    }
    if (m_cursor < 0 && recordCount() > 0) {
        m_cursor = 0;
        m_eof = m_bof = false;
    }
}

void DataSet::removeRow(int rawRow)
{
    if (rawRow < 0 || rawRow >= m_rows.size())
        return;
    m_rows.removeAt(rawRow);
    rebuildVisible();
    fixCursor();
}

QVariant DataSet::rawValue(int rawRow, int col) const
{
    if (rawRow < 0 || rawRow >= m_rows.size() || col < 0 || col >= m_fields.size())
        return QVariant();
    return m_rows[rawRow].value(col);
}

void DataSet::setRawValue(int rawRow, int col, const QVariant &v)
{
    if (rawRow < 0 || rawRow >= m_rows.size() || col < 0 || col >= m_fields.size())
        return;
    m_rows[rawRow][col] = v;
}

int DataSet::recordCount() const
{
    return m_filter ? int(m_visible.size()) : int(m_rows.size());
}

int DataSet::rawIndex(int record) const
{
    if (record < 0 || record >= recordCount())
        return -1;
    return m_filter ? m_visible[record] : record;
}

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
    return valueToText(value(field));
}

qint64 DataSet::asInt(const QString &field) const
{
    const QVariant v = value(field);
    bool ok = false;
    qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    const double d = valueToText(v).trimmed().toDouble(&ok);
    return ok ? qint64(d) : 0;
}

double DataSet::asFloat(const QString &field) const
{
    bool ok = false;
    const double d = valueToText(value(field)).remove(QLatin1Char(',')).trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

QByteArray DataSet::asBytes(const QString &field) const
{
    const QVariant v = value(field);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return valueToText(v).toUtf8();
}

bool DataSet::isNull(const QString &field) const
{
    const QVariant v = value(field);
    return !v.isValid() || v.isNull();
}

bool DataSet::setValue(const QString &field, const QVariant &v)
{
    const int col = fieldIndex(field);
    const int raw = rawIndex(m_cursor);
    if (col < 0 || raw < 0)
        return false;
    m_rows[raw][col] = v;
    return true;
}

QVariant DataSet::valueAt(int record, const QString &field) const
{
    return rawValue(rawIndex(record), fieldIndex(field));
}

QString DataSet::textAt(int record, const QString &field) const
{
    return valueToText(valueAt(record, field));
}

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

bool DataSet::locate(const QString &field, const QVariant &value, bool caseInsensitive, bool partialKey)
{
    const int col = fieldIndex(field);
    if (col < 0)
        return false;
    const QString wanted = valueToText(value);
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int rec = 0; rec < recordCount(); ++rec) {
        const QString have = valueToText(rawValue(rawIndex(rec), col));
        const bool hit = partialKey ? have.startsWith(wanted, cs) : have.compare(wanted, cs) == 0;
        if (hit) {
            setRecNo(rec);
            return true;
        }
    }
    return false;
}

void DataSet::rebuildVisible()
{
    m_visible.clear();
    if (!m_filter)
        return;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_filter(*this, i))
            m_visible.append(i);
}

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
