#pragma once
// The print window "单据打印格式": lists the print templates of one print kind, loads the chosen
// one into a fresh report object with the company print fields and the rows of the kind, and
// prints or previews it. The caller sets the four inputs and shows it modally; it frees itself
// when it closes.
//
//   auto *w = new Tfrmbillprintselect(parent);
//   w->l_GongnengID = 103; w->l_InterID = QString::number(id); w->l_IfPreview = 1;
//   ui::execModal(w);
#include <QDialog>
#include <functional>

class QCheckBox;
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
    QPushButton *sbedit = nullptr;

    void FormShow();
    void LoadTemplates(int kind);
    void btnyesClick();
    void ReportPrintEnd();
    // The design button: forced download, the design window, upload again (administrators).
    void sbeditClick();

    // The rows' query for the current inputs (empty when there is none).
    QString dataQuery() const;
    // The selected template's id and name (trimmed).
    QString selectedId() const;
    QString selectedName() const;

    // Opens the support page after an engine failure; tests replace it.
    static std::function<void(const QUrl &)> openSupportPage;

protected:
    void showEvent(QShowEvent *e) override;

private:
    QString settingsFile() const;
    bool m_shown = false;
};

// The form variable: set while the window lives, cleared when it is freed.
extern Tfrmbillprintselect *frmbillprintselect;

} // namespace tavrin
