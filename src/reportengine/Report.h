#pragma once
// The report object: a template, the records copied from a data set, the parameters, a record
// walk with edit and post, and printing (pages on a printer or PDF, modal preview).
//
//   TGridppReport gr;
//   if (!gr.LoadFromFile(path)) { ... gr.LastError() ... }     // bad template: false, never a crash
//   gr.SetTitle("ZELMOR - 商户管理");
//   gr.SetDataSet(rows);                                       // rows copied; fields matched by name
//   if (gr.ParameterIndex("打印公司名称") > 0) gr.ParameterByName("打印公司名称").SetAsString(v);
//   for (gr.First(); !gr.Eof(); gr.Next()) if (gr.FieldByName("FCHECK").AsInteger() == -3) ...
//   gr.Edit(); gr.FieldByName("FCHECK").SetAsInteger(-3); gr.Post();   // BeforePostRecord fires
//   gr.PrintPreview(true);  gr.Print(showDialog);              // PrintEnd fires after a real print only
#include "reportengine/Template.h"
#include "server/DataSet.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QVariant>

class QPrinter;

namespace tavrin::report {
class EvalContext;
class ReportPages;
}

namespace tavrin {

class TGridppReport;

// A field of the current record (the record being posted while BeforePostRecord runs).
class ReportField {
public:
    ReportField(TGridppReport *report = nullptr, int index = -1) : m_report(report), m_index(index) {}
    bool IsValid() const { return m_report && m_index >= 0; }
    QVariant Value() const;
    bool IsNull() const;          // null or empty text
    qint64 AsInteger() const;     // unparsable → 0
    double AsFloat() const;
    QString AsString() const;
    // Writing starts an edit of the current record when none runs; Post() stores it.
    void SetValue(const QVariant &v);
    void SetAsInteger(qint64 v) { SetValue(v); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsString(const QString &v) { SetValue(v); }

private:
    TGridppReport *m_report;
    int m_index;
};

// A declared parameter of the template.
class ReportParameter {
public:
    ReportParameter(TGridppReport *report = nullptr, int index = -1) : m_report(report), m_index(index) {}
    bool IsValid() const { return m_report && m_index >= 0; }
    QString Name() const;
    QVariant Value() const;
    QString AsString() const;
    void SetAsString(const QString &v);
    void SetAsDateTime(const QDateTime &v);
    void SetAsDate(const QDate &v) { SetAsDateTime(QDateTime(v, QTime(0, 0))); }
    void SetAsFloat(double v);

private:
    TGridppReport *m_report;
    int m_index;
};

// The printer settings of a report: the printer by name (empty: the system's default printer)
// and the two real-valued settings that callers read and write back around a change of printer
// (the paper's width and height in millimetres, from the template's page set-up).
struct ReportPrinter {
    QString PrinterName;
    double PaperWidth = 210;
    double PaperHeight = 297;
};

class TGridppReport : public QObject {
    Q_OBJECT
public:
    explicit TGridppReport(QObject *parent = nullptr);
    ~TGridppReport() override;

    // Template. Loading a file that is missing or not a usable template returns false and leaves
    // the report empty; LastError() tells why. A file is parsed once and kept: it is parsed again
    // only when its size or time stamp changed (a download or the designer rewrote it). Saving
    // never writes a file under 1 KB.
    bool LoadFromFile(const QString &path);
    bool LoadFromText(const QByteArray &json);
    bool SaveToFile(const QString &path);
    QString LastError() const { return m_error; }
    // What the last load found that needs the designer's attention (unknown keys, a layout wider
    // than the paper); the template is usable all the same.
    QStringList LoadWarnings() const { return m_warnings; }
    bool IsLoaded() const { return m_loaded; }
    const report::ReportTemplate &Template() const { return m_tpl; }
    // Replaces the template (the designer's post); the records are rebuilt from the last data set.
    void SetTemplate(const report::ReportTemplate &tpl);

    // Empties the report: no template, no records, no title.
    void Clear();

    QString Title() const { return m_title; }
    void SetTitle(const QString &title) { m_title = title; }

    // Copies the data set's visible rows into records; each record's fields are filled from the
    // column of the same name (case ignored). BeforePostRecord fires once per record.
    void SetDataSet(const DataSet &data);

    // Parameters: ParameterIndex is 1-based, 0 when the template has no parameter of that name.
    int ParameterIndex(const QString &name) const;
    ReportParameter ParameterByName(const QString &name);
    int ParameterCount() const { return int(m_params.size()); }

    // The template has a detail grid (columns of records).
    bool HasDetailGrid() const { return m_loaded && m_tpl.detailEnabled && !m_tpl.columns.isEmpty(); }

    // Record walk, in record order. Moving while an edit runs posts it first.
    int RecordCount() const { return int(m_records.size()); }
    int RecNo() const { return m_cur; }
    bool SetRecNo(int record);
    void First();
    void Next();
    bool Eof() const { return m_eof; }
    void Edit();
    void Post();
    void Cancel();
    bool IsEditing() const { return m_editing; }
    ReportField FieldByName(const QString &name);

    // Record fields (declared fields, then other data columns, then computed fields).
    int FieldCount() const { return int(m_fieldNames.size()); }
    QString FieldName(int i) const { return m_fieldNames.value(i); }
    int FieldIndex(const QString &name) const { return m_fieldIndex.value(name.toLower(), -1); }
    QVariant RecordValue(int record, int field) const;
    QVariant ParameterValueAt(int index) const { return m_paramValues.value(index); }
    // Names a template may read: a column of the data set, a declared or computed field, a
    // parameter or "ReportTitle" (case ignored). Before a data set is given every name counts
    // as known. FieldMissing: a record field that only a column names and the data set lacks.
    bool KnowsName(const QString &name) const;
    bool FieldMissing(int field) const;
    // The columns of the data set given last, in its order (empty before one is given).
    QStringList DataFieldNames() const;

    // An evaluation context over this report's records and parameters (for layouts).
    std::unique_ptr<report::EvalContext> CreateContext() const;

    // Printing (pages laid out from the template). Printer().PrinterName selects a printer by
    // name; the template's page settings stay. Print() returns false when nothing was printed
    // (cancelled dialog, no printer, the progress dialog cancelled: LastError() stays empty for a
    // cancel, as it does for a cancelled printer dialog); it prints the page range and
    // copies chosen in the printer dialog (currentPage >= 0 offers "current page" there).
    // PrintPreview shows the preview dialog, from which the user may print. PrintEnd fires after
    // a real print only, never when a preview is closed. Prints of many pages run behind a
    // progress dialog that can cancel them; a cancelled PDF is removed.
    // A report that cannot be laid out whole (ReportPages::error(): too many rows or pages, a
    // row that no page has room for) is refused by every one of them with the reason in
    // LastError(), before anything is shown or printed.
    ReportPrinter &Printer() { return m_printer; }
    bool Print(bool showPrinterDialog, int currentPage = -1);
    bool PrintPreview(bool modal);
    // Prints to a PDF file without any dialog (also raises PrintEnd).
    bool PrintToPdf(const QString &path);
    // Writes the pages to a PDF file as an export: no PrintEnd (nothing went to paper).
    bool ExportPdf(const QString &path);
    // Paints the pages that the printer's range selects onto a printer that is set up already;
    // PrintEnd fires when done.
    bool PrintTo(QPrinter &printer);

signals:
    void BeforePostRecord();
    void PrintEnd();
    // A record was stored by Post() (index in record order); the viewer redraws it.
    void RecordPosted(int record);
    // Records, template or parameters were replaced.
    void DataReset();

private:
    friend class ReportField;
    friend class ReportParameter;
    bool useTemplate(const report::ReportTemplate &t, const QStringList &warnings);
    void rebuildFields(const DataSet *data);
    void computeRow(QVariantList &row) const;
    int computedCount() const { return int(m_fieldNames.size()) - m_computedStart; }
    QVariantList dataRow(int record) const;                     // the data part, m_computedStart wide
    QVariantList fullRecord(int record) const;                  // data part and computed values
    void storeRecord(int record, const QVariantList &row);
    QVariant currentValue(int field) const;
    void writeField(int field, const QVariant &v);
    bool printPages(QPrinter &printer, const report::ReportPages &pages, int currentPage, bool raisePrintEnd);
    bool writePdf(const QString &path, bool raisePrintEnd);

    report::ReportTemplate m_tpl;
    bool m_loaded = false;
    QString m_error;
    QStringList m_warnings;
    QString m_title;
    QStringList m_fieldNames;
    QHash<QString, int> m_fieldIndex;
    int m_computedStart = 0;
    QList<int> m_computedOrder;
    QList<QVariantList> m_records;        // the data part of each record, unless read in place
    QList<int> m_rawRows;                 // per record: the row of m_lastData it reads in place, or -1
    QVector<QVariant> m_computedValues;   // computed fields, record after record
    QList<QVariant> m_paramValues;
    QList<report::ParameterDef> m_params;
    QHash<QString, int> m_paramIndex;
    DataSet m_lastData;
    QSet<QString> m_dataFields;           // the data set's columns, lower case
    bool m_rebuilding = false;            // SetTemplate rebuilds the records from the last data set
    int m_cur = -1;
    bool m_eof = true;
    bool m_editing = false;
    bool m_posting = false;   // a record is being posted (BeforePostRecord runs)
    QVariantList m_buffer;
    int m_bufferRaw = -1;                 // while posting a record read in place: its m_lastData row
    ReportPrinter m_printer;
};

} // namespace tavrin
