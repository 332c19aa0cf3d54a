#pragma once
// The template design window ("模板设计"): a report object, the designer over it, and the two
// buttons that write the file. The caller sets l_FilePath (folder ending with a separator),
// l_FileName ("<id>.grf") and, for display templates, l_TEMPNAME, then shows it modally.
// l_Rows (optional) are rows of the template's kind: their columns are the names the template
// may read, and the preview shows them. l_StartFrom (optional) is a file whose layout the designer
// opens in place of the file's own (a file that cannot be read), with l_Note saying so; saving
// writes the file.
#include "server/DataSet.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tavrin {

class TGridppReport;
class TGRDesigner;

class TReportDesignForm : public QDialog {
    Q_OBJECT
public:
    explicit TReportDesignForm(QWidget *parent = nullptr);

    QString l_FilePath;
    QString l_FileName;
    QString l_TEMPNAME;
    DataSet l_Rows;
    QString l_StartFrom;
    QString l_Note;

    TGridppReport *myGridppReport = nullptr;
    TGRDesigner *myGRDesigner = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnSaveClose = nullptr;
    QLabel *lTitle = nullptr;
    QLabel *lNote = nullptr;   // l_Note, hidden when there is none

    // Loads the file into the report and the designer (run once when the window is shown).
    void FormShow();
    // Posts the designer's edits and saves the file; false after the failure message, or when the
    // user keeps a template that reads names its rows lack from being saved.
    bool btnSaveClick();
    void btnSaveCloseClick();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;

private:
    QString filePath() const { return l_FilePath + l_FileName; }
    bool m_shown = false;
};

} // namespace tavrin
