// A bulk SMS send keeps its record: the session ends while the gateway is asked (the user's password
// changed on another computer), and the record goes after the login in place, or the box says it
// did not; the program quit during a send asks first and ends once the record is stored.
#include "MessagingFixture.h"
#include "support/FixtureCalls.h"

#include "common/SmsGateway.h"
#include "common/ui/BackgroundCall.h"
#include "common/ui/SmsCommon.h"
#include "crm/uniSMSSend.h"
#include "platform/ui/ModalSeam.h"
#include "server/Des.h"
#include "support/CloudCalls.h"
#include "support/ReLoginScript.h"
#include "server/SessionRenewal.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "shell/SessionRenewalPrompt.h"
#include "shell/uniMain3.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace sms_send_session_test {

// The shop's owner on another computer: a change of the user there ends this computer's session.
bool changeOnAnotherComputer(int port, const QString &dataSet, const QString &sql)
{
    const cloudtest::Reply login = cloudtest::call(port, cloudtest::kDataClass, QStringLiteral("DATASRV_GET_LOGIN"),
                                                   {1, dataSet, QStringLiteral("店主"), DesEncryptToHex(QStringLiteral("owner")),
                                                    QStringLiteral("PC2"), QStringLiteral("127.0.0.2"), false});
    const std::string session = login.body.value(QStringLiteral("session")).toString().toStdString();
    const cloudtest::Reply r = cloudtest::call(port, cloudtest::kDataClass, QStringLiteral("DATASRV_SET_COMPLEXDATA"),
                                               {1, dataSet, sql}, {{"X-Session", session}});
    return !session.empty() && r.status == 200 && r.result().toBool();
}

class SmsSendSessionTest : public MessagingTest {
protected:
    void SetUp() override
    {
        MessagingTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(useSmsGateway(gateway));
        exec({QStringLiteral("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) "
                             "values(90,'090','店主','%1',1,1)")
                  .arg(DesEncryptToHex(QStringLiteral("owner")))});
        m_previous = SetSessionRenewalPrompt({});
        InstallSessionRenewalPrompt();
        send = std::make_unique<TfrmSMSSend>();
        send->show();
        send->mSendNos->setPlainText(QStringLiteral("13800000001\n13800000002"));
        send->mSendContent->setPlainText(QStringLiteral("到货通知"));
    }
    void TearDown() override
    {
        gateway.release();
        send.reset();
        SetSessionRenewalPrompt(m_previous);
        MessagingTest::TearDown();
    }
    // The press of 发送短信, its reply held at the gateway until the test lets it go.
    void sendHeld()
    {
        const qsizetype before = gateway.requests().size();
        gateway.holdReplies(true);
        send->btnSendXUMB->click();
        ASSERT_TRUE(TAVRIN_WAIT(gateway.requests().size() == before + 1));
    }
    int records() { return value(QStringLiteral("select count(*) from SMS_SendDuanxin")).toInt(); }

    FakeSmsGateway gateway;
    std::unique_ptr<TfrmSMSSend> send;

private:
    SessionRenewalPrompt m_previous;
};

TEST_F(SmsSendSessionTest, TheRecordGoesUnderTheSessionRenewedDuringTheGatewaysWait)
{
    struct Case {
        const char *name;
        QString typed;   // into the login in place; empty: 取消
        int records;
        QString box;
    };
    const QList<Case> cases{
        {"logged in again", QStringLiteral("n3w pass"), 1, sms::kSent},
        {"cancelled", QString(), 0, sms::kSent + sms::kNotRecorded},
    };
    const QString user = gUserName;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        exec({QStringLiteral("delete from SMS_SendDuanxin")});
        ASSERT_NO_FATAL_FAILURE(sendHeld());
        // The user's password changed meanwhile on another computer: his session here ends.
        ASSERT_TRUE(changeOnAnotherComputer(ports().data, gDBName,
                                            QStringLiteral("update cq_user set FPassword='%1' where FUserName='%2'")
                                                .arg(DesEncryptToHex(QStringLiteral("n3w pass")), user)));
        const ReLoginScript login{{k.typed}};   // empty: 取消
        ui::ScopedModalDriver driver(login);
        ui.clear();
        gateway.release();
        ASSERT_TRUE(TAVRIN_WAIT(!send->sending()));
        EXPECT_EQ(*login.asked, 1);
        EXPECT_EQ(ui.texts(), QStringList{k.box});
        gateway.holdReplies(false);
        // Read as the user logs in anew (after 取消 the program still holds the ended session).
        {
            const ::tavrin::test::FixtureCalls own;
            ASSERT_TRUE(DATASRV_UserLogin(gDBHost, gDBPort, gSqlDialect, gDBName, user, DesEncryptToHex(QStringLiteral("n3w pass")),
                                          gSysParas.DS_COMPUTERNAME(), gSysParas.DS_INTERNALIP(), false)
                        && gUserLoginSuccess);
        }
        EXPECT_EQ(records(), k.records);
        if (k.records)
            EXPECT_EQ(value(QStringLiteral("select FJINGSHOU||'/'||FSendResult from SMS_SendDuanxin")),
                      user + QStringLiteral("/短信提交成功"));
        exec({QStringLiteral("update cq_user set FPassword='%1' where FUserName='%2'").arg(passwordHex(), user)});
        ASSERT_TRUE(loginSuperUser());
    }
}

// 关闭 during a send leaves it running; the main window's close then names it, and the program ends
// only once its record is stored.
TEST_F(SmsSendSessionTest, QuittingDuringASendAsksAndEndsOnceTheRecordIsStored)
{
    ASSERT_NO_FATAL_FAILURE(sendHeld());
    send->btnNO->click();
    send.reset();   // as its opener frees it: the send goes on, its box is dropped
    const int loginState = gLoginState;
    gLoginState = 1;
    int terminations = 0;
    {
        TfrmMain3 mainWindow;   // not started: its own start-up would log in
        mainWindow.setTerminator([&] { ++terminations; });
        ui.clear();
        ui.answer(ui::Ok);
        mainWindow.close();
        ASSERT_EQ(ui.count(), 1);
        EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("短信群发正在发送中"))) << ui.lastText().toStdString();
        EXPECT_TRUE(ui.lastText().endsWith(QStringLiteral("吗？")));
        EXPECT_EQ(SMS_SendsRunning(), 1);
        processEvents();
        EXPECT_EQ(terminations, 0) << "not while the send runs";
        gateway.release();
        ASSERT_TRUE(TAVRIN_WAIT(terminations == 1));
        EXPECT_EQ(ui.count(), 1) << "asked once";
        EXPECT_EQ(records(), 1);
    }
    gLoginState = loginState;
}

} // namespace sms_send_session_test
