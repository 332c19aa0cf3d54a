// A delivery note of 200 lines through the window against the local cloud: the save (checks,
// numbering, the one batch with its price-history and log rows), the reopen of the stored note
// (the load from the view into the grid and the totals), and its audit and reversal.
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

std::unique_ptr<QTemporaryDir> g_exeDir;
constexpr int kLines = 200;

bool setUpSession(QString *error)
{
    auto &env = tavrin::test::CloudEnvironment::instance();
    if (!env.ensureStarted(error))
        return false;
    new TfrmData;
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(env.ports().data));
    g_exeDir = std::make_unique<QTemporaryDir>();
    gSysParas.ExePath = g_exeDir->path() + QLatin1Char('/');
    qputenv("TAVRIN_HOME", g_exeDir->path().toUtf8());
    if (!env.loginToFreshCopy(QStringLiteral("bench_salebill"), error))
        return false;
    LoadSysParas();
    LoadBillParas();
    gIfAdmin = QStringLiteral("1");
    gSysParas.DOWNLOADZILIAO = QStringLiteral("0");
    gSysParas.AutoGetSaveFHPrice = QStringLiteral("1");
    gSysParas.AutoNewBill = QStringLiteral("0");
    gServerDate = GetServerDateTime().value_or(QDateTime::currentDateTime());
    QString hint;
    const QString rows = QStringLiteral(
        "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPBianma,FCPTiaoma,FCPName,FCPXHGG,FCPUnit,"
        "FRetailPrice,FCBPrice,FStockQty,FHide) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<%1) "
        "select n,1,'1.'||n,'P'||n,'69'||(10000000+n),'商品'||n,'G'||n,'个',n%97+0.5,n%79+0.2,100,0 from s\r\n"
        "insert into picuslink(FItemID,FParentID,FCSNumber,FCSBianma,FCSName,FCSType,FHide) "
        "values(1,1,'1.1','C1','客户甲','客户',0)")
                             .arg(kLines);
    if (!DATASRV_ExecBatch(rows, hint)) {
        *error = QStringLiteral("bench rows not created: ") + hint;
        return false;
    }
    return true;
}

// A new note with 200 lines filled in the grid (as entered, without the per-cell look-ups).
TfrmSaleBill *filledNote()
{
    auto *w = new TfrmSaleBill;
    w->show();
    QCoreApplication::processEvents();
    w->edcs->setText(QStringLiteral("客户甲"));
    SetCustomerId(w->edcs, QStringLiteral("1"));
    BillLinesModel *m = w->lines();
    m->reset(kLines);
    for (int r = 0; r < kLines; ++r) {
        const int id = r + 1;
        m->setProductId(r, id);
        m->setCell(r, QStringLiteral("FBIANMA"), QStringLiteral("P%1").arg(id));
        m->setCell(r, QStringLiteral("FNAME"), QStringLiteral("商品%1").arg(id));
        m->setCell(r, QStringLiteral("FXHGG"), QStringLiteral("G%1").arg(id));
        m->setCell(r, QStringLiteral("FUNIT"), QStringLiteral("个"));
        m->setCell(r, QStringLiteral("FQTY"), QString::number(r % 7 + 1));
        m->setCell(r, QStringLiteral("FPRICE"), QStringLiteral("2.50"));
        m->setCell(r, QStringLiteral("FAMOUNT"), QString::number((r % 7 + 1) * 2.5, 'f', 2));
        m->setCell(r, QStringLiteral("FCBPRICE"), QStringLiteral("1.20"));
    }
    emit w->advgrid->linesChanged();
    return w;
}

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
    return tavrin::bench::RunWindowBenchmarks(argc, argv, setUpSession);
}
