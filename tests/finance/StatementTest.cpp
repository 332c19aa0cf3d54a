// The customer statement driven as a user: the merchant checks, the balance label, the rebuilt
// work table shown through its view with a running balance, balances without thousands separators
// in the batch and the parameters, the print of the same rows, and the batch builder's refusals.
// Against a data server that never answers, the statement's search and its print's right keep the
// window answering and say so once, naming the window.
#include "FinanceFixture.h"

#include "common/ui/uniBillPrintSelect.h"
#include "platform/ui/ModalSeam.h"
#include "finance/StatementSql.h"
#include "finance/uniStateMent.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "support/SilentServer.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>

using namespace tavrin;
using namespace tavrin::test;

TEST(StatementSql, BatchRefusesBadInputAndDropsSeparators)
{
    const QString ok = statementsql::StatementBatch(statementsql::SaleStatementSide(), "7", "1,234.50", "2026-12-01", "2026-12-31");
    EXPECT_TRUE(ok.contains("VALUES('7','0','期初余额','1234.50','1234.50','1234.50','0');")) << ok.toStdString();
    EXPECT_TRUE(ok.contains("from V_SHOUKUAN  where 1=1 and  FBillStatus='已审核' and FCSID=7 and FDATE between "
                            "'2026-12-01' and '2026-12-31';"));
    EXPECT_TRUE(statementsql::StatementBatch(statementsql::ProcureStatementSide(), "7", "0", "2026-12-01", "2026-12-31").contains("where FTYPE=112 and"));
    for (const auto &[id, bal, from] : {std::tuple{"7 or 1=1", "0", "2026-12-01"}, std::tuple{"7", "", "2026-12-01"},
                                        std::tuple{"7", "1'0", "2026-12-01"}, std::tuple{"7", "0", "2026-12-01' or '1"}})
        EXPECT_TRUE(statementsql::StatementBatch(statementsql::SaleStatementSide(), id, bal, from, "2026-12-31").isEmpty()) << id << bal << from;
}

namespace {

class StatementTest : public SeededFinanceTest {
protected:
    void SetUp() override
    {
        SeededFinanceTest::SetUp();
        if (HasFatalFailure())
            return;
        gSysParas.set(SysPara::jineround, QStringLiteral("#,##0.00"));
        const QDate d = gServerDate.date();
        today = d.toString("yyyy-MM-dd");
        const QString before = d.addDays(-1).toString("yyyy-MM-dd");
        const qint64 p = addProduct("A001", "螺丝", "M3", "100");
        // 张三: initial 100; an audited note of 200 before the range; in the range an audited note
        // of 300 in two lines and an audited receipt of 150; an unaudited note and receipt.
        exec("update picuslink set FCINIQIANKUAN=100, FCQIANKUAN=450 where FItemID=1");
        const QString early = saveNote(103, "1", {{p, "2", "100"}});
        const QString inRange = saveNote(103, "1", {{p, "1", "100"}, {p, "2", "100"}});
        saveNote(103, "1", {{p, "9", "100"}});
        exec("update cqStockBill set FBillStatus='已审核', FDate='" + before + "' where FInterID=" + early + "\r\n"
             "update cqStockBill set FBillStatus='已审核' where FInterID=" + inRange + "\r\n"
             "insert into cqsaleshoukuan(FInterID,FDate,FBillNo,FBillStatus,FCSID,FAmount) values"
             "(1,'" + today + "','SK1','已审核',1,150),(2,'" + today + "','SK2','未审核',1,77)");
    }
    QString today;
};

QStringList column(TGridppReport *r, const char *field)
{
    QStringList out;
    const int f = r->FieldIndex(QString::fromLatin1(field));
    for (int i = 0; i < r->RecordCount(); ++i)
        out << QString::number(r->RecordValue(i, f).toDouble(), 'f', 2);
    return out;
}

} // namespace

TEST_F(StatementTest, CustomerStatementRowsBalanceParametersAndPrint)
{
    TfrmSaleStateMent w;
    w.show();
    processEvents();
    EXPECT_EQ(w.edcs->count(), 1) << "customers only";
    EXPECT_FALSE(w.LBALENCE->isVisible());

    ui.clear();
    w.sbsearchClick();
    EXPECT_EQ(ui.lastText(), "必须输入客户名称！");
    w.edcs->setEditText("无此人");
    w.sbsearchClick();
    EXPECT_EQ(ui.lastText(), "客户名称不存在！");
    EXPECT_FALSE(w.GRDV()->Running());

    w.dtpfrom->setDate(gServerDate.date());
    w.dtpto->setDate(gServerDate.date());
    w.edcs->setEditText("张三 ");
    w.sbsearchClick();
    ASSERT_TRUE(w.GRDV()->Running()) << ui.texts().join("|").toStdString();
    EXPECT_EQ(w.LBALENCE->text(), "【张三】: 合计欠款 ￥ 450.00");
    EXPECT_TRUE(w.LBALENCE->isVisible());
    EXPECT_EQ(column(w.GR(), "FGUNDONGTMPAMOUNT"), (QStringList{"300.00", "100.00", "200.00", "-150.00"}));
    EXPECT_EQ(column(w.GR(), "FAMOUNT_GUNDONG").last(), "450.00");
    EXPECT_EQ(w.GR()->ParameterByName("期初余额").AsString(), "300.00");
    EXPECT_EQ(w.GR()->ParameterByName("客户初始余额").AsString(), "100.00");

    // The print reads the same rows without rebuilding, and logs the print.
    QString sql;
    int kind = 0;
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            if (auto *p = qobject_cast<Tfrmbillprintselect *>(d)) {
                sql = p->l_DATASQL;
                kind = p->l_GongnengID;
            }
            d->deleteLater();
            return 0;
        });
        w.sbprint->click();
    }
    EXPECT_EQ(kind, 1105);
    DataSet printed = rows(sql);
    EXPECT_EQ(printed.recordCount(), 4);
    // The log row goes on a write thread after the print.
    EXPECT_TRUE(TAVRIN_WAIT(value("select FModule||'/'||FMemo from piOperation where FOperation='打印' order by rowid desc "
                                  "limit 1")
                            == "销售应收对账单/销售应收对账"));

    // Thousands separators of the balances never reach the batch or the parameters.
    exec("update picuslink set FCINIQIANKUAN=1000 where FItemID=1");
    w.sbsearchClick();
    ASSERT_TRUE(w.GRDV()->Running());
    EXPECT_EQ(column(w.GR(), "FGUNDONGTMPAMOUNT").first(), "1200.00");
    EXPECT_EQ(w.GR()->ParameterByName("期初余额").AsString(), "1200.00");
    EXPECT_EQ(w.GR()->ParameterByName("客户初始余额").AsString(), "1000.00");
}

TEST_F(StatementTest, OrderedByTypeTheBalanceRunsDownTheRowsShown)
{
    // A receipt of 40 the day before the notes: first by date, last by type.
    const QString before = gServerDate.date().addDays(-1).toString("yyyy-MM-dd");
    exec("insert into cqsaleshoukuan(FInterID,FDate,FBillNo,FBillStatus,FCSID,FAmount) values"
         "(3,'" + before + "','SK3','已审核',1,40)");
    TfrmSaleStateMent w;
    w.show();
    processEvents();
    w.dtpfrom->setDate(gServerDate.date().addDays(-1));
    w.dtpto->setDate(gServerDate.date());
    w.edcs->setEditText("张三");
    w.f_PAIXU = false;
    w.sbsearchClick();
    ASSERT_TRUE(w.GRDV()->Running()) << ui.texts().join("|").toStdString();
    TGridppReport *r = w.GR();
    const int name = r->FieldIndex("FBILLNAME");
    QStringList names;
    for (int i = 0; i < r->RecordCount(); ++i)
        names << r->RecordValue(i, name).toString();
    EXPECT_EQ(names, (QStringList{"期初余额", "发货单", "发货单", "发货单", "收款单", "收款单"}));
    const QStringList moves = column(r, "FGUNDONGTMPAMOUNT"), balances = column(r, "FAMOUNT_GUNDONG");
    double running = 0;
    for (int i = 0; i < moves.size(); ++i) {
        running += moves.at(i).toDouble();
        EXPECT_EQ(balances.at(i), QString::number(running, 'f', 2)) << "row " << i;
    }
    EXPECT_EQ(balances.last(), "410.00");   // 100 + 200 + 300 - 150 - 40

    // Both orders give the print the same columns.
    DataSet byIndex = rows(statementsql::StatementQuery(statementsql::SaleStatementSide(), true)), byType = rows(statementsql::StatementQuery(statementsql::SaleStatementSide(), false));
    QStringList a, b;
    for (int i = 0; i < byIndex.fieldCount(); ++i)
        a << byIndex.fieldName(i).toUpper();
    for (int i = 0; i < byType.fieldCount(); ++i)
        b << byType.fieldName(i).toUpper();
    EXPECT_EQ(a, b);
    DataSet payable = rows(statementsql::StatementQuery(statementsql::ProcureStatementSide(), false));
    EXPECT_EQ(payable.fieldCount(), byType.fieldCount());
}

namespace {
using SilentStatementTest = WithSilentDataServer<StatementTest>;
}

// The search (its reads, then the work table emptied and filled again) and the print's right as
// the owner and as a clerk: the window keeps painting, one box names it, and once the server answers
// the next search builds the statement once and the next print logs once.
TEST_F(SilentStatementTest, SearchAndPrintKeepTheWindowAnsweringAndRunOnceTheServerAnswers)
{
    ASSERT_GT(m_server->port(), 0);
    for (const bool clerk : {false, true}) {
        SCOPED_TRACE(clerk ? "a clerk" : "the owner");
        if (clerk)
            ordinaryUserWith({110513});
        TfrmSaleStateMent w;
        w.show();
        processEvents();
        w.dtpfrom->setDate(gServerDate.date());
        w.dtpto->setDate(gServerDate.date());
        w.edcs->setEditText("张三");
        int printed = 0;
        ui::ScopedModalDriver driver([&](QDialog *d) {
            if (qobject_cast<Tfrmbillprintselect *>(d))
                ++printed;
            d->deleteLater();
            return 0;
        });
        QList<std::function<void()>> presses{[&] { w.sbsearchClick(); }};
        if (clerk)   // the owner's print reads no right
            presses << [&] { w.sbprintClick(); };
        for (const auto &press : presses) {
            silent();
            ui.clear();
            press();
            ASSERT_NO_FATAL_FAILURE(ExpectAnsweringAndToldOnce(&w, [this] { return ui.messages(); }, "客户销售应收对账单"));
            ASSERT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
            EXPECT_EQ(printed, 0);
        }

        speaking();
        ui.clear();
        exec("delete from piOperation");
        w.sbsearchClick();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
        ASSERT_TRUE(w.GRDV()->Running()) << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(value("select count(*) from R_SALE_STATEMENT"), "4") << "built once";
        w.sbprintClick();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
        EXPECT_EQ(printed, 1);
        EXPECT_TRUE(TAVRIN_WAIT(value("select count(*) from piOperation where FOperation='打印'") == "1"));
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
    }
}
