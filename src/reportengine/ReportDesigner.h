#pragma once
// The template designer: forms over a report's template (page, parameters, computed fields and
// sort keys, detail columns and whether they grow, groups, totals with the carry-forward lines,
// band items) with a live preview of the first page and, over it, what does not fit the paper.
//
//   designer->SetReport(GR);   designer->Reload();     // forms from the report's template
//   ... the user edits ...     designer->Dirty();      // true after any edit
//   if (!designer->Post()) ... designer->LastError();  // forms into the report's template
//   GR->SaveToFile(path);
#include "reportengine/Template.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTabWidget;

namespace tavrin {

class TGridppReport;

class TGRDesigner : public QWidget {
    Q_OBJECT
public:
    explicit TGRDesigner(QWidget *parent = nullptr);

    void SetReport(TGridppReport *report);
    TGridppReport *Report() const { return m_report; }

    // Fills the forms from the report's template; the designer is then not dirty.
    void Reload();
    // Writes the forms into the report's template; false (and LastError) when the forms do not
    // make a usable template, which leaves the report unchanged.
    bool Post();
    bool Dirty() const { return m_dirty; }
    QString LastError() const { return m_error; }

    // The template the forms describe now (without posting).
    bool formsTemplate(report::ReportTemplate &out, QString *error) const;
    // The places in the forms' template that read a name the report's rows lack (the rows of the
    // template's kind, given to the report before Reload); empty without rows.
    QStringList unknownFields() const;

    QTableWidget *columnsGrid() const { return m_columns; }
    QTableWidget *parametersGrid() const { return m_params; }
    QTableWidget *groupsGrid() const { return m_groups; }
    QTableWidget *totalsGrid() const { return m_totals; }
    QTableWidget *itemsGrid() const { return m_items; }
    QLabel *previewLabel() const { return m_preview; }
    // The errors over the preview: names the report's rows lack, parts wider than the paper's
    // printable width, keys the loader ignored, why the forms or the layout fail; hidden when there
    // are none.
    QLabel *problemsLabel() const { return m_problems; }
    // The texts of the previewed page, item by item (its lines joined).
    QStringList previewTexts() const { return m_previewTexts; }

signals:
    void DirtyChanged(bool dirty);

private:
    void markDirty();
    void schedulePreview();
    void updatePreview();
    QWidget *buildPageTab();
    QTableWidget *makeGrid(const QStringList &headers, const QString &objectName);
    QWidget *gridWithButtons(QTableWidget *grid);

    QPointer<TGridppReport> m_report;
    report::ReportTemplate m_base;     // parts the forms do not show are kept from here
    bool m_loading = false;
    bool m_dirty = false;
    bool m_previewPending = false;
    QString m_error;
    QStringList m_loadWarnings;
    QStringList m_previewTexts;

    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_title = nullptr;
    QComboBox *m_paper = nullptr;
    QComboBox *m_orientation = nullptr;
    QDoubleSpinBox *m_width = nullptr, *m_height = nullptr;
    QDoubleSpinBox *m_marginL = nullptr, *m_marginT = nullptr, *m_marginR = nullptr, *m_marginB = nullptr;
    QDoubleSpinBox *m_fontSize = nullptr, *m_rowHeight = nullptr, *m_headerHeight = nullptr;
    QDoubleSpinBox *m_bandHeights[4] = {nullptr, nullptr, nullptr, nullptr};
    QLineEdit *m_printer = nullptr;
    QCheckBox *m_detail = nullptr;
    QLineEdit *m_grandText = nullptr, *m_pageText = nullptr, *m_broughtText = nullptr, *m_carriedText = nullptr;
    QCheckBox *m_pageHeaderFirst = nullptr;
    QTableWidget *m_params = nullptr;
    QTableWidget *m_computed = nullptr;
    QTableWidget *m_sort = nullptr;
    QTableWidget *m_columns = nullptr;
    QTableWidget *m_groups = nullptr;
    QTableWidget *m_totals = nullptr;
    QTableWidget *m_items = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_problems = nullptr;
};

} // namespace tavrin
