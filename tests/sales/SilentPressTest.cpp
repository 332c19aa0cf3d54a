// A data server that takes the press's read and never answers: the press's read runs off the window
// thread, so the window keeps answering (its timers fire on time) with the busy note, and the press
// ends with the box that says the server did not answer; nothing is stored.
#include "SalesFixture.h"

#include "common/Messages.h"
#include "common/ui/QuickMoneyWindows.h"
#include "common/ui/WaitingWrite.h"
#include "finance/uniSaleShoukuan.h"
#include "platform/TimerSeam.h"
#include "support/SilentServer.h"
#include "support/TestProxy.h"

#include <QPointer>
#include <QTimer>

#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace silent_press_test {

class SilentPress : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        if (HasFatalFailure())
            return;
        m_proxy = std::make_unique<TestProxy>(ports().data);
        m_readMs = frmData->DS_DATA_SQLCONN.readTimeoutMs();
        m_inlineMs = WaitingWriteInlineMs();
        timers::setOverride(QStringLiteral("writenote"), 100);   // the busy note after 100 ms
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_proxy->port()));
    }
    void TearDown() override
    {
        m_proxy->release();
        timers::clearOverrides();
        SetWaitingWriteInlineMs(m_inlineMs);
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), m_readMs);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
        dropKeptConnections();
        m_proxy.reset();
        SalesTest::TearDown();
    }
    std::unique_ptr<TestProxy> m_proxy;
    int m_readMs = 0, m_inlineMs = 0;
};

TEST_F(SilentPress, ThePressesReadWaitsWithTheWindowAnswering)
{
    enum class Press { ReceiptSave, ReceiptAudit, NoteSave, NoteAudit, QuickReceipt };
    struct Case {
        const char *name;
        Press press;
        std::string held;   // a text of the press's read
    };
    const QList<Case> cases{
        {"receipt: save", Press::ReceiptSave, "FBillNo"},
        {"receipt: audit", Press::ReceiptAudit, "FVersion"},
        {"note: save (its number and id)", Press::NoteSave, "FInterID"},
        {"note: audit", Press::NoteAudit, "FBillStatus"},
        {"quick receipt: 保存并审核 (the note's status, the id and numbers)", Press::QuickReceipt, "FBillStatus"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        exec(QStringList{"delete from cqsaleshoukuan", "delete from cqStockBillEntry", "delete from cqStockBill"});
        std::unique_ptr<TfrmSaleShoukuan> receipt;
        std::unique_ptr<TfrmQuickMoneyEntry> quick;
        TfrmSaleBill *note = nullptr;
        QWidget *window = nullptr;
        if (k.press == Press::QuickReceipt) {
            // The entry of a receipt against a stored note, its figures read before the server falls silent.
            quick = std::make_unique<TfrmQuickMoneyEntry>(104);
            quick->l_NOTEBILLID = saveNote(103, cs, {{a, "2", "12.50"}});
            quick->l_CSID = cs;
            quick->l_CSName = QStringLiteral("张三");
            quick->l_NOTEBillNo = value("select FBillNo from cqStockBill");
            quick->show();
            processEvents();
            quick->edaccount->setEditText(QStringLiteral("现金"));
            quick->edamount->setText(QStringLiteral("2"));
            window = quick.get();
        } else if (k.press == Press::ReceiptSave || k.press == Press::ReceiptAudit) {
            receipt = std::make_unique<TfrmSaleShoukuan>();
            receipt->show();
            processEvents();
            receipt->edcs->setText(QStringLiteral("张三"));
            SetCustomerId(receipt->edcs, cs);
            receipt->edaccount->setEditText(QStringLiteral("现金"));
            receipt->edamount->setText(QStringLiteral("2"));
            if (k.press == Press::ReceiptAudit) {
                receipt->spsavebill->click();
                ASSERT_TRUE(receipt->isStored());
            }
            window = receipt.get();
        } else {
            note = open(k.press == Press::NoteAudit ? saveNote(103, cs, {{a, "2", "12.50"}}) : QStringLiteral("0"));
            ASSERT_TRUE(note);
            if (k.press == Press::NoteSave)
                ASSERT_NO_FATAL_FAILURE(fillThreeLines(note));
            window = note;
        }
        const int stored = value("select count(*) from cqsaleshoukuan where FBillStatus='已审核'").toInt()
            + value("select count(*) from cqStockBill").toInt();

        // The server takes the read and never answers; the read gives up after its time-out (cut
        // short for the test). The window waits as the program does.
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), kSilentReadMs);
        SetWaitingWriteInlineMs(80);
        m_proxy->arm(TestProxy::Fault::Hold, k.held);
        // The window thread's ticks while the window waits; once the note showed and the window
        // answered a while, the held read ends as its time-out would.
        const int timedOut = callsTimedOut();
        int ticks = 0;
        bool noteSeen = false;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (WaitingWriteRunning(window))
                ++ticks;
            noteSeen = noteSeen || WaitingWriteNote(window);
            if (noteSeen && ticks >= Pulse::kTicks)
                m_proxy->endHeldWait();
        });
        tick.start(20);
        ui.clear();
        switch (k.press) {
        case Press::ReceiptSave:
        case Press::NoteSave:
            window == note ? note->actSave->trigger() : receipt->spsavebill->click();
            break;
        case Press::ReceiptAudit:
        case Press::NoteAudit:
            window == note ? note->spaudit->click() : receipt->spaudit->click();
            break;
        case Press::QuickReceipt:
            quick->spsavebill->click();
            break;
        }
        EXPECT_TRUE(WaitingWriteRunning(window)) << "the window waits for the read";
        EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(window)));
        tick.stop();
        SetWaitingWriteInlineMs(m_inlineMs);
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), m_readMs);

        EXPECT_TRUE(m_proxy->holding()) << "the read reached the server and its answer is held";
        // Only the window thread's own tick ends the held read before its time-out: a window thread
        // that waited for the read would have waited it out.
        EXPECT_EQ(callsTimedOut(), timedOut) << "the window thread stood still for the read";
        EXPECT_GE(ticks, Pulse::kTicks) << "the window thread's timer fired while it waited";
        EXPECT_TRUE(noteSeen) << "the busy note showed";
        // One box, naming the seconds waited since the press.
        EXPECT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(SilentServerBoxes(ui.texts()), 1) << ui.texts().join(" / ").toStdString();
        m_proxy->release();
        dropKeptConnections();
        EXPECT_EQ(value("select count(*) from cqsaleshoukuan where FBillStatus='已审核'").toInt()
                      + value("select count(*) from cqStockBill").toInt(),
                  stored)
            << "nothing stored";
        if (quick)
            EXPECT_TRUE(quick->isVisible()) << "the entry stays open with what was typed";
        receipt.reset();
        quick.reset();
        if (note)
            note->close();
        processEvents();
    }
}

// Closing a note while its save waits for the server asks first, naming the waiting save: No keeps
// the window, Yes closes it once the answer was handled (its box shown first).
TEST_F(SilentPress, ClosingANoteWhileItsSaveWaitsAsksFirst)
{
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "Yes: closes after the answer" : "No: stays open");
        QPointer<TfrmSaleBill> note = open();
        ASSERT_TRUE(note);
        ASSERT_NO_FATAL_FAILURE(fillThreeLines(note));
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), kSilentReadMs);
        SetWaitingWriteInlineMs(80);
        m_proxy->arm(TestProxy::Fault::Hold, "FInterID");   // the save's number and id
        ui.clear();
        ui.answer(close ? ui::Yes : ui::No);
        note->actSave->trigger();
        ASSERT_TRUE(WaitingWriteRunning(note));
        note->close();
        ASSERT_TRUE(TAVRIN_WAIT(ui.count() >= 1));
        EXPECT_TRUE(ui.texts().first().contains(QStringLiteral("保存"))) << ui.texts().first().toStdString();
        EXPECT_TRUE(note && note->isVisible()) << "nothing closes before the answer";
        // The held save's read ends as its time-out would.
        EXPECT_TRUE(TAVRIN_WAIT((m_proxy->endHeldWait(), !note || !WaitingWriteRunning(note))));
        ASSERT_TRUE(TAVRIN_WAIT(SilentServerBoxes(ui.texts()) == 1));
        processEvents();
        if (close) {
            EXPECT_TRUE(TAVRIN_WAIT(!note || !note->isVisible()));
        } else {
            EXPECT_TRUE(note && note->isVisible());
        }
        SetWaitingWriteInlineMs(m_inlineMs);
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), m_readMs);
        m_proxy->release();
        dropKeptConnections();
        if (note)
            note->close();
        processEvents();
    }
}

} // namespace silent_press_test
