// Lays 100,000 grouped rows out into pages (and paints one page for scale).
#include "common/ui/ReportHostSetup.h"
#include "reportengine/Report.h"
#include "report/ReportFixtures.h"
#include "reportengine/ReportPages.h"

#include "support/SourcePaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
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

// The shipped delivery note over 100,000 lines with long names and remarks: loading the rows
// into the report and laying the pages out (cells wrap and rows grow).
static void BM_LayoutWrapped100k(benchmark::State &state)
{
    const tavrin::DataSet rows = tavrin::test::deliveryNoteRows(int(state.range(0)));
    tavrin::TGridppReport gr;
    if (!gr.LoadFromFile(tavrin::test::datasetSourceDir() + QStringLiteral("/templates/doc-2.grf"))) {
        state.SkipWithError(gr.LastError().toUtf8().constData());
        return;
    }
    int pages = 0;
    qint64 loadNs = 0, layoutNs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        gr.SetDataSet(rows);
        loadNs += clock.nsecsElapsed();
        tavrin::report::ReportPages p;
        p.layout(gr);
        layoutNs += clock.nsecsElapsed();
        pages = p.pageCount();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
    state.counters["load_ms"] = benchmark::Counter(double(loadNs) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["layout_ms"] = benchmark::Counter(double(layoutNs - loadNs) / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LayoutWrapped100k)->Arg(100000)->Unit(benchmark::kMillisecond);

// A PDF of 100 pages of the grouped sales report.
static void BM_Pdf100Pages(benchmark::State &state)
{
    tavrin::TGridppReport gr;
    gr.LoadFromText(tavrin::test::groupedSalesTemplate());
    auto pagesOf = [&](int rows) {
        gr.SetDataSet(tavrin::test::groupedSalesRows(rows));
        tavrin::report::ReportPages p;
        p.layout(gr);
        return p.pageCount();
    };
    const int rows = 1000 * 100 / pagesOf(1000);   // about 100 pages
    const int pages = pagesOf(rows);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    for (auto _ : state)
        benchmark::DoNotOptimize(gr.PrintToPdf(pdf));
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Pdf100Pages)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TAVRIN_SOURCE"))   // the build folder lies in the source tree
        qputenv("TAVRIN_SOURCE", QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalFilePath().toUtf8());
    tavrin::InstallReportHost();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
