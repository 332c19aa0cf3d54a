// A delivery note of 200 lines through the window against the local cloud: the save (checks,
// numbering, the one batch with its price-history and log rows), the reopen of the stored note
// (the load from the view into the grid and the totals), and its audit and reversal.
#include "SaleBillBench.h"
#include "WindowBenchMain.h"
#include "support/CloudFixture.h"
#include "support/ScriptedUi.h"

#include "common/bill/BillLinesModel.h"
#include "common/ui/ReportHostSetup.h"
#include "common/ui/bill/CustomerBox.h"
#include "common/ui/bill/TBillGrid.h"
#include "common/uniLoader.h"
#include "common/uniPublic.h"
#include "sales/uniSaleBill.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace tavrin;

namespace {

using tavrin::bench::filledNote;
using tavrin::bench::kLines;
using tavrin::bench::setUpSaleBillSession;

void BM_SaveAndReopen200LineNote(benchmark::State &state)
{
    tavrin::test::ScriptedUi ui;
    double saveMs = 0, reopenMs = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TfrmSaleBill *w = filledNote();
        ui.clear();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        w->actSave->trigger();
        saveMs += t.nsecsElapsed() / 1e6;
        state.PauseTiming();
        if (!ui.texts().contains(QStringLiteral("发货单保存成功。"))) {
            state.SkipWithError("the note was not saved");
            delete w;
            break;
        }
        const QString id = w->l_InterID;
        delete w;
        auto *r = new TfrmSaleBill;
        r->l_InterID = id;
        state.ResumeTiming();
        t.start();
        r->show();   // the first show loads the stored note
        reopenMs += t.nsecsElapsed() / 1e6;
        state.PauseTiming();
        if (r->lines()->rowCount() != kLines)
            state.SkipWithError("the reopened note lacks lines");
        delete r;
        ++runs;
        state.ResumeTiming();
    }
    state.counters["save_ms"] = saveMs / qMax(1, runs);
    state.counters["reopen_ms"] = reopenMs / qMax(1, runs);
}
BENCHMARK(BM_SaveAndReopen200LineNote)->Unit(benchmark::kMillisecond)->Iterations(5);

// The stored 200-line note audited ("审核") and reversed ("反审本单", the question answered Yes) in
// its window: the status read, the batch's reads (lines, net amount, order links), the one batch
// and the labels afterwards.
void BM_AuditAndReverse200LineNote(benchmark::State &state)
{
    tavrin::test::ScriptedUi ui;
    std::unique_ptr<TfrmSaleBill> w(filledNote());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->actSave->trigger();
    if (!ui.texts().contains(QStringLiteral("发货单保存成功。"))) {
        state.SkipWithError("the note was not saved");
        return;
    }
    double auditMs = 0, reverseMs = 0;
    int runs = 0;
    for (auto _ : state) {
        ui.clear();
        QElapsedTimer t;
        t.start();
        w->actAudit->trigger();
        auditMs += t.nsecsElapsed() / 1e6;
        if (!ui.texts().contains(QStringLiteral("本单已被成功审核。"))) {
            state.SkipWithError("the note was not audited");
            break;
        }
        t.start();
        w->actReverse->trigger();
        reverseMs += t.nsecsElapsed() / 1e6;
        if (!ui.texts().contains(QStringLiteral("本单反审核成功。"))) {
            state.SkipWithError("the note was not reversed");
            break;
        }
        ++runs;
    }
    state.counters["audit_ms"] = auditMs / qMax(1, runs);
    state.counters["reverse_ms"] = reverseMs / qMax(1, runs);
}
BENCHMARK(BM_AuditAndReverse200LineNote)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return tavrin::bench::RunWindowBenchmarks(argc, argv, [](QString *error) {
        return setUpSaleBillSession(QStringLiteral("bench_salebill"), error);
    });
}
