#pragma once
// What the delivery-note benchmarks share: their session and a new note of 200 lines in its window.
#include "BenchSession.h"

#include "common/bill/BillLinesModel.h"
#include "common/ui/WaitingWrite.h"
#include "common/ui/bill/CustomerBox.h"
#include "common/ui/bill/TBillGrid.h"
#include "common/uniLoader.h"
#include "common/uniPublic.h"
#include "sales/uniSaleBill.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "server/WriteThreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace tavrin::bench {

constexpr int kLines = 200;

// The far-cloud benchmarks' options: --delay-ms D[,D...] (one-way delays of the proxy) and
// --runs N. True when argv[i] was one of them (i then stands on its value).
inline bool takeDelayOption(int argc, char **argv, int &i, std::vector<int> &delays, int &runs)
{
    if (i + 1 >= argc)
        return false;
    if (std::strcmp(argv[i], "--delay-ms") == 0) {
        delays.clear();
        for (const QString &d : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (d.toInt() >= 0)
                delays.push_back(d.toInt());
        return true;
    }
    if (std::strcmp(argv[i], "--runs") == 0) {
        runs = std::max(1, std::atoi(argv[++i]));
        return true;
    }
    return false;
}

// The session of the delivery-note benchmarks: a copy of the data set on the test cloud, logged
// in as its super user, with 200 products and one customer (客户甲).
inline bool setUpSaleBillSession(const QString &name, QString *error)
{
    if (!loginToFreshSession(name, error))
        return false;
    LoadSysParas();
    LoadBillParas();
    gIfAdmin = QStringLiteral("1");
    gSysParas.set(SysPara::DOWNLOADZILIAO, QStringLiteral("0"));
    gSysParas.set(SysPara::AutoGetSaveFHPrice, QStringLiteral("1"));
    gSysParas.set(SysPara::AutoNewBill, QStringLiteral("0"));
    gServerDate = GetServerDateTime().value_or(QDateTime::currentDateTime());
    QString hint;
    const QString rows = QStringLiteral(
        "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPBianma,FCPTiaoma,FCPName,FCPXHGG,FCPUnit,"
        "FRetailPrice,FCBPrice,FStockQty,FHide) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<%1) "
        "select n,1,'1.'||n,'P'||n,'69'||(10000000+n),'商品'||n,'G'||n,'个',n%97+0.5,n%79+0.2,100,0 from s\r\n"
        "insert into picuslink(FItemID,FParentID,FCSNumber,FCSBianma,FCSName,FCSType,FHide) "
        "values(1,1,'1.1','C1','客户甲','客户',0)")
                             .arg(kLines);
    if (!DATASRV_ExecBatch(rows, hint)) {
        *error = QStringLiteral("bench rows not created: ") + hint;
        return false;
    }
    return true;
}

// A new note with 200 lines filled in the grid (as entered, without the per-cell look-ups).
inline TfrmSaleBill *filledNote()
{
    auto *w = new TfrmSaleBill;
    w->show();
    // The lines go in once the window shows what its opening read, as the keys a user types while it
    // opens do; the write thread's connection opens meanwhile (typing 200 lines takes longer).
    QElapsedTimer opening;
    opening.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while ((WaitingWriteRunning(w) || !WriteThreadsIdle()) && opening.elapsed() < 20000);
    w->edcs->setText(QStringLiteral("客户甲"));
    SetCustomerId(w->edcs, QStringLiteral("1"));
    BillLinesModel *m = w->lines();
    m->reset(kLines);
    for (int r = 0; r < kLines; ++r) {
        const int id = r + 1;
        m->setProductId(r, id);
        m->setCell(r, QStringLiteral("FBIANMA"), QStringLiteral("P%1").arg(id));
        m->setCell(r, QStringLiteral("FNAME"), QStringLiteral("商品%1").arg(id));
        m->setCell(r, QStringLiteral("FXHGG"), QStringLiteral("G%1").arg(id));
        m->setCell(r, QStringLiteral("FUNIT"), QStringLiteral("个"));
        m->setCell(r, QStringLiteral("FQTY"), QString::number(r % 7 + 1));
        m->setCell(r, QStringLiteral("FPRICE"), QStringLiteral("2.50"));
        m->setCell(r, QStringLiteral("FAMOUNT"), QString::number((r % 7 + 1) * 2.5, 'f', 2));
        m->setCell(r, QStringLiteral("FCBPRICE"), QStringLiteral("1.20"));
    }
    emit w->advgrid->linesChanged();
    return w;
}

} // namespace tavrin::bench
