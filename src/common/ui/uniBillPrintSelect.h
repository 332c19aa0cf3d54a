#pragma once
// The print window "单据打印格式": lists the print templates of one print kind, loads the chosen
// one into a fresh report object with the company print fields and the rows of the kind, and
// prints or previews it. The caller sets the four inputs and shows it modally; it frees itself
// when it closes.
//
//   auto *w = new Tfrmbillprintselect(parent);
//   w->l_GongnengID = 103; w->l_InterID = QString::number(id); w->l_IfPreview = 1;
//   ui::execModal(w);
#include "common/PrintTemplateCache.h"
#include "server/DataSet.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QUrl;

namespace tavrin {

class TGridppReport;

class Tfrmbillprintselect : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmbillprintselect(QWidget *parent = nullptr);
    ~Tfrmbillprintselect() override;

    // Inputs.
    int l_GongnengID = 0;     // print kind (0: templates of all kinds)
    QString l_InterID;        // document id for the document kinds
    QString l_DATASQL;        // complete query of the rows for the other kinds
    int l_IfPreview = 1;      // 0 print, 1 preview

    QTableWidget *grid = nullptr;
    QCheckBox *cbautoclose = nullptr;
    QCheckBox *cbshowdialog = nullptr;
    QPushButton *btnyes = nullptr;
    QPushButton *sbclose = nullptr;
    QPushButton *sbnew = nullptr;
    QPushButton *sbupload = nullptr;
    QPushButton *sbedit = nullptr;
    QMenu *pmmanage = nullptr;
    QMenu *pmupload = nullptr;

    // The opening and the reloads read the templates on the waiting road (the window keeps
    // painting); then runs once the rows are shown. A failed read shows why and shuts the buttons
    // but 关闭.
    void FormShow();
    void LoadTemplates(int kind, std::function<void()> then = {});
    // Reads the template (when this computer has no file for the chosen row) and the rows in one
    // waiting call, then prints or previews; a print whose template or rows could not be read
    // prints nothing and says why.
    void btnyesClick();
    // The report's end of a real print: the delivery note's printed mark goes once it ended.
    void ReportPrintEnd();
    // Template administration (administrators only).
    void nnewClick();
    void neditClick();
    void ndeleteClick();
    void nuploadClick();
    void ndownloadClick();
    // The design button: forced download, the design window, upload again.
    void sbeditClick();

    // The rows' query for the current inputs (empty when there is none).
    QString dataQuery() const;
    // The query of the rows of a print kind for the designer (their columns are the names its
    // templates may read); empty when there is none.
    QString kindQuery(int kind) const;
    // The selected template's id and name (trimmed).
    QString selectedId() const;
    QString selectedName() const;
    // The selected row's name and print kind (what its cached file must have been fetched for).
    printcache::Entry selectedEntry() const;

    // Opens the support page after an engine failure; tests replace it.
    static std::function<void(const QUrl &)> openSupportPage;

protected:
    void showEvent(QShowEvent *e) override;

private:
    QString settingsFile() const;
    // The selected template's id as a whole number of at least 1 with a name, else the warning.
    bool selectedTemplate(QString &id, QString &name, const QString &refusal);
    void reloadKeepingSelection(const QString &name);
    void setButtonsOpen(bool open);
    void selectByName(const QString &name);
    // The print of a template whose file is here, with the rows read (null: none).
    void printFetched(const QString &fileId, const QString &name, const DataSet *rows);
    // Sends a delivery note's printed mark on the waiting road, then runs then; false when there is
    // none to send.
    bool markPrinted(std::function<void()> then);
    void designFetched(const QString &fileId, const QString &name, const DataSet &kindRows);
    bool m_shown = false;
    bool m_printEnded = false;
};

// The template record dialog "管理打印模板": adds a template (optionally with its file) or renames
// one and changes its description.
class TfrmAddPrintModule : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddPrintModule(QWidget *parent = nullptr);

    bool l_IFNEW = true;
    QString l_ItemID = QStringLiteral("0");
    QString l_GongnengID;
    QString l_ModuleName;
    QString l_Description;
    bool l_IFOK = false;

    QLineEdit *edName = nullptr;
    QLineEdit *edpath = nullptr;
    QLineEdit *edDescription = nullptr;
    QCheckBox *cbnofile = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

    void FormShow();
    // The right, the name's check and the new id are read in one waiting call; the record and the
    // file are stored on the waiting road.
    void btnYESClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    // The record was stored: the file goes too (unless none), then the dialog closes.
    void stored(const QString &id, const QString &name, const QString &path);
    bool m_shown = false;
};

// The form variable: set while the window lives, cleared when it is freed.
extern Tfrmbillprintselect *frmbillprintselect;

} // namespace tavrin
