// The product picker over 50,000 products in 200 classes (10 top classes with 19 sub-classes each):
// opening it and listing the top class (5,000 rows), a two-word search over all products (1,000
// rows match), and posting 500 ticked rows to a document window.
#include "support/CloudFixture.h"

#include "common/ui/AddProductEvent.h"
#include "common/ui/ReportHostSetup.h"
#include "masterdata/uniProductSelect.h"
#include "report/Report.h"
#include "report/ReportViewer.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QPointer>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace tavrin;

namespace {

std::unique_ptr<QTemporaryDir> g_exeDir;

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

bool setUpSession(QString *error)
{
    auto &env = tavrin::test::CloudEnvironment::instance();
    if (!env.ensureStarted(error))
        return false;
    const QString name = QStringLiteral("bench_product_picker");
    new TfrmData;
    const auto p = env.ports();
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(p.data));
    g_exeDir = std::make_unique<QTemporaryDir>();
    for (const char *sub : {"adv", "images", "showtemplate", "printtemplate", "resource"})
        QDir(g_exeDir->path()).mkpath(QString::fromLatin1(sub));
    gSysParas.ExePath = g_exeDir->path() + QLatin1Char('/');
    qputenv("TAVRIN_HOME", g_exeDir->path().toUtf8());
    if (!env.loginToFreshCopy(name, error))
        return false;
    QString hint;
    const QString classes = QStringLiteral(
        "insert into cqproductclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) "
        "with recursive s(n) as (select 2 union all select n+1 from s where n<10) "
        "select n,0,n||'.','大类'||n,n,0,1,0 from s\r\n"
        "insert into cqproductclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) "
        "with recursive s(n) as (select 11 union all select n+1 from s where n<200) "
        "select n,(n-11)%10+1,((n-11)%10+1)||'.'||n||'.','分类'||n,n,0,1,0 from s\r\n"
        "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPBianma,FCPTiaoma,FCPName,FCPXHGG,FCPUnit,FCPNAME_QUANPIN,"
        "FCPNAME_JIANPIN,FRetailPrice,FWholesalePrice,FStockQty,FHide,FIndex) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<50000) "
        "select n,n%200+1,(select FNumber from cqproductclass where FClassID=n%200+1)||n,'P'||n,'69'||(10000000+n),"
        "'商品'||n,'G'||(n%50),'个','shangpin'||n,'SP'||n,n%97+0.5,n%89+0.25,n%500,0,n from s");
    if (!DATASRV_ExecBatch(classes, hint)) {
        *error = QStringLiteral("bench rows not created: ") + hint;
        return false;
    }
    return true;
}

void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tavrin::InstallReportHost();
    benchmark::Initialize(&argc, argv);
    QString error;
    if (!setUpSession(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tavrin::test::CloudEnvironment::instance().TearDown();
    return 0;
}
