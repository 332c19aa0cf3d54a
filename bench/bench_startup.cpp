// The program's start as its user meets it, under the offscreen platform: from starting the
// process to the login window shown, and on to the main window usable after the login (the
// default demo shop of `--local`, its embedded cloud started by the program). Each start is a
// process of its own (this program run with --child, which starts up as the program does and
// logs in with the login window's defaults); the first start makes the data folder and the demo
// shop, the later ones find them.
//
// A start counts once its login's real outcome is known (the login answers off the window thread);
// a start whose login failed or never answered fails the benchmark at once: it says so and exits
// with 1. The load averages at its start and end tell a calm machine's figures from a loaded one's.
//
//   build/bench_startup [--runs N]   (later starts, default 5)
#include "common/Messages.h"
#include "common/Settings.h"
#include "common/ui/ReportHostSetup.h"
#include "common/uniWXNotice.h"
#include "common/uniWXToken.h"
#include "common/CtrlAddressRefresh.h"
#include "platform/SingleInstance.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/WidgetSeam.h"
#include "server/RpcTransport.h"
#include "server/uniComCtrlSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "shell/AppContext.h"
#include "shell/LocalCloud.h"
#include "shell/ShellWidgets.h"
#include "shell/U_NEWLOGIN.h"
#include "shell/U_YUN_LOGIN.h"
#include "shell/uniMain3.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

using namespace tavrin;

namespace {

// How long a start waits for its login's answer (a loaded machine's start takes seconds).
constexpr int kLoginWaitMs = 60000;

// The machine's load averages (1, 5 and 15 minutes), as the system gives them.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The program's start (as src/shell/main.cpp does it with --local), the login driven with the
// defaults. Prints "login <ns>" when the login window is shown and "usable <ns>" when the main
// window has handled what its login left pending.
int child(int argc, char **argv)
{
    ignoreBrokenPipe();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrin"));
    shell::setProgramArguments({QStringLiteral("--local")});
    const QString dataFolder = DataFolderPath();
    platform::SingleInstance guard(platform::SingleInstance::keyFor(platform::SingleInstance::desktopSession(), dataFolder));
    guard.start(5000);
    QGuiApplication::setApplicationDisplayName(msg::kProgramName);
    shell::applyApplicationFont();
    ui::installWidgetSeam();
    ui::installQtTranslations();
    InstallReportHost();
    ApplyProcessSettings();

    TfrmData data;
    shell::LocalCloud local;
    QString error;
    if (!local.start(DataFolder(), &error)) {
        std::fprintf(stderr, "the embedded cloud did not start: %s\n", qPrintable(error));
        return 1;
    }
    // The login window is shown, not run in a nested loop: it is driven here and its result returned.
    ui::ScopedModalDriver driver([&](QDialog *d) {
        if (auto *cloud = qobject_cast<TfrmYUN_LOGIN *>(d)) {
            cloud->btn_CTRL_LOGIN->click();   // the defaults
            return cloud->result();
        }
        auto *login = qobject_cast<TfrmNEWLOGIN *>(d);
        if (!login) {
            std::fprintf(stderr, "unexpected window %s\n", d->metaObject()->className());
            return int(QDialog::Rejected);
        }
        QCoreApplication::processEvents();
        std::printf("login %lld\n", static_cast<long long>(monotonicNs()));
        std::fflush(stdout);
        // The first start: the cloud account is entered first, which fills in the default user; the
        // login is remembered for the later starts.
        if (login->edUSERNAME->text().isEmpty() || login->edPASSWORD->text().isEmpty())
            emit login->ICLOUDACCOUNT1->clicked();
        login->cbREMEMBER->setChecked(true);
        login->BTNLOGIN->click();
        // The login goes on off the window thread: its outcome is known once its answer has been
        // handled (the button is back). A start whose login failed, or never answered, fails.
        QElapsedTimer waited;
        waited.start();
        while (!login->BTNLOGIN->isEnabled() && waited.elapsed() < kLoginWaitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!login->BTNLOGIN->isEnabled()) {
            std::fprintf(stderr, "the login did not answer within %d s\n", kLoginWaitMs / 1000);
            return int(QDialog::Rejected);
        }
        if (gLoginState != 1) {
            std::fprintf(stderr, "the login failed: %s\n", qPrintable(login->LLOGINHINT->text()));
            return int(QDialog::Rejected);
        }
        return login->result();
    });
    int rc = 0;
    {
        TfrmMain3 mainWindow;
        QObject::connect(&mainWindow, &TfrmMain3::loggedIn, &app, [&] {
            QTimer::singleShot(0, &app, [&] {
                std::printf("usable %lld\n", static_cast<long long>(monotonicNs()));
                std::fflush(stdout);
                // What is measured is done; the program's closing (which asks whether to leave)
                // is not part of it.
                std::_Exit(0);
            });
        });
        QObject::connect(&mainWindow, &TfrmMain3::terminated, &app, [&] {
            std::fprintf(stderr, "the login failed\n");
            rc = 1;
            app.quit();
        });
        mainWindow.show();
        const int loopRc = app.exec();
        rc = rc ? rc : loopRc;
    }
    WX_WaitForNotices(15000);
    WX_WaitForTokenFetch(15000);
    WaitForCtrlAddressRefresh(15000);
    WaitForAdvertThreads(15000);
    local.stop();
    return rc;
}

struct Start {
    double loginMs = -1;
    double usableMs = -1;
    bool ok() const { return loginMs >= 0 && usableMs >= 0; }
};

Start runChild(const QString &program, const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRIN_HOME"), home);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonicNs();
    p.start(program, {QStringLiteral("--child")});
    Start s;
    if (!p.waitForFinished(180000)) {
        std::fprintf(stderr, "a start did not end within 180 s\n");
        p.kill();
        p.waitForFinished(5000);
        return s;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "a start failed (exit code %d)\n", p.exitCode());
        return s;
    }
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        const double ms = double(parts[1].toLongLong() - started) / 1e6;
        if (parts[0] == "login")
            s.loginMs = ms;
        else if (parts[0] == "usable")
            s.usableMs = ms;
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString program = QCoreApplication::applicationFilePath();
    std::printf("load average at the start: %s\n", qPrintable(loadAverage()));
    std::printf("%-26s %18s %22s\n", "start", "login shown ms", "main window usable ms");
    const auto line = [](const char *label, const Start &s) {
        std::printf("%-26s %18.0f %22.0f\n", label, s.loginMs, s.usableMs);
    };
    // A start that did not log in ends the benchmark at once: its figures would measure nothing.
    const auto failed = [] {
        std::printf("FAILED: a start did not log in (see above); load average now %s\n", qPrintable(loadAverage()));
        return 1;
    };
    const Start first = runChild(program, home.path());
    line("first (makes the shop)", first);
    if (!first.ok())
        return failed();
    std::vector<double> login, usable;
    for (int i = 0; i < runs; ++i) {
        const Start s = runChild(program, home.path());
        line("later", s);
        if (!s.ok())
            return failed();
        login.push_back(s.loginMs);
        usable.push_back(s.usableMs);
    }
    std::sort(login.begin(), login.end());
    std::sort(usable.begin(), usable.end());
    std::printf("%-26s %18.0f %22.0f\n", "later starts, median", login[login.size() / 2], usable[usable.size() / 2]);
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
    return 0;
}
