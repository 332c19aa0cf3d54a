// The steps of the SMS and WeChat windows that read a right or decide by counts before they send,
// with the data server taking every call and never answering, as the owner and as clerks with and
// without the right: the window keeps painting (a 20 ms timer keeps firing), one box says the
// server did not answer and names the window, nothing is sent; once the server answers again the
// next step is done once, and a clerk without the right is refused in the system's own words.
#include "MessagingFixture.h"
#include "support/FixtureCalls.h"

#include "common/Messages.h"
#include "common/ui/SmsCommon.h"
#include "common/ui/WaitingWrite.h"
#include "common/ui/uniSMS_DIY_TEMPLATE.h"
#include "crm/uniSMSSend.h"
#include "crm/uniWX_BINDINGSETTING.h"
#include "crm/uniWX_TemplateEdit.h"
#include "crm/uniWX_UserEdit.h"
#include "platform/MessageTexts.h"
#include "server/Des.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "support/SilentServer.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace silentrightstest {

enum class Who { Owner, ClerkWithRight, ClerkWithout };

const char *name(Who who)
{
    switch (who) {
    case Who::Owner:
        return "the owner";
    case Who::ClerkWithRight:
        return "a clerk with the right";
    case Who::ClerkWithout:
        return "a clerk without it";
    }
    return "";
}

class SilentRightsTest : public WithSilentDataServer<MessagingTest> {
protected:
    void SetUp() override
    {
        WithSilentDataServer<MessagingTest>::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(useSmsGateway(gateway));
        // Two clerks: one holding the SMS and WeChat rights of these steps, one holding none.
        exec({QStringLiteral("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) values"
                             "(61,'061','小李','%1',1,0),(62,'062','小赵','%1',1,0)")
                  .arg(DesEncryptToHex(QStringLiteral("clerk"))),
              QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(61,180017),(61,180018),(61,190060)")});
    }
    void TearDown() override
    {
        gateway.release();
        WithSilentDataServer<MessagingTest>::TearDown();
    }
    void loginAs(Who who)
    {
        if (who == Who::Owner) {
            ASSERT_TRUE(loginSuperUser());
            ASSERT_EQ(gIfAdmin, "1");
        } else {
            const QString user = who == Who::ClerkWithRight ? QStringLiteral("小李") : QStringLiteral("小赵");
            {
                const ::tavrin::test::FixtureCalls own;
                ASSERT_TRUE(DATASRV_UserLogin(gDBHost, gDBPort, gSqlDialect, gDBName, user,
                                              DesEncryptToHex(QStringLiteral("clerk")), gSysParas.DS_COMPUTERNAME(),
                                              gSysParas.DS_INTERNALIP(), false)
                            && gUserLoginSuccess);
            }
            ASSERT_EQ(gIfAdmin, "0");
        }
        // The gateway's account, whatever the login read.
        gSysParas.set(SysPara::SMS_PRODUCTID, QStringLiteral("U1"));
        gSysParas.set(SysPara::SMS_ACCOUNT, QStringLiteral("acct"));
        gSysParas.set(SysPara::SMS_PASSWORD, QStringLiteral("secret"));
    }
    int count(const QString &where) { return value(QStringLiteral("select count(*) from ") + where).toInt(); }

    FakeSmsGateway gateway;
};

// 发送短信 of the bulk send window and of a document's SMS window, and 余额查询: the right is read
// on the waiting road. The owner reads none: his text goes to the gateway at once, and its record,
// which the silent server did not take, is said to be missing and why.
TEST_F(SilentRightsTest, SmsSendsAndTheBalanceReadTheRightOffTheWindowThread)
{
    insertDeliveryNote();
    struct Step {
        const char *name;
        int right;
        std::function<QDialog *()> open;
        std::function<void(QDialog *)> press;
        std::function<bool(QDialog *)> running;   // its gateway call has not been answered yet
        std::function<int()> gatewayCalls;
        QString done;          // what the box says once it was done
        bool records;          // the send is recorded in the SMS history (a record missed is told)
    };
    const auto sends = [this] { return int(gateway.requests().size()); };
    Step steps[] = {
        {"短信群发 send", 180017,
         [] {
             auto *w = new TfrmSMSSend;
             w->show();
             w->mSendNos->setPlainText(QStringLiteral("13800000001"));
             w->mSendContent->setPlainText(QStringLiteral("到货通知"));
             return w;
         },
         [](QDialog *d) { static_cast<TfrmSMSSend *>(d)->btnSendXUMB->click(); },
         [](QDialog *d) { return static_cast<TfrmSMSSend *>(d)->sending(); }, sends, sms::kSent, true},
        {"短信群发 balance", 180018,
         [] {
             auto *w = new TfrmSMSSend;
             w->show();
             return w;
         },
         [](QDialog *d) { static_cast<TfrmSMSSend *>(d)->btnBalanceXUMB->click(); },
         [](QDialog *d) { return !static_cast<TfrmSMSSend *>(d)->btnBalanceXUMB->isEnabled(); }, sends,
         QStringLiteral("您的短信余额：1234条"), false},
        {"短信发送管理 send", 180017,
         [] {
             auto *w = new TfrmSMS_DIY_TEMPLATE;
             w->l_INTERID = QStringLiteral("7");
             w->l_BILLNO = QStringLiteral("XS-0007");
             w->l_SMSNUMBER = QStringLiteral("13800000001");
             w->l_CSID = QStringLiteral("5");
             w->show();
             return w;
         },
         [](QDialog *d) { static_cast<TfrmSMS_DIY_TEMPLATE *>(d)->sbPOS->click(); },
         [](QDialog *d) { return static_cast<TfrmSMS_DIY_TEMPLATE *>(d)->sending(); }, sends, sms::kSent, true},
    };
    for (const Who who : {Who::Owner, Who::ClerkWithRight, Who::ClerkWithout}) {
        SCOPED_TRACE(name(who));
        ASSERT_NO_FATAL_FAILURE(loginAs(who));
        for (const Step &s : steps) {
            SCOPED_TRACE(s.name);
            std::unique_ptr<QDialog> w(s.open());
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get())));
            const int calls = s.gatewayCalls();
            const int records = count(QStringLiteral("SMS_SendDuanxin"));

            ui.clear();
            m_server->silent();
            s.press(w.get());
            if (who == Who::Owner) {
                // No right to read: the gateway is asked at once; a record the server did not
                // answer is told, with the reason.
                // Once the gateway was asked, the silence ends for its record.
                ASSERT_TRUE(TAVRIN_WAIT(((s.gatewayCalls() > calls && EndSilentCalls()), !s.running(w.get()) && ui.count() > 0)));
                EXPECT_EQ(s.gatewayCalls(), calls + 1);
                ASSERT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
                EXPECT_TRUE(ui.lastText().startsWith(s.done)) << ui.lastText().toStdString();
                EXPECT_TRUE(ui.messages().last().caption.endsWith(" - " + w->windowTitle()))
                    << ui.messages().last().caption.toStdString();
                if (s.records) {
                    EXPECT_TRUE(ui.lastText().contains(sms::kNotRecorded + QStringLiteral("\r\r数据服务器没有应答")))
                        << ui.lastText().toStdString();
                }
            } else {
                ASSERT_NO_FATAL_FAILURE(ExpectWaitedAndToldOnce(w.get(), ui, w->windowTitle()));
                EXPECT_FALSE(s.running(w.get()));
                EXPECT_EQ(s.gatewayCalls(), calls) << "sent without the right read";
            }
            m_server->speaking();

            ui.clear();
            const int before = s.gatewayCalls();
            s.press(w.get());
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get()) && !s.running(w.get()) && ui.count() > 0));
            ASSERT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
            if (who == Who::ClerkWithout) {
                EXPECT_EQ(ui.lastText(), msg::kNoPermission);
                EXPECT_EQ(s.gatewayCalls(), before) << "sent without the right";
                EXPECT_EQ(count(QStringLiteral("SMS_SendDuanxin")), records);
            } else {
                EXPECT_EQ(ui.lastText(), s.done);
                EXPECT_EQ(s.gatewayCalls(), before + 1);
                if (s.records) {
                    EXPECT_TRUE(TAVRIN_WAIT(count(QStringLiteral("SMS_SendDuanxin")) == records + 1));
                }
            }
        }
    }
}

// The WeChat user and template editors' 确定: the right goes with the save's checks (and the
// user's OPENID check) in one call off the window thread; after the silence the save stores once.
TEST_F(SilentRightsTest, WeChatEditorsReadTheRightWithTheSavesChecks)
{
    struct Step {
        const char *name;
        std::function<TfrmEditDialogBase *(const QString &)> open;   // filled with this name
        QPushButton *(*ok)(TfrmEditDialogBase *);
        QString table;
    };
    const Step steps[] = {
        {"微信用户",
         [](const QString &n) {
             auto *e = new TfrmWX_UserEdit;
             e->show();
             e->edname->setText(n);
             e->edOpenid->setText(QStringLiteral("oid-") + n);
             return e;
         },
         [](TfrmEditDialogBase *d) { return static_cast<TfrmWX_UserEdit *>(d)->btnYES; }, QStringLiteral("wx_user_list")},
        {"消息模板",
         [](const QString &n) {
             auto *e = new TfrmWX_TemplateEdit;
             e->show();
             e->edname->setText(n);
             e->edTemplateid->setText(QStringLiteral("TPL-") + n);
             e->edTableName->setCurrentText(QStringLiteral("v_StockBill"));
             return e;
         },
         [](TfrmEditDialogBase *d) { return static_cast<TfrmWX_TemplateEdit *>(d)->btnYES; },
         QStringLiteral("wx_template_list")},
    };
    for (const Who who : {Who::Owner, Who::ClerkWithRight, Who::ClerkWithout}) {
        SCOPED_TRACE(name(who));
        ASSERT_NO_FATAL_FAILURE(loginAs(who));
        for (const Step &s : steps) {
            SCOPED_TRACE(s.name);
            const QString entry = QString::fromUtf8(name(who)).remove(QLatin1Char(' ')) + QString::fromUtf8(s.name);
            const QString stored = s.table + QStringLiteral(" where FName='") + entry + QLatin1Char('\'');
            std::unique_ptr<TfrmEditDialogBase> e(s.open(entry));
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(e.get())));

            ui.clear();
            m_server->silent();
            s.ok(e.get())->click();
            ASSERT_NO_FATAL_FAILURE(ExpectWaitedAndToldOnce(e.get(), ui, e->windowTitle()));
            m_server->speaking();
            EXPECT_EQ(count(stored), 0);
            EXPECT_FALSE(e->l_IFOK);

            ui.clear();
            s.ok(e.get())->click();
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(e.get())));
            if (who == Who::ClerkWithout) {
                EXPECT_EQ(ui.texts(), QStringList{msg::kNoPermission});
                EXPECT_EQ(count(stored), 0);
                EXPECT_FALSE(e->l_IFOK);
            } else {
                EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
                EXPECT_EQ(count(stored), 1);
                EXPECT_TRUE(e->l_IFOK);
            }
        }
    }
}

// A binding's double-click: the kind's binding, the new key and whether the row is bound already
// are read in one call off the window thread; after the silence the binding is added once.
TEST_F(SilentRightsTest, BindingsReadWhatTheyDecideByOffTheWindowThread)
{
    exec({QStringLiteral("insert into wx_user_list(FItemID,FName,FOpenID,FValid) values(5,'店长','oid5',1)")});
    struct Step {
        const char *name;
        std::function<TfrmWX_BINDINGSETTING *()> open;
        QString bound;
    };
    const Step steps[] = {
        {"users", [] { return new TfrmWX_BINDINGSETTING_USER; }, QStringLiteral("wx_BillPos_User")},
        {"templates", [] { return new TfrmWX_BINDINGSETTING_TEMPLATE; }, QStringLiteral("wx_BillPos_Template")},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        std::unique_ptr<TfrmWX_BINDINGSETTING> w(s.open());
        w->show();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get())));
        ASSERT_GT(w->cbBillType->count(), 0);
        ASSERT_GT(w->fullGrid->rowCount(), 0);
        const int before = count(s.bound);

        ui.clear();
        m_server->silent();
        w->fullGridDblClick(0);
        ASSERT_NO_FATAL_FAILURE(ExpectWaitedAndToldOnce(w.get(), ui, w->windowTitle()));
        m_server->speaking();
        EXPECT_EQ(count(s.bound), before);

        ui.clear();
        w->fullGridDblClick(0);
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get())));
        EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(count(s.bound), before + 1);
        ASSERT_TRUE(TAVRIN_WAIT(w->boundGrid->item(0, 4) && !w->boundGrid->item(0, 4)->text().isEmpty()));
    }
}

} // namespace silentrightstest
