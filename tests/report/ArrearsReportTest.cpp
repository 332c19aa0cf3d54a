// The receivables and payables reports: their batches as tables, and the windows over a small
// month of trade (March 2024) on a fresh data set.
#include "support/DocumentFixture.h"
#include "support/ScriptedUi.h"
#include "support/SourcePaths.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/WindowRegistry.h"
#include "finance/RegisterFinanceWindows.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/ArrearsReportSql.h"
#include "reports/uniRPT_4301.h"
#include "reports/uniRPT_4303.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QRadioButton>

using namespace tavrin;
using tavrin::test::exec;
using tavrin::test::value;

// Runs both sides through the same checks. Each total batch must name its own work table, opening
// column, document type and payment table. It must also balance opening plus delivered or bought,
// minus received or paid. The exact merchant name carries a quote so the test can see it doubled.
TEST(ArrearsReportSql, BatchesFollowTheSideAndKeepTypedTextQuoted)
{
    struct Case {
        const arrearssql::ArrearsSide *side;
        QStringList has;
    };
    const Case cases[] = {
        {&arrearssql::ReceivablesSide(), {"delete from R_YSK_TOTAL;", "IfNull(FCINIQIANKUAN,0) from picuslink", "FTYPE in(103)",
                              "from cqsaleshoukuan", "FAMOUNT_BALANCE=IfNull(FAMOUNT_QICHU,0)+IfNull(FAMOUNT_FAHUO,0)-IfNull(FAMOUNT_SHOUKUAN,0)"}},
        {&arrearssql::PayablesSide(), {"delete from R_YFK_TOTAL;", "IfNull(FSINIQIANKUAN,0) from picuslink", "FTYPE in(112)",
                           "from cqcgfukuan", "FAMOUNT_BALANCE=IfNull(FAMOUNT_QICHU,0)+IfNull(FAMOUNT_JINHUO,0)-IfNull(FAMOUNT_FUKUAN,0)"}},
    };
    for (const Case &c : cases) {
        const QString batch = arrearssql::ArrearsTotalBatch(*c.side, ExactCondition("FCSName", "甲'商行"), arrearssql::ArrearsMerchantFilter(*c.side),
                                                "2024-03-01", "2024-03-31");
        const QStringList lines = batch.split("\r\n");
        // Seven statements joined by CRLF, each ending in ";". A trailing separator would leave an
        // empty last part that fails endsWith.
        EXPECT_EQ(lines.size(), 7);
        for (const QString &l : lines)
            EXPECT_TRUE(l.endsWith(";")) << l.toStdString();
        for (const QString &h : c.has)
            EXPECT_TRUE(batch.contains(h)) << h.toStdString();
        EXPECT_TRUE(batch.contains("FCSName='甲''商行'"));
        // The opening amounts come from rows dated before the start, and the period amounts from
        // rows between start and end.
        EXPECT_TRUE(batch.contains("FDate<'2024-03-01'"));
        EXPECT_TRUE(batch.contains("FDate between '2024-03-01' and '2024-03-31'"));
    }
    // The detail: a strict id and amount, else nothing to send.
    EXPECT_TRUE(arrearssql::ArrearsDetailBatch(arrearssql::ReceivablesSide(), "7 or 1=1", "0", "2024-03-01", "2024-03-31").isEmpty());
    // Like the id "7 or 1=1" above, an amount that does not parse gives an empty batch.
    EXPECT_TRUE(arrearssql::ArrearsDetailBatch(arrearssql::ReceivablesSide(), "7", "1,2x", "2024-03-01", "2024-03-31").isEmpty());
    // The id " 7 " is trimmed and "1,100.00" loses its thousands separator. The first inserted row
    // is the opening line, with amount and balance both 1100.00, and the batch has four
    // statements.
    const QString d = arrearssql::ArrearsDetailBatch(arrearssql::PayablesSide(), " 7 ", "1,100.00", "2024-03-01", "2024-03-31");
    EXPECT_EQ(d.split("\r\n").size(), 4);
    EXPECT_TRUE(d.contains("VALUES('0','7','','0','','期初余额','','1100.00','1100.00','0');"));
    EXPECT_TRUE(d.contains("select '113',FCSID,FDATE,FINTERID,FBILLNO,'付款单'"));
    EXPECT_TRUE(d.contains("FTYPE=112"));
    // Account and item statements quote the typed names.
    EXPECT_TRUE(arrearssql::AccountTotalBatch("现'金", "2024-03-01", "2024-03-31").contains("FName='现''金'"));
    // An empty account name leaves "where 1=1" with no name filter, so every account is read.
    EXPECT_TRUE(arrearssql::AccountTotalBatch("", "2024-03-01", "2024-03-31").contains("from cqcwaccount where 1=1  union"));
    // A second argument that is not a number gives an empty batch, as in the arrears detail.
    EXPECT_TRUE(arrearssql::AccountDetailBatch("现金", "x", "2024-03-01", "2024-03-31").isEmpty());
    // Item totals match the typed name with like '%…%', so the doubled quote has to survive inside
    // the pattern.
    EXPECT_TRUE(arrearssql::ItemTotalRead("房'租", {}, arrearssql::ItemClass::Income, "2024-03-01", "2024-03-31").contains("FStyle like '%房''租%'"));
}

namespace {

// Each test gets a fresh data set with three merchants, seven stock documents, three payments, two
// accounts and six finance rows. The March expectations below are traced from these rows.
class ArrearsReportTest : public test::DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        // The amount format brings a thousands separator into the window's own text, such as the
        // detail heading's ￥1,200.00.
        gSysParas.set(SysPara::jineround, QStringLiteral("#,##0.00"));
        // Merchants: 甲商行 (receivable 1,000.00 at start), 乙百货, and 丙供应, a supplier with a
        // receivable of 200.00 and a payable of 500.00 at start; current balances as the audits left them.
        exec("insert into picuslink(FItemID,FCSName,FCSType,FCINIQIANKUAN,FCQIANKUAN,FHide) values(1,'甲商行','客户',1000,1200,0)\r\n"
             "insert into picuslink(FItemID,FCSName,FCSType,FHide) values(2,'乙百货','客户',0)\r\n"
             "insert into picuslink(FItemID,FCSName,FCSType,FCINIQIANKUAN,FCQIANKUAN,FSINIQIANKUAN,FSQIANKUAN,FHide) "
             "values(3,'丙供应','供应商',200,200,500,720,0)\r\n"
             "insert into cqproduct(FModelID,FCPName) values(1,'螺丝')\r\n"
             + note(1, 103, "2024-02-20", 1, "已审核", {{"1", "500", "0"}})
             + note(2, 103, "2024-03-01", 1, "已审核", {{"2", "120", "40"}, {"5", "20", "0"}})
             + note(3, 103, "2024-03-20", 1, "未审核", {{"1", "999", "0"}})
             + note(4, 103, "2024-03-31", 1, "已审核", {{"1", "80", "0"}})
             + note(5, 103, "2024-04-01", 1, "已审核", {{"1", "70", "0"}})
             + note(6, 112, "2024-02-10", 3, "已审核", {{"1", "600", "0"}})
             + note(7, 112, "2024-03-10", 3, "已审核", {{"1", "320", "0"}})
             + "insert into cqsaleshoukuan(FInterID,FDate,FBillNo,FCSID,FAmount,FAccount,FBillStatus) "
               "values(1,'2024-02-25','SK-1',1,300,'现金','已审核'),(2,'2024-03-15','SK-2',1,450,'银行','已审核')\r\n"
               "insert into cqcgfukuan(FInterID,FDate,FBillNo,FCSID,FAmount,FAccount,FBillStatus) "
               "values(1,'2024-03-05','FK-1',3,700,'银行','已审核')\r\n"
               "update cqcwaccount set FINIBalance=1000,FBalance=1370 where FName='现金'\r\n"
               "insert into cqcwaccount(FItemID,FName,FAccount,FINIBalance,FBalance,FVALID) values(2,'银行','银行',5000,4750,1)\r\n"
               "insert into piperfinance(FItemID,FType,FBillNo,FDate,FStyle,FAccount,FAmount,FBillStatus,FCSID) values"
               "(1,1,'SR-1','2024-02-25','销售收入','现金',300,'已审核',1),(2,1,'SR-2','2024-03-15','销售收入','银行',450,'已审核',1),"
               "(3,2,'ZC-1','2024-03-05','采购支出','银行',700,'已审核',3),(4,1,'SR-3','2024-03-01','其他收入','现金',100,'已审核',NULL),"
               "(5,2,'ZC-2','2024-03-20','房租','现金',30,'已审核',NULL),(6,2,'ZC-3','2024-03-22','房租','现金',60,'未审核',NULL)");
    }
    // A stock document with lines (quantity, price, line discount).
    static QString note(int id, int kind, const QString &date, int merchant, const QString &status,
                        const QList<QStringList> &lines)
    {
        // The header's FBillNo is "D-" plus the id. Only FType, date, merchant and status vary
        // between calls.
        QString sql = QStringLiteral("insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) "
                                     "values(%1,%2,'D-%1','%3',%4,'%5')\r\n")
                          .arg(id).arg(kind).arg(date).arg(merchant).arg(status);
        // Entry ids run from 1 in line order. FAMOUNT is left for SQL to compute as quantity times
        // price, and the discount is stored beside it. For note 2, 2*120 gives 240 with a 40
        // discount, and 5*20 gives 100.
        int entry = 0;
        for (const QStringList &l : lines)
            sql += QStringLiteral("insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT) "
                                  "values(%1,%2,1,%3,%4,%3*%4,%5)\r\n")
                       .arg(id).arg(++entry).arg(l[0], l[1], l[2]);
        return sql;
    }

    static void march(TfrmReportBase &w)
    {
        w.dtpfrom->setDate(QDate(2024, 3, 1));
        w.dtpto->setDate(QDate(2024, 3, 31));
    }
    // "name: opening/in/out/closing" for each summary row.
    static QStringList summary(TfrmReportBase &w, const char *in, const char *out, const char *key = "FCSNAME")
    {
        QStringList rows;
        // Row names come from the total band, and the amounts come from grid 0.
        const QStringList names = w.ShownTexts(key, TfrmReportBase::kTotal);
        const QStringList cols[] = {w.ShownTexts("FAMOUNT_QICHU", 0), w.ShownTexts(in, 0), w.ShownTexts(out, 0),
                                    w.ShownTexts("FAMOUNT_BALANCE", 0)};
        for (int i = 0; i < names.size(); ++i) {
            QStringList f;
            for (const QStringList &c : cols)
                f << FormatFloat("0.00", ParseNumber(c.value(i)).value_or(-1));
            rows << names[i] + ": " + f.join("/");
        }
        return rows;
    }
    // Drills into the summary row of `name`.
    static void drill(TfrmReportBase &w, const QString &name, const char *field = "FCSNAME")
    {
        // Finds the row by its shown name. A failed ASSERT here returns only from this helper, so
        // the test goes on and fails at its next check.
        const int rec = int(w.ShownTexts(field, 0).indexOf(name));
        ASSERT_GE(rec, 0);
        ASSERT_TRUE(w.GR(0)->SetRecNo(rec));
        // TotalDblClick works on grid 0's current record, which is why SetRecNo comes first.
        w.TotalDblClick();
    }
    static QStringList balances(TfrmReportBase &w)
    {
        QStringList out;
        // Reads the running balance of each detail row, formatted the same way as summary.
        for (const QString &b : w.ShownTexts("FBALANCE", TfrmReportBase::kDetail))
            out << FormatFloat("0.00", ParseNumber(b).value_or(-1));
        return out;
    }

    // Records the messages the windows show, so a count of 0 means no warning or error came up.
    test::ScriptedUi ui;
};

} // namespace

TEST_F(ArrearsReportTest, ReceivablesSummaryAndDetailWithRunningBalance)
{
    TfrmRPT_4301 w;
    w.show();
    // The detail panel stays hidden until a summary row is drilled.
    EXPECT_FALSE(w.PDETAIL->isVisible());
    march(w);
    w.sbsearchClick();
    // 甲商行's opening is 1000 plus February's 500 minus February's receipt of 300, which gives 1200.
    // March adds 300 from note 2 (240-40+100) and 80 from note 4. The unaudited note 3 and the
    // April note 5 are left out. Closing is 1200+380-450 = 1130.
    EXPECT_EQ(summary(w, "FAMOUNT_FAHUO", "FAMOUNT_SHOUKUAN"),
              (QStringList{"甲商行: 1200.00/380.00/450.00/1130.00", "乙百货: 0.00/0.00/0.00/0.00",
                           "丙供应: 200.00/0.00/0.00/200.00"}));
    drill(w, "甲商行");
    EXPECT_TRUE(w.PDETAIL->isVisible());
    EXPECT_EQ(w.ShownTexts("FBILLNAME", 1), (QStringList{"期初余额", "发货单", "收款单", "发货单"}));
    // Rows follow the dates: 1200, then +300 on 03-01 gives 1500, −450 on 03-15 gives 1050, and
    // +80 on 03-31 gives 1130.
    EXPECT_EQ(balances(w), (QStringList{"1200.00", "1500.00", "1050.00", "1130.00"}));
    EXPECT_EQ(w.PDETAIL_TITLE->text(), "应收账款明细表  →【甲商行】合计应收账款：￥1,200.00");
    // The grid parameter carries the merchant's stored initial receivable (FCINIQIANKUAN 1000),
    // not the computed opening.
    EXPECT_EQ(w.GR(1)->ParameterByName("客户初始余额").AsString(), "1000.00");
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();

    // A new search hides the detail again.
    w.sbsearchClick();
    EXPECT_FALSE(w.PDETAIL->isVisible());
    // Both the hidden panel and the stopped detail grid are checked, since hiding alone would
    // leave old rows loaded.
    EXPECT_FALSE(w.GRDV(1)->Running());
}

TEST_F(ArrearsReportTest, PayablesTwinUsesItsOwnTables)
{
    TfrmRPT_4302 w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "应付账款统计表");
    EXPECT_EQ(w.sbnewbill->text(), "新增付款单");
    march(w);
    w.sbsearchClick();
    // Only 丙供应 has purchase rows. Its opening is 500 plus February's 600, which gives 1100. March
    // adds 320 and pays 700, so it closes at 720.
    EXPECT_EQ(summary(w, "FAMOUNT_JINHUO", "FAMOUNT_FUKUAN"), (QStringList{"丙供应: 1100.00/320.00/700.00/720.00"}));
    drill(w, "丙供应");
    // The payment on 03-05 comes before the purchase on 03-10: 1100−700 gives 400, then +320 gives
    // 720.
    EXPECT_EQ(balances(w), (QStringList{"1100.00", "400.00", "720.00"}));
    EXPECT_EQ(w.PDETAIL_TITLE->text(), "应付账款明细表  →【丙供应】合计应付账款：￥720.00");
}

TEST_F(ArrearsReportTest, SearchMatchesExactlyOrByWordsAndQuotesStayText)
{
    TfrmRPT_4301 w;
    w.show();
    march(w);
    // Sets the fuzzy box and the typed name, searches, and returns the merchant names grid 0 then
    // shows.
    auto names = [&](const QString &text, bool fuzzy) {
        w.cbmohu->setChecked(fuzzy);
        w.edcs->setEditText(text);
        w.sbsearchClick();
        return w.ShownTexts("FCSNAME", 0);
    };
    EXPECT_EQ(names("甲商行", false), QStringList{"甲商行"});
    // In exact mode the quote is matched literally, so no merchant matches.
    EXPECT_EQ(names("甲'商行", false), QStringList{});
    // In fuzzy mode the words "甲" and "商行" are matched separately, and only 甲商行 holds both.
    EXPECT_EQ(names("甲 商行", true), QStringList{"甲商行"});
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(ArrearsReportTest, CutDetailTemplateStopsTheDrillBeforeAnythingIsSent)
{
    TfrmRPT_4301 w;
    w.show();
    march(w);
    w.sbsearchClick();
    {
        // Cuts the detail template file to 100 bytes. The block closes the file before the drill
        // reads it.
        QFile f(w.TemplatePath(1));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(100));
    }
    // A marker row in the detail work table. If the drill sent its batch, this row's survival
    // would no longer be guaranteed.
    exec("insert into R_YSK_DETAIL(FCSID,FINDEX) values(99,5)");
    drill(w, "甲商行");
    EXPECT_EQ(ui.lastText(), msg::kNoTemplate);
    EXPECT_FALSE(w.PDETAIL->isVisible());
    EXPECT_EQ(value("select count(*) from R_YSK_DETAIL where FCSID=99"), "1");   // the work table untouched
}

TEST_F(ArrearsReportTest, SearchRefusedForItsTemplateLeavesNoOldRows)
{
    TfrmRPT_4301 arrears;
    TfrmRPT_4303 accounts;
    TfrmRPT_4304 items;
    // The same refusal is checked for the arrears, account and item windows, each keyed by its own
    // summary column and first row.
    const struct {
        TfrmReportBase *w;
        const char *key, *row;
    } windows[] = {{&arrears, "FCSNAME", "甲商行"}, {&accounts, "FACCOUNT", "现金"}, {&items, "FSTYLE", "销售收入"}};
    for (const auto &c : windows) {
        SCOPED_TRACE(c.row);
        TfrmReportBase &w = *c.w;
        w.show();
        march(w);
        w.sbsearchClick();
        drill(w, QString::fromUtf8(c.row), c.key);
        ASSERT_TRUE(w.PDETAIL->isVisible());
        // Before the summary template is cut, both grids are running, so the checks below show
        // that the refused search cleared them.
        ASSERT_TRUE(w.GRDV(1)->Running());
        {
            QFile f(w.TemplatePath(0));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.resize(100));
        }
        ui.clear();
        w.sbsearchClick();
        EXPECT_EQ(ui.lastText(), msg::kNoTemplate);
        EXPECT_FALSE(w.GRDV(0)->Running());
        EXPECT_TRUE(w.ShownTexts(c.key, 0).isEmpty());
        EXPECT_FALSE(w.PDETAIL->isVisible());
        EXPECT_FALSE(w.GRDV(1)->Running());
    }
}

TEST_F(ArrearsReportTest, NewReceiptNeedsItsRightAndIsLogged)
{
    RegisterFinanceWindows();
    TfrmRPT_4301 w;
    w.show();
    // Drops the admin flag so the new-receipt button checks the user's rights.
    gIfAdmin = QStringLiteral("0");
    w.sbnewbillClick();
    EXPECT_EQ(ui.lastText(), msg::kNoPermission);
    exec("insert into cq_UserPermission(FUserID,FPermissionID) values(" + gUserID + ",110411)");
    // Counts the log rows before the permitted click, so the check below shows that the click
    // added one.
    const QString logs = value("select count(*) from piOperation");
    w.sbnewbillClick();
    EXPECT_EQ(value("select count(*) from piOperation where FOperation='新增' and FModule='收款单'"), "1");
    EXPECT_NE(value("select count(*) from piOperation"), logs);
    // Restores admin, then closes the receipt window the click opened, found by its object name.
    gIfAdmin = QStringLiteral("1");
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName().contains("Shoukuan", Qt::CaseInsensitive))
            top->close();
}

TEST_F(ArrearsReportTest, AccountSummaryAndFlow)
{
    TfrmRPT_4303 w;
    w.show();
    march(w);
    w.sbsearchClick();
    // 现金's opening is 1000 plus February's income of 300, which gives 1300. March adds 100 and
    // spends 30, while the unaudited 60 is left out, so it closes at 1370. 银行 has no February
    // rows: 5000+450−700 gives 4750.
    EXPECT_EQ(summary(w, "FAMOUNT_SHOURU", "FAMOUNT_ZHICHU", "FACCOUNT"),
              (QStringList{"现金: 1300.00/100.00/30.00/1370.00", "银行: 5000.00/450.00/700.00/4750.00"}));
    drill(w, "现金", "FACCOUNT");
    // The income on 03-01 comes before the expense on 03-20: 1300+100 gives 1400, then −30 gives
    // 1370.
    EXPECT_EQ(balances(w), (QStringList{"1300.00", "1400.00", "1370.00"}));
    EXPECT_EQ(w.PDETAIL_TITLE->text(), "资金账户流水明细表  →【现金】账户余额：￥1,370.00");
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(ArrearsReportTest, ItemsByClassAndStatusAndTheDocumentsOfOneItem)
{
    TfrmRPT_4304 w;
    w.show();
    march(w);
    // Searches and pairs each item with its amount. The list is sorted because row order is not
    // what is being tested.
    auto sums = [&] {
        w.sbsearchClick();
        QStringList out;
        const QStringList items = w.ShownTexts("FSTYLE", 0), amounts = w.ShownTexts("SUM(FAMOUNT)", 0);
        for (int i = 0; i < items.size(); ++i)
            out << items[i] + " " + FormatFloat("0.00", ParseNumber(amounts[i]).value_or(-1));
        out.sort();
        return out;
    };
    // Income items of March only, so February's SR-1 is left out.
    EXPECT_EQ(sums(), (QStringList{"其他收入 100.00", "销售收入 450.00"}));
    w.rbzhichu->click();
    // With no status ticked, the unaudited 房租 of 60 counts too: 30+60 gives 90.
    EXPECT_EQ(sums(), (QStringList{"房租 90.00", "采购支出 700.00"}));
    w.edStatus->setItemChecked(1, true);   // 已审核 only
    EXPECT_EQ(sums(), (QStringList{"房租 30.00", "采购支出 700.00"}));
    w.edStatus->setItemChecked(1, false);
    // Searches again after the status is cleared, so the drill below finds 房租 in the unfiltered
    // list.
    sums();
    drill(w, "房租", "FSTYLE");
    // Both 房租 documents appear, the unaudited ZC-3 included.
    EXPECT_EQ(w.ShownTexts("fbillno", 1), (QStringList{"ZC-2", "ZC-3"}));
    EXPECT_EQ(w.PDETAIL_TITLE->text(), "收支项目明细表  →【房租】");
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(ArrearsReportTest, TwoClientsBuildingAtOnceEachSeeTheirOwnFigures)
{
    // Keeps the first login's session token and clears the global so the second login gets its own
    // token.
    const QString first = gDataSessionToken.get();
    gDataSessionToken = QString();
    ASSERT_TRUE(loginSuperUser());
    const QString second = gDataSessionToken.get();

    // The name march_ avoids hiding the fixture's static march.
    TfrmRPT_4301 march_, february;
    march_.show();
    february.show();
    march(march_);
    february.dtpfrom->setDate(QDate(2024, 2, 1));
    february.dtpto->setDate(QDate(2024, 2, 29));
    gDataSessionToken = first;
    march_.sbsearchClick();
    gDataSessionToken = second;
    february.sbsearchClick();
    // February alone for 甲商行: the opening is the initial 1000, then +500 delivered, −300 received,
    // closing at 1200.
    EXPECT_EQ(summary(february, "FAMOUNT_FAHUO", "FAMOUNT_SHOUKUAN").value(0), "甲商行: 1000.00/500.00/300.00/1200.00");
    // The first client's work table still holds its own run.
    gDataSessionToken = first;
    // Read under the first token, the total view still shows March's 380. The February run made
    // under the second token did not replace it.
    EXPECT_EQ(ParseNumber(value("select FAMOUNT_FAHUO from V_RPT_YSK_TOTAL where FCSID=1")).value_or(-1), 380);
}
