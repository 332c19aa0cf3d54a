// The round trips of the counter's steps: each step through the real window, counted at a proxy
// in front of the data server (no delay), so that a change cannot quietly add calls to a step the
// user waits for at a far cloud.
#include "SalesFixture.h"

#include "support/TestProxy.h"

#include "common/Balance.h"
#include "common/SqlText.h"
#include "common/uniWXNotice.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/bill/TMerchantBox.h"
#include "reportengine/Report.h"
#include "finance/uniSaleShoukuan.h"
#include "reports/uniRPT_4301.h"
#include "sales/uniSaleQuickShoukuan.h"
#include "sales/uniSaleQuickShoukuanEDIT.h"
#include "sales/unifahuobillmanagement.h"
#include "server/RpcTransport.h"
#include "server/WriteThreads.h"
#include "shell/uniModuleTable.h"

#include <QDateEdit>
#include <QTest>
#include <QDir>
#include <QTemporaryDir>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The kept connections' clock, moved on to show what minutes idle do without waiting for them.
std::atomic<long long> g_idleMs{0};
std::chrono::steady_clock::time_point idleClock()
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(g_idleMs.load());
}

} // namespace

TEST_F(SalesTest, EachCounterStepMakesItsNumberOfCalls)
{
    QTemporaryDir home;
    for (const char *sub : {"adv", "images", "showtemplate", "printtemplate", "resource"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    gSysParas.set(SysPara::ExePath, home.path() + QLatin1Char('/'));
    gSysParas.set(SysPara::tiaomastart, QStringLiteral("1"));
    gSysParas.set(SysPara::TIAOMAINPUTQTY, QStringLiteral("1"));
    shell::EnsureBuiltInModuleWindows();
    const QString stored = saveNote(103, cs, {{a, "2", "12.50"}, {b, "3", "3.00"}});
    exec("update picuslink set FCQIANKUAN=75 where FItemID=" + cs);
    // The stored note went out once by SMS and twice by WeChat (one send failed, which is not counted).
    const QString number = value("select FBillNo from cqStockBill where FInterID=" + stored);
    exec("insert into SMS_SendDuanxin(FBillNo) values(" + SqlQuote(number) + ")\r\n"
         "insert into wx_POSTMSGRecord(FBILLNO,FMemo) values(" + SqlQuote(number) + ",''),(" + SqlQuote(number) + ",'')\r\n"
         "insert into wx_POSTMSGRecord(FBILLNO,FMemo) values(" + SqlQuote(number) + "," + SqlQuote(QString::fromUtf8(kWxAutoFailedMemo)) + ")");

    TestProxy proxy(ports().data);
    ASSERT_TRUE(proxy.listening());
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    struct Step {
        const char *name;
        int calls;             // expected
        int connections;       // expected new connections (each a handshake at a far cloud)
        int made = -1;         // counted
        int connected = -1;
    };
    std::vector<Step> steps;
    // A step ends when the write thread's warm-up it posted (if any) has ended too.
    auto count = [&](const char *name, int expected, int connections, const std::function<void()> &step) {
        processEvents();
        EXPECT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));
        const int before = proxy.requests();
        const int connectedBefore = proxy.connections();
        step();
        processEvents();
        EXPECT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));
        steps.push_back(Step{name, expected, connections, proxy.requests() - before, proxy.connections() - connectedBefore});
    };

    TfrmSaleBill *w = nullptr;
    // The window's show read, and meanwhile the write thread's connection opened ahead with a cheap
    // call that nobody waits for: the first save then pays no handshake.
    count("new note window (the main window's button)", 2, 2, [&] {
        const shell::ModuleButton *row = shell::FindModuleButtonForWindow(QStringLiteral("TfrmSaleBill"));
        ASSERT_TRUE(row);
        ASSERT_TRUE(RequirePermission(row->permission));
        w = qobject_cast<TfrmSaleBill *>(OpenModuleDocument(row->window, nullptr, row->caption, row->logOperation));
    });
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->edBillNo->text().isEmpty());
    count("scan", 1, 0, [&] {
        w->edtiaoma->setText(QStringLiteral("6900003"));
        emit w->edtiaoma->returnPressed();
    });
    EXPECT_EQ(w->lines()->productId(0), c);
    count("pick a customer", 1, 0, [&] {
        w->edcs->setText(QStringLiteral("张三"));
        w->merchantBox->chooseWaiting();
    });
    EXPECT_EQ(CustomerIdOf(w->edcs), cs);
    EXPECT_EQ(w->lCSQK->text(), QStringLiteral("应收账款：￥75.00"));
    count("save", 2, 0, [&] { w->actSave->trigger(); });
    EXPECT_TRUE(saved());
    // The read it is composed from, then the batch (off the window thread, under its write key) with
    // the balance shown after it read in the same call.
    count("audit", 2, 0, [&] { w->actAudit->trigger(); });
    EXPECT_TRUE(ui.texts().contains(QStringLiteral("本单已被成功审核。")));
    EXPECT_EQ(w->lCSQK->text(), QStringLiteral("应收账款：￥76.50"));
    delete w;
    TfrmSaleBill *again = nullptr;
    count("open a stored note", 1, 0, [&] { again = qobject_cast<TfrmSaleBill *>(OpenDocument(QStringLiteral("TfrmSaleBill"), stored)); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->lines()->productId(1), b);
    EXPECT_EQ(again->edcs->text(), QStringLiteral("张三"));
    EXPECT_EQ(again->lCSQK->text(), QStringLiteral("应收账款：￥76.50"));   // with the note audited above
    EXPECT_EQ(again->sbPanel(0)->text(), QStringLiteral("本单短信通知：1 次"));
    EXPECT_EQ(again->sbPanel(1)->text(), QStringLiteral("本单微信通知：2 次"));
    delete again;
    {
        TfrmRPT_4301 report;
        report.show();
        report.dtpfrom->setDate(QDate(2000, 1, 1));
        report.dtpto->setDate(QDate(2099, 12, 31));
        report.sbsearchClick();   // the templates come once, on the first search
        count("report search", 1, 0, [&] { report.sbsearchClick(); });
        const int rec = int(report.ShownTexts("FCSNAME", 0).indexOf(QStringLiteral("张三")));
        ASSERT_GE(rec, 0);
        ASSERT_TRUE(report.GR(0)->SetRecNo(rec));
        count("report drill-down", 2, 0, [&] { report.TotalDblClick(); });
        EXPECT_TRUE(report.PDETAIL->isVisible());
    }
    // A receipt of 张三, each press its one read and its batch.
    TfrmSaleShoukuan *receipt = nullptr;
    count("new receipt window", 1, 0, [&] {
        receipt = new TfrmSaleShoukuan;
        receipt->setAttribute(Qt::WA_DeleteOnClose, false);
        receipt->show();
    });
    ASSERT_TRUE(receipt);
    ASSERT_FALSE(receipt->edBillNo->text().isEmpty());
    count("receipt: pick a customer", 1, 0, [&] {
        receipt->edcs->setText(QStringLiteral("张三"));
        receipt->merchantBox()->chooseWaiting();
    });
    receipt->edaccount->setEditText(QStringLiteral("现金"));
    receipt->edamount->setText(QStringLiteral("10"));
    count("receipt: save", 2, 0, [&] { receipt->actSave->trigger(); });
    EXPECT_TRUE(ui.texts().contains(QStringLiteral("收款单保存成功。")));
    receipt->edamount->setText(QStringLiteral("6.50"));
    // Five minutes idle, then the user types in the window: both connections his next press takes
    // open while he does (the window thread's handed over by another thread), so the save pays none.
    setKeptConnectionClock(&idleClock);
    g_idleMs += 301000;
    count("receipt: typing after 5 minutes idle", 2, 2, [&] {
        QTest::keyClick(receipt->edmemo, Qt::Key_A);
        EXPECT_TRUE(TAVRIN_WAIT(keptConnectionTrusted(QStringLiteral("127.0.0.1"), proxy.port())));
    });
    count("receipt: save again", 2, 0, [&] { receipt->actSave->trigger(); });
    // Five minutes idle again, and a click on 保存F3 is the user's first act: the button going down
    // opens the write thread's connection (and the window thread's); the press's read and its batch
    // then go on the write thread's, opening none of their own.
    g_idleMs += 301000;
    count("receipt: 保存F3 clicked first after 5 minutes idle", 4, 2, [&] {
        QTest::mouseClick(receipt->spsavebill, Qt::LeftButton);
    });
    setKeptConnectionClock(nullptr);
    // The stored row and the mirror's number, then the batch with the balance shown after it.
    count("receipt: audit", 2, 0, [&] { receipt->actAudit->trigger(); });
    EXPECT_EQ(receipt->lBillStatus->text(), QStringLiteral("已审核"));
    EXPECT_EQ(receipt->lCSQK->text(), QStringLiteral("应收账款：￥70.00"));
    ui.answer(ui::Yes);
    count("receipt: reversal", 2, 0, [&] { receipt->actReverse->trigger(); });
    EXPECT_EQ(receipt->lBillStatus->text(), QStringLiteral("未审核"));
    EXPECT_EQ(receipt->lCSQK->text(), QStringLiteral("应收账款：￥76.50"));
    const QString receiptId = receipt->l_InterID;
    // The number and the handler and salesman lists in one call.
    count("receipt: 新增F2", 1, 0, [&] { receipt->actNew->trigger(); });
    EXPECT_TRUE(receipt->pResult->text().endsWith(QStringLiteral("新增")));
    EXPECT_FALSE(receipt->edBillNo->text().isEmpty());
    delete receipt;
    TfrmSaleShoukuan *storedReceipt = nullptr;
    count("open a stored receipt", 1, 0, [&] {
        storedReceipt = new TfrmSaleShoukuan;
        storedReceipt->setAttribute(Qt::WA_DeleteOnClose, false);
        storedReceipt->l_InterID = receiptId;
        storedReceipt->show();
    });
    EXPECT_TRUE(storedReceipt->pResult->text().endsWith(QStringLiteral("编辑")));
    EXPECT_EQ(storedReceipt->lCSQK->text(), QStringLiteral("应收账款：￥76.50"));
    EXPECT_EQ(storedReceipt->edamount->text(), QStringLiteral("6.5"));
    delete storedReceipt;
    // The quick receipt of the audited note: its reads in one call, then its batch.
    {
        TfrmSaleQuickShoukuanEDIT entry;
        entry.l_NOTEBILLID = stored;
        entry.l_CSID = cs;
        entry.l_CSName = QStringLiteral("张三");
        entry.l_NOTEBillNo = number;
        // The note's open amount, the accounts, the pay styles and the number: one call.
        count("quick receipt: entry window", 1, 0, [&] { entry.show(); });
        QString open;
        {
            const ::tavrin::test::FixtureCalls own;
            ASSERT_TRUE(GetCustomerArrears(number, 11, QStringLiteral("2016-07-20"), open));
        }
        EXPECT_EQ(entry.edamount->text(), open);
        EXPECT_FALSE(entry.edBillNo->text().isEmpty());
        entry.edamount->setText(QStringLiteral("1.50"));
        entry.edaccount->setEditText(QStringLiteral("现金"));
        count("quick receipt: 保存并审核", 2, 0, [&] { entry.spsavebill->click(); });
        EXPECT_TRUE(ui.texts().contains(QStringLiteral("快捷收款成功。"))) << ui.lastText().toStdString();
    }
    {
        // Five minutes idle, and a click on 保存并审核 is the user's first act: the button going down
        // opens the write thread's connection (and the window thread's); the press's read and its
        // batch then go on the write thread's, opening none of their own.
        TfrmSaleQuickShoukuanEDIT entry;
        entry.l_NOTEBILLID = stored;
        entry.l_CSID = cs;
        entry.l_CSName = QStringLiteral("张三");
        entry.l_NOTEBillNo = number;
        count("quick receipt: entry window again", 1, 0, [&] { entry.show(); });
        entry.edamount->setText(QStringLiteral("1.00"));
        entry.edaccount->setEditText(QStringLiteral("现金"));
        setKeptConnectionClock(&idleClock);
        g_idleMs += 301000;
        count("quick receipt: 保存并审核 clicked first after 5 minutes idle", 4, 2, [&] {
            QTest::mouseClick(entry.spsavebill, Qt::LeftButton);
        });
        setKeptConnectionClock(nullptr);
        EXPECT_EQ(ui.texts().count(QStringLiteral("快捷收款成功。")), 2) << ui.lastText().toStdString();
    }
    {
        // The note's open amount, the customer's balance and the history's rows: one call.
        TfrmSaleQuickShoukuan history;
        history.l_SaleInterID = stored;
        history.l_CSID = cs;
        history.l_CSName = QStringLiteral("张三");
        history.l_BillNo = number;
        count("quick receipt: history window", 1, 0, [&] { history.show(); });
        QString open, balance;
        {
            const ::tavrin::test::FixtureCalls own;
            ASSERT_TRUE(GetCustomerArrears(number, 11, QStringLiteral("2016-07-20"), open));
        }
        {
            const ::tavrin::test::FixtureCalls own;
            ASSERT_TRUE(GetCustomerArrears(cs, 5, QStringLiteral("2016-07-20"), balance));
        }
        EXPECT_EQ(history.pCSQK->text(), QStringLiteral("本单未收款：%1；此客户共欠款%2").arg(open, balance));
        EXPECT_GT(history.GR(0)->RecordCount(), 0);
    }
    count("login (the data server's part)", 2, 0, [&] {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_TRUE(DATASRV_UserLogin(QStringLiteral("127.0.0.1"), QString::number(proxy.port()), gSqlDialect, gDBName,
                                      superUser(), passwordHex(), QStringLiteral("pc"), QStringLiteral("127.0.0.1"),
                                      false));
        EXPECT_TRUE(LoadSysParas());
    });

    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
    // The note's save and audit; the receipt's three saves, audit, question and reversal; the quick
    // receipt's two.
    EXPECT_EQ(ui.count(), 10) << ui.texts().join(" / ").toStdString();
    QString table;
    bool same = true;
    for (const Step &s : steps) {
        table += QStringLiteral("%1: %2 calls (expected %3), %4 new connections (expected %5)\n")
                     .arg(QString::fromUtf8(s.name))
                     .arg(s.made)
                     .arg(s.calls)
                     .arg(s.connected)
                     .arg(s.connections);
        same = same && s.made == s.calls && s.connected == s.connections;
    }
    EXPECT_TRUE(same) << table.toStdString();
}

// A clerk's press and search cost the calls an administrator's do: his save right goes with the
// save's reads (a note's and a receipt's), and whether he sees other users' notes with the list's
// opening.
TEST_F(SalesTest, AClerksSaveAndListSearchMakeNoMoreCalls)
{
    const QString others = saveNote(103, cs, {{a, "1", "12.50"}});
    ASSERT_TRUE(LoginAsNewClerk(QStringLiteral("values(94,110210),(94,110211),(94,110411)")));
    TestProxy proxy(ports().data);
    ASSERT_TRUE(proxy.listening());
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    auto calls = [&](const std::function<void()> &step) {
        processEvents();
        EXPECT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));
        const int before = proxy.requests();
        step();
        processEvents();
        EXPECT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));
        return proxy.requests() - before;
    };

    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    setCustomer(w, cs, QStringLiteral("张三"));
    ASSERT_TRUE(type(w, 0, "FBIANMA", QStringLiteral("A001")));
    ASSERT_TRUE(type(w, 0, "FQTY", QStringLiteral("2")));
    // The right, the number and the id in one call; then the batch.
    EXPECT_EQ(calls([&] { w->actSave->trigger(); }), 2);
    ASSERT_TRUE(saved()) << ui.texts().join(" / ").toStdString();
    const QString own = w->l_InterID;
    // Saved again: the right and the stored status in one call; then the batch.
    w->actEdit->trigger();
    ASSERT_TRUE(TAVRIN_WAIT(w->b_IfEdit));
    ASSERT_TRUE(type(w, 0, "FQTY", QStringLiteral("3")));
    EXPECT_EQ(calls([&] { w->actSave->trigger(); }), 2);
    EXPECT_EQ(ui.texts().count(QStringLiteral("发货单保存成功。")), 2) << ui.texts().join(" / ").toStdString();

    // A receipt's save: the right with the number and the id in one call; then the batch.
    TfrmSaleShoukuan receipt;
    receipt.setAttribute(Qt::WA_DeleteOnClose, false);
    receipt.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&receipt)));
    receipt.edcs->setText(QStringLiteral("张三"));
    receipt.merchantBox()->chooseWaiting();
    receipt.edaccount->setEditText(QStringLiteral("现金"));
    receipt.edamount->setText(QStringLiteral("10"));
    EXPECT_EQ(calls([&] { receipt.actSave->trigger(); }), 2);
    EXPECT_TRUE(ui.texts().contains(QStringLiteral("收款单保存成功。"))) << ui.texts().join(" / ").toStdString();

    // Without 110218 he sees only his own notes; the right came with the list's opening.
    Tfrmfahuobillmanagement list;
    EXPECT_EQ(calls([&] { list.show(); }), 1);
    list.dtpfrom->setDate(QDate(2000, 1, 1));
    list.dtpto->setDate(QDate(2099, 12, 31));
    EXPECT_EQ(calls([&] { list.sbsearchClick(); }), 1);
    const QStringList shown = list.ShownTexts(QStringLiteral("FInterID"));
    EXPECT_TRUE(shown.contains(own)) << shown.join(",").toStdString();
    EXPECT_FALSE(shown.contains(others)) << shown.join(",").toStdString();
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
}
