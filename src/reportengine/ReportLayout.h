#pragma once
// The rows a report shows, in order: group headers, detail records, group footers with their
// totals, and the grand total line. Shared by the display viewer and the page layout.
#include "reportengine/Expression.h"
#include "reportengine/ReportHost.h"
#include "reportengine/Template.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

namespace tavrin {
class TGridppReport;
}

namespace tavrin::report {

struct LayoutRow {
    enum Kind : quint8 { GroupHeader, Detail, GroupFooter, GrandTotal };
    Kind kind = Detail;
    qint16 level = 0;     // group level (0 = outermost)
    int record = -1;      // detail: the record; group rows: the group's first record
    int first = 0;        // group rows: positions in order() that the group spans
    int last = -1;
    int summary = -1;     // header/footer/total rows: index into the summary texts
};

// What one layout may hold at most (rows, their labels and figures, and the pages made of them):
// a template with very many groups over many records stops with an error instead of taking the
// computer's memory.
constexpr qint64 kMaxLayoutBytes = qint64(256) << 20;

class ReportLayout {
public:
    // Builds the rows from the report. sortColumn >= 0 orders the records by that detail column
    // within their groups (groups keep their order).
    // step (optional) hears how far the build got, in thousandths of the build, and stops it
    // with the error cancelledText() when it answers false.
    void build(const TGridppReport &report, int sortColumn = -1, bool descending = false, const LongStep &step = {});
    void clear();
    // Why the last build stopped (empty when it did not): the rows would pass kMaxLayoutBytes,
    // or step cancelled it. The layout is empty then.
    QString error() const { return m_error; }

    const QVector<int> &order() const { return m_order; }          // records in display order
    const QVector<LayoutRow> &rows() const { return m_rows; }
    int rowOfRecord(int record) const;                             // -1 when not shown

    // Text of a cell (formatted by the column); detail rows read the record live.
    QString cellText(const TGridppReport &report, int row, int column) const;
    // Value under a cell: the raw record value, or the total's unformatted value.
    QVariant cellValue(const TGridppReport &report, int row, int column) const;
    // A footer or total row has a figure under the column.
    bool hasTotal(int row, int column) const;
    // Header text of a group header row (or the label of a footer / total row).
    QString rowLabel(int row) const;

    // Formats a value as a column shows it.
    static QString formatValue(const QVariant &v, int kind, const QString &format);

private:
    struct Summary {
        QString label;
        QVector<QVariant> values;    // per column (invalid: nothing under that column)
        QVector<QString> formats;
    };
    void addSummary(const TGridppReport &report, LayoutRow &row, const QString &labelText,
                    const QList<TotalDef> &totals, int first, int last);

    QVector<int> m_order;
    QVector<LayoutRow> m_rows;
    QVector<Summary> m_summaries;
    QVector<int> m_columnFields;    // record field of each column, -1 when absent
    QVector<int> m_rowOfRecord;
    int m_labelColumn = 0;
    QString m_error;
    QHash<QString, Expression> m_exprCache;     // parsed once per build
    QHash<QString, TextTemplate> m_textCache;
};

} // namespace tavrin::report
