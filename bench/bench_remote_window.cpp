// The delivery note's save and audit at a far cloud, as the user waits for them: a 200-line note
// in its shown window, the button pressed with the mouse, until the message box that says so has
// painted (the program's own boxes, not scripted answers). The data server is reached through
// the delaying proxy of bench_remote (default 25 and 50 ms each way, round trips of 50 and 100 ms).
// Each press also counts its calls (a round trip each) and the new connections it made (a handshake,
// one more round trip, each): the rest of its time is the window's and the server's own work.
// Goals, medians: save + audit within 0.6 s at a 100 ms round trip, within 0.5 s at 50 ms.
// Then once more, the first save after 5 minutes idle: the kept connections' clock is moved on past
// what the server keeps a session's connection (nobody waits for it), so every connection the
// program kept has aged out; the user types a key in the note, then presses.
//
//   build/bench_remote_window [--delay-ms D[,D...]] [--runs N]   (one-way delays; default 25,50 and 6 runs)
//
// A press that does not end with its own box fails the run: the benchmark then says so, claims no
// goal met and exits with 1.
#include "SaleBillBench.h"
#include "support/CloudFixture.h"
#include "support/TestProxy.h"

#include "common/ui/ReportHostSetup.h"
#include "platform/ui/WidgetSeam.h"
#include "server/RpcTransport.h"
#include "server/WriteThreads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace tavrin;
using tavrin::test::TestProxy;

namespace {

// Notes the first paint of a message box after the press, and closes the box as a user would.
class BoxWatch : public QObject {
public:
    QElapsedTimer clock;
    qint64 paintedNs = -1;
    QString text;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && paintedNs < 0) {
            if (auto *box = qobject_cast<QMessageBox *>(o)) {
                paintedNs = clock.nsecsElapsed();
                text = box->text();
                QTimer::singleShot(0, box, [box] { box->accept(); });
            }
        }
        return false;
    }
};

struct Press {
    double ms = 0;      // press to painted message
    double calls = 0;
    double connections = 0;
    bool ok = false;
};

Press press(QPushButton *button, BoxWatch &watch, TestProxy &proxy, const QString &expected)
{
    QCoreApplication::processEvents();
    const int before = proxy.requests();
    const int connectedBefore = proxy.connections();
    watch.paintedNs = -1;
    watch.text.clear();
    watch.clock.start();
    QTest::mouseClick(button, Qt::LeftButton);
    // The box runs its own loop inside the click and is closed at its first paint. A write whose
    // answer takes more than a moment returns from the click with the window waiting: its box
    // comes when the answer does. A step that ends without a box leaves paintedNs unset.
    (void)QTest::qWaitFor([&] { return watch.paintedNs >= 0; }, 10000);   // p.ok says whether it came
    Press p;
    p.ms = watch.paintedNs < 0 ? double(watch.clock.nsecsElapsed()) / 1e6 : double(watch.paintedNs) / 1e6;
    p.calls = proxy.requests() - before;
    p.connections = proxy.connections() - connectedBefore;
    p.ok = watch.paintedNs >= 0 && watch.text == expected;
    if (!p.ok)
        std::printf("    unexpected: %s\n", watch.text.toUtf8().constData());
    return p;
}

// The clock of the kept connections, moved on by the idle case.
std::atomic<long long> g_idleMs{0};
std::chrono::steady_clock::time_point idleClock()
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(g_idleMs.load());
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A run whose press did not end with its box fails the whole benchmark (non-zero exit).
bool g_failed = false;

void runAt(int oneWayMs, int runs)
{
    const int dataPort = tavrin::test::CloudEnvironment::instance().ports().data;
    TestProxy proxy(dataPort);
    proxy.setDelay(oneWayMs);
    if (!proxy.listening()) {
        std::printf("the proxy did not start\n");
        return;
    }
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    BoxWatch watch;
    qApp->installEventFilter(&watch);
    std::vector<double> save, audit, both, calls, connections;
    bool failed = false;
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<TfrmSaleBill> note(tavrin::bench::filledNote());
        note->setAttribute(Qt::WA_DeleteOnClose, false);
        note->activateWindow();
        QTest::qWait(50);   // shown and painted, as on the screen before the user presses
        const Press s = press(note->spsavebill, watch, proxy, QStringLiteral("发货单保存成功。"));
        QTest::qWait(20);
        const Press a = press(note->spaudit, watch, proxy, QStringLiteral("本单已被成功审核。"));
        failed = failed || !s.ok || !a.ok;
        save.push_back(s.ms);
        audit.push_back(a.ms);
        both.push_back(s.ms + a.ms);
        calls.push_back(s.calls + a.calls);
        connections.push_back(s.connections + a.connections);
        std::printf("  run %d: save %.0f ms, audit %.0f ms, together %.0f ms, %.0f calls, %.0f new connections\n", run + 1,
                    s.ms, a.ms, s.ms + a.ms, s.calls + a.calls, s.connections + a.connections);
    }
    {
        // The first save after 5 minutes idle: the window open (its write thread's connection opened
        // as it opened), then every kept connection aged past the server's 300 s.
        std::unique_ptr<TfrmSaleBill> note(tavrin::bench::filledNote());
        note->setAttribute(Qt::WA_DeleteOnClose, false);
        note->activateWindow();
        QTest::qWait(50);
        (void)QTest::qWaitFor([] { return WriteThreadsIdle(); }, 10000);
        g_idleMs += 301000;
        // The user is back and types before he saves (a memo): the connections open meanwhile.
        QTest::keyClick(note->edmemo, Qt::Key_A);
        (void)QTest::qWaitFor([] { return WriteThreadsIdle(); }, 10000);
        const Press s = press(note->spsavebill, watch, proxy, QStringLiteral("发货单保存成功。"));
        QTest::qWait(20);
        const Press a = press(note->spaudit, watch, proxy, QStringLiteral("本单已被成功审核。"));
        std::printf("  first save after 5 minutes idle: save %.0f ms, audit %.0f ms, together %.0f ms, %.0f calls, "
                    "%.0f new connections%s\n",
                    s.ms, a.ms, s.ms + a.ms, s.calls + a.calls, s.connections + a.connections,
                    s.ok && a.ok ? "" : "  (FAILED)");
        failed = failed || !s.ok || !a.ok;
    }
    qApp->removeEventFilter(&watch);
    const double trip = 2 * oneWayMs;
    const double m = median(both);
    std::printf("one-way delay %d ms (round trip %.0f ms), median of %d runs: save %.0f ms, audit %.0f ms, "
                "save + audit %.0f ms in %.0f calls and %.0f new connections (%.0f ms of round trips, %.0f ms the "
                "window's and the server's own)%s\n",
                oneWayMs, trip, runs, median(save), median(audit), m, median(calls), median(connections),
                (median(calls) + median(connections)) * trip, m - (median(calls) + median(connections)) * trip,
                failed ? "  (FAILED)" : "");
    g_failed = g_failed || failed;
    const double goal = oneWayMs == 50 ? 600 : oneWayMs == 25 ? 500 : 0;
    if (goal > 0)
        std::printf("goal at a %.0f ms round trip: save + audit %.0f ms (<= %.0f %s)\n", trip, m, goal,
                    failed ? "NOT met: a run FAILED" : m <= goal ? "met" : "NOT met");
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(dataPort));
    proxy.stop();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tavrin::InstallReportHost();
    tavrin::ui::installWidgetSeam();
    std::vector<int> delays{25, 50};
    int runs = 6;
    for (int i = 1; i < argc; ++i)
        tavrin::bench::takeDelayOption(argc, argv, i, delays, runs);
    QString error;
    if (!tavrin::bench::setUpSaleBillSession(QStringLiteral("bench_remote_window"), &error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    setKeptConnectionClock(&idleClock);
    for (const int d : delays)
        runAt(d, runs);
    setKeptConnectionClock(nullptr);
    tavrin::test::CloudEnvironment::instance().TearDown();
    if (g_failed)
        std::fprintf(stderr, "bench_remote_window: a run FAILED (see \"unexpected\" above)\n");
    return g_failed ? 1 : 0;
}
