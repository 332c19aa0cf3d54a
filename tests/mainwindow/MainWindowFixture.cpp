/*
 * Sets up and tears down the main-window tests, and gives them helpers for starting the window and
 * for reading and writing the test's data set. SetUp points TAVRIN_HOME at a fresh temporary
 * folder before the cloud base set-up runs, shortens the start-up and refresh timers, records
 * opened links instead of opening them, and seeds the global login state and captions. TearDown
 * destroys the window first, clears what SetUp installed, and then restores the earlier
 * environment variable. startWindow builds the window with a login runner that does nothing and a
 * terminator that only counts, then waits for startupFinished. logRows, exec and loginAsClerk each
 * hold a FixtureCalls object while they call the data server.
 */
#include "MainWindowFixture.h"
#include "support/FixtureCalls.h"

#include "server/WriteThreads.h"

#include "common/Settings.h"
#include "platform/TimerSeam.h"
#include "server/Des.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "shell/AppContext.h"
#include "shell/ShellWidgets.h"
#include "shell/uniMainNotices.h"
#include "shell/uniModuleTable.h"

#include <QPushButton>
#include <QTabWidget>

namespace tavrin::test {

void MainWindowTest::SetUp()
{
    // Both whether the variable existed and its old value are kept, so TearDown can restore an
    // unset variable as unset rather than as empty.
    m_hadHome = qEnvironmentVariableIsSet("TAVRIN_HOME");
    m_oldHome = qgetenv("TAVRIN_HOME");
    m_home = std::make_unique<QTemporaryDir>();
    // Set before the base set-up runs, so any of its code that reads TAVRIN_HOME already sees this
    // test's temporary folder.
    qputenv("TAVRIN_HOME", m_home->path().toUtf8());
    CloudTest::SetUp();
    // A function-local static, so the application font is applied once per process rather than
    // once per test.
    static const bool font = shell::applyApplicationFont();
    (void)font;
    // Every test starts with no window built; it registers the ones it needs.
    shell::EnsureBuiltInModuleWindows();
    ClearModuleWindows();
    // With 1 ms for both delayed-load timers and the refresh timer, startWindow reaches
    // startupFinished quickly; the first test then sees the refresh timer re-armed at 1000000 ms
    // after its first tick.
    timers::setOverride(QStringLiteral("TDELAYLOAD_1"), 1);
    timers::setOverride(QStringLiteral("TDELAYLOAD_2"), 1);
    timers::setOverride(QStringLiteral("Timer_SHOWHINTADV"), 1);
    // The opener only collects each URL into openedLinks and returns true, so the window takes
    // every link as opened.
    shell::SetLinkOpener([this](const QUrl &u) {
        openedLinks << u;
        return true;
    });

    // startWindow relies on a login state of 1; with 2 or 3 the window ends without its start-up,
    // as FailedLoginEndsTheProgramWithoutStartUp checks.
    gLoginState = 1;
    gCSName = shopName();
    gCSCode = QStringLiteral("SHOP01");
    gTitleCaption = QStringLiteral("商贸管理");
    gMsgCaption = QStringLiteral("Tavrin提示");
    gShowBottom = QStringLiteral("欢迎使用");
    // These feed the window title and the version label that the first test checks; the label
    // shows only the number after the V.
    gSysParas.set(SysPara::Version, QStringLiteral("ZELMOR V1.1"));
    gSysParas.set(SysPara::UPDATEDATE, QStringLiteral("02/20/2014"));
}

void MainWindowTest::TearDown()
{
    // The window is destroyed before the registry, link opener and timer overrides are cleared, so
    // its destruction runs with the same set-up it started with.
    window.reset();
    ClearModuleWindows();
    shell::SetLinkOpener({});
    // A test that asked for a restart leaves none behind for the next.
    gRestartApp = false;
    shell::withdrawRestart();
    timers::clearOverrides();
    CloudTest::TearDown();
    // The old value goes back if there was one, otherwise the variable is removed; the temporary
    // folder is deleted last.
    if (m_hadHome)
        qputenv("TAVRIN_HOME", m_oldHome);
    else
        qunsetenv("TAVRIN_HOME");
    m_home.reset();
}

bool MainWindowTest::startWindow()
{
    // The assignment destroys any window the test had started before.
    window = std::make_unique<TfrmMain3>();
    // An empty login runner skips the login, so gLoginState stays at the 1 set in SetUp.
    window->setLoginRunner([] {});
    // Instead of ending the process, a termination only increments the counter that tests check.
    window->setTerminator([this] { ++terminations; });
    // started is cleared before connecting and showing, so a flag left by an earlier window cannot
    // satisfy the wait.
    started = false;
    QObject::connect(window.get(), &TfrmMain3::startupFinished, [this] { started = true; });
    window->show();
    // Allows up to 15000 ms for startupFinished before reporting failure.
    if (!waitFor([this] { return started; }, 15000))
        return false;
    processEvents();
    // Taking the window out of any maximised state and fixing it at 1000 x 670 gives the layout
    // checks a known pager width.
    window->setWindowState(Qt::WindowNoState);
    window->resize(1000, 670);
    processEvents();
    return true;
}

QStringList MainWindowTest::logRows(const QString &where) const
{
    // Held for the whole read, like the FixtureCalls objects in exec and loginAsClerk.
    const ::tavrin::test::FixtureCalls own;
    // Rows nobody waits for go on a write thread once the event loop turns: those sent already count.
    processEvents(1);
    // The wait's result is ignored: after a timeout the read returns whatever rows have arrived.
    waitFor([] { return WriteThreadsIdle(); });
    DataSet ds;
    QStringList rows;
    // where is spliced in as plain SQL text; the default empty string reads every row, and FItemID
    // order puts the oldest first.
    if (!DATASRV_OpenDataSet(QStringLiteral("select FUserName,FModule,FOperation,FMemo from piOperation ") + where
                                 + QStringLiteral(" order by FItemID"),
                             ds))
        return {QStringLiteral("<read failed>")};
    // For example, a row with module M, operation O and an empty memo gives "M|O|"; FUserName is
    // selected but not used.
    for (ds.first(); !ds.eof(); ds.next())
        rows << ds.text(QStringLiteral("FModule")) + QLatin1Char('|') + ds.text(QStringLiteral("FOperation"))
                    + QLatin1Char('|') + ds.text(QStringLiteral("FMemo"));
    return rows;
}

void MainWindowTest::exec(const QString &sql)
{
    const ::tavrin::test::FixtureCalls own;
    QString hint;
    // An ASSERT in a void helper only returns from the helper; the message carries the server's
    // hint and the statement.
    ASSERT_TRUE(DATASRV_ExecSQL(sql, hint)) << hint.toStdString() << " " << sql.toStdString();
}

void MainWindowTest::setParameter(const QString &key, const QString &value)
{
    // Builds the update by concatenation; tests call it before startWindow so that the window's
    // start-up reads the new value.
    exec(QStringLiteral("update pisysparameter set fparameter='") + value + QStringLiteral("' where fname='") + key
         + QStringLiteral("'"));
}

bool MainWindowTest::loginAsClerk(const QList<int> &codes)
{
    const ::tavrin::test::FixtureCalls own;
    // The same encrypted text is both stored in cq_user and passed to the login.
    const QString pwd = DesEncryptToHex(QStringLiteral("888"));
    QString hint;
    if (!DATASRV_ExecSQL(QStringLiteral("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) "
                                        "values(50,'050','店员','")
                             + pwd + QStringLiteral("',1,0)"),
                         hint))
        return false;
    // Each code becomes one permission row for user 50; an empty list leaves the clerk with no
    // permissions.
    for (int code : codes)
        if (!DATASRV_ExecSQL(QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(50,%1)").arg(code),
                             hint))
            return false;
    // True only when the login call succeeds and the globals it sets show a successful login that
    // is not an administrator's.
    return DATASRV_UserLogin(gDBHost, gDBPort, gSqlDialect, gDBName, QStringLiteral("店员"), pwd,
                             gSysParas.DS_COMPUTERNAME(), gSysParas.DS_INTERNALIP(), false)
           && gUserLoginSuccess && gIfAdmin != QLatin1String("1");
}

void MainWindowTest::click(const char *name)
{
    // button gives null for an unknown name, and the ASSERT then returns before the handler is
    // called.
    QPushButton *b = window->button(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    // The handler runs also for a disabled button (a forwarding button calls it this way).
    window->ModuleButtonClick(b);
}

int MainWindowTest::pageIndex(const QString &name) const
{
    // A linear search by object name, for example "AOP_1105" for the page of module tag 1105.
    for (int i = 0; i < window->AOP->count(); ++i)
        if (window->AOP->widget(i)->objectName() == name)
            return i;
    return -1;
}

} // namespace tavrin::test
