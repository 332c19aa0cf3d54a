// Audit effects, balances, prices and numbering run against a fresh data set in tavrin-cloud.
#include "common/bill/BillAudit.h"
#include "common/BatchGuard.h"
#include "common/bill/StoredFigures.h"
#include "common/Balance.h"
#include "common/BillNo.h"
#include "common/PriceHistory.h"
#include "common/SqlText.h"
#include "common/uniLoader.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "support/DocumentFixture.h"

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::DocumentTest;

namespace {

using tavrin::test::exec;
using tavrin::test::value;

// A value that does not parse as a number (empty, NULL or text) fails the test here, instead of
// comparing as 0.
double number(const QString &sql)
{
    bool ok = false;
    const double d = value(sql).toDouble(&ok);
    EXPECT_TRUE(ok) << sql.toStdString();
    return d;
}

// Every figure an audit moves, so that a reversal can be compared with the state before.
struct Figures {
    QString stock, arrears, points, accounts, journal, orders;
    bool operator==(const Figures &o) const
    {
        return stock == o.stock && arrears == o.arrears && points == o.points && accounts == o.accounts
            && journal == o.journal && orders == o.orders;
    }
};

// Each figure is a single string that group_concat builds over rows ordered by key, so two
// snapshots are equal only when every row matches. IfNull writes '-' for NULL, so a reversal must
// restore NULL and not 0. The points journal is only counted.
Figures figures()
{
    return Figures{
        value("select group_concat(FModelID||':'||FStockQty,' ') from (select * from cqproduct order by FModelID)"),
        value("select group_concat(FItemID||':'||IfNull(FCQIANKUAN,'-')||'/'||IfNull(FSQIANKUAN,'-'),' ') "
              "from (select * from picuslink order by FItemID)"),
        value("select group_concat(FItemID||':'||IfNull(FCSJIFEN,'-'),' ') from (select * from picuslink order by FItemID)"),
        value("select group_concat(FName||':'||FBalance,' ') from (select * from cqcwaccount order by FItemID)"),
        value("select count(*) from piCSJIFEN"),
        value("select group_concat(FInterID||'.'||FEntryID||':'||IfNull(FOUTQTY,'-')||'/'||IfNull(FNOOUTQTY,'-'),' ') "
              "from (select * from cqOrderBillEntry order by FInterID,FEntryID)"),
    };
}

class AuditCloud : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // When the base set-up failed there is no data set to write to, so the parameters and rows
        // are skipped.
        if (HasFatalFailure())
            return;
        // Quantities and amounts show two decimals. Points management is off unless a test turns
        // it on, with style 1 and 10 as HOWMUCHJIFEN.
        gSysParas.set(SysPara::qtyround, QStringLiteral("#,##0.00"));
        gSysParas.set(SysPara::jineround, QStringLiteral("#,##0.00"));
        gSysParas.set(SysPara::IFJIFENGUANLI, QStringLiteral("0"));
        gSysParas.set(SysPara::JIFENSTYLE, QStringLiteral("1"));
        gSysParas.set(SysPara::HOWMUCHJIFEN, QStringLiteral("10"));
        // This name becomes the operator in the points journal, which the delivery test checks as
        // FOPERATOR.
        gUserName = QStringLiteral("老板");
        // Customer 1 owes 100 (opening 50) and holds 10 points; supplier 2 is owed 200 (opening
        // 150); customer 3 has only an opening of 5 and a NULL running figure. Product 1 has 10 in
        // stock at 2.5 points, product 2 has 5 at 0.5. Note 10 ships 3 and 1 against order lines
        // of 5 and 2, for 30 less 5 and for 100.
        exec(QStringList{
            "delete from cqcwaccount",
            "insert into picuslink(FItemID,FCSName,FCSType,FCQIANKUAN,FCINIQIANKUAN,FSQIANKUAN,FSINIQIANKUAN,FCSJIFEN) "
            "values(1,'顾客甲','客户',100,50,0,0,10)",
            "insert into picuslink(FItemID,FCSName,FCSType,FCQIANKUAN,FCINIQIANKUAN,FSQIANKUAN,FSINIQIANKUAN) "
            "values(2,'供应商乙','供应商',0,0,200,150)",
            "insert into picuslink(FItemID,FCSName,FCSType,FCINIQIANKUAN) values(3,'顾客丙','客户',5)",
            "insert into cqproduct(FModelID,FCPName,FStockQty,FINIStockQty,FCPJIFEN,FRetailPrice,FWholesalePrice) "
            "values(1,'商品一',10,10,2.5,9.9,8)",
            "insert into cqproduct(FModelID,FCPName,FStockQty,FINIStockQty,FCPJIFEN,FRetailPrice,FWholesalePrice) "
            "values(2,'商品二',5,5,0.5,0,0)",
            "insert into cqcwaccount(FItemID,FName,FAccount,FBalance,FINIBalance) values(1,'现金','现金',1000,1000)",
            "insert into cqcwaccount(FItemID,FName,FAccount,FBalance,FINIBalance) values(2,'O''Bank','6222',500,500)",
            // A customer order of two lines and a delivery note made from it.
            "insert into cqOrderBill(FInterID,FBillNo,FDate,FCSID,FBillStatus) values(1,'DD201701090001','2017-01-09',1,'已审核')",
            "insert into cqOrderBillEntry(FInterID,FEntryID,FModelID,FQTY,FOUTQTY,FNOOUTQTY) values(1,1,1,5,0,5)",
            "insert into cqOrderBillEntry(FInterID,FEntryID,FModelID,FQTY,FOUTQTY,FNOOUTQTY) values(1,2,2,2,0,2)",
            "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) "
            "values(10,103,'XS201701090001','2017-01-09',1,'未审核')",
            "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FAMOUNT,FZHEKOUAMOUNT,FQUOTEINTERID,FQUOTEENTRYID) "
            "values(10,1,1,3,30,5,1,1)",
            "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FAMOUNT,FZHEKOUAMOUNT,FQUOTEINTERID,FQUOTEENTRYID) "
            "values(10,2,2,1,100,0,1,2)",
            // A purchase bill; its discount column left empty, as the purchase save leaves it.
            "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) "
            "values(11,112,'JH201701090001','2017-01-09',2,'未审核')",
            "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FAMOUNT,FZHEKOUAMOUNT) values(11,1,1,4,40,NULL)",
            "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FAMOUNT) values(11,2,2,2.5,25)",
        });
    }

    // The audit (or reversal) batch of a goods document as its window sends it: one read, then the
    // batch composed from it.
    QString batchOf(int kind, const char *id, bool reversal)
    {
        // No version is set here, unlike the stale-window test below.
        BillAuditInput in;
        in.kind = kind;
        in.reversal = reversal;
        in.interId = QString::fromLatin1(id);
        in.userName = gUserName;
        const BillAuditBatch b = BuildGoodsBillAuditBatch(in);
        // A refusal fails the test with its reason.
        EXPECT_TRUE(b.ok()) << b.refusal.toStdString();
        return b.text();
    }
    // Kind 103 is the delivery note, and "10" is its FInterID from the set-up.
    QString deliveryBatch(bool reversal) { return batchOf(103, "10", reversal); }
};

} // namespace

TEST_F(AuditCloud, DeliveryNoteAuditAndReversal)
{
    // Style 2 counts points from the products: 3 × 2.5 = 7.5 and 1 × 0.5 = 0.5, which the comments
    // below trace to a journal entry of 8.
    gSysParas.set(SysPara::IFJIFENGUANLI, QStringLiteral("1"));
    gSysParas.set(SysPara::JIFENSTYLE, QStringLiteral("2"));
    const Figures before = figures();
    exec(deliveryBatch(false));

    // Stock 10 − 3 = 7 and 5 − 1 = 4.
    EXPECT_DOUBLE_EQ(number("select FStockQty from cqproduct where FModelID=1"), 7);
    EXPECT_DOUBLE_EQ(number("select FStockQty from cqproduct where FModelID=2"), 4);
    EXPECT_DOUBLE_EQ(number("select FCQIANKUAN from picuslink where FItemID=1"), 225);   // 100 + (30-5) + 100
    EXPECT_EQ(value("select FCSJIFEN from picuslink where FItemID=1"), "18");            // 10 + Round(Round(7.5)+0.5)
    EXPECT_EQ(value("select FJIFEN||'|'||FFAHUOID||'|'||FSTYLE||'|'||FOPERATOR||'|'||FMEMO from piCSJIFEN"),
              "8|10|发货增加积分|老板|发货单号:XS201701090001");
    // The order lines record what the note delivered: 3 of 5 leaves 2 open, and 1 of 2 leaves 1.
    EXPECT_EQ(value("select FOUTQTY||'/'||FNOOUTQTY from cqOrderBillEntry where FInterID=1 and FEntryID=1"), "3/2");
    EXPECT_EQ(value("select FOUTQTY||'/'||FNOOUTQTY from cqOrderBillEntry where FInterID=1 and FEntryID=2"), "1/1");

    QString amount;
    // Mode 5 gives the stored running figure 225, so the date does not change it. Mode 11 gives
    // the note's own open amount, 25 + 100 = 125. Both come back with two decimals.
    ASSERT_TRUE(GetCustomerArrears("1", 5, "2016-07-20", amount));
    EXPECT_EQ(amount, "225.00");
    ASSERT_TRUE(GetCustomerArrears("XS201701090001", 11, "", amount));
    EXPECT_EQ(amount, "125.00");
    ASSERT_TRUE(GetStockQty("1", 5, "", amount));
    EXPECT_EQ(amount, "7.00");

    // The reversal restores every figure, including the count of journal rows, and sets the note
    // back to unaudited.
    exec(deliveryBatch(true));
    EXPECT_EQ(figures(), before);
    EXPECT_EQ(value("select FBillStatus from cqStockBill where FInterID=10"), "未审核");
}

TEST_F(AuditCloud, DeliveryPointsByAmount)
{
    gSysParas.set(SysPara::IFJIFENGUANLI, QStringLiteral("1"));
    gSysParas.set(SysPara::JIFENSTYLE, QStringLiteral("1"));
    gSysParas.set(SysPara::HOWMUCHJIFEN, QStringLiteral("10"));
    exec(deliveryBatch(false));
    EXPECT_EQ(value("select FCSJIFEN from picuslink where FItemID=1"), "22");   // 10 + Round(125/10) = 10 + 12
    // Reversal takes the 12 points back and removes the journal row.
    exec(deliveryBatch(true));
    EXPECT_EQ(value("select FCSJIFEN from picuslink where FItemID=1"), "10");
    EXPECT_EQ(value("select count(*) from piCSJIFEN"), "0");
}

TEST_F(AuditCloud, PurchaseBillAuditAndReversal)
{
    const Figures before = figures();
    exec(batchOf(112, "11", false));
    // Stock 10 + 4 = 14 and 5 + 2.5 = 7.5. The supplier's 200 grows by 40 + 25 to 265, with the
    // NULL discount counting as nothing. A purchase writes no points.
    EXPECT_DOUBLE_EQ(number("select FStockQty from cqproduct where FModelID=1"), 14);
    EXPECT_DOUBLE_EQ(number("select FStockQty from cqproduct where FModelID=2"), 7.5);
    EXPECT_DOUBLE_EQ(number("select FSQIANKUAN from picuslink where FItemID=2"), 265);
    EXPECT_EQ(value("select count(*) from piCSJIFEN"), "0");
    exec(batchOf(112, "11", true));
    EXPECT_EQ(figures(), before);
}

// A window showing an older state of the document (another computer saved it since): its audit and
// its reversal are refused with the save's words and move nothing; at the stored count they run.
TEST_F(AuditCloud, AStaleWindowsAuditAndReversalAreRefused)
{
    // Each pass runs the same steps for the delivery note and then for the purchase bill.
    for (const auto &[kind, id] : {std::pair{103, "10"}, std::pair{112, "11"}}) {
        SCOPED_TRACE(kind);
        auto send = [&](bool reversal, const char *version) {
            BillAuditInput in;
            in.kind = kind;
            in.reversal = reversal;
            in.interId = QString::fromLatin1(id);
            in.userName = gUserName;
            in.version = QString::fromLatin1(version);
            const BillAuditBatch b = BuildGoodsBillAuditBatch(in);
            EXPECT_TRUE(b.ok()) << b.refusal.toStdString();
            QString hint;
            DATASRV_ExecBatch(b.text(), hint);
            return hint;
        };
        // figures() reads no document quantities, so this snapshot, taken before the FQTY change,
        // is still the state that the final reversal must return to.
        const Figures before = figures();
        // The window read count 0; another computer saves the document (count 1, another quantity).
        exec(QStringList{QStringLiteral("update cqStockBill set FVersion=1 where FInterID=%1").arg(id),
                         QStringLiteral("update cqStockBillEntry set FQTY=FQTY+1 where FInterID=%1 and FEntryID=1").arg(id)});
        // Version "0" against the stored 1: DATASRV_ExecBatch returns the changed-elsewhere text
        // as its hint, the status stays unaudited, and no figure moves.
        EXPECT_EQ(send(false, "0"), ChangedElsewhereText());
        EXPECT_EQ(value(QStringLiteral("select FBillStatus from cqStockBill where FInterID=%1").arg(id)), "未审核");
        EXPECT_TRUE(figures() == before);

        // With the stored version the audit runs and the hint is empty.
        ASSERT_EQ(send(false, "1"), "");
        const Figures audited = figures();
        // A reversal with the old count is refused the same way, and the document stays audited
        // with its figures untouched.
        EXPECT_EQ(send(true, "0"), ChangedElsewhereText());
        EXPECT_EQ(value(QStringLiteral("select FBillStatus from cqStockBill where FInterID=%1").arg(id)), "已审核");
        EXPECT_TRUE(figures() == audited);
        ASSERT_EQ(send(true, "1"), "");
        EXPECT_TRUE(figures() == before);
    }
}

TEST_F(AuditCloud, MoneyDocumentsAuditAndReversal)
{
    const Figures before = figures();
    QString arrears, account, error;
    // A sales receipt of 60 into the cash account.
    ASSERT_TRUE(BuildArrearsAuditSQL("1", "60", 104, arrears, &error));
    ASSERT_TRUE(BuildAccountAuditSQL("现金", "60", 150, account, &error));
    exec({arrears, account});
    EXPECT_DOUBLE_EQ(number("select FCQIANKUAN from picuslink where FItemID=1"), 40);
    EXPECT_DOUBLE_EQ(number("select FBalance from cqcwaccount where FName='现金'"), 1060);
    // A purchase payment of 12.5 from an account whose name holds a quote.
    QString pArrears, pAccount;
    // Kind 113 lowers the supplier's 200 to 187.5, and kind 151 takes 12.5 from 500. The quote in
    // O'Bank must reach the SQL escaped for the account to be found.
    ASSERT_TRUE(BuildArrearsAuditSQL("2", "12.5", 113, pArrears, &error));
    ASSERT_TRUE(BuildAccountAuditSQL("O'Bank", "12.5", 151, pAccount, &error));
    exec({pArrears, pAccount});
    EXPECT_DOUBLE_EQ(number("select FSQIANKUAN from picuslink where FItemID=2"), 187.5);
    EXPECT_DOUBLE_EQ(number("select FBalance from cqcwaccount where FItemID=2"), 487.5);

    // Each unaudit builder takes the same arguments as its audit, and the four statements together
    // bring every figure back to the snapshot.
    ASSERT_TRUE(BuildArrearsUnauditSQL("1", "60", 104, arrears, &error));
    ASSERT_TRUE(BuildAccountUnauditSQL("现金", "60", 150, account, &error));
    ASSERT_TRUE(BuildArrearsUnauditSQL("2", "12.5", 113, pArrears, &error));
    ASSERT_TRUE(BuildAccountUnauditSQL("O'Bank", "12.5", 151, pAccount, &error));
    exec({arrears, account, pArrears, pAccount});
    EXPECT_EQ(figures(), before);
}

// Running figures are stored rounded to their precision: binary floating point leaves no residue
// (100 + 749.55 - 300 - 449.55 stores 100, not 99.9999999999999).
TEST_F(AuditCloud, StoredFiguresKeepTheirPrecision)
{
    exec({"update cqStockBillEntry set FAMOUNT=749.55, FZHEKOUAMOUNT=0, FQTY=0.1 where FInterID=10 and FEntryID=1",
          "update cqStockBillEntry set FAMOUNT=0, FZHEKOUAMOUNT=0, FQTY=0.2 where FInterID=10 and FEntryID=2"});
    exec(deliveryBatch(false));   // receivable 100 + 749.55
    QStringList s;
    // Two receipts of 300 and 449.55 each lower the receivable and, as kind 151, the cash; then a
    // kind 150 of 749.55 puts the cash back. Exactly, 849.55 − 300 − 449.55 = 100 and 1000 − 300 −
    // 449.55 + 749.55 = 1000.
    for (const char *amount : {"300", "449.55"}) {
        QString arrears, account, error;
        ASSERT_TRUE(BuildArrearsAuditSQL("1", amount, 104, arrears, &error));
        ASSERT_TRUE(BuildAccountAuditSQL("现金", amount, 151, account, &error));
        s << arrears << account;
    }
    QString account, error;
    ASSERT_TRUE(BuildAccountAuditSQL("现金", "749.55", 150, account, &error));
    s << account;
    exec(s);
    // The comparison runs in SQL, so the stored number must be exactly 100; when it isn't, the
    // streamed value shows what was stored.
    EXPECT_EQ(value("select FCQIANKUAN=100 from picuslink where FItemID=1"), "1")
        << value("select FCQIANKUAN from picuslink where FItemID=1").toStdString();
    EXPECT_EQ(value("select FBalance=1000 from cqcwaccount where FName='现金'"), "1");
    // Stock 10 - 0.1 and the order line's 0.1 + 0.2 delivered.
    exec(deliveryBatch(true));
    exec(deliveryBatch(false));
    EXPECT_EQ(value("select FStockQty=9.9 from cqproduct where FModelID=1"), "1");
    EXPECT_EQ(value("select FOUTQTY=0.1 and FNOOUTQTY=4.9 from cqOrderBillEntry where FInterID=1 and FEntryID=1"), "1");
    // A movement finer than the shown precision is kept whole, never cut.
    QString arrears;
    // Customer 3's running figure is NULL, so a receipt of 0.005 stores −0.005, finer than the two
    // decimals that are shown.
    ASSERT_TRUE(BuildArrearsAuditSQL("3", "0.005", 104, arrears, &error));
    exec({arrears});
    EXPECT_EQ(value("select FCQIANKUAN=-0.005 from picuslink where FItemID=3"), "1");
}

TEST_F(AuditCloud, BuilderThatCannotReadFailsInsteadOfSendingLess)
{
    // Without the view the builder's read fails. The batch is then not ok and holds no statements,
    // so no partial batch can be sent.
    ASSERT_TRUE(alterSchema("drop view V_STOCKBILL"));
    BillAuditInput in;
    in.interId = QStringLiteral("10");
    const BillAuditBatch b = BuildGoodsBillAuditBatch(in);
    EXPECT_FALSE(b.ok());
    EXPECT_TRUE(b.statements.isEmpty());
    QString amount, error;
    // The balance read fails as well and leaves its output empty.
    EXPECT_FALSE(GetCustomerArrears("1", 6, "2017-01-10", amount, &error));
    EXPECT_TRUE(amount.isEmpty());
}

// Balances as of a date against a hand-computed fixture.
TEST_F(AuditCloud, BalancesAsOfDate)
{
    // The set-up's documents are replaced with dated ones. The stored running figures from the
    // set-up remain, and they are what mode 5 returns.
    exec({
        "delete from cqStockBillEntry", "delete from cqStockBill",
        // Customer 1 (opening 50): notes of 100 on 01-05 and 40 on 01-10 audited, 999 on 01-03 not.
        "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) values(1,103,'XS1','2017-01-05',1,'已审核')",
        "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FAMOUNT,FZHEKOUAMOUNT) values(1,1,1,3,110,10)",
        "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) values(2,103,'XS2','2017-01-10',1,'已审核')",
        "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FAMOUNT) values(2,1,1,1,40)",
        "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) values(3,103,'XS3','2017-01-03',1,NULL)",
        "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FAMOUNT) values(3,1,1,100,999)",
        // Receipts: 30 on 01-06 for XS1 audited, 20 on 01-08 for XS1 not audited, 10 on 01-10 audited.
        "insert into cqsaleshoukuan(FInterID,FDate,FBillNo,FBillStatus,FOutStockNo,FCSID,FAmount) values(1,'2017-01-06','SK1','已审核','XS1',1,30)",
        "insert into cqsaleshoukuan(FInterID,FDate,FBillNo,FBillStatus,FOutStockNo,FCSID,FAmount) values(2,'2017-01-08','SK2','未审核','XS1',1,20)",
        "insert into cqsaleshoukuan(FInterID,FDate,FBillNo,FBillStatus,FOutStockNo,FCSID,FAmount) values(3,'2017-01-10','SK3','已审核','',1,10)",
        // Supplier 2 (opening 150): a purchase of 60 (6 of product 1) on 01-04, a payment of 25 on 01-06.
        "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) values(4,112,'JH1','2017-01-04',2,'已审核')",
        "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FAMOUNT,FZHEKOUAMOUNT) values(4,1,1,6,60,NULL)",
        "insert into cqcgfukuan(FInterID,FDate,FBillNo,FBillStatus,FInStockNo,FCSID,FAmount) values(1,'2017-01-06','FK1','已审核','JH1',2,25)",
        // Accounts: cash (opening 1000) +200 on 01-02, -50 on 01-03, +999 not audited; the bank (500) +7.
        "insert into piperfinance(FItemID,FType,FAccount,FDate,FAmount,FBillStatus) values(1,1,'现金','2017-01-02',200,'已审核')",
        "insert into piperfinance(FItemID,FType,FAccount,FDate,FAmount,FBillStatus) values(2,2,'现金','2017-01-03',50,'已审核')",
        "insert into piperfinance(FItemID,FType,FAccount,FDate,FAmount,FBillStatus) values(3,1,'现金','2017-01-02',999,'未审核')",
        "insert into piperfinance(FItemID,FType,FAccount,FDate,FAmount,FBillStatus) values(4,1,'O''Bank','2017-01-02',7,'已审核')",
    });

    // A case names a getter, a key (an id, a document number, an account name, or empty for all),
    // a mode and a date.
    struct Case {
        const char *name;
        bool (*get)(const QString &, int, const QString &, QString &, QString *);
        const char *key;
        int mode;
        const char *date;
        const char *expected;
    };
    // Dated reads count only audited documents before the date. Customer 1 on 01-07 is 50 + (110 −
    // 10) − 30 = 120. The 01-10 note and receipt count only from 01-11, giving 120 + 40 − 10 =
    // 150. Mode 2 over all adds customer 3's opening of 5, for 155. Mode 11 is a document's open
    // amount: XS1 is 100 − 30 = 70, because the unaudited receipt is left out.
    const Case cases[] = {
        {"customer before anything", GetCustomerArrears, "1", 6, "2017-01-05", "50.00"},
        {"customer after the first note and receipt", GetCustomerArrears, "1", 6, "2017-01-07", "120.00"},
        {"customer on the day of the second note", GetCustomerArrears, "1", 6, "2017-01-10", "120.00"},
        {"customer after everything", GetCustomerArrears, "1", 6, "2017-01-11", "150.00"},
        {"all customers and suppliers' receivables", GetCustomerArrears, "", 2, "2017-01-11", "155.00"},
        {"customer opening", GetCustomerArrears, "1", 12, "", "50.00"},
        {"customer now (the stored running figure)", GetCustomerArrears, "1", 5, "", "100.00"},
        {"unknown customer", GetCustomerArrears, "99", 5, "", "0.00"},
        {"open amount of XS1", GetCustomerArrears, "XS1", 11, "", "70.00"},
        {"open amount of a note never paid", GetCustomerArrears, "XS2", 11, "", "40.00"},
        {"open amount of an unaudited note", GetCustomerArrears, "XS3", 11, "", "0.00"},
        {"supplier before the purchase", GetSupplierArrears, "2", 6, "2017-01-04", "150.00"},
        {"supplier after the payment", GetSupplierArrears, "2", 6, "2017-01-07", "185.00"},
        {"open amount of JH1", GetSupplierArrears, "JH1", 11, "", "35.00"},
        {"stock before anything", GetStockQty, "1", 6, "2017-01-04", "10.00"},
        {"stock after the purchase and first note", GetStockQty, "1", 6, "2017-01-06", "13.00"},
        {"stock after everything", GetStockQty, "1", 6, "2017-01-11", "12.00"},
        {"all stock as of a date", GetStockQty, "", 2, "2017-01-11", "17.00"},
        {"stock mode 11", GetStockQty, "1", 11, "", "0"},
        {"unknown mode", GetStockQty, "1", 4, "", "0"},
        {"cash after the income", GetAccountBalance, "现金", 6, "2017-01-03", "1,200.00"},
        {"cash after the expense", GetAccountBalance, "现金", 6, "2017-01-04", "1,150.00"},
        {"all accounts as of a date", GetAccountBalance, "", 6, "2017-01-04", "1,657.00"},
        {"all accounts as of a date (mode 2)", GetAccountBalance, "", 2, "2017-01-04", "1,657.00"},
        {"a named account now", GetAccountBalance, "O'Bank", 5, "", "500.00"},
        {"mode 1 ignores the name", GetAccountBalance, "现金", 1, "", "1,500.00"},
        {"opening of all accounts", GetAccountBalance, "", 12, "", "1,500.00"},
    };
    // Supplier: 150 + 60 − 25 = 185, and JH1 is open for 35. Stock: 10 before 01-04, then + 6 − 3
    // = 13 by 01-06, then 12 after the 01-10 note, plus product 2's 5 gives 17 in all. Modes 11
    // and 4 give an unformatted "0".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString out, error;
        ASSERT_TRUE(c.get(QString::fromUtf8(c.key), c.mode, QString::fromUtf8(c.date), out, &error))
            << error.toStdString();
        // Accounts: cash is 1000 + 200 by 01-03 and 1150 by 01-04, and all accounts come to 1150 +
        // 500 + 7 = 1657. Mode 5 gives O'Bank's stored 500 without the 7, and modes 1 and 12 give
        // 1000 + 500. Amounts from a thousand up carry a separator.
        EXPECT_EQ(out, QString::fromUtf8(c.expected));
    }
}

TEST_F(AuditCloud, PriceHistoryAndLookUp)
{
    // Mode 2 inserts the pair once, mode 1 updates it; the delivery note sends both for a line.
    for (const char *price : {"12.50", "1,280.00"}) {
        QString update, insert;
        // Mode 1 sends the update and mode 2 the insert, and both are sent each time. One row
        // remains, and "1,280.00" is stored as 1280.
        ASSERT_TRUE(BuildPriceHistorySQL("1", "1", price, "2017-01-09", 1, update));
        ASSERT_TRUE(BuildPriceHistorySQL("1", "1", price, "2017-01-09", 2, insert));
        exec({update, insert});
    }
    EXPECT_EQ(value("select count(*)||':'||max(FPRICE)||':'||max(FDATE) from cqPRICE"), "1:1280:2017-01-09");
    QString zero;
    // A price of 0 for customer 3 with no date, so that the look-ups below can show that 0 is
    // passed over.
    ASSERT_TRUE(BuildPriceHistorySQL("3", "1", "0", "", 2, zero));
    exec({zero});

    struct Case {
        const char *source;
        const char *model;
        const char *cs;
        const char *expected;
    };
    const Case cases[] = {
        {"零售价", "1", "1", "9.9"},
        {"批发价", "1", "1", "8"},
        {"批发价", "2", "1", "0"},             // 0 or less: the retail price, whatever it is
        {"最近该产品售价", "1", "3", "1280"},   // a price of 0 is never proposed
        {"最近该客户售价", "1", "1", "1280"},
        {"最近该客户售价", "1", "3", "9.9"},     // only a 0 price for this customer: retail
        {"最近该客户售价", "2", "1", "0"},       // never bought: retail
        {"", "1", "1", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.model + "/" + c.cs);
        // The price source parameter chooses the look-up. An empty source gives an empty price,
        // which overwrites the "stale" start value.
        gSysParas.set(SysPara::FHPriceSource, QString::fromUtf8(c.source));
        QString price = QStringLiteral("stale"), error;
        ASSERT_TRUE(GetSalePrice(QString::fromUtf8(c.model), QString::fromUtf8(c.cs), price, &error))
            << error.toStdString();
        EXPECT_EQ(price, QString::fromUtf8(c.expected));
    }
}

// The one numbering read on the data set, at a given time: the head of that time finds the last
// number it continues.
TEST_F(AuditCloud, NumberingOnTheDataSet)
{
    // Loads the document kinds, whose prefix BillKindOf returns, for example XS for 103.
    LoadBillParas();
    BillKind kind;
    ASSERT_TRUE(BillKindOf(103, kind));
    EXPECT_EQ(kind.prefix, "XS");
    // The three settings follow the order in which the GetBillNo part below sets BILLNOSTYLE,
    // BILLNODECIMAL and BEGINBILLNO: here style 6 with a four-digit sequence.
    const BillNoSettings settings{QStringLiteral("6"), QStringLiteral("4"), QStringLiteral("0")};
    QString no, error;
    // Performs a numbering read: builds the read SQL for the quoted time, opens it, takes what it
    // found and composes the next number. If any step fails it returns false, with no cleared.
    const auto numberAt = [&](int type, const QString &code, const BillNoSettings &s, const char *now) {
        no.clear();
        const QString sql = BillNoReadSQL(type, code, kind, s, SqlQuote(QString::fromLatin1(now)));
        DataSet rows;
        if (sql.isEmpty() || !DATASRV_OpenDataSet(sql, rows))
            return false;
        const std::optional<BillNoRead> read = BillNoReadFrom(rows);
        return read && ComposeBillNo(type, code, kind, s, *read, no, &error);
    };
    const char *jan9 = "2017-01-09 08:05:03";
    const char *jan10 = "2017-01-10 00:00:01";

    // The set-up stored XS201701090001 (and a purchase bill of the same day, another kind).
    ASSERT_TRUE(numberAt(103, QString(), settings, jan9)) << error.toStdString();
    // XS201701090001 from the set-up is continued as 0002.
    EXPECT_EQ(no, "XS201701090002");
    // A new day starts again, although the highest id holds the previous day's number.
    ASSERT_TRUE(numberAt(103, QString(), settings, jan10)) << error.toStdString();
    EXPECT_EQ(no, "XS201701100001");
    // The sequence outgrows its width and goes on from there.
    exec({"insert into cqStockBill(FInterID,FType,FBillNo,FDate) values(20,103,'XS201701099999','2017-01-09')",
          "insert into cqStockBill(FInterID,FType,FBillNo,FDate) values(21,103,'XS201701100001','2017-01-10')"});
    // 9999 fills four digits, so the next number is 10000, with five. The 01-10 number, with its
    // higher id, does not count for 01-09.
    ASSERT_TRUE(numberAt(103, QString(), settings, jan9)) << error.toStdString();
    EXPECT_EQ(no, "XS2017010910000");
    exec("insert into cqStockBill(FInterID,FType,FBillNo,FDate) values(22,103,'XS2017010910000','2017-01-09')");
    ASSERT_TRUE(numberAt(103, QString(), settings, jan9)) << error.toStdString();
    EXPECT_EQ(no, "XS2017010910001");
    // Styles 1 and 4 continue over all documents of the kind; 7 is the time itself.
    ASSERT_TRUE(numberAt(103, QString(), {QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("0")}, jan9));
    EXPECT_EQ(no, "XS2017010910001");
    ASSERT_TRUE(numberAt(103, QString(), {QStringLiteral("7"), QStringLiteral("4"), QStringLiteral("0")}, jan9));
    EXPECT_EQ(no, "20170109080503");

    // A customer code with a wildcard continues only its own numbers; a quote is only a character.
    exec({"insert into cqStockBill(FInterID,FType,FBillNo,FDate) values(23,103,'AB1-20170005','2017-01-09')",
          "insert into cqStockBill(FInterID,FType,FBillNo,FDate) values(24,103,'A_1-20170002','2017-01-09')",
          "insert into cqStockBill(FInterID,FType,FBillNo,FDate) values(25,103,'AX1-20170009','2017-01-09')",
          "insert into cqStockBill(FInterID,FType,FBillNo,FDate) values(26,103,'O''K-20170004','2017-01-09')"});
    const BillNoSettings byCustomer{QStringLiteral("9"), QStringLiteral("4"), QStringLiteral("0")};
    // The underscore in A_1 matches neither AB1 nor AX1, so only A_1-20170002 is continued; O'K
    // continues its own 0004.
    ASSERT_TRUE(numberAt(103, "A_1", byCustomer, jan9)) << error.toStdString();
    EXPECT_EQ(no, "A_1-20170003");
    ASSERT_TRUE(numberAt(103, "O'K", byCustomer, jan9)) << error.toStdString();
    EXPECT_EQ(no, "O'K-20170005");

    // The other kinds find their own last documents.
    ASSERT_TRUE(BillKindOf(112, kind));
    ASSERT_TRUE(numberAt(112, QString(), settings, jan9)) << error.toStdString();
    EXPECT_EQ(no, "JH201701090002");
    // None of these kinds has a document in the data set, so on 01-10 each starts at 0001 after
    // its own prefix.
    for (int type : {102, 104, 113, 150, 151}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(BillKindOf(type, kind));
        ASSERT_TRUE(numberAt(type, QString(), settings, jan10)) << error.toStdString();
        EXPECT_EQ(no, kind.prefix + "201701100001");
    }

    // GetBillNo itself, on the server's clock.
    gSysParas.set(SysPara::BILLNOSTYLE, QStringLiteral("3"));
    gSysParas.set(SysPara::BILLNODECIMAL, QStringLiteral("3"));
    gSysParas.set(SysPara::BEGINBILLNO, QStringLiteral("0"));
    // GetBillNo takes the date from the clock where the SQL runs. Style 3 with three digits gives
    // today and 001, with no prefix; a width of "x" makes it fail and leaves the number empty.
    ASSERT_TRUE(GetBillNo(151, QString(), no, &error)) << error.toStdString();
    const QString today = value("select strftime('%Y%m%d',datetime())");
    EXPECT_EQ(no, today + "001");
    gSysParas.set(SysPara::BILLNODECIMAL, QStringLiteral("x"));
    EXPECT_FALSE(GetBillNo(151, QString(), no, &error));
    EXPECT_TRUE(no.isEmpty());
}
