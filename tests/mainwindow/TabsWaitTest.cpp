// The main window's list and report tabs, hosted as the program hosts them, each wait for their own
// calls: a tab opened while another's read is on its way reads at once, tabs against a silent
// server each show their note, their box and their reason line and read again when asked, more
// tabs than the kept write threads all wait at once, and a clerk's right read for one button leaves
// the other buttons taking presses.
#include "MainWindowFixture.h"

#include "common/ui/WaitingWrite.h"
#include "common/ui/uniListBase.h"
#include "server/ReadDeadline.h"
#include "server/WriteThreads.h"
#include "server/uniData.h"
#include "shell/uniModuleTable.h"
#include "support/ScriptedUi.h"
#include "support/SilentServer.h"
#include "support/TestProxy.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>

using namespace tavrin;
using namespace tavrin::test;

namespace tabswaittest {

class TabsWaitTest : public WithSilentDataServer<MainWindowTest> {
protected:
    void SetUp() override
    {
        m_inlineMs = WaitingWriteInlineMs();
        WithSilentDataServer<MainWindowTest>::SetUp();
        if (HasFatalFailure())
            return;
        shell::RegisterBuiltInModuleWindows();
        exec(QStringLiteral("insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FCPUnit,FHide,FIndex) values"
                            "(1,1,'1.1','螺丝','个',0,1),(2,1,'1.2','可乐','瓶',0,2),(3,1,'1.3','雪碧','瓶',0,3),"
                            "(4,1,'1.4','纸','箱',0,4),(5,1,'1.5','笔','支',0,5)"));
        ASSERT_TRUE(startWindow());
        ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));
        ui.clear();
    }
    void TearDown() override
    {
        EXPECT_TRUE(TAVRIN_WAIT((EndSilentCalls(), WriteThreadsIdle())));
        WithSilentDataServer<MainWindowTest>::TearDown();
        SetWaitingWriteInlineMs(m_inlineMs);
    }
    // The press waits for no answer: a call that is not over at once waits off the window thread.
    static void lineIsSlow() { SetWaitingWriteInlineMs(20); }
    // Presses a module button as the user does: a mouse press and release that reach the button
    // through the application (so that a waiting part's input filter sees them).
    void press(const char *name)
    {
        QPushButton *b = window->button(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        const QPointF at = QRectF(b->rect()).center();
        const QPointF global = b->mapToGlobal(at);
        QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(b, &down);
        QApplication::sendEvent(b, &up);
    }
    // The list window of a button's tab, null when its tab is not open.
    TfrmListBase *tabList(const char *name) const
    {
        const shell::ModuleButton *row = shell::FindModuleButton(QString::fromLatin1(name));
        const int at = row ? pageIndex(QStringLiteral("AOP_%1").arg(row->tag)) : -1;
        return at < 0 ? nullptr : window->AOP->widget(at)->findChild<TfrmListBase *>();
    }
    // The product tab's five rows.
    static bool showsTheProducts(const TfrmListBase *list)
    {
        return list && !WaitingWriteRunning(list) && list->ShownTexts(QStringLiteral("FCPName")).size() == 5;
    }
    // Ends the silence once the calls of all parts are on their way at once: each part waited with its
    // note, the window thread kept its pulse, and each then showed one box of its own, naming it.
    void expectEachToldOnce(const QList<QWidget *> &parts)
    {
        ASSERT_TRUE(waitFor([&] { return callsOnTheirWay(m_server->port()) >= parts.size(); }, 15000))
            << callsOnTheirWay(m_server->port()) << " of " << parts.size() << " calls on their way at once";
        for (QWidget *p : parts) {
            EXPECT_TRUE(WaitingWriteRunning(p)) << p->objectName().toStdString();
            EXPECT_TRUE(TAVRIN_WAIT(WaitingWriteNote(p))) << p->objectName().toStdString() << ": no note";
        }
        EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
        Pulse pulse([&] {
            return std::any_of(parts.begin(), parts.end(), [](QWidget *p) { return WaitingWriteRunning(p); });
        });
        ASSERT_TRUE(TAVRIN_WAIT(std::none_of(parts.begin(), parts.end(), [](QWidget *p) { return WaitingWriteRunning(p); })));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out";
        processEvents();
        const QList<ui::Message> told = SilentServerMessages(ui.messages());
        EXPECT_EQ(told.size(), parts.size()) << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(ui.count(), told.size()) << ui.texts().join(" / ").toStdString();
        QSet<QString> named;
        for (const ui::Message &m : told)
            named << m.caption;
        EXPECT_EQ(named.size(), parts.size()) << "each box names its own window";
    }

    int m_inlineMs = 0;
};

// The first tab's read is held on the line; the second tab reads meanwhile and lists its rows, the
// first one waiting with its note; the first shows its rows once its answer comes. Nothing is said.
TEST_F(TabsWaitTest, ASecondTabReadsWhileTheFirstTabsReadIsOnItsWay)
{
    TestProxy proxy(ports().data);
    ASSERT_TRUE(proxy.listening());
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    lineIsSlow();
    proxy.arm(TestProxy::Fault::Hold, "/rpc/");
    press("btnOperationRecord");
    TfrmListBase *log = tabList("btnOperationRecord");
    ASSERT_TRUE(log);
    ASSERT_TRUE(TAVRIN_WAIT(proxy.holding()));
    EXPECT_TRUE(WaitingWriteRunning(log));

    press("btnProduct");
    TfrmListBase *products = tabList("btnProduct");
    ASSERT_TRUE(products) << "the press was lost";
    EXPECT_TRUE(TAVRIN_WAIT(showsTheProducts(products)));
    EXPECT_EQ(products->openingNote(), nullptr);
    EXPECT_TRUE(WaitingWriteRunning(log));
    EXPECT_TRUE(TAVRIN_WAIT(WaitingWriteNote(log)));

    proxy.release();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(log)));
    EXPECT_EQ(log->openingNote(), nullptr);
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
    // A closed tab goes with its window.
    const int pages = window->AOP->count();
    window->AOPClosePage(window->AOP->indexOf(log->parentWidget()));
    EXPECT_EQ(window->AOP->count(), pages - 1);
}

// Six list tabs against a silent server: each waits for its own read with its note, each says so
// in a box of its own and in its reason line, and once the server answers, 查询 reads each again
// (the product list with its class chosen and its rows).
TEST_F(TabsWaitTest, SixTabsAgainstASilentServerEachSayWhyAndReadAgainWhenAsked)
{
    const char *const buttons[] = {"btnProduct",    "btnCustomer",      "btnLinker",
                                   "btnOperationRecord", "btnQUERYFAHUO", "btnQUERYJINHUO"};
    silent();
    QList<QWidget *> lists;
    for (const char *b : buttons) {
        press(b);
        TfrmListBase *list = tabList(b);
        ASSERT_TRUE(list) << b << ": the press was lost";
        lists << list;
    }
    ASSERT_NO_FATAL_FAILURE(expectEachToldOnce(lists));
    for (QWidget *w : lists) {
        const QLabel *reason = static_cast<TfrmListBase *>(w)->openingNote();
        ASSERT_TRUE(reason) << w->objectName().toStdString() << ": no reason line";
        EXPECT_EQ(SilentServerBoxes({reason->text().section(QLatin1Char('\n'), 0, 0).section(QStringLiteral("："), 1)}), 1)
            << reason->text().toStdString();
    }

    speaking();
    ui.clear();
    for (QWidget *w : lists) {
        auto *list = static_cast<TfrmListBase *>(w);
        list->sbsearch->click();
        EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(list) && !list->openingNote())) << list->objectName().toStdString();
    }
    EXPECT_TRUE(TAVRIN_WAIT(showsTheProducts(tabList("btnProduct"))));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
}

// All twenty 经营分析 buttons against a silent server: more tabs than the kept write threads, and
// every one of their reads is on its way at once, each tab with its note and then its box.
TEST_F(TabsWaitTest, EveryAnalysisTabWaitsAtOnceBeyondTheWriteThreads)
{
    silent();
    QList<QWidget *> lists;
    for (const shell::ModuleButton &row : shell::ModuleButtons()) {
        if (row.panel != QLatin1String("PREPORT") || row.how != shell::OpenHow::Tab)
            continue;
        press(row.button.toLatin1().constData());
        TfrmListBase *list = tabList(row.button.toLatin1().constData());
        ASSERT_TRUE(list) << row.button.toStdString() << ": the press was lost";
        lists << list;
    }
    ASSERT_EQ(lists.size(), 20);
    ASSERT_NO_FATAL_FAILURE(expectEachToldOnce(lists));
}

// A clerk's rights are read for each button pressed: a document button and two tab buttons each
// wait for their own read, each saying so; once the server answers, a tab's right held on the line
// leaves the other tab's button opening its tab and listing its rows.
TEST_F(TabsWaitTest, AClerksRightReadForOneButtonNeverSwallowsAnother)
{
    ASSERT_TRUE(loginAsClerk({100010, 100310, 110210}));
    silent();
    const int pages = window->AOP->count();
    QList<QWidget *> buttons;
    for (const char *b : {"btnProduct", "btnFAHUO", "btnCustomer"}) {
        press(b);
        buttons << window->button(QString::fromLatin1(b));
    }
    ASSERT_NO_FATAL_FAILURE(expectEachToldOnce(buttons));
    EXPECT_EQ(window->AOP->count(), pages) << "opened without the right";

    speaking();
    TestProxy proxy(ports().data);
    ASSERT_TRUE(proxy.listening());
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    lineIsSlow();
    ui.clear();
    proxy.arm(TestProxy::Fault::Hold, "/rpc/");
    press("btnProduct");
    ASSERT_TRUE(TAVRIN_WAIT(proxy.holding()));
    EXPECT_TRUE(WaitingWriteRunning(window->button(QStringLiteral("btnProduct"))));
    press("btnCustomer");
    ASSERT_TRUE(TAVRIN_WAIT(tabList("btnCustomer"))) << "the press was lost";
    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(tabList("btnCustomer"))));
    EXPECT_EQ(tabList("btnProduct"), nullptr);
    proxy.release();
    ASSERT_TRUE(TAVRIN_WAIT(tabList("btnProduct")));
    EXPECT_TRUE(TAVRIN_WAIT(showsTheProducts(tabList("btnProduct"))));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
}

} // namespace tabswaittest
