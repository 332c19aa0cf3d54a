// The quick receipt's opening and its figures after a receipt, an order's reversal, the orders'
// completion flag and a delivery note's import of order lines against a data server that takes
// every call and never answers: each runs off the window thread, the window keeps its pulse, one
// box names the silent server and the window, nothing is half-shown; once the server answers
// again the same step goes through, once.
#include "SilentServerFixture.h"

#include "common/Messages.h"
#include "common/ui/QuickMoneyWindows.h"
#include "common/ui/WaitingWrite.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "sales/uniOrderBatchUpdateFLAG.h"
#include "sales/uniOrderBill.h"
#include "sales/uniSaleQuickShoukuan.h"
#include "server/uniComDataSrv.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace silentorderquickmoneytest {

class SilentOrderAndQuickMoney : public SilentServerTest {
protected:
    QString auditedOrder(const QList<NoteLine> &lines)
    {
        const QString id = saveNote(102, cs, lines);
        exec("update cqOrderBill set FBillStatus='已审核' where FInterID=" + id);
        return id;
    }
    // The one silent box names the window that waited.
    void namesTheWindow(const QString &title)
    {
        const QList<ui::Message> said = silentMessages();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.first().caption.endsWith(" - " + title)) << said.first().caption.toStdString();
    }
};

TEST_F(SilentOrderAndQuickMoney, TheQuickReceiptsOpeningAndItsFiguresAfterAReceipt)
{
    ASSERT_TRUE(m_server->port() > 0);
    const QString noteId = saveNote(103, cs, {{a, "2", "12.50"}});
    const QString noteNo = value("select FBillNo from cqStockBill where FInterID=" + noteId);
    auto entryOf = [&] {
        auto e = std::make_unique<TfrmQuickMoneyEntry>(104);
        e->l_NOTEBILLID = noteId;
        e->l_CSID = cs;
        e->l_CSName = QStringLiteral("张三");
        e->l_NOTEBillNo = noteNo;
        return e;
    };

    // The entry's opening: it says in itself why it shows nothing, and saves nothing.
    silent();
    std::unique_ptr<TfrmQuickMoneyEntry> entry = entryOf();
    ASSERT_NO_FATAL_FAILURE(expectAnsweringWhileItWaits({"the entry's opening", [&]() -> QWidget * {
                                                             entry->show();
                                                             return entry.get();
                                                         }, "正在读取…", {}}));
    ASSERT_NO_FATAL_FAILURE(namesTheWindow(entry->windowTitle()));
    EXPECT_TRUE(entry->openingFailed());
    EXPECT_FALSE(entry->spsavebill->isEnabled());
    EXPECT_TRUE(entry->lUnsettled->isVisible());
    EXPECT_TRUE(entry->lUnsettled->text().contains("数据服务器没有应答")) << entry->lUnsettled->text().toStdString();
    EXPECT_TRUE(entry->edamount->text().isEmpty());
    entry.reset();

    // Answering again: the next opening shows the open amount, the account and the number.
    speaking();
    ui.clear();
    entry = entryOf();
    entry->show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(entry.get())));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
    EXPECT_TRUE(entry->spsavebill->isEnabled());
    EXPECT_EQ(entry->edamount->text(), "0.00");   // the note is not audited: nothing open
    EXPECT_EQ(entry->edaccount->currentText(), "现金");
    EXPECT_FALSE(entry->edBillNo->text().isEmpty());
    entry.reset();

    // The history's figures and rows after a receipt: the server falls silent once it is stored.
    TfrmSaleQuickShoukuan history;
    history.l_SaleInterID = noteId;
    history.l_CSID = cs;
    history.l_CSName = QStringLiteral("张三");
    history.l_BillNo = noteNo;
    history.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&history)));
    ASSERT_FALSE(history.pCSQK->text().isEmpty());
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *e = qobject_cast<TfrmQuickMoneyEntry *>(d);
        EXPECT_TRUE(e);
        if (!e)
            return 0;
        e->edamount->setText("10");
        e->spsavebill->click();
        silent();
        return e->result();
    });
    ASSERT_NO_FATAL_FAILURE(expectAnsweringWhileItWaits({"the history after a receipt", [&]() -> QWidget * {
                                                             history.btnsaveclauses->click();
                                                             return &history;
                                                         }, "正在读取…", {}}));
    ASSERT_NO_FATAL_FAILURE(namesTheWindow(history.windowTitle()));
    EXPECT_TRUE(ui.texts().contains("快捷收款成功。"));
    EXPECT_TRUE(history.pCSQK->text().isEmpty()) << "no figure from before the receipt";
    EXPECT_FALSE(history.GRDV()->Running()) << "no rows from before the receipt";

    speaking();
    ui.clear();
    history.ShowBalancesAndHistory();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&history)));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(history.pCSQK->text(), "本单未收款：-10.00；此客户共欠款-2.00");
    ASSERT_TRUE(history.GRDV()->Running());
    EXPECT_EQ(history.GR()->RecordCount(), 1);
    EXPECT_EQ(value("select count(*) from cqsaleshoukuan"), "1");
}

// The reversal's reads (the right, the status, the restriction and the delivery notes taking the
// order's lines) go in its own read off the window thread, as the owner and as a clerk.
TEST_F(SilentOrderAndQuickMoney, AnOrdersReversal)
{
    ASSERT_TRUE(m_server->port() > 0);
    for (const bool clerk : {false, true}) {
        SCOPED_TRACE(clerk ? "a clerk" : "the owner");
        if (clerk)
            ASSERT_NO_FATAL_FAILURE(loginClerk());
        const QString id = auditedOrder({{a, "3", "12"}});
        auto *order = qobject_cast<TfrmOrderBill *>(OpenDocument(QStringLiteral("TfrmOrderBill"), id));
        ASSERT_TRUE(order);
        const QPointer<TfrmOrderBill> kept = order;
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(order)));
        ASSERT_EQ(order->lBillStatus->text(), "已审核");

        silent();
        ASSERT_NO_FATAL_FAILURE(expectAnsweringWhileItWaits({"the order's reversal", [&]() -> QWidget * {
                                                                 ui.answer(ui::Yes);
                                                                 order->actReverse->trigger();
                                                                 return order;
                                                             }, "正在反审…|正在读取…", {}}));
        ASSERT_NO_FATAL_FAILURE(namesTheWindow(order->windowTitle()));
        EXPECT_EQ(order->lBillStatus->text(), "已审核");

        speaking();
        ui.clear();
        ui.answer(ui::Yes);
        order->actReverse->trigger();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(order)));
        EXPECT_EQ(ui.lastText(), "本单反审核成功。") << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(value("select FBillStatus from cqOrderBill where FInterID=" + id), "未审核");
        delete kept.data();
    }
}

// The completion flag goes the keyed write road: its lost answer is asked after and told, and the
// next press stores it once.
TEST_F(SilentOrderAndQuickMoney, TheOrdersCompletionFlag)
{
    ASSERT_TRUE(m_server->port() > 0);
    const QString id = auditedOrder({{a, "3", "12"}});
    TfrmOrderBatchUpdateFLAG flags;
    flags.show();
    flags.sbsearchClick();
    ASSERT_TRUE(TAVRIN_WAIT(flags.GRDV()->Running()));
    TGridppReport *r = flags.GR();
    ASSERT_EQ(r->RecordCount(), 1);
    r->SetRecNo(0);
    flags.GRDVContentCellClick(QStringLiteral("CheckBox"));

    // The write's answer is lost and so is the question after its key: the one box says its
    // outcome is unknown, and the change is kept.
    silent();
    ui.clear();
    ui.answer(ui::Ok);
    flags.sbbatchqianhuiClick();
    ASSERT_TRUE(WaitingWriteRunning(&flags)) << "the window thread waited for the write";
    ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteNote(&flags) || !WaitingWriteRunning(&flags)));
    auto *note = qobject_cast<QLabel *>(WaitingWriteNote(&flags));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().startsWith("正在保存…")) << note->text().toStdString();
    processEvents(1);
    {
        Pulse pulse(&flags);
        flags.sbbatchqianhuiClick();   // a second press starts nothing
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&flags)));
        ASSERT_TRUE(TAVRIN_WAIT(ui.count() > 1));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10);
    }
    ASSERT_EQ(ui.count(), 2) << ui.texts().join(" / ").toStdString();   // the question, the outcome
    EXPECT_TRUE(UnknownAfterSilence(ui.lastText(), msg::UnknownOutcomeText("更改"))) << ui.lastText().toStdString();
    EXPECT_TRUE(ui.messages().last().caption.endsWith(" - " + flags.windowTitle()))
        << ui.messages().last().caption.toStdString();

    speaking();
    EXPECT_EQ(value("select IfNull(FCLOSED,0) from cqOrderBill where FInterID=" + id), "0");
    ui.clear();
    flags.sbbatchqianhuiClick();   // the kept change goes again as it was, without a question
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&flags)));
    EXPECT_TRUE(TAVRIN_WAIT(flags.GRDV()->Running())) << "searched again";
    EXPECT_EQ(value("select FCLOSED from cqOrderBill where FInterID=" + id), "1");
    EXPECT_EQ(value("select count(*) from piOperation where FOperation='更改标识'"), "1") << "stored once";
    EXPECT_EQ(SilentServerBoxes(ui.texts()), 0) << ui.texts().join(" / ").toStdString();
}

// The import's reads go in one call: a failed one leaves the note as it was, with the keys typed
// meanwhile where they were typed.
TEST_F(SilentOrderAndQuickMoney, ANotesImportOfOrderLines)
{
    ASSERT_TRUE(m_server->port() > 0);
    const QString order = auditedOrder({{a, "3", "12"}, {b, "2", "3"}});
    TfrmSaleBill *note = open();
    ASSERT_TRUE(note);

    silent();
    ASSERT_NO_FATAL_FAILURE(expectAnsweringWhileItWaits({"the import of order lines", [&]() -> QWidget * {
                                                             ui.answer(ui::Yes);
                                                             note->ImportOrderLines({order, order}, {"1", "2"});
                                                             return note;
                                                         }, "正在读取…", [&] { QTest::keyClicks(note->edmemo, "x1"); }}));
    ASSERT_NO_FATAL_FAILURE(namesTheWindow(note->windowTitle()));
    EXPECT_EQ(note->lines()->productId(0), 0) << "no line half-imported";
    EXPECT_TRUE(note->edorderno->text().isEmpty());
    EXPECT_TRUE(CustomerIdOf(note->edcs) == "0" || CustomerIdOf(note->edcs).isEmpty());
    EXPECT_EQ(note->edmemo->text(), "x1") << "the keys typed meanwhile";

    speaking();
    ui.clear();
    ui.answer(ui::Yes);
    note->ImportOrderLines({order, order}, {"1", "2"});
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
    EXPECT_EQ(SilentServerBoxes(ui.texts()), 0) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(note->lines()->productId(0), a);
    EXPECT_EQ(note->lines()->productId(1), b);
    EXPECT_EQ(CustomerIdOf(note->edcs), cs);
    EXPECT_FALSE(note->edorderno->text().isEmpty());
}

// With the lowest-price check on, a note's save reads its products' lowest prices in a call of its
// own off the window thread, as the owner and as a clerk; a price below one is still refused.
TEST_F(SilentOrderAndQuickMoney, ANotesLowestPriceCheckOnSave)
{
    ASSERT_TRUE(m_server->port() > 0);
    gSysParas.set(SysPara::CON_LOWESTPRICE, QStringLiteral("1"));
    exec("update cqproduct set FLOWESTPRICE=2 where FModelID=" + QString::number(b));
    for (const bool clerk : {false, true}) {
        SCOPED_TRACE(clerk ? "a clerk" : "the owner");
        if (clerk)
            ASSERT_NO_FATAL_FAILURE(loginClerk());
        const QString notes = value("select count(*) from cqStockBill");
        TfrmSaleBill *note = open();
        ASSERT_TRUE(note);
        ASSERT_NO_FATAL_FAILURE(fillThreeLines(note));

        silent();
        ASSERT_NO_FATAL_FAILURE(expectAnsweringWhileItWaits({"the save's lowest prices", [&]() -> QWidget * {
                                                                 note->actSave->trigger();
                                                                 return note;
                                                             }, "正在保存…", [&] { note->actSave->trigger(); }}));
        ASSERT_NO_FATAL_FAILURE(namesTheWindow(note->windowTitle()));
        EXPECT_FALSE(note->isStored());

        speaking();
        EXPECT_EQ(value("select count(*) from cqStockBill"), notes) << "nothing stored";
        // Below B's lowest price: refused, nothing stored; at it: saved once.
        ASSERT_TRUE(type(note, 1, "FPRICE", "1.50"));
        ui.clear();
        note->actSave->trigger();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
        EXPECT_TRUE(ui.lastText().contains("售价低于该商品设定的最低价格[2")) << ui.texts().join(" / ").toStdString();
        ASSERT_TRUE(type(note, 1, "FPRICE", "2"));
        ui.clear();
        note->actSave->trigger();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
        EXPECT_TRUE(saved()) << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(value("select count(*) from cqStockBill").toInt(), notes.toInt() + 1);
        note->close();
    }
}

} // namespace silentorderquickmoneytest
