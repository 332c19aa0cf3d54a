// Entry of every test program: a QApplication under the offscreen platform, then GoogleTest. The
// cloud environment is registered here; it starts the servers only when a test first asks for them.
#include "common/ui/ReportHostSetup.h"
#include "common/ui/WaitingWrite.h"
#include "support/CloudFixture.h"
#include "support/FixtureCalls.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tavrin::InstallReportHost();
    // A save answers before its press returns, also on a loaded machine (a test of the waiting
    // window shortens it).
    tavrin::SetWaitingWriteInlineMs(120000);
    // A data call on the window thread that no read ahead served fails the test that made it.
    tavrin::test::WatchWindowThreadCalls();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(&tavrin::test::CloudEnvironment::instance());
    return RUN_ALL_TESTS();
}
