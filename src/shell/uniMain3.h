#pragma once
// The main window. Its first showing opens the login window modally; without a login (state 2 or
// 3) the program ends. After a login the start-up runs in the show handler and two one-shot timers
// (so the window is on screen at once): system parameters, captions, colours and logo; then the
// WeChat token fetch, the advert thread, the company print fields, the optional cache pre-read and
// the daily page; then the token timer, the log purge, the notice-and-advert refresh timer and the
// login row of the operation log.
//
// Five group buttons in the top bar open group pages in the pager AOP; every module button of a
// group panel opens its window as a tab page, a document window or a modal dialog, as the table of
// uniModuleTable.h says. Menus, notices, adverts and the logo are in uniMainMenus.cpp.
#include <QFuture>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QVBoxLayout;

namespace tavrin {

class DataSet;
class LongCall;

namespace shell {
class ClickLabel;
struct ModuleButton;
}

class TfrmNEWLOGIN;

class TfrmMain3 : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain3(QWidget *parent = nullptr);
    ~TfrmMain3() override;

    // The login window; kept after a successful login, freed after a failed one.
    TfrmNEWLOGIN *loginWindow() const { return m_login; }

    // Shows the logged-in user's name again (a login in place may have renamed him).
    void showSessionUser();

    // Restores the window when minimised and brings it (or the modal window in front of it) to the
    // front: the answer to a later copy of the program.
    void bringToFront();

    // What ends the program: after a login that did not succeed, and after the window was closed
    // (default: the application quits).
    void setTerminator(std::function<void()> terminate);

    // Replaces the login (default: the login window shown modally). The runner must leave
    // gLoginState at 1 (logged in), 2 or 3. Tests log in through the fixture instead.
    void setLoginRunner(std::function<void()> runner);

    // ---- Controls (object names as the members) ----
    QWidget *toppanel = nullptr;
    QWidget *toppanel_right = nullptr;
    shell::ClickLabel *ilogo = nullptr;
    shell::ClickLabel *LUSERNAME = nullptr;
    shell::ClickLabel *LNAMEVERSION = nullptr;
    QWidget *PMAIN = nullptr;
    shell::ClickLabel *PMEMOHINT = nullptr;
    shell::ClickLabel *PSTARTUSESHOW = nullptr;
    QTabWidget *AOP = nullptr;
    QWidget *AOP_NORMAL = nullptr;
    QLabel *SB_PANEL[4] = {};

    // Group panels and the right column of the daily page.
    QWidget *PNORMAL = nullptr;
    QWidget *PREPORT = nullptr;
    QWidget *PVIP = nullptr;
    QWidget *PZIJIN = nullptr;
    QWidget *PSYSTEM = nullptr;
    QWidget *PLNORMAL = nullptr;
    shell::ClickLabel *IADV_1 = nullptr;
    shell::ClickLabel *IADV_2 = nullptr;
    QWidget *PADVERHINT = nullptr;
    QWidget *PTONGZHI = nullptr;
    QLabel *LTONGZHI = nullptr;
    QWidget *AdvPanel3 = nullptr;

    // Timers.
    QTimer *TDELAYLOAD_1 = nullptr;
    QTimer *TDELAYLOAD_2 = nullptr;
    QTimer *Timer_SHOWHINTADV = nullptr;

    // Menus.
    QMenu *nsys = nullptr;
    QMenu *nhelp = nullptr;
    QAction *NSYSSETTING = nullptr;
    QAction *mshowstautsbar = nullptr;
    QAction *NMODPWD = nullptr;
    QAction *NUPDATE = nullptr;
    QAction *mcleardata = nullptr;
    QAction *nclosesys = nullptr;
    QAction *NCLOSEACTIVEAOP = nullptr;
    QAction *nabout = nullptr;
    QAction *NKUAIJIEFANGSHI = nullptr;
    QAction *NREGGRIDPPREPORT = nullptr;
    QAction *nyuduqu = nullptr;
    QAction *N8 = nullptr;

    // The button of a group or module (object name); nullptr when none.
    QPushButton *button(const QString &name) const { return m_buttons.value(name); }
    // The group panel of a group Tag (11, 12, 13, 14, 16); nullptr otherwise.
    QWidget *groupPanel(int tag) const;
    int aopActiveIndex() const { return l_AOPActiveIndex; }

    // ---- Operations ----
    // Reads the master-data caches on a worker thread behind a progress dialog (when the system
    // parameter asks for them; with ask, after the question); then, back on this thread, runs then.
    void PreReadData(bool ask, std::function<void()> then = {});
    void ShowHintAndAdverts();
    QWidget *GetModulePage(int tag, const QString &caption, bool &isNew);
    void CentrePanel(QWidget *panel, int reserve, int tag, QTabWidget *pager);
    void RealignGroupPanels();
    // Enables every module button whose window is registered (and each forwarding button whose
    // target is enabled) and the menu items whose dialogs are.
    void RefreshModuleButtons();
    // Applies the title-bar colours of the system parameters to the top bar.
    void ApplyTitleColours();

signals:
    void loggedIn();
    void terminated();
    // The start-up has finished its second timer and the logo download (the window only reacts to
    // events from here on).
    void startupFinished();

public slots:
    void FormCreate();
    void FormShow();
    void TDELAYLOAD_1Timer();
    void TDELAYLOAD_2Timer();
    void Timer_SHOWHINTADVTimer();
    void PMEMOHINTClick();

    // Buttons and pages.
    void ModuleButtonClick(QPushButton *sender);
    void GroupButtonClick(QPushButton *sender);
    void btnNORMALClick();
    void PNORMALDblClick();
    void AOPTabClick(int index);
    void AOPClosePage(int index);
    void NCLOSEACTIVEAOPClick();

    // Menus, labels, pictures.
    void NSYSSETTINGClick();
    void mshowstautsbarClick();
    void mcleardataClick();
    void nclosesysClick();
    void naboutClick();
    void NKUAIJIEFANGSHIClick();
    void NREGGRIDPPREPORTClick();
    void nyuduquClick();
    void N8Click();
    void LUSERNAMEDblClick();
    void LNAMEVERSIONDblClick();
    void ilogoClick();
    void ilogoDblClick();
    void IADV_1Click();
    void IADV_2Click();
    void PSTARTUSESHOWClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The rest of the start after the login, once its reads came (rows null: the call failed).
    void showLoggedIn(const QStringList &reads, QList<DataSet> *rows);
    void startLogoDownload();
    void showDailyPage();
    void finishStartup();
    void buildWindow();
    void buildMenus();
    void buildPanels();
    QWidget *buildGroupPanel(const QString &name, int columns);
    void buildReportPanel();
    void buildRightColumn();
    QPushButton *makeModuleButton(const shell::ModuleButton &row, QWidget *parent);
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void placeRightColumn();
    // Each true when its window opened (or, for a tab, was there already).
    // Runs open when the user holds the right (an administrator at once; a clerk's right read on
    // the waiting road, the window painting meanwhile); the refusal shows otherwise, its box naming
    // window (the one the button opens). True when the window opened, or its right is still on its way.
    // presser: the button pressed, whose waiting the clerk's read is (the other buttons take presses).
    bool whenPermitted(QWidget *presser, int permission, const QString &window, std::function<bool()> open);
    bool openTab(QPushButton *sender, const shell::ModuleButton &row);
    bool openTabNow(QPushButton *sender, const shell::ModuleButton &row);
    bool openDocument(QPushButton *sender, const shell::ModuleButton &row);
    bool openModal(QPushButton *sender, const shell::ModuleButton &row);
    // Closes a module or group page (never the daily page): a page's window first, which may put
    // its close off while its call is on its way; then the page.
    void closeModulePage(QWidget *page);
    // OpenModuleWindow(windowClass): the row's way of opening, as its button's click.
    bool openWindowOfClass(const QString &windowClass);
    bool openMenuDialog(const QString &windowClass);
    void returnGroupPanel(int tag);
    int widthUnit() const;
    int heightUnit() const;

    TfrmNEWLOGIN *m_login = nullptr;
    LongCall *m_preRead = nullptr;
    QFuture<void> m_logoJob;
    bool m_logoPending = false;
    bool m_secondDelayDone = false;
    bool m_startupReported = false;
    bool m_showDone = false;
    bool m_closing = false;
    bool m_closePending = false;   // a close that came while a box or dialog was open waits for it
    // The user said yes to quitting while an SMS send was running: the program ends once its
    // record is stored, without asking again.
    bool m_quitAfterSends = false;
    // The kept writes were asked after once the user said yes to quitting: the close made again
    // then does not ask again.
    bool m_writesSettled = false;
    std::function<void()> m_terminate;
    std::function<void()> m_loginRunner;
    int l_AOPActiveIndex = 0;
    QHash<QString, QPushButton *> m_buttons;
};

// The one main window (nullptr before it is created and after it is destroyed).
extern TfrmMain3 *frmMain3;

} // namespace tavrin
