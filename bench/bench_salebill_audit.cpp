// Audit and reversal of a 200-line delivery note against tavrin-cloud in this process over loopback:
// each round builds the batch (the note's lines, net amount and order links are read) and sends it,
// as the delivery-note window does. Prints the median and the slowest time of both.
//
//   build/bench_salebill_audit [--rounds N]
#include "support/CloudFixture.h"

#include "common/AuditEffects.h"
#include "common/bill/BillAudit.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace tavrin;
using Clock = std::chrono::steady_clock;

namespace {

bool setUp(QString *error)
{
    new TfrmData;
    if (!tavrin::test::CloudEnvironment::instance().loginToFreshCopy(QStringLiteral("bench_salebill_audit"), error))
        return false;
    gUserName = tavrin::test::CloudTest::superUser();
    gSysParas.IFJIFENGUANLI = QStringLiteral("1");
    gSysParas.JIFENSTYLE = QStringLiteral("1");
    gSysParas.HOWMUCHJIFEN = QStringLiteral("10");
    // 200 products, an order of 200 lines, and the note of 200 lines made from it.
    QString hint;
    if (!DATASRV_ExecBatch(
            QStringLiteral(
                "insert into picuslink(FItemID,FCSName,FCSType,FCQIANKUAN,FCSJIFEN) values(1,'张三','客户',0,0)\r\n"
                "insert into cqproduct(FModelID,FCPName,FStockQty) with recursive s(n) as (select 1 union all "
                "select n+1 from s where n<200) select n,'商品'||n,1000 from s\r\n"
                "insert into cqOrderBill(FInterID,FBillNo,FCSID,FBillStatus) values(1,'DD-1',1,'已审核')\r\n"
                "insert into cqOrderBillEntry(FInterID,FEntryID,FModelID,FQTY,FOUTQTY,FNOOUTQTY) with recursive "
                "s(n) as (select 1 union all select n+1 from s where n<200) select 1,n,n,10,0,10 from s\r\n"
                "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) "
                "values(1,103,'XS-1','2026-12-13',1,'未审核')\r\n"
                "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT,"
                "FQUOTEINTERID,FQUOTEENTRYID) with recursive s(n) as (select 1 union all select n+1 from s "
                "where n<200) select 1,n,n,4,12.5,50,0,1,n from s"),
            hint)) {
        *error = QStringLiteral("note not created: ") + hint;
        return false;
    }
    return true;
}

// Builds and sends one batch; the time in ms, or -1 when it failed.
double timed(bool reversal)
{
    const auto t0 = Clock::now();
    BillAuditInput in;
    in.kind = 103;
    in.reversal = reversal;
    in.interId = QStringLiteral("1");
    in.csId = QStringLiteral("1");
    in.billNo = QStringLiteral("XS-1");
    in.userName = gUserName;
    in.logModule = QStringLiteral("发货单");
    const BillAuditBatch b = BuildGoodsBillAuditBatch(in);
    QString hint;
    if (!b.ok() || !DATASRV_ExecBatch(b.text(), hint)) {
        std::fprintf(stderr, "%s failed: %s%s\n", reversal ? "reversal" : "audit", b.refusal.toUtf8().constData(),
                     hint.toUtf8().constData());
        return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-10s rounds %zu  median %.1f ms  slowest %.1f ms\n", what, ms.size(), ms[ms.size() / 2], ms.back());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 20;
    for (int i = 1; i + 1 < argc; i += 2)
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, atoi(argv[i + 1]));
    QString error;
    if (!setUp(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 2;
    }
    std::vector<double> audits, reversals;
    for (int r = 0; r < rounds; ++r) {
        const double a = timed(false);
        const double u = timed(true);
        if (a < 0 || u < 0)
            return 1;
        audits.push_back(a);
        reversals.push_back(u);
    }
    std::printf("delivery note of 200 lines (200 products, 200 order lines, points on)\n");
    report("audit", audits);
    report("reversal", reversals);
    return 0;
}
