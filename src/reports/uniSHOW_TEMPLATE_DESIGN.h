#pragma once
// "界面显示设计": administrators redesign and replace the display templates through which every list
// and report window shows its rows. A tab page of the main window (module 2000). Each row of the
// list has two buttons: "编辑界面模板" fetches the stored file anew, opens the designer over it and
// stores the result; "加载界面模板" stores a chosen file. "显示可用字段" lists the columns of the
// row's query. Every action is for administrators only.
//
// Its reads and stores go on the waiting road (common/ui/WaitingCall.h): the window keeps painting,
// and the designer opens only once the stored file and the rows of its query came. A file is stored
// under a write key: one whose answer was lost is asked after; when that fails too the user is told
// that its storing is unknown, and the next press of a row button sends it again as it was, under
// the same key (stored once), before it does what it was pressed for.
#include "server/DataSet.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tavrin {

class PlainGrid;
class TGridppReport;

class TfrmSHOW_TEMPLATE_DESIGN : public QWidget {
    Q_OBJECT
public:
    enum Column { ColNo = 0, ColId, ColName, ColSql, ColStyle, ColDescription, ColCreated, ColEdit, ColLoad };

    explicit TfrmSHOW_TEMPLATE_DESIGN(QWidget *parent = nullptr);
    ~TfrmSHOW_TEMPLATE_DESIGN() override;

    QLabel *ltitle = nullptr;
    QLabel *lnote = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *sbFIELDSLIST = nullptr;
    QPlainTextEdit *MFIELDS = nullptr;
    TGridppReport *GR = nullptr;   // the window's report object (loads a file before it is designed)

    PlainGrid *list() const { return m_list; }

    void FormShow();
    // The list read on the waiting road; one that failed says why and is read again as the window
    // shows again.
    void LoadTemplates();
    // The row buttons: column ColEdit designs the row's template, ColLoad uploads a file for it.
    void gridButtonClick(int column, int row);
    void sbFIELDSLISTClick();
    // The row's button of a column (tests press it).
    QPushButton *rowButton(int column, int row) const;

    // The user's words for a template whose storing stayed unknown.
    static QString unknownText(const QString &name);

protected:
    void showEvent(QShowEvent *e) override;
    // A file whose storing stayed unknown is asked after once more before the window closes.
    void closeEvent(QCloseEvent *e) override;

private:
    // A file sent to be stored, as it went.
    struct Unsent {
        QString key;   // its write key (empty: not sent yet)
        int id = 0;
        QString name;
        QString what;   // "显示模板【…】的保存"
        QByteArray bytes;
    };
    void editTemplate(int row);
    // The stored file (written over this computer's copy) opened in the designer with the rows of
    // its query, then stored again.
    void design(int id, const QString &name, DataSet &&stored, DataSet &&rows);
    void loadTemplate(int row);
    // Stores the file as template id; stored() runs once the server stored it.
    void store(const QString &file, int id, const QString &name, std::function<void()> stored);
    void sendUpload(const QString &file, Unsent u, std::function<void()> stored);
    // The file whose storing stayed unknown goes again (then() does not run: the user is told the
    // outcome and to press again); without one, then() runs.
    void sendUnsentAgain(const QString &action, std::function<void()> then);
    // The row's id as a whole number above 0 with its name; 0 after "请先选择一个显示模板文件！".
    int rowTemplate(int row, QString &name) const;
    void addRowButtons();
    bool m_shown = false;
    bool m_listFailed = false;   // the list could not be read: read again at the next showing
    PlainGrid *m_list = nullptr;
    std::optional<Unsent> m_unsent;   // a file whose storing stayed unknown
};

// The form variable: set while the window lives.
extern TfrmSHOW_TEMPLATE_DESIGN *frmSHOW_TEMPLATE_DESIGN;

} // namespace tavrin
