// The customer statement over 10,000 audited delivery notes (one line each) and 2,000 audited
// receipts of one customer in the range: from the press of "搜索(刷新)" (balances, the rebuild
// batch, the view read) until the rows are painted in the viewer.
#include "WindowBenchMain.h"
#include "ProductBenchSession.h"

#include "common/ui/ReportHostSetup.h"
#include "finance/uniStateMent.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace tavrin;
using tavrin::bench::settle;

namespace {

bool seedDocuments(QString *error)
{
    QString hint;
    const QString sql = QStringLiteral(
        "insert into picuslink(FItemID,FParentID,FCSNumber,FCSBianma,FCSName,FCSType,FCQIANKUAN,FCINIQIANKUAN,FHide) "
        "values(900001,1,'1.900001','BC1','对账客户','客户',0,100,0)\r\n"
        "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus,FZHIDAN) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<10000) "
        "select 800000+n,103,'BXS'||n,'2026-01-'||substr('0'||(n%28+1),-2),900001,'已审核','bench' from s\r\n"
        "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<10000) "
        "select 800000+n,1,n%50000+1,2,5,10,0 from s\r\n"
        "insert into cqsaleshoukuan(FInterID,FDate,FBillNo,FBillStatus,FCSID,FAmount) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<2000) "
        "select 800000+n,'2026-01-'||substr('0'||(n%28+1),-2),'BSK'||n,'已审核',900001,3 from s");
    if (!DATASRV_ExecBatch(sql, hint)) {
        *error = QStringLiteral("statement rows not created: ") + hint;
        return false;
    }
    return true;
}

void BM_CustomerStatementShown(benchmark::State &state)
{
    TfrmSaleStateMent w;
    w.resize(1200, 700);
    w.show();
    settle();
    w.dtpfrom->setDate(QDate(2026, 1, 1));
    w.dtpto->setDate(QDate(2026, 1, 31));
    w.edcs->setEditText(QStringLiteral("对账客户"));
    int rows = 0;
    for (auto _ : state) {
        w.sbsearch->click();
        w.GRDV()->repaint();
        rows = w.GR()->RecordCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_CustomerStatementShown)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return tavrin::bench::RunWindowBenchmarks(argc, argv, [](QString *error) {
        return tavrin::bench::setUpProductSession(QStringLiteral("bench_statement"), error) && seedDocuments(error);
    });
}
