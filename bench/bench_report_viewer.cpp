// Loads 100,000 (and 300,000) grouped rows into a report and starts the display viewer over them;
// prints how the start grows from 100,000 to 300,000 rows (goal: at most 3.3x).
#include "common/ui/ReportHostSetup.h"
#include "reportengine/Report.h"
#include "report/ReportFixtures.h"
#include "reportengine/ReportViewer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The viewer's start over the rows, timed as a whole: load, data set, start.
static void timeViewerStart(benchmark::State &state, const tavrin::DataSet &rows)
{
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

static void BM_ViewerStart(benchmark::State &state)
{
    timeViewerStart(state, tavrin::test::groupedSalesRows(int(state.range(0))));
}
BENCHMARK(BM_ViewerStart)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with 25,000 (75,000) customer groups, as a report by product or customer has: a group
// line per four rows, whose figures the viewer fits to its columns.
static tavrin::DataSet manyGroupRows(int n)
{
    tavrin::DataSet ds = tavrin::test::groupedSalesRows(n);
    ds.first();
    for (int i = 0; i < n; ++i, ds.next())
        ds.setValue(QStringLiteral("fcsname"), QStringLiteral("客户%1").arg(i / 4, 6, 10, QLatin1Char('0')));
    return ds;
}

static void BM_ViewerStartManyGroups(benchmark::State &state)
{
    timeViewerStart(state, manyGroupRows(int(state.range(0))));
}
BENCHMARK(BM_ViewerStartManyGroups)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    // Keeps the viewer starts' times so that their growth can be printed at the end.
    class Reporter : public benchmark::ConsoleReporter {
    public:
        void ReportRuns(const std::vector<Run> &runs) override
        {
            for (const Run &r : runs)
                if (r.iterations > 0 && !r.error_occurred)
                    times[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
            ConsoleReporter::ReportRuns(runs);
        }
        std::map<std::string, double> times;
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *name : {"BM_ViewerStart", "BM_ViewerStartManyGroups"}) {
        // Run names go on with "/iterations:N".
        const auto at = [&](const char *rows) {
            const auto it = reporter.times.lower_bound(std::string(name) + "/" + rows);
            return it != reporter.times.end() && it->first.rfind(std::string(name) + "/" + rows, 0) == 0 ? it->second : -1.0;
        };
        const double start100k = at("100000"), start300k = at("300000");
        if (start100k > 0 && start300k > 0)
            std::printf("\n%s: 300,000 rows %.0f ms, 100,000 rows %.0f ms: %.2fx (goal at most 3.3x)\n", name,
                        start300k * 1e3, start100k * 1e3, start300k / start100k);
    }
    benchmark::Shutdown();
    return 0;
}
