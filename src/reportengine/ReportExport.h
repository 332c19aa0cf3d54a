#pragma once
// A laid-out report as a table for .xlsx and CSV files: the titles of the visible columns (picture
// columns left out), then one line per layout row, group and total lines included. Numbers go out
// as numbers rounded as shown (in the column's format), everything else as the text shown.
// Used by the display viewer and the print preview; exports of many rows run behind a progress
// dialog that can cancel them, and a cancelled export leaves no file.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

namespace tavrin {
class TGridppReport;
}

namespace tavrin::report {

class JobProgress;
class ReportLayout;

struct ExportTable {
    QStringList headers;
    QStringList formats;              // per column: the number format of number columns
    QList<QVariantList> values;       // for .xlsx
    QList<QStringList> texts;         // for CSV
};

// Collects the table; false when progress reports a cancel.
bool collectExport(const TGridppReport &report, const ReportLayout &layout, ExportTable &out, bool values,
                   bool texts, JobProgress *progress = nullptr);

// Writes the report's rows to an .xlsx or CSV file (by excel), with a progress dialog over
// `parent` when there are many rows. False with *error when it failed or was cancelled.
bool exportRows(QWidget *parent, const TGridppReport &report, const ReportLayout &layout, const QString &path,
                bool excel, QString *error);

} // namespace tavrin::report
