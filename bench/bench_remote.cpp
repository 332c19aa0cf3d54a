// A cloud far away: the desktop client calls the data server through a proxy in this process that
// delays each direction (default 25 ms and 50 ms each way, a round trip of 50 and 100 ms; a new
// connection pays its handshake, one more round trip, before its first bytes go through). For each
// delay it times what the user waits for at the counter and prints the calls that went through the
// proxy, the connections it accepted and the time per action:
//   - the call path (an empty round trip, an indexed one-row select);
//   - the delivery note's button: the main window's steps (right, window, its log row) until the
//     new note is usable;
//   - a scanned barcode: Enter in the barcode box until its row is in the grid;
//   - the customer typed by name and chosen (the box left) until its id is on the box;
//   - the stored 200-line note opened from a list; its save and its audit.
// Goals at a 100 ms round trip: the new note usable within 0.8 s, a 200-line note saved and audited
// within 1.0 s, a scan within one round trip and 20 ms. The window thread waits for a call at most
// the program's own 80 ms, as it does at the counter: an action is timed until its answer was
// handled (the window waiting meanwhile), and the calls of the warm-up an action leaves behind are
// counted with it. The save is the first of a new window: its connection was opened ahead.
//
//   build/bench_remote [--delay-ms D[,D...]] [--runs N] [--list-calls]   (one-way delays; default 25,50
//                                                                       and 3 runs; the calls of each action)
#include "SaleBillBench.h"
#include "support/CloudFixture.h"
#include "support/TestProxy.h"
#include "support/ScriptedUi.h"

#include "common/ui/ReportHostSetup.h"
#include "common/ui/WaitingWrite.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/WindowRegistry.h"
#include "common/ui/bill/TMerchantBox.h"
#include "server/RpcTransport.h"
#include "server/WriteThreads.h"
#include "shell/uniModuleTable.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tavrin;
using tavrin::test::TestProxy;

namespace {

struct Figure {
    double ms = 0;
    double calls = 0;
    double connections = 0;
    int runs = 0;
    bool failed = false;
};

// Runs the event loop until done() holds, at most 20 s: the answer of a call that took more than the
// inline wait comes after the press returned.
bool until(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// The write threads and the warm-ups they run have ended (before an action is counted).
void quiet() { until([] { return WriteThreadsIdle(); }); }

// Times one action and counts what went through the proxy meanwhile.
template <class F>
bool measure(TestProxy &proxy, Figure &fig, F action)
{
    const int calls = proxy.requests(), conns = proxy.connections();
    QElapsedTimer t;
    t.start();
    const bool ok = action();
    fig.ms += double(t.nsecsElapsed()) / 1e6;
    quiet();   // what the action left running is its own
    fig.calls += proxy.requests() - calls;
    fig.connections += proxy.connections() - conns;
    ++fig.runs;
    fig.failed = fig.failed || !ok;
    if (proxy.listing)
        for (const std::string &line : proxy.takeListed())
            std::printf("    %s\n", line.c_str());
    return ok;
}

void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }



bool g_list = false;
bool g_failed = false;   // an action that did not end as it should: the exit status says so

// The delivery note's button in the main window: its right, then the window with its log row.
TfrmSaleBill *pressNoteButton()
{
    const shell::ModuleButton *row = shell::FindModuleButtonForWindow(QStringLiteral("TfrmSaleBill"));
    if (!row || !RequirePermission(row->permission))
        return nullptr;
    QWidget *w = OpenModuleDocument(row->window, nullptr, row->caption, row->logOperation);
    settle();
    return qobject_cast<TfrmSaleBill *>(w);
}

void runAt(int oneWayMs, int runs)
{
    const int dataPort = tavrin::test::CloudEnvironment::instance().ports().data;
    TestProxy proxy(dataPort);
    proxy.setDelay(oneWayMs);
    proxy.listing = g_list;
    if (!proxy.listening()) {
        std::printf("the proxy did not start\n");
        return;
    }
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    tavrin::test::ScriptedUi ui;
    enum { Empty, OneRow, Button, Scan, Merchant, OpenStored, Save, Audit, Count };
    const char *const names[Count] = {"empty round trip",
                                      "indexed one-row select",
                                      "delivery note: button -> usable",
                                      "delivery note: a scanned barcode",
                                      "delivery note: customer by name",
                                      "delivery note: open stored 200 lines",
                                      "delivery note: save 200 lines",
                                      "delivery note: audit"};
    Figure figs[Count];
    for (int run = 0; run < runs; ++run) {
        if (g_list)
            std::printf("run %d\n", run + 1);
        measure(proxy, figs[Empty], [&] {
            try {
                return rpcCallAt(QStringLiteral("127.0.0.1"), proxy.port(), 5000, 60000,
                                 QStringLiteral("TQZ_DATA_SRV_Methods"), QStringLiteral("EchoString"),
                                 QJsonArray{QStringLiteral("x")})
                           .result.toString()
                       == QLatin1String("x");
            } catch (const std::exception &) {
                return false;
            }
        });
        measure(proxy, figs[OneRow], [&] {
            DataSet ds;
            return DATASRV_OpenDataSet(QStringLiteral("select * from cqproduct where FModelID=100"), ds)
                   && ds.recordCount() == 1;
        });
        QPointer<TfrmSaleBill> opened;
        measure(proxy, figs[Button], [&] {
            opened = pressNoteButton();
            return until([&] {
                return opened && !WaitingWriteRunning(opened) && opened->isVisible() && opened->b_IfEdit
                       && !opened->edBillNo->text().isEmpty();
            });
        });
        if (opened) {
            proxy.takeListed();
            measure(proxy, figs[Merchant], [&] {
                opened->edcs->setText(QStringLiteral("客户甲"));
                opened->merchantBox->chooseWaiting();   // as the box is left
                return until([&] { return !WaitingWriteRunning(opened) && CustomerIdOf(opened->edcs) == "1"; });
            });
            proxy.takeListed();
            measure(proxy, figs[Scan], [&] {
                opened->edtiaoma->setText(QStringLiteral("69%1").arg(10000000 + 17 + run));
                emit opened->edtiaoma->returnPressed();
                return until([&] { return opened->lines()->lastNamedRow() == 0 && opened->edtiaoma->text().isEmpty(); });
            });
            delete opened.data();
        }
        std::unique_ptr<TfrmSaleBill> note(tavrin::bench::filledNote());
        settle();
        note->setAttribute(Qt::WA_DeleteOnClose, false);
        proxy.takeListed();   // the calls of filling the note are not the save's
        ui.clear();
        if (!measure(proxy, figs[Save], [&] {
                note->actSave->trigger();
                return until([&] { return ui.texts().contains(QStringLiteral("发货单保存成功。")); });
            }))
            continue;
        ui.clear();
        measure(proxy, figs[Audit], [&] {
            note->actAudit->trigger();
            return until([&] { return ui.texts().contains(QStringLiteral("本单已被成功审核。")); });
        });
        const QString id = note->l_InterID;
        note.reset();
        proxy.takeListed();
        measure(proxy, figs[OpenStored], [&] {
            // As a list's double-click opens it.
            QPointer<QWidget> w = OpenDocument(QStringLiteral("TfrmSaleBill"), id);
            auto *bill = qobject_cast<TfrmSaleBill *>(w.data());
            const bool ok = bill && until([&] {
                return !WaitingWriteRunning(bill) && bill->lines()->rowCount() == tavrin::bench::kLines;
            });
            delete w.data();
            return ok;
        });
    }
    std::printf("\none-way delay %d ms (round trip %d ms), mean of %d runs\n", oneWayMs, 2 * oneWayMs, runs);
    std::printf("%-38s %7s %7s %10s\n", "action", "calls", "conns", "time ms");
    for (int i = 0; i < Count; ++i) {
        const Figure &f = figs[i];
        const double n = std::max(1, f.runs);
        std::printf("%-38s %7.1f %7.1f %10.1f%s\n", names[i], f.calls / n, f.connections / n, f.ms / n,
                    f.failed ? "  (FAILED)" : "");
        g_failed = g_failed || f.failed;
    }
    const auto mean = [&](int i) { return figs[i].ms / std::max(1, figs[i].runs); };
    const double saveAudit = mean(Save) + mean(Audit);
    std::printf("%-38s %26.1f\n", "delivery note: save + audit", saveAudit);
    const double trip = 2 * oneWayMs;
    std::printf("goals at this round trip: a scan %.0f ms (<= %.0f %s)\n", mean(Scan), trip + 20,
                mean(Scan) <= trip + 20 ? "met" : "NOT met");
    if (oneWayMs == 50)
        std::printf("goals at a 100 ms round trip: button -> usable %.0f ms (<= 800 %s), save + audit %.0f ms "
                    "(<= 1000 %s)\n",
                    mean(Button), mean(Button) <= 800 ? "met" : "NOT met", saveAudit,
                    saveAudit <= 1000 ? "met" : "NOT met");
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
    std::vector<int> delays{25, 50};
    int runs = 3;
    for (int i = 1; i < argc; ++i)
        if (!tavrin::bench::takeDelayOption(argc, argv, i, delays, runs) && std::strcmp(argv[i], "--list-calls") == 0)
            g_list = true;
    QString error;
    if (!tavrin::bench::setUpSaleBillSession(QStringLiteral("bench_remote"), &error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    shell::EnsureBuiltInModuleWindows();
    gSysParas.set(SysPara::tiaomastart, QStringLiteral("1"));
    gSysParas.set(SysPara::TIAOMAINPUTQTY, QStringLiteral("1"));
    for (const int d : delays)
        runAt(d, runs);
    tavrin::test::CloudEnvironment::instance().TearDown();
    return g_failed ? 1 : 0;
}
