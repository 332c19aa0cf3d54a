// A poor line between the counter and the cloud: the reply of a write cut before its first byte,
// cut halfway through, or held past the read time-out. For each document a user writes (a new
// delivery note, an edit, an audit, a reversal, a purchase bill, a receipt, the quick receipt) the
// first press shows what was done and stores it once; the second press stores nothing more. The
// table of what the window said and what the data set held goes to the test's output.
#include "SalesFixture.h"

#include "common/uniLoader.h"
#include "common/ui/WaitingWrite.h"
#include "platform/TimerSeam.h"
#include "finance/uniSaleShoukuan.h"
#include "platform/ui/ModalSeam.h"
#include "purchasing/RegisterPurchasingWindows.h"
#include "purchasing/uniProcureBill.h"
#include "sales/uniSaleQuickShoukuan.h"
#include "sales/uniSaleQuickShoukuanEDIT.h"
#include "support/LossyProxy.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <iostream>

using namespace tavrin;
using namespace tavrin::test;

namespace flakylinetest {

using Fault = LossyProxy::Fault;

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
};

class FlakyLine : public SalesTest, public ::testing::WithParamInterface<Fault> {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterPurchasingWindows();
        gSysParas.set(SysPara::jineround, QStringLiteral("#,##0.00"));
        gSysParas.set(SysPara::IFJIFENGUANLI, QStringLiteral("0"));
        gSysParas.set(SysPara::AutoNewBill, QStringLiteral("0"));
        exec(QStringList{"insert into picuslink(FItemID,FParentID,FCSNumber,FCSBianma,FCSName,FCSType,FSQIANKUAN,FHide) "
                         "values(90,1,'1.90','HD','华东','供应商',0,0)",
                         "insert into cqcwaccount(FItemID,FName,FAccount,FBalance,FINIBalance) values(5,'银行A','6222',0,0)"});
        m_proxy = std::make_unique<LossyProxy>(ports().data);
        m_readMs = frmData->DS_DATA_SQLCONN.readTimeoutMs();
        // A held reply outlasts the read time-out (cut short for the test).
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), 1500);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_proxy->port()));
    }
    void TearDown() override
    {
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), m_readMs);
        dropKeptConnections();
        m_proxy.reset();
        SalesTest::TearDown();
    }
    // A figure read past the proxy.
    QString direct(const QString &sql)
    {
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
        const QString v = value(sql);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_proxy->port()));
        return v;
    }
    QString arrears(const QString &csId)
    {
        return direct("select FCQIANKUAN from picuslink where FItemID=" + csId);
    }

    // A new receipt of 2.00 from 张三 into 银行A, shown and ready to save.
    TfrmSaleShoukuan *filledReceipt()
    {
        auto *receipt = new TfrmSaleShoukuan;
        receipt->setAttribute(Qt::WA_DeleteOnClose, false);
        receipt->show();
        processEvents();
        receipt->edcs->setText(QStringLiteral("张三"));
        SetCustomerId(receipt->edcs, cs);
        receipt->edaccount->setEditText(QStringLiteral("银行A"));
        receipt->edamount->setText(QStringLiteral("2"));
        return receipt;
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

    std::unique_ptr<LossyProxy> m_proxy;
    int m_readMs = 60000;
};

TEST_P(FlakyLine, EveryPressStoresOnceAndTheWindowTellsWhatWasDone)
{
    const Fault fault = GetParam();
    QList<Press> presses;

    TfrmSaleBill *note = open();
    ASSERT_TRUE(note);
    setCustomer(note, cs, QStringLiteral("张三"));
    ASSERT_TRUE(type(note, 0, "FBIANMA", QStringLiteral("A001")));
    ASSERT_TRUE(type(note, 0, "FQTY", QStringLiteral("2")));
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

    auto *bill = qobject_cast<TfrmProcureBill *>(OpenDocument(QStringLiteral("TfrmProcureBill"), QStringLiteral("0")));
    ASSERT_TRUE(bill);
    bill->edcs->setText(QStringLiteral("华东"));
    SetCustomerId(bill->edcs, QStringLiteral("90"));
    ASSERT_TRUE(bill->advgrid->commitCell(0, bill->lines()->column(QStringLiteral("FBIANMA")), QStringLiteral("A001")));
    ASSERT_TRUE(bill->advgrid->commitCell(0, bill->lines()->column(QStringLiteral("FQTY")), QStringLiteral("3")));
    ASSERT_TRUE(bill->advgrid->commitCell(0, bill->lines()->column(QStringLiteral("FPRICE")), QStringLiteral("8")));
    presses << Press{"new purchase bill", [bill] { bill->spsavebill->click(); }, "进货单保存成功。",
                     [this] { return direct("select count(*) from cqStockBill where FType=112"); }};

    TfrmSaleShoukuan *receipt = filledReceipt();
    presses << Press{"receipt", [receipt] { receipt->spsavebill->click(); }, "收款单保存成功。",
                     [this] { return direct("select count(*)||'/'||IfNull(sum(FAmount),0) from cqsaleshoukuan"); }};

    // The quick receipt of an audited note: 保存并审核 of 1.50 in its entry.
    TfrmSaleBill *paid = storedNote(true);
    ASSERT_TRUE(paid);
    auto *quick = new TfrmSaleQuickShoukuan;
    quick->l_SaleInterID = paid->l_InterID;
    quick->l_CSID = cs;
    quick->l_CSName = QStringLiteral("张三");
    quick->l_BillNo = paid->storedBillNo();
    quick->show();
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
    const QStringList once{"5/10", "1/5 5", "94 83", "96 58", "1", "1/2", "56.5 2"};
    ASSERT_EQ(presses.size(), once.size());
    for (int i = 0; i < presses.size(); ++i)
        presses[i].once = once[i];
    std::cout << "\n" << faultName(fault) << "\n";
    std::cout << "| press | first press: window says | data set | second press: window says | data set |\n";
    for (Press &p : presses) {
        SCOPED_TRACE(p.name.toStdString());
        const QString before = p.effect();
        ui.clear();
        m_proxy->arm(fault, "/DATASRV_SET_COMPLEXDATA");   // the press's batch
        p.press();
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
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), 60000);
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
    int m_inline = 0;
};

// The press returns at once; the window keeps painting, shows a busy cursor and "正在保存… N 秒",
// starts no second save and closes only after the answer; the answer then shows what was done.
TEST_F(WaitingWindow, AHeldSaveKeepsTheWindowPaintingAndShowsThatItWaits)
{
    QPointer<TfrmSaleBill> w = open();
    ASSERT_TRUE(w);
    setCustomer(w, cs, QStringLiteral("张三"));
    ASSERT_TRUE(type(w, 0, "FBIANMA", QStringLiteral("A001")));
    ASSERT_TRUE(type(w, 0, "FQTY", QStringLiteral("2")));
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
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("发货单保存成功。")});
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
    } cases[] = {
        {note, [note] { note->spaudit->click(); }, "正在审核…", "本单已被成功审核。", "已审核",
         [this, note] { return direct("select FBillStatus from cqStockBill where FInterID=" + note->l_InterID); }},
        {receipt, [receipt] { receipt->spsavebill->click(); }, "正在保存…", "收款单保存成功。", "1",
         [this] { return direct("select count(*) from cqsaleshoukuan"); }},
        {receipt, [receipt] { receipt->spaudit->click(); }, "正在审核…", "本单已被成功审核。", "已审核",
         [this] { return direct("select FBillStatus from cqsaleshoukuan"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.done.toStdString() + " " + c.waiting.toStdString());
        ui.clear();
        m_proxy->arm(Fault::Hold, "/DATASRV_SET_COMPLEXDATA");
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
