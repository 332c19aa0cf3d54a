// The delivery note's save and audit at a far cloud, as the user waits for them: a 200-line note
// in its shown window, the button pressed with the mouse, until the message box that says so has
// painted (the program's own boxes, not scripted answers). The data server is reached through
// the delaying proxy of bench_remote, which stands for a far cloud: a line of a delay each way and,
// on a thin line, a bandwidth each way.
// Each run presses twice on each line, once with the bodies packed as the client packs them for a
// far cloud and once plain (the order alternating from run to run), so that the pair shows what
// packing gains or costs under the same load. Each press also counts its calls (a round trip each)
// and the new connections it made (a handshake, one more round trip, each): the rest of its time is
// the window's and the server's own work, and the bytes each way are shown as they went and
// unpacked. The goal of a line is met when the median of its packed save + audit is within it.
// Then once more, packed, the first save after 5 minutes idle: the kept connections' clock is moved
// on past what the server keeps a session's connection (nobody waits for it), so every connection
// the program kept has aged out; the user types a key in the note, then presses.
//
//   build/bench_remote_window [--line D[:UP/DOWN][@GOAL]]... [--runs N]
//       D: the one-way delay in ms; UP/DOWN: the bandwidth in Mbit/s up and down (none: a calm
//       line); GOAL: the most save + audit may take, packed, in ms (none: shown, not judged).
//       Default: --line 50@500 --line 50:4/20@600 (a 100 ms round trip, calm within 0.5 s, and a
//       shop's thin line within 0.6 s) and 6 runs.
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
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
    QEventLoop *waiting = nullptr;   // the press's wait, ended by the paint

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && paintedNs < 0) {
            if (auto *box = qobject_cast<QMessageBox *>(o)) {
                paintedNs = clock.nsecsElapsed();
                text = box->text();
                QTimer::singleShot(0, box, [box] { box->accept(); });
                if (waiting)
                    waiting->quit();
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
    // comes when the answer does. A step that ends without a box leaves paintedNs unset. The wait
    // is an event loop, as the program's own: it wakes as an answer is posted to the window
    // thread (a polling wait would add up to its period to each answer).
    if (watch.paintedNs < 0) {
        QEventLoop waiting;
        QTimer::singleShot(10000, &waiting, &QEventLoop::quit);   // p.ok says whether it came
        watch.waiting = &waiting;
        waiting.exec();
        watch.waiting = nullptr;
    }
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

// D[:UP/DOWN][@GOAL], as --line takes it; false when it is not one.
bool parseLine(const QString &spec, Line &line)
{
    QString rest = spec.trimmed();
    bool ok = true;
    const qsizetype at = rest.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        line.goalMs = rest.mid(at + 1).toDouble(&ok);
        if (!ok || line.goalMs <= 0)
            return false;
        rest.truncate(at);
    }
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QStringList rates = rest.mid(colon + 1).split(QLatin1Char('/'));
        bool upOk = false, downOk = false;
        const double up = rates.value(0).toDouble(&upOk), down = rates.value(1).toDouble(&downOk);
        if (rates.size() != 2 || !upOk || !downOk || up <= 0 || down <= 0)
            return false;
        line.upBits = (long long)(up * 1e6);
        line.downBits = (long long)(down * 1e6);
        rest.truncate(colon);
    }
    line.oneWayMs = rest.toInt(&ok);
    return ok && line.oneWayMs >= 0;
}

QString kb(long long bytes) { return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB"); }

// What a press sent and received, as it went and unpacked (the proxy counts replies unpacked only
// on a thin line).
void printBytes(const char *what, const TestProxy::Bytes &b, bool thin)
{
    std::printf("    %s: sent %s (%s unpacked), received %s", what, qPrintable(kb(b.up)), qPrintable(kb(b.plainUp)),
                qPrintable(kb(b.down)));
    if (thin)
        std::printf(" (%s unpacked)", qPrintable(kb(b.plainDown)));
    std::printf("\n");
}

// One way of sending's presses on a line: save, audit and the two together, with their calls.
struct Series {
    std::vector<double> save, audit, both, calls, connections;
    bool failed = false;
};

// A new note saved and audited, its bodies packed or plain.
void pressPair(TestProxy &proxy, BoxWatch &watch, bool packed, Series &series, bool showBytes, bool thin)
{
    setPackingOnLoopback(packed);
    std::unique_ptr<TfrmSaleBill> note(tavrin::bench::filledNote());
    note->setAttribute(Qt::WA_DeleteOnClose, false);
    note->activateWindow();
    QTest::qWait(50);   // shown and painted, as on the screen before the user presses
    const Press s = press(note->spsavebill, watch, proxy, QStringLiteral("发货单保存成功。"));
    QTest::qWait(20);
    const Press a = press(note->spaudit, watch, proxy, QStringLiteral("本单已被成功审核。"));
    series.failed = series.failed || !s.ok || !a.ok;
    series.save.push_back(s.ms);
    series.audit.push_back(a.ms);
    series.both.push_back(s.ms + a.ms);
    series.calls.push_back(s.calls + a.calls);
    series.connections.push_back(s.connections + a.connections);
    std::printf("  %s: save %.0f ms, audit %.0f ms, together %.0f ms, %.0f calls, %.0f new connections\n",
                packed ? "packed" : "plain ", s.ms, a.ms, s.ms + a.ms, s.calls + a.calls, s.connections + a.connections);
    if (showBytes) {
        printBytes("save", s.bytes, thin);
        printBytes("audit", a.bytes, thin);
    }
}

void printSeries(const char *what, const Series &series, double trip)
{
    const double m = median(series.both);
    std::printf("  %s: save %.0f ms, audit %.0f ms, save + audit %.0f ms in %.0f calls and %.0f new connections (%.0f ms "
                "of round trips, %.0f ms the window's and the server's own)%s\n",
                what, median(series.save), median(series.audit), m, median(series.calls), median(series.connections),
                (median(series.calls) + median(series.connections)) * trip,
                m - (median(series.calls) + median(series.connections)) * trip, series.failed ? "  (FAILED)" : "");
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
        g_failed = true;
        return;
    }
    const double trip = 2 * oneWayMs;
    if (thin)
        std::printf("one-way delay %d ms (round trip %.0f ms), thin line: %.1f Mbit/s up, %.1f Mbit/s down\n", oneWayMs,
                    trip, double(line.upBits) / 1e6, double(line.downBits) / 1e6);
    else
        std::printf("one-way delay %d ms (round trip %.0f ms), calm line\n", oneWayMs, trip);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    BoxWatch watch;
    qApp->installEventFilter(&watch);
    Series packed, plain;
    for (int run = 0; run < runs; ++run) {
        std::printf(" run %d\n", run + 1);
        // Which goes first alternates, so neither has the warmer start.
        const bool packedFirst = run % 2 == 0;
        for (const bool p : {packedFirst, !packedFirst})
            pressPair(proxy, watch, p, p ? packed : plain, run == 0, thin);
    }
    bool idleFailed = false;
    {
        // The first save after 5 minutes idle, as the program sends (packed): the window open (its
        // write thread's connection opened as it opened), then every kept connection aged past the
        // server's 300 s.
        setPackingOnLoopback(true);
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
        idleFailed = !s.ok || !a.ok;
        std::printf("  first save after 5 minutes idle (packed): save %.0f ms, audit %.0f ms, together %.0f ms, %.0f "
                    "calls, %.0f new connections%s\n",
                    s.ms, a.ms, s.ms + a.ms, s.calls + a.calls, s.connections + a.connections,
                    idleFailed ? "  (FAILED)" : "");
    }
    qApp->removeEventFilter(&watch);
    std::printf(" median of %d runs:\n", runs);
    printSeries("packed", packed, trip);
    printSeries("plain ", plain, trip);
    const double m = median(packed.both);
    std::printf("  packing %s %.0f ms of save + audit\n", m <= median(plain.both) ? "gains" : "costs",
                std::abs(median(plain.both) - m));
    const bool failed = packed.failed || plain.failed || idleFailed;
    if (line.goalMs > 0)
        std::printf("goal at a %.0f ms round trip%s: save + audit packed %.0f ms (<= %.0f %s)\n", trip,
                    thin ? " on the thin line" : ", calm", m, line.goalMs,
                    failed ? "NOT met: a run FAILED" : m <= line.goalMs ? "met" : "NOT met");
    g_failed = g_failed || failed || (line.goalMs > 0 && m > line.goalMs);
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
    std::vector<Line> lines;
    int runs = 6;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (hasValue && std::strcmp(argv[i], "--line") == 0) {
            Line line;
            if (!parseLine(QString::fromLocal8Bit(argv[++i]), line)) {
                std::fprintf(stderr, "bench_remote_window: --line %s is not D[:UP/DOWN][@GOAL]\n", argv[i]);
                return 2;
            }
            lines.push_back(line);
        } else if (hasValue && std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_remote_window [--line D[:UP/DOWN][@GOAL]]... [--runs N]\n");
            return 2;
        }
    }
    if (lines.empty()) {
        // A 100 ms round trip, calm; and a shop's thin line: 4 Mbit/s up, 20 down, 50 ms each way.
        lines.push_back(Line{50, 0, 0, 500});
        lines.push_back(Line{50, 4'000'000, 20'000'000, 600});
    }
    QString error;
    if (!tavrin::bench::setUpSaleBillSession(QStringLiteral("bench_remote_window"), &error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    setKeptConnectionClock(&idleClock);
    for (const Line &line : lines)
        runAt(line, runs);
    setKeptConnectionClock(nullptr);
    setPackingOnLoopback(false);
    tavrin::test::CloudEnvironment::instance().TearDown();
    if (g_failed)
        std::fprintf(stderr, "bench_remote_window: a run FAILED or a goal was NOT met (see above)\n");
    return g_failed ? 1 : 0;
}
