// Work that runs on a thread of its own (an import's save, a bulk SMS, a WeChat notice, the
// control-server address refresh) keeps the session and the parameters it started with: each is
// held half-way, the window thread then changes user, data set, token and parameters (as a login
// in place into another data set or the settings window would), and what the work stores goes to
// the data set of its start, under its user.
#include "MessagingFixture.h"
#include "common/ui/WaitingWrite.h"
#include "support/Wait.h"

#include "common/CtrlAddressRefresh.h"
#include "common/SmsGateway.h"
#include "common/ui/BackgroundCall.h"
#include "common/ui/LongCall.h"
#include "common/uniWXNotice.h"
#include "crm/uniSMSSend.h"
#include "common/ui/bill/CustomerBox.h"
#include "finance/uniSaleShoukuan.h"
#include "masterdata/uniExcelImport.h"
#include "masterdata/uniImportBase.h"
#include "platform/ui/ModalSeam.h"
#include "server/Session.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "support/SourcePaths.h"
#include "support/TestProxy.h"

#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace worker_session_test {

// Stops the thread that reaches it (once, while armed) until the test releases it.
class Gate {
public:
    void arm()
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_armed = true;
        m_reached = m_released = false;
    }
    // On a server's or the proxy's thread: waits here, when armed, until the test releases it (the
    // window thread never waits for the call it holds; the fixture's end releases it too).
    void pass()
    {
        std::unique_lock<std::mutex> l(m_lock);
        if (!m_armed)
            return;
        m_armed = false;
        m_reached = true;
        m_wake.wait(l, [this] { return m_released; });
    }
    bool reached() const
    {
        std::lock_guard<std::mutex> l(m_lock);
        return m_reached;
    }
    void release()
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_released = true;
        m_wake.notify_all();
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_armed = false, m_reached = false, m_released = false;
};

// The window thread's session becomes s, as a login sets it.
void setWindowSession(const Session &s)
{
    gUserID = s.userId;
    gUserCode = s.userCode;
    gUserName = s.userName;
    gIfAdmin = s.admin ? QStringLiteral("1") : QStringLiteral("0");
    gDBName = s.dataSet;
    gSqlDialect = s.dialect;
    gDataSessionToken = s.token;
}

class WorkerSessionTest : public MessagingTest {
protected:
    void SetUp() override
    {
        MessagingTest::SetUp();
        if (HasFatalFailure())
            return;
        // Every data call goes through the proxy, which can stop one half-way.
        proxyPtr = std::make_unique<TestProxy>(ports().data);
        TestProxy &proxy = *proxyPtr;
        ASSERT_TRUE(proxy.listening());
        proxy.onRequest([this](const std::string &call) {
            if (!heldCall.empty() && call.find(heldCall) != std::string::npos)
                dataGate.pass();
        });
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));

        // The session of this computer, and another: a second data set of the cloud, logged in
        // here, under a user of another name and no administrator.
        started = CurrentSession();
        QString error;
        const QString otherSet = dataSetName() + QStringLiteral("b");
        ASSERT_TRUE(cloud().copyDataSet(CloudEnvironment::baseDataSet(), otherSet, true, &error)) << error.toStdString();
        gDBName = otherSet;
        ASSERT_TRUE(loginSuperUser());
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
        other = CurrentSession();
        other.userId = QStringLiteral("77");
        other.userName = QStringLiteral("另一位");
        other.admin = false;
        ASSERT_NE(other.token, started.token);
        setWindowSession(started);

        ASSERT_TRUE(useSmsGateway(gateway));
        ASSERT_TRUE(api.start());
        setConfig(QStringLiteral("WXAPI"), api.url());
        setConfig(QStringLiteral("PROBEADDRESS"), api.hostPort());
        gSysParas.WX_SWITCH = QStringLiteral("1");
        gWxAccessToken = QStringLiteral("TOKEN-9");
    }
    void TearDown() override
    {
        dataGate.release();
        wxGate.release();
        gateway.release();
        setWindowSession(started);
        MessagingTest::TearDown();
        api.stop();
    }

    // What a login in place into the other data set and the settings windows change meanwhile
    // (changed false: as they were at the start).
    void changeWindowSession(bool changed)
    {
        setWindowSession(changed ? other : started);
        gSysParas.set(SysPara::SMS_PRODUCTID, changed ? QStringLiteral("U2") : QStringLiteral("U1"));
        gSysParas.set(SysPara::SMS_ACCOUNT, changed ? QStringLiteral("other") : QStringLiteral("acct"));
        gSysParas.set(SysPara::SMS_PASSWORD, changed ? QStringLiteral("other-secret") : QStringLiteral("secret"));
        gSysParas.set(SysPara::DS_COMPUTERNAME, changed ? QStringLiteral("OTHERPC") : QStringLiteral("TESTPC"));
    }

    // A value read from the data set the work started in.
    QString startedValue(const QString &sql)
    {
        const SessionCopy copy(started);
        return value(sql);
    }
    QString otherValue(const QString &sql)
    {
        const SessionCopy copy(other);
        return value(sql);
    }

    std::unique_ptr<TestProxy> proxyPtr;   // made once the cloud runs
    Gate dataGate;             // stops the data call holding heldCall
    std::string heldCall;
    Gate wxGate;               // stops the WeChat API's first template send
    FakeSmsGateway gateway;
    FakeWxApi api;
    Session started, other;
};

// One worker: how it is set up and started on the window thread, whether it is held, how it is let
// go, when it has ended, and what it left.
struct Worker {
    const char *what;
    std::function<void()> start;
    std::function<bool()> held;
    std::function<void()> release;
    std::function<bool()> ended;
    std::function<void()> check;
};


TEST_F(WorkerSessionTest, WorkersKeepTheSessionAndParametersTheyStartedWith)
{
    // The import window, its file read into the grid.
    TfrmImportCustomer import;
    import.PrepareForClass(1, QStringLiteral("全部商户"));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&import)));   // the opening's reads
    import.show();
    {
        const QString file = testDataFile(QStringLiteral("import/customers-utf8-bom.csv"));
        ui::ScopedModalDriver chooser([file](QDialog *d) {
            auto *c = qobject_cast<TfrmExcelImport *>(d);
            if (!c)
                return 0;
            c->edfile->setText(file);
            c->edfileExit();
            c->bOKClick();
            return c->result();
        });
        import.spnewbillClick();
        ASSERT_TRUE(waitFor([&] { return !import.longCall()->running(); }, 20000));
    }
    ASSERT_EQ(import.AGRID->rowCount(), 4);

    // The bulk SMS window with its numbers and text.
    TfrmSMSSend sms;
    sms.show();
    sms.mSendNos->setPlainText(QStringLiteral("13800000001"));
    sms.mSendContent->setPlainText(QStringLiteral("到货通知"));

    // A delivery note whose audit notifies one bound WeChat user.
    insertDeliveryNote(QStringLiteral("已审核"));
    exec({QStringLiteral("insert into wx_user_list(FItemID,FName,FOpenID) values(1,'老板','o-boss')"),
          QStringLiteral("insert into wx_template_list(FItemID,FName,FTEMPLATEID,FURL,FTableName,FContent,FValid) "
                         "values(5,'发货','TPL-103','','V_STOCKBILL','{\"touser\":\"[#OPENID#]\"}',1)"),
          QStringLiteral("insert into wx_BillPos_Template(FItemID,FBillType,FTemplateID) values(1,103,5)"),
          QStringLiteral("insert into wx_BillPos_User(FItemID,FBillType,FUserID) values(1,103,1)"),
          QStringLiteral("update cqStockBillType set FWX_CONTROL='审核时发送微信通知' where FTypeID=103")});
    api.setHandler([this](const QJsonObject &) {
        wxGate.pass();
        return FakeWxApi::Reply{200, R"({"errcode":0,"errmsg":"ok"})"};
    });

    // The address server behind a proxy of its own, which holds the first refresh's reply.
    TestProxy addressProxy(ports().address);
    ASSERT_TRUE(addressProxy.listening());

    const Worker workers[] = {
        {"import",
         [&] {
             heldCall = "DATASRV_";
             dataGate.arm();
             import.spsavebillClick();
         },
         [&] { return dataGate.reached(); }, [&] { dataGate.release(); },
         [&] { return !import.longCall()->running(); },
         [&] {
             // Customer 5 is the delivery note's.
             EXPECT_EQ(startedValue(QStringLiteral("select count(*) from picuslink where FItemID<>5")),
                       QStringLiteral("4"));
             EXPECT_EQ(otherValue(QStringLiteral("select count(*) from picuslink")), QStringLiteral("0"));
             EXPECT_EQ(ui.lastText(), QStringLiteral("在分类【全部商户】下成功导入了【4】个资料！"));
         }},
        {"bulk SMS",
         [&] {
             gateway.holdReplies(true);
             sms.btnSendXUMB->click();
         },
         [&] { return gateway.requests().size() == 1; }, [&] { gateway.release(); },
         [&] { return !CallRunning(sms.btnSendXUMB); },
         [&] {
             ASSERT_EQ(gateway.requests().size(), 1);
             EXPECT_EQ(formValue(gateway.requests().first().fields, QStringLiteral("userid")), QStringLiteral("U1"));
             EXPECT_EQ(ui.lastText(), QStringLiteral("短信提交成功！"));
             EXPECT_EQ(startedValue(QStringLiteral("select FJINGSHOU from SMS_SendDuanxin")), started.userName);
             EXPECT_EQ(otherValue(QStringLiteral("select count(*) from SMS_SendDuanxin")), QStringLiteral("0"));
         }},
        {"WeChat notice",
         [&] {
             wxGate.arm();
             WX_NotifyBill(103, QStringLiteral("XS-0007"), QStringLiteral("7"), QStringLiteral("5"), 2);
         },
         [&] { return wxGate.reached(); }, [&] { wxGate.release(); }, [&] { return WX_WaitForNotices(0); },
         [&] {
             EXPECT_EQ(startedValue(QStringLiteral("select FUserName||'/'||FJINGSHOU||'/'||FDeviceName||'/'||FPostUsers "
                                                   "from wx_POSTMSGRecord")),
                       started.userName + QLatin1Char('/') + started.userName + QStringLiteral("/TESTPC/老板"));
             EXPECT_EQ(otherValue(QStringLiteral("select count(*) from wx_POSTMSGRecord")), QStringLiteral("0"));
         }},
        {"address refresh",
         [&] {
             frmData->setAddressServerAddress(QStringLiteral("127.0.0.1"), QString::number(addressProxy.port()));
             addressProxy.arm(TestProxy::Fault::Hold, "ZELMOR_GET_CTRL_SERVER");
             HZ_GETCTRLSRVINFO();
             HZ_GETCTRLSRVINFO();   // waits its turn behind the first
         },
         [&] { return addressProxy.holding(); },
         [&] {
             // Meanwhile the address server moved (a new setting): the waiting refresh still asks
             // the server it was started for.
             const QString closed = closedHostPort();
             frmData->setAddressServerAddress(closed.section(QLatin1Char(':'), 0, 0),
                                              closed.section(QLatin1Char(':'), 1, 1));
             addressProxy.release();
         },
         [&] { return WaitForCtrlAddressRefresh(0); },
         [&] {
             EXPECT_EQ(addressProxy.matched(), 2);
             EXPECT_EQ(ctrlAddress().port, QString::number(ports().control));
         }},
    };

    for (const Worker &w : workers) {
        SCOPED_TRACE(w.what);
        ui.clear();
        w.start();
        ASSERT_TRUE(waitFor(w.held, 10000)) << ui.texts().join(QLatin1Char('/')).toStdString();
        changeWindowSession(true);
        w.release();
        ASSERT_TRUE(waitFor(w.ended, 20000));
        processEvents();
        changeWindowSession(false);
        w.check();
    }
}

// A press keeps its own user while the window thread logs in as another (same data set, another user
// on another computer name): the row a receipt's save composes on its write thread for the operation
// log, and the SMS send-log row of a bulk send, name the user who pressed and his computer.
TEST_F(WorkerSessionTest, ThePressesRowsNameTheirUserWhileTheWindowLogsInAsAnother)
{
    Session another = started;
    another.userId = QStringLiteral("77");
    another.userName = QStringLiteral("另一位");
    another.admin = false;
    const auto windowUser = [&](bool changed) {
        setWindowSession(changed ? another : started);
        gSysParas.set(SysPara::DS_COMPUTERNAME, changed ? QStringLiteral("OTHERPC") : QStringLiteral("TESTPC"));
    };
    windowUser(false);

    TfrmSaleShoukuan receipt;
    receipt.show();
    processEvents();
    receipt.edcs->setText(customerName());
    SetCustomerId(receipt.edcs, QStringLiteral("5"));
    receipt.edaccount->setEditText(QStringLiteral("现金"));
    receipt.edamount->setText(QStringLiteral("10"));
    receipt.edBillNo->setText(QStringLiteral("SK-0001"));   // kept when the data set's settings number none
    TfrmSMSSend sms;
    sms.show();
    sms.mSendNos->setPlainText(QStringLiteral("13800000001"));
    sms.mSendContent->setPlainText(QStringLiteral("到货通知"));
    // The window thread never waits for a press's answer here: the gate holds the save's batch,
    // which the window thread releases (each step of the press, its batch after its read, too).
    struct InlineBack {
        int ms;
        ~InlineBack() { SetWaitingWriteInlineMs(ms); }
    } const inlineBack{WaitingWriteInlineMs()};
    SetWaitingWriteInlineMs(0);

    const Worker presses[] = {
        {"receipt's save",
         [&] {
             heldCall = "DATASRV_SET_COMPLEXDATA";   // the save's batch, on its write thread (the number is typed: no read)
             dataGate.arm();
             receipt.spsavebill->click();
         },
         [&] { return dataGate.reached(); }, [&] { dataGate.release(); },
         [&] { return !WaitingWriteRunning(&receipt); },
         [&] {
             EXPECT_TRUE(ui.lastText().endsWith(QStringLiteral("保存成功。"))) << ui.lastText().toStdString();
             EXPECT_EQ(startedValue(QStringLiteral("select group_concat(FUserName||'/'||FDeviceName) from piOperation "
                                                   "where FOperation='保存'")),
                       started.userName + QStringLiteral("/TESTPC"));
         }},
        {"bulk SMS",
         [&] {
             gateway.holdReplies(true);
             sms.btnSendXUMB->click();
         },
         [&] { return gateway.requests().size() == 1; }, [&] { gateway.release(); },
         [&] { return !CallRunning(sms.btnSendXUMB); },
         [&] {
             EXPECT_EQ(ui.lastText(), QStringLiteral("短信提交成功！"));
             EXPECT_EQ(startedValue(QStringLiteral("select group_concat(FJINGSHOU) from SMS_SendDuanxin")),
                       started.userName);
         }},
    };
    for (const Worker &w : presses) {
        SCOPED_TRACE(w.what);
        ui.clear();
        w.start();
        ASSERT_TRUE(waitFor(w.held, 10000)) << ui.texts().join(QLatin1Char('/')).toStdString();
        windowUser(true);
        w.release();
        ASSERT_TRUE(waitFor(w.ended, 20000));
        processEvents();
        windowUser(false);
        w.check();
    }
}

} // namespace worker_session_test
