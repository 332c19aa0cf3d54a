// A poor line between the counter and the cloud: the reply of a write cut before its first byte,
// cut halfway through, or held past the read time-out. For each document a user writes (a new
// delivery note, an edit, an audit, a reversal, a purchase bill, a receipt and its audit, the quick
// receipt) the first press shows what was done and stores it once; the second press stores nothing
// more. The table of what the window said and what the data set held goes to the test's output.
#include "SalesFixture.h"

#include "common/BatchGuard.h"
#include "common/Messages.h"
#include "common/Settings.h"
#include "common/UnsettledWrites.h"
#include "common/uniLoader.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingWrite.h"
#include "platform/TimerSeam.h"
#include "finance/uniProcureFukuan.h"
#include "finance/uniSaleShoukuan.h"
#include "platform/ui/ModalSeam.h"
#include "purchasing/RegisterPurchasingWindows.h"
#include "purchasing/uniProcureBill.h"
#include "sales/uniSaleQuickShoukuan.h"
#include "sales/uniSaleQuickShoukuanEDIT.h"
#include "server/Session.h"
#include "server/WriteThreads.h"
#include "support/OtherComputer.h"
#include "support/TestProxy.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::test;

namespace flakylinetest {

using Fault = TestProxy::Fault;

// What marks a press's batch on the line: a save's batch goes alone; an audit or reversal goes with
// the reads of what follows it (the merchant's balance).
const std::string kBatch = "/DATASRV_SET_COMPLEXDATA";
const std::string kStatusBatch = "set FBillStatus=";

const char *faultName(Fault f)
{
    switch (f) {
    case Fault::CutBeforeReply: return "cut before the reply";
    case Fault::CutHalfway: return "cut halfway through the reply";
    case Fault::Hold: return "reply held past the read time-out";
    case Fault::None: break;
    }
    return "none";
}

// One press of a document window: what it does, the text that shows it succeeded, and the figure
// that counts its effect (read on a direct connection).
struct Press {
    Press(QString n, std::function<void()> p, QString s, std::function<QString()> e,
          std::function<void(QString *text)> a = {}, QString o = {})
        : name(std::move(n)), press(std::move(p)), success(std::move(s)), effect(std::move(e)), again(std::move(a)),
          once(std::move(o))
    {
    }
    QString name;
    std::function<void()> press;
    QString success;
    std::function<QString()> effect;
    // The second press (null: the same as the first); it sets *text when there was nothing to press.
    std::function<void(QString *text)> again;
    QString once;   // the effect once the press took effect once
    std::string batch = kBatch;
};

// The line through the test proxy.
class LineFixture : public LineTest {
protected:
    void SetUp() override
    {
        LineTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterPurchasingWindows();
        gSysParas.set(SysPara::jineround, QStringLiteral("#,##0.00"));
        exec("insert into picuslink(FItemID,FParentID,FCSNumber,FCSBianma,FCSName,FCSType,FSQIANKUAN,FHide) "
             "values(90,1,'1.90','HD','华东','供应商',0,0)");
        m_readMs = frmData->DS_DATA_SQLCONN.readTimeoutMs();
    }
    QString arrears(const QString &csId)
    {
        return direct("select FCQIANKUAN from picuslink where FItemID=" + csId);
    }


    // A stored delivery note of 张三 (A 2 x 12.50), audited when asked; opened in a window.
    TfrmSaleBill *storedNote(bool audited)
    {
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
        const QString id = saveNote(103, cs, {{a, "2", "12.50"}});
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_proxy->port()));
        TfrmSaleBill *w = open(id);
        if (w && audited) {
            ui.clear();
            w->spaudit->click();
            EXPECT_EQ(ui.lastText(), QStringLiteral("本单已被成功审核。"));
        }
        return w;
    }

    // The quick receipt window of a stored note of 张三, shown.
    TfrmSaleQuickShoukuan *quickReceiptOf(TfrmSaleBill *note)
    {
        auto *quick = new TfrmSaleQuickShoukuan;
        quick->l_SaleInterID = note->l_InterID;
        quick->l_CSID = cs;
        quick->l_CSName = QStringLiteral("张三");
        quick->l_BillNo = note->storedBillNo();
        quick->show();
        return quick;
    }

    // A new purchase bill of 华东: A001 x 3 at 8.
    static TfrmProcureBill *filledPurchaseBill()
    {
        auto *bill = qobject_cast<TfrmProcureBill *>(OpenDocument(QStringLiteral("TfrmProcureBill"), QStringLiteral("0")));
        if (!bill)
            return nullptr;
        bill->edcs->setText(QStringLiteral("华东"));
        SetCustomerId(bill->edcs, QStringLiteral("90"));
        const auto put = [bill](const char *field, const char *text) {
            return bill->advgrid->commitCell(0, bill->lines()->column(QString::fromLatin1(field)), QString::fromLatin1(text));
        };
        EXPECT_TRUE(put("FBIANMA", "A001") && put("FQTY", "3") && put("FPRICE", "8"));
        return bill;
    }
    // A press whose reply the proxy holds: only while it runs does the read time-out end a call
    // after 600 ms (a held reply outlasts it); every other call keeps the program's time-out. The
    // held call ends as its time-out would, as soon as its reply is held.
    void held(Fault fault, const std::function<void()> &press)
    {
        if (fault != Fault::Hold) {
            press();
            return;
        }
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), 600);
        m_proxy->endHeldWaits(true);
        press();
        m_proxy->endHeldWaits(false);
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), m_readMs);
    }

    int m_readMs = 0;
};

class FlakyLine : public LineFixture, public ::testing::WithParamInterface<Fault> {};

TEST_P(FlakyLine, EveryPressStoresOnceAndTheWindowTellsWhatWasDone)
{
    const Fault fault = GetParam();
    QList<Press> presses;

    TfrmSaleBill *note = filledNote();
    ASSERT_TRUE(note);
    presses << Press{"new delivery note", [note] { note->actSave->trigger(); }, "发货单保存成功。",
                     [this] { return direct("select count(*)||'/'||IfNull(sum(e.FQTY),0) from cqStockBill b join "
                                            "cqStockBillEntry e on e.FInterID=b.FInterID where b.FType=103"); }};

    TfrmSaleBill *edited = storedNote(false);
    ASSERT_TRUE(edited);
    const QString editedId = edited->l_InterID;
    presses << Press{"edit of a stored note",
                     [this, edited] {
                         edited->actEdit->trigger();
                         type(edited, 0, "FQTY", QStringLiteral("5"));
                         edited->actSave->trigger();
                     },
                     "发货单保存成功。",
                     [this, editedId] {
                         return direct("select count(*)||'/'||sum(FQTY) from cqStockBillEntry where FInterID=" + editedId) + " "
                                + direct("select count(*) from cqStockBill where FType=103");
                     },
                     [edited](QString *) { edited->actSave->trigger(); }};

    TfrmSaleBill *toAudit = storedNote(false);
    ASSERT_TRUE(toAudit);
    presses << Press{"audit", [toAudit] { toAudit->spaudit->click(); }, "本单已被成功审核。", [this] {
                         return direct(QString("select FStockQty from cqproduct where FModelID=%1").arg(a)) + " " + arrears(cs);
                     }};
    presses.last().batch = kStatusBatch;

    TfrmSaleBill *toReverse = storedNote(true);
    ASSERT_TRUE(toReverse);
    presses << Press{"reversal",
                     [this, toReverse] {
                         ui.answer(ui::Yes);
                         toReverse->actReverse->trigger();
                     },
                     "本单反审核成功。", [this] {
                         return direct(QString("select FStockQty from cqproduct where FModelID=%1").arg(a)) + " " + arrears(cs);
                     }};
    presses.last().batch = kStatusBatch;

    TfrmProcureBill *bill = filledPurchaseBill();
    ASSERT_TRUE(bill);
    presses << Press{"new purchase bill", [bill] { bill->spsavebill->click(); }, "进货单保存成功。",
                     [this] { return direct("select count(*) from cqStockBill where FType=112"); }};

    TfrmSaleShoukuan *receipt = filledReceipt();
    presses << Press{"receipt", [receipt] { receipt->spsavebill->click(); }, "收款单保存成功。",
                     [this] { return direct("select count(*)||'/'||IfNull(sum(FAmount),0) from cqsaleshoukuan"); }};
    presses << Press{"audit of the receipt", [receipt] { receipt->spaudit->click(); }, "本单已被成功审核。", [this] {
                         return direct("select group_concat(FBillStatus) from cqsaleshoukuan") + " " + arrears(cs) + " "
                                + direct("select FBalance from cqcwaccount where FItemID=5");
                     }};
    presses.last().batch = kStatusBatch;

    // The quick receipt of an audited note: 保存并审核 of 1.50 in its entry.
    TfrmSaleBill *paid = storedNote(true);
    ASSERT_TRUE(paid);
    auto *quick = quickReceiptOf(paid);
    // 保存并审核 pressed again while the entry is still open (it stays open after a failure).
    auto quickPress = std::make_shared<std::function<void(QString *)>>();
    *quickPress = [quick](QString *text) {
        bool open = false;
        ui::ScopedModalDriver driver([&open](QDialog *d) {
            auto *e = qobject_cast<TfrmQuickMoneyEntry *>(d);
            if (!e)
                return 0;
            e->edamount->setText(QStringLiteral("1.50"));
            e->spsavebill->click();
            open = e->result() != QDialog::Accepted;
            if (open)
                e->spsavebill->click();   // the user presses again
            return e->result();
        });
        quick->btnsaveclauses->click();
        if (text && !open)
            *text = QStringLiteral("(the entry closed: nothing to press again)");
    };
    presses << Press{"quick receipt (保存并审核)", [quickPress] { (*quickPress)(nullptr); }, "快捷收款成功。",
                     [this] { return arrears(cs) + " " + direct("select count(*) from cqsaleshoukuan"); },
                     [](QString *text) { *text = QStringLiteral("(the entry closed: nothing to press again)"); }};

    // What each press leaves when it took effect once (stock and arrears as the fixture has them).
    const QStringList once{"5/10", "1/5 5", "94 83", "96 58", "1", "1/2", "已审核 56 2", "54.5 2"};
    ASSERT_EQ(presses.size(), once.size());
    for (int i = 0; i < presses.size(); ++i)
        presses[i].once = once[i];
    std::cout << "\n" << faultName(fault) << "\n";
    std::cout << "| press | first press: window says | data set | second press: window says | data set |\n";
    for (Press &p : presses) {
        SCOPED_TRACE(p.name.toStdString());
        const QString before = p.effect();
        ui.clear();
        m_proxy->arm(fault, p.batch);
        held(fault, p.press);
        EXPECT_TRUE(m_proxy->faulted()) << "the fault did not meet the write";
        m_proxy->release();
        const QString first = p.effect();
        const QString said = ui.texts().join(" / ");
        EXPECT_TRUE(ui.texts().contains(p.success)) << said.toStdString();
        EXPECT_EQ(first, p.once) << "from " << before.toStdString();

        ui.clear();
        m_proxy->arm(Fault::None, std::string());
        ui.answer(ui::Yes);   // a question of the second press is answered Yes
        QString nothing;
        if (p.again)
            p.again(&nothing);
        else
            p.press();
        const QString second = p.effect();
        const QString said2 = nothing.isEmpty() ? ui.texts().join(" / ") : nothing;
        EXPECT_EQ(second, first) << "the second press stored again";
        std::cout << "| " << p.name.toStdString() << " | " << said.toStdString() << " | " << before.toStdString()
                  << " -> " << first.toStdString() << " | " << said2.toStdString() << " | " << second.toStdString()
                  << " |\n";
    }
    // The audit's balance came with its batch, or was read again once the batch was asked after.
    EXPECT_EQ(toAudit->lCSQK->text(), QStringLiteral("应收账款：￥83.00"));
    EXPECT_EQ(receipt->lCSQK->text(), QStringLiteral("应收账款：￥56.00"));
    EXPECT_EQ(receipt->lBillStatus->text(), QStringLiteral("已审核"));
    delete receipt;
    delete quick;
    delete bill;
}

INSTANTIATE_TEST_SUITE_P(Faults, FlakyLine, ::testing::Values(Fault::CutBeforeReply, Fault::CutHalfway, Fault::Hold));

} // namespace flakylinetest

namespace flakylinetest {

// The window while a slow line holds the answer of its save.
class WaitingWindow : public FlakyLine {
protected:
    void SetUp() override
    {
        FlakyLine::SetUp();
        m_inline = WaitingWriteInlineMs();
        SetWaitingWriteInlineMs(100);
        timers::setOverride(QStringLiteral("writenote"), 0);
    }
    void TearDown() override
    {
        SetWaitingWriteInlineMs(m_inline);
        timers::clearOverrides();
        FlakyLine::TearDown();
    }
    // A new note of 张三 (A001 x 2), its lookups waited for as in the other tests.
    QPointer<TfrmSaleBill> typedNote()
    {
        SetWaitingWriteInlineMs(m_inline);
        QPointer<TfrmSaleBill> w = filledNote();
        SetWaitingWriteInlineMs(100);
        return w;
    }
    int m_inline = 0;
};

// The press returns at once; the window keeps painting, shows a busy cursor and "正在保存… N 秒",
// starts no second save, asks before a close and closes only after the answer; the answer then shows
// what was done.
TEST_F(WaitingWindow, AHeldSaveKeepsTheWindowPaintingAndShowsThatItWaits)
{
    QPointer<TfrmSaleBill> w = typedNote();
    ASSERT_TRUE(w);
    ui.clear();
    m_proxy->arm(Fault::Hold, "/DATASRV_SET_COMPLEXDATA");
    w->actSave->trigger();   // returns while the answer is held
    ASSERT_TRUE(TAVRIN_WAIT(m_proxy->holding()));
    EXPECT_TRUE(WaitingWriteRunning(w));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("/").toStdString();
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteNote(w)));
    auto *note = qobject_cast<QLabel *>(WaitingWriteNote(w));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("正在保存… "))) << note->text().toStdString();
    // The window paints meanwhile: its picture shows the note.
    const QImage picture = w->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    const QPoint at = note->geometry().center();
    EXPECT_EQ(picture.pixelColor(note->geometry().topLeft() + QPoint(3, 3)), QColor(0xff, 0xfb, 0xe6)) << at.x();
    if (const QString shot = qEnvironmentVariable("TAVRIN_WAITING_SHOT"); !shot.isEmpty()) {
        w->raise();
        processEvents(10);
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    }

    // A second press (the action, the button, the key) and a close start nothing.
    w->actSave->trigger();
    QTest::mouseClick(w->spsavebill, Qt::LeftButton);
    QTest::keyClick(w, Qt::Key_F3);
    EXPECT_FALSE(w->close());
    processEvents();
    EXPECT_EQ(m_proxy->matched(), 1);
    EXPECT_TRUE(w->isVisible());

    m_proxy->release();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w) || !w));
    // The close asked whether the window is to close once the waiting save was answered (Yes).
    ASSERT_EQ(ui.texts().size(), 2) << ui.texts().join("/").toStdString();
    EXPECT_TRUE(ui.texts().first().contains(QStringLiteral("保存"))) << ui.texts().first().toStdString();
    EXPECT_EQ(ui.texts().last(), QStringLiteral("发货单保存成功。"));
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_EQ(direct("select count(*) from cqStockBill where FType=103"), "1");
    EXPECT_TRUE(TAVRIN_WAIT(!w || !w->isVisible())) << "the close asked while waiting follows";
}

} // namespace flakylinetest

namespace flakylinetest {

// The same for the money documents and the audit: each held press waits with its note and shows
// what was done once its answer came.
TEST_F(WaitingWindow, HeldAuditsAndReceiptsWaitWithTheirNote)
{
    TfrmSaleBill *note = storedNote(false);
    ASSERT_TRUE(note);
    TfrmSaleShoukuan *receipt = filledReceipt();
    struct Case {
        QWidget *window;
        std::function<void()> press;
        QString waiting, done, stored;
        std::function<QString()> effect;
        std::string batch = kBatch;
    } cases[] = {
        {note, [note] { note->spaudit->click(); }, "正在审核…", "本单已被成功审核。", "已审核",
         [this, note] { return direct("select FBillStatus from cqStockBill where FInterID=" + note->l_InterID); },
         kStatusBatch},
        {receipt, [receipt] { receipt->spsavebill->click(); }, "正在保存…", "收款单保存成功。", "1",
         [this] { return direct("select count(*) from cqsaleshoukuan"); }},
        {receipt, [receipt] { receipt->spaudit->click(); }, "正在审核…", "本单已被成功审核。", "已审核",
         [this] { return direct("select FBillStatus from cqsaleshoukuan"); }, kStatusBatch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.done.toStdString() + " " + c.waiting.toStdString());
        ui.clear();
        m_proxy->arm(Fault::Hold, c.batch);
        c.press();
        ASSERT_TRUE(TAVRIN_WAIT(m_proxy->holding()));
        ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteNote(c.window)));
        EXPECT_TRUE(qobject_cast<QLabel *>(WaitingWriteNote(c.window))->text().startsWith(c.waiting));
        EXPECT_TRUE(ui.texts().isEmpty());
        c.press();   // a second press starts nothing
        m_proxy->release();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(c.window)));
        EXPECT_EQ(ui.texts(), QStringList{c.done});
        EXPECT_EQ(m_proxy->matched(), 1);
        EXPECT_EQ(c.effect(), c.stored);
    }
    delete receipt;
}

} // namespace flakylinetest

namespace flakylinetest {

class LineDown : public FlakyLine {
protected:
    // The program quits: the windows' kept writes are asked after in one step, waited for here.
    void quit()
    {
        QWidget main;
        bool left = KeyedWriteRoad::settleAllAtQuit(&main, [&left] { left = true; });
        EXPECT_TRUE(TAVRIN_WAIT(left));
    }
};

// The reply of a write cut, then the line down for a while (the resend and the asking after it both
// fail; also what a cloud killed right after its commit looks like from here): the window says the
// outcome is unknown, never that the write failed, and keeps it. Pressed again once the line is
// back, it sends that write again under its key: stored once, and the window shows it done.
TEST_F(LineDown, AWriteWhoseOutcomeIsUnknownIsKeptAndTheNextPressSettlesIt)
{
    TfrmSaleBill *note = filledNote();
    ASSERT_TRUE(note);
    TfrmSaleBill *edited = storedNote(false);
    TfrmSaleBill *toAudit = storedNote(false);
    TfrmSaleBill *toReverse = storedNote(true);
    ASSERT_TRUE(edited && toAudit && toReverse);
    const QString editedId = edited->l_InterID;
    TfrmProcureBill *bill = filledPurchaseBill();
    ASSERT_TRUE(bill);
    TfrmSaleShoukuan *receipt = filledReceipt();
    auto stockAndArrears = [this] {
        return direct(QString("select FStockQty from cqproduct where FModelID=%1").arg(a)) + " " + arrears(cs);
    };
    struct Case {
        const char *name;
        TfrmBillBase *window;
        std::function<void()> press, again;
        QString action, success;
        std::function<QString()> effect;
        QString once;
        QString status;   // the status the window shows once settled (empty: not checked)
        std::string batch = kBatch;
    } cases[] = {
        {"new delivery note", note, [note] { note->actSave->trigger(); }, {}, "保存", "发货单保存成功。",
         [this] { return direct("select count(*)||'/'||IfNull(sum(e.FQTY),0) from cqStockBill b join "
                                "cqStockBillEntry e on e.FInterID=b.FInterID where b.FType=103"); },
         "4/8", ""},
        {"edit of a stored note", edited,
         [this, edited] {
             edited->actEdit->trigger();
             type(edited, 0, "FQTY", QStringLiteral("5"));
             edited->actSave->trigger();
         },
         [edited] { edited->actSave->trigger(); }, "保存", "发货单保存成功。",
         [this, editedId] { return direct("select count(*)||'/'||sum(FQTY) from cqStockBillEntry where FInterID=" + editedId); },
         "1/5", ""},
        {"audit", toAudit, [toAudit] { toAudit->spaudit->click(); }, {}, "审核", "本单已被成功审核。", stockAndArrears,
         "96 58", "已审核", kStatusBatch},
        {"reversal", toReverse,
         [this, toReverse] {
             ui.answer(ui::Yes);
             toReverse->actReverse->trigger();
         },
         [toReverse] { toReverse->actReverse->trigger(); }, "反审", "本单反审核成功。", stockAndArrears, "98 33", "未审核",
         kStatusBatch},
        {"new purchase bill", bill, [bill] { bill->spsavebill->click(); }, {}, "保存", "进货单保存成功。",
         [this] { return direct("select count(*) from cqStockBill where FType=112"); }, "1", ""},
        {"receipt", receipt, [receipt] { receipt->spsavebill->click(); }, {}, "保存", "收款单保存成功。",
         [this] { return direct("select count(*)||'/'||IfNull(sum(FAmount),0) from cqsaleshoukuan"); }, "1/2", ""},
        {"audit of the receipt", receipt, [receipt] { receipt->spaudit->click(); }, {}, "审核", "本单已被成功审核。",
         [this] { return direct("select group_concat(FBillStatus) from cqsaleshoukuan") + " "
                         + direct("select FBalance from cqcwaccount where FItemID=5"); },
         "已审核 2", "已审核", kStatusBatch},
        {"reversal of the receipt", receipt,
         [this, receipt] {
             ui.answer(ui::Yes);
             receipt->actReverse->trigger();
         },
         [receipt] { receipt->actReverse->trigger(); }, "反审", "本单反审核成功。",
         [this] { return direct("select group_concat(FBillStatus) from cqsaleshoukuan") + " "
                         + direct("select FBalance from cqcwaccount where FItemID=5"); },
         "未审核 0", "未审核", kStatusBatch},
    };
    std::cout << "\n| press | lost, line down: window says | data set | line back, pressed again: window says | data set |\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = c.effect();
        const QString shownBefore = c.window->lBillStatus->text();
        ui.clear();
        m_proxy->arm(Fault::CutBeforeReply, c.batch, true);
        c.press();
        EXPECT_TRUE(m_proxy->faulted()) << "the fault did not meet the write";
        const QString said = ui.texts().join(" / ");
        EXPECT_EQ(ui.texts().last(), msg::UnknownOutcomeText(c.action)) << said.toStdString();
        EXPECT_FALSE(said.contains("请稍后再试")) << said.toStdString();
        const QString first = c.effect();
        EXPECT_EQ(first, c.once) << "the write was stored as it went; from " << before.toStdString();
        EXPECT_EQ(c.window->lBillStatus->text(), shownBefore) << "nothing shown as done before it is known";

        m_proxy->setDown(false);
        m_proxy->arm(Fault::None, c.batch);
        ui.clear();
        c.again ? c.again() : c.press();
        const QString said2 = ui.texts().join(" / ");
        EXPECT_EQ(ui.texts(), QStringList{c.success}) << said2.toStdString();
        EXPECT_EQ(m_proxy->matched(), 1) << "the kept write sent again, nothing else";
        EXPECT_EQ(c.effect(), first) << "stored once";
        if (!c.status.isEmpty()) {
            EXPECT_EQ(c.window->lBillStatus->text(), c.status);
        }
        std::cout << "| " << c.name << " | " << said.toStdString() << " | " << before.toStdString() << " -> "
                  << first.toStdString() << " | " << said2.toStdString() << " | " << c.effect().toStdString() << " |\n";
    }
    delete bill;
    delete receipt;
}

// The quick receipt's 保存并审核 whose outcome is unknown: the entry stays open, says so, and its next
// press sends the same batch again (the receipt, its effects and the note's paid mark): one receipt,
// one credit, the note marked paid. Closed instead, the entry asks after it, and keeps it for the
// next login while it cannot.
TEST_F(LineDown, TheQuickReceiptKeepsItsBatchAndTheNextPressStoresItOnce)
{
    TfrmSaleBill *paid = storedNote(true);
    ASSERT_TRUE(paid);
    auto *quick = quickReceiptOf(paid);
    const QString arrearsBefore = arrears(cs);
    QStringList first, second;
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *e = qobject_cast<TfrmQuickMoneyEntry *>(d);
            if (!e)
                return 0;
            e->edamount->setText(QStringLiteral("25"));
            ui.clear();
            m_proxy->arm(Fault::CutBeforeReply, "/DATASRV_SET_COMPLEXDATA", true);
            e->spsavebill->click();
            first = ui.texts();
            EXPECT_NE(e->result(), QDialog::Accepted);
            m_proxy->setDown(false);
            m_proxy->arm(Fault::None, "/DATASRV_SET_COMPLEXDATA");
            ui.clear();
            e->spsavebill->click();
            second = ui.texts();
            return e->result();
        });
        quick->btnsaveclauses->click();
    }
    EXPECT_EQ(first, QStringList{msg::UnknownOutcomeText("保存")});
    EXPECT_EQ(second, QStringList{"快捷收款成功。"});
    EXPECT_EQ(m_proxy->matched(), 1);
    EXPECT_EQ(direct("select count(*) from cqsaleshoukuan"), "1");
    EXPECT_DOUBLE_EQ(arrears(cs).toDouble(), arrearsBefore.toDouble() - 25);
    EXPECT_EQ(direct("select FSHFLAG from cqStockBill where FInterID=" + paid->l_InterID), "已收款");
    delete quick;

    // Closed while the line is still down: asked after, kept, and settled at the next login.
    TfrmSaleBill *other = storedNote(true);
    ASSERT_TRUE(other);
    auto *quick2 = quickReceiptOf(other);
    QString number;
    QStringList closing;
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *e = qobject_cast<TfrmQuickMoneyEntry *>(d);
            if (!e)
                return 0;
            e->edamount->setText(QStringLiteral("25"));
            m_proxy->arm(Fault::CutBeforeReply, "/DATASRV_SET_COMPLEXDATA", true);
            e->spsavebill->click();
            number = e->edBillNo->text();
            ui.clear();
            e->spclose->click();
            closing = ui.texts();
            return e->result();
        });
        quick2->btnsaveclauses->click();
    }
    m_proxy->setDown(false);
    EXPECT_EQ(closing, QStringList{"仍无法确认本单是否已保存；下次登录时系统将自动确认，并告诉您结果。"});
    EXPECT_EQ(number, "新单") << "no number before the answer names one";
    EXPECT_EQ(SettleKeptWrites(), QStringList{"快捷收款 新单 的保存：已完成，单号 "
                                              + direct("select FBillNo from cqsaleshoukuan order by FInterID desc limit 1") + "。"});
    EXPECT_TRUE(KeptWrites().isEmpty());
    EXPECT_EQ(direct("select count(*) from cqsaleshoukuan"), "2");
    delete quick2;
}

// Closed while the line is still down (the window itself, or the program quitting), the window asks
// after its write, cannot, and keeps it in the data folder; the next login asks after it and says
// what became of it. Nothing is stored twice.
TEST_F(LineDown, AWriteStillUnknownAtCloseIsSettledAtTheNextLogin)
{
    auto unknownNewNote = [this]() -> QPointer<TfrmSaleBill> {
        QPointer<TfrmSaleBill> note = open();
        EXPECT_TRUE(note);
        if (!note)
            return note;
        setCustomer(note, cs, QStringLiteral("张三"));
        EXPECT_TRUE(type(note, 0, "FBIANMA", QStringLiteral("A001")));
        EXPECT_TRUE(type(note, 0, "FQTY", QStringLiteral("2")));
        ui.clear();
        m_proxy->arm(Fault::CutBeforeReply, "/DATASRV_SET_COMPLEXDATA", true);
        note->actSave->trigger();
        EXPECT_EQ(ui.lastText(), msg::UnknownOutcomeText("保存"));
        m_proxy->setDown(false);
        return note;
    };
    const QString kept = QStringLiteral("仍无法确认本单是否已保存；下次登录时系统将自动确认，并告诉您结果。");
    QPointer<TfrmSaleBill> closed = unknownNewNote(), left = unknownNewNote();
    ASSERT_TRUE(closed && left);
    EXPECT_EQ(closed->edBillNo->text(), "新单");
    EXPECT_EQ(left->edBillNo->text(), "新单");
    m_proxy->setDown(true);
    ui.clear();
    closed->close();
    EXPECT_EQ(ui.texts(), QStringList{kept});
    ui.clear();
    quit();
    EXPECT_EQ(ui.texts(), QStringList{kept});
    ASSERT_EQ(KeptWrites().size(), 2);
    EXPECT_EQ(KeptWrites().front().what, "发货单 新单 的保存");
    EXPECT_TRUE(SettleKeptWrites().isEmpty()) << "the line is still down: kept";
    EXPECT_EQ(KeptWrites().size(), 2);

    m_proxy->setDown(false);
    const QString numbers = direct("select group_concat(FBillNo) from (select FBillNo from cqStockBill where FType=103 "
                                   "order by FInterID)");
    const QString first = numbers.section(',', 0, 0), second = numbers.section(',', 1, 1);
    EXPECT_EQ(SettleKeptWrites(), QStringList({"发货单 新单 的保存：已完成，单号 " + first + "。",
                                               "发货单 新单 的保存：已完成，单号 " + second + "。"}));
    EXPECT_TRUE(KeptWrites().isEmpty());
    EXPECT_EQ(direct("select count(*) from cqStockBill where FBillNo in ('" + first + "','" + second + "')"), "2");
    ui.clear();
    quit();
    EXPECT_TRUE(ui.texts().isEmpty()) << "asked after once";

    // Kept longer than the server keeps its keys, a write can no longer be asked after (asking would
    // only fence it): the login says to look it up.
    QFile file(DataFolder() + "unsettled-writes.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString(R"([{"dataSet":"%1","key":"k-old","what":"发货单 X1 的保存","time":%2}])")
                   .arg(gDBName).arg(QDateTime::currentSecsSinceEpoch() - 2 * 86400).toUtf8());
    file.close();
    EXPECT_EQ(SettleKeptWrites(), QStringList{"发货单 X1 的保存：已无法确认，请在单据列表中查看是否已完成。"});
    EXPECT_TRUE(KeptWrites().isEmpty());
}

} // namespace flakylinetest

namespace flakylinetest {

class LostRefusalReply : public FlakyLine {};

// A press refused by its guard (another computer saved the note meanwhile) whose reply is held past
// the read time-out: the refusal is kept under its key, so asking after it tells its reason (never
// "nothing arrived", never a failure to try later); nothing is stored. A refused save is told the
// same at its next press; a refused audit shows the stored note, which the next press audits.
TEST_F(LostRefusalReply, ARefusedBatchAskedAfterShowsItsReason)
{
    struct Case {
        const char *name;
        std::function<void(TfrmSaleBill *)> press;
        std::string batch;
        QString refusal;     // what the refused press says
        QString nextPress;   // what the next press says
        QString stored;      // status and quantity after the next press
    } cases[] = {
        {"audit", [](TfrmSaleBill *w) { w->spaudit->click(); }, kStatusBatch, msg::ChangedElsewhereOnPressText("审核"),
         QStringLiteral("本单已被成功审核。"), QStringLiteral("已审核/2")},
        {"edit",
         [](TfrmSaleBill *w) {
             if (!w->b_IfEdit) {
                 w->actEdit->trigger();
                 type(w, 0, "FQTY", QStringLiteral("5"));
             }
             w->actSave->trigger();
         },
         kBatch, ChangedElsewhereText(), ChangedElsewhereText(), QStringLiteral("未审核/2")},
    };
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), superUser(), passwordHex()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmSaleBill *w = storedNote(false);
        ASSERT_TRUE(w);
        const QString save = "update cqStockBill set FVersion=IfNull(FVersion,0)+1 where FInterID=" + w->l_InterID;
        if (c.batch == kStatusBatch) {
            // The audit's read sees the save count it shows: the other computer's save comes between
            // that read and the batch.
            m_proxy->beforeForwarding(QString::fromStdString(kStatusBatch), [other, save] { other.run(save); });
        } else {
            exec(save);
        }
        ui.clear();
        m_proxy->arm(Fault::Hold, c.batch);
        held(Fault::Hold, [&] { c.press(w); });
        EXPECT_TRUE(m_proxy->faulted()) << "the fault did not meet the batch";
        m_proxy->release();
        const QString said = ui.texts().join(" / ");
        EXPECT_TRUE(said.contains(c.refusal)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("未能送达"))) << said.toStdString();
        EXPECT_FALSE(said.contains("请稍后再试")) << said.toStdString();
        EXPECT_NE(w->lBillStatus->text(), QStringLiteral("已审核"));

        m_proxy->arm(Fault::None, std::string());
        ui.clear();
        c.press(w);
        EXPECT_TRUE(ui.texts().join(" / ").contains(c.nextPress)) << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(direct("select FBillStatus||'/'||(select sum(FQTY) from cqStockBillEntry e where e.FInterID=b.FInterID) "
                         "from cqStockBill b where FInterID=" + w->l_InterID),
                  c.stored);
        w->close();
        processEvents();
    }
}

} // namespace flakylinetest

namespace flakylinetest {

// A write whose reply was lost while the line stays down: until its outcome is known the window
// shows the document as it was sent (nothing can be changed, a note says why), and the write is in
// the data folder at once. The next press settles it first; what the window then shows as stored is
// what the data set holds, and the change the user meant goes as an edit of the stored document.
class UnknownOutcome : public FlakyLine {
protected:
    void loseNext(const std::string &batch)
    {
        ui.clear();
        m_proxy->arm(Fault::CutBeforeReply, batch, true);
    }
    void lineBack()
    {
        m_proxy->setDown(false);
        m_proxy->arm(Fault::None, std::string());
        ui.clear();
    }
    static QString num(const QString &text) { return text.isEmpty() ? text : QString::number(text.toDouble()); }
    // The lines as the grid shows them (a typed code counts, resolved or not): "code x qty".
    static QString shownLines(TfrmSaleBill *w)
    {
        QStringList out;
        for (int r = 0; r < w->lines()->rowCount(); ++r)
            if (const QString code = cellOf(w, r, "FBIANMA").trimmed(); !code.isEmpty())
                out << code + "x" + num(cellOf(w, r, "FQTY"));
        return out.join(',');
    }
    QString storedLines(const QString &id)
    {
        const QString rows = direct("select IfNull(group_concat(c||'x'||q),'') from (select p.FCPBianma c,e.FQTY q "
                                    "from cqStockBillEntry e join cqproduct p on p.FModelID=e.FModelID where e.FInterID="
                                    + id + " order by e.FEntryID)");
        QStringList out;
        for (const QString &line : rows.split(',', Qt::SkipEmptyParts))
            out << line.section('x', 0, 0) + "x" + num(line.section('x', 1));
        return out.join(',');
    }
    QString storedStatus(const QString &id) { return direct("select FBillStatus from cqStockBill where FInterID=" + id); }
    // The second line the user wants: B002 x 3 (a saved note keeps no empty row: one is added, as
    // 增加行 does, where the window takes it).
    static bool addLine(TfrmSaleBill *w)
    {
        if (w->b_IfEdit && w->lines()->rowCount() < 2)
            w->lines()->appendRow();
        return type(w, 1, "FBIANMA", QStringLiteral("B002")) && type(w, 1, "FQTY", QStringLiteral("3"));
    }
    static bool retype(QLineEdit *box, const QString &text)
    {
        const QString before = box->text();
        box->selectAll();
        QTest::keyClicks(box, text);
        return box->text() != before;
    }
};

TEST_F(UnknownOutcome, TheWindowShowsAsStoredOnlyWhatIsStored)
{
    // What one case saw.
    struct Seen {
        QStringList lost, next, after;   // what the lost press, the next press and the user's own press said
        bool changed = true;             // the change he tried while the outcome was unknown took
        bool noted = false;              // the window said why it cannot be changed
        QString shown, stored;           // as the window shows it stored, and as the data set holds it
        QString shownAfter, storedAfter; // the same once his own press went through
        QString documents;               // documents of its number in the data set
    };
    struct Case {
        const char *name;
        QString action;         // of the lost write
        QStringList next;       // what the next press says
        QStringList after;      // what the user's own press then says (empty: none made)
        std::function<Seen()> run;
    };
    const Case cases[] = {
        {"note with a line added, then 保存", "保存", {"发货单保存成功。"}, {"发货单保存成功。"}, [this] {
             Seen s;
             TfrmSaleBill *w = filledNote();
             loseNext(kBatch);
             w->actSave->trigger();
             s.lost = ui.texts();
             s.changed = addLine(w);
             s.noted = !w->unsettledNote()->isHidden();
             lineBack();
             w->actSave->trigger();
             s.next = ui.texts();
             s.shown = shownLines(w);
             s.stored = storedLines(w->l_InterID);
             s.documents = direct("select count(*) from cqStockBill where FBillNo='" + w->storedBillNo() + "'");
             ui.clear();
             w->actEdit->trigger();
             EXPECT_TRUE(addLine(w));
             w->actSave->trigger();
             s.after = ui.texts();
             s.shownAfter = shownLines(w);
             s.storedAfter = storedLines(w->l_InterID);
             return s;
         }},
        {"receipt with its amount corrected, then 保存", "保存", {"收款单保存成功。"}, {"收款单保存成功。"}, [this] {
             Seen s;
             std::unique_ptr<TfrmSaleShoukuan> r(filledReceipt());
             auto stored = [&] {
                 return num(direct("select IfNull(group_concat(FAmount),'') from cqsaleshoukuan where FBillNo='"
                                   + r->edBillNo->text() + "'"));
             };
             loseNext(kBatch);
             r->spsavebill->click();
             s.lost = ui.texts();
             s.changed = retype(r->edamount, QStringLiteral("3"));
             s.noted = !r->unsettledNote()->isHidden();
             lineBack();
             r->spsavebill->click();
             s.next = ui.texts();
             s.shown = num(r->edamount->text());
             s.stored = stored();
             s.documents = direct("select count(*) from cqsaleshoukuan where FBillNo='" + r->edBillNo->text() + "'");
             ui.clear();
             EXPECT_TRUE(retype(r->edamount, QStringLiteral("3")));
             r->spsavebill->click();
             s.after = ui.texts();
             s.shownAfter = num(r->edamount->text());
             s.storedAfter = stored();
             return s;
         }},
        {"quick receipt with its amount corrected, then 保存并审核", "保存", {"快捷收款成功。"}, {}, [this] {
             Seen s;
             TfrmSaleBill *paid = storedNote(true);
             std::unique_ptr<TfrmSaleQuickShoukuan> quick(quickReceiptOf(paid));
             QString number;
             ui::ScopedModalDriver driver([&](QDialog *d) {
                 auto *e = qobject_cast<TfrmQuickMoneyEntry *>(d);
                 if (!e)
                     return 0;
                 e->edamount->setText(QStringLiteral("1.50"));
                 loseNext(kBatch);
                 e->spsavebill->click();
                 s.lost = ui.texts();
                 s.changed = retype(e->edamount, QStringLiteral("1.00"));
                 s.noted = !e->lUnsettled->isHidden();
                 lineBack();
                 e->spsavebill->click();
                 s.next = ui.texts();
                 s.shown = e->result() == QDialog::Accepted ? num(e->edamount->text()) : QString();
                 number = e->edBillNo->text();
                 return e->result();
             });
             quick->btnsaveclauses->click();
             s.stored = num(direct("select IfNull(group_concat(FAmount),'') from cqsaleshoukuan where FBillNo='" + number + "'"));
             s.documents = direct("select count(*) from cqsaleshoukuan where FBillNo='" + number + "'");
             return s;
         }},
        {"reversal, then 编辑", "反审", {"本单反审核成功。", KeyedWriteRoad::pressAgainText("编辑")}, {"发货单保存成功。"},
         [this] {
             Seen s;
             TfrmSaleBill *w = storedNote(true);
             loseNext(kStatusBatch);
             ui.answer(ui::Yes);
             w->actReverse->trigger();
             s.lost = ui.texts();
             s.changed = addLine(w);
             s.noted = !w->unsettledNote()->isHidden();
             lineBack();
             w->actEdit->trigger();
             s.next = ui.texts();
             s.shown = shownLines(w) + " " + w->lBillStatus->text() + (w->b_IfEdit ? " editing" : "");
             s.stored = storedLines(w->l_InterID) + " " + storedStatus(w->l_InterID);
             s.documents = direct("select count(*) from cqStockBill where FBillNo='" + w->storedBillNo() + "'");
             ui.clear();
             w->actEdit->trigger();
             EXPECT_TRUE(addLine(w));
             w->actSave->trigger();
             s.after = ui.texts();
             s.shownAfter = shownLines(w);
             s.storedAfter = storedLines(w->l_InterID);
             return s;
         }},
        {"save, then 审核", "保存", {"发货单保存成功。", KeyedWriteRoad::pressAgainText("审核")}, {"本单已被成功审核。"}, [this] {
             Seen s;
             TfrmSaleBill *w = filledNote();
             loseNext(kBatch);
             w->actSave->trigger();
             s.lost = ui.texts();
             s.changed = addLine(w);
             s.noted = !w->unsettledNote()->isHidden();
             lineBack();
             w->spaudit->click();
             s.next = ui.texts();
             // Shown as audited only when it is.
             s.shown = shownLines(w) + (w->lBillStatus->text() == "已审核" ? " 已审核" : "");
             s.stored = storedLines(w->l_InterID) + (storedStatus(w->l_InterID) == "已审核" ? " 已审核" : "");
             s.documents = direct("select count(*) from cqStockBill where FBillNo='" + w->storedBillNo() + "'");
             ui.clear();
             w->spaudit->click();
             s.after = ui.texts();
             s.shownAfter = w->lBillStatus->text();
             s.storedAfter = storedStatus(w->l_InterID);
             return s;
         }},
    };
    std::cout << "\n| after an unknown outcome | next press says | shown as stored | data set |\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Seen s = c.run();
        ASSERT_FALSE(s.lost.isEmpty());
        EXPECT_EQ(s.lost.last(), msg::UnknownOutcomeText(c.action));
        EXPECT_FALSE(s.changed) << "the window took a change while the outcome was unknown";
        EXPECT_TRUE(s.noted);
        EXPECT_EQ(s.next, c.next) << s.next.join(" / ").toStdString();
        EXPECT_FALSE(s.shown.isEmpty());
        EXPECT_EQ(s.shown, s.stored);
        EXPECT_EQ(s.documents, "1");
        EXPECT_TRUE(KeptWrites().isEmpty()) << "settled, it leaves the data folder";
        if (!c.after.isEmpty()) {
            EXPECT_EQ(s.after, c.after) << s.after.join(" / ").toStdString();
            EXPECT_EQ(s.shownAfter, s.storedAfter);
            EXPECT_NE(s.storedAfter, s.stored) << "the user's own press took effect";
        }
        std::cout << "| " << c.name << " | " << s.next.join(" / ").toStdString() << " | " << s.shown.toStdString()
                  << " | " << s.stored.toStdString() << " |\n";
    }
}

// The outcome is in the data folder (0600) from the moment it became unknown: a program ended
// before the retry (the window gone without its close) has it settled at the next login, and the
// document is stored once. Another computer stored the number read ahead just before the batch
// ran, so the batch drew the next one: while the outcome is unknown nothing names a number, and the
// login names the one drawn.
TEST_F(UnknownOutcome, AProgramEndedBeforeTheRetryHasItSettledAtTheNextLogin)
{
    QPointer<TfrmSaleBill> w = filledNote();
    ASSERT_TRUE(w);
    const QString readAhead = w->edBillNo->text();
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), superUser(), passwordHex()));
    m_proxy->beforeForwarding("writeanswer(", [other, readAhead, cs = cs] {
        other.run("insert into cqStockBill(FType,FBillNo,FDate,FCSID) values(103,'" + readAhead + "','2026-12-15'," + cs + ")");
    });
    loseNext(kBatch);
    w->actSave->trigger();
    ASSERT_EQ(ui.lastText(), msg::UnknownOutcomeText("保存"));
    EXPECT_EQ(w->edBillNo->text(), "新单") << "the number read ahead is another computer's now";
    EXPECT_EQ(KeyedWriteRoad::keptWrites(), QStringList{"发货单 新单 的保存"});
    const QString path = DataFolder() + "unsettled-writes.json";
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0) << "kept as it became unknown";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(KeptWrites().size(), 1);
    EXPECT_EQ(KeptWrites().front().what, "发货单 新单 的保存");

    delete w.data();   // killed: no close, nothing asked after
    m_proxy->setDown(false);
    const QString drawn = direct("select FBillNo from cqStockBill where FType=103 order by FInterID desc limit 1");
    EXPECT_NE(drawn, readAhead);
    EXPECT_EQ(SettleKeptWrites(), QStringList{"发货单 新单 的保存：已完成，单号 " + drawn + "。"});
    EXPECT_TRUE(KeptWrites().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(direct("select count(*) from cqStockBill where FBillNo in ('" + readAhead + "','" + drawn + "')"), "2");
}

} // namespace flakylinetest

namespace flakylinetest {

// How the resend of a kept write fails: the data port refuses it, its reply is held past the read
// time-out, its reply is cut (the asking after it failing too each time), or two presses while the
// port refuses.
enum class Resend { Refused, TimedOut, Cut, TwoPressesRefused };

const char *resendName(Resend r)
{
    switch (r) {
    case Resend::Refused: return "resend refused";
    case Resend::TimedOut: return "resend timed out";
    case Resend::Cut: return "resend cut";
    case Resend::TwoPressesRefused: return "two presses while refused";
    }
    return "";
}

// An outcome is known only from the server: a kept write whose resend fails in any way stays
// unknown (the window locked, the write kept in the data folder, the box saying so); once the line
// is back one press stores it once and the window shows what is stored.
class RefusingLine : public LineFixture {
protected:
    void SetUp() override
    {
        LineFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_refusing = std::make_unique<TestProxy>(ports().data);
        m_refusing->stop();   // its port now refuses every connection
    }
    void pointAt(int port) { frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(port)); }

    // The press that sends the kept write again meets the fault.
    void failResend(Resend r, const std::function<void()> &press, const std::string &batch)
    {
        switch (r) {
        case Resend::Refused:
        case Resend::TwoPressesRefused:
            pointAt(m_refusing->port());
            press();
            if (r == Resend::TwoPressesRefused)
                press();
            pointAt(m_proxy->port());
            break;
        case Resend::TimedOut:
            m_proxy->setDown(false);
            m_proxy->arm(Fault::Hold, batch, true);
            held(Fault::Hold, press);
            EXPECT_TRUE(m_proxy->faulted());
            m_proxy->release();
            break;
        case Resend::Cut:
            m_proxy->setDown(false);
            m_proxy->arm(Fault::CutBeforeReply, batch, true);
            press();
            EXPECT_TRUE(m_proxy->faulted());
            break;
        }
    }

    struct Doc {
        const char *name;
        QString action, success;
        std::function<QString()> effect;
        std::function<void()> press, again;   // again: the press once the window is locked (null: press)
        std::function<bool()> locked;
        std::function<QString()> shown, stored;   // the document as the window shows it, as stored
        std::string batch = kBatch;
    };
    void run(Resend r, const Doc &d)
    {
        SCOPED_TRACE(d.name);
        const std::function<void()> again = d.again ? d.again : d.press;
        const QString before = d.effect();
        ui.clear();
        m_proxy->arm(Fault::CutBeforeReply, d.batch, true);
        d.press();
        ASSERT_EQ(ui.lastText(), msg::UnknownOutcomeText(d.action)) << ui.texts().join(" / ").toStdString();
        const QString once = d.effect();
        EXPECT_NE(once, before) << "the lost write ran";
        ASSERT_EQ(KeptWrites().size(), 1);
        const QString key = KeptWrites().front().key;

        ui.clear();
        failResend(r, again, d.batch);
        const QString said = ui.texts().join(" / ");
        // A resend the server never answered names the seconds it was waited for.
        const QString still = msg::StillUnknownOutcomeText(d.action);
        ASSERT_EQ(ui.texts().size(), r == Resend::TwoPressesRefused ? 2 : 1) << said.toStdString();
        for (const QString &t : ui.texts())
            EXPECT_TRUE(r == Resend::TimedOut ? t.startsWith(still + "\n数据服务器没有应答（已等待") : t == still)
                << said.toStdString();
        EXPECT_TRUE(d.locked()) << "the window still shows the document as it was sent";
        ASSERT_EQ(KeptWrites().size(), 1);
        EXPECT_EQ(KeptWrites().front().key, key);
        EXPECT_EQ(d.effect(), once);

        m_proxy->setDown(false);
        m_proxy->arm(Fault::None, d.batch);
        ui.clear();
        again();
        const QString said2 = ui.texts().join(" / ");
        EXPECT_EQ(ui.texts(), QStringList{d.success}) << said2.toStdString();
        EXPECT_EQ(m_proxy->matched(), 1) << "the kept write sent again, nothing else";
        EXPECT_EQ(d.effect(), once) << "stored once";
        EXPECT_FALSE(d.locked());
        EXPECT_TRUE(KeptWrites().isEmpty());
        EXPECT_EQ(d.shown(), d.stored());
        std::cout << "| " << resendName(r) << " | " << d.name << " | " << said.toStdString() << " | "
                  << said2.toStdString() << " | " << before.toStdString() << " -> " << d.effect().toStdString()
                  << " |\n";
    }
    // The number and status a document window shows, and those stored under its id.
    static std::function<QString()> shownOf(TfrmBillBase *w)
    {
        return [w] { return w->edBillNo->text() + " " + w->lBillStatus->text(); };
    }
    std::function<QString()> storedOf(TfrmBillBase *w, const QString &table)
    {
        return [this, w, table] {
            return direct("select FBillNo||' '||FBillStatus from " + table + " where FInterID=" + w->l_InterID);
        };
    }
    static std::function<bool()> lockedOf(TfrmBillBase *w)
    {
        return [w] { return !w->unsettledNote()->isHidden(); };
    }

    std::unique_ptr<TestProxy> m_refusing;
};

class ResendFails : public RefusingLine, public ::testing::WithParamInterface<Resend> {};

TEST_P(ResendFails, TheOutcomeStaysUnknownUntilTheServerTellsIt)
{
    const Resend r = GetParam();
    std::cout << "\n| resend | document | resend: window says | line back: window says | data set |\n";

    TfrmSaleBill *note = filledNote();
    ASSERT_TRUE(note);
    run(r, {"new delivery note", "保存", "发货单保存成功。",
            [this] { return direct("select count(*)||'/'||IfNull(sum(e.FQTY),0) from cqStockBill b join "
                                   "cqStockBillEntry e on e.FInterID=b.FInterID where b.FType=103"); },
            [note] { note->actSave->trigger(); }, {}, lockedOf(note), shownOf(note), storedOf(note, "cqStockBill")});

    // The edit's resend is its own earlier save: never taken for another computer's.
    TfrmSaleBill *edited = storedNote(false);
    ASSERT_TRUE(edited);
    const QString editedId = edited->l_InterID;
    run(r, {"edit of a note", "保存", "发货单保存成功。",
            [this, editedId] {
                return direct("select count(*)||'/'||sum(FQTY) from cqStockBillEntry where FInterID=" + editedId);
            },
            [this, edited] {
                edited->actEdit->trigger();
                type(edited, 0, "FQTY", QStringLiteral("5"));
                edited->actSave->trigger();
            },
            [edited] { edited->actSave->trigger(); }, lockedOf(edited), shownOf(edited),
            storedOf(edited, "cqStockBill")});

    TfrmSaleBill *toAudit = storedNote(false);
    ASSERT_TRUE(toAudit);
    Doc audit{"audit of a note", "审核", "本单已被成功审核。",
              [this] { return direct(QString("select FStockQty from cqproduct where FModelID=%1").arg(a)) + " " + arrears(cs); },
              [toAudit] { toAudit->spaudit->click(); }, {}, lockedOf(toAudit), shownOf(toAudit),
              storedOf(toAudit, "cqStockBill")};
    audit.batch = kStatusBatch;
    run(r, audit);

    std::unique_ptr<TfrmSaleShoukuan> receipt(filledReceipt());
    run(r, {"receipt", "保存", "收款单保存成功。",
            [this] { return direct("select count(*)||'/'||IfNull(sum(FAmount),0) from cqsaleshoukuan"); },
            [&receipt] { receipt->spsavebill->click(); }, {}, lockedOf(receipt.get()), shownOf(receipt.get()),
            storedOf(receipt.get(), "cqsaleshoukuan")});

    auto payment = std::make_unique<TfrmProcureFukuan>();
    payment->setAttribute(Qt::WA_DeleteOnClose, false);
    payment->show();
    processEvents();
    payment->edcs->setText(QStringLiteral("华东"));
    SetCustomerId(payment->edcs, QStringLiteral("90"));
    payment->edaccount->setEditText(QStringLiteral("银行A"));
    payment->edamount->setText(QStringLiteral("3"));
    run(r, {"payment", "保存", "付款单保存成功。",
            [this] { return direct("select count(*)||'/'||IfNull(sum(FAmount),0) from cqcgfukuan"); },
            [&payment] { payment->spsavebill->click(); }, {}, lockedOf(payment.get()), shownOf(payment.get()),
            storedOf(payment.get(), "cqcgfukuan")});

    std::unique_ptr<TfrmProcureBill> bill(filledPurchaseBill());
    ASSERT_TRUE(bill);
    run(r, {"purchase bill", "保存", "进货单保存成功。",
            [this] { return direct("select count(*) from cqStockBill where FType=112"); },
            [&bill] { bill->spsavebill->click(); }, {}, lockedOf(bill.get()), shownOf(bill.get()),
            storedOf(bill.get(), "cqStockBill")});

    // The quick receipt's 保存并审核, all in its entry.
    TfrmSaleBill *paid = storedNote(true);
    ASSERT_TRUE(paid);
    std::unique_ptr<TfrmSaleQuickShoukuan> quick(quickReceiptOf(paid));
    bool ran = false;
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *e = qobject_cast<TfrmQuickMoneyEntry *>(d);
            if (!e)
                return 0;
            ran = true;
            e->edamount->setText(QStringLiteral("1.50"));
            run(r, {"quick receipt (保存并审核)", "保存", "快捷收款成功。",
                    [this] { return arrears(cs) + " " + direct("select count(*) from cqsaleshoukuan"); },
                    [e] { e->spsavebill->click(); }, {}, [e] { return !e->lUnsettled->isHidden(); },
                    [e] { return e->edBillNo->text() + " 已审核"; },
                    [this, e] {
                        return direct("select FBillNo||' '||FBillStatus from cqsaleshoukuan where FBillNo='"
                                      + e->edBillNo->text() + "'");
                    }});
            return e->result();
        });
        quick->btnsaveclauses->click();
    }
    EXPECT_TRUE(ran);
}

INSTANTIATE_TEST_SUITE_P(Resends, ResendFails,
                         ::testing::Values(Resend::Refused, Resend::TimedOut, Resend::Cut, Resend::TwoPressesRefused));

} // namespace flakylinetest

namespace flakylinetest {

// Every write is in the data folder with its key before it goes: a program killed or quit while
// it is on its way has it asked after at the next login, which says what became of it, once.
TEST_F(WaitingWindow, AWriteOnItsWayIsKeptBeforeItIsSent)
{
    QPointer<TfrmSaleBill> w = typedNote();
    ASSERT_TRUE(w);
    ui.clear();
    m_proxy->arm(Fault::Hold, "/DATASRV_SET_COMPLEXDATA");
    w->actSave->trigger();
    ASSERT_TRUE(TAVRIN_WAIT(m_proxy->holding()));
    const QString what = "发货单 新单 的保存";   // the batch draws the number
    ASSERT_EQ(KeptWrites().size(), 1) << "kept before its answer";
    EXPECT_EQ(KeptWrites().front().what, what);
    struct stat st {};
    ASSERT_EQ(::stat((DataFolder() + "unsettled-writes.json").toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(KeyedWriteRoad::writesOnTheirWay(), QStringList{what}) << "what quitting now names";
    QFile file(DataFolder() + "unsettled-writes.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray left = file.readAll();   // what a program killed now leaves
    file.close();

    delete w.data();
    EXPECT_TRUE(KeyedWriteRoad::writesOnTheirWay().isEmpty());
    m_proxy->release();
    ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));
    EXPECT_TRUE(KeptWrites().isEmpty()) << "its answer came: it left the file";
    EXPECT_TRUE(ui.texts().isEmpty());
    // Killed on its way, the program left the file as it was.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(left);
    file.close();
    ASSERT_EQ(KeptWrites().size(), 1);
    EXPECT_EQ(SettleKeptWrites(),
              QStringList{what + "：已完成，单号 " + direct("select FBillNo from cqStockBill where FType=103") + "。"})
        << "the next login";
    EXPECT_TRUE(SettleKeptWrites().isEmpty()) << "once";
    EXPECT_EQ(direct("select count(*) from cqStockBill where FType=103"), "1");

    // A write whose answer came is no longer kept; one the server refused neither.
    QPointer<TfrmSaleBill> w2 = typedNote();
    ASSERT_TRUE(w2);
    m_proxy->arm(Fault::None, std::string());
    ui.clear();
    w2->actSave->trigger();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w2)));
    EXPECT_EQ(ui.texts(), QStringList{"发货单保存成功。"});
    EXPECT_TRUE(KeptWrites().isEmpty());
    EXPECT_FALSE(QFile::exists(DataFolder() + "unsettled-writes.json"));
}

// The program quits with a write on its way, in main's order: its windows go, the write threads end,
// then the data module goes. The write runs to its end on a module that still lives (its answer
// taken, it leaves the data folder) before the module is destroyed.
TEST_F(WaitingWindow, TheQuitEndsTheWriteThreadsBeforeTheDataModuleGoes)
{
    TfrmData *const shared = frmData;
    auto data = std::make_unique<TfrmData>();   // the program's own, as main makes it
    data->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_proxy->port()));
    QPointer<TfrmSaleBill> w = typedNote();
    ASSERT_TRUE(w);
    ui.clear();
    m_proxy->arm(Fault::Hold, "/DATASRV_SET_COMPLEXDATA");
    w->actSave->trigger();
    ASSERT_TRUE(TAVRIN_WAIT(m_proxy->holding()));
    ASSERT_EQ(KeptWrites().size(), 1);

    delete w.data();   // the windows go as the main window's scope ends
    m_proxy->release();
    EXPECT_TRUE(EndWriteThreads(60000));
    EXPECT_TRUE(KeptWrites().isEmpty()) << "the write ran to its end";
    data.reset();
    frmData = shared;
    dropKeptConnections();
    EXPECT_EQ(direct("select count(*) from cqStockBill where FType=103"), "1");
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("/").toStdString();
}

// The window thread and both write threads keep and settle writes at once: none is lost, none
// left behind (each rewrite of the file reads what the others wrote).
TEST_F(UnknownOutcome, WritesKeptFromSeveralThreadsAtOnceAreAllKept)
{
    const Session session = CurrentSession();
    const auto keepAndForget = [session](const QString &prefix) {
        const SessionCopy copy(session);
        for (int i = 0; i < 15; ++i) {
            EXPECT_TRUE(KeepUnsettledWrite(prefix + QString::number(i), "发货单 X" + QString::number(i) + " 的保存"));
            if (i % 3 == 0)
                ForgetKeptWrite(prefix + QString::number(i));
        }
    };
    std::thread a(keepAndForget, QStringLiteral("a-")), b(keepAndForget, QStringLiteral("b-"));
    keepAndForget(QStringLiteral("w-"));
    a.join();
    b.join();
    QStringList keys;
    for (const KeptWrite &w : KeptWrites())
        keys << w.key;
    EXPECT_EQ(keys.size(), 30) << keys.join(' ').toStdString();
    EXPECT_FALSE(keys.contains("a-3") || keys.contains("b-0") || keys.contains("w-12"));
    QFile::remove(DataFolder() + "unsettled-writes.json");
}

// When the data folder cannot take the kept write (the disk full, the folder not writable), the
// write does not go: the user is told why before anything is sent, what the file held stays whole
// (never emptied), and the window is not shut as for an unknown outcome. Once the folder takes it,
// the next press stores the note once.
TEST_F(UnknownOutcome, AWriteThatCannotBeKeptDoesNotGo)
{
    const QString file = DataFolder() + "unsettled-writes.json";
    QTemporaryDir tmp;
    QFile blocker(tmp.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        const char *name;
        std::function<void()> fail, heal;
        QString reason;
    };
    const QList<Case> cases{
        {"the disk full", [] { SetUnsettledWritesFault(ENOSPC); }, [] { SetUnsettledWritesFault(0); }, "磁盘已满"},
        {"the folder named is a file", [&] { SetUnsettledWritesFolder(tmp.filePath("blocker/folder")); },
         [] { SetUnsettledWritesFolder(QString()); }, "数据文件夹无法写入"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A write of another data set kept from before: the failed write leaves it as it was.
        QFile::remove(file);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(R"([{"dataSet":"another","key":"k-1","what":"发货单 X9 的保存","time":1}])");
        }
        QFile before(file);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray held = before.readAll();
        before.close();

        QPointer<TfrmSaleBill> w = filledNote();
        ASSERT_TRUE(w);
        const QString number = w->edBillNo->text();
        ui.clear();
        k.fail();
        w->actSave->trigger();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
        k.heal();
        EXPECT_EQ(ui.texts(), QStringList{NotKeptText("保存", k.reason)});
        EXPECT_EQ(direct("select count(*) from cqStockBill where FBillNo='" + number + "'"), "0") << "it did not go";
        EXPECT_TRUE(w->unsettledNote()->isHidden()) << "nothing is unknown";
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), held) << "the file as it was";
        EXPECT_EQ(QDir(DataFolder()).entryList({"unsettled-writes.json.*"}, QDir::Files), QStringList())
            << "no temporary file left";

        ui.clear();
        w->actSave->trigger();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
        EXPECT_EQ(ui.texts(), QStringList{"发货单保存成功。"});
        EXPECT_EQ(direct("select count(*) from cqStockBill where FBillNo='" + number + "'"), "1");
        ASSERT_EQ(KeptWrites().size(), 1);
        EXPECT_EQ(KeptWrites().front().key, "k-1") << "the other data set's write stays";
        w->close();
        processEvents();
    }
    QFile::remove(file);
}

} // namespace flakylinetest

namespace flakylinetest {

// A save whose reads cannot connect sends nothing and says so in the words of a save.
TEST_F(RefusingLine, ASaveThatCannotConnectSaysTheSaveDidNotTakePlace)
{
    TfrmSaleBill *note = filledNote();
    ASSERT_TRUE(note);
    std::unique_ptr<TfrmSaleShoukuan> receipt(filledReceipt());
    TfrmSaleBill *edited = storedNote(false);
    ASSERT_TRUE(edited);
    edited->actEdit->trigger();
    const std::pair<const char *, std::function<void()>> presses[] = {
        {"new note", [note] { note->actSave->trigger(); }},
        {"edit", [edited] { edited->actSave->trigger(); }},
        {"receipt", [&receipt] { receipt->spsavebill->click(); }},
    };
    pointAt(m_refusing->port());
    for (const auto &[name, press] : presses) {
        SCOPED_TRACE(name);
        ui.clear();
        press();
        EXPECT_EQ(ui.texts(), QStringList{msg::kSaveReadFailed});
        EXPECT_TRUE(KeptWrites().isEmpty());
    }
    pointAt(m_proxy->port());
    EXPECT_EQ(direct("select count(*) from cqStockBill where FType=103") + " " + direct("select count(*) from cqsaleshoukuan"),
              "1 0");
}

} // namespace flakylinetest

namespace flakylinetest {

// A kept write sent again and waiting for its answer: further presses (its own button, another
// action's) send nothing more; its answer settles it.
TEST_F(WaitingWindow, APressWhileTheResendIsOnItsWaySendsNothingMore)
{
    QPointer<TfrmSaleBill> w = typedNote();
    ASSERT_TRUE(w);
    ui.clear();
    m_proxy->arm(Fault::CutBeforeReply, "/DATASRV_SET_COMPLEXDATA", true);
    w->actSave->trigger();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
    ASSERT_EQ(ui.lastText(), msg::UnknownOutcomeText("保存"));
    m_proxy->setDown(false);
    m_proxy->arm(Fault::Hold, "/DATASRV_SET_COMPLEXDATA");
    ui.clear();
    w->actSave->trigger();
    ASSERT_TRUE(TAVRIN_WAIT(m_proxy->holding()));
    w->actSave->trigger();
    w->spaudit->click();
    processEvents();
    EXPECT_EQ(m_proxy->matched(), 1);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
    m_proxy->release();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
    EXPECT_EQ(ui.texts(), QStringList{"发货单保存成功。"});
    EXPECT_EQ(m_proxy->matched(), 1);
    EXPECT_TRUE(w->unsettledNote()->isHidden());
    EXPECT_TRUE(KeptWrites().isEmpty());
    EXPECT_EQ(direct("select count(*) from cqStockBill where FType=103"), "1");
}

} // namespace flakylinetest
