// The delivery note's save and audit at a far cloud, as the user waits for them: a 200-line note
// in its shown window, the button pressed with the mouse, until the message box that says so has
// painted (the program's own boxes, not scripted answers). The data server is reached through
// the delaying proxy of bench_remote (default 25 and 50 ms each way, round trips of 50 and 100 ms).
// Each press also counts its calls (a round trip each) and the new connections it made (a handshake,
// one more round trip, each): the rest of its time is the window's and the server's own work.
// Goals, medians: save + audit within 0.6 s at a 100 ms round trip, within 0.5 s at 50 ms, and
// within 0.6 s on a shop's thin line: 50 ms each way, 4 Mbit/s up and 20 Mbit/s down (the bytes
// each press sent and received are shown as they went and unpacked).
// Then once more, the first save after 5 minutes idle: the kept connections' clock is moved on past
// what the server keeps a session's connection (nobody waits for it), so every connection the
// program kept has aged out; the user types a key in the note, then presses.
//
//   build/bench_remote_window [--delay-ms D[,D...]] [--runs N] [--plain]
//       (one-way delays, default 25,50, and 6 runs; the thin line's leg runs after them. The proxy
//       stands for a far cloud, so the client packs its bodies as it does for one; --plain: as
//       before packing, for comparison)
//
// A press that does not end with its own box fails the run: the benchmark then says so, claims no
// goal met and exits with 1; so it does when a goal is not met.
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
    TestProxy::Bytes bytes;
    bool ok = false;
};

Press press(QPushButton *button, BoxWatch &watch, TestProxy &proxy, const QString &expected)
{
    QCoreApplication::processEvents();
    const int before = proxy.requests();
    const int connectedBefore = proxy.connections();
    const TestProxy::Bytes bytesBefore = proxy.bytes();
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
    const TestProxy::Bytes after = proxy.bytes();
    p.bytes = {after.up - bytesBefore.up, after.down - bytesBefore.down, after.plainUp - bytesBefore.plainUp,
               after.plainDown - bytesBefore.plainDown};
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

// A run whose press did not end with its box fails the whole benchmark (non-zero exit), and so does
// a goal not met.
bool g_failed = false;

// A line to the cloud: its delay each way and its bandwidth (0: none), and the goal for save + audit.
struct Line {
    int oneWayMs = 0;
    long long upBits = 0, downBits = 0;
    double goalMs = 0;   // 0: none
};

QString kb(long long bytes) { return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB"); }

// What a press sent and received, as it went and unpacked.
void printBytes(const char *what, const TestProxy::Bytes &b)
{
    std::printf("    %s: sent %s (%s unpacked), received %s (%s unpacked)\n", what, qPrintable(kb(b.up)),
                qPrintable(kb(b.plainUp)), qPrintable(kb(b.down)), qPrintable(kb(b.plainDown)));
}

void runAt(const Line &line, int runs)
{
    const int oneWayMs = line.oneWayMs;
    const bool thin = line.upBits > 0 || line.downBits > 0;
    const int dataPort = tavrin::test::CloudEnvironment::instance().ports().data;
    TestProxy proxy(dataPort);
    proxy.setDelay(oneWayMs);
    proxy.setBandwidth(line.upBits, line.downBits);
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
        if (thin && run == 0) {
            printBytes("save", s.bytes);
            printBytes("audit", a.bytes);
        }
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
    if (thin)
        std::printf("thin line: %.1f Mbit/s up, %.1f Mbit/s down\n", double(line.upBits) / 1e6, double(line.downBits) / 1e6);
    std::printf("one-way delay %d ms (round trip %.0f ms), median of %d runs: save %.0f ms, audit %.0f ms, "
                "save + audit %.0f ms in %.0f calls and %.0f new connections (%.0f ms of round trips, %.0f ms the "
                "window's and the server's own)%s\n",
                oneWayMs, trip, runs, median(save), median(audit), m, median(calls), median(connections),
                (median(calls) + median(connections)) * trip, m - (median(calls) + median(connections)) * trip,
                failed ? "  (FAILED)" : "");
    const double goal = line.goalMs;
    if (goal > 0)
        std::printf("goal at a %.0f ms round trip%s: save + audit %.0f ms (<= %.0f %s)\n", trip,
                    thin ? " on the thin line" : "", m, goal,
                    failed ? "NOT met: a run FAILED" : m <= goal ? "met" : "NOT met");
    g_failed = g_failed || failed || (goal > 0 && m > goal);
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
    bool plain = false;
    for (int i = 1; i < argc; ++i)
        if (!tavrin::bench::takeDelayOption(argc, argv, i, delays, runs))
            plain = plain || std::strcmp(argv[i], "--plain") == 0;
    setPackingOnLoopback(!plain);
    if (plain)
        std::printf("bodies go plain (--plain)\n");
    QString error;
    if (!tavrin::bench::setUpSaleBillSession(QStringLiteral("bench_remote_window"), &error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    setKeptConnectionClock(&idleClock);
    for (const int d : delays)
        runAt(Line{d, 0, 0, d == 50 ? 600.0 : d == 25 ? 500.0 : 0.0}, runs);
    // A shop's thin line: 4 Mbit/s up, 20 down, 50 ms each way.
    runAt(Line{50, 4'000'000, 20'000'000, 600}, runs);
    setKeptConnectionClock(nullptr);
    tavrin::test::CloudEnvironment::instance().TearDown();
    if (g_failed)
        std::fprintf(stderr, "bench_remote_window: a run FAILED or a goal was NOT met (see above)\n");
    return g_failed ? 1 : 0;
}
