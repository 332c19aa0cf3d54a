// Lays 100,000 grouped rows out into pages (and paints one page for scale).
#include "report/Report.h"
#include "report/ReportFixtures.h"
#include "report/ReportPages.h"

#include <QApplication>
#include <benchmark/benchmark.h>

static void BM_PagesLayout100k(benchmark::State &state)
{
    tavrin::TGridppReport gr;
    gr.LoadFromText(tavrin::test::groupedSalesTemplate());
    gr.SetDataSet(tavrin::test::groupedSalesRows(int(state.range(0))));
    int pages = 0;
    for (auto _ : state) {
        tavrin::report::ReportPages p;
        p.layout(gr);
        pages = p.pageCount();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PagesLayout100k)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_PagePaint(benchmark::State &state)
{
    tavrin::TGridppReport gr;
    gr.LoadFromText(tavrin::test::groupedSalesTemplate());
    gr.SetDataSet(tavrin::test::groupedSalesRows(2000));
    tavrin::report::ReportPages p;
    p.layout(gr);
    for (auto _ : state)
        benchmark::DoNotOptimize(p.renderImage(1, 96.0 / 25.4));
}
BENCHMARK(BM_PagePaint)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
