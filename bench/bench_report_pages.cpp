// Lays 100,000 grouped rows out into pages (and paints one page for scale).
#include "common/ui/ReportHostSetup.h"
#include "reportengine/Report.h"
#include "report/ReportFixtures.h"
#include "reportengine/ReportLayout.h"
#include "reportengine/ReportPages.h"
#include "reportengine/PrintSeam.h"

#include "support/SourcePaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>
#include <QTimer>
#include <QPushButton>
#include <benchmark/benchmark.h>
#include <cstring>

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

// Group levels over records: the layout grows with levels x records (a level's group is known by
// its parent's rank and its value). Compare the time per record at 10,000 and 40,000 records.
static void BM_GroupLevels(benchmark::State &state)
{
    const int levels = int(state.range(0)), records = int(state.range(1));
    QJsonArray groups;
    for (int i = 0; i < levels; ++i)
        groups.append(QJsonObject{{"by", i % 2 ? "FCSName" : "FArea"}, {"footer", QStringLiteral("小计")},
                                  {"totals", QJsonArray{QJsonObject{{"column", "FAmount"}, {"expression", "Sum(FAmount)"}}}}});
    QJsonObject t = QJsonDocument::fromJson(tavrin::test::groupedSalesTemplate()).object();
    t.insert("groups", groups);
    tavrin::TGridppReport gr;
    if (!gr.LoadFromText(QJsonDocument(t).toJson())) {
        state.SkipWithError(gr.LastError().toUtf8().constData());
        return;
    }
    gr.SetDataSet(tavrin::test::groupedSalesRows(records));
    int rows = 0;
    for (auto _ : state) {
        tavrin::report::ReportLayout layout;
        layout.build(gr);
        rows = int(layout.rows().size());
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_GroupLevels)->Args({2, 10000})->Args({16, 10000})->Args({16, 40000})->Unit(benchmark::kMillisecond);

// The memory of a preview of 100,000 grouped rows: the process's resident memory before, at its
// peak while the preview is open, and after it is closed (the freed memory goes back).
static long residentMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return long(line.mid(int(strlen(key))).trimmed().split(' ').value(0).toLongLong() / 1024);
    return -1;
}

namespace {
class ClosingSeam : public tavrin::report::PrintSeam {
public:
    bool choosePrinter(QPrinter &) override { return false; }
    void showPreview(QDialog *preview, bool) override
    {
        open = residentMb("VmRSS:");
        preview->reject();
    }
    long open = 0;
};
} // namespace

static void BM_PreviewMemory(benchmark::State &state)
{
    ClosingSeam seam;
    tavrin::report::setPrintSeam(&seam);
    long before = 0, after = 0;
    for (auto _ : state) {
        {
            tavrin::TGridppReport gr;
            gr.LoadFromText(tavrin::test::groupedSalesTemplate());
            gr.SetDataSet(tavrin::test::groupedSalesRows(int(state.range(0))));
            before = residentMb("VmRSS:");
            gr.PrintPreview(true);
        }
        tavrin::report::giveMemoryBack();   // the report's records too, as the window that held it closes
        after = residentMb("VmRSS:");
    }
    tavrin::report::setPrintSeam(nullptr);
    state.counters["rss_before_mb"] = double(before);
    state.counters["rss_open_mb"] = double(seam.open);
    state.counters["rss_after_mb"] = double(after);
}
BENCHMARK(BM_PreviewMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A long layout (16 group levels over 100,000 records), previewed from a window: the
// layout runs behind the long-call dialog, so the window thread goes on handling its events. Counts
// the window's paints while it runs and the longest the window thread went without handling its
// events (goal: a fraction of a second); with range(1) set, presses 取消 after that many ms and
// measures how long the layout took to stop (goal: at once), and that no preview was shown.
namespace {
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

QByteArray sixteenLevels()
{
    QJsonArray groups;
    for (int i = 0; i < 16; ++i)
        groups.append(QJsonObject{{"by", i % 2 ? "FCSName" : "FArea"}, {"footer", QStringLiteral("小计")},
                                  {"totals", QJsonArray{QJsonObject{{"column", "FAmount"}, {"expression", "Sum(FAmount)"}}}}});
    QJsonObject t = QJsonDocument::fromJson(tavrin::test::groupedSalesTemplate()).object();
    t.insert("groups", groups);
    return QJsonDocument(t).toJson();
}
} // namespace

static void BM_LongLayoutWindow(benchmark::State &state)
{
    const int cancelAfterMs = int(state.range(1));
    ClosingSeam seam;
    tavrin::report::setPrintSeam(&seam);
    tavrin::TGridppReport gr;
    if (!gr.LoadFromText(sixteenLevels())) {
        state.SkipWithError(gr.LastError().toUtf8().constData());
        return;
    }
    gr.SetDataSet(tavrin::test::groupedSalesRows(int(state.range(0))));
    PaintCounter window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    double totalMs = 0, stallMs = 0, stopMs = 0;
    int paints = 0;
    bool shown = false;
    for (auto _ : state) {
        window.paints = 0;
        seam.open = 0;
        QElapsedTimer clock, sinceTick;
        qint64 cancelledAt = -1;
        double stall = 0;
        // Ticks on the window thread: the window asks to be repainted, the gaps are measured, and
        // 取消 is pressed when asked.
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            stall = qMax(stall, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
            window.update();
            if (cancelAfterMs > 0 && cancelledAt < 0 && clock.elapsed() >= cancelAfterMs)
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *cancel = w->findChild<QPushButton *>(QStringLiteral("LongCallCancel")); cancel && w->isVisible()) {
                        cancelledAt = clock.nsecsElapsed();
                        cancel->click();
                    }
        });
        clock.start();
        sinceTick.start();
        tick.start();
        shown = gr.PrintPreview(true);
        tick.stop();
        totalMs = clock.nsecsElapsed() / 1e6;
        stallMs = stall;
        paints = window.paints;
        stopMs = cancelledAt >= 0 ? (clock.nsecsElapsed() - cancelledAt) / 1e6 : 0;
    }
    tavrin::report::setPrintSeam(nullptr);
    state.counters["total_ms"] = totalMs;
    state.counters["longest_stall_ms"] = stallMs;
    state.counters["window_paints"] = paints;
    state.counters["preview_shown"] = shown ? 1 : 0;
    if (cancelAfterMs > 0)
        state.counters["stop_after_cancel_ms"] = stopMs;
}
BENCHMARK(BM_LongLayoutWindow)->Args({100000, 0})->Args({100000, 150})->Iterations(1)->Unit(benchmark::kMillisecond);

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
