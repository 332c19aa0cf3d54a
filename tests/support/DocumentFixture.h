#pragma once
// Documents against the test cloud: a fresh data set (CloudTest) with the session's system
// parameters and document kinds loaded as after a login, helpers that add customers and products,
// and saved notes made through the save batch builder (BillDocument), so that a test of a list, an
// audit or a report starts from documents stored the way the document window stores them.
//
//   class AuditTest : public DocumentTest {};
//   TEST_F(AuditTest, Something) {
//       const QString cs = addCustomer("张三");
//       const qint64 a = addProduct("A001", "螺丝", "M3", "12.50");
//       const QString id = saveNote(103, cs, {{a, "10", "12.50"}});
//       EXPECT_EQ(value("select count(*) from cqStockBillEntry where FInterID=" + id), "1");
//   }
#include "support/CloudFixture.h"
#include "support/FixtureCalls.h"
#include "support/Wait.h"

#include "common/AuditEffects.h"
#include "common/BillKinds.h"
#include "common/bill/BillDocument.h"
#include "common/uniLoader.h"
#include "common/uniPublic.h"
#include "common/BillNo.h"
#include "common/Decimal.h"
#include "server/DataSet.h"
#include "server/Des.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace tavrin::test {

// Runs a batch (statements separated by CR LF); a failure fails the test with the server's hint.
inline bool exec(const QString &sql)
{
    const FixtureCalls own;
    QString hint;
    const bool ok = DATASRV_ExecBatch(sql, hint);
    EXPECT_TRUE(ok) << hint.toStdString() << "\n" << sql.toStdString();
    return ok;
}

// The statements as one batch (as JoinBatchLines joins them); a failure fails the test.
inline bool exec(const QStringList &statements)
{
    return exec(JoinBatchLines(statements));
}

// The statements as one batch; false with the server's hint, which is no test failure (for the
// batches a test expects to be refused).
inline bool send(const QStringList &statements, QString *hint = nullptr)
{
    const FixtureCalls own;
    QString h;
    const bool ok = DATASRV_ExecBatch(JoinBatchLines(statements), h);
    if (hint)
        *hint = h;
    return ok;
}

// Logs in to this copy as a clerk (小王, no administrator, user 94), first granting him the rights
// grantSelect picks (a select of permission ids; none when empty). False when a step failed.
inline bool LoginAsNewClerk(const QString &grantSelect = QString())
{
    const FixtureCalls own;
    const QString password = DesEncryptToHex(QStringLiteral("clerk-4"));
    if (!exec(QStringLiteral("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) "
                             "values(94,'094','小王','%1',1,0)").arg(password)))
        return false;
    if (!grantSelect.isEmpty()
        && !exec(QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) ") + grantSelect))
        return false;
    return DATASRV_UserLogin(gDBHost, gDBPort, gSqlDialect, gDBName, QStringLiteral("小王"), password,
                             gSysParas.DS_COMPUTERNAME(), gSysParas.DS_INTERNALIP(), false)
           && gUserLoginSuccess && gIfAdmin == QLatin1String("0");
}

// The rows of a query (empty and a test failure when the read fails).
inline DataSet rows(const QString &sql)
{
    const FixtureCalls own;
    DataSet ds;
    EXPECT_TRUE(DATASRV_OpenDataSet(sql, ds)) << sql.toStdString();
    return ds;
}

// The first value of a query, as text.
inline QString value(const QString &sql)
{
    const FixtureCalls own;
    QString v;
    EXPECT_TRUE(DATASRV_GetValue(sql, v)) << sql.toStdString();
    return v;
}

// One line of a saved note: product, quantity, price (amount = quantity x price).
struct NoteLine {
    qint64 modelId = 0;
    QString qty;
    QString price;
};

class DocumentTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        if (HasFatalFailure())
            return;
        const FixtureCalls own;
        qputenv("TAVRIN_HOME", exePath().toUtf8());
        LoadSysParas();
        LoadBillParas();
        gMsgCaption = QStringLiteral("测试");
        gUserName = superUser();
        gIfAdmin = QStringLiteral("1");
        gSysParas.set(SysPara::qtyround, QStringLiteral("#0.00"));
        gSysParas.set(SysPara::priceround, QStringLiteral("#0.00"));
        gSysParas.set(SysPara::jineround, QStringLiteral("#0.00"));
        gSysParas.set(SysPara::zhekoulvround, QStringLiteral("0.000000"));
        gSysParas.set(SysPara::DefRowCount, QStringLiteral("11"));
        gSysParas.set(SysPara::ADDBILLDATE, QStringLiteral("0"));
        gSysParas.set(SysPara::AutoNewBill, QStringLiteral("0"));
        gSysParas.set(SysPara::AutoGetSaveFHPrice, QStringLiteral("1"));
        gSysParas.set(SysPara::DOWNLOADZILIAO, QStringLiteral("0"));
        gSysParas.set(SysPara::tiaomastart, QStringLiteral("1"));
        gServerDate = GetServerDateTime().value_or(QDateTime::currentDateTime());
        m_nextCustomer = m_nextProduct = 100;
    }

    // A customer (picuslink, type 客户) with a code; its id.
    QString addCustomer(const QString &name, const QString &code = QString(), const QString &arrears = "0")
    {
        const int id = ++m_nextCustomer;
        exec(QStringLiteral("insert into picuslink(FItemID,FParentID,FCSNumber,FCSBianma,FCSName,FCSType,FCQIANKUAN,"
                            "FHide) values(%1,1,'1.%1',%2,%3,'客户',%4,0)")
                 .arg(id)
                 .arg(SqlLiteral(code.isEmpty() ? QStringLiteral("C%1").arg(id) : code), SqlLiteral(name), arrears));
        return QString::number(id);
    }

    // A product of class 1; its id.
    qint64 addProduct(const QString &code, const QString &name, const QString &spec, const QString &price,
                      const QString &lowest = "0", const QString &barcode = QString(), const QString &stock = "0")
    {
        const int id = ++m_nextProduct;
        exec(QStringLiteral("insert into cqproduct(FModelID,FClassID,FCPNumber,FCPBianma,FCPTiaoma,FCPName,FCPXHGG,"
                            "FCPUnit,FRetailPrice,FWholesalePrice,FInPrice,FCBPrice,FLOWESTPRICE,FStockQty,FHide) "
                            "values(%1,1,'1.%1',%2,%3,%4,%5,'个',%6,%6,0,0,%7,%8,0)")
                 .arg(id)
                 .arg(SqlLiteral(code), SqlLiteral(barcode.isEmpty() ? QStringLiteral("69%1").arg(id) : barcode),
                      SqlLiteral(name), SqlLiteral(spec), price, lowest, stock));
        return id;
    }

    // A delivery note ready for its audit, with fixed ids: 张三 (1, arrears 0, points 0), A (1,
    // stock 100), B (2, stock 50), the audited order DD-3 (3) with one line of 10 A, and the
    // unaudited note XS-7 (7, dated 2026-12-13, flag 未打印, made by 老板) of A 4 x 12.50 made from
    // order line 3.1, A 6 x 12.50 and B 4 x 20.00: 205.00.
    void addDeliveryNote()
    {
        exec(QStringList{
            "insert into picuslink(FItemID,FCSName,FCSType,FCQIANKUAN,FCSJIFEN) values(1,'张三','客户',0,0)",
            "insert into cqproduct(FModelID,FCPName,FStockQty) values(1,'A',100)",
            "insert into cqproduct(FModelID,FCPName,FStockQty) values(2,'B',50)",
            "insert into cqOrderBill(FInterID,FBillNo,FCSID,FBillStatus) values(3,'DD-3',1,'已审核')",
            "insert into cqOrderBillEntry(FInterID,FEntryID,FModelID,FQTY,FOUTQTY,FNOOUTQTY) values(3,1,1,10,0,10)",
            "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus,FSHFLAG,FZhidan) "
            "values(7,103,'XS-7','2026-12-13',1,'未审核','未打印','老板')",
            "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT,FQUOTEINTERID,"
            "FQUOTEENTRYID) values(7,1,1,4,12.5,50,0,3,1)",
            "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT) "
            "values(7,2,1,6,12.5,75,0)",
            "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT) "
            "values(7,3,2,4,20,80,0)",
        });
    }

    // The note above as 老板 audits it: amounts and quantities to two decimals, points by amount (one
    // point for every 10.00).
    void addDeliveryNoteWithPoints()
    {
        gUserName = QStringLiteral("老板");
        gSysParas.set(SysPara::jineround, QStringLiteral("#,##0.00"));
        gSysParas.set(SysPara::qtyround, QStringLiteral("#,##0.00"));
        gSysParas.set(SysPara::IFJIFENGUANLI, QStringLiteral("1"));
        gSysParas.set(SysPara::JIFENSTYLE, QStringLiteral("1"));
        gSysParas.set(SysPara::HOWMUCHJIFEN, QStringLiteral("10"));
        addDeliveryNote();
    }

    // A note of a goods kind stored as the document window stores it (unaudited); its id, empty
    // when the batch was refused.
    QString saveNote(int kind, const QString &customerId, const QList<NoteLine> &lines,
                     const QString &memo = QString())
    {
        const FixtureCalls own;
        const BillKindInfo *k = FindBillKind(kind);
        EXPECT_TRUE(k);
        if (!k)
            return QString();
        QString no;
        EXPECT_TRUE(GetBillNo(kind, QString(), no));
        const std::optional<QString> id = GetNewDocumentId(k->headTable, k->idField);
        EXPECT_TRUE(id.has_value());
        BillSaveInput in;
        in.kind = kind;
        in.interId = id.value_or(QString());
        in.billNo = no;
        const QString date = gServerDate.date().toString(QStringLiteral("yyyy-MM-dd"));
        in.header = {{QStringLiteral("FDate"), date},
                     {QStringLiteral("FCSID"), customerId},
                     {QStringLiteral("fzhidan"), gUserName},
                     {QStringLiteral("fmemo"), memo},
                     {QStringLiteral("FBillStatus"), QStringLiteral("未审核")},
                     {QStringLiteral("FTITLEZHEKOULV"), QStringLiteral("100")}};
        in.saveFields = {QStringLiteral("FQTY"), QStringLiteral("FPRICE"), QStringLiteral("FAMOUNT")};
        for (const NoteLine &l : lines) {
            BillLineValues v;
            v.modelId = l.modelId;
            v.cells.insert(QStringLiteral("FQTY"), l.qty);
            v.cells.insert(QStringLiteral("FPRICE"), l.price);
            const auto q = Decimal::parse(l.qty), p = Decimal::parse(l.price);
            v.cells.insert(QStringLiteral("FAMOUNT"), q && p ? (*q * *p).toString() : QString());
            in.lines << v;
        }
        in.customerId = customerId;
        in.date = date;
        in.logModule = k->nameIn(gBillParas);
        const BillSaveBatch b = BuildBillSaveSQL(in);
        EXPECT_TRUE(b.ok()) << b.refusal.toStdString();
        if (!b.ok() || !exec(b.statements.join(QStringLiteral("\r\n"))))
            return QString();
        return in.interId;
    }

private:
    static QString SqlLiteral(const QString &text)
    {
        QString t = text;
        t.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + t + QLatin1Char('\'');
    }

    int m_nextCustomer = 100;
    int m_nextProduct = 100;
};

} // namespace tavrin::test
