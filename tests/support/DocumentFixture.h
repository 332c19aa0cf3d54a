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
#include "support/Wait.h"

#include "common/BillKinds.h"
#include "common/bill/BillDocument.h"
#include "common/uniLoader.h"
#include "common/uniPublic.h"
#include "common/BillNo.h"
#include "common/Decimal.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QString>
#include <gtest/gtest.h>

namespace tavrin::test {

// Runs a batch (statements separated by CR LF); a failure fails the test with the server's hint.
inline bool exec(const QString &sql)
{
    QString hint;
    const bool ok = DATASRV_ExecBatch(sql, hint);
    EXPECT_TRUE(ok) << hint.toStdString() << "\n" << sql.toStdString();
    return ok;
}

// The rows of a query (empty and a test failure when the read fails).
inline DataSet rows(const QString &sql)
{
    DataSet ds;
    EXPECT_TRUE(DATASRV_OpenDataSet(sql, ds)) << sql.toStdString();
    return ds;
}

// The first value of a query, as text.
inline QString value(const QString &sql)
{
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

    // A note of a goods kind stored as the document window stores it (unaudited); its id, empty
    // when the batch was refused.
    QString saveNote(int kind, const QString &customerId, const QList<NoteLine> &lines,
                     const QString &memo = QString())
    {
        const BillKindInfo *k = FindBillKind(kind);
        EXPECT_TRUE(k);
        if (!k)
            return QString();
        QString no;
        EXPECT_TRUE(GetBillNo(kind, QString(), no));
        const std::optional<QString> id = GetMaxPlusOne(k->headTable, k->idField, QString());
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
