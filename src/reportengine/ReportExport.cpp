/*
 * Turns a laid-out report into an ExportTable and writes it as an .xlsx or CSV file. collectExport
 * walks every layout row once over the visible, non-picture columns, building display texts for
 * CSV or typed values for .xlsx, and checks the progress for a cancel as it goes. exportRows runs
 * that collection and the file writer as one job through runJob, sharing one progress whose first
 * half is collecting and second half is writing.
 */
#include "reportengine/ReportExport.h"

#include "reportengine/Format.h"
#include "reportengine/Report.h"
#include "reportengine/ReportJob.h"
#include "reportengine/ReportLayout.h"
#include "reportengine/XlsxWriter.h"

namespace tavrin::report {

bool collectExport(const TGridppReport &report, const ReportLayout &layout, ExportTable &out, bool values,
                   bool texts, JobProgress *progress)
{
    // An unloaded report exports an empty table and still counts as success.
    if (!report.IsLoaded())
        return true;
    const ReportTemplate &t = report.Template();
    QList<int> cols;
    for (int c = 0; c < t.columns.size(); ++c) {
        // Hidden and picture columns are skipped; cols maps each output position to its template
        // column index, so headers, formats and cells stay aligned.
        if (!t.columns[c].visible || t.columns[c].kind == ColumnKind::Picture)
            continue;
        cols << c;
        out.headers << t.columns[c].caption;
        out.formats << (t.columns[c].kind == ColumnKind::Number ? t.columns[c].format : QString());
    }
    const QVector<LayoutRow> &rows = layout.rows();
    for (int r = 0; r < rows.size(); ++r) {
        const LayoutRow &lr = rows[r];
        QVariantList vals;
        QStringList txt;
        for (int i = 0; i < cols.size(); ++i) {
            const int c = cols[i];
            const ColumnDef &col = t.columns[c];
            QString text = layout.cellText(report, r, c);
            // On a group header the first exported cell carries the group's label, whichever
            // column that is.
            if (lr.kind == LayoutRow::GroupHeader && i == 0)
                text = layout.rowLabel(r);
            if (col.kind == ColumnKind::Check && lr.kind == LayoutRow::Detail)
                text = toNumber(layout.cellValue(report, r, c)) == -3 ? QStringLiteral("√") : QString();
            if (texts)
                txt << text;
            if (values) {
                const QVariant raw = layout.cellValue(report, r, c);
                bool isNum = false;
                const double d = toNumber(raw, &isNum);
                // Only values that are not strings count as numbers, and in detail rows only in
                // number columns; group and total rows keep any numeric value as a number.
                const bool numericCell = isNum && raw.typeId() != QMetaType::QString
                                         && (col.kind == ColumnKind::Number || lr.kind != LayoutRow::Detail);
                if (numericCell && !text.isEmpty()) {
                    // The number as shown (rounded by the column's pattern), stored as a number.
                    bool ok = false;
                    // For example, the shown text "1,234.57" of the raw value 1234.5678 stores
                    // 1234.57; text that still fails to parse falls back to the raw number.
                    const double shown = QString(text).remove(QLatin1Char(',')).toDouble(&ok);
                    vals << (ok ? shown : d);
                } else {
                    vals << (text.isEmpty() ? QVariant() : QVariant(text));
                }
            }
        }
        if (values)
            out.values << vals;
        if (texts)
            out.texts << txt;
        // Cancel is checked on rows 0, 256, 512 and so on; a false return leaves out partly
        // filled.
        if (progress && (r & 255) == 0 && !progress->step(r))
            return false;
    }
    return true;
}

bool exportRows(QWidget *parent, const TGridppReport &report, const ReportLayout &layout, const QString &path,
                bool excel, QString *error)
{
    const int n = int(layout.rows().size());
    QString why;
    QString sheet = report.Title();
    if (sheet.isEmpty())
        sheet = report.Template().title;
    const bool ok = runJob(parent, excel ? QStringLiteral("正在导出到Excel…") : QStringLiteral("正在导出到CSV…"), n,
                           kProgressRows, [&](JobProgress &progress) {
        // Collecting is the first half of the work, writing the second.
        progress.setTotal(2 * qMax(1, n));
        ExportTable table;
        if (!collectExport(report, layout, table, excel, !excel, &progress)) {
            why = cancelledText();
            return false;
        }
        auto written = [&](int rows) { return progress.step(n + rows); };
        if (excel)
            return writeXlsx(path, table.headers, table.values, sheet, &why, table.formats, written);
        return writeCsv(path, table.headers, table.texts, &why, written);
    });
    if (!ok && error)
        *error = why.isEmpty() ? cancelledText() : why;
    return ok;
}

} // namespace tavrin::report
