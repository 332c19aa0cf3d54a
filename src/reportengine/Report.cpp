/*
 * The report's record store. A template comes from JSON text or from a file, and parsed files are
 * cached by absolute path, size and modification time. Record fields are laid out as the data
 * set's columns, then template fields, then computed fields. SetDataSet turns each data row into a
 * record: BeforePostRecord handlers may write through ReportField, then computed expressions run
 * in m_computedOrder. A record is either read in place from m_lastData or kept as a copy, and all
 * computed values sit in one flat array beside the records. First, Next and SetRecNo post any
 * pending edit before they move; Edit copies a record into m_buffer, and Post recomputes it and
 * stores it.
 */
#include "reportengine/Report.h"

#include <functional>
#include <numeric>

#include "reportengine/Expression.h"
#include "reportengine/Format.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

namespace tavrin {

using report::EvalContext;
using report::Expression;

namespace {

// Reads names from one row under construction and the parameters. Computed fields come from
// `computed` when given (the record's values beside its row), else from the row itself.
class RowContext : public EvalContext {
public:
    // Keeps references to the field map, row and parameters, so they must outlive the context. One
    // context is built for each computed-field evaluation.
    RowContext(const TGridppReport *report, const QHash<QString, int> &fields, const QVariantList &row,
               const QHash<QString, int> &params, const QList<QVariant> &paramValues, const QVariant *computed = nullptr,
               int computedStart = 0)
        : m_report(report), m_fields(fields), m_row(row), m_params(params), m_paramValues(paramValues),
          m_computed(computed), m_computedStart(computedStart) {}
    bool knows(const QString &lowerName) override { return m_report->KnowsName(lowerName); }
    // The data part read in place from row `rawRow` of `data`.
    void readFrom(const DataSet *data, int rawRow) { m_data = data; m_rawRow = rawRow; }
    // Records other than `self` (a running sum over the rows before it) are read through `other`.
    void readOthers(int self, std::function<QVariant(int, int)> other) { m_self = self; m_other = std::move(other); }
    QVariant value(const QString &lowerName) override
    {
        // Once readOthers is set, a field read for another record (row not equal to m_self) goes
        // through m_other, so a running sum sees records that are already stored.
        const int f = m_fields.value(lowerName, -1);
        if (f >= 0 && m_other && row >= 0 && row != m_self)
            return m_other(row, f);
        if (f >= 0) {
            // A computed field maps to m_computed by offset. With three data fields, computedStart
            // is 3 and field 4 reads m_computed[1].
            if (m_computed && f >= m_computedStart)
                return m_computed[f - m_computedStart];
            // QList::value returns a null QVariant past the row's end, so fields the row lacks
            // read as null.
            return m_data ? m_data->typedValue(m_rawRow, f) : m_row.value(f);
        }
        const int p = m_params.value(lowerName, -1);
        if (p >= 0)
            return m_paramValues.value(p);
        return QVariant();
    }

private:
    const TGridppReport *m_report;
    // References into the owning report's members; the context copies nothing.
    const QHash<QString, int> &m_fields;
    const QVariantList &m_row;
    const QHash<QString, int> &m_params;
    const QList<QVariant> &m_paramValues;
    const QVariant *m_computed;
    int m_computedStart;
    const DataSet *m_data = nullptr;
    int m_rawRow = -1;
    int m_self = -1;
    std::function<QVariant(int, int)> m_other;
};

// Reads names from the report's records (record `row`) and parameters.
class ReportContext : public EvalContext {
public:
    explicit ReportContext(const TGridppReport *r) : m_r(r) {}
    bool knows(const QString &lowerName) override
    {
        // Each name's answer is cached for the life of this context.
        auto it = m_known.constFind(lowerName);
        if (it == m_known.constEnd())
            it = m_known.insert(lowerName, m_r->KnowsName(lowerName));
        return *it;
    }
    QVariant value(const QString &lowerName) override
    {
        auto it = m_cache.constFind(lowerName);
        int code;
        if (it != m_cache.constEnd()) {
            code = *it;
        } else {
            // Cached codes: a field index is >= 0, a parameter is minus its one-based index,
            // ReportTitle is -999999, and -1000000 means unknown. Fields shadow parameters, and
            // parameters shadow ReportTitle.
            code = -1000000;
            const int f = m_r->FieldIndex(lowerName);
            if (f >= 0) {
                code = f;
            } else {
                const int p = m_r->ParameterIndex(lowerName);
                // ParameterIndex is one-based, so 0 means not found. A parameter at index 2 gets
                // code -3 and is read back as ParameterValueAt(2).
                if (p > 0)
                    code = -p;
                else if (lowerName == QLatin1String("reporttitle"))
                    code = -999999;
            }
            // Unknown names are cached too, so a field added after this context was made stays
            // unknown to it.
            m_cache.insert(lowerName, code);
        }
        if (code >= 0)
            return row >= 0 ? m_r->RecordValue(row, code) : QVariant();
        if (code == -999999)
            return m_r->Title();
        if (code > -1000000)
            return m_r->ParameterValueAt(-code - 1);
        return QVariant();
    }

private:
    const TGridppReport *m_r;
    QHash<QString, int> m_cache;
    QHash<QString, bool> m_known;
};

// A row of the data set with its values as the columns' types have them: money columns (reals,
// which the data server sends as their text) are numbers in expressions, totals and exports.
QVariantList typedRow(const DataSet &data, int raw)
{
    QVariantList row;
    row.reserve(data.fieldCount());
    for (int c = 0; c < data.fieldCount(); ++c)
        row.append(data.typedValue(raw, c));
    return row;
}

QVariant parameterDefault(const report::ParameterDef &p)
{
    // An empty default gives null. A "number" default that does not parse, such as "abc", stays as
    // text; other types keep their text.
    if (p.value.isEmpty())
        return QVariant();
    if (p.type == QLatin1String("number")) {
        bool ok = false;
        const double d = p.value.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(p.value);
    }
    return p.value;
}

} // namespace

// ---- ReportField / ReportParameter ----

QVariant ReportField::Value() const
{
    // Goes through currentValue, so during an edit or a post the value comes from the buffer, not
    // the stored record.
    return IsValid() ? m_report->currentValue(m_index) : QVariant();
}

bool ReportField::IsNull() const
{
    const QVariant v = Value();
    // An empty text also counts as null, so an empty string field is null.
    return !v.isValid() || v.isNull() || report::valueText(v).isEmpty();
}

qint64 ReportField::AsInteger() const
{
    const QVariant v = Value();
    bool ok = false;
    // Integers convert directly. Otherwise toNumber is used and the result is truncated toward
    // zero: "1,234.7" gives 1234, and a non-number gives 0.
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    const double d = report::toNumber(v, &ok);
    return ok ? qint64(d) : 0;
}

double ReportField::AsFloat() const { return report::toNumber(Value()); }

QString ReportField::AsString() const { return report::valueText(Value()); }

void ReportField::SetValue(const QVariant &v)
{
    if (IsValid())
        m_report->writeField(m_index, v);
}

QString ReportParameter::Name() const { return IsValid() ? m_report->m_params.at(m_index).name : QString(); }

QVariant ReportParameter::Value() const { return IsValid() ? m_report->m_paramValues.at(m_index) : QVariant(); }

QString ReportParameter::AsString() const { return report::valueText(Value()); }

void ReportParameter::SetAsString(const QString &v)
{
    if (IsValid())
        m_report->m_paramValues[m_index] = v;
}

void ReportParameter::SetAsDateTime(const QDateTime &v)
{
    if (!IsValid())
        return;
    // Dates travel as the program's fixed text form, so that expressions and comparisons agree.
    m_report->m_paramValues[m_index] = v.time() == QTime(0, 0)
                                           ? v.date().toString(QStringLiteral("yyyy-MM-dd"))
                                           : v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void ReportParameter::SetAsFloat(double v)
{
    if (IsValid())
        m_report->m_paramValues[m_index] = v;
}

// ---- TGridppReport ----

TGridppReport::TGridppReport(QObject *parent) : QObject(parent) {}

TGridppReport::~TGridppReport() = default;

namespace {

// Parsed template files, kept while a file keeps its size and time stamp.
struct ParsedFile {
    QDateTime modified;
    qint64 size = -1;
    report::ReportTemplate tpl;
    QStringList warnings;
};

QMutex &parsedLock()
{
    static QMutex m;
    return m;
}

QHash<QString, ParsedFile> &parsedFiles()
{
    static QHash<QString, ParsedFile> files;
    return files;
}

} // namespace

// The cache is keyed by absolute path and used only for existing regular files. The entry is
// copied under the lock, and the lock is released before useTemplate so that DataReset is emitted
// without holding it.
bool TGridppReport::LoadFromFile(const QString &path)
{
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath();
    if (info.isFile()) {
        QMutexLocker lock(&parsedLock());
        const auto it = parsedFiles().constFind(key);
        // Size and time stamp must both match; otherwise the file is parsed again and its entry is
        // replaced.
        if (it != parsedFiles().constEnd() && it->size == info.size() && it->modified == info.lastModified()) {
            const report::ReportTemplate t = it->tpl;
            const QStringList warnings = it->warnings;
            lock.unlock();
            return useTemplate(t, warnings);
        }
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A failed load clears the current template and data and emits DataReset, so the report is
        // left empty with m_error set.
        Clear();
        m_error = QStringLiteral("无法打开模板文件“%1”：%2").arg(path, f.errorString());
        return false;
    }
    report::ReportTemplate t;
    QString err;
    QStringList warnings;
    if (!report::ReportTemplate::fromJson(f.readAll(), t, &err, &warnings)) {
        Clear();
        m_error = err;
        return false;
    }
    {
        QMutexLocker lock(&parsedLock());
        // Only successful parses are cached, together with their warnings.
        parsedFiles().insert(key, ParsedFile{info.lastModified(), info.size(), t, warnings});
    }
    return useTemplate(t, warnings);
}

bool TGridppReport::LoadFromText(const QByteArray &json)
{
    report::ReportTemplate t;
    QString err;
    QStringList warnings;
    if (!report::ReportTemplate::fromJson(json, t, &err, &warnings)) {
        Clear();
        m_error = err;
        return false;
    }
    return useTemplate(t, warnings);
}

bool TGridppReport::useTemplate(const report::ReportTemplate &t, const QStringList &warnings)
{
    // Clear also wipes the title, so it is saved here and put back.
    const QString title = m_title;
    Clear();
    m_title = title;
    m_warnings = warnings;
    m_tpl = t;
    m_loaded = true;
    m_error.clear();
    m_printer.PaperWidth = t.page.width;
    m_printer.PaperHeight = t.page.height;
    m_printer.PrinterName = t.page.printer;
    m_params = t.parameters;
    for (int i = 0; i < m_params.size(); ++i) {
        m_paramIndex.insert(m_params[i].name.toLower(), i);
        m_paramValues << parameterDefault(m_params[i]);
    }
    m_computedOrder = t.computedOrder();
    // No data set is passed yet, so the fields are only the template's own and its computed ones;
    // SetDataSet must follow before records exist.
    rebuildFields(nullptr);
    emit DataReset();
    return true;
}

bool TGridppReport::SaveToFile(const QString &path)
{
    if (!m_loaded) {
        m_error = QStringLiteral("报表没有模板，无法保存");
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("无法写入模板文件“%1”：%2").arg(path, f.errorString());
        return false;
    }
    f.write(m_tpl.toJson());
    if (!f.commit()) {
        m_error = QStringLiteral("无法写入模板文件“%1”：%2").arg(path, f.errorString());
        return false;
    }
    return true;
}

void TGridppReport::SetTemplate(const report::ReportTemplate &tpl)
{
    // Keep parameter values that the new template still declares.
    QHash<QString, QVariant> oldValues;
    // Parameter values are matched by lowercased name; parameters new to the template take their
    // defaults.
    for (int i = 0; i < m_params.size(); ++i)
        oldValues.insert(m_params[i].name.toLower(), m_paramValues.value(i));
    m_tpl = tpl;
    m_loaded = true;
    m_printer.PaperWidth = tpl.page.width;
    m_printer.PaperHeight = tpl.page.height;
    m_params = tpl.parameters;
    m_paramIndex.clear();
    m_paramValues.clear();
    for (int i = 0; i < m_params.size(); ++i) {
        const QString key = m_params[i].name.toLower();
        m_paramIndex.insert(key, i);
        m_paramValues << (oldValues.contains(key) ? oldValues.value(key) : parameterDefault(m_params[i]));
    }
    m_computedOrder = tpl.computedOrder();
    // A pending edit is posted first so that it is part of the records rebuilt below.
    if (m_editing)
        Post();
    if (m_lastData.fieldCount() > 0) {
        // Rebuild from the records as they stand now, so that posted edits survive the change.
        DataSet data;
        // The rebuilt data part takes the current data field names, typed as m_lastData had them,
        // or Unknown for template-declared fields the data lacked.
        for (int f = 0; f < m_computedStart; ++f)
            data.addField(m_fieldNames[f], m_lastData.hasField(m_fieldNames[f])
                                               ? m_lastData.fields().at(m_lastData.fieldIndex(m_fieldNames[f])).type
                                               : FieldType::Unknown);
        for (int rec = 0; rec < m_records.size(); ++rec)
            data.appendRow(dataRow(rec));   // the data part: computed values are beside it
        // Without this flag SetDataSet would take the rebuilt columns as the data's own, and
        // template-declared fields the original data lacked would stop counting as missing in
        // FieldMissing and KnowsName.
        m_rebuilding = true;   // the columns the data set had stay the ones it had
        SetDataSet(data);
        m_rebuilding = false;
    } else {
        rebuildFields(nullptr);
        emit DataReset();
    }
}

void TGridppReport::Clear()
{
    m_tpl = report::ReportTemplate();
    m_loaded = false;
    m_warnings.clear();
    m_title.clear();
    m_fieldNames.clear();
    m_fieldIndex.clear();
    m_computedStart = 0;
    m_computedOrder.clear();
    m_records.clear();
    m_rawRows.clear();
    m_computedValues.clear();
    m_params.clear();
    m_paramIndex.clear();
    m_paramValues.clear();
    m_lastData = DataSet();
    m_dataFields.clear();
    m_cur = -1;
    m_eof = true;
    m_editing = false;
    m_posting = false;
    m_buffer.clear();
    m_bufferRaw = -1;
    m_printer = ReportPrinter();
    emit DataReset();
}

// Names are deduplicated by lowercased name, and the first one added wins. Data A,B, template
// fields B,C and computed D give A,B,C,D with m_computedStart 3.
void TGridppReport::rebuildFields(const DataSet *data)
{
    m_fieldNames.clear();
    m_fieldIndex.clear();
    QSet<QString> computedNames;
    for (const report::ComputedDef &c : m_tpl.computed)
        computedNames.insert(c.name.toLower());
    auto add = [&](const QString &name, bool computed) {
        const QString key = name.toLower();
        // A computed field shadows a data column of the same name.
        if (m_fieldIndex.contains(key) || (!computed && computedNames.contains(key)))
            return;
        m_fieldIndex.insert(key, int(m_fieldNames.size()));
        m_fieldNames << name;
    };
    // The data set's columns first, in their order, so that a record can share the data set's row.
    if (data)
        for (const Field &f : data->fields())
            add(f.name, false);
    for (const report::FieldDef &f : m_tpl.fields)
        add(f.name, false);
    // Column fields count only when the template declares no fields.
    if (m_tpl.fields.isEmpty())
        for (const report::ColumnDef &c : m_tpl.columns)
            if (!c.field.isEmpty())
                add(c.field, false);
    m_computedStart = int(m_fieldNames.size());
    for (const report::ComputedDef &c : m_tpl.computed)
        add(c.name, true);
}

bool TGridppReport::KnowsName(const QString &name) const
{
    if (m_dataFields.isEmpty())
        return true;   // no data set: nothing can be read yet, nothing is unknown
    const QString key = name.toLower();
    const int f = m_fieldIndex.value(key, -1);
    if (f >= 0)
        return !FieldMissing(f);
    // A name that is not a field is known if it is a parameter or ReportTitle.
    return m_paramIndex.contains(key) || key == QLatin1String("reporttitle");
}

QStringList TGridppReport::DataFieldNames() const
{
    // The data set's columns come first among the record fields (rebuildFields).
    QStringList out;
    for (int f = 0; f < m_computedStart; ++f)
        if (m_dataFields.contains(m_fieldNames.at(f).toLower()))
            out << m_fieldNames.at(f);
    return out;
}

bool TGridppReport::FieldMissing(int field) const
{
    // Only data-part fields can be missing; computed fields and out-of-range indexes never are.
    if (m_dataFields.isEmpty() || field < 0 || field >= m_computedStart)
        return false;
    const QString key = m_fieldNames.at(field).toLower();
    if (m_dataFields.contains(key))
        return false;
    for (const report::FieldDef &d : m_tpl.fields)
        if (d.name.compare(key, Qt::CaseInsensitive) == 0)
            return false;   // declared by the template: null when the data lacks it
    return true;
}

// Used by Post. The row is padded to the full width, then each computed field is evaluated over
// the row itself in m_computedOrder, so a later field sees earlier results. Expressions are parsed
// again on every call.
void TGridppReport::computeRow(QVariantList &row) const
{
    if (m_computedOrder.isEmpty())
        return;
    while (row.size() < m_fieldNames.size())
        row.append(QVariant());
    for (int ci : m_computedOrder) {
        RowContext ctx(this, m_fieldIndex, row, m_paramIndex, m_paramValues);
        const Expression e = Expression::parse(m_tpl.computed[ci].expression);
        row[m_computedStart + ci] = e.evaluate(ctx);
    }
}

void TGridppReport::SetDataSet(const DataSet &data)
{
    // m_dataFields holds the columns of the data set as given by the caller.
    if (!m_rebuilding) {
        m_dataFields.clear();
        for (const Field &f : data.fields())
            m_dataFields.insert(f.name.toLower());
    }
    m_lastData = data;
    m_records.clear();
    m_rawRows.clear();
    m_computedValues.clear();
    m_editing = false;
    rebuildFields(&data);
    // Source column of each record field.
    QList<int> source(m_fieldNames.size(), -1);
    // Field-to-column mapping by name; -1 where the data lacks the field.
    for (int i = 0; i < m_computedStart; ++i)
        source[i] = data.fieldIndex(m_fieldNames[i]);
    // Parse computed expressions once.
    QList<Expression> computed;
    for (const report::ComputedDef &c : m_tpl.computed)
        computed << Expression::parse(c.expression);

    // A record whose fields are the data set's columns in their order reads its values in place
    // from the data set's row (fields the data lacks read as null past its end) until something
    // writes to it; otherwise the row is copied field by field. Computed values are kept beside
    // the rows, in one array, so that no row is copied for them.
    bool shared = true;
    // Sharing needs field i to come from column i for every data column, with later fields absent.
    // Data A,B with fields A,B,C gives sources 0,1,-1, which is shared; fields B,A are not.
    for (int i = 0; i < m_computedStart; ++i)
        shared = shared && source[i] == (i < data.fieldCount() ? i : -1);
    const int n = data.recordCount();
    m_records.reserve(n);
    m_rawRows.reserve(n);
    const int nc = computedCount();
    // Computed value k of record r sits at r*nc+k.
    m_computedValues.resize(qsizetype(n) * nc);
    // A computed field's RunningSum adds up the records from the first to its own, in record order
    // (the display order of a report that may not be re-sorted).
    QList<int> recordOrder;
    // One map for the whole fill, handed to every evaluation context.
    QHash<const void *, report::EvalContext::RunningStep> runningSteps;
    if (nc > 0) {
        recordOrder.resize(n);
        std::iota(recordOrder.begin(), recordOrder.end(), 0);
    }
    for (int rec = 0; rec < n; ++rec) {
        const int raw = data.rawIndex(rec);
        if (shared) {
            m_buffer.clear();
            // BeforePostRecord handlers read through currentValue; a write during the post copies
            // the row via writeField and sets m_bufferRaw to -1.
            m_bufferRaw = raw;   // read in place; a write during the post copies the row first
        } else {
            QVariantList row;
            row.reserve(m_computedStart);
            for (int i = 0; i < m_computedStart; ++i) {
                const int s = source.value(i, -1);
                row.append(s >= 0 ? data.typedValue(raw, s) : QVariant());
            }
            m_buffer = std::move(row);
            m_bufferRaw = -1;
        }
        // m_cur is set to the index this record will take. m_posting lets handlers write without
        // Edit and makes currentValue read the buffer.
        m_cur = int(m_records.size());
        m_posting = true;
        emit BeforePostRecord();
        m_posting = false;
        if (nc > 0) {
            QVariant *values = m_computedValues.data() + qsizetype(m_cur) * nc;
            for (int ci : m_computedOrder) {
                RowContext ctx(this, m_fieldIndex, m_buffer, m_paramIndex, m_paramValues, values, m_computedStart);
                if (m_bufferRaw >= 0)
                    ctx.readFrom(&m_lastData, m_bufferRaw);
                ctx.row = m_cur;
                ctx.runningBegin = recordOrder.constData();
                // The running range covers records 0 to m_cur-1, all stored already.
                ctx.runningEnd = recordOrder.constData() + m_cur;
                ctx.readOthers(m_cur, [this](int record, int field) { return RecordValue(record, field); });
                ctx.runningSteps = &runningSteps;
                // Each result lands in values at once, so computed fields later in the order read
                // it through RowContext's m_computed.
                values[ci] = computed[ci].evaluate(ctx);
            }
            // Computed values live in m_computedValues, so the record keeps only its data part.
            if (m_buffer.size() > m_computedStart)
                m_buffer.resize(m_computedStart);   // a field written past the data part
        }
        // A record read in place stores an empty list; m_rawRows holds its raw row, or -1 for a
        // copied record.
        m_records.append(m_bufferRaw >= 0 ? QVariantList() : m_buffer);
        m_rawRows.append(m_bufferRaw);
    }
    m_buffer.clear();
    m_bufferRaw = -1;
    // After a fill the cursor is on the first record, or at eof when there are none.
    m_cur = m_records.isEmpty() ? -1 : 0;
    m_eof = m_records.isEmpty();
    emit DataReset();
}

int TGridppReport::ParameterIndex(const QString &name) const
{
    const int i = m_paramIndex.value(name.trimmed().toLower(), -1);
    // One-based: 0 means no such parameter.
    return i + 1;
}

ReportParameter TGridppReport::ParameterByName(const QString &name)
{
    // An unknown name gives index -1, and the ReportParameter members check IsValid before they
    // read or write.
    return ReportParameter(this, m_paramIndex.value(name.trimmed().toLower(), -1));
}

bool TGridppReport::SetRecNo(int record)
{
    // An out-of-range record leaves the cursor and any pending edit untouched.
    if (record < 0 || record >= m_records.size())
        return false;
    if (m_editing)
        Post();
    m_cur = record;
    m_eof = false;
    return true;
}

void TGridppReport::First()
{
    if (m_editing)
        Post();
    m_cur = m_records.isEmpty() ? -1 : 0;
    m_eof = m_records.isEmpty();
}

void TGridppReport::Next()
{
    if (m_editing)
        Post();
    // Past the last record only m_eof is set; m_cur stays on the last record.
    if (m_cur + 1 < m_records.size()) {
        ++m_cur;
    } else {
        m_eof = true;
    }
}

void TGridppReport::Edit()
{
    // Does nothing while editing, during a post (the buffer is already in use), or with no current
    // record.
    if (m_editing || m_posting || m_cur < 0 || m_cur >= m_records.size())
        return;
    // The buffer starts as the full record, computed values included.
    m_buffer = fullRecord(m_cur);
    m_editing = true;
}

void TGridppReport::Post()
{
    if (!m_editing)
        return;
    m_posting = true;
    // Handlers may change the buffer once more; computed fields are then recomputed from it before
    // storing.
    emit BeforePostRecord();
    m_posting = false;
    computeRow(m_buffer);
    storeRecord(m_cur, m_buffer);
    m_buffer.clear();
    m_editing = false;
    emit RecordPosted(m_cur);
}

void TGridppReport::Cancel()
{
    // The stored record is unchanged; the next read shows it again.
    m_editing = false;
    m_buffer.clear();
}

ReportField TGridppReport::FieldByName(const QString &name)
{
    return ReportField(this, FieldIndex(name.trimmed()));
}

QVariant TGridppReport::currentValue(int field) const
{
    if (m_editing || m_posting) {
        // A row read in place serves its data part from m_lastData; its computed part comes from
        // the buffer.
        if (m_bufferRaw >= 0 && field < m_computedStart)
            return m_lastData.typedValue(m_bufferRaw, field);
        return m_buffer.value(field);
    }
    return RecordValue(m_cur, field);
}

void TGridppReport::writeField(int field, const QVariant &v)
{
    if (!m_editing && !m_posting)
        Edit();
    if (!m_editing && !m_posting)
        return;   // no current record
    // Copy on write: a record read in place is copied the first time it is written.
    if (m_bufferRaw >= 0) {   // the record read in place gets its own copy now
        m_buffer = typedRow(m_lastData, m_bufferRaw);
        m_bufferRaw = -1;
    }
    // The buffer grows as needed, so a write past its end does not fail.
    while (m_buffer.size() <= field)
        m_buffer.append(QVariant());
    m_buffer[field] = v;
}

QVariant TGridppReport::RecordValue(int record, int field) const
{
    if (record < 0 || record >= m_records.size())
        return QVariant();
    if (field >= m_computedStart) {
        // With two computed fields, record 3's field m_computedStart+1 is at index 7.
        const int k = field - m_computedStart;
        return k < computedCount() ? m_computedValues.at(qsizetype(record) * computedCount() + k) : QVariant();
    }
    const int raw = m_rawRows.at(record);
    return raw >= 0 ? m_lastData.typedValue(raw, field) : m_records.at(record).value(field);
}

QVariantList TGridppReport::dataRow(int record) const
{
    const int raw = m_rawRows.at(record);
    // Trimmed or padded to the data part.
    QVariantList row = raw >= 0 ? typedRow(m_lastData, raw) : m_records.at(record);
    row.resize(m_computedStart);
    return row;
}

QVariantList TGridppReport::fullRecord(int record) const
{
    QVariantList row = dataRow(record);
    row.resize(m_fieldNames.size());
    for (int k = 0; k < computedCount(); ++k)
        row[m_computedStart + k] = m_computedValues.at(qsizetype(record) * computedCount() + k);
    return row;
}

void TGridppReport::storeRecord(int record, const QVariantList &row)
{
    // The stored record becomes a copy; m_rawRows is set to -1 so later reads use it instead of
    // m_lastData.
    m_records[record] = row.mid(0, m_computedStart);
    m_rawRows[record] = -1;
    for (int k = 0; k < computedCount(); ++k)
        m_computedValues[qsizetype(record) * computedCount() + k] = row.value(m_computedStart + k);
}

std::unique_ptr<EvalContext> TGridppReport::CreateContext() const
{
    // Each context keeps its own name caches, so it should not outlive changes to the fields or
    // parameters.
    return std::make_unique<ReportContext>(this);
}

} // namespace tavrin
