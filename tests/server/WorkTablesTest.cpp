// Work tables per session, through the client wrappers: two sessions of one shop build customer
// statements and the receivables summary for different customers at the same time (with the
// statements of the statement and report windows), each reads back only its own rows, and a
// session that ends leaves no work rows behind, in the server or on disk.
#include "support/CloudFixture.h"

#include "CloudHostImpl.h"
#include "common/SqlText.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QDateTime>
#include <sqlite3.h>

using namespace tavrin;
using tavrin::test::CloudTest;

namespace {

// The customer statement's batch for one customer and range, as the statement window sends it.
QString statementBatch(int customer, double opening, const QString &from, const QString &to)
{
    const QString id = QString::number(customer);
    const QString o = QString::number(opening, 'f', 2);
    return QStringList{
        QStringLiteral(" delete from R_SALE_STATEMENT;"),
        QStringLiteral(" insert into R_SALE_STATEMENT(FCSID,FBILLTYPE,FBILLNAME,FGUNDONGTMPAMOUNT,FTITLEYSAMOUNT,FQMAMOUNT,FINDEX)"
                       "VALUES('%1','0','期初余额','%2','%2','%2','0');")
            .arg(id, o),
        QStringLiteral(" insert into R_SALE_STATEMENT(FBILLID,FBILLDATE,FBILLTYPE,FBILLNAME,FCSID,FBILLNO,FTITLEYSAMOUNT,FBILLMEMO,"
                       " FMODELID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT,FYSAMOUNT,FGUNDONGTMPAMOUNT,FBILLENTRYDESCRIPTION,FINDEX)"
                       " select FINTERID,FDATE,FTYPE,FTYPENAME,FCSID,FBILLNO,FTITLEZHEHOUAMOUNT,FMEMO,"
                       " FMODELID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT, "
                       " (IfNull(FAMOUNT,0)-IfNull(FZHEKOUAMOUNT,0)) AS FZHEHOUAMOUNT,"
                       " (IfNull(FAMOUNT,0)-IfNull(FZHEKOUAMOUNT,0)) AS FGUNDONGTMPAMOUNT,"
                       " FDESCRIPTION,1  from V_STOCKBILL  where FTYPE=103 and  FBillStatus='已审核' and FCSID=%1"
                       " and FDATE between '%2' and '%3';")
            .arg(id, from, to),
        QStringLiteral(" insert into R_SALE_STATEMENT(FBILLID,FBILLDATE,FBILLTYPE,FBILLNAME,FCSID,FBILLNO,FBILLMEMO,FTITLEYSAMOUNT,"
                       "FGUNDONGTMPAMOUNT,FAMOUNT,FSKAMOUNT,FINDEX) select FINTERID,FDATE,'104','收款单',FCSID,FBILLNO,FMEMO,"
                       "FAMOUNT,FAMOUNT*-1,FAMOUNT,FAMOUNT,1  from V_SHOUKUAN  where 1=1 and  FBillStatus='已审核' and FCSID=%1"
                       " and FDATE between '%2' and '%3'")
            .arg(id, from, to),
    }.join(QStringLiteral("\r\n"));
}

// The receivables summary's batch (one merchant by name), as the report window sends it.
QString summaryBatch(const QString &name, const QString &from, const QString &to)
{
    return QStringList{
        QStringLiteral(" delete from R_YSK_TOTAL;"),
        QStringLiteral(" insert into R_YSK_TOTAL(FCSID,FAMOUNT_QICHU) select FItemID,IfNull(FCINIQIANKUAN,0) from picuslink "
                       "where 1=1  and FCSName=%1;")
            .arg(SqlQuote(name)),
        QStringLiteral(" update R_YSK_TOTAL set FAMOUNT_FAHUO=(select IfNull(sum(FAMOUNT-FZHEKOUAMOUNT),0)  from V_STOCKBILL "
                       "where FTYPE in(103)  and  FBillStatus='已审核' and FDate between'%1' and '%2' and "
                       "FCSID=R_YSK_TOTAL.FCSID) ;")
            .arg(from, to),
        QStringLiteral(" update R_YSK_TOTAL set FAMOUNT_SHOUKUAN=(select IfNull(sum(FAMOUNT),0) from cqsaleshoukuan where 1=1 "
                       " and  FBillStatus='已审核' and FDate between'%1' and '%2' and FCSID=R_YSK_TOTAL.FCSID) ;")
            .arg(from, to),
        QStringLiteral(" update R_YSK_TOTAL set FAMOUNT_BALANCE=IfNull(FAMOUNT_QICHU,0)+IfNull(FAMOUNT_FAHUO,0)-"
                       "IfNull(FAMOUNT_SHOUKUAN,0) ;"),
    }.join(QStringLiteral("\r\n"));
}

class WorkTables : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        QString hint;
        // Two customers with an audited delivery note and a receipt each in January (the shipped
        // statement view reads the work table).
        ASSERT_TRUE(DATASRV_ExecBatch(
            "insert into picuslink(FItemID,FCSName,FCSType,FCINIQIANKUAN) values(1,'甲商行','客户',10)\r\n"
            "insert into picuslink(FItemID,FCSName,FCSType,FCINIQIANKUAN) values(2,'乙商行','客户',20)\r\n"
            "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus,FTITLEZHEHOUAMOUNT) "
            "values(1,103,'XS-1','2026-01-05',1,'已审核',100)\r\n"
            "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT) values(1,1,1,2,50,100)\r\n"
            "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus,FTITLEZHEHOUAMOUNT) "
            "values(2,103,'XS-2','2026-01-06',2,'已审核',300)\r\n"
            "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT) values(2,1,1,3,100,300)\r\n"
            "insert into cqsaleshoukuan(FInterID,FDate,FBillNo,FCSID,FAmount,FBillStatus) values(1,'2026-01-07','SK-1',1,40,'已审核')\r\n"
            "insert into cqsaleshoukuan(FInterID,FDate,FBillNo,FCSID,FAmount,FBillStatus) values(2,'2026-01-08','SK-2',2,70,'已审核')",
            hint))
            << hint.toStdString();
        m_first = gDataSessionToken.get();
        // A second session of the same shop (another computer): its own login.
        gDataSessionToken = QString();
        ASSERT_TRUE(loginSuperUser());
        m_second = gDataSessionToken.get();
        ASSERT_NE(m_first, m_second);
    }
    void as(const QString &session) { gDataSessionToken = session; }

    // The statement rows the session reads back: "customer/kind/amount" in the window's order.
    QStringList statement()
    {
        DataSet ds;
        EXPECT_TRUE(DATASRV_OpenDataSet(" select * from V_RPT_SALE_STATEMENT order by FINDEX,FBILLDATE ", ds));
        QStringList rows;
        for (ds.first(); !ds.eof(); ds.next())
            rows << ds.text("FCSNAME") + "/" + ds.text("FBILLTYPE") + "/" + ds.text("FGUNDONGTMPAMOUNT");
        return rows;
    }
    static int rowsOnDisk(const QString &file, const char *table)
    {
        sqlite3 *db = nullptr;
        int n = -1;
        if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db, (QByteArray("select count(*) from ") + table).constData(), -1, &st, nullptr) == SQLITE_OK
                && sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }
    cloud::DataSetStore &store() { return cloud().impl().store; }

    QString m_first, m_second;
};

} // namespace

TEST_F(WorkTables, TwoSessionsBuildStatementsForDifferentCustomersAndEachReadsItsOwn)
{
    QString hint;
    as(m_first);
    ASSERT_TRUE(DATASRV_ExecBatch(statementBatch(1, 10, "2026-01-01", "2026-01-31"), hint)) << hint.toStdString();
    as(m_second);
    ASSERT_TRUE(DATASRV_ExecBatch(statementBatch(2, 20, "2026-01-01", "2026-01-31"), hint)) << hint.toStdString();
    ASSERT_TRUE(DATASRV_ExecBatch(summaryBatch("乙商行", "2026-01-01", "2026-01-31"), hint)) << hint.toStdString();
    as(m_first);
    ASSERT_TRUE(DATASRV_ExecBatch(summaryBatch("甲商行", "2026-01-01", "2026-01-31"), hint)) << hint.toStdString();

    // Each session sees its own statement, through the view, in the window's order.
    as(m_first);
    EXPECT_EQ(statement(), QStringList({"甲商行/0/10", "甲商行/103/100", "甲商行/104/-40"}));
    QString v;
    ASSERT_TRUE(DATASRV_GetValue("select FCSID||':'||FAMOUNT_BALANCE from R_YSK_TOTAL", v));
    EXPECT_EQ(v, "1:70");
    as(m_second);
    EXPECT_EQ(statement(), QStringList({"乙商行/0/20", "乙商行/103/300", "乙商行/104/-70"}));
    ASSERT_TRUE(DATASRV_GetValue("select FCSID||':'||FAMOUNT_BALANCE from R_YSK_TOTAL", v));
    EXPECT_EQ(v, "2:250");
    // The data set's own tables are shared as ever; the work tables' rows are nowhere on disk.
    ASSERT_TRUE(DATASRV_GetValue("select count(*) from cqsaleshoukuan", v));
    EXPECT_EQ(v, "2");
    const QString file = cloud().dataSetPath(dataSetName());
    EXPECT_EQ(rowsOnDisk(file, "R_SALE_STATEMENT"), 0);
    EXPECT_EQ(rowsOnDisk(file, "R_YSK_TOTAL"), 0);
    // Nor can a client put any there.
    EXPECT_FALSE(DATASRV_ExecSQL("insert into main.R_YSK_TOTAL(FCSID) values(9)", hint));
    EXPECT_TRUE(hint.contains("无权执行此语句")) << hint.toStdString();
}

TEST_F(WorkTables, ASessionThatEndsLeavesNoWorkRowsBehind)
{
    QString hint, v;
    as(m_first);
    ASSERT_TRUE(DATASRV_ExecBatch(statementBatch(1, 10, "2026-01-01", "2026-01-31"), hint)) << hint.toStdString();
    as(m_second);
    ASSERT_TRUE(DATASRV_ExecBatch(statementBatch(2, 20, "2026-01-01", "2026-01-31"), hint)) << hint.toStdString();
    const int sessions = store().sessionCount();

    // The first computer logs in again (a new session): the old session ends with its rows.
    as(m_first);
    ASSERT_TRUE(loginSuperUser());
    EXPECT_EQ(store().sessionCount(), sessions - 1);
    EXPECT_TRUE(statement().isEmpty());
    as(m_second);
    EXPECT_EQ(statement().size(), 3);

    // An idle session ends too.
    store().sweepSessions(tavrin::cloud::monotonicMs() + 31LL * 60 * 1000);
    EXPECT_EQ(store().sessionCount(), 0);
    ASSERT_TRUE(DATASRV_GetValue("select count(*) from R_SALE_STATEMENT", v));
    EXPECT_EQ(v, "0");
    EXPECT_EQ(rowsOnDisk(cloud().dataSetPath(dataSetName()), "R_SALE_STATEMENT"), 0);
}
