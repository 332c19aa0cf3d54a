/*
 * Implements two helpers of the administration test fixture. loginAs logs in to the test data set
 * through the global host, port and data set name, and addDocuments fills that data set with one
 * batch of linked rows. Like the header's helpers, each one opens a FixtureCalls scope for the
 * length of its data calls.
 */
#include "AdminFixture.h"
#include "support/FixtureCalls.h"

#include "server/Des.h"

namespace tavrin::test {

bool AdminTest::loginAs(const QString &user, const QString &password)
{
    // The scope object lives until the function returns, so it covers the login call.
    const ::tavrin::test::FixtureCalls own;
    // The plain-text password is DES-encrypted to hex before it is passed on.
    const bool ok = tavrin::DATASRV_UserLogin(tavrin::gDBHost, tavrin::gDBPort, 1, tavrin::gDBName, user,
                                              tavrin::DesEncryptToHex(password), QStringLiteral("TESTPC"),
                                              QStringLiteral("127.0.0.1"), false);
    // Success needs both the call's result and the global login-success flag.
    return ok && tavrin::gUserLoginSuccess;
}

void AdminTest::addDocuments()
{
    const ::tavrin::test::FixtureCalls own;
    // One batch of statements split by "\r\n". The root rows (class 1 of each tree and the cash
    // account) use insert or replace, so an existing row with that key is overwritten instead of
    // conflicting. Children refer to earlier rows: class 2 hangs under class 1, both products sit
    // in class 2, bills 1 and 2 name link rows 1 and 2, and entries name product 1. Product 1, for
    // example, gets stock 40 with an opening stock of 10.
    const QString sql = QStringLiteral(
        "insert or replace into cqproductclass(FClassID,FParentID,FNumber,FName,FIndex) values(1,0,'1.','全部商品',1)\r\n"
        "insert into cqproductclass(FClassID,FParentID,FNumber,FName,FIndex) values(2,1,'1.2.','文具',1)\r\n"
        "insert or replace into picuslinkclass(FClassID,FParentID,FNumber,FName,FIndex) values(1,0,'1.','全部商户',1)\r\n"
        "insert into picuslinkclass(FClassID,FParentID,FNumber,FName,FIndex) values(2,1,'1.2.','批发客户',1)\r\n"
        "insert or replace into piperlinkclass(FClassID,FParentID,FNumber,FName,FIndex) values(1,0,'1.','全部职员',1)\r\n"
        "insert into piperlinkclass(FClassID,FParentID,FNumber,FName,FIndex) values(2,1,'1.2.','销售部',1)\r\n"
        "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FStockQty,FINIStockQty) values(1,2,'1.2.','铅笔',40,10)\r\n"
        "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FStockQty,FINIStockQty) values(2,2,'1.2.','橡皮',5,0)\r\n"
        "insert into picuslink(FItemID,FCSNumber,FCSName,FCSType,FCQIANKUAN,FCINIQIANKUAN,FSQIANKUAN,FSINIQIANKUAN,FCSJIFEN)"
        " values(1,'1.2.','甲客户','客户',300,100,0,0,12)\r\n"
        "insert into picuslink(FItemID,FCSNumber,FCSName,FCSType,FCQIANKUAN,FCINIQIANKUAN,FSQIANKUAN,FSINIQIANKUAN,FCSJIFEN)"
        " values(2,'1.2.','乙供应商','供应商',0,0,250,50,0)\r\n"
        "insert into piperlink(FItemID,FEMNumber,FEMName) values(1,'1.2.','小王')\r\n"
        "insert or replace into cqcwaccount(FItemID,FName,FBalance,FINIBalance) values(1,'现金',880,80)\r\n"
        "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID) values(1,103,'XS-001','2026-01-05',1)\r\n"
        "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID) values(2,112,'JH-001','2026-01-06',2)\r\n"
        "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY) values(1,1,1,3)\r\n"
        "insert into cqOrderBill(FInterID,FBillNo,FDate,FCSID) values(1,'DD-001','2026-01-04',1)\r\n"
        "insert into cqOrderBillEntry(FInterID,FEntryID,FModelID,FQTY) values(1,1,1,3)\r\n"
        "insert into cqsaleshoukuan(FInterID,FDate,FBillNo) values(1,'2026-01-07','SK-001')\r\n"
        "insert into piperfinance(FItemID,FBillNo,FType) values(1,'SR-001',1)\r\n"
        "insert into piCSJIFEN(FInterID,FCSID,FJIFEN) values(1,1,12)\r\n"
        "insert into cqPRICE(FCSID,FMODELID,FPRICE,FDATE) values(1,1,2.5,'2026-01-05')\r\n"
        "insert into R_CHART_TEMP(FXVALUE,FYVALUE) values('a',1)\r\n"
        "insert into piOperation(FUserName,FModule,FOperation) values('admin','发货单','保存')");
    QString hint;
    // On failure the batch's hint text goes into the message, and the assertion ends the function.
    ASSERT_TRUE(tavrin::DATASRV_ExecBatch(sql, hint)) << hint.toStdString();
}

} // namespace tavrin::test
