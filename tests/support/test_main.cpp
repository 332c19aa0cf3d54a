// Entry of every test program: a QApplication under the offscreen platform, then GoogleTest. The
// cloud environment is registered here; it starts the servers only when a test first asks for them.
#include "common/ui/ReportHostSetup.h"
#include "common/ui/WaitingWrite.h"
#include "platform/BlockingCall.h"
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
    // A fault to show that the silent-server tests see a window thread that stands still: each press
    // that waits for its answer holds the window thread this many milliseconds.
    tavrin::setWaitedCallStallMs(qEnvironmentVariableIntValue("TAVRIN_TEST_STALL_WAITED_MS"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(&tavrin::test::CloudEnvironment::instance());
    return RUN_ALL_TESTS();
}
