#pragma once
// "微信通知管理": the home window of the WeChat notices (module 1900, modal). It lists the WeChat
// users (several can be selected for a test send) and the message templates, holds the master
// switch, and opens the user and template editors, the bindings, the parameters, the test send, the
// send log, the help and the QR window. The lists and the stored switch are read in one call off the
// window thread (a failed read says why in the hint, and the next refresh reads again); the internet
// probe runs on a worker thread and its hint follows when it answers.
#include <QDialog>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;

namespace tavrin {

class DataSet;
class PlainGrid;

class TfrmWX_MANAGEMENT : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWX_MANAGEMENT(QWidget *parent = nullptr);

    QLabel *lhint = nullptr;
    QTableWidget *advgrid_User = nullptr;
    QTableWidget *advgrid_Template = nullptr;
    QPushButton *sbnewwxuser = nullptr;
    QPushButton *sntest = nullptr;
    QPushButton *sbreadme = nullptr;        // 使用指南
    QPushButton *snparameter = nullptr;     // 更多...
    QPushButton *sbexit = nullptr;
    QCheckBox *CBWXSWITCH = nullptr;
    QMenu *pmUser = nullptr;
    QAction *nNEWUser = nullptr;
    QAction *ndelUser = nullptr;
    QMenu *pmTEMPLATE = nullptr;
    QAction *nnewtemplate = nullptr;
    QAction *ndeltemplate = nullptr;
    QMenu *pmMore = nullptr;
    QAction *pmsnREADME = nullptr;
    QAction *pmautopostbangdinguser = nullptr;
    QAction *pmautopostbangdingtemplate = nullptr;
    QAction *pmsnparameter = nullptr;
    QAction *pmpostrecord = nullptr;

    // The internet probe of the opening has not answered yet.
    bool probing() const { return m_probing; }

    // The lists again (after a change); everything again when the opening's read failed.
    void LoadUsers();
    void LoadTemplates();

public slots:
    void FormShow();
    void CBWXSWITCHClick(bool checked);
    void advgrid_UserDblClick(int row);
    void advgrid_TemplateDblClick(int row);
    void nNEWUserClick();
    void ndelUserClick();
    void nnewtemplateClick();
    void ndeltemplateClick();
    void sntestClick();
    void sbreadmeClick();
    void pmsnREADMEClick();
    void pmautopostbangdinguserClick();
    void pmautopostbangdingtemplateClick();
    void pmsnparameterClick();
    void pmpostrecordClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void openUserEditor(const QString &id);
    void openTemplateEditor(const QString &id);
    void showHint(const QString &text);
    // The users, templates and stored switch, read in one call on the waiting road.
    void ReadAll();
    // One list again into its grid (everything again after a failed opening).
    void readList(const QString &sql, PlainGrid *grid, void (TfrmWX_MANAGEMENT::*fill)(DataSet &));
    void fillUsers(DataSet &rows);
    void fillTemplates(DataSet &rows);

    PlainGrid *m_users = nullptr;
    PlainGrid *m_templates = nullptr;
    bool m_shown = false;
    bool m_probing = false;
    bool m_offline = false;      // the internet probe failed: its hint stays
    bool m_readFailed = false;   // the opening's read failed: the next refresh reads everything
};

} // namespace tavrin
