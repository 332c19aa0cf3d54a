// The reads a delivery note's steps make beside their press: the order picker's 引入 (the ticked
// lines' customers counted), the lowest prices of products only the save resolves, and the WeChat
// hint of a stored note as it opens. None makes the window thread wait: against a server that does
// not answer (or holds that one reply) the window keeps its pulse; once it answers, the step goes
// through, once.
#include "SilentServerFixture.h"

#include "common/ui/WaitingWrite.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "sales/uniImportOrder.h"
#include "server/WriteThreads.h"
#include "support/TestProxy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace silentsavelookupstest {

// The picker as a note's 引入 opens it, searched over this month, with the lines of order ticked.
std::unique_ptr<TfrmImportOrder> pickerWithTicked(const QString &order)
{
    auto p = std::make_unique<TfrmImportOrder>();
    p->edcs->setEditText(QString());
    p->cbmohu->setChecked(false);
    p->show();
    p->sbsearchClick();
    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(p.get()) && p->GRDV()->Running()));
    TGridppReport *r = p->GR();
    const int f = r->FieldIndex(QStringLiteral("FInterID"));
    for (int i = 0; i < r->RecordCount(); ++i)
        if (DataSet::valueToText(r->RecordValue(i, f)) == order) {
            r->SetRecNo(i);
            p->GRDVContentCellClick(QStringLiteral("CheckBox"));
        }
    return p;
}

// The customer and a line typed by hand, 螺丝 M3 (A001, lowest price 10) at 9.99: no product is
// chosen for it.
void typeBelowTheLowestPrice(TfrmSaleBill *note, const QString &customer)
{
    note->edcs->setText(QStringLiteral("张三"));
    SetCustomerId(note->edcs, customer);
    note->lines()->setCell(0, QStringLiteral("FNAME"), QStringLiteral("螺丝"));
    note->lines()->setCell(0, QStringLiteral("FXHGG"), QStringLiteral("M3"));
    ASSERT_TRUE(note->advgrid->commitCell(0, note->lines()->column(QStringLiteral("FQTY")), QStringLiteral("1")));
    ASSERT_TRUE(note->advgrid->commitCell(0, note->lines()->column(QStringLiteral("FPRICE")), QStringLiteral("9.99")));
    ASSERT_EQ(note->lines()->productId(0), 0);
}

// The one silent box names the window that waited.
void namesTheWindow(const QList<ui::Message> &said, const QString &title)
{
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().caption.endsWith(" - " + title)) << said.first().caption.toStdString();
}

// The picker's 引入 counts the ticked lines' customers off the window thread; keys typed into its
// search box meanwhile stay there.
TEST_F(SilentServerTest, TheOrderPickersImport)
{
    ASSERT_TRUE(m_server->port() > 0);
    const QString order = saveNote(102, cs, {{a, "3", "12"}});
    exec("update cqOrderBill set FBillStatus='已审核' where FInterID=" + order);
    std::unique_ptr<TfrmImportOrder> p = pickerWithTicked(order);

    silent();
    ASSERT_NO_FATAL_FAILURE(expectAnsweringWhileItWaits({"the picker's 引入", [&]() -> QWidget * {
                                                             p->edcs->lineEdit()->setFocus();
                                                             p->spImportClick();
                                                             return p.get();
                                                         }, "正在读取…",
                                                         [&] { QTest::keyClicks(p->edcs->lineEdit(), QStringLiteral("zs")); }}));
    ASSERT_NO_FATAL_FAILURE(namesTheWindow(silentMessages(), p->windowTitle()));
    EXPECT_FALSE(p->bOK);
    EXPECT_EQ(p->edcs->currentText(), QStringLiteral("zs")) << "the keys typed meanwhile";

    speaking();
    ui.clear();
    p->spImportClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(p.get())));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
    EXPECT_TRUE(p->bOK);
    EXPECT_EQ(p->sInterID, QStringList{order});
    EXPECT_EQ(p->sEntryID, QStringList{"1"});
}

// A line typed by name and model, with the lowest-price check on: the save resolves its product and
// reads its lowest price in the same call off the window thread, as the owner and as a clerk; a
// price below it is refused in the check's words, at it the note is stored once.
TEST_F(SilentServerTest, TheLowestPriceOfAProductTheSaveResolves)
{
    ASSERT_TRUE(m_server->port() > 0);
    gSysParas.set(SysPara::CON_LOWESTPRICE, QStringLiteral("1"));
    for (const bool clerk : {false, true}) {
        SCOPED_TRACE(clerk ? "a clerk" : "the owner");
        if (clerk)
            ASSERT_NO_FATAL_FAILURE(loginClerk());
        const QString notes = value("select count(*) from cqStockBill");
        const QString products = value("select count(*) from cqproduct");
        TfrmSaleBill *note = open();
        ASSERT_TRUE(note);
        ASSERT_NO_FATAL_FAILURE(typeBelowTheLowestPrice(note, cs));

        silent();
        ASSERT_NO_FATAL_FAILURE(expectAnsweringWhileItWaits({"the save's typed product", [&]() -> QWidget * {
                                                                 note->actSave->trigger();
                                                                 return note;
                                                             }, "正在保存…", [&] { note->actSave->trigger(); }}));
        ASSERT_NO_FATAL_FAILURE(namesTheWindow(silentMessages(), note->windowTitle()));
        EXPECT_FALSE(note->isStored());

        speaking();
        EXPECT_EQ(value("select count(*) from cqStockBill"), notes) << "nothing stored";
        ui.clear();
        note->actSave->trigger();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
        EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("【螺丝 M3】售价低于该商品设定的最低价格[10]，请检查！")});
        EXPECT_FALSE(note->isStored());
        ASSERT_TRUE(type(note, 0, "FPRICE", QStringLiteral("10")));
        ui.clear();
        note->actSave->trigger();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
        EXPECT_TRUE(saved()) << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(note->lines()->productId(0), a);
        EXPECT_EQ(value("select count(*) from cqStockBill").toInt(), notes.toInt() + 1);
        EXPECT_EQ(value("select count(*) from cqproduct"), products) << "the typed product is A001, not a new one";
        note->close();
    }
}

// The lowest-price read of a typed product held by the line: the window keeps its pulse until it
// comes, then the check refuses the price.
TEST_F(LineTest, AHeldLowestPriceReadOfATypedProductKeepsTheWindowAnswering)
{
    gSysParas.set(SysPara::CON_LOWESTPRICE, QStringLiteral("1"));
    TfrmSaleBill *note = open();
    ASSERT_TRUE(note);
    ASSERT_NO_FATAL_FAILURE(typeBelowTheLowestPrice(note, cs));
    heldRepliesWaitForTheRelease();
    m_proxy->arm(TestProxy::Fault::Hold, "FLOWESTPRICE");
    // The window thread waits for no call.
    const int inlineMs = WaitingWriteInlineMs();
    SetWaitingWriteInlineMs(20);
    ui.clear();
    note->actSave->trigger();
    SetWaitingWriteInlineMs(inlineMs);
    ASSERT_TRUE(TAVRIN_WAIT(m_proxy->holding()));
    {
        Pulse pulse([&] { return m_proxy->holding(); });
        ASSERT_TRUE(waitFor([&] { return pulse.ticks() >= 15; }));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
    }
    EXPECT_TRUE(WaitingWriteRunning(note));
    m_proxy->release();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("【螺丝 M3】售价低于该商品设定的最低价格[10]，请检查！")});
    EXPECT_FALSE(note->isStored());
}

// The WeChat hint of a stored note whose kind sends notices: read after the opening without the
// window waiting for it; it shows when it comes. A failed read shows no hint and no box.
TEST_F(LineTest, TheWeChatHintOfAnOpenedNoteComesWithoutTheWindowWaiting)
{
    const QString wxSwitch = gSysParas.WX_SWITCH;
    gSysParas.WX_SWITCH = QStringLiteral("1");
    exec(QStringLiteral("insert into wx_user_list(FItemID,FName,FOpenID) values(1,'老板','o-boss')"));
    exec(QStringLiteral("insert into wx_BillPos_User(FItemID,FBillType,FUserID) values(1,103,1)"));
    exec(QStringLiteral("update cqStockBillType set FWX_CONTROL='审核时发送微信通知' where FTypeID=103"));
    const QString id = saveNote(103, cs, {{a, "1", "12.50"}});

    heldRepliesWaitForTheRelease();
    m_proxy->arm(TestProxy::Fault::Hold, "FWX_CONTROL");
    ui.clear();
    TfrmSaleBill *note = open(id);
    ASSERT_TRUE(note);
    ASSERT_TRUE(note->isStored());
    ASSERT_TRUE(TAVRIN_WAIT(m_proxy->holding()));
    {
        Pulse pulse([&] { return m_proxy->holding(); });
        ASSERT_TRUE(waitFor([&] { return pulse.ticks() >= 15; }));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
    }
    EXPECT_FALSE(WaitingWriteRunning(note)) << "nobody waits for a hint";
    EXPECT_TRUE(note->sbPanel(2)->text().isEmpty());
    m_proxy->release();
    EXPECT_TRUE(TAVRIN_WAIT(note->sbPanel(2)->text() == QStringLiteral("审核时微信通知: 老板")))
        << note->sbPanel(2)->text().toStdString();

    m_proxy->failWhen(QStringLiteral("FWX_CONTROL"));
    const int refused = m_proxy->refused();
    TfrmSaleBill *again = open(id);
    ASSERT_TRUE(again);
    ASSERT_TRUE(TAVRIN_WAIT(m_proxy->refused() > refused && WriteThreadsIdle()));
    processEvents();
    EXPECT_TRUE(again->sbPanel(2)->text().isEmpty());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
    gSysParas.WX_SWITCH = wxSwitch;
}

} // namespace silentsavelookupstest
