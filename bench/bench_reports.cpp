// The report windows over a busy shop: each year 500 merchants (400 customers, 100 suppliers),
// 10,000 three-line delivery notes, 2,000 purchase bills, 3,000 receipts and payments, 2,000 income
// and expense documents, all audited, spread evenly over the years up to the end of 2024. Times the
// receivables summary (batch, read, show), the busiest customer's detail, the account summary, the
// item summary and the sales statistics (chart and list, by customer and by product), both tabs of
// the sales profit analysis, the order progress, the product receipts and issues summary with the
// busiest product's detail, and the fund flow of all accounts, each over March to December 2024
// (what came before is the opening balance).
//
//   build/bench_reports [--years N]   (default 1; the documents grow with the years, so none of the
//                                      windows may grow faster than N)
#include "WindowBenchMain.h"
#include "ProductBenchSession.h"

#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/uniRPT_4301.h"
#include "reports/uniRPT_4303.h"
#include "reports/uniRPT_4404.h"
#include "reports/uniTradeReport.h"
#include "reports/ReportChart.h"
#include "reports/uniRPT_4403.h"
#include "reports/uniRPT_4401.h"
#include "reports/uniRPT_4402.h"
#include "server/uniComDataSrv.h"

#include <QChartView>
#include <QDateEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tavrin;
using tavrin::bench::settle;

namespace {

int g_years = 1;

bool setUpReportSession(QString *error)
{
    if (!tavrin::bench::setUpProductSession(QStringLiteral("bench_reports"), error))
        return false;
    // Merchant n (1..500): customers 1..400, suppliers 401..500. Customer 1 is the busiest.
    // {Y}: the years, {D}: the days they span back from 2024-12-31.
    const QString rows = QStringLiteral(
        "insert into picuslink(FItemID,FCSName,FCSType,FCINIQIANKUAN,FSINIQIANKUAN,FCQIANKUAN,FSQIANKUAN,FHide) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<500) "
        "select n+1000,'商户'||n,case when n<=400 then '客户' else '供应商' end,n%7*100,n%5*100,n,n,0 from s\r\n"
        "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<10000*{Y}) "
        "select n,103,'XS'||n,date('2024-12-31','-'||(n%{D})||' days'),case when n%10=0 then 1001 else 1001+n%400 end,'已审核' from s\r\n"
        "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) "
        "with recursive s(n) as (select 10000*{Y}+1 union all select n+1 from s where n<12000*{Y}) "
        "select n,112,'JH'||n,date('2024-12-31','-'||(n%{D})||' days'),1401+n%100,'已审核' from s\r\n"
        "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<36000*{Y}) "
        "select (n-1)/3+1,(n-1)%3+1,n%50000+1,2,n%50+1,2*(n%50+1),0 from s\r\n"
        "insert into cqsaleshoukuan(FInterID,FDate,FBillNo,FCSID,FAmount,FAccount,FBillStatus) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<2000*{Y}) "
        "select n,date('2024-12-31','-'||(n%{D})||' days'),'SK'||n,1001+n%400,n%90+10,case when n%2=0 then '现金' else '银行' end,'已审核' from s\r\n"
        "insert into cqcgfukuan(FInterID,FDate,FBillNo,FCSID,FAmount,FAccount,FBillStatus) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<1000*{Y}) "
        "select n,date('2024-12-31','-'||(n%{D})||' days'),'FK'||n,1401+n%100,n%90+10,'银行','已审核' from s\r\n"
        "insert into piperfinance(FItemID,FType,FBillNo,FDate,FStyle,FAccount,FAmount,FBillStatus) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<2000*{Y}) "
        "select n,n%2+1,'SZ'||n,date('2024-12-31','-'||(n%{D})||' days'),'项目'||(n%20),case when n%3=0 then '现金' else '银行' end,n%200+1,'已审核' from s")
                             .replace(QStringLiteral("{Y}"), QString::number(g_years))
                             .replace(QStringLiteral("{D}"), QString::number(366 * g_years));
    QString hint;
    if (!DATASRV_ExecBatch(rows, hint)) {
        *error = QStringLiteral("report rows not created: ") + hint;
        return false;
    }
    return true;
}

template <class W>
std::unique_ptr<W> openReport()
{
    auto w = std::make_unique<W>();
    w->resize(1400, 800);
    w->show();
    settle();
    w->dtpfrom->setDate(QDate(2024, 3, 1));
    w->dtpto->setDate(QDate(2024, 12, 31));
    return w;
}

void BM_ReceivablesSummary(benchmark::State &state)
{
    auto w = openReport<TfrmRPT_4301>();
    for (auto _ : state) {
        w->sbsearchClick();
        w->GRDV(0)->repaint();
    }
    state.counters["rows"] = w->GR(0)->RecordCount();
}
BENCHMARK(BM_ReceivablesSummary)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BusiestCustomerDetail(benchmark::State &state)
{
    auto w = openReport<TfrmRPT_4301>();
    w->sbsearchClick();
    for (auto _ : state) {
        w->ShowDetail(QStringLiteral("1001"), QStringLiteral("商户1"), QStringLiteral("2024-03-01"), QStringLiteral("2024-12-31"));
        w->GRDV(1)->repaint();
    }
    state.counters["rows"] = w->GR(1)->RecordCount();
}
BENCHMARK(BM_BusiestCustomerDetail)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AccountSummary(benchmark::State &state)
{
    auto w = openReport<TfrmRPT_4303>();
    for (auto _ : state) {
        w->sbsearchClick();
        w->GRDV(0)->repaint();
    }
    state.counters["rows"] = w->GR(0)->RecordCount();
}
BENCHMARK(BM_AccountSummary)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ItemSummary(benchmark::State &state)
{
    auto w = openReport<TfrmRPT_4304>();
    for (auto _ : state) {
        w->sbsearchClick();
        w->GRDV(0)->repaint();
    }
    state.counters["rows"] = w->GR(0)->RecordCount();
}
BENCHMARK(BM_ItemSummary)->Unit(benchmark::kMillisecond)->Iterations(5);


// Orders for the order progress report: 2,500 audited orders a year of three lines each,
// delivery notes 1..2,500 (a year) made line by line from the order of the same number (2 delivered of
// 1..5 ordered, so about half the lines are complete).
bool addBenchOrders()
{
    static bool added = false;
    if (added)
        return true;
    const QString rows = QStringLiteral(
        "insert into cqOrderBill(FInterID,FBillNo,FDate,FCSID,FBillStatus,FZhidan) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<2500*{Y}) "
        "select n,'DD'||n,date('2024-12-31','-'||(n%{D})||' days'),1001+n%400,'已审核','admin' from s\r\n"
        "insert into cqOrderBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FOutQty) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<7500*{Y}) "
        "select (n-1)/3+1,(n-1)%3+1,n%50000+1,n%5+1,10,10*(n%5+1),2 from s\r\n"
        "update cqStockBillEntry set FQUOTEINTERID=FInterID,FQUOTEENTRYID=FEntryID where FInterID<=2500*{Y}")
                             .replace(QStringLiteral("{Y}"), QString::number(g_years))
                             .replace(QStringLiteral("{D}"), QString::number(366 * g_years));
    QString hint;
    added = DATASRV_ExecBatch(rows, hint);
    return added;
}

void BM_OrderProgress(benchmark::State &state)
{
    if (!addBenchOrders()) {
        state.SkipWithError("order rows not created");
        return;
    }
    auto w = openReport<TfrmRPT_4404>();
    for (auto _ : state) {
        w->sbsearchClick();
        w->GRDV(0)->repaint();
        // The first order line's deliveries, by whole order.
        if (w->GR(0)->SetRecNo(0))
            w->TotalDblClick();
        w->GRDV(1)->repaint();
    }
    state.counters["rows"] = w->GR(0)->RecordCount();
    state.counters["deliveries"] = w->GR(1)->RecordCount();
}
BENCHMARK(BM_OrderProgress)->Unit(benchmark::kMillisecond)->Iterations(5);

// The sales statistics: the chart work table refilled and read, the chart drawn, the lines listed.
void salesStatistics(benchmark::State &state, bool byProduct)
{
    auto w = openReport<TfrmRPT_4201>();
    (byProduct ? w->rbsp : w->rbcs)->setChecked(true);
    for (auto _ : state) {
        w->sbsearchClick();
        w->PCHART->DBC->viewport()->repaint();
        w->GRDV(w->shownView())->repaint();
    }
    state.counters["lines"] = w->GR(w->shownView())->RecordCount();
    state.counters["chart rows"] = w->PCHART->Rows().size();
}

void BM_SalesStatisticsByCustomer(benchmark::State &state) { salesStatistics(state, false); }
BENCHMARK(BM_SalesStatisticsByCustomer)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SalesStatisticsByProduct(benchmark::State &state) { salesStatistics(state, true); }
BENCHMARK(BM_SalesStatisticsByProduct)->Unit(benchmark::kMillisecond)->Iterations(5);
// Sales profit, tab 1: delivered against purchased per product (about 30,000 products with lines
// in the range), batch, read and show.
void BM_ProfitCompareTotal(benchmark::State &state)
{
    auto w = openReport<TfrmRPT_4403>();
    for (auto _ : state) {
        w->sbsearchClick();
        w->GRDV(TfrmRPT_4403::kCompareTotal)->repaint();
    }
    state.counters["rows"] = w->GR(TfrmRPT_4403::kCompareTotal)->RecordCount();
}
BENCHMARK(BM_ProfitCompareTotal)->Unit(benchmark::kMillisecond)->Iterations(5);

// Sales profit, tab 2 by customer: every delivery line of the range, grouped with its profit.
void BM_ProfitCostByCustomer(benchmark::State &state)
{
    auto w = openReport<TfrmRPT_4403>();
    w->PC->setCurrentIndex(1);
    for (auto _ : state) {
        w->sbsearchClick();
        w->GRDV(TfrmRPT_4403::kCostByCustomer)->repaint();
    }
    state.counters["rows"] = w->GR(TfrmRPT_4403::kCostByCustomer)->RecordCount();
}
BENCHMARK(BM_ProfitCostByCustomer)->Unit(benchmark::kMillisecond)->Iterations(5);
// The product receipts and issues summary over all 50,000 products (one grouped pass).
void BM_StockSummary(benchmark::State &state)
{
    auto w = openReport<TfrmRPT_4401>();
    for (auto _ : state) {
        w->sbsearchClick();
        w->GRDV(0)->repaint();
    }
    state.counters["rows"] = w->GR(0)->RecordCount();
}
BENCHMARK(BM_StockSummary)->Unit(benchmark::kMillisecond)->Iterations(5);

// The detail of the busiest product: product 1 gains a line on every twelfth document (1,000
// lines a year, deliveries and purchases) once, before the first run.
void BM_BusiestProductDetail(benchmark::State &state)
{
    static const bool busy = [] {
        QString hint;
        return DATASRV_ExecBatch(QStringLiteral("insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,"
                                                "FZHEKOUAMOUNT) with recursive s(n) as (select 1 union all select n+1 from s "
                                                "where n<1000*{Y}) select n*12,4,1,1,10,10,0 from s")
                                     .replace(QStringLiteral("{Y}"), QString::number(g_years)),
                                 hint);
    }();
    if (!busy) {
        state.SkipWithError("busy product's lines not created");
        return;
    }
    auto w = openReport<TfrmRPT_4401>();
    w->sbsearchClick();
    for (auto _ : state) {
        w->ShowDetail(QStringLiteral("2024-03-01"), QStringLiteral("2024-12-31"), QStringLiteral("1"), QStringLiteral("P1"),
                      QString());
        w->GRDV(1)->repaint();
    }
    state.counters["rows"] = w->GR(1)->RecordCount();
}
BENCHMARK(BM_BusiestProductDetail)->Unit(benchmark::kMillisecond)->Iterations(5);

// The fund flow of all accounts.
void BM_FundFlowAllAccounts(benchmark::State &state)
{
    auto w = openReport<TfrmRPT_4402>();
    for (auto _ : state) {
        w->sbsearchClick();
        w->GRDV(0)->repaint();
    }
    state.counters["rows"] = w->GR(0)->RecordCount();
}
BENCHMARK(BM_FundFlowAllAccounts)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // --years N (taken out before the benchmark's own flags).
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--years") != 0)
            continue;
        g_years = std::atoi(argv[i + 1]);
        if (g_years < 1 || g_years > 50) {
            std::fprintf(stderr, "--years needs a number from 1 to 50\n");
            return 2;
        }
        std::copy(argv + i + 2, argv + argc, argv + i);
        argc -= 2;
        break;
    }
    std::printf("documents of %d year(s)\n", g_years);
    return tavrin::bench::RunWindowBenchmarks(argc, argv, setUpReportSession);
}
