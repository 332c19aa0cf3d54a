// The stock query over 50,000 products (49,900 of them in stock): "全部" with the opening filters
// until the rows are shown, and a two-word search over all products with "全部" (1,000 rows match).
#include "WindowBenchMain.h"
#include "ProductBenchSession.h"

#include "common/ui/ReportHostSetup.h"
#include "masterdata/uniQueryStock.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace tavrin;
using tavrin::bench::settle;

namespace {

std::unique_ptr<Tfrmquerystock> openWindow()
{
    auto w = std::make_unique<Tfrmquerystock>();
    w->resize(1200, 700);
    w->show();
    settle();
    w->edfanhuirow->setCurrentText(QStringLiteral("全部"));
    return w;
}

// From the press of "搜索(刷新)" until the rows are painted in the viewer, with these free words.
void timeSearch(benchmark::State &state, const QString &words)
{
    auto w = openWindow();
    w->edsearchcontent->setEditText(words);
    int rows = 0;
    for (auto _ : state) {
        w->sbsearch->click();
        w->GRDV()->repaint();
        rows = w->GR()->RecordCount();
    }
    state.counters["rows"] = rows;
}

void BM_AllRowsShown(benchmark::State &state) { timeSearch(state, QString()); }
BENCHMARK(BM_AllRowsShown)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TwoWordSearch(benchmark::State &state) { timeSearch(state, QStringLiteral("商品 G7")); }
BENCHMARK(BM_TwoWordSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return tavrin::bench::RunWindowBenchmarks(argc, argv, [](QString *error) { return tavrin::bench::setUpProductSession(QStringLiteral("bench_stock_query"), error); });
}
