/*
 * Hosts the program's main window: a top bar of group buttons, a tab pager whose first page is the
 * daily page, and panels of module buttons that open windows as tabs, document windows or modal
 * dialogs after a permission check. Start-up runs as a chain. showEvent queues FormShow, which
 * runs the login and reads the start-up sets on the waiting road. showLoggedIn loads the
 * parameters and starts both the logo download and TDELAYLOAD_1, which pre-reads master data,
 * shows the daily page and starts TDELAYLOAD_2. startupFinished is emitted once both the second
 * delay and the logo download have ended. Closing asks one combined question, settles writes of
 * unknown outcome and waits for SMS sends before the terminator runs.
 */
#include "shell/uniMain3.h"

#include "common/Messages.h"
#include "common/SessionWork.h"
#include "common/Settings.h"
#include "common/SmsGateway.h"
#include "common/ui/FormKit.h"
#include "common/ui/LongCall.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/WaitingCall.h"
#include "common/uniLoader.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "common/uniWXToken.h"
#include "platform/Guarded.h"
#include "platform/TimerSeam.h"
#include "platform/ui/TitleBarClose.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/DataSet.h"
#include "server/Session.h"
#include "server/SilentScope.h"
#include "server/uniComCtrlSrv.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "shell/AppContext.h"
#include "shell/ShellWidgets.h"
#include "shell/U_NEWLOGIN.h"
#include "shell/U_YUN_REGISTER.h"
#include "shell/uniMainNotices.h"
#include "shell/uniModuleTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace tavrin {

// The first window constructed claims this pointer. Only that window installs the document host
// and the module-window opener, and only it clears them again when it is destroyed.
TfrmMain3 *frmMain3 = nullptr;

namespace {

// The advert threads this window started and that are still running: destroy waits for them, so
// that none outlives the data module it calls through.
struct AdvertThreads {
    std::mutex lock;
    std::condition_variable idle;
    // Counts threads started but not yet finished; it changes only under lock, and idle is
    // notified on each decrement.
    int running = 0;
};

AdvertThreads &advertThreads()
{
    // A function-local static, so the counter is built on first use and shared by every window.
    static AdvertThreads a;
    return a;
}

void startAdvertThread()
{
    AdvertThreads &a = advertThreads();
    {
        std::lock_guard<std::mutex> l(a.lock);
        // The count is raised before the thread starts, so a wait begun right after this call
        // cannot see zero while the thread still runs.
        ++a.running;
    }
    // The lambda given here lowers the count and wakes the waiters; the count only returns to zero
    // when it is called.
    SNAP_ADVER_INFORMATEION([] {
        AdvertThreads &t = advertThreads();
        std::lock_guard<std::mutex> l(t.lock);
        --t.running;
        t.idle.notify_all();
    });
}

bool waitForAdvertThreads(int msecs)
{
    AdvertThreads &a = advertThreads();
    std::unique_lock<std::mutex> l(a.lock);
    // Returns true once running is zero and false if msecs pass first. The predicate form also
    // absorbs spurious wake-ups. Example: with one thread still running after 10000 ms it returns
    // false, and the caller goes on.
    return a.idle.wait_for(l, std::chrono::milliseconds(msecs), [&] { return a.running == 0; });
}

int unitOr(std::optional<int> value, int fallback)
{
    // A missing, zero or negative value yields the fallback: nullopt gives 135 with a fallback of
    // 135, 0 gives 135, and 140 gives 140.
    return value && *value > 0 ? *value : fallback;
}

void setCloseHint(QTabWidget *pager, int index)
{
    // The close button may sit on either side of the tab depending on the style, so both sides are
    // checked; a side without a button is skipped.
    for (QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide})
        if (QWidget *b = pager->tabBar()->tabButton(index, side))
            b->setToolTip(QStringLiteral("关闭"));
}

} // namespace

TfrmMain3::TfrmMain3(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain3"));
    setWindowTitle(msg::kProgramName);
    setMinimumSize(1000, 670);
    resize(1000, 670);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    // The default terminator ends the event loop; setTerminator can replace it.
    m_terminate = [] { QCoreApplication::quit(); };
    ui::CloseFromTitleBarWhenBlocked(this);
    // The quit question names every window that waits, this one's pages too: no wait asks apart.
    AsksItsOwnCloseWhileWaiting(this, true);
    // Only the first window claims the global pointer; a later one leaves it as it is.
    if (!frmMain3)
        frmMain3 = this;
    shell::EnsureBuiltInModuleWindows();
    if (frmMain3 == this) {
        SetDocumentHost(this);
        SetModuleWindowOpener([this](const QString &windowClass) { return openWindowOfClass(windowClass); });
    }
    // buildWindow must come before RefreshModuleButtons, because it fills m_buttons and builds the
    // menu items that the refresh enables.
    buildWindow();
    // The enabled state follows the registry: each time a module window is registered or removed,
    // the buttons are refreshed.
    connect(&ModuleRegistryNotifier::instance(), &ModuleRegistryNotifier::changed, this,
            &TfrmMain3::RefreshModuleButtons);
    RefreshModuleButtons();
    // FormCreate runs after buildWindow because it configures the timers and hides the pager made
    // there.
    FormCreate();
}

TfrmMain3::~TfrmMain3()
{
    // The download must not outlive the data module it uses. One still queued for a pool thread is
    // cancelled first, so that the wait never runs it here on the window thread.
    m_logoJob.cancel();
    m_logoJob.waitForFinished();
    // FormDestroy runs only after the logo job has ended, and it does nothing unless the login
    // state is 1.
    FormDestroy();
    if (frmMain3 == this) {
        frmMain3 = nullptr;
        SetModuleWindowOpener({});
        SetDocumentHost(nullptr);
    }
}

void TfrmMain3::setTerminator(std::function<void()> terminate)
{
    m_terminate = std::move(terminate);
}

void TfrmMain3::setLoginRunner(std::function<void()> runner)
{
    m_loginRunner = std::move(runner);
}

// ---- Building the window -------------------------------------------------------------------------

void TfrmMain3::buildWindow()
{
    // The parts are built in order: top bar, client area, status bar, then the panels and menus,
    // then the timers. The timers are only created here; FormCreate sets their intervals.
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // Top bar: the five group buttons, the two labels, the logo at the right end.
    toppanel = new QWidget(central);
    toppanel->setObjectName(QStringLiteral("toppanel"));
    toppanel->setAttribute(Qt::WA_StyledBackground, true);
    toppanel->setFixedHeight(80);
    auto *top = new QHBoxLayout(toppanel);
    top->setContentsMargins(8, 6, 0, 6);
    top->setSpacing(6);
    // The group button with Tag 11 goes to btnNORMALClick, which selects the daily page at index
    // 0. The others go through GroupButtonClick, which creates or selects a page by tag.
    for (const shell::GroupButton &g : shell::GroupButtons()) {
        auto *b = new QPushButton(g.caption, toppanel);
        b->setObjectName(g.button);
        b->setProperty("Tag", g.tag);
        b->setFixedSize(104, 60);
        top->addWidget(b);
        // m_buttons holds both group and module buttons keyed by object name. RefreshModuleButtons
        // and the forwarding buttons look their targets up here.
        m_buttons.insert(g.button, b);
        if (g.tag == 11)
            connect(b, &QPushButton::clicked, this, [this] { btnNORMALClick(); });
        else
            connect(b, &QPushButton::clicked, this, [this, b] { GroupButtonClick(b); });
    }
    top->addStretch(1);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(2);
    LNAMEVERSION = new shell::ClickLabel(toppanel);
    LNAMEVERSION->setObjectName(QStringLiteral("LNAMEVERSION"));
    LNAMEVERSION->setText(msg::kProgramName);
    LNAMEVERSION->setMinimumWidth(160);
    LNAMEVERSION->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = LNAMEVERSION->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    LNAMEVERSION->setFont(big);
    LUSERNAME = new shell::ClickLabel(toppanel);
    LUSERNAME->setObjectName(QStringLiteral("LUSERNAME"));
    LUSERNAME->setMinimumWidth(160);
    LUSERNAME->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels->addStretch(1);
    labels->addWidget(LNAMEVERSION);
    labels->addWidget(LUSERNAME);
    labels->addStretch(1);
    top->addLayout(labels);
    top->addSpacing(8);
    toppanel_right = new QWidget(toppanel);
    toppanel_right->setObjectName(QStringLiteral("toppanel_right"));
    toppanel_right->setAttribute(Qt::WA_StyledBackground, true);
    toppanel_right->setFixedSize(150, 80);
    ilogo = new shell::ClickLabel(toppanel_right);
    ilogo->setObjectName(QStringLiteral("ilogo"));
    ilogo->setGeometry(0, 0, 150, 80);
    ilogo->setScaledContents(true);
    ilogo->setToolTip(QStringLiteral("双击更换LOGO图片（PNG格式，150*80）"));
    // Shown from the start, so that the first logo can be set by double-clicking it; until a
    // picture is loaded the area reads "LOGO".
    ilogo->setAlignment(Qt::AlignCenter);
    ilogo->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    ilogo->setText(QStringLiteral("LOGO"));
    // This resets the margins set above to zero at the top and bottom, so the 80-pixel logo area
    // fills the 80-pixel bar.
    top->setContentsMargins(8, 0, 0, 0);
    top->addWidget(toppanel_right);
    v->addWidget(toppanel);

    // Client area: the two hint strips and the pager.
    PMAIN = new QWidget(central);
    PMAIN->setObjectName(QStringLiteral("PMAIN"));
    auto *pm = new QVBoxLayout(PMAIN);
    pm->setContentsMargins(0, 0, 0, 0);
    pm->setSpacing(0);
    PMEMOHINT = new shell::ClickLabel(PMAIN);
    PMEMOHINT->setObjectName(QStringLiteral("PMEMOHINT"));
    PMEMOHINT->setText(QStringLiteral("您正在使用的数据来自于公用测试帐套（仅供体验），请点击这里创建专属数据帐套"));
    PMEMOHINT->setAlignment(Qt::AlignCenter);
    PMEMOHINT->setMinimumHeight(26);
    PMEMOHINT->setStyleSheet(QStringLiteral("background: #D32F2F; color: white;"));
    PMEMOHINT->setCursor(Qt::PointingHandCursor);
    // Hidden until showLoggedIn, which shows it only when the data set code is the demo account.
    PMEMOHINT->hide();
    pm->addWidget(PMEMOHINT);
    PSTARTUSESHOW = new shell::ClickLabel(PMAIN);
    PSTARTUSESHOW->setObjectName(QStringLiteral("PSTARTUSESHOW"));
    PSTARTUSESHOW->setText(QStringLiteral("≡ 要正式开始使用吗？ 点击这里清空现有演示数据 ≡"));
    PSTARTUSESHOW->setAlignment(Qt::AlignCenter);
    PSTARTUSESHOW->setMinimumHeight(26);
    PSTARTUSESHOW->setStyleSheet(QStringLiteral("background: #FFF3E0; color: #E65100;"));
    PSTARTUSESHOW->setCursor(Qt::PointingHandCursor);
    pm->addWidget(PSTARTUSESHOW);

    AOP = new QTabWidget(PMAIN);
    AOP->setObjectName(QStringLiteral("AOP"));
    AOP->setTabsClosable(true);
    AOP->setDocumentMode(true);
    AOP->setMovable(false);
    AOP_NORMAL = new QWidget;
    AOP_NORMAL->setObjectName(QStringLiteral("AOP_NORMAL"));
    // The daily page carries Tag 11, the same as the daily group button. That lets GetModulePage
    // find it, and AOPClosePage and closeModulePage refuse to close it.
    AOP_NORMAL->setProperty("Tag", 11);
    AOP_NORMAL->setAutoFillBackground(true);
    AOP->addTab(AOP_NORMAL, QStringLiteral("日常管理"));
    // The daily page is always index 0, so its close button gets the tooltip here.
    setCloseHint(AOP, 0);
    pm->addWidget(AOP, 1);
    v->addWidget(PMAIN, 1);
    setCentralWidget(central);

    connect(AOP->tabBar(), &QTabBar::tabBarClicked, this, &TfrmMain3::AOPTabClick);
    connect(AOP, &QTabWidget::tabCloseRequested, this, &TfrmMain3::AOPClosePage);
    // The filters on AOP and AOP_NORMAL pass their resize events to eventFilter, which re-centres
    // the panels and places the right column.
    AOP->installEventFilter(this);
    AOP_NORMAL->installEventFilter(this);
    connect(PMEMOHINT, &shell::ClickLabel::clicked, this, &TfrmMain3::PMEMOHINTClick);
    connect(PSTARTUSESHOW, &shell::ClickLabel::clicked, this, &TfrmMain3::PSTARTUSESHOWClick);
    connect(LUSERNAME, &shell::ClickLabel::doubleClicked, this, &TfrmMain3::LUSERNAMEDblClick);
    connect(LNAMEVERSION, &shell::ClickLabel::doubleClicked, this, &TfrmMain3::LNAMEVERSIONDblClick);
    connect(ilogo, &shell::ClickLabel::clicked, this, &TfrmMain3::ilogoClick);
    connect(ilogo, &shell::ClickLabel::doubleClicked, this, &TfrmMain3::ilogoDblClick);

    // Status bar: four panels.
    QStatusBar *sb = statusBar();
    sb->setObjectName(QStringLiteral("SB"));
    sb->setSizeGripEnabled(false);
    // A width of 0 marks the last panel, which is added with stretch factor 1 and takes the
    // remaining width.
    const int widths[4] = {120, 300, 400, 0};
    for (int i = 0; i < 4; ++i) {
        SB_PANEL[i] = new QLabel(sb);
        SB_PANEL[i]->setObjectName(QStringLiteral("SB_%1").arg(i));
        if (widths[i] > 0) {
            SB_PANEL[i]->setFixedWidth(widths[i]);
            sb->addWidget(SB_PANEL[i]);
        } else {
            sb->addWidget(SB_PANEL[i], 1);
        }
    }

    // buildPanels needs AOP and AOP_NORMAL, which were made above.
    buildPanels();
    buildMenus();

    // The timers are parented to the window and stop with it; each handler stops its own timer on
    // firing, so each acts once per start.
    TDELAYLOAD_1 = new QTimer(this);
    TDELAYLOAD_1->setObjectName(QStringLiteral("TDELAYLOAD_1"));
    TDELAYLOAD_2 = new QTimer(this);
    TDELAYLOAD_2->setObjectName(QStringLiteral("TDELAYLOAD_2"));
    Timer_SHOWHINTADV = new QTimer(this);
    Timer_SHOWHINTADV->setObjectName(QStringLiteral("Timer_SHOWHINTADV"));
    connect(TDELAYLOAD_1, &QTimer::timeout, this, &TfrmMain3::TDELAYLOAD_1Timer);
    connect(TDELAYLOAD_2, &QTimer::timeout, this, &TfrmMain3::TDELAYLOAD_2Timer);
    connect(Timer_SHOWHINTADV, &QTimer::timeout, this, &TfrmMain3::Timer_SHOWHINTADVTimer);
}

QPushButton *TfrmMain3::makeModuleButton(const shell::ModuleButton &row, QWidget *parent)
{
    auto *b = new QPushButton(row.caption, parent);
    // The object name is row.button; ModuleButtonClick uses it to find the row again through
    // FindModuleButton.
    b->setObjectName(row.button);
    b->setProperty("Tag", row.tag);
    if (!row.hint.isEmpty())
        b->setToolTip(row.hint);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setMinimumSize(80, 36);
    connect(b, &QPushButton::clicked, this, [this, b] { ModuleButtonClick(b); });
    // A clerk's right is read for the button that was pressed: it waits by itself, and the other
    // buttons (and the tabs) take their presses meanwhile.
    WaitsForItself(b);
    // An insert under a name already held replaces the earlier button in the map.
    m_buttons.insert(row.button, b);
    return b;
}

QWidget *TfrmMain3::buildGroupPanel(const QString &name, int columns)
{
    // Each group panel starts hidden under AOP. GroupButtonClick reparents it onto its page, and
    // returnGroupPanel puts it back when the page closes.
    auto *panel = new QFrame(AOP);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(10);
    int i = 0;
    for (const shell::ModuleButton &row : shell::ModuleButtons()) {
        if (row.panel != name)
            continue;
        // Buttons are laid out row by row: with 4 columns, the sixth matching button (i = 5) goes
        // to row 1, column 1.
        grid->addWidget(makeModuleButton(row, panel), i / columns, i % columns);
        ++i;
    }
    panel->hide();
    return panel;
}

void TfrmMain3::buildReportPanel()
{
    auto *panel = new QFrame(AOP);
    panel->setObjectName(QStringLiteral("PREPORT"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    const QStringList columns = {QStringLiteral("业务查询"), QStringLiteral("物流统计"), QStringLiteral("资金往来"),
                                 QStringLiteral("经营分析")};
    // A report button appears only in the column whose title equals its row.column; a row with any
    // other column text is placed in no column.
    for (const QString &column : columns) {
        auto *col = new QWidget(panel);
        col->setFixedWidth(220);
        auto *cv = new QVBoxLayout(col);
        cv->setContentsMargins(8, 0, 8, 8);
        cv->setSpacing(6);
        auto *strip = new QLabel(column, col);
        strip->setAlignment(Qt::AlignCenter);
        strip->setMinimumHeight(26);
        strip->setStyleSheet(QStringLiteral("background: #1E88E5; color: white; font-weight: bold;"));
        cv->addWidget(strip);
        for (const shell::ModuleButton &row : shell::ModuleButtons())
            if (row.panel == QLatin1String("PREPORT") && row.column == column)
                cv->addWidget(makeModuleButton(row, col));
        cv->addStretch(1);
        h->addWidget(col);
    }
    panel->hide();
    // PREPORT is assigned only after it is filled; groupPanel(12) returns it.
    PREPORT = panel;
}

void TfrmMain3::buildRightColumn()
{
    // PLNORMAL is a child of the daily page without a layout; placeRightColumn pins it to the
    // right edge on every resize of AOP_NORMAL.
    PLNORMAL = new QWidget(AOP_NORMAL);
    PLNORMAL->setObjectName(QStringLiteral("PLNORMAL"));
    PLNORMAL->setFixedWidth(165);
    PLNORMAL->setAttribute(Qt::WA_StyledBackground, true);
    PLNORMAL->setStyleSheet(QStringLiteral("#PLNORMAL { background: #F5F7FA; }"));
    auto *v = new QVBoxLayout(PLNORMAL);
    v->setContentsMargins(14, 10, 14, 10);
    v->setSpacing(8);
    IADV_1 = new shell::ClickLabel(PLNORMAL);
    IADV_1->setObjectName(QStringLiteral("IADV_1"));
    IADV_1->setFixedSize(137, 68);
    IADV_1->setScaledContents(true);
    IADV_1->setCursor(Qt::PointingHandCursor);
    IADV_1->hide();
    IADV_2 = new shell::ClickLabel(PLNORMAL);
    IADV_2->setObjectName(QStringLiteral("IADV_2"));
    IADV_2->setFixedSize(137, 68);
    IADV_2->setScaledContents(true);
    IADV_2->setCursor(Qt::PointingHandCursor);
    IADV_2->hide();
    PADVERHINT = new QWidget(PLNORMAL);
    PADVERHINT->setObjectName(QStringLiteral("PADVERHINT"));
    PADVERHINT->hide();
    PTONGZHI = new QWidget(PLNORMAL);
    PTONGZHI->setObjectName(QStringLiteral("PTONGZHI"));
    auto *tv = new QVBoxLayout(PTONGZHI);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(4);
    auto *bar = new QLabel(QStringLiteral("通知信息"), PTONGZHI);
    bar->setObjectName(QStringLiteral("PTONGZHI_CAPTION"));
    bar->setStyleSheet(QStringLiteral("background: #1E88E5; color: white; padding: 2px;"));
    LTONGZHI = new QLabel(PTONGZHI);
    LTONGZHI->setObjectName(QStringLiteral("LTONGZHI"));
    LTONGZHI->setWordWrap(true);
    LTONGZHI->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tv->addWidget(bar);
    tv->addWidget(LTONGZHI);
    PTONGZHI->hide();
    AdvPanel3 = new QWidget(PLNORMAL);
    AdvPanel3->setObjectName(QStringLiteral("AdvPanel3"));
    auto *cv = new QVBoxLayout(AdvPanel3);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(2);
    for (const QString &line : {QStringLiteral("使用帮助"), QStringLiteral("菜单：系统帮助"),
                                QStringLiteral("技术支持"), QStringLiteral("请联系软件供应商")}) {
        auto *l = new QLabel(line, AdvPanel3);
        cv->addWidget(l);
    }
    v->addWidget(IADV_1);
    v->addWidget(IADV_2);
    v->addWidget(PADVERHINT);
    v->addWidget(PTONGZHI);
    v->addStretch(1);
    v->addWidget(AdvPanel3);
    connect(IADV_1, &shell::ClickLabel::clicked, this, &TfrmMain3::IADV_1Click);
    connect(IADV_2, &shell::ClickLabel::clicked, this, &TfrmMain3::IADV_2Click);
}

void TfrmMain3::buildPanels()
{
    // Column counts differ per group: 4 for the daily panel and 3, 3 and 5 for the others. Only
    // PNORMAL gets the filter, for its double-click.
    PNORMAL = buildGroupPanel(QStringLiteral("PNORMAL"), 4);
    PNORMAL->installEventFilter(this);
    buildReportPanel();
    PVIP = buildGroupPanel(QStringLiteral("PVIP"), 3);
    PZIJIN = buildGroupPanel(QStringLiteral("PZIJIN"), 3);
    PSYSTEM = buildGroupPanel(QStringLiteral("PSYSTEM"), 5);
    buildRightColumn();
}

QWidget *TfrmMain3::groupPanel(int tag) const
{
    // Tags map to the five group panels; any tag with no entry here, such as 15, gives nullptr.
    switch (tag) {
    case 11: return PNORMAL;
    case 12: return PREPORT;
    case 13: return PVIP;
    case 14: return PZIJIN;
    case 16: return PSYSTEM;
    default: return nullptr;
    }
}

int TfrmMain3::widthUnit() const
{
    // The width unit is kept in P_MAIN_ONE_HEIGHT (filled crosswise by the loader).
    return unitOr(gSysParas.P_MAIN_ONE_HEIGHT(), 135);
}

int TfrmMain3::heightUnit() const
{
    // The height unit comes from P_MAIN_ONE_WIDTH, with a fallback of 120. With both fallbacks,
    // the daily panel of 4 by 3 units is 540 by 360 pixels.
    return unitOr(gSysParas.P_MAIN_ONE_WIDTH(), 120);
}

void TfrmMain3::RefreshModuleButtons()
{
    // Buttons of windows first, then the forwarding buttons (their targets are windows or a menu item).
    for (const shell::ModuleButton &row : shell::ModuleButtons()) {
        // Forwarding buttons are skipped in this first pass, because their state copies the state
        // of their targets, which is set here.
        if (row.how == shell::OpenHow::Forward)
            continue;
        if (QPushButton *b = m_buttons.value(row.button))
            b->setEnabled(IsModuleWindowRegistered(row.window));
    }
    // NSYSSETTING is null until the menus exist; the four menu items are enabled together from the
    // registry.
    if (NSYSSETTING) {
        NSYSSETTING->setEnabled(IsModuleWindowRegistered(QStringLiteral("TFRMSYSSETTING")));
        mcleardata->setEnabled(IsModuleWindowRegistered(QStringLiteral("TfrmClearData")));
        nabout->setEnabled(IsModuleWindowRegistered(QStringLiteral("TFRMABOUT")));
        NMODPWD->setEnabled(IsModuleWindowRegistered(QStringLiteral("TfrmModPWD")));
    }
    for (const shell::ModuleButton &row : shell::ModuleButtons()) {
        if (row.how != shell::OpenHow::Forward)
            continue;
        QPushButton *b = m_buttons.value(row.button);
        if (!b)
            continue;
        // A forward to NSYSSETTING follows that menu item. A forward to a button follows the state
        // set in the first pass. An unknown target disables the button.
        if (row.forwardTo == QLatin1String("NSYSSETTING"))
            b->setEnabled(NSYSSETTING && NSYSSETTING->isEnabled());
        else if (QPushButton *target = m_buttons.value(row.forwardTo))
            b->setEnabled(target->isEnabled());
        else
            b->setEnabled(false);
    }
}

void TfrmMain3::ApplyTitleColours()
{
    QColor from = shell::ColorFromParameter(gSysParas.MAINFORM_TITLE_COLOR());
    QColor to = shell::ColorFromParameter(gSysParas.MAINFORM_TITLE_COLORTO());
    // A parameter that names no colour keeps the bar's default rather than stopping the start-up.
    if (!from.isValid())
        from = QColor(0xE3, 0xF2, 0xFD);
    // A missing end colour gives a flat bar in the start colour.
    if (!to.isValid())
        to = from;
    const QString gradient = QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);")
                                 .arg(from.name(), to.name());
    toppanel->setStyleSheet(QStringLiteral("#toppanel { %1 }").arg(gradient));
    toppanel_right->setStyleSheet(QStringLiteral("#toppanel_right { %1 }").arg(gradient));
    // The chosen colours are also kept as properties on toppanel, where other code can read them.
    toppanel->setProperty("ColorFrom", from);
    toppanel->setProperty("ColorTo", to);
}

// ---- Start-up ------------------------------------------------------------------------------------

void TfrmMain3::FormCreate()
{
    // The intervals set here are defaults; each start passes timers::interval, which may replace
    // them.
    TDELAYLOAD_1->stop();
    TDELAYLOAD_1->setInterval(200);
    TDELAYLOAD_2->stop();
    TDELAYLOAD_2->setInterval(200);
    Timer_SHOWHINTADV->stop();
    Timer_SHOWHINTADV->setInterval(3000);
    l_AOPActiveIndex = 0;
    // The pager stays hidden and the top bar disabled until showDailyPage or PreReadData's finish,
    // so nothing can be pressed before login and pre-read.
    AOP->hide();
    toppanel->setEnabled(false);
}

void TfrmMain3::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_showDone makes FormShow run on the first show only; later shows, such as after a restore
    // from minimized, do nothing.
    if (!m_showDone) {
        m_showDone = true;
        // The login opens once the window is on screen.
        QTimer::singleShot(0, this, &TfrmMain3::FormShow);
    }
}

void TfrmMain3::FormShow()
{
    formkit::guarded("TfrmMain3::FormShow", [&] {
        // An installed login runner replaces the built-in login dialog, and m_login then stays
        // null.
        if (m_loginRunner) {
            m_loginRunner();
        } else {
            m_login = new TfrmNEWLOGIN(this);
            shell::showModal(*m_login);
        }
        // Login states 2 and 3 end the program here: terminated is emitted and the terminator
        // runs, without any start-up read.
        if (gLoginState == 2 || gLoginState == 3) {
            delete m_login;
            m_login = nullptr;
            emit terminated();
            if (m_terminate)
                m_terminate();
            return;
        }

        // The parameters, document kinds, server date and company fields in one call on the
        // waiting road: the window keeps painting while the data server answers.
        const QStringList reads = StartUpReads();
        // reads is captured by value, so showLoggedIn gets the same list the rows answer.
        ReadWaitingSets(this, QStringLiteral("正在读取…"), reads,
                        [this, reads](QList<DataSet> *rows) { showLoggedIn(reads, rows); });
    });
}

void TfrmMain3::showLoggedIn(const QStringList &reads, QList<DataSet> *rows)
{
    formkit::guarded("TfrmMain3::showLoggedIn", [&] {
        {
            // The loader is served from the rows read; when the call failed it reads nothing more
            // here (it goes on with the defaults) and the user is told.
            const AnsweredReadsScope answered(reads, rows);
            if (!LoadSysParas())
                msg::showReadFailure();
            LoadCompanyPrintParams();
        }
        SB_PANEL[1]->setText(gCSName);
        showSessionUser();
        LNAMEVERSION->setText(QStringLiteral("Tavrin ") + gSysParas.IN_VERSION());
        // The status bar shows only when the stored setting, trimmed, is exactly "1".
        const QString showBar = ReadSetting(QString::fromLatin1(ini::FORMSHOW), QString::fromLatin1(ini::SHOWSTATUSBAR),
                                            QString::fromLatin1(inidefault::SHOWSTATUSBAR));
        statusBar()->setVisible(showBar.trimmed() == QLatin1String("1"));
        SB_PANEL[2]->setText(gShowBottom);
        PTONGZHI->hide();
        PADVERHINT->hide();
        // The red hint strip shows only for the demo data set code.
        PMEMOHINT->setVisible(gCSCode == QLatin1String("Z_DEMO_ACCOUNT"));
        ShowHintAndAdverts();
        PLNORMAL->setVisible(gSysParas.IFSHOWRIGHTPANEL().on());
        setWindowTitle(QStringLiteral("Tavrin-") + gTitleCaption + QLatin1Char('-') + gCSName + QStringLiteral("  ")
                       + gSysParas.Version());
        PSTARTUSESHOW->hide();
        ApplyTitleColours();
        // The state is first reset to normal, and maximising is queued for the next event-loop
        // pass; it is skipped if a close has begun meanwhile.
        setWindowState(Qt::WindowNoState);
        QTimer::singleShot(0, this, [this] {
            if (!m_closing)
                setWindowState(windowState() | Qt::WindowMaximized);
        });
        // The logo download and TDELAYLOAD_1 run at the same time; finishStartup waits for both
        // paths.
        startLogoDownload();
        TDELAYLOAD_1->start(timers::interval(QStringLiteral("TDELAYLOAD_1"), 200));
        emit loggedIn();
    });
}

void TfrmMain3::startLogoDownload()
{
    // The shop's logo comes from the data server on a worker thread; the window shows it when it is
    // there and never waits for it.
    // The worker goes under the session as it is now; its link is put in place here.
    m_logoPending = true;
    // The worker writes this optional and the finished slot reads it on the window thread.
    // finished is delivered after the task has ended, so no lock is taken.
    auto link = std::make_shared<std::optional<QString>>();   // set when the logo came
    // The watcher is parented to the window and deleted from its own finished slot.
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, link] {
        watcher->deleteLater();
        m_logoPending = false;
        // gLogoLink changes only when the download succeeded; a picture file already there is
        // shown either way.
        if (*link)
            gLogoLink = **link;
        const QString logo = logoPicturePath();
        if (QFile::exists(logo)) {
            ilogo->show();
            ilogo->setPixmap(QPixmap(logo));
        }
        // The logo path has ended, so this may be the last condition that lets startupFinished
        // fire.
        finishStartup();
    });
    m_logoJob = QtConcurrent::run(InStartersSession([link] {
        guarded("logo download", [&] {
            QString got;
            if (DATASRV_DownloadLogo(QStringLiteral("FRIGHTLOGO"), &got))
                *link = got;
        });
    }));
    // m_logoJob is kept so the destructor can cancel and wait for this task.
    watcher->setFuture(m_logoJob);
}

void TfrmMain3::TDELAYLOAD_1Timer()
{
    // Stopped at once, so the timer acts once per start.
    TDELAYLOAD_1->stop();
    formkit::guarded("TfrmMain3::TDELAYLOAD_1Timer", [&] {
        WX_InstallTokenFetcher();
        WX_GetTokenFromYUN();
        startAdvertThread();
        if (!IsReportEngineReady())
            RegisterReportEngine();
    });
    // PreReadData is called outside guarded, so the daily page still shows when a step above
    // threw.
    PreReadData(false, [this] { showDailyPage(); });
}

void TfrmMain3::showDailyPage()
{
    // All five group panels get a white background; all but the daily one are hidden until their
    // group button is pressed.
    for (QWidget *p : {PNORMAL, PREPORT, PVIP, PZIJIN, PSYSTEM}) {
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, Qt::white);
        p->setPalette(pal);
    }
    for (QWidget *p : {PREPORT, PVIP, PZIJIN, PSYSTEM})
        p->hide();
    // The window always becomes usable, also when the pre-read stopped half-way.
    AOP->show();
    toppanel->setEnabled(true);
    btnNORMALClick();
    // The second delay starts only after the daily page is shown.
    TDELAYLOAD_2->start(timers::interval(QStringLiteral("TDELAYLOAD_2"), 200));
}

void TfrmMain3::PreReadData(bool ask, std::function<void()> then)
{
    // finish shows the pager, enables the top bar and runs then. Each path below calls it once:
    // pre-read turned off, the user said no, the start failed, or the completion ran.
    const auto finish = [this, then] {
        AOP->show();
        toppanel->setEnabled(true);
        if (then)
            then();
    };
    // With pre-reading turned off, the window is shown at once. ask is false at start-up, so no
    // box appears then.
    if (!gSysParas.DOWNLOADZILIAO().on()) {
        if (ask)
            ui::information(msg::caption(), QStringLiteral("您还没有设置预读取参数！"));
        finish();
        return;
    }
    if (ask
        && !ui::question(msg::caption(),
                         QStringLiteral("预读取资料库有助于提高软件运作效率。继续吗？\r\r注意：预读取过程视资料量大小可能需时几分钟！"))) {
        finish();
        return;
    }
    // The master data is read on a worker thread behind a progress dialog; the caches are put in
    // place on this thread when all rows are there.
    AOP->hide();
    toppanel->setEnabled(false);
    // One LongCall is made on first use and reused for later pre-reads.
    if (!m_preRead)
        m_preRead = new LongCall(this);
    using Rows = QList<std::optional<DataSet>>;
    auto rows = std::make_shared<Rows>();
    LongCall *call = m_preRead;
    const bool preRead = !gSysParas.DOWNLOADZILIAO().off();
    const bool started = m_preRead->start(
        QStringLiteral("正在预读数据：商品资料库..."),
        [call, rows, preRead](const LongCall::Step &step) {
            // Six caches in three steps of two. Progress is reported after each fetch: 1/6 after
            // Product, 2/6 after ProductClass, and so on to 6/6 after EmployeeClass.
            const std::pair<const char *, QList<MasterCache>> steps[] = {
                {"正在预读数据：商品资料库...", {MasterCache::Product, MasterCache::ProductClass}},
                {"正在预读数据：商户资料库...", {MasterCache::CS, MasterCache::CSClass}},
                {"正在预读数据：职员资料库...", {MasterCache::Employee, MasterCache::EmployeeClass}}};
            for (const auto &[text, caches] : steps) {
                call->setText(QString::fromUtf8(text));
                for (MasterCache c : caches) {
                    // Rows are appended in the same order as the array in the completion lambda,
                    // so index i there names the cache fetched here.
                    rows->append(DATASRV_FetchCache(c, preRead));
                    step(int(rows->size()), 6);
                }
            }
            return 1;
        },
        [rows, finish](int) {
            const MasterCache order[] = {MasterCache::Product, MasterCache::ProductClass, MasterCache::CS,
                                         MasterCache::CSClass, MasterCache::Employee, MasterCache::EmployeeClass};
            // The loop is bounded by both rows->size() and 6, so only the rows actually fetched
            // are installed.
            for (int i = 0; i < rows->size() && i < 6; ++i)
                DATASRV_InstallCache(order[i], std::move((*rows)[i]));
            finish();
        });
    // When the call does not start, finish runs here, so the window is not left hidden and
    // disabled.
    if (!started)
        finish();
}

void TfrmMain3::TDELAYLOAD_2Timer()
{
    TDELAYLOAD_2->stop();
    formkit::guarded("TfrmMain3::TDELAYLOAD_2Timer", [&] {
        if (frmData) {
            // The first token fetch is set between 3000 and 4999 ms, because bounded(2000) yields
            // 0 to 1999.
            const int first = 3000 + int(QRandomGenerator::global()->bounded(2000));
            frmData->stopTokenTimer();
            frmData->startTokenTimer(timers::interval(QStringLiteral("TWX_GETTOKEN"), first));
        }
        DeleteOldOperationLog();
        // Adverts and hints first appear after the start-up delay; the handler then re-arms the
        // timer with a much longer interval.
        Timer_SHOWHINTADV->start(timers::interval(QStringLiteral("Timer_SHOWHINTADV"), 3000));
        AddOperationLog(QStringLiteral("系统"), QStringLiteral("登录"), QStringLiteral("客户端进入ZELMOR系统"));
    });
    // Set outside guarded, so start-up can finish even when the body threw.
    m_secondDelayDone = true;
    finishStartup();
}

void TfrmMain3::finishStartup()
{
    // The three flags make startupFinished fire exactly once, only after both the second delay and
    // the logo download.
    if (m_secondDelayDone && !m_logoPending && !m_startupReported) {
        m_startupReported = true;
        emit startupFinished();
    }
}

void TfrmMain3::Timer_SHOWHINTADVTimer()
{
    formkit::guarded("TfrmMain3::Timer_SHOWHINTADVTimer", [&] {
        ShowHintAndAdverts();
    });
    Timer_SHOWHINTADV->stop();
    // After the first run at 3000 ms, the timer repeats at the "Timer_SHOWHINTADV.next" interval,
    // 1000000 ms by default.
    Timer_SHOWHINTADV->setInterval(timers::interval(QStringLiteral("Timer_SHOWHINTADV.next"), 1000000));
    Timer_SHOWHINTADV->start();
}

void TfrmMain3::PMEMOHINTClick()
{
    formkit::guarded("TfrmMain3::PMEMOHINTClick", [&] {
        TfrmYUN_REGISTER reg(this);
        shell::showModal(reg);
        // After a registration, gRestartApp is set and the window closed. FormCloseQuery then
        // returns true without asking, and FormClose requests the restart.
        if (reg.l_IfRegister) {
            ui::information(msg::caption(),
                            QStringLiteral("恭喜！您已成功创建专属数据帐套。需重新打开Tavrin才生效哦！"));
            gRestartApp = true;
            close();
        }
    });
}

// ---- Shut-down -----------------------------------------------------------------------------------

bool TfrmMain3::FormCloseQuery()
{
    // No question is asked when retrying after SMS sends, when re-closing after writes were
    // settled, when not logged in, or when restarting.
    if (m_quitAfterSends || m_writesSettled || gLoginState != 1 || gRestartApp)
        return true;
    // Each later notice is put in front of the text, so the final box reads: kept writes, writes
    // on their way, waiting windows, SMS sends, then the question.
    QString text = QStringLiteral("您确定要退出") + gSysParas.SimpName() + QStringLiteral("吗？");
    if (SMS_SendsRunning() > 0)
        text = QStringLiteral("短信群发正在发送中：程序将在发送完成、记入短信发送历史后退出。\r\r") + text;
    // The windows still waiting close with the program; their answers are not waited for.
    if (const QStringList windows = WaitingWindowNames(); !windows.isEmpty())
        text = QStringLiteral("以下窗口仍在等待数据服务器的应答：%1。现在退出，这些窗口将随程序关闭，不再等待应答。\r\r")
                   .arg(windows.join(QStringLiteral("、")))
            + text;
    // A write still on its way is in the data folder: the next login says what became of it.
    if (const QStringList waiting = KeyedWriteRoad::writesOnTheirWay(); !waiting.isEmpty())
        text = QStringLiteral("%1仍在等待服务器应答；现在退出，下次登录时系统将确认其结果（不会重复执行）。\r\r")
                   .arg(waiting.join(QStringLiteral("、")))
            + text;
    // A write of unknown outcome is asked after before the program ends.
    if (const QStringList kept = KeyedWriteRoad::keptWrites(); !kept.isEmpty())
        text = QStringLiteral("尚未确认%1是否已完成；退出前系统将先向服务器确认，仍无法确认的，下次登录时确认其结果"
                              "（不会重复执行）。\r\r")
                   .arg(kept.join(QStringLiteral("、")))
            + text;
    const int answer = ui::seam().message(ui::Message{msg::caption(), text, ui::Icon::Question, ui::Ok | ui::Cancel,
                                                       ui::Ok});
    // Only Ok quits; Cancel, or closing the box, keeps the program open.
    return answer == ui::Ok;
}

void TfrmMain3::FormClose()
{
    // The fresh copy starts from the program's main block once this copy has released its guard.
    if (gRestartApp)
        shell::requestRestart();
}

void TfrmMain3::closeEvent(QCloseEvent *event)
{
    // Once m_closing is set, every later close event returns at once.
    if (m_closing)
        return;   // closed already (a close put off while it waited comes after)
    // The close goes on, with its question, once nothing modal is open any more.
    if (formkit::putOffCloseWhileModal(this, event, m_closePending))
        return;
    bool close = true;
    // When the query itself fails, the close goes on, so the user is not kept in the program.
    if (!guarded("TfrmMain3::closeEvent", [&] {
        close = FormCloseQuery();
    }))
        close = true;
    if (!close) {
        event->ignore();
        return;
    }
    // The quit is decided: the waits end here, asking nothing more and dropping their answers; a
    // wait the quit starts itself (the asking after kept writes) asks as any other.
    AbandonWaits();
    // The main window stops asking its own close question while waiting, since the quit is already
    // decided.
    AsksItsOwnCloseWhileWaiting(this, false);
    // The windows' writes whose outcome is unknown are asked after off the window thread; the
    // program quits once the user is told (those still unknown are kept for the next login; one
    // that cannot be kept may keep its window, and the program, open).
    if (!KeyedWriteRoad::settleAllAtQuit(this, [self = QPointer<TfrmMain3>(this)] {
            if (!self)
                return;
            self->m_writesSettled = true;   // the user said yes already
            self->close();
            if (self)
                self->m_writesSettled = false;
        })) {
        // The close is ignored while writes are being settled; the callback above closes again.
        event->ignore();
        return;
    }
    if (SMS_SendsRunning() > 0) {
        // An SMS send between the gateway and its record: the program ends once the record is
        // stored (a login in place it needs meanwhile still opens).
        m_quitAfterSends = true;
        event->ignore();
        // The close is retried every "closeretry" interval, 100 ms by default; m_quitAfterSends
        // lets each retry skip the question.
        QTimer::singleShot(timers::interval(QStringLiteral("closeretry"), 100), this, [this] { this->close(); });
        return;
    }
    event->accept();
    // m_closing is set before FormClose and the terminator, so later close events return at once
    // and the queued maximise is skipped.
    m_closing = true;
    FormClose();
    // Closing the main window ends the program, also with document windows still open.
    if (m_terminate)
        m_terminate();
}

void TfrmMain3::FormDestroy()
{
    // Nothing was started without a login, so there is nothing to stop.
    if (gLoginState != 1)
        return;
    formkit::guarded("TfrmMain3::FormDestroy", [&] {
        TDELAYLOAD_1->stop();
        TDELAYLOAD_2->stop();
        Timer_SHOWHINTADV->stop();
        if (frmData)
            frmData->stopTokenTimer();
        // No background call may outlive the data module it runs on.
        waitForAdvertThreads(10000);
        // Each wait is bounded to 10 seconds, so a hung thread delays the shutdown but does not
        // stop it.
        WX_WaitForTokenFetch(10000);
        // The caches are closed only after the waits, and null caches are skipped.
        for (DataSet *cache : {gProductCache, gCSCache, gProductClassCache, gCSClassCache, gEmployeeCache,
                               gEmployeeClassCache})
            if (cache)
                cache->close();
    });
}

void TfrmMain3::showSessionUser() { LUSERNAME->setText(gUserName); }

void TfrmMain3::bringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // The modal window open now is raised after the main window, so it stays on top.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

// ---- Pages and buttons ---------------------------------------------------------------------------

QWidget *TfrmMain3::GetModulePage(int tag, const QString &caption, bool &isNew)
{
    // Each tag has at most one page: an existing page is returned with isNew false, and only a
    // missing one is created.
    for (int i = 0; i < AOP->count(); ++i) {
        QWidget *page = AOP->widget(i);
        if (page->property("Tag").toInt() == tag) {
            isNew = false;
            return page;
        }
    }
    auto *page = new QWidget;
    page->setProperty("Tag", tag);
    // A new page is named after its tag, for example AOP_12.
    page->setObjectName(QStringLiteral("AOP_") + QString::number(tag));
    const int index = AOP->addTab(page, caption);
    setCloseHint(AOP, index);
    isNew = true;
    return page;
}

void TfrmMain3::CentrePanel(QWidget *panel, int reserve, int tag, QTabWidget *pager)
{
    if (!panel || !pager)
        return;
    int top = panel->y();
    // Tags 11 to 15 sit at y = 50 and tag 16 at y = 20; any other tag keeps its current y.
    if (tag >= 11 && tag <= 15)
        top = 50;
    else if (tag == 16)
        top = 20;
    // Example: a pager 1000 wide, a panel 540 wide and a reserve of 165 give (1000 - 540 - 165) /
    // 2 = 147.5, so 147. A panel wider than the space left gives 0.
    int left = int((pager->width() - panel->width() - reserve) / 2.0);
    if (left <= 0)
        left = 0;
    panel->move(left, top);
}

void TfrmMain3::RealignGroupPanels()
{
    for (int i = 0; i < AOP->count(); ++i) {
        const int tag = AOP->widget(i)->property("Tag").toInt();
        // The daily panel reserves the right column's width only while the column is visible.
        if (tag == 11)
            CentrePanel(PNORMAL, PLNORMAL->isHidden() ? 0 : PLNORMAL->width(), 11, AOP);
        else if (QWidget *panel = groupPanel(tag))
            CentrePanel(panel, 0, tag, AOP);
    }
}

void TfrmMain3::placeRightColumn()
{
    // The column takes the full height at the right edge of the daily page.
    PLNORMAL->setGeometry(AOP_NORMAL->width() - PLNORMAL->width(), 0, PLNORMAL->width(), AOP_NORMAL->height());
}

bool TfrmMain3::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == AOP_NORMAL)
            placeRightColumn();
        else if (watched == AOP && gLoginState == 1)
            RealignGroupPanels();   // the window's resize, seen where the pager's width is final
    } else if (watched == PNORMAL && event->type() == QEvent::MouseButtonDblClick) {
        PNORMALDblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain3::ModuleButtonClick(QPushButton *sender)
{
    if (!sender)
        return;
    formkit::guarded("TfrmMain3::ModuleButtonClick", [&] {
        // The row is found by the button's object name; an unknown name does nothing.
        const shell::ModuleButton *row = shell::FindModuleButton(sender->objectName());
        if (!row)
            return;
        switch (row->how) {
        case shell::OpenHow::Forward:
            // A forward to another button clicks that button, whose own row then decides how it
            // opens.
            if (row->forwardTo == QLatin1String("NSYSSETTING"))
                NSYSSETTINGClick();
            else if (QPushButton *target = m_buttons.value(row->forwardTo))
                ModuleButtonClick(target);
            break;
        case shell::OpenHow::Tab:
            openTab(sender, *row);
            break;
        case shell::OpenHow::Document:
            openDocument(sender, *row);
            break;
        case shell::OpenHow::Modal:
            openModal(sender, *row);
            break;
        }
    });
}

bool TfrmMain3::openWindowOfClass(const QString &windowClass)
{
    const shell::ModuleButton *row = shell::FindModuleButtonForWindow(windowClass);
    QPushButton *sender = row ? m_buttons.value(row->button) : nullptr;
    if (!sender)
        return false;
    // guardedValue yields false when opening throws, so the opener reports failure instead of
    // passing the failure on.
    return guardedValue("TfrmMain3::openWindowOfClass", false, [&] {
        switch (row->how) {
        case shell::OpenHow::Tab: return openTab(sender, *row);
        case shell::OpenHow::Document: return openDocument(sender, *row);
        case shell::OpenHow::Modal: return openModal(sender, *row);
        case shell::OpenHow::Forward: return false;
        }
        return false;
    });
}

bool TfrmMain3::whenPermitted(QWidget *presser, int permission, const QString &window, std::function<bool()> open)
{
    // An administrator holds every right: nothing to read.
    if (CurrentSession().admin)
        return open();
    if (WaitingWriteRunning(presser))
        return false;   // this button's right is on its way already: the press starts nothing
    // A clerk's right is read on the waiting road of the button pressed: a slow or silent server
    // leaves the window painting, and the other buttons open their windows meanwhile.
    auto opened = std::make_shared<bool>(false);
    // When the call completed inline, *opened holds the result. Otherwise the press counts as
    // taken and true is returned before the window opens.
    const bool ranInline = RunWaitingCall<QString>(
        presser, QStringLiteral("正在读取…"), [permission] { return PermissionRefusal(permission); },
        [opened, window, open = std::move(open)](QString &refusal, bool) {
            // Its boxes name the window the button opens, not the main window.
            const msg::BoxOwnerScope named(window);
            // A refusal from the permission read is shown, and the window does not open.
            if (!refusal.isEmpty()) {
                ui::information(msg::caption(), refusal);
                return;
            }
            *opened = guardedValue("TfrmMain3::whenPermitted", false, open);
        });
    return ranInline ? *opened : true;
}

bool TfrmMain3::openTab(QPushButton *sender, const shell::ModuleButton &row)
{
    // The QPointer lets the deferred open notice that the button is gone and do nothing.
    QPointer<QPushButton> button(sender);
    return whenPermitted(sender, row.permission, sender->text().trimmed(),
                         [this, button, &row] { return button && openTabNow(button, row); });
}

bool TfrmMain3::openTabNow(QPushButton *sender, const shell::ModuleButton &row)
{
    const WindowFactory factory = ModuleWindowFactory(row.window);
    // A window class without a factory opens nothing.
    if (!factory)
        return false;   // not built yet (its button is disabled)
    bool isNew = false;
    QWidget *page = GetModulePage(row.tag, sender->text(), isNew);
    AOP->setCurrentWidget(page);
    // An existing page is only selected, so a second press never builds a second window.
    if (!isNew)
        return true;
    QWidget *w = nullptr;
    // When the factory throws or returns null, the new empty tab is removed and deleted again.
    if (!guarded("TfrmMain3::openTab", [&] {
        w = factory(page);
    }))
        w = nullptr;
    if (!w) {
        AOP->removeTab(AOP->indexOf(page));
        delete page;
        return false;
    }
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    w->setParent(page);
    // Qt::Widget embeds the window in the page instead of giving it its own frame.
    w->setWindowFlags(Qt::Widget);
    // The tab's window waits for its own calls (its note, box and reason line are its own): the
    // other tabs read at once, each for itself. A close it takes (its own, or one it put off while
    // its call was on its way) closes its page.
    WaitsForItself(w);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // When the window is destroyed, its page is closed on the next pass. The QPointer, and
    // closeModulePage's index check, skip a page that is already gone.
    connect(w, &QObject::destroyed, this, [this, page = QPointer<QWidget>(page)] {
        QTimer::singleShot(0, this, [this, page] {
            if (page)
                closeModulePage(page);
        });
    });
    layout->addWidget(w);
    w->show();
    // The row goes with the window's first reads when they take it, else on the background lane.
    DeferOperationLog(sender->text().trimmed(), row.logOperation, QString());
    return true;
}

bool TfrmMain3::openDocument(QPushButton *sender, const shell::ModuleButton &row)
{
    const QString caption = sender->text().trimmed();
    return whenPermitted(sender, row.permission, caption, [this, caption, &row] {
        return OpenModuleDocument(row.window, this, caption, row.logOperation) != nullptr;
    });
}

bool TfrmMain3::openModal(QPushButton *sender, const shell::ModuleButton &row)
{
    return whenPermitted(sender, row.permission, row.caption, [this, &row] { return openMenuDialog(row.window); });
}

bool TfrmMain3::openMenuDialog(const QString &windowClass)
{
    const WindowFactory factory = ModuleWindowFactory(windowClass);
    if (!factory)
        return false;
    // A factory result that is not a QDialog is deleted, and the open reports false.
    QWidget *w = factory(this);
    auto *dialog = qobject_cast<QDialog *>(w);
    if (!dialog) {
        delete w;
        return false;
    }
    QPointer<QDialog> guard(dialog);
    ui::execModal(dialog);
    // guard is null when the dialog deleted itself, and delete of nullptr does nothing.
    delete guard.data();   // unless the dialog freed itself
    return true;
}

void TfrmMain3::GroupButtonClick(QPushButton *sender)
{
    if (!sender)
        return;
    formkit::guarded("TfrmMain3::GroupButtonClick", [&] {
        const shell::GroupButton *g = shell::FindGroupButton(sender->objectName());
        if (!g)
            return;
        bool isNew = false;
        QWidget *page = GetModulePage(g->tag, sender->text(), isNew);
        AOP->setCurrentWidget(page);
        if (isNew) {
            // On a new page, the group panel is moved onto it and sized from the units times the
            // group's factors.
            QWidget *panel = groupPanel(g->tag);
            panel->setParent(page);
            // Example: with the fallback width unit of 135 and a factor of 3, the panel is 405
            // wide.
            int width = widthUnit() * g->widthFactor;
            if (panel == PREPORT)
                width = qMax(width, PREPORT->minimumSizeHint().width());   // its four 220-pixel columns
            panel->resize(width, heightUnit() * g->heightFactor);
            panel->show();
            CentrePanel(panel, 0, g->tag, AOP);
        }
        // The tab shown is remembered, so closing a page later can return to it.
        l_AOPActiveIndex = AOP->currentIndex();
    });
}

void TfrmMain3::btnNORMALClick()
{
    formkit::guarded("TfrmMain3::btnNORMALClick", [&] {
        AOP->setCurrentIndex(0);
        // The right column and the daily panel are moved back onto the daily page before they are
        // placed and sized.
        if (PLNORMAL->parentWidget() != AOP_NORMAL)
            PLNORMAL->setParent(AOP_NORMAL);
        placeRightColumn();
        PLNORMAL->raise();
        if (PNORMAL->parentWidget() != AOP_NORMAL)
            PNORMAL->setParent(AOP_NORMAL);
        PNORMAL->resize(widthUnit() * 4, heightUnit() * 3);
        PNORMAL->show();
        // A hidden right column reserves nothing, so the panel centres over the full width.
        if (!gSysParas.IFSHOWRIGHTPANEL().on()) {
            PLNORMAL->hide();
            CentrePanel(PNORMAL, 0, 11, AOP);
        } else {
            PLNORMAL->show();
            CentrePanel(PNORMAL, PLNORMAL->width(), 11, AOP);
        }
        l_AOPActiveIndex = AOP->currentIndex();
    });
}

void TfrmMain3::PNORMALDblClick()
{
    // Toggles the column, then re-centres the panel with or without its width.
    PLNORMAL->setVisible(PLNORMAL->isHidden());
    CentrePanel(PNORMAL, PLNORMAL->isHidden() ? 0 : PLNORMAL->width(), 11, AOP);
}

void TfrmMain3::AOPTabClick(int index)
{
    // Index -1 comes from a click off any tab and is ignored.
    if (index >= 0)
        l_AOPActiveIndex = index;
}

void TfrmMain3::returnGroupPanel(int tag)
{
    // A group panel goes back under AOP, hidden, so the next page for its group can take it again;
    // the daily panel never moves.
    if (QWidget *panel = groupPanel(tag); panel && tag != 11) {
        panel->hide();
        panel->setParent(AOP);
        panel->hide();
    }
}

void TfrmMain3::AOPClosePage(int index)
{
    formkit::guarded("TfrmMain3::AOPClosePage", [&] {
        QWidget *page = AOP->widget(index);
        // Closing the daily page only switches to the remembered tab, clamped to the tabs that
        // exist.
        if (page && page->property("Tag").toInt() == 11)   // the daily page stays: back to the page last chosen
            AOP->setCurrentIndex(qBound(0, l_AOPActiveIndex, AOP->count() - 1));
        else if (page)
            closeModulePage(page);
    });
}

void TfrmMain3::NCLOSEACTIVEAOPClick()
{
    formkit::guarded("TfrmMain3::NCLOSEACTIVEAOPClick", [&] {
        if (QWidget *page = AOP->currentWidget())
            closeModulePage(page);
    });
}

void TfrmMain3::closeModulePage(QWidget *page)
{
    const int tag = page->property("Tag").toInt();
    // A page already removed from the pager, or the daily page, is left alone.
    if (tag == 11 || AOP->indexOf(page) < 0)
        return;   // the daily page never closes
    // The page's window is closed first: one whose call is on its way asks whether it is to close
    // once the answer came (a kept write is asked after first), and its page goes when it closes.
    for (QWidget *hosted : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (WaitingPart(hosted) == hosted && !hosted->close())
            return;
    returnGroupPanel(tag);
    AOP->removeTab(AOP->indexOf(page));
    delete page;
    // The remembered index is clamped: for example, an index of 3 with two tabs left selects index
    // 1.
    AOP->setCurrentIndex(qBound(0, l_AOPActiveIndex, AOP->count() - 1));
}

} // namespace tavrin
