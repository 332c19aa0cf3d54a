/*
 * Builds the ordered rows a report shows from its records, in four passes over record indices. It
 * sorts by the template's sort fields, ranks each group level's values by first appearance,
 * re-sorts stably by group rank and the user's column, then walks that order emitting group
 * header, detail, group footer and grand-total rows. Labels and totals are evaluated once, at
 * build time, into summaries that rows point to by index, while detail cells are read live from
 * the report on every call. A byte estimate and an optional step callback can stop the build,
 * which then leaves the layout cleared with an error text.
 */
#include "reportengine/ReportLayout.h"

#include "reportengine/Expression.h"
#include "reportengine/Format.h"
#include "reportengine/Report.h"
#include "reportengine/ReportJob.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <optional>

namespace tavrin::report {
namespace {

// A sort key: numbers by value, texts by the Chinese collation (pinyin for Chinese characters,
// letters without regard to case), nulls first.
struct Key {
    // The class alone decides order between classes, so nulls come before any number and every
    // number before any text.
    quint8 cls = 0;    // 0 null, 1 number, 2 text
    double d = 0;
    std::optional<QCollatorSortKey> s;
};

const QCollator &textCollator()
{
    // One collator per thread, built on first use, so builds on different threads never share one
    // QCollator object.
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// Numeric and bool types compare as doubles, with true as 1. Every other type, strings of digits
// included, compares as text by collation without numeric mode, so "10" sorts before "9".
Key makeKey(const QVariant &v)
{
    Key k;
    if (!v.isValid() || v.isNull())
        return k;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        k.cls = 1;
        k.d = v.toDouble();
        return k;
    default:
        k.cls = 2;
        k.s = textCollator().sortKey(valueText(v));
        return k;
    }
}

// Yields -1, 0 or 1; two nulls are equal, and so are two NaNs, since neither < nor > holds for
// them.
int compareKeys(const Key &a, const Key &b)
{
    if (a.cls != b.cls)
        return a.cls < b.cls ? -1 : 1;
    if (a.cls == 1)
        return a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
    if (a.cls == 2)
        return a.s->compare(*b.s);
    return 0;
}

} // namespace

// The parse caches are emptied too, so they last one build; m_labelColumn is left alone because
// build() sets it.
void ReportLayout::clear()
{
    m_error.clear();
    m_order.clear();
    m_rows.clear();
    m_summaries.clear();
    m_columnFields.clear();
    m_rowOfRecord.clear();
    m_exprCache.clear();
    m_textCache.clear();
}

void ReportLayout::build(const TGridppReport &report, int sortColumn, bool descending, const LongStep &step)
{
    // Clearing first means a build that stops early leaves nothing of the previous layout.
    clear();
    // Reports position i of count within [from, to) thousandths; false once cancelled (the layout
    // is then emptied with the reason).
    auto going = [&](qint64 i, qint64 count, int from, int to) {
        // Only positions that are multiples of 1024 reach step, which keeps the callback cheap.
        // Example: i 2048 of 4096 in the range 0 to 150 reports 0 + 150 × 2048 / 4096 = 75
        // thousandths; qMax keeps a count of 0 from dividing by zero.
        if (!step || (i & 1023) != 0 || step(from + int((to - from) * i / qMax<qint64>(1, count)), 1000))
            return true;
        clear();
        m_error = cancelledText();
        return false;
    };
    const ReportTemplate &tpl = report.Template();
    const int n = report.RecordCount();
    // One entry per template column, hidden columns included, so column indexes match the
    // template's.
    for (const ColumnDef &c : tpl.columns)
        m_columnFields << report.FieldIndex(c.field);
    m_labelColumn = 0;

    // 1. The template's own order.
    m_order.resize(n);
    for (int i = 0; i < n; ++i)
        m_order[i] = i;
    // Keys are converted once per sort field and record, so the comparator does no conversion. A
    // descending level flips only its own comparison, which also moves nulls to the end of that
    // level.
    if (!tpl.sort.isEmpty() && n > 1) {
        QVector<QVector<Key>> keys(tpl.sort.size());
        QVector<bool> desc;
        for (int s = 0; s < tpl.sort.size(); ++s) {
            const int f = report.FieldIndex(tpl.sort[s].field);
            keys[s].resize(n);
            for (int r = 0; r < n; ++r)
                keys[s][r] = makeKey(report.RecordValue(r, f));
            desc << tpl.sort[s].descending;
        }
        // The stable sort keeps record order among records whose keys all tie.
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            for (int s = 0; s < keys.size(); ++s) {
                const int c = compareKeys(keys[s][a], keys[s][b]);
                if (c != 0)
                    return desc[s] ? c > 0 : c < 0;
            }
            return false;
        });
    }

    // 2. Group ranks: groups keep the order in which they first appear. A group of level g is
    // known by the rank of its parent group and its own value, so that the work and memory stay
    // linear in levels x records however many levels a template declares.
    const int levels = int(tpl.groups.size());
    // rank is indexed by record, not by position in m_order.
    QVector<QVector<int>> rank(levels, QVector<int>(n, 0));
    {
        QVector<int> byField;
        for (const GroupDef &g : tpl.groups)
            byField << report.FieldIndex(g.by);
        QVector<QHash<QPair<int, QString>, int>> seen(levels);
        // Walking in template order gives each group the rank of its first appearance.
        for (int pos = 0; pos < n; ++pos) {
            if (!going(pos, n, 0, 150))
                return;
            const int r = m_order[pos];
            int parent = 0;
            for (int g = 0; g < levels; ++g) {
                // A value is keyed with its parent's rank, so "x" under group A and "x" under
                // group B are two groups. Values are compared by their valueText.
                const QPair<int, QString> key(parent, valueText(report.RecordValue(r, byField[g])));
                auto it = seen[g].constFind(key);
                if (it == seen[g].constEnd())
                    it = seen[g].insert(key, int(seen[g].size()));
                rank[g][r] = parent = *it;
            }
        }
    }
    // About four bytes per record for each of levels + 3 per-record int arrays. Example: 1,000,000
    // records and 2 levels give 4 × 5 × 1,000,000 = 20 MB.
    qint64 bytes = qint64(n) * 4 * (levels + 3);
    auto tooBig = [&] {
        if (bytes <= kMaxLayoutBytes)
            return false;
        // rowsBuilt is read before clear() empties m_rows, so the message names how far the build
        // got.
        const qsizetype rowsBuilt = m_rows.size();
        clear();
        m_error = QStringLiteral("报表的分组行与合计行过多（%1 行时已超过单个报表 %2 MB 的内存上限），请减少分组")
                      .arg(rowsBuilt)
                      .arg(kMaxLayoutBytes >> 20);
        return true;
    };
    if (tooBig())
        return;

    // 3. The user's column within the groups.
    QVector<Key> userKeys;
    // An out-of-range sortColumn is ignored, and only the group ranks then reorder the records.
    if (sortColumn >= 0 && sortColumn < m_columnFields.size()) {
        userKeys.resize(n);
        const int f = m_columnFields[sortColumn];
        for (int r = 0; r < n; ++r)
            userKeys[r] = makeKey(report.RecordValue(r, f));
    }
    if ((levels > 0 || !userKeys.isEmpty()) && n > 1) {
        // Group ranks come first, so each group stays in one piece; descending applies only to the
        // user's column, and ties keep the template's order.
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            for (int g = 0; g < levels; ++g)
                if (rank[g][a] != rank[g][b])
                    return rank[g][a] < rank[g][b];
            if (!userKeys.isEmpty()) {
                const int c = compareKeys(userKeys[a], userKeys[b]);
                if (c != 0)
                    return descending ? c > 0 : c < 0;
            }
            return false;
        });
    }

    // 4. Rows.
    m_rowOfRecord.fill(-1, n);
    // Room for the detail rows plus headers, footers and the grand total.
    m_rows.reserve(n + n / 4 + 4);
    // openHeader holds the m_rows index of the open header at each level (-1 when that level has
    // none); openFirst holds the position where the open group began.
    QVector<int> openHeader(levels, -1);
    QVector<int> openFirst(levels, 0);
    // What the rows built so far hold: the row, its summary (label and figures) and the page rows
    // laid out from it, roughly.
    auto summaryBytes = [&]() -> qint64 {
        const Summary &s = m_summaries.constLast();
        // Example: a 10-character label with 5 figures counts 160 + 20 + 120 = 300 bytes.
        return 160 + 2 * qint64(s.label.size()) + 24 * qint64(s.values.size());
    };
    // The header's summary is evaluated only here, once the group's last position is known, so a
    // header label can use totals over the whole group. A footer row is added only when the
    // template gives footer text or totals.
    auto closeGroup = [&](int g, int lastPos) {
        const GroupDef &gd = tpl.groups[g];
        if (openHeader[g] >= 0) {
            LayoutRow &h = m_rows[openHeader[g]];
            h.last = lastPos;
            addSummary(report, h, gd.header, {}, h.first, lastPos);
            bytes += summaryBytes();
        }
        if (!gd.footer.isEmpty() || !gd.totals.isEmpty()) {
            LayoutRow f;
            f.kind = LayoutRow::GroupFooter;
            f.level = qint16(g);
            f.first = openFirst[g];
            f.last = lastPos;
            f.record = m_order.value(f.first, -1);
            addSummary(report, f, gd.footer, gd.totals, f.first, lastPos);
            m_rows.append(f);
            bytes += summaryBytes();
        }
        openHeader[g] = -1;
    };
    for (int pos = 0; pos < n; ++pos) {
        if (!going(pos, n, 150, 400))
            return;
        const int r = m_order[pos];
        int startLevel = levels;
        if (pos == 0) {
            startLevel = 0;
        } else {
            // Ranks carry their parent, so a change at level g changes every deeper level too, and
            // all of them close and reopen.
            const int prev = m_order[pos - 1];
            for (int g = 0; g < levels; ++g)
                if (rank[g][r] != rank[g][prev]) {
                    startLevel = g;
                    break;
                }
            // Innermost first, so inner footers come before outer ones.
            for (int g = levels - 1; g >= startLevel; --g)
                closeGroup(g, pos - 1);
            // Checked after closing, because each closed group adds its summaries to bytes.
            if (tooBig())
                return;
        }
        for (int g = startLevel; g < levels; ++g) {
            openFirst[g] = pos;
            openHeader[g] = -1;
            // A header row exists only for non-empty header text; its group's footer is
            // independent of it.
            if (!tpl.groups[g].header.isEmpty()) {
                LayoutRow h;
                h.kind = LayoutRow::GroupHeader;
                h.level = qint16(g);
                h.first = pos;
                h.record = r;
                openHeader[g] = int(m_rows.size());
                m_rows.append(h);
            }
        }
        bytes += 64;
        LayoutRow d;
        d.kind = LayoutRow::Detail;
        d.record = r;
        // Records never reached keep -1, which rowOfRecord passes on.
        m_rowOfRecord[r] = int(m_rows.size());
        m_rows.append(d);
    }
    // Closes every still-open group at the last position.
    if (n > 0)
        for (int g = levels - 1; g >= 0; --g)
            closeGroup(g, n - 1);
    if (tooBig())
        return;
    // The grand total spans every position and takes the first record in display order.
    if (n > 0 && !tpl.grandTotal.isEmpty()) {
        LayoutRow t;
        t.kind = LayoutRow::GrandTotal;
        t.first = 0;
        t.last = n - 1;
        t.record = m_order.value(0, -1);
        addSummary(report, t, tpl.grandTotal.text, tpl.grandTotal.totals, 0, n - 1);
        m_rows.append(t);
    }
}

void ReportLayout::addSummary(const TGridppReport &report, LayoutRow &row, const QString &labelText,
                              const QList<TotalDef> &totals, int first, int last)
{
    const ReportTemplate &tpl = report.Template();
    std::unique_ptr<EvalContext> ctx = report.CreateContext();
    // The scope runs from position first through last inclusive; the running range starts at
    // position 0.
    ctx->scopeBegin = m_order.constData() + first;
    ctx->scopeEnd = m_order.constData() + last + 1;
    ctx->runningBegin = m_order.constData();
    ctx->runningEnd = m_order.constData() + last;
    ctx->row = m_order.value(first, -1);
    Summary s;
    // Each distinct label text is parsed once per build.
    auto tt = m_textCache.constFind(labelText);
    if (tt == m_textCache.constEnd())
        tt = m_textCache.insert(labelText, TextTemplate::parse(labelText));
    s.label = tt->evaluate(*ctx);
    if (!totals.isEmpty()) {
        // Sized to every template column; entries with no total stay invalid, which is how
        // hasTotal and cellText tell that a column has no figure.
        s.values.resize(tpl.columns.size());
        s.formats.resize(tpl.columns.size());
        for (const TotalDef &t : totals) {
            const int c = tpl.columnIndex(t.column);
            // A total naming an unknown column is skipped.
            if (c < 0)
                continue;
            // Row is set back before every total, so no total depends on where an earlier
            // evaluation left it.
            ctx->row = m_order.value(first, -1);
            auto ex = m_exprCache.constFind(t.expression);
            if (ex == m_exprCache.constEnd())
                ex = m_exprCache.insert(t.expression, Expression::parse(t.expression));
            s.values[c] = ex->evaluate(*ctx);
            // A total's own format takes precedence over its column's.
            s.formats[c] = t.format.isEmpty() ? tpl.columns[c].format : t.format;
        }
    }
    // The index is taken before append, so it names the summary about to be added.
    row.summary = int(m_summaries.size());
    m_summaries.append(s);
}

int ReportLayout::rowOfRecord(int record) const { return m_rowOfRecord.value(record, -1); }

// Number and Date columns fall back to plain text when the value does not convert. Check and
// Picture columns give no text. Other kinds apply a format only to non-string values that convert
// to numbers, so a string such as "007" shows as stored.
QString ReportLayout::formatValue(const QVariant &v, int kind, const QString &format)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (ColumnKind(kind)) {
    case ColumnKind::Number: {
        bool ok = false;
        const double d = toNumber(v, &ok);
        return ok ? formatNumber(d, format) : valueText(v);
    }
    case ColumnKind::Date: {
        const QDateTime dt = parseDate(v);
        return dt.isValid() ? formatDate(dt, format) : valueText(v);
    }
    case ColumnKind::Check:
    case ColumnKind::Picture:
        return QString();
    default:
        if (!format.isEmpty() && v.typeId() != QMetaType::QString) {
            bool ok = false;
            const double d = toNumber(v, &ok);
            if (ok)
                return formatNumber(d, format);
        }
        return valueText(v);
    }
}

// Detail rows show the record's current value, or an error text when the column's field is
// missing. Summary rows show a figure when one exists, else the label in the label column, else
// nothing; a figure in the label column therefore hides the label.
QString ReportLayout::cellText(const TGridppReport &report, int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columnFields.size())
        return QString();
    const LayoutRow &lr = m_rows[row];
    const ColumnDef &col = report.Template().columns[column];
    if (lr.kind == LayoutRow::Detail) {
        if (report.FieldMissing(m_columnFields[column]))
            return evaluationErrorText(unknownFieldText(col.field));
        return formatValue(report.RecordValue(lr.record, m_columnFields[column]), int(col.kind), col.format);
    }
    const Summary &s = m_summaries[lr.summary];
    if (column < s.values.size() && s.values[column].isValid()) {
        const QVariant &v = s.values[column];
        bool ok = false;
        const double d = toNumber(v, &ok);
        return ok ? formatNumber(d, s.formats[column]) : valueText(v);
    }
    if (column == m_labelColumn)
        return s.label;
    return QString();
}

// Unlike cellText, an empty label gives an invalid QVariant here.
QVariant ReportLayout::cellValue(const TGridppReport &report, int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columnFields.size())
        return QVariant();
    const LayoutRow &lr = m_rows[row];
    if (lr.kind == LayoutRow::Detail) {
        if (report.FieldMissing(m_columnFields[column]))
            return evaluationErrorText(unknownFieldText(report.Template().columns[column].field));
        return report.RecordValue(lr.record, m_columnFields[column]);
    }
    const Summary &s = m_summaries[lr.summary];
    if (column < s.values.size() && s.values[column].isValid())
        return s.values[column];
    if (column == m_labelColumn && !s.label.isEmpty())
        return s.label;
    return QVariant();
}

// Detail rows have summary -1 and so never have a total.
bool ReportLayout::hasTotal(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].summary < 0)
        return false;
    const Summary &s = m_summaries[m_rows[row].summary];
    return column >= 0 && column < s.values.size() && s.values[column].isValid();
}

QString ReportLayout::rowLabel(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].summary < 0)
        return QString();
    return m_summaries[m_rows[row].summary].label;
}

} // namespace tavrin::report
