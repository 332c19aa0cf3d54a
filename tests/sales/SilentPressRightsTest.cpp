// The right a press reads before it acts, with the data server taking every call and never
// answering, as a clerk: the administrator checks of the settings, rights and receipt windows, a
// note's row menu, grid row commands, product picker and SMS button, and the list's 打印. The
// window keeps painting (a 20 ms timer keeps firing), one box names the window, nothing is done;
// once the server answers the same press works, or is refused in the system's own words. The
// owner's presses read nothing, and a grid command whose right comes late acts on the row it was
// pressed for. A press after a save of unknown outcome reads the right off the window thread too.
#include "SilentServerFixture.h"

#include "common/Messages.h"
#include "common/bill/BillLinesModel.h"
#include "common/ui/WaitingWrite.h"
#include "common/ui/uniBillPrintSelect.h"
#include "common/ui/bill/TBillGrid.h"
#include "finance/uniSaleShoukuan.h"
#include "platform/ui/ModalSeam.h"
#include "sales/unifahuobillmanagement.h"
#include "server/WriteThreads.h"
#include "server/uniData.h"
#include "shell/UNISYSSETTING.h"
#include "shell/uniModule.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace silentpressrightstest {

const QString kSaveFirst = QStringLiteral("单据保存后才能进行操作，请先保存单据!");

// A note in edit state with A001 x 2 on its first row (its other rows empty).
void fillFirstRow(TfrmSaleBill *note, qint64 product)
{
    ASSERT_TRUE(note->advgrid->commitCell(0, note->lines()->column(QStringLiteral("FBIANMA")), QStringLiteral("A001")));
    ASSERT_TRUE(note->advgrid->commitCell(0, note->lines()->column(QStringLiteral("FQTY")), QStringLiteral("2")));
    ASSERT_EQ(note->lines()->productId(0), product);
}

TEST_F(SilentServerTest, AClerksPressReadsItsRightOffTheWindowThreadThenWorksOrIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(loginClerk());
    // The shop's SMS account, stored: the settings window opened below reads the parameters anew.
    ASSERT_TRUE(exec("update pisysparameter set fparameter='acct' where fname='短信平台账号'"));
    gSysParas.set(SysPara::SMS_ACCOUNT, QStringLiteral("acct"));
    saveNote(103, cs, {{a, "1", "12.50"}});
    int picked = 0;
    TBillGrid::setProductPicker([&picked](QWidget *, const QString &) { ++picked; });
    int printed = 0;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        printed += qobject_cast<Tfrmbillprintselect *>(d) != nullptr;
        return int(QDialog::Rejected);
    });

    TFRMSYSSETTING settings;
    settings.show();
    TfrmModule rights;
    rights.l_UserID = gUserID;
    rights.show();
    TfrmSaleShoukuan receipt;
    receipt.show();
    Tfrmfahuobillmanagement list;
    list.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&settings) && !WaitingWriteRunning(&rights)
                            && !WaitingWriteRunning(&receipt) && !WaitingWriteRunning(&list)));
    ASSERT_NE(rights.tvproduct->topLevelItemCount(), 0);
    rights.tvproduct->setCurrentItem(rights.tvproduct->topLevelItem(0));
    list.sbsearchClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&list)));
    ASSERT_TRUE(list.GRDV()->Running());
    TfrmSaleBill *note = open();
    ASSERT_TRUE(note);
    ASSERT_NO_FATAL_FAILURE(fillFirstRow(note, a));
    BillLinesModel *lines = note->lines();
    const int qty = lines->column(QStringLiteral("FQTY"));
    const auto at = [&](int row, int column) { note->advgrid->setCurrentIndex(lines->index(row, column)); };

    struct Case {
        const char *name;
        QWidget *window;
        std::function<void()> press;
        std::function<QString()> state;   // what the press changes once it works
        QString after;                    // the box once the server answers (none: the press works)
    };
    const auto rowsOf = [&] {
        return QString::number(lines->rowCount()) + "|" + lines->text(1, qty) + "|" + QString::number(lines->productId(1));
    };
    const auto nothing = [] { return QString(); };
    const Case cases[] = {
        // The administrator checks: a clerk is refused once the server answers.
        {"settings: 压缩数据库", &settings, [&] { settings.btnvacuumdatabase->click(); }, nothing, msg::kNoPermission},
        {"rights: 生成", &rights, [&] { rights.sbgenerate->click(); }, nothing, msg::kNoPermission},
        {"receipt: account button", &receipt, [&] { receipt.sbACCOUNTmanagementClick(); }, nothing, msg::kNoPermission},
        // The rights he holds: the press works once the server answers.
        {"note: 复制上一格", note, [&] { at(0, qty); note->mni1->trigger(); }, rowsOf},
        {"note: 复制上一行", note, [&] { at(0, qty); note->mni2->trigger(); }, rowsOf},
        {"note: 增加行", note, [&] { note->advgrid->naddrow->trigger(); }, rowsOf},
        {"note: the product picker", note,
         [&] { note->advgrid->ellipsisClicked(lines->column(QStringLiteral("FBIANMA"))); },
         [&] { return QString::number(picked); }},
        {"note: SMS settings", note, [&] { note->sbSMSSETTING->click(); }, nothing, kSaveFirst},
        {"list: 打印", &list, [&] { list.NPrint->trigger(); }, [&] { return QString::number(printed); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = c.state();
        ui.clear();
        silent();
        const int pressedTimedOut = callsTimedOut();
        c.press();
        EXPECT_EQ(callsTimedOut(), pressedTimedOut) << "the press waited for the server";
        ASSERT_NO_FATAL_FAILURE(ExpectWaitedAndToldOnce(c.window, ui, c.window->windowTitle()));
        EXPECT_EQ(c.state(), before) << "done without the right read";
        speaking();

        ui.clear();
        c.press();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(c.window)));
        processEvents();
        if (c.after.isEmpty()) {
            EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
            EXPECT_NE(c.state(), before) << "the press did nothing";
        } else {
            EXPECT_EQ(ui.texts(), QStringList{c.after});
        }
    }
    TBillGrid::setProductPicker({});
}

// A clerk's save whose outcome stayed unknown is kept; his next 保存, 审核 or 反审 reads his right
// off the window thread before the kept save goes again. Once the server answers, 保存 sends it
// again under its key: the note is stored once.
TEST_F(SilentServerTest, AClerksPressAfterALostSaveReadsItsRightOffTheWindowThread)
{
    ASSERT_NO_FATAL_FAILURE(loginClerk());
    TfrmSaleBill *note = open();
    ASSERT_TRUE(note);
    ASSERT_NO_FATAL_FAILURE(fillThreeLines(note));
    const int notes = value("select count(*) from cqStockBill where FType=103").toInt();
    // The save's answer is lost and the line goes down: its outcome cannot be learnt.
    TestProxy proxy(ports().data);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    proxy.arm(TestProxy::Fault::CutBeforeReply, "/DATASRV_SET_COMPLEXDATA", true);
    ui.clear();
    note->actSave->trigger();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
    ASSERT_FALSE(note->unsettledNote()->isHidden()) << ui.texts().join(" / ").toStdString();

    for (QAction *press : {note->actSave, note->actAudit, note->actReverse}) {
        SCOPED_TRACE(press->text().toStdString());
        silent();
        ui.clear();
        const int pressedTimedOut = callsTimedOut();
        press->trigger();
        EXPECT_EQ(callsTimedOut(), pressedTimedOut) << "the press waited for the server";
        ASSERT_NO_FATAL_FAILURE(ExpectWaitedAndToldOnce(note, ui, note->windowTitle()));
    }

    speaking();
    ui.clear();
    note->actSave->trigger();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note) && note->unsettledNote()->isHidden()));
    EXPECT_EQ(SilentServerBoxes(ui.texts()), 0) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(value("select count(*) from cqStockBill where FType=103").toInt(), notes + 1) << "stored once";
    dropKeptConnections();
}

// The owner holds every right: his presses read none, and each works at once.
TEST_F(LineTest, TheOwnersPressesReadNoRight)
{
    ASSERT_EQ(gIfAdmin, "1");
    // The shop's SMS account, stored: the settings window opened below reads the parameters anew.
    ASSERT_TRUE(exec("update pisysparameter set fparameter='acct' where fname='短信平台账号'"));
    gSysParas.set(SysPara::SMS_ACCOUNT, QStringLiteral("acct"));
    int picked = 0;
    TBillGrid::setProductPicker([&picked](QWidget *, const QString &) { ++picked; });
    TFRMSYSSETTING settings;
    settings.show();
    TfrmSaleBill *note = open();
    ASSERT_TRUE(note);
    ASSERT_NO_FATAL_FAILURE(fillFirstRow(note, a));
    BillLinesModel *lines = note->lines();
    const int qty = lines->column(QStringLiteral("FQTY"));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&settings) && WriteThreadsIdle()));
    const int calls = m_proxy->requests();

    ui.clear();
    ui.answer(ui::No);
    settings.btnvacuumdatabase->click();   // asks first; No ends it
    note->advgrid->setCurrentIndex(lines->index(0, qty));
    note->mni1->trigger();
    EXPECT_EQ(lines->text(1, qty), lines->text(0, qty));
    note->advgrid->setCurrentIndex(lines->index(0, qty));
    note->mni2->trigger();
    EXPECT_EQ(lines->productId(1), a);
    const int rows = lines->rowCount();
    note->advgrid->naddrow->trigger();
    EXPECT_EQ(lines->rowCount(), rows + 1);
    note->advgrid->ellipsisClicked(lines->column(QStringLiteral("FBIANMA")));
    processEvents();
    EXPECT_EQ(picked, 1);
    note->sbSMSSETTING->click();
    EXPECT_EQ(ui.count(), 2) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(ui.lastText(), kSaveFirst);
    EXPECT_EQ(m_proxy->requests(), calls) << "a right was read for the owner";
    TBillGrid::setProductPicker({});
}

// A grid command whose right comes after the press acts on the row it was pressed for, whatever row
// is current by then, and on none when that row went meanwhile.
TEST_F(SilentServerTest, AGridCommandWhoseRightComesLateActsOnTheRowItWasPressedFor)
{
    ASSERT_NO_FATAL_FAILURE(loginClerk());
    TfrmSaleBill *note = open();
    ASSERT_TRUE(note);
    ASSERT_NO_FATAL_FAILURE(fillThreeLines(note));
    BillLinesModel *lines = note->lines();
    const int qty = lines->column(QStringLiteral("FQTY"));
    const auto products = [&] { return QList<qint64>{lines->productId(0), lines->productId(1), lines->productId(2)}; };

    // The right's answer is held until the test lets it go.
    TestProxy proxy(ports().data);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    const int inlineMs = WaitingWriteInlineMs();
    SetWaitingWriteInlineMs(20);
    const auto pressHeld = [&](int row, QAction *command, const std::function<void()> &meanwhile) {
        proxy.arm(TestProxy::Fault::Hold, "cq_UserPermission");
        note->advgrid->setCurrentIndex(lines->index(row, qty));
        command->trigger();
        ASSERT_TRUE(TAVRIN_WAIT(proxy.holding()));
        ASSERT_TRUE(WaitingWriteRunning(note));
        meanwhile();
        proxy.release();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
        processEvents();
    };

    // 复制上一行 pressed on the first row, the cursor on the third meanwhile: the first is copied.
    ASSERT_NO_FATAL_FAILURE(pressHeld(0, note->mni2, [&] { note->advgrid->setCurrentIndex(lines->index(2, qty)); }));
    EXPECT_EQ(products(), (QList<qint64>{a, a, c}));
    // 删除当前行 pressed on the third row, the cursor on the first meanwhile: the third goes.
    ASSERT_NO_FATAL_FAILURE(pressHeld(2, note->ndeleterow, [&] { note->advgrid->setCurrentIndex(lines->index(0, qty)); }));
    EXPECT_EQ(products(), (QList<qint64>{a, a, 0}));
    // Pressed on the second row, which went meanwhile: nothing else goes.
    int left = 0;
    ASSERT_NO_FATAL_FAILURE(pressHeld(1, note->ndeleterow, [&] {
        lines->removeDataRow(1);
        left = lines->rowCount();
    }));
    EXPECT_EQ(lines->rowCount(), left);
    EXPECT_EQ(lines->productId(0), a);
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();

    SetWaitingWriteInlineMs(inlineMs);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
    dropKeptConnections();
}

} // namespace silentpressrightstest
