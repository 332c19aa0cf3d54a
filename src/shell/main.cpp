// Program entry: the single-instance guard first, then the data module and the main window, whose
// first showing opens the login. `tavrin --local` hosts the cloud servers in this process with the
// demo shop.
#include "common/Messages.h"
#include "common/ProgramEnd.h"
#include "common/Settings.h"
#include "common/ui/ReportHostSetup.h"
#include "platform/SingleInstance.h"
#include "platform/TimerSeam.h"
#include "platform/ui/WidgetSeam.h"
#include "shell/SessionRenewalPrompt.h"
#include "server/RpcTransport.h"
#include "server/uniData.h"
#include "shell/AppContext.h"
#include "shell/LocalCloud.h"
#include "shell/ShellWidgets.h"
#include "shell/uniMain3.h"

#include "platform/UiSeam.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char **argv)
{
    using namespace tavrin;
    // A call whose server has closed the connection fails instead of ending the program.
    ignoreBrokenPipe();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrin"));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const shell::LaunchOptions options = shell::parseArguments(arguments);
    for (const QString &a : options.unknown)
        std::fprintf(stderr, "tavrin: unknown argument %s (ignored)\n", qPrintable(a));
    shell::setProgramArguments(arguments);

    // One copy per desktop session and data folder: a later copy asks the running one to come to
    // the front and ends; when the running one does not answer, this copy starts all the same.
    const QString dataFolder = DataFolderPath();
    const QString session = platform::SingleInstance::desktopSession();
    platform::SingleInstance guard(platform::SingleInstance::keyFor(session, dataFolder));
    const int answerMs = timers::interval(QStringLiteral("SingleInstance.answer"), 5000);
    if (guard.start(answerMs) == platform::SingleInstance::Role::Later) {
        const QString where = QStringLiteral("display %1, data folder %2")
                                  .arg(session.isEmpty() ? QStringLiteral("none") : session, dataFolder);
        if (guard.answered()) {
            std::fprintf(stderr, "tavrin: another copy runs on this %s; it was brought to the front.\n",
                         qPrintable(where));
            return 0;
        }
        std::fprintf(stderr, "tavrin: another copy holds the guard of this %s but does not answer; starting anyway.\n",
                     qPrintable(where));
    } else {
        shell::setInstanceGuard(&guard);
    }

    QGuiApplication::setApplicationDisplayName(msg::kProgramName);
    shell::applyApplicationFont();
    ui::installWidgetSeam();
    InstallSessionRenewalPrompt();
    if (!ui::installQtTranslations())
        std::fprintf(stderr, "tavrin: Qt's Chinese translations are missing (package qt6-translations-l10n); "
                             "standard buttons read in English\n");
    InstallReportHost();
    ApplyProcessSettings();

    auto data = std::make_unique<TfrmData>();
    // Built-in addresses of the WeChat and address servers are settings ([CONFIG], plain); the
    // embedded cloud replaces them in memory.
    data->setWeChatServerAddress(ReadConfigValue(QStringLiteral("WXHOST"), QStringLiteral("127.0.0.1")),
                                 ReadConfigValue(QStringLiteral("WXPORT"), QStringLiteral("21308")));
    data->setAddressServerAddress(ReadConfigValue(QStringLiteral("ADDRHOST"), QStringLiteral("127.0.0.1")),
                                  ReadConfigValue(QStringLiteral("ADDRPORT"), QStringLiteral("21211")));
    shell::LocalCloud local;
    if (options.local) {
        QString error;
        if (!local.start(DataFolder(), &error)) {
            std::fprintf(stderr, "tavrin: cannot start the embedded cloud: %s\n", qPrintable(error));
            ui::error(msg::kProgramName, QStringLiteral("无法启动本机数据服务：") + error);
            return 1;
        }
    }

    int rc = 0;
    {
        TfrmMain3 mainWindow;
        QObject::connect(&guard, &platform::SingleInstance::activationRequested, &mainWindow,
                         [&mainWindow](qint64) { mainWindow.bringToFront(); });
        mainWindow.show();
        rc = app.exec();
    }
    // The work on the data module ends before it goes away: the writes on their way first (each is
    // in the data folder: one the server never answered is asked after at the next login).
    const bool workEnded = EndProgramWork(*data, timers::interval(QStringLiteral("quitgrace"), 15000), 10000);
    local.stop();
    shell::setInstanceGuard(nullptr);
    if (shell::restartRequested()) {
        guard.release();
        shell::startFreshCopy();
    }
    if (!workEnded) {
        // Work still uses the data module: the program ends without destroying it.
        std::fprintf(stderr, "tavrin: work still waits for a server; the program ends without it\n");
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    data.reset();
    return rc;
}
