#include "support/FixtureCalls.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavrin::test {

namespace {

std::set<std::string> &ownCallsFiles()
{
    static std::set<std::string> files;
    return files;
}

// The running test's file registered its calls as its own.
bool runningTestCallsOwn()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test && test->file() && ownCallsFiles().count(test->file()) > 0;
}

// The window the user would be looking at: the modal one, else the active one.
QString windowShown()
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    if (!w)
        return QStringLiteral("none");
    return QStringLiteral("%1 “%2”").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
}

void failRunningTest(const QString &method, const QString &statement, const QString &step)
{
    if (runningTestCallsOwn())
        return;
    ADD_FAILURE() << "a data-server call on the window thread that no read ahead served: " << method.toStdString()
                  << " " << statement.toStdString() << "\n  step: " << (step.isEmpty() ? "(none)" : step.toStdString())
                  << ", window: " << windowShown().toStdString()
                  << "\n  (a window reads on the waiting road; a test's own call goes under test::FixtureCalls)";
}

void failRunningTestOnBlocking(const char *what, const QString &detail, const QString &step)
{
    // A data-server call is told with its statement by the data-server watcher.
    if (runningTestCallsOwn() || detail.startsWith(QStringLiteral("/rpc/TQZ_DATA_SRV_Methods/")))
        return;
    ADD_FAILURE() << "a blocking call on the window thread (" << what << "): " << detail.toStdString()
                  << "\n  step: " << (step.isEmpty() ? "(none)" : step.toStdString())
                  << ", window: " << windowShown().toStdString()
                  << "\n  (a window waits off its thread; a test's own call goes under test::FixtureCalls)";
}

} // namespace

bool RegisterOwnCallsFile(const char *file)
{
    ownCallsFiles().insert(file);   // at static initialisation, before any test runs
    return true;
}

void WatchWindowThreadCalls()
{
    setWindowThreadCallWatcher(&failRunningTest);
    setBlockingCallWatcher(&failRunningTestOnBlocking);
}

} // namespace tavrin::test
