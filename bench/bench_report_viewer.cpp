// Loads 100,000 grouped rows into a report and starts the display viewer over them.
#include "common/ui/ReportHostSetup.h"
#include "report/Report.h"
#include "report/ReportFixtures.h"
#include "report/ReportViewer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void BM_ViewerStart100k(benchmark::State &state)
{
    const tavrin::DataSet rows = tavrin::test::groupedSalesRows(int(state.range(0)));
    for (auto _ : state) {
        tavrin::TGridppReport gr;
        gr.LoadFromText(tavrin::test::groupedSalesTemplate());
        gr.SetDataSet(rows);
        tavrin::TGRDisplayViewer grdv;
        grdv.SetReport(&gr);
        grdv.Start();
        benchmark::DoNotOptimize(grdv.model()->rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ViewerStart100k)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_ViewerResort100k(benchmark::State &state)
{
    tavrin::TGridppReport gr;
    gr.LoadFromText(tavrin::test::groupedSalesTemplate());
    gr.SetDataSet(tavrin::test::groupedSalesRows(int(state.range(0))));
    tavrin::TGRDisplayViewer grdv;
    grdv.SetReport(&gr);
    grdv.Start();
    int col = 3;
    for (auto _ : state) {
        grdv.SortByColumn(col);
        col = col == 3 ? 5 : 3;
    }
}
BENCHMARK(BM_ViewerResort100k)->Arg(100000)->Unit(benchmark::kMillisecond);

// Exports what the viewer shows over 100,000 rows to .xlsx.
static void BM_ViewerExportXlsx100k(benchmark::State &state)
{
    tavrin::TGridppReport gr;
    gr.LoadFromText(tavrin::test::groupedSalesTemplate());
    gr.SetDataSet(tavrin::test::groupedSalesRows(int(state.range(0))));
    tavrin::TGRDisplayViewer grdv;
    grdv.SetReport(&gr);
    grdv.Start();
    QTemporaryDir dir;
    for (auto _ : state)
        benchmark::DoNotOptimize(grdv.ExportExcel(dir.filePath(QStringLiteral("out.xlsx"))));
}
BENCHMARK(BM_ViewerExportXlsx100k)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tavrin::InstallReportHost();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
