// The member, SMS and WeChat windows opened while the data server takes every call and never
// answers: the window keeps painting (a 20 ms timer keeps firing), shows that it waits, and one box
// says the server did not answer; once it answers again, the window opened anew shows its rows.
#include "MessagingFixture.h"

#include "common/Messages.h"
#include "common/ui/WaitingWrite.h"
#include "crm/WxBackground.h"
#include "crm/uniMemberDENGJIGL.h"
#include "crm/uniSMSMuban.h"
#include "crm/uniWX_BINDINGSETTING.h"
#include "crm/uniWX_PARAMETER.h"
#include "platform/TimerSeam.h"
#include "support/SilentServer.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTableWidget>

#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace silentmessagingtest {

class SilentMessagingTest : public MessagingTest {
protected:
    void SetUp() override
    {
        MessagingTest::SetUp();
        if (HasFatalFailure())
            return;
        m_server = std::make_unique<SilentDataServer>(ports().data);
    }
    void TearDown() override
    {
        m_server.reset();
        timers::clearOverrides();
        MessagingTest::TearDown();
    }

    std::unique_ptr<SilentDataServer> m_server;
};

TEST_F(SilentMessagingTest, OpeningsKeepTheWindowAnsweringAndReadAgainOnceTheServerAnswers)
{
    ASSERT_GT(m_server->port(), 0);
    exec({QStringLiteral("insert into piCSDENGJI(FItemID,FDJNAME,FDJZHEKOULV,FMEMO) values(1,'VIP','95','')"),
          QStringLiteral("insert into SMS_Muban(FItemID,FContent) values(1,'节日快乐')")});
    struct Case {
        const char *name;
        std::function<QDialog *()> make;
        std::function<QTableWidget *(QDialog *)> grid;   // shows the rows read
    } cases[] = {
        {"member levels", [] { return new TfrmMemberDENGJIGL; },
         [](QDialog *d) { return static_cast<TfrmMemberDENGJIGL *>(d)->advgrid; }},
        {"SMS texts", [] { return new TfrmSMSMuban; }, [](QDialog *d) { return static_cast<TfrmSMSMuban *>(d)->advgrid; }},
        {"WeChat parameters", [] { return new TfrmWX_PARAMETER; },
         [](QDialog *d) { return static_cast<TfrmWX_PARAMETER *>(d)->billgrid; }},
        {"WeChat bindings", [] { return new TfrmWX_BINDINGSETTING_USER; },
         [](QDialog *d) { return static_cast<TfrmWX_BINDINGSETTING *>(d)->boundGrid; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        m_server->silent();
        QElapsedTimer opened;
        opened.start();
        std::unique_ptr<QDialog> w(c.make());
        w->show();
        EXPECT_LT(opened.elapsed(), 900) << "the opening waited for the server";
        ASSERT_TRUE(WaitingWriteRunning(w.get()));
        ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteNote(w.get()) || !WaitingWriteRunning(w.get())));
        EXPECT_NE(WaitingWriteNote(w.get()), nullptr);
        processEvents(1);
        Pulse pulse(w.get());
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get())));
        EXPECT_LE(pulse.longestGapMs(), 400) << "the window thread stopped answering (at " << pulse.at() << " ms)";
        EXPECT_GE(pulse.ticks(), 10);
        const QString said = ui.texts().join(QStringLiteral(" / "));
        EXPECT_EQ(ui.count(), 1) << said.toStdString();
        EXPECT_EQ(ui.texts().count(msg::serverSilentText()), 1) << said.toStdString();
        w.reset();

        m_server->speaking();
        ui.clear();
        std::unique_ptr<QDialog> again(c.make());
        again->show();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(again.get())));
        EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
        if (std::string(c.name) != "WeChat bindings") {   // no binding is stored
            const QTableWidget *grid = c.grid(again.get());
            bool shown = false;
            for (int col = 0; col < grid->columnCount(); ++col)
                shown = shown || (grid->item(0, col) && !grid->item(0, col)->text().isEmpty());
            EXPECT_TRUE(shown) << "no rows read";
        }
    }
    EXPECT_TRUE(TAVRIN_WAIT(wx::backgroundWorks() == 0));
}

} // namespace silentmessagingtest
