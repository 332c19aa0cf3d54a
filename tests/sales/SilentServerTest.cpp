// A data server that takes each connection and never answers (its socket listens; nothing reads
// it): every call the user waits for outside a document's press runs off the window thread. The
// window thread's event loop keeps running on time (a 20 ms timer never misses by a
// whole time-out), the window shows that it waits, a second click starts nothing, and the call ends after
// the read time-out with a box that says the server did not answer (a paid mark, which the server
// took, that its outcome is unknown: the next mark sends it again under its key).
#include "SilentServerFixture.h"

#include "common/Messages.h"
#include "common/ui/WaitingWrite.h"
#include "common/ui/bill/TMerchantBox.h"
#include "platform/TimerSeam.h"
#include "platform/ui/ModalSeam.h"
#include "purchasing/uniProcureBill.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "sales/unifahuobillmanagement.h"
#include "shell/uniModule.h"
#include "shell/uniUser.h"
#include "shell/uniUserEdit.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace tavrin;
using namespace tavrin::test;

namespace silentservertest {

TEST_F(SilentServerTest, EveryWaitedCallKeepsTheWindowAnsweringAndNamesTheSilentServer)
{
    ASSERT_TRUE(m_server->port() > 0);
    const QString stored = saveNote(103, cs, {{a, "1", "12.50"}});
    // What each case acts on, opened while the server still answers.
    Tfrmfahuobillmanagement list;
    list.show();
    list.sbsearchClick();
    ASSERT_TRUE(list.GRDV()->Running());
    ASSERT_TRUE(list.GR()->SetRecNo(0));
    TfrmSaleBill *note = open(stored);
    ASSERT_TRUE(note);
    TfrmUserEdit edit;
    edit.l_UserID = gUserID;
    edit.show();
    processEvents();
    ASSERT_FALSE(edit.edusername->text().isEmpty()) << "the user's row was read";
    edit.edMEMO->setText(QStringLiteral("柜台"));
    // The rights window's 生成 for its first module, one extra right ticked.
    TfrmModule generating;
    generating.l_UserID = gUserID;
    generating.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&generating) && generating.tvproduct->topLevelItemCount() > 0));
    generating.tvproduct->setCurrentItem(generating.tvproduct->topLevelItem(0));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&generating)));
    generating.P[4]->setChecked(true);
    generating.E[4]->setText(QStringLiteral("silent"));
    const QString generated = "select count(*) from cq_ModulePermission where FName like '%-silent'";

    const QString paidMark = value("select IfNull(FSHFLAG,'') from cqStockBill where FInterID=" + stored);
    QPointer<TfrmSaleBill> opened;
    std::unique_ptr<TfrmUser> users;
    std::unique_ptr<TfrmModule> rights;
    const Case cases[] = {
        {"open of a document from the list", [&]() -> QWidget * {
             list.GRDVContentCellDblClick();
             waitFor([&] {
                 for (QWidget *w : QApplication::topLevelWidgets())
                     if (auto *b = qobject_cast<TfrmSaleBill *>(w); b && b != note && b->l_InterID == stored)
                         opened = b;
                 return bool(opened);
             });
             return opened;
         }, "正在打开…", {}},
        {"list delete", [&]() -> QWidget * { list.sbdelete->click(); return &list; }, "正在读取…",
         [&] { QTest::mouseClick(list.sbdelete, Qt::LeftButton); }},
        {"list search", [&]() -> QWidget * { list.sbsearchClick(); return &list; }, "正在查询…",
         [&] {
             list.sbsearchClick();
             QTest::mouseClick(list.sbsearch, Qt::LeftButton);
         }},
        // Its right is read first: on a loaded machine that read may outlast the inline wait.
        {"paid mark of the note", [&]() -> QWidget * { note->nshoukuan->trigger(); return note; }, "正在标记…|正在读取…", {},
         "标记"},
        {"edit dialog save", [&]() -> QWidget * { edit.btnYES->click(); return &edit; }, "正在保存…",
         [&] {
             edit.saveClick();
             QTest::mouseClick(edit.btnYES, Qt::LeftButton);
         }},
        {"users window", [&]() -> QWidget * {
             users = std::make_unique<TfrmUser>();
             users->show();
             return users.get();
         }, "正在读取…", {}},
        {"rights window", [&]() -> QWidget * {
             rights = std::make_unique<TfrmModule>();
             rights->l_UserID = gUserID;
             rights->show();
             return rights.get();
         }, "正在读取…", {}},
        {"rights 生成", [&]() -> QWidget * { generating.sbgenerate->click(); return &generating; }, "正在生成…", {},
         "生成"},
    };
    silent();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(expectAnsweringWhileItWaits(c));
    }
    EXPECT_TRUE(TAVRIN_WAIT(!opened || !opened->isVisible())) << "a failed opening closes its window";
    // The rights window whose opening read failed stays, saying why in itself, with nothing to grant.
    ASSERT_TRUE(rights);
    EXPECT_TRUE(rights->isVisible());
    EXPECT_TRUE(rights->lbReadFailure->isVisibleTo(rights.get()));
    EXPECT_TRUE(rights->lbReadFailure->text().contains(QStringLiteral("数据服务器没有应答")))
        << rights->lbReadFailure->text().toStdString();
    EXPECT_FALSE(rights->sbedit->isEnabled());
    speaking();
    EXPECT_EQ(value("select count(*) from cqStockBill where FInterID=" + stored), "1") << "nothing deleted";
    EXPECT_EQ(value("select IfNull(FSHFLAG,'') from cqStockBill where FInterID=" + stored), paidMark);
    EXPECT_NE(note->lSHFLAG->text(), QStringLiteral("已收款"));
    EXPECT_EQ(value(generated), "0");
    // 生成 pressed again once the server answers: the kept write goes under its key, stored once.
    ui.clear();
    generating.sbgenerate->click();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&generating)));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("插入或者更新成功提示。")});
    EXPECT_EQ(value(generated), "1");
    delete opened.data();
}

// The note's look-ups and scan, the purchase bill's paid mark and a clerk's save (his right read in
// the press's own call): the window keeps its pulse, keeps the keys typed meanwhile, shows one box
// that names the silent server and loses nothing typed; once the server answers again, the same step
// goes through, once.
TEST_F(SilentServerTest, LookUpsScansThePurchaseMarkAndAClerksSaveKeepTheWindowAnswering)
{
    ASSERT_TRUE(m_server->port() > 0);
    gSysParas.set(SysPara::TIAOMAINPUTQTY, QStringLiteral("1"));
    // Opened while the server still answers.
    TfrmSaleBill *note = open();
    ASSERT_TRUE(note);
    QPointer<TfrmProcureBill> purchase = new TfrmProcureBill;
    purchase->l_InterID = saveNote(112, cs, {{a, "1", "6"}});
    purchase->show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(purchase) && purchase->isStored()));
    const QString paidMark = purchase->lSHFLAG->text();
    TfrmSaleBill *clerks = open();
    ASSERT_TRUE(clerks);
    ASSERT_NO_FATAL_FAILURE(fillThreeLines(clerks));
    const int saveRight = clerks->right(11);
    exec(QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(%1,%2)").arg(gUserID).arg(saveRight));
    const QString notes = value("select count(*) from cqStockBill where FType=103");

    QPointer<QWidget> typedInto;   // where keys went while the customer was looked up
    QPointer<QWidget> gridTypedInto;   // and while the typed code was
    const Case cases[] = {
        // The merchant chosen before, his name left as it was: the failed look-up keeps him and
        // the balance shown, reading nothing more.
        {"chosen customer and Return", [&]() -> QWidget * {
             note->activateWindow();
             waitFor([&] { return note->isActiveWindow(); }, 2000);
             setCustomer(note, cs, QStringLiteral("张三"));
             note->merchantBox->showBalance(QStringLiteral("75"));
             note->edcs->setFocus();
             QTest::keyClick(note->edcs, Qt::Key_Return);
             return note;
         }, "正在查询…", {}},
        {"customer typed and Return", [&]() -> QWidget * {
             note->activateWindow();
             waitFor([&] { return note->isActiveWindow(); }, 2000);
             EXPECT_EQ(CustomerIdOf(note->edcs), cs) << "the failed look-up kept the customer chosen";
             EXPECT_EQ(note->lCSQK->text(), QStringLiteral("应收账款：￥75.00")) << "and the balance shown";
             note->merchantBox->clear();
             note->edcs->setFocus();
             note->edcs->setText(QStringLiteral("张三"));
             QTest::keyClick(note->edcs, Qt::Key_Return);
             return note;
         }, "正在查询…",
         [&] {
             typedInto = QApplication::focusWidget();
             QTest::keyClicks(typedInto, QStringLiteral("x9"));
         }},
        {"barcode scan", [&]() -> QWidget * {
             note->edtiaoma->setFocus();
             note->edtiaoma->setText(QStringLiteral("6900003"));
             QTest::keyClick(note->edtiaoma, Qt::Key_Return);
             return note;
         }, "正在查询…", {}},
        {"picked product", [&]() -> QWidget * {
             PostAddProduct(QPointer<QWidget>(note), b);
             waitFor([&] { return WaitingWriteRunning(note); });
             return note;
         }, "正在查询…", {}},
        {"purchase bill: paid mark", [&]() -> QWidget * {
             purchase->NYIFUKUAN->trigger();
             return purchase;
         }, "正在标记…", {}, "标记"},
        {"a clerk's save", [&]() -> QWidget * {
             gIfAdmin = QStringLiteral("0");
             clerks->actSave->trigger();
             return clerks;
         }, "正在保存…", {}},
        // Last: the key typed meanwhile leaves an editor open in the grid.
        {"product code typed into the grid and Return", [&]() -> QWidget * {
             const QModelIndex cell = note->lines()->index(0, col(note, "FBIANMA"));
             note->advgrid->setFocus();
             note->advgrid->setCurrentIndex(cell);
             note->advgrid->edit(cell);
             auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
             if (!editor)
                 return nullptr;
             editor->setText(QStringLiteral("A001"));
             QTest::keyClick(editor, Qt::Key_Return);
             return note;
         }, "正在查询…",
         [&] {
             gridTypedInto = QApplication::focusWidget();
             QTest::keyClicks(gridTypedInto, QStringLiteral("7"));
         }},
    };
    silent();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(expectAnsweringWhileItWaits(c));
        EXPECT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();   // its one box
    }
    gIfAdmin = QStringLiteral("1");
    // Nothing typed was lost: the keys typed during the look-up landed after it, the scanned code
    // stays in its box, no line was added, nothing was marked or stored.
    ASSERT_TRUE(typedInto);
    EXPECT_TRUE(qobject_cast<QLineEdit *>(typedInto.data()) && qobject_cast<QLineEdit *>(typedInto.data())->text() == "x9");
    EXPECT_EQ(note->edcs->text(), QStringLiteral("张三"));
    EXPECT_EQ(CustomerIdOf(note->edcs), "0");
    EXPECT_EQ(note->edtiaoma->text(), QStringLiteral("6900003"));
    EXPECT_EQ(note->lines()->lastNamedRow(), -1);
    EXPECT_EQ(cellOf(note, 0, "FBIANMA"), QStringLiteral("A001"));
    EXPECT_EQ(note->lines()->productId(0), 0);
    // The key typed into the grid meanwhile opened the cell's editor once the answer was handled.
    ASSERT_TRUE(gridTypedInto == note->advgrid || note->advgrid->isAncestorOf(gridTypedInto));
    auto *gridEditor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(gridEditor && note->advgrid->isAncestorOf(gridEditor));
    EXPECT_EQ(gridEditor->text(), QStringLiteral("7"));
    QTest::keyClick(gridEditor, Qt::Key_Escape);
    EXPECT_EQ(purchase->lSHFLAG->text(), paidMark);

    // The server answers again: each step once more goes through, once.
    speaking();
    ui.clear();
    // The choice reads the document kind's WeChat hint on its road too.
    const QString wxSwitch = gSysParas.WX_SWITCH;
    gSysParas.WX_SWITCH = QStringLiteral("1");
    exec(QStringLiteral("insert into wx_user_list(FItemID,FName,FOpenID) values(1,'老板','o-boss')"));
    exec(QStringLiteral("insert into wx_BillPos_User(FItemID,FBillType,FUserID) values(1,103,1)"));
    exec(QStringLiteral("update cqStockBillType set FWX_CONTROL='审核时发送微信通知' where FTypeID=103"));
    note->merchantBox->chooseWaiting();
    EXPECT_TRUE(TAVRIN_WAIT(CustomerIdOf(note->edcs) == cs));
    EXPECT_TRUE(note->sbPanel(2)->text().contains(QStringLiteral("老板"))) << note->sbPanel(2)->text().toStdString();
    gSysParas.WX_SWITCH = wxSwitch;
    emit note->edtiaoma->returnPressed();
    EXPECT_TRUE(TAVRIN_WAIT(note->lines()->productId(0) == c && note->edtiaoma->text().isEmpty()));
    PostAddProduct(QPointer<QWidget>(note), b);
    EXPECT_TRUE(TAVRIN_WAIT(note->lines()->productId(1) == b));
    EXPECT_EQ(note->lines()->lastNamedRow(), 1);
    ASSERT_TRUE(type(note, 2, "FBIANMA", QStringLiteral("A001")));
    EXPECT_TRUE(TAVRIN_WAIT(note->lines()->productId(2) == a));
    EXPECT_EQ(note->lines()->lastNamedRow(), 2);
    purchase->NYIFUKUAN->trigger();
    EXPECT_TRUE(TAVRIN_WAIT(purchase->lSHFLAG->text() == QStringLiteral("已付款")));
    EXPECT_EQ(value("select FSHFLAG from cqStockBill where FInterID=" + purchase->l_InterID), QStringLiteral("已付款"));
    gIfAdmin = QStringLiteral("0");
    clerks->actSave->trigger();
    EXPECT_TRUE(TAVRIN_WAIT(saved()));
    gIfAdmin = QStringLiteral("1");
    EXPECT_EQ(value("select count(*) from cqStockBill where FType=103").toInt(), notes.toInt() + 1);
    EXPECT_TRUE(ui.texts().filter(QStringLiteral("没有应答")).isEmpty()) << ui.texts().join(" / ").toStdString();
    delete purchase.data();
}

} // namespace silentservertest
