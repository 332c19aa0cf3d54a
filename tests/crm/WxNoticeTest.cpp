// The WeChat auto-notice of a delivery note against the data set and a local fake of the WeChat
// API: which event sends, who receives, what arrives, what is logged.
#include "MessagingFixture.h"

#include "common/ProgramEnd.h"
#include "common/SqlText.h"
#include "common/uniWXNotice.h"
#include "common/uniWXToken.h"
#include "server/ReadDeadline.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "support/SilentServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;
using namespace tavrin::test;

namespace {

// Checks the WeChat notice for a delivery note of kind 103 against a seeded data set and a fake
// WeChat API that records each message and the token it came with. SetUp turns the switch on, sets
// a token, points the API address and the internet probe at the fake, and binds template 5 and
// users to the kind and to customer 5. Each test then calls WX_NotifyBill and waits with
// WX_WaitForNotices before reading what the fake received and what wx_POSTMSGRecord holds. The
// template below carries the [#...#] markers that each send fills per note and per recipient.
const QString kTemplate = QStringLiteral(
    R"({"touser":"[#OPENID#]","template_id":"[#TEMPLATEID#]","url":"[#URL#]","data":{)"
    R"("keyword1":{"value":"[#单据编号#]"},"keyword2":{"value":"[#客户名称#]"},"keyword3":{"value":"[#金额合计#]元"},)"
    R"("keyword4":{"value":"[#数量合计#]"},"remark":{"value":"[#备注#]；欠款[#客户欠款#]；制单[#制单人#]"}}})");

class WxNoticeTest : public MessagingTest {
protected:
    void SetUp() override
    {
        MessagingTest::SetUp();
        // ASSERT_TRUE stops the set-up if the fake cannot start, so no test runs against an
        // endpoint that is not there.
        ASSERT_TRUE(api.start());
        setConfig(QStringLiteral("WXAPI"), api.url());
        // PROBEADDRESS is the address tested for internet access: pointing it at the listening
        // fake counts as online, and the no-internet case swaps in a closed port.
        setConfig(QStringLiteral("PROBEADDRESS"), api.hostPort());
        gSysParas.WX_SWITCH = QStringLiteral("1");
        // Every request must carry this token; the first test checks each one for TOKEN-9.
        gWxAccessToken = QStringLiteral("TOKEN-9");
        // The note is FInterID 7 of customer 5, the ids every WX_NotifyBill call below passes; the
        // seeded template url has a query with & that must arrive unchanged, kind 112 binds only
        // user 4, and the customer's second name is padded with spaces yet still reaches o-wang.
        insertDeliveryNote();
        // Users 1 and 2 are bound to delivery notes; the customer names user 2 again, user 3 and a
        // name nobody has.
        exec({QStringLiteral("insert into wx_user_list(FItemID,FName,FOpenID) values(1,'老板','o-boss'),(2,'仓库','o-store'),"
                             "(3,'王五','o-wang'),(4,'闲人','o-idle')"),
              QStringLiteral("insert into wx_template_list(FItemID,FName,FTEMPLATEID,FURL,FTableName,FContent,FValid) "
                             "values(5,'发货','TPL-103','http://shop.example/n?a=1&b=2','V_STOCKBILL',")
                  + SqlQuote(kTemplate) + QStringLiteral(",1)"),
              QStringLiteral("insert into wx_BillPos_Template(FItemID,FBillType,FTemplateID) values(1,103,5)"),
              QStringLiteral("insert into wx_BillPos_User(FItemID,FBillType,FUserID) values(1,103,1),(2,103,2),(3,112,4)"),
              QStringLiteral("update picuslink set FWX_AUTOMSG='1',FWX_OPENID1='仓库',FWX_OPENID2=' 王五 ',"
                             "FWX_OPENID3='没有这个人' where FItemID=5"),
              QStringLiteral("update cqStockBillType set FWX_CONTROL='审核时发送微信通知' where FTypeID=103")});
    }
    void TearDown() override
    {
        // The fixture's own teardown runs while the fake still listens.
        MessagingTest::TearDown();
        api.stop();
    }

    // Open ids in the order the fake received the messages, so a test checks both who was sent to
    // and in what order.
    QStringList touserOfMessages() const
    {
        QStringList out;
        for (const QJsonObject &m : api.messages())
            out << m.value(QStringLiteral("touser")).toString();
        return out;
    }

    FakeWxApi api;
};

} // namespace

// Recipients come bound users first (1, 2), then customer-named ones; user 2, bound and named,
// gets one message, the padded name is trimmed to user 3, and the unknown name gets none.
TEST_F(WxNoticeTest, AuditedNoteNotifiesBoundAndCustomerUsersOnce)
{
    // The kind notifies on audit: a save sends nothing.
    WX_NotifyBill(103, QStringLiteral("XS-0007"), QStringLiteral("7"), QStringLiteral("5"), 1);
    ASSERT_TRUE(WX_WaitForNotices(20000));
    EXPECT_TRUE(api.requests().isEmpty());

    exec({QStringLiteral("update cqStockBill set FBillStatus='已审核',FAuditor='老板' where FInterID=7")});
    WX_NotifyBill(103, QStringLiteral("XS-0007"), QStringLiteral("7"), QStringLiteral("5"), 2);
    ASSERT_TRUE(WX_WaitForNotices(20000));
    EXPECT_EQ(touserOfMessages(), (QStringList{"o-boss", "o-store", "o-wang"}));

    const QList<QJsonObject> msgs = api.messages();
    ASSERT_EQ(msgs.size(), 3);
    const QJsonObject data = msgs[0].value("data").toObject();
    EXPECT_EQ(msgs[0].value("template_id").toString(), QStringLiteral("TPL-103"));
    EXPECT_EQ(msgs[0].value("url").toString(), QStringLiteral("http://shop.example/n?a=1&b=2"));
    EXPECT_EQ(data.value("keyword1").toObject().value("value").toString(), QStringLiteral("XS-0007"));
    EXPECT_EQ(data.value("keyword2").toObject().value("value").toString(), customerName());   // quotes, CR LF intact
    // The amount marker is replaced inside the value, keeping the template's literal 元 after 0.3.
    EXPECT_EQ(data.value("keyword3").toObject().value("value").toString(), QStringLiteral("0.3元"));
    EXPECT_EQ(data.value("keyword4").toObject().value("value").toString(), QStringLiteral("3.5"));
    // The remark joins three markers with the template's own separators: note memo, customer debt
    // 12.5 and the maker.
    EXPECT_EQ(data.value("remark").toObject().value("value").toString(),
              noteMemo() + QStringLiteral("；欠款12.5；制单老板"));
    for (const auto &r : api.requests())
        EXPECT_EQ(r.token, QStringLiteral("TOKEN-9"));

    const DataSet log = rows(QStringLiteral("select FPostUsers,FPostContent,FBillno,FMemo,FUserName,FJINGSHOU,FDeviceName,"
                                            "FDeviceIP,FDateTime from wx_POSTMSGRecord order by FItemID"));
    // One row per notice, not per recipient: names are joined in send order and the content is
    // left empty.
    ASSERT_EQ(log.recordCount(), 1);
    EXPECT_EQ(log.textAt(0, "FPostUsers"), QStringLiteral("老板,仓库,王五"));
    EXPECT_TRUE(log.textAt(0, "FPostContent").isEmpty());
    EXPECT_EQ(log.textAt(0, "FBillno"), QStringLiteral("XS-0007"));
    EXPECT_EQ(log.textAt(0, "FMemo"), QStringLiteral("自动发送微信通知"));
    // FJINGSHOU records the logged-in user and FDeviceName this machine's name.
    EXPECT_EQ(log.textAt(0, "FJINGSHOU"), gUserName);
    EXPECT_EQ(log.textAt(0, "FDeviceName"), gSysParas.DS_COMPUTERNAME());
    EXPECT_EQ(WX_GetBillPostCount(QStringLiteral("XS-0007")), 1);
}

// With the kind set to notify on save and the customer's auto-message flag at '0', an audit (2)
// sends nothing and a save (1) reaches only users bound to kind 103.
TEST_F(WxNoticeTest, SavedNoteNotifiesWhenTheKindSaysOnSave)
{
    exec({QStringLiteral("update cqStockBillType set FWX_CONTROL='保存时发送微信通知' where FTypeID=103"),
          QStringLiteral("update picuslink set FWX_AUTOMSG='0' where FItemID=5")});
    WX_NotifyBill(103, QStringLiteral("XS-0007"), QStringLiteral("7"), QStringLiteral("5"), 2);
    ASSERT_TRUE(WX_WaitForNotices(20000));
    EXPECT_TRUE(api.requests().isEmpty());   // an audit sends nothing now
    WX_NotifyBill(103, QStringLiteral("XS-0007"), QStringLiteral("7"), QStringLiteral("5"), 1);
    ASSERT_TRUE(WX_WaitForNotices(20000));
    EXPECT_EQ(touserOfMessages(), (QStringList{"o-boss", "o-store"}));   // the customer did not ask
}

TEST_F(WxNoticeTest, FailedSendsGoToTheProgramLogNotToTheSendLog)
{
    // The refusal comes with HTTP 200, so a failure must be read from errcode, not from the
    // status.
    api.setHandler([](const QJsonObject &m) {
        if (m.value("touser").toString() == QLatin1String("o-wang"))
            return FakeWxApi::Reply{200, R"({"errcode":43004,"errmsg":"require subscribe"})"};
        return FakeWxApi::Reply{200, R"({"errcode":0,"errmsg":"ok"})"};
    });
    LogCapture programLog;
    WX_NotifyBill(103, QStringLiteral("XS-0007"), QStringLiteral("7"), QStringLiteral("5"), 2);
    ASSERT_TRUE(WX_WaitForNotices(20000));
    // All three messages still reach the fake: one refusal does not stop the other sends.
    EXPECT_EQ(api.messages().size(), 3);
    const DataSet log = rows(QStringLiteral("select FPostUsers,FPostContent,FMemo from wx_POSTMSGRecord order by FItemID"));
    ASSERT_EQ(log.recordCount(), 1);
    // Only the names whose send was accepted are logged.
    EXPECT_EQ(log.textAt(0, "FPostUsers"), QStringLiteral("老板,仓库"));
    EXPECT_EQ(log.textAt(0, "FMemo"), QStringLiteral("自动发送微信通知"));
    EXPECT_TRUE(log.textAt(0, "FPostContent").isEmpty());
    EXPECT_EQ(WX_GetBillPostCount(QStringLiteral("XS-0007")), 1);
    EXPECT_TRUE(programLog.text().contains(QStringLiteral("XS-0007"))) << programLog.text().toStdString();
    // The refused recipient is named by user id, followed by the server's errmsg.
    EXPECT_TRUE(programLog.text().contains(QStringLiteral("ids 3: require subscribe"))) << programLog.text().toStdString();

    // Every send refused: no row at all, the reason in the program's log.
    programLog.clear();
    api.setHandler([](const QJsonObject &) { return FakeWxApi::Reply{200, R"({"errcode":40001,"errmsg":"invalid credential"})"}; });
    WX_NotifyBill(103, QStringLiteral("XS-0007"), QStringLiteral("7"), QStringLiteral("5"), 2);
    ASSERT_TRUE(WX_WaitForNotices(20000));
    // The one row is the first half's: with every send refused, the refused ids 1,2,3 are reported
    // together in the program log.
    EXPECT_EQ(value(QStringLiteral("select count(*) from wx_POSTMSGRecord")), QStringLiteral("1"));
    EXPECT_TRUE(programLog.text().contains(QStringLiteral("ids 1,2,3: invalid credential"))) << programLog.text().toStdString();
}

TEST_F(WxNoticeTest, NothingGoesOutWithoutSwitchTemplateOrInternet)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    // The template delete is last because the loop never restores wx_BillPos_Template; any case
    // after it would pass without testing its own cause.
    const Case cases[] = {
        {"switch off", [] { gSysParas.WX_SWITCH = QStringLiteral("0"); }},
        {"no internet", [] { setConfig(QStringLiteral("PROBEADDRESS"), closedHostPort()); }},
        {"no token", [] { gWxAccessToken = QString(); }},
        {"no template bound", [this] { exec({QStringLiteral("delete from wx_BillPos_Template")}); }},
    };
    // Switch, token and probe are reset on each pass, so exactly one cause is missing per case.
    for (const Case &c : cases) {
        gSysParas.WX_SWITCH = QStringLiteral("1");
        gWxAccessToken = QStringLiteral("TOKEN-9");
        setConfig(QStringLiteral("PROBEADDRESS"), api.hostPort());
        c.arrange();
        WX_NotifyBill(103, QStringLiteral("XS-0007"), QStringLiteral("7"), QStringLiteral("5"), 2);
        ASSERT_TRUE(WX_WaitForNotices(20000)) << c.name;
        EXPECT_TRUE(api.requests().isEmpty()) << c.name;
    }
    // Nothing was sent: the send log stays empty.
    EXPECT_EQ(value(QStringLiteral("select count(*) from wx_POSTMSGRecord")), QStringLiteral("0"));
}

// WX_GetBillRecipients returns user ids: users bound to the kind first, then users named by the
// customer, duplicates and unknown names dropped; an empty customer leaves only the bound users.
TEST_F(WxNoticeTest, RecipientsAndHint)
{
    EXPECT_EQ(WX_GetBillRecipients(QStringLiteral("103"), QStringLiteral("5")), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(WX_GetBillRecipients(QStringLiteral("103"), QString()), (QStringList{"1", "2"}));
    // Kind 112 binds only user 4, so it comes first, followed by the customer's 2 and 3.
    EXPECT_EQ(WX_GetBillRecipients(QStringLiteral("112"), QStringLiteral("5")), (QStringList{"4", "2", "3"}));
    // A kind text that is not a plain kind id returns an empty list.
    EXPECT_TRUE(WX_GetBillRecipients(QStringLiteral("103 or 1=1"), QStringLiteral("5")).isEmpty());

    QString hint;
    WX_GetBillNoticeHint(QStringLiteral("103"), QStringLiteral("5"), hint);
    ASSERT_TRUE(hint.startsWith(QStringLiteral("审核时微信通知: "))) << hint.toStdString();
    // Names are compared sorted since only the set is fixed; unlike the recipient list, the hint
    // keeps the customer name no user has.
    QStringList names = hint.mid(QStringLiteral("审核时微信通知: ").size()).split(QLatin1Char(','));
    names.sort();
    QStringList expected{"老板", "仓库", "王五", "没有这个人"};   // each name once
    expected.sort();
    EXPECT_EQ(names, expected);

    gSysParas.WX_SWITCH = QStringLiteral("0");
    // With the switch off the hint is emptied, overwriting the text from the call above.
    WX_GetBillNoticeHint(QStringLiteral("103"), QStringLiteral("5"), hint);
    EXPECT_TRUE(hint.isEmpty());
}

// Kind '0' builds user 3's message from template 5 but fills only the markers not tied to a
// document: touser becomes o-wang while keyword1 keeps its raw marker.
TEST_F(WxNoticeTest, MessageOfARecipientWithoutDocumentKindKeepsOnlyFixedMarkers)
{
    QString json;
    WX_BuildTemplateMessage(QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("7"),
                            QStringLiteral("5"), QStringLiteral(" FInterID=7"), json);
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    EXPECT_EQ(o.value("touser").toString(), QStringLiteral("o-wang"));
    EXPECT_EQ(o.value("data").toObject().value("keyword1").toObject().value("value").toString(),
              QStringLiteral("[#单据编号#]"));

    // Template 99 does not exist, so the output is emptied, overwriting the JSON from the call
    // above.
    WX_BuildTemplateMessage(QStringLiteral("3"), QStringLiteral("99"), QStringLiteral("103"), QStringLiteral("7"),
                            QStringLiteral("5"), QStringLiteral(" FInterID=7"), json);
    EXPECT_TRUE(json.isEmpty());   // no such template
}

// The program ends while a notice waits in its data call and the token fetch in its call to the
// WeChat server, both servers silent, in main's order. The end itself ends both calls (no read
// time-out is waited out); each job runs to its end and lets the module go before the end says the
// module may be destroyed, and nothing is sent meanwhile.
TEST_F(WxNoticeTest, TheProgramsEndEndsTheNoticeAndTokenCallsBeforeTheModuleGoes)
{
    // The shared module is kept to be restored once the program's own module is destroyed.
    TfrmData *const shared = frmData;
    // Both servers accept connections but never answer, so each call stays open until something
    // ends it.
    SilentServer dataServer, wechatServer;
    auto data = std::make_unique<TfrmData>();   // the program's own, as main makes it
    data->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(dataServer.port()));
    data->setWeChatServerAddress(QStringLiteral("127.0.0.1"), QString::number(wechatServer.port()));
    // Snapshot of timed-out calls, so the end can be shown to have waited none out.
    const int timedOut = callsTimedOut();
    WX_NotifyBill(103, QStringLiteral("XS-0007"), QStringLiteral("7"), QStringLiteral("5"), 2);
    WX_GetTokenFromYUN();
    // Both jobs must have their one call open before the end is started.
    ASSERT_TRUE(TAVRIN_WAIT(callsOnTheirWay(dataServer.port()) == 1 && callsOnTheirWay(wechatServer.port()) == 1));
    // The notice holds the module, and so does its call; the token fetch holds it through its call.
    EXPECT_EQ(data->uses(), 3);

    // The end must report success for the program's own module.
    EXPECT_TRUE(EndProgramWork(*data, 0, 60000));
    EXPECT_EQ(data->uses(), 0) << "work still holds the module it would read after it went";
    EXPECT_EQ(callsOnTheirWay(dataServer.port()) + callsOnTheirWay(wechatServer.port()), 0);
    EXPECT_EQ(callsTimedOut(), timedOut) << "the end waited out a read time-out";
    // Nothing reached the fake API while the calls were open or being ended.
    EXPECT_TRUE(api.requests().isEmpty());
    data.reset();
    // Restored before the waits, so the jobs' completion and the post count are read through the
    // shared module.
    frmData = shared;
    EXPECT_TRUE(WX_WaitForNotices(20000) && WX_WaitForTokenFetch(20000));
    // No log row exists for the notice that was ended.
    EXPECT_EQ(WX_GetBillPostCount(QStringLiteral("XS-0007")), 0);
}
