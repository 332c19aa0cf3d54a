#pragma once
// The main of a benchmark that drives windows against the test cloud: offscreen unless a platform
// is named, the report engine's host, the session made by setUp, the benchmarks, then the cloud
// stopped.
#include "support/CloudFixture.h"

#include "common/ui/ReportHostSetup.h"
#include "common/ui/WaitingWrite.h"

#include <QApplication>
#include <QString>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

namespace tavrin::bench {

inline int RunWindowBenchmarks(int argc, char **argv, const std::function<bool(QString *)> &setUp)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tavrin::InstallReportHost();
    // A press is timed until its answer was handled: the window thread waits for every write.
    tavrin::SetWaitingWriteInlineMs(600000);
    benchmark::Initialize(&argc, argv);
    QString error;
    if (!setUp(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tavrin::test::CloudEnvironment::instance().TearDown();
    return 0;
}

} // namespace tavrin::bench
