// The main window after a login: start-up, group pages and module tabs, document and modal
// windows, permission refusals, the operation log, the token timer and the question on closing.
#include "MainWindowFixture.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "common/UnsettledWrites.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingWrite.h"
#include "common/uniWXToken.h"
#include "platform/TimerSeam.h"
#include "platform/ui/TitleBarClose.h"
#include "server/WriteThreads.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "shell/AppContext.h"
#include "shell/CaptionCheck.h"
#include "shell/ShellWidgets.h"
#include "shell/U_YUN_REGISTER.h"
#include "shell/uniModuleTable.h"
#include "support/TestProxy.h"
#include "support/Wait.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The shared no-permission text that every refusal below is compared with.
const QString &kRefused = msg::kNoPermission;

// Registers a plain labelled widget as the window of a class; counts the windows made.
struct TestWindows {
    // Counts factory calls, so a test can tell a newly made window from a page that was only
    // reactivated.
    int made = 0;
    // QPointer entries become null when their widget is deleted, which is how the tests prove that
    // a page or document freed its window.
    QList<QPointer<QWidget>> windows;
    void add(const QString &windowClass)
    {
        // The factory captures this, so the TestWindows object must outlive any window the
        // registry makes; TearDown's ClearModuleWindows drops the registration.
        RegisterModuleWindow(windowClass, [this, windowClass](QWidget *parent) -> QWidget * {
            auto *w = new QLabel(QStringLiteral("测试窗口"), parent);
            // The name test_<class> tells these labels apart from real module windows.
            w->setObjectName(QStringLiteral("test_") + windowClass);
            ++made;
            windows << w;
            return w;
        });
    }
};

} // namespace

TEST_F(MainWindowTest, StartUpAsSuperUserShowsEveryGroupAndButtonAndLogsTheLogin)
{
    ASSERT_TRUE(startWindow());
    TfrmMain3 &w = *window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrin-商贸管理-") + shopName() + QStringLiteral("  ZELMOR V1.1"));
    EXPECT_EQ(w.LNAMEVERSION->text(), QStringLiteral("Tavrin 1.1"));
    EXPECT_EQ(w.LUSERNAME->text(), gUserName);
    EXPECT_EQ(w.SB_PANEL[1]->text(), shopName());
    EXPECT_EQ(w.SB_PANEL[2]->text(), QStringLiteral("欢迎使用"));
    EXPECT_TRUE(w.statusBar()->isVisible());
    EXPECT_FALSE(w.PMEMOHINT->isVisible());
    EXPECT_FALSE(w.PSTARTUSESHOW->isVisible());
    EXPECT_TRUE(w.toppanel->isEnabled());
    EXPECT_TRUE(w.AOP->isVisible());
    // The loader ran: parameters of the data set are in.
    EXPECT_EQ(gSysParas.P_MAIN_ONE_HEIGHT(), 135);

    // The daily page with its panel and right column.
    EXPECT_EQ(w.AOP->currentWidget(), w.AOP_NORMAL);
    EXPECT_EQ(w.PNORMAL->parentWidget(), w.AOP_NORMAL);
    EXPECT_TRUE(w.PNORMAL->isVisible());
    // The daily panel is 540 x 360, sits 50 px from the top and is centred in the pager width that
    // the right column leaves.
    EXPECT_EQ(w.PNORMAL->size(), QSize(540, 360));
    EXPECT_TRUE(w.PLNORMAL->isVisible());   // VIP是否显示右边栏目 is "1" in the seed
    EXPECT_EQ(w.PNORMAL->y(), 50);
    // For example, a 980-wide pager with a 200-wide column gives (980 - 540 - 200) / 2 = 120; qMax
    // keeps x at 0 when the pager is too narrow.
    EXPECT_EQ(w.PNORMAL->x(), qMax(0, (w.AOP->width() - 540 - w.PLNORMAL->width()) / 2));

    // Every group page and every module button.
    for (const shell::GroupButton &g : shell::GroupButtons()) {
        SCOPED_TRACE(g.button.toStdString());
        // Tag 11 is the daily group: its panel stays on AOP_NORMAL, while every other group gets
        // its own page named AOP_<tag>.
        w.button(g.button)->click();
        processEvents();
        QWidget *panel = w.groupPanel(g.tag);
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(w.AOP->currentWidget(), g.tag == 11 ? w.AOP_NORMAL : panel->parentWidget());
        if (g.tag != 11) {
            EXPECT_EQ(panel->parentWidget()->objectName(), QStringLiteral("AOP_%1").arg(g.tag));
            EXPECT_EQ(w.AOP->tabText(w.AOP->currentIndex()), g.caption);
            // Group 16 sits 20 px from the top and the others 50; each panel height is 120 times
            // the group's height factor.
            EXPECT_EQ(panel->y(), g.tag == 16 ? 20 : 50);
            EXPECT_EQ(panel->height(), 120 * g.heightFactor);
        }
        for (const shell::ModuleButton &row : shell::ModuleButtons())
            if (row.panel == g.panel) {
                EXPECT_TRUE(w.button(row.button)->isVisible()) << row.button.toStdString();
            }
        // At the default size every caption is drawn from the font's characters and fits.
        const auto problems = shell::checkCaptions(&w);
        EXPECT_TRUE(problems.isEmpty()) << shell::describeProblems(problems).toStdString();
    }
    // Group buttons move the return index, so after the loop it matches the last group page
    // chosen.
    EXPECT_EQ(w.aopActiveIndex(), w.AOP->currentIndex());

    // The second timer: the login row, the token timer armed 3000 to 4999 ms, the refresh timer on.
    EXPECT_EQ(logRows(), QStringList{QStringLiteral("系统|登录|客户端进入ZELMOR系统")});
    // The filter is spliced into the select and picks out the login row by user and device name.
    EXPECT_EQ(logRows(QStringLiteral("where FUserName='admin' and FDeviceName='TESTPC'")).size(), 1);
    ASSERT_NE(frmData, nullptr);
    EXPECT_TRUE(frmData->TWX_GETTOKEN->isActive());
    // Any interval from 3000 to 4999 ms passes.
    EXPECT_GE(frmData->TWX_GETTOKEN->interval(), 3000);
    EXPECT_LE(frmData->TWX_GETTOKEN->interval(), 4999);
    // Polled, because the refresh timer moves to 1000000 ms only after its first short tick.
    EXPECT_TRUE(TAVRIN_WAIT(w.Timer_SHOWHINTADV->interval() == 1000000));
    EXPECT_TRUE(w.Timer_SHOWHINTADV->isActive());
}

TEST_F(MainWindowTest, StatusBarDemoStripAndRightColumnFollowSettings)
{
    // Each case sets or omits the status-bar setting, sets the shop code and the right-column
    // parameter, then starts a fresh window.
    const struct {
        const char *showStatusBar;   // nullptr: key missing
        const char *csCode;
        const char *rightPanel;
        bool barShown;
        bool stripShown;
    } cases[] = {
        {nullptr, "SHOP01", "1", true, false},
        {" 1 ", "Z_DEMO_ACCOUNT", "0", true, true},
        {"0", "SHOP01", "", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.showStatusBar ? c.showStatusBar : "(missing)");
        // The missing-key case runs first, so no setting written by an earlier case lingers; " 1 "
        // checks that padding still counts as on.
        if (c.showStatusBar)
            WriteSetting(QStringLiteral("FORMSHOW"), QStringLiteral("SHOWSTATUSBAR"), QString::fromUtf8(c.showStatusBar));
        // Only the demo shop code shows the strip.
        gCSCode = QString::fromUtf8(c.csCode);
        setParameter(QStringLiteral("VIP是否显示右边栏目"), QString::fromUtf8(c.rightPanel));
        ASSERT_TRUE(startWindow());
        EXPECT_EQ(window->statusBar()->isVisible(), c.barShown);
        EXPECT_EQ(window->PMEMOHINT->isVisible(), c.stripShown);
        // Only exactly "1" shows the column; the empty string hides it, and the panel then centres
        // without the column's width.
        const bool right = QString::fromUtf8(c.rightPanel) == QLatin1String("1");
        EXPECT_EQ(window->PLNORMAL->isVisible(), right);
        const int reserve = right ? window->PLNORMAL->width() : 0;
        EXPECT_EQ(window->PNORMAL->x(), qMax(0, (window->AOP->width() - window->PNORMAL->width() - reserve) / 2));
        // Destroyed so that the next case starts its own window.
        window.reset();
    }
}

TEST_F(MainWindowTest, TabPageOpensOnceASecondClickReactivatesItAndClosingFreesIt)
{
    TestWindows test;
    // Only this class gets a window, so the statement button's page holds a test label.
    test.add(QStringLiteral("TfrmSaleStateMent"));
    ASSERT_TRUE(startWindow());
    TfrmMain3 &w = *window;
    EXPECT_TRUE(w.button(QStringLiteral("btnYSDZD"))->isEnabled());
    const int before = logRows().size();

    // The button's module has tag 1105, so its page is AOP_1105 and the tab shows the module's
    // caption.
    click("btnYSDZD");
    const int page = pageIndex(QStringLiteral("AOP_1105"));
    ASSERT_GE(page, 0);
    EXPECT_EQ(w.AOP->currentIndex(), page);
    EXPECT_EQ(w.AOP->tabText(page), QStringLiteral("销售对账单"));
    ASSERT_EQ(test.made, 1);
    QPointer<QWidget> first = test.windows.first();
    EXPECT_EQ(first->parentWidget(), w.AOP->widget(page));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->geometry(), w.AOP->widget(page)->rect());   // fills its page
    // One row per opening, with an empty memo.
    EXPECT_EQ(logRows().mid(before), QStringList{QStringLiteral("销售对账单|进入功能|")});
    // Module buttons leave the return index alone.
    EXPECT_EQ(w.aopActiveIndex(), 0);

    // Going back to the daily page and clicking again only reactivates the open page: no new page,
    // window or log row.
    w.button(QStringLiteral("btnNORMAL"))->click();
    EXPECT_EQ(w.AOP->currentIndex(), 0);
    const int pages = w.AOP->count();
    click("btnYSDZD");
    EXPECT_EQ(w.AOP->count(), pages);
    EXPECT_EQ(w.AOP->currentIndex(), page);
    EXPECT_EQ(test.made, 1);
    EXPECT_EQ(logRows().size(), before + 1);

    // The close button frees the page with its window; the next click makes both anew and logs again.
    w.AOPClosePage(page);
    EXPECT_EQ(pageIndex(QStringLiteral("AOP_1105")), -1);
    // The QPointer is null, so closing the page also deleted its window; the current page falls
    // back to index 0.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(w.AOP->currentIndex(), 0);
    click("btnYSDZD");
    EXPECT_EQ(test.made, 2);
    EXPECT_EQ(logRows().mid(before),
              (QStringList{QStringLiteral("销售对账单|进入功能|"), QStringLiteral("销售对账单|进入功能|")}));
    // F12 closes the active tab as well.
    w.NCLOSEACTIVEAOP->trigger();
    EXPECT_EQ(pageIndex(QStringLiteral("AOP_1105")), -1);
}

TEST_F(MainWindowTest, ForwardingButtonsOpenTheTabOfTheButtonTheyForwardTo)
{
    TestWindows test;
    test.add(QStringLiteral("Tfrmfahuobillmanagement"));
    test.add(QStringLiteral("TfrmRPT_4303"));
    ASSERT_TRUE(startWindow());
    TfrmMain3 &w = *window;
    const int before = logRows().size();
    // Both query buttons lead to the same module page, AOP_4101, so three clicks make only two
    // windows and two log rows.
    click("btnQUERYFAHUO_2");
    click("btnQUERYFAHUO");
    click("btn4303");   // Tag 4301 on the funds page, opens report 4303
    EXPECT_EQ(test.made, 2);
    EXPECT_GE(pageIndex(QStringLiteral("AOP_4101")), 0);
    EXPECT_GE(pageIndex(QStringLiteral("AOP_4303")), 0);
    // The page is named after the target tag 4303, not after the button's own tag 4301.
    EXPECT_EQ(pageIndex(QStringLiteral("AOP_4301")), -1);
    EXPECT_EQ(w.AOP->tabText(pageIndex(QStringLiteral("AOP_4303"))), QStringLiteral("账户余额统计表"));
    EXPECT_EQ(logRows().mid(before),
              (QStringList{QStringLiteral("发货单查询|进入功能|"), QStringLiteral("账户余额统计表|进入功能|")}));
}

TEST_F(MainWindowTest, DocumentWindowsAreNewOnEveryClickStayOnTopAndFreeThemselves)
{
    TestWindows test;
    test.add(QStringLiteral("TfrmSaleBill"));
    ASSERT_TRUE(startWindow());
    const int pages = window->AOP->count();
    const int before = logRows().size();
    // Document modules make a new top-level window on every click and add no tab page.
    click("btnFAHUO");
    click("btnFAHUO");
    ASSERT_EQ(test.made, 2);
    EXPECT_EQ(window->AOP->count(), pages);
    for (const QPointer<QWidget> &d : test.windows) {
        ASSERT_FALSE(d.isNull());
        EXPECT_TRUE(d->isWindow());
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(d->testAttribute(Qt::WA_DeleteOnClose));
    }
    EXPECT_NE(test.windows[0].data(), test.windows[1].data());
    // The rows wait for the windows' first reads; these windows read nothing, so they go at the next
    // turn of the event loop.
    processEvents();
    EXPECT_EQ(logRows().mid(before), (QStringList{QStringLiteral("发货单|进入功能|"), QStringLiteral("发货单|进入功能|")}));
    // close() with WA_DeleteOnClose only posts a deferred delete; sending the posted
    // DeferredDelete events runs it now, so the pointer checks can follow at once.
    test.windows[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(test.windows[0].isNull());
    // Closing one document leaves the other open.
    EXPECT_FALSE(test.windows[1].isNull());
}

TEST_F(MainWindowTest, OtherWindowsOpenDocumentsAndModuleWindowsThroughTheRegistry)
{
    QStringList openedIds;
    QList<QPointer<QWidget>> documents;
    // The opener receives the parent and the document's internal id as text, and records both.
    RegisterDocumentOpener(QStringLiteral("TfrmSaleBill"), [&](QWidget *parent, const QString &interId) -> QWidget * {
        auto *w = new QLabel(QStringLiteral("发货单 ") + interId, parent);
        openedIds << interId;
        documents << w;
        return w;
    });
    TestWindows test;
    test.add(QStringLiteral("TfrmOperationRecord"));
    ASSERT_TRUE(startWindow());
    const int before = logRows().size();

    // A stored document from a list: no log row; "新增": the kind's name and "新增".
    ASSERT_TRUE(OpenDocument(QStringLiteral("TfrmSaleBill"), QStringLiteral("42")));
    EXPECT_EQ(logRows().size(), before);
    ASSERT_TRUE(OpenDocument(QStringLiteral("TfrmSaleBill"), QStringLiteral("0"), DocumentLog::New));
    // The row for a new document goes at the next turn of the event loop, as for the document
    // windows above.
    processEvents();
    EXPECT_EQ(logRows().mid(before), QStringList{gBillParas.BillName_ss + QStringLiteral("|新增|")});
    EXPECT_EQ(openedIds, (QStringList{QStringLiteral("42"), QStringLiteral("0")}));
    for (const QPointer<QWidget> &d : documents) {
        ASSERT_FALSE(d.isNull());
        // The document's parent is the main window, yet it stays a separate top-level window that
        // is kept on top and deleted on close.
        EXPECT_EQ(d->parentWidget(), window.get());
        EXPECT_TRUE(d->isWindow());
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(d->testAttribute(Qt::WA_DeleteOnClose));
    }
    EXPECT_EQ(OpenDocument(QStringLiteral("TfrmProcureBill"), QStringLiteral("1")), nullptr);   // no opener yet

    // A module window opens as its button would: tab page, log row; one without a window does not.
    EXPECT_TRUE(OpenModuleWindow(QStringLiteral("TfrmOperationRecord")));
    EXPECT_EQ(test.made, 1);
    EXPECT_EQ(window->AOP->currentWidget()->objectName(), QStringLiteral("AOP_1017"));
    EXPECT_EQ(logRows().last(), QStringLiteral("操作日志|进入功能|"));
    // No window is registered for TfrmCustomer, so nothing opens and false comes back.
    EXPECT_FALSE(OpenModuleWindow(QStringLiteral("TfrmCustomer")));
    // Clearing the opener is needed because it captures this test's locals by reference.
    RegisterDocumentOpener(QStringLiteral("TfrmSaleBill"), {});
}

TEST_F(MainWindowTest, ModalDialogsRunModallyAreFreedAndWriteNoLogRow)
{
    QList<QPointer<QDialog>> shown;
    // This factory makes a QDialog, which the window runs modally instead of placing on a tab
    // page.
    RegisterModuleWindow(QStringLiteral("TfrmWX_MANAGEMENT"), [](QWidget *p) -> QWidget * {
        auto *d = new QDialog(p);
        d->setObjectName(QStringLiteral("frmWX_MANAGEMENT"));
        return d;
    });
    // Every dialog run modally is handed to this callback, which records it and returns Accepted
    // as its result.
    ui::ScopedModalDriver driver([&](QDialog *d) {
        shown << d;
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(startWindow());
    const int before = logRows().size();
    click("btnWEIXIN");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].isNull());   // freed after it closed
    EXPECT_EQ(logRows().size(), before);
}

TEST_F(MainWindowTest, UserWithoutTheModulesPermissionIsRefusedAndNothingOpens)
{
    TestWindows test;
    test.add(QStringLiteral("TfrmSaleStateMent"));       // 110510, granted below
    test.add(QStringLiteral("TfrmMemberManagement"));    // 170010, not granted
    test.add(QStringLiteral("TfrmOperationRecord"));     // administrators only
    test.add(QStringLiteral("TfrmSaleBill"));            // 110210, not granted
    // The clerk holds only 110510, so of the four registered windows only the sales statement may
    // open.
    ASSERT_TRUE(loginAsClerk({110510}));
    ASSERT_TRUE(startWindow());
    TfrmMain3 &w = *window;
    const int pages = w.AOP->count();
    const int before = logRows().size();
    // Clears the messages shown during start-up, so that each refusal is checked on its own.
    ui.clear();

    for (const char *name : {"btnHUIYUAN", "btnOperationRecord", "btnFAHUO"}) {
        SCOPED_TRACE(name);
        click(name);
        // Every refusal shows the no-permission text.
        EXPECT_EQ(ui.lastText(), kRefused);
        // Named by the window the button opens, not by the main window's title.
        EXPECT_EQ(ui.last().caption, QStringLiteral("Tavrin提示 - ") + w.button(QString::fromLatin1(name))->text().trimmed());
        ui.clear();
    }
    // Refusals make no window, no page and no log row.
    EXPECT_EQ(test.made, 0);
    EXPECT_EQ(w.AOP->count(), pages);
    EXPECT_EQ(logRows().size(), before);

    // The granted one opens and is logged under the clerk's name.
    click("btnYSDZD");
    EXPECT_EQ(ui.count(), 0);
    EXPECT_EQ(test.made, 1);
    // The filter leaves out the clerk's login row, which carries the system module, so only the
    // opening row remains.
    EXPECT_EQ(logRows(QStringLiteral("where FUserName='店员' and FModule<>'系统'")), QStringList{QStringLiteral("销售对账单|进入功能|")});

    // Administrator-only menu actions refuse too, before any dialog.
    w.ilogoDblClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
    EXPECT_EQ(ui.lastText(), kRefused);
    // No file dialog was requested, so the refusal came first.
    EXPECT_TRUE(ui.fileRequests().isEmpty());
}

TEST_F(MainWindowTest, GroupPagesKeepTheirPanelAndTheDailyPageNeverCloses)
{
    ASSERT_TRUE(startWindow());
    TfrmMain3 &w = *window;
    // The address is kept to prove that the same panel object comes back after its page closes.
    QWidget *funds = w.PZIJIN;
    w.button(QStringLiteral("btnZIJIN"))->click();
    int page = pageIndex(QStringLiteral("AOP_14"));
    ASSERT_GE(page, 0);
    // Unlike module buttons, group buttons set the return index to their page.
    EXPECT_EQ(w.aopActiveIndex(), page);
    // By its close button: the panel goes back to the pager, hidden, and survives.
    w.AOPClosePage(page);
    EXPECT_EQ(pageIndex(QStringLiteral("AOP_14")), -1);
    EXPECT_EQ(funds->parentWidget(), w.AOP);
    EXPECT_TRUE(funds->isHidden());
    w.button(QStringLiteral("btnZIJIN"))->click();
    page = pageIndex(QStringLiteral("AOP_14"));
    ASSERT_GE(page, 0);
    EXPECT_EQ(w.PZIJIN, funds);
    EXPECT_TRUE(funds->isVisible());
    // The funds panel keeps 405 x 240 and is centred without any column reserve, 50 px from the
    // top.
    EXPECT_EQ(funds->size(), QSize(405, 240));
    EXPECT_EQ(funds->pos(), QPoint(qMax(0, (w.AOP->width() - 405) / 2), 50));
    // By F12 likewise.
    w.NCLOSEACTIVEAOP->trigger();
    EXPECT_EQ(pageIndex(QStringLiteral("AOP_14")), -1);
    EXPECT_EQ(funds->parentWidget(), w.AOP);

    // The daily page stays, by its close button and by F12; its close button returns to the page
    // last chosen.
    w.button(QStringLiteral("btnVIP"))->click();
    const int vip = pageIndex(QStringLiteral("AOP_13"));
    const int pages = w.AOP->count();
    // Closing the daily page does not remove it; it switches to the last group page chosen, VIP
    // here.
    w.AOP->setCurrentIndex(0);
    w.AOPClosePage(0);
    EXPECT_EQ(w.AOP->currentIndex(), vip);
    w.AOP->setCurrentIndex(0);
    // F12 on the daily page does nothing: it stays current and the page count is unchanged.
    w.NCLOSEACTIVEAOP->trigger();
    EXPECT_EQ(w.AOP->currentIndex(), 0);
    EXPECT_EQ(w.AOP->count(), pages);
    EXPECT_EQ(w.AOP->widget(0), w.AOP_NORMAL);

    // A pager narrower than a panel puts it at the left edge.
    QTabWidget narrow;
    narrow.resize(300, 300);
    QWidget panel;
    panel.resize(540, 200);
    // In a 300-wide pager, (300 - 540) / 2 is negative, so qMax puts the panel at x 0; tag 13 sits
    // at y 50 and tag 16 at y 20.
    w.CentrePanel(&panel, 0, 13, &narrow);
    EXPECT_EQ(panel.pos(), QPoint(0, 50));
    w.CentrePanel(&panel, 0, 16, &narrow);
    EXPECT_EQ(panel.y(), 20);

    // A wider window centres every group panel again (sizes stay).
    w.button(QStringLiteral("btnSYSTEM"))->click();
    // The resize makes the panels centre again from the new pager width, without changing their
    // sizes.
    w.resize(1400, 800);
    processEvents();
    EXPECT_EQ(w.PSYSTEM->pos(), QPoint(qMax(0, (w.AOP->width() - w.PSYSTEM->width()) / 2), 20));
    EXPECT_EQ(w.PSYSTEM->size(), QSize(540, 240));
    EXPECT_EQ(w.PNORMAL->x(), qMax(0, (w.AOP->width() - w.PNORMAL->width() - w.PLNORMAL->width()) / 2));

    // A double-click on the daily panel toggles the right column and centres again.
    w.btnNORMALClick();
    ASSERT_TRUE(w.PLNORMAL->isVisible());
    // With the column hidden its width is no longer reserved, so the panel centres in the full
    // pager width.
    w.PNORMALDblClick();
    EXPECT_FALSE(w.PLNORMAL->isVisible());
    EXPECT_EQ(w.PNORMAL->x(), qMax(0, (w.AOP->width() - w.PNORMAL->width()) / 2));
}

TEST_F(MainWindowTest, StartUpPreReadsTheCachesOnlyWhenTheParameterIs1)
{
    // Each value gets its own window; once the window is destroyed, the product cache is inactive
    // in both cases.
    for (const char *value : {"0", "1"}) {
        SCOPED_TRACE(value);
        setParameter(QStringLiteral("下载资料到本地"), QString::fromLatin1(value));
        ASSERT_TRUE(startWindow());
        EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();   // nothing asked, nothing said
        ASSERT_NE(gProductCache, nullptr);
        // Both caches follow the parameter: they are active only for "1".
        EXPECT_EQ(gProductCache->isActive(), value[0] == '1');
        EXPECT_EQ(gEmployeeClassCache->isActive(), value[0] == '1');
        EXPECT_TRUE(window->AOP->isVisible());
        // Destroy closes the caches.
        window.reset();
        EXPECT_FALSE(gProductCache->isActive());
    }
}

TEST_F(MainWindowTest, ClosingAsksTheQuestionAndCancelKeepsTheProgramRunning)
{
    ASSERT_TRUE(startWindow());
    ui.clear();
    // On Cancel, close() returns false; the window stays visible and the terminator is not called.
    ui.answer(ui::Cancel);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(terminations, 0);
    ASSERT_EQ(ui.count(), 1);
    const ui::Message m = ui.last();
    EXPECT_EQ(m.text, QStringLiteral("您确定要退出Tavrin吗？"));
    EXPECT_EQ(m.caption, QStringLiteral("Tavrin提示"));
    EXPECT_EQ(m.icon, ui::Icon::Question);
    EXPECT_EQ(m.buttons, ui::Ok | ui::Cancel);

    // The same window closes once Ok is given; the terminator runs exactly once and no restart is
    // requested.
    ui.answer(ui::Ok);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(shell::restartRequested());
}

// Quitting while a write is on its way asks first, naming it; the write is in the data folder
// already, so the next login says what became of it.
TEST_F(MainWindowTest, QuittingWhileAWriteIsOnItsWayNamesItAndItStaysKept)
{
    ASSERT_TRUE(startWindow());
    // Data-server traffic now passes through the proxy, which holds the complex-data request so
    // that the write stays pending.
    TestProxy proxy(ports().data);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    proxy.arm(TestProxy::Fault::Hold, "/DATASRV_SET_COMPLEXDATA");
    // The inline wait is cut to 50 ms for this test and restored at the end.
    const int inlineMs = WaitingWriteInlineMs();
    SetWaitingWriteInlineMs(50);
    QWidget document;
    KeyedWriteRoad road(&document, {});
    // "where 1=0" changes no row; the last argument is the name that both the quit question and
    // the kept write carry.
    road.send(QStringLiteral("正在保存…"), QStringLiteral("delete from cqStockBill where 1=0"),
              [](bool, const QString &, bool) {}, QStringLiteral("保存"), QStringLiteral("发货单 X1 的保存"));
    ASSERT_TRUE(TAVRIN_WAIT(proxy.holding()));
    ui.clear();
    ui.answer(ui::Cancel);
    EXPECT_FALSE(window->close());
    // The question starts with the pending write's name and ends with the usual quit question
    // after two carriage returns.
    EXPECT_EQ(ui.lastText(), QStringLiteral("发货单 X1 的保存仍在等待服务器应答；现在退出，下次登录时系统将确认其结果"
                                            "（不会重复执行）。\r\r您确定要退出Tavrin吗？"));
    ui.answer(ui::Ok);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(terminations, 1);
    // After quitting, exactly one write is kept, under the name given to send.
    ASSERT_EQ(KeptWrites().size(), 1);
    EXPECT_EQ(KeptWrites().front().what, QStringLiteral("发货单 X1 的保存"));
    // Releasing the held request lets the write thread finish before the test ends; the server
    // address then goes back to the real port.
    proxy.release();
    ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle() && !WaitingWriteRunning(&document)));
    SetWaitingWriteInlineMs(inlineMs);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
}

// The title bar's close of the main window while a dialog is open (Qt drops the window manager's
// close of a window that a modal one blocks): nothing happens under the dialog, and once the dialog
// ends the usual question is asked and answered.
TEST_F(MainWindowTest, ATitleBarCloseDuringADialogAsksOnceTheDialogEnds)
{
    ASSERT_TRUE(startWindow());
    ui.clear();
    ui.answer(ui::Ok);
    // These two values are registered as the protocol and delete-window atoms, and the event below
    // carries the same values.
    constexpr quint32 kProtocols = 911, kDeleteWindow = 912;
    ui::SetTitleBarCloseAtomsForTest(kProtocols, kDeleteWindow);
    QDialog dialog(window.get());
    int askedDuringDialog = -1;
    // The timer fires inside dialog.exec(), so the close message arrives while the dialog is
    // modal.
    QTimer::singleShot(0, &dialog, [&] {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = quint32(window->winId());
        ev.type = kProtocols;
        ev.data.data32[0] = kDeleteWindow;
        qintptr result = 0;
        // The event is passed to the native event filters as an xcb event, as if it came from the
        // window manager.
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &ev, &result);
        processEvents();
        // Records how many messages were shown before the dialog ends; the expected count is 0.
        askedDuringDialog = ui.count();
        dialog.accept();
    });
    dialog.exec();
    EXPECT_EQ(askedDuringDialog, 0) << "nothing is asked or closed under the dialog";
    EXPECT_EQ(terminations, 0);
    // After exec returns, the deferred question is asked, Ok answers it and the window terminates
    // once.
    ASSERT_TRUE(TAVRIN_WAIT(terminations == 1));
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.lastText(), QStringLiteral("您确定要退出Tavrin吗？"));
}

TEST_F(MainWindowTest, NewDataSetFromTheDemoStripRestartsWithoutAsking)
{
    // The demo shop code makes the demo strip visible, and clicking the strip opens the
    // registration dialog.
    gCSCode = QStringLiteral("Z_DEMO_ACCOUNT");
    ASSERT_TRUE(startWindow());
    ASSERT_TRUE(window->PMEMOHINT->isVisible());
    ui::ScopedModalDriver driver([](QDialog *d) {
        // Marks the registration dialog as registered before accepting it; any other dialog is
        // accepted unchanged.
        if (auto *reg = qobject_cast<TfrmYUN_REGISTER *>(d))
            reg->l_IfRegister = true;
        return int(QDialog::Accepted);
    });
    ui.clear();
    // Registration shows one notice, sets gRestartApp, hides the window, terminates once and
    // requests a restart, without asking the quit question.
    window->PMEMOHINTClick();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("恭喜！您已成功创建专属数据帐套。需重新打开Tavrin才生效哦！")});
    EXPECT_TRUE(gRestartApp);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(shell::restartRequested());
}

TEST_F(MainWindowTest, FailedLoginEndsTheProgramWithoutStartUp)
{
    // Both states end the program; the runner sets each state in place of a real login.
    for (int state : {2, 3}) {
        window = std::make_unique<TfrmMain3>();
        window->setLoginRunner([state] { gLoginState = state; });
        bool ended = false;
        window->setTerminator([&] { ended = true; });
        window->show();
        ASSERT_TRUE(TAVRIN_WAIT(ended));
        processEvents();
        // A zero main height shows that the parameter loader did not run.
        EXPECT_FALSE(gSysParas.P_MAIN_ONE_HEIGHT());   // the loader did not run
        EXPECT_FALSE(window->TDELAYLOAD_1->isActive());
        EXPECT_FALSE(frmData->TWX_GETTOKEN->isActive());
        window.reset();
        // Put back for the next iteration and for TearDown.
        gLoginState = 1;
    }
    // Neither failed login wrote a log row.
    EXPECT_TRUE(logRows().isEmpty());
}

TEST_F(MainWindowTest, TokenFetchStartsWithTheFirstTimerAndItsTimerStopsAtIntervalZero)
{
    // A reachable internet (the WeChat server itself) and a shop known to the WeChat server.
    WriteSetting(QStringLiteral("CONFIG"), QStringLiteral("PROBEADDRESS"),
                 QStringLiteral("127.0.0.1:%1").arg(ports().wechat));
    // The customer id and token are built from the data-set name, and the checks below compare
    // against the same strings.
    const QString customer = QStringLiteral("C-") + dataSetName();
    ASSERT_TRUE(cloud().setWeChatAccount(customer, QStringLiteral("TOKEN-") + dataSetName(), 7200000,
                                         QStringLiteral("gh_test"), dataSetName()));
    setParameter(QStringLiteral("微信总开关"), QStringLiteral("1"));
    setParameter(QStringLiteral("CUSTOMERID"), customer);
    ASSERT_TRUE(startWindow());
    // Waits up to 20000 ms for the fetch that start-up began.
    ASSERT_TRUE(WX_WaitForTokenFetch(20000));
    EXPECT_EQ(gWxAccessToken.get(), QStringLiteral("TOKEN-") + dataSetName());
    EXPECT_EQ(gWxServiceID.get(), QStringLiteral("gh_test"));
    // The fetch re-times the token timer (the second start-up timer may have armed it first).
    EXPECT_TRUE(TAVRIN_WAIT(frmData->TWX_GETTOKEN->interval() == 7200000 || frmData->TWX_GETTOKEN->interval() < 5000));

    // A tick whose answer carries interval 0 stops the timer instead of letting it spin.
    ASSERT_TRUE(cloud().setWeChatAccount(customer, QStringLiteral("TOKEN-2"), 0, QStringLiteral("gh_test"), dataSetName()));
    // Calling the tick handler directly starts a new fetch without waiting for the timer.
    frmData->TWX_GETTOKENTimer();
    ASSERT_TRUE(WX_WaitForTokenFetch(20000));
    EXPECT_TRUE(TAVRIN_WAIT(gWxAccessToken.get() == QStringLiteral("TOKEN-2")));
    EXPECT_TRUE(TAVRIN_WAIT(!frmData->TWX_GETTOKEN->isActive()));
    // The switch parameter stays "1"; only the timer stops.
    EXPECT_EQ(gSysParas.WX_SWITCH.get(), QStringLiteral("1"));
}

TEST_F(MainWindowTest, WeChatSwitchOffStartsNoFetch)
{
    WriteSetting(QStringLiteral("CONFIG"), QStringLiteral("PROBEADDRESS"),
                 QStringLiteral("127.0.0.1:%1").arg(ports().wechat));
    const QString customer = QStringLiteral("OFF-") + dataSetName();
    ASSERT_TRUE(cloud().setWeChatAccount(customer, QStringLiteral("T-OFF"), 7200000, QStringLiteral("gh"), dataSetName()));
    setParameter(QStringLiteral("CUSTOMERID"), customer);   // the seed's switch is "0"
    ASSERT_TRUE(startWindow());
    // A forced tick with the switch off completes its fetch without storing any token.
    frmData->TWX_GETTOKENTimer();
    ASSERT_TRUE(WX_WaitForTokenFetch(20000));
    EXPECT_TRUE(gWxAccessToken.get().isEmpty());
}

TEST_F(MainWindowTest, AdministrationWindowsOpenFromTheirButtonsAndMenus)
{
    // Registers the real module windows, so the class names checked below come from actual
    // windows.
    shell::RegisterBuiltInModuleWindows();
    QStringList opened;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        // Drops the namespace, so for example tavrin::TfrmUser is recorded as TfrmUser.
        opened << QString::fromLatin1(d->metaObject()->className()).section(QStringLiteral("::"), -1);
        // Rejected closes each dialog without using it.
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(startWindow());
    TfrmMain3 &w = *window;
    for (const char *name : {"btnB4", "btnNIANJIE", "btnOperationRecord", "btnSYSSETTING", "btnTEMPSHOW", "btnSMS"})
        EXPECT_TRUE(w.button(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(w.nabout->isEnabled() && w.NMODPWD->isEnabled() && w.mcleardata->isEnabled());
    const int before = logRows().size();

    click("btnOperationRecord");
    const int page = pageIndex(QStringLiteral("AOP_1017"));
    ASSERT_GE(page, 0);
    // findChild gives the first descendant widget, here the module window inside the page.
    QWidget *viewer = w.AOP->widget(page)->findChild<QWidget *>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_STREQ(viewer->metaObject()->className(), "tavrin::TfrmOperationRecord");
    click("btnTEMPSHOW");
    const int designPage = pageIndex(QStringLiteral("AOP_2000"));
    ASSERT_GE(designPage, 0);
    QWidget *design = w.AOP->widget(designPage)->findChild<QWidget *>();
    ASSERT_NE(design, nullptr);
    EXPECT_STREQ(design->metaObject()->className(), "tavrin::TfrmSHOW_TEMPLATE_DESIGN");
    click("btnSMS");
    const int smsPage = pageIndex(QStringLiteral("AOP_1800"));
    ASSERT_GE(smsPage, 0);
    QWidget *sms = w.AOP->widget(smsPage)->findChild<QWidget *>();
    ASSERT_NE(sms, nullptr);
    EXPECT_STREQ(sms->metaObject()->className(), "tavrin::TfrmSMS");
    click("btnB4");
    click("btnNIANJIE");
    w.nabout->trigger();
    w.NMODPWD->trigger();
    click("btnSYSSETTING");
    // Only the modal windows reach the driver, in click order; the three tab modules do not.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("TfrmUser"), QStringLiteral("TfrmJIEZHUAN"), QStringLiteral("TFRMABOUT"),
                                   QStringLiteral("TfrmModPWD"), QStringLiteral("TFRMSYSSETTING")}));
    // The tab modules and the settings dialog each write a row; the btnB4, btnNIANJIE, about and
    // password dialogs write none.
    EXPECT_EQ(logRows().mid(before),
              (QStringList{QStringLiteral("操作日志|进入功能|"), QStringLiteral("显示设计|编辑界面模板GRID++REPORT|"),
                           QStringLiteral("短信群发|进入功能|"),
                           QStringLiteral("系统参数设置|进入功能|")}));
}

TEST_F(MainWindowTest, RefreshTimerFirstTicks3000MsAfterTheSecondStartUpTimer)
{
    // The refresh timer's first interval becomes 3000 ms instead of the 1 ms set in SetUp.
    timers::setOverride(QStringLiteral("Timer_SHOWHINTADV"), 3000);
    ASSERT_TRUE(startWindow());
    EXPECT_TRUE(window->Timer_SHOWHINTADV->isActive());
    EXPECT_EQ(window->Timer_SHOWHINTADV->interval(), 3000);
    // Once startupFinished has fired, both start-up timers have stopped.
    EXPECT_FALSE(window->TDELAYLOAD_1->isActive());
    EXPECT_FALSE(window->TDELAYLOAD_2->isActive());
    // A manual tick keeps the timer running and re-arms it at 1000000 ms.
    window->Timer_SHOWHINTADVTimer();
    EXPECT_TRUE(window->Timer_SHOWHINTADV->isActive());
    EXPECT_EQ(window->Timer_SHOWHINTADV->interval(), 1000000);
    // Destroy stops the start-up timers and the token timer.
    window.reset();
    EXPECT_FALSE(frmData->TWX_GETTOKEN->isActive());
}
