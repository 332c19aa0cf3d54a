// The main window's module buttons and the WeChat window they open against a data server that takes
// each call and never answers, as the owner and as a clerk: the window keeps painting (a 20 ms timer
// keeps firing), the waiting window says so, one box says the server did not answer, and once the
// server answers again the next press opens the window with its rows (and its log row is stored).
#include "MainWindowFixture.h"
#include "support/FixtureCalls.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "common/UnsettledWrites.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WaitingWrite.h"
#include "common/ui/WindowRegistry.h"
#include "crm/WxBackground.h"
#include "crm/uniWX_MANAGEMENT.h"
#include "platform/TimerSeam.h"
#include "server/uniData.h"
#include "server/WritePress.h"
#include "server/WriteThreads.h"
#include "server/uniComDataSrv.h"
#include "support/ScriptedUi.h"
#include "support/SilentServer.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace tavrin;
using namespace tavrin::test;

namespace silentmoduletest {

class SilentModuleTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        m_server = std::make_unique<SilentDataServer>(ports().data);
        // The WeChat window's internet probe stays on loopback.
        WriteSetting(QStringLiteral("CONFIG"), QStringLiteral("PROBEADDRESS"),
                     QStringLiteral("127.0.0.1:%1").arg(ports().wechat));
        RegisterModuleWindow(QStringLiteral("TfrmWX_MANAGEMENT"), WindowFactoryOf<TfrmWX_MANAGEMENT>());
        RegisterModuleWindow(QStringLiteral("TfrmSaleStateMent"), [](QWidget *parent) -> QWidget * {
            auto *w = new QLabel(QStringLiteral("测试窗口"), parent);
            w->setObjectName(QStringLiteral("test_TfrmSaleStateMent"));
            return w;
        });
    }
    void TearDown() override
    {
        m_server.reset();
        EXPECT_TRUE(TAVRIN_WAIT(WriteThreadsIdle() && wx::backgroundWorks() == 0));
        MainWindowTest::TearDown();
    }
    void silent() { m_server->silent(); }
    void speaking() { m_server->speaking(); }
    // Waits out the call of a waiting window with its pulse, and checks what the user saw: the
    // window painting all along and one box, that the server did not answer.
    void expectOneSilentBox(QWidget *waiting)
    {
        ASSERT_TRUE(WaitingWriteRunning(waiting));
        ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteNote(waiting) || !WaitingWriteRunning(waiting)));
        EXPECT_NE(WaitingWriteNote(waiting), nullptr) << "no note while it waited";
        processEvents(1);
        Pulse pulse(waiting);
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(waiting)));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10);
        const QString said = ui.texts().join(QStringLiteral(" / "));
        EXPECT_EQ(SilentServerBoxes(ui.texts()), 1) << said.toStdString();
        EXPECT_EQ(ui.count(), 1) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("显示格式文件不存在"))) << said.toStdString();
    }
    // Presses a module button and checks the press returned before the server's silence ended a call.
    void press(const char *button)
    {
        const int pressedTimedOut = callsTimedOut();
        click(button);
        EXPECT_EQ(callsTimedOut(), pressedTimedOut) << button << ": the press waited for the server";
    }

    // The module buttons as the user of this test (owner or clerk).
    void runCases(bool clerk);

    std::unique_ptr<SilentDataServer> m_server;
};

void SilentModuleTest::runCases(bool clerk)
{
    ASSERT_GT(m_server->port(), 0);
    ASSERT_TRUE(startWindow());
    TfrmMain3 &w = *window;
    ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));
    const QString user = gUserName;
    const int pages = w.AOP->count();

    // A tab's button: the owner's tab opens at once and its log row goes where nobody waits for it;
    // the clerk's right is read on the waiting road.
    ui.clear();
    silent();
    press("btnYSDZD");
    if (clerk) {
        expectOneSilentBox(w.button(QStringLiteral("btnYSDZD")));   // the button pressed waits, not the window
        EXPECT_FALSE(WaitingWriteRunning(&w));
        EXPECT_EQ(w.AOP->count(), pages) << "opened without the right";
    } else {
        EXPECT_EQ(w.AOP->count(), pages + 1);
        EXPECT_FALSE(WaitingWriteRunning(&w));
        processEvents(1);
        EXPECT_TRUE(TAVRIN_WAIT((EndSilentCalls(), WriteThreadsIdle())));   // the row met the silent server
        EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
        w.AOP->removeTab(w.AOP->count() - 1);
    }
    speaking();
    EXPECT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));
    ui.clear();
    click("btnYSDZD");
    EXPECT_EQ(w.AOP->count(), pages + 1);
    EXPECT_TRUE(TAVRIN_WAIT(logRows(QStringLiteral("where FUserName='") + user + QStringLiteral("' and FModule='销售对账单'"))
                            .size() == 1));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();

    // 微信通知: the clerk's right, then the window's users, templates and switch in one read.
    ui.clear();
    silent();
    int opened = 0;
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            ++opened;
            auto *wx = qobject_cast<TfrmWX_MANAGEMENT *>(d);
            EXPECT_NE(wx, nullptr);
            if (!wx)
                return int(QDialog::Rejected);
            expectOneSilentBox(wx);
            // The window says why it is empty.
            EXPECT_EQ(SilentServerBoxes({wx->lhint->text()}), 1) << wx->lhint->text().toStdString();
            // ... whole: the label holds every line of it at its width.
            processEvents();
            const QRect room = wx->lhint->contentsRect();
            const QRect need = wx->lhint->fontMetrics().boundingRect(room, Qt::TextWordWrap, wx->lhint->text());
            EXPECT_LE(need.height(), room.height()) << "the reason is cut";
            EXPECT_EQ(wx->advgrid_Template->item(0, 2), nullptr) << "rows shown without a read";
            return int(QDialog::Rejected);
        });
        // The owner's press runs the window's opening in the driver above; the clerk's returns at once.
        if (clerk) {
            press("btnWEIXIN");
            expectOneSilentBox(w.button(QStringLiteral("btnWEIXIN")));
        } else {
            click("btnWEIXIN");
        }
        EXPECT_EQ(opened, clerk ? 0 : 1);
    }
    speaking();
    EXPECT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));
    ui.clear();
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            ++opened;
            auto *wx = qobject_cast<TfrmWX_MANAGEMENT *>(d);
            EXPECT_TRUE(wx && TAVRIN_WAIT(!WaitingWriteRunning(wx)));
            if (wx) {
                EXPECT_NE(wx->advgrid_Template->item(0, 2), nullptr);
                EXPECT_EQ(SilentServerBoxes({wx->lhint->text()}), 0) << wx->lhint->text().toStdString();
            }
            return int(QDialog::Rejected);
        });
        click("btnWEIXIN");
    }
    EXPECT_EQ(opened, clerk ? 1 : 2);
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
}

// The start after the login reads the parameters, document kinds, date and company fields on the
// waiting road: the window paints, one box says the server did not answer, the start goes on with
// the defaults, and once the server answers the next step works.
TEST_F(SilentModuleTest, TheStartAfterTheLoginKeepsTheWindowPainting)
{
    ASSERT_GT(m_server->port(), 0);
    ui.clear();
    silent();
    window = std::make_unique<TfrmMain3>();
    window->setLoginRunner([] {});
    window->setTerminator([this] { ++terminations; });
    QObject::connect(window.get(), &TfrmMain3::startupFinished, [this] { started = true; });
    window->show();
    ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteRunning(window.get())));
    expectOneSilentBox(window.get());
    ASSERT_TRUE(TAVRIN_WAIT((EndSilentCalls(), started)));
    EXPECT_TRUE(window->AOP->isVisible());
    EXPECT_TRUE(TAVRIN_WAIT((EndSilentCalls(), WriteThreadsIdle())));   // the log rows met the silent server: no box
    EXPECT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();

    speaking();
    ui.clear();
    const int pages = window->AOP->count();
    click("btnYSDZD");
    EXPECT_EQ(window->AOP->count(), pages + 1);
    EXPECT_TRUE(TAVRIN_WAIT(logRows(QStringLiteral("where FModule='销售对账单'")).size() == 1));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
}

// A clerk's administrator check before 系统设置 and 清空帐套数据 is a read: with the server silent the
// window paints and one box says so; once it answers, he is refused with the standard text.
TEST_F(SilentModuleTest, AClerksAdministratorMenusReadTheirCheckOffTheWindowThread)
{
    ASSERT_TRUE(loginAsClerk({110510}));
    ASSERT_TRUE(startWindow());
    TfrmMain3 &w = *window;
    ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));
    const std::function<void()> menus[] = {[&] { w.NSYSSETTINGClick(); }, [&] { w.mcleardataClick(); }};
    for (const auto &menu : menus) {
        ui.clear();
        silent();
        const int pressedTimedOut = callsTimedOut();
        menu();
        EXPECT_EQ(callsTimedOut(), pressedTimedOut) << "the menu waited for the server";
        expectOneSilentBox(&w);
        speaking();
        ui.clear();
        menu();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
        EXPECT_EQ(ui.texts(), QStringList{msg::kNoPermission});
    }
}

TEST_F(SilentModuleTest, ModuleButtonsAndTheWeChatWindowAsTheOwner)
{
    runCases(false);
}

TEST_F(SilentModuleTest, ModuleButtonsAndTheWeChatWindowAsAClerk)
{
    ASSERT_TRUE(loginAsClerk({110510, 190010}));
    runCases(true);
}

// The program quits while ten windows wait for a silent server: nine windows of their own and a page
// of the main window. One question names them all while they stay; 否 leaves everything as it was,
// 是 ends the waits at once: the windows close without asking, and their answers show no box.
TEST_F(SilentModuleTest, QuittingWithTenWaitsAsksOnceNamingTheWindows)
{
    ASSERT_TRUE(startWindow());
    TfrmMain3 &w = *window;
    ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));
    silent();
    std::vector<std::unique_ptr<QWidget>> windows;
    QStringList names;
    for (int i = 1; i <= 9; ++i) {
        windows.push_back(std::make_unique<QWidget>());
        names << QStringLiteral("窗口%1").arg(i);
        windows.back()->setWindowTitle(names.back());
        windows.back()->show();
    }
    auto *page = new QWidget;
    page->setWindowTitle(QStringLiteral("测试报表"));
    w.AOP->addTab(page, page->windowTitle());
    names << page->windowTitle();
    std::vector<QWidget *> owners;
    for (auto &o : windows)
        owners.push_back(o.get());
    owners.push_back(page);
    int answered = 0;
    for (QWidget *owner : owners)
        EXPECT_FALSE(RunWaitingCall<QString>(
            owner, QStringLiteral("正在查询…"),
            [] {
                QString v;
                DATASRV_GetValue(QStringLiteral("select 1"), v);
                return v;
            },
            [&answered](QString &, bool) { ++answered; }));
    for (QWidget *owner : owners)
        ASSERT_TRUE(WaitingWriteRunning(owner));
    EXPECT_EQ(WaitingWindowNames(), names);

    // While the question is open every window is still there.
    int shownDuringQuestion = -1;
    ui.onMessage = [&](const ui::Message &) {
        shownDuringQuestion = int(std::count_if(owners.begin(), owners.end(), [](QWidget *o) {
            return o->window()->isVisible() && WaitingWriteRunning(o);
        }));
    };
    ui.clear();
    ui.answer(ui::Cancel);
    EXPECT_FALSE(w.close());
    ASSERT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("以下窗口仍在等待数据服务器的应答：") + names.join(QStringLiteral("、"))
                                 + QStringLiteral("。现在退出，这些窗口将随程序关闭，不再等待应答。\r\r您确定要退出Tavrin吗？"));
    EXPECT_EQ(shownDuringQuestion, 10);
    // 否: all as it was.
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(w.isVisible());
    for (QWidget *owner : owners)
        EXPECT_TRUE(WaitingWriteRunning(owner) && owner->window()->isVisible());

    ui.answer(ui::Ok);
    EXPECT_TRUE(w.close());
    ui.onMessage = nullptr;
    EXPECT_EQ(shownDuringQuestion, 10);
    EXPECT_EQ(terminations, 1);
    // The program's end closes the other windows: none asks.
    for (auto &o : windows)
        EXPECT_TRUE(o->close());
    EXPECT_TRUE(TAVRIN_WAIT((EndSilentCalls(), WriteThreadsIdle())));
    processEvents();
    EXPECT_EQ(ui.count(), 2) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(answered, 0) << "an answer came to a window of a program that quit";
    EXPECT_FALSE(WaitingWriteRunning(&w));
}

// Two windows keep a write of unknown outcome each, as the program quits: one the server stored
// under its key (its answer lost), one it never got.
class QuitWithKeptWrites : public SilentModuleTest {
protected:
    void SetUp() override
    {
        SilentModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(startWindow());
        const QString storedKey = WritePress::nextWriteKey(), lostKey = WritePress::nextWriteKey();
        const QString batch = QStringLiteral("insert into cqcwaccount(FItemID,FName,FAccount,FBalance,FINIBalance) "
                                             "values(7,'银行B','6223',0,0)");
        {
            const WritePress press;   // the batch goes under the stored write's key
            {
                const ::tavrin::test::FixtureCalls own;
                ASSERT_TRUE(DATASRV_ExecKeyedBatch(batch, storedKey).written);
            }
        }
        for (QWidget *w : {&m_stored, &m_lost}) {
            w->setWindowTitle(w == &m_stored ? QStringLiteral("收支帐户") : QStringLiteral("客户资料"));
            w->show();
        }
        m_storedRoad.keep(storedKey, batch, QStringLiteral("保存"), QStringLiteral("正在保存…"),
                          QStringLiteral("“收支帐户”的保存"), [](bool, const QString &, bool) {});
        m_lostRoad.keep(lostKey, batch, QStringLiteral("保存"), QStringLiteral("正在保存…"),
                        QStringLiteral("“客户资料”的保存"), [](bool, const QString &, bool) {});
        ASSERT_EQ(KeptWrites().size(), 2);
        ui.clear();
    }
    // The quit question names the kept writes; yes to it.
    void quit()
    {
        ui.answer(ui::Ok);
        window->close();
        ASSERT_GE(ui.count(), 1);
        EXPECT_TRUE(ui.messages().first().text.startsWith(
            QStringLiteral("尚未确认“收支帐户”的保存、“客户资料”的保存是否已完成；退出前系统将先向服务器确认")))
            << ui.messages().first().text.toStdString();
    }
    // The boxes after the question, as "window: text".
    QStringList told() const
    {
        QStringList out;
        for (const ui::Message &m : ui.messages())
            if (m.icon != ui::Icon::Question)
                out << m.caption.section(QStringLiteral(" - "), 1) + QStringLiteral("：") + m.text;
        return out;
    }

    QWidget m_stored, m_lost;
    KeyedWriteRoad m_storedRoad{&m_stored, {}}, m_lostRoad{&m_lost, {}};
};

// The server silent: the asking is one step off the window thread (the main window keeps its pulse
// and shows its note; a second close starts nothing), each box names its window, and the program
// ends once told. The next login tells what became of each, once.
TEST_F(QuitWithKeptWrites, WhileTheServerIsSilentTheyAreAskedAfterInOneWaitAndKeptForTheNextLogin)
{
    silent();
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_TRUE(WaitingWriteRunning(window.get())) << "the window thread waited for the asking";
    EXPECT_EQ(terminations, 0);
    ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteNote(window.get()) || !WaitingWriteRunning(window.get())));
    auto *note = qobject_cast<QLabel *>(WaitingWriteNote(window.get()));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("正在确认…"))) << note->text().toStdString();
    processEvents(1);
    {
        Pulse pulse(window.get());
        ui.answer(ui::Yes);   // closed again meanwhile: to close once the answer came
        window->close();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(window.get())));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10);
    }
    processEvents();
    const QString kept = QStringLiteral("仍无法确认本单是否已保存；下次登录时系统将自动确认，并告诉您结果。");
    EXPECT_EQ(told(), QStringList({"收支帐户：" + kept, "客户资料：" + kept}));
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(m_storedRoad.kept() || m_lostRoad.kept());

    speaking();
    EXPECT_EQ(SettleKeptWrites(), QStringList({QStringLiteral("“收支帐户”的保存：已完成。"),
                                               QStringLiteral("“客户资料”的保存：未完成，数据未作任何改动，请重新操作。")}));
    EXPECT_TRUE(SettleKeptWrites().isEmpty());
}

// The server answering: each is told its true outcome, naming its window, and the program ends.
TEST_F(QuitWithKeptWrites, WithTheServerAnsweringEachIsToldItsOutcome)
{
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_TRUE(TAVRIN_WAIT(terminations == 1));
    EXPECT_EQ(told(), QStringList({QStringLiteral("收支帐户：经确认，本单已保存。"),
                                   QStringLiteral("客户资料：经确认，本单未能保存，数据未作任何改动。")}));
    EXPECT_TRUE(KeptWrites().isEmpty());
}

} // namespace silentmoduletest
