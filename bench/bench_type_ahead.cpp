// The type-ahead lists of a goods document with 50,000 products and 20,000 customers in the caches:
// showing the document (both lists filled from the caches) and the time of one keystroke, i.e. the
// locate step of the list for one to six typed letters, in the customer box and in the pinyin column.
// "hit" types the letters of an existing product's or customer's initials, "miss" letters that
// match nothing (every cell is compared twice).
#include "support/BillGridHost.h"
#include "BenchSession.h"

#include "common/bill/BillLinesModel.h"
#include "common/ui/bill/TypeAheadList.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace tavrin;

namespace {

std::unique_ptr<test::BillGridHost> g_host;

bool setUpSession(QString *error)
{
    if (!bench::loginToFreshSession(QStringLiteral("bench_type_ahead"), error))
        return false;
    QString hint;
    const QString rows = QStringLiteral(
        "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPBianma,FCPTiaoma,FCPName,FCPXHGG,FCPUnit,FCPNAME_QUANPIN,"
        "FCPNAME_JIANPIN,FRetailPrice,FHide) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<50000) "
        "select n,1,'1.'||n,'P'||n,'69'||(10000000+n),'商品'||n,'G'||(n%50),'个','shangpin'||n,'SP'||n,n%97+0.5,0 from s\r\n"
        "insert into picuslink(FItemID,FParentID,FCSNumber,FCSBianma,FCSName,FCSNAME_JIANPIN,FCSNAME_QUANPIN,FCSAddress,"
        "FCSPhone,FCSType,FHide) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<20000) "
        "select n,1,'1.'||n,'C'||n,'客户'||n,'KH'||n,'kehu'||n,'地址'||n,'0571'||(1000000+n),'客户',0 from s");
    if (!DATASRV_ExecBatch(rows, hint)) {
        *error = QStringLiteral("bench rows not created: ") + hint;
        return false;
    }
    gSysParas.set(SysPara::DOWNLOADZILIAO, QStringLiteral("1"));
    gSysParas.set(SysPara::USECP_PYM, QStringLiteral("1"));
    gSysParas.set(SysPara::CON_CUSTOMER_TYPE, QStringLiteral("1"));
    gSysParas.set(SysPara::DefRowCount, QStringLiteral("11"));
    DATASRV_LoadProductCache();
    DATASRV_LoadCSCache();
    if (!gProductCache || !gProductCache->isActive() || !gCSCache || !gCSCache->isActive()) {
        *error = QStringLiteral("caches not loaded");
        return false;
    }
    return true;
}

void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

// Showing the document: grid settings, the product list and the customer list from the caches.
void BM_ShowAndFillLists(benchmark::State &state)
{
    int products = 0;
    int customers = 0;
    for (auto _ : state) {
        auto host = std::make_unique<test::BillGridHost>(103);
        host->show();
        host->start();
        settle();
        products = host->grid->productList()->rows().rowCount();
        customers = host->merchant->list()->rows().rowCount();
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    state.counters["products"] = products;
    state.counters["customers"] = customers;
}
BENCHMARK(BM_ShowAndFillLists)->Unit(benchmark::kMillisecond)->Iterations(5);

test::BillGridHost &host()
{
    if (!g_host) {
        g_host = std::make_unique<test::BillGridHost>(103);
        g_host->show();
        g_host->start();
        settle();
    }
    return *g_host;
}

// One keystroke: the list follows the first n letters typed.
void keystroke(benchmark::State &state, TypeAheadList *list, const char *letters)
{
    const QString typed = QString::fromLatin1(letters).left(int(state.range(0)));
    int row = -1;
    for (auto _ : state) {
        list->locate(typed);
        row = list->isVisible() ? list->currentRowIndex() : -1;
    }
    state.counters["row"] = row;
}

void productKeystroke(benchmark::State &state, const char *letters)
{
    keystroke(state, host().grid->productList(), letters);
}

void customerKeystroke(benchmark::State &state, const char *letters)
{
    keystroke(state, host().merchant->list(), letters);
}

void BM_ProductKeystrokeHit(benchmark::State &state) { productKeystroke(state, "sp4999"); }
void BM_ProductKeystrokeMiss(benchmark::State &state) { productKeystroke(state, "zqxwvj"); }
void BM_CustomerKeystrokeHit(benchmark::State &state) { customerKeystroke(state, "kh1999"); }
void BM_CustomerKeystrokeMiss(benchmark::State &state) { customerKeystroke(state, "zqxwvj"); }
BENCHMARK(BM_ProductKeystrokeHit)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductKeystrokeMiss)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerKeystrokeHit)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerKeystrokeMiss)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QString error;
    if (!setUpSession(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    g_host.reset();
    benchmark::Shutdown();
    test::CloudEnvironment::instance().TearDown();
    return 0;
}
