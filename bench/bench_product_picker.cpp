// The product picker over 50,000 products in 200 classes (10 top classes with 19 sub-classes each):
// opening it and listing the top class (5,000 rows), a two-word search over all products (1,000
// rows match), and posting 500 ticked rows to a document window.
#include "WindowBenchMain.h"
#include "ProductBenchSession.h"

#include "common/ui/AddProductEvent.h"
#include "common/ui/ReportHostSetup.h"
#include "masterdata/uniProductSelect.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QPointer>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace tavrin;
using tavrin::bench::settle;

namespace {

class Receiver : public QWidget {
public:
    int added = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == TAddProductEvent::eventType()) {
            ++added;
            return true;
        }
        return QWidget::event(e);
    }
};

// Opening the picker: tree, top class selected and listed.
void BM_OpenAndListTopClass(benchmark::State &state)
{
    int rows = 0;
    for (auto _ : state) {
        auto *p = new TfrmProductSelect;
        p->show();
        settle();
        rows = p->GR()->RecordCount();
        state.PauseTiming();
        delete p;
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenAndListTopClass)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TwoWordSearch(benchmark::State &state)
{
    auto *p = new TfrmProductSelect;
    p->show();
    settle();
    int rows = 0;
    for (auto _ : state) {
        p->edcs->setEditText(QStringLiteral("商品 G7"));
        p->sbsearchClick();
        rows = p->GR()->RecordCount();
    }
    state.counters["rows"] = rows;
    delete p;
}
BENCHMARK(BM_TwoWordSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

// 500 ticked rows posted and received by the document window.
void BM_Post500Ticked(benchmark::State &state)
{
    Receiver doc;
    int received = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QPointer<TfrmProductSelect> p = new TfrmProductSelect(&doc);
        p->l_BILLHANDLE = &doc;
        p->show();
        settle();
        TGridppReport *r = p->GR();
        for (int i = 0; i < 500 && i < r->RecordCount(); ++i) {
            r->SetRecNo(i);
            r->Edit();
            r->FieldByName(QStringLiteral("FCHECK")).SetAsInteger(-3);
            r->Post();
        }
        doc.added = 0;
        state.ResumeTiming();
        p->spbatchselectClick();
        QDeadlineTimer deadline(30000);
        while (doc.added < 500 && !deadline.hasExpired())
            QCoreApplication::processEvents();
        received = doc.added;
        state.PauseTiming();
        delete p;   // closed by the batch choice: already gone unless the close is still pending
        state.ResumeTiming();
    }
    state.counters["events"] = received;
}
BENCHMARK(BM_Post500Ticked)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return tavrin::bench::RunWindowBenchmarks(argc, argv, [](QString *error) { return tavrin::bench::setUpProductSession(QStringLiteral("bench_product_picker"), error); });
}
