// The entry grid of a delivery note over 50,000 cached products: 300 lines entered by code and
// quantity (the time of one cell validation and of one totals refresh), and 200 products posted at
// once as a picker's batch choice does (the time until the last row is filled).
#include "WindowBenchMain.h"
#include "support/BillGridHost.h"
#include "support/CloudFixture.h"

#include "common/bill/BillLinesModel.h"
#include "common/ui/AddProductEvent.h"
#include "common/ui/ReportHostSetup.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace tavrin;
using tavrin::test::BillGridHost;

namespace {

// Kept for the whole process so the folder given as ExePath and TAVRIN_HOME stays on disk while
// the benchmarks run.
std::unique_ptr<QTemporaryDir> g_exeDir;
constexpr int kProducts = 50000;

// Starts the test cloud, points the data module at it and logs in to a fresh copy, then inserts
// 50,000 products in one batch and sets the entry parameters before loading the product cache; any
// failing step leaves its reason in error and returns false.
bool setUpSession(QString *error)
{
    auto &env = tavrin::test::CloudEnvironment::instance();
    if (!env.ensureStarted(error))
        return false;
    const QString name = QStringLiteral("bench_bill_lines");
    new TfrmData;
    const auto p = env.ports();
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(p.data));
    g_exeDir = std::make_unique<QTemporaryDir>();
    gSysParas.set(SysPara::ExePath, g_exeDir->path() + QLatin1Char('/'));
    qputenv("TAVRIN_HOME", g_exeDir->path().toUtf8());
    if (!env.loginToFreshCopy(name, error))
        return false;
    QString hint;
    // Product n gets code 'P'||n and barcode '69'||(10000000+n), so n=7 becomes P7 and 6910000007,
    // the codes the benchmarks enter.
    const QString products = QStringLiteral(
        "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPBianma,FCPTiaoma,FCPName,FCPXHGG,FCPUnit,"
        "FCPNAME_QUANPIN,FCPNAME_JIANPIN,FRetailPrice,FWholesalePrice,FInPrice,FCBPrice,FStockQty,FHide,FIndex) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<%1) "
        "select n,1,'1.'||n,'P'||n,'69'||(10000000+n),'商品'||n,'G'||(n%50),'个','shangpin'||n,'SP'||n,"
        "n%97+0.5,n%89+0.25,n%83+0.1,n%79+0.2,n%500,0,n from s")
                                .arg(kProducts);
    if (!DATASRV_ExecBatch(products, hint)) {
        *error = QStringLiteral("bench rows not created: ") + hint;
        return false;
    }
    // These parameters are set after the insert and before the cache load, so the cache and the
    // grid's validations see them.
    gSysParas.set(SysPara::qtyround, QStringLiteral("#,##0.00"));
    gSysParas.set(SysPara::priceround, QStringLiteral("#,##0.00"));
    gSysParas.set(SysPara::jineround, QStringLiteral("#,##0.00"));
    gSysParas.set(SysPara::zhekoulvround, QStringLiteral("0.000000"));
    gSysParas.set(SysPara::AutoGetSaveFHPrice, QStringLiteral("1"));
    gSysParas.set(SysPara::FHPriceSource, QStringLiteral("零售价"));
    gSysParas.set(SysPara::MATERIALTOCOLUMN, QStringLiteral("数量列"));
    gSysParas.set(SysPara::TIAOMAINPUTQTY, QStringLiteral("1"));
    gSysParas.set(SysPara::DOWNLOADZILIAO, QStringLiteral("1"));
    DATASRV_LoadProductCache();
    // The cache must hold every inserted row, or code look-ups in the benchmarks would miss.
    if (!gProductCache || gProductCache->recordCount() != kProducts) {
        *error = QStringLiteral("product cache not loaded");
        return false;
    }
    return true;
}

// 300 lines: a code, then a quantity, each cell validated; the totals refreshed after each.
void BM_Enter300LinesByCode(benchmark::State &state)
{
    const int lines = 300;
    double validationMs = 0, refreshMs = 0;
    int validations = 0, refreshes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The host is built, shown and started untimed in each iteration, so every run enters into
        // a fresh grid.
        BillGridHost host(103);
        host.show();
        host.start(lines + 1);
        // With this link cut, a committed cell does not refresh the totals inside the validation
        // time; the refresh is timed on its own below.
        QObject::disconnect(host.grid, &TBillGrid::linesChanged, host.totals, &TBillTotals::refresh);
        const int code = host.column("FBIANMA"), qty = host.column("FQTY");
        state.ResumeTiming();
        QElapsedTimer t;
        for (int r = 0; r < lines; ++r) {
            // Spreads the lines over the cache: r=0 gives 1, r=1 gives 164, r=299 gives 48,738;
            // 299*163 stays below 50,000, so no product repeats.
            const int product = 1 + (r * 163) % kProducts;
            t.start();
            host.grid->commitCell(r, code, QStringLiteral("P") + QString::number(product));
            host.grid->commitCell(r, qty, QString::number(r % 7 + 1));
            validationMs += t.nsecsElapsed() / 1e6;
            validations += 2;
            t.start();
            host.totals->refresh();
            refreshMs += t.nsecsElapsed() / 1e6;
            ++refreshes;
        }
        state.PauseTiming();
        // A product id of 0 or less on the last line means its code was not resolved.
        if (host.grid->lines()->productId(lines - 1) <= 0)
            state.SkipWithError("last line not filled");
        // Pending events are handled untimed before the host goes out of scope.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The sums run over all 3 iterations, so each average covers 900 validation pairs' cells; qMax
    // keeps a run with no iterations from dividing by zero.
    state.counters["ms_per_validation"] = validationMs / qMax(1, validations);
    state.counters["ms_per_totals_refresh"] = refreshMs / qMax(1, refreshes);
}
BENCHMARK(BM_Enter300LinesByCode)->Unit(benchmark::kMillisecond)->Iterations(3);

// 200 products posted at once: time until the last one has its row.
void BM_Post200Products(benchmark::State &state)
{
    int filled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BillGridHost host(103);
        host.show();
        // It starts with far fewer rows than the 200 products posted.
        host.start(11);
        state.ResumeTiming();
        for (int i = 0; i < 200; ++i)
            PostAddProduct(&host, 1 + (i * 251) % kProducts);
        QDeadlineTimer deadline(120000);
        // Posted events are handled only here; after 120 s the loop stops and the row check below
        // reports the shortfall.
        while (host.addProductEvents() < 200 && !deadline.hasExpired())
            QCoreApplication::processEvents();
        state.PauseTiming();
        filled = host.grid->lines()->lastNamedRow() + 1;
        if (filled != 200)
            state.SkipWithError("not every product got its row");
        state.ResumeTiming();
    }
    // Holds the count of the last iteration only.
    state.counters["rows"] = filled;
}
BENCHMARK(BM_Post200Products)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // RunWindowBenchmarks creates the QApplication before it calls setUpSession, which the windows
    // and the cache need.
    return tavrin::bench::RunWindowBenchmarks(argc, argv, setUpSession);
}
