// The SMS gateway client against a local fake gateway: the signed form, the XML reply, failures.
#include "FakeServers.h"
#include "MessagingEnv.h"

#include "common/SmsGateway.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;
using namespace tavrin::test;

namespace {

// Each test starts a local fake gateway and gives it one account. It also points the SMSGATEWAY
// setting at the fake's URL, so every SMS_Send and SMS_GetBalance call in these tests reaches the
// fake.
class SmsGatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp is fatal, so if the server fails to start the test body never runs.
        ASSERT_TRUE(gateway.start());
        // The account name has non-ASCII characters and the password has '@' and '&', which a form
        // must encode. The signature and body checks below therefore exercise both.
        gateway.setAccount(QStringLiteral("U77"), QStringLiteral("shop账号"), QStringLiteral("p@ss&word"));
        setConfig(QStringLiteral("SMSGATEWAY"), gateway.url());
    }
    FakeSmsGateway gateway;
};

// Gathers the five output strings of SMS_Send with its return value, so one call yields everything
// a test checks.
struct SendOuts {
    QString status, message, remain, task, counts;
    bool answered = false;
};

// Passes two empty QString arguments between the content and the outputs. The first test finds the
// sendTime and extno fields empty.
SendOuts send(const QString &user, const QString &account, const QString &password, const QString &mobile,
              const QString &content)
{
    SendOuts o;
    o.answered = SMS_Send(user, account, password, mobile, content, QString(), QString(), o.status, o.message, o.remain,
                          o.task, o.counts);
    return o;
}

} // namespace

// One send must post exactly eight fields in a fixed order. The content must read back unchanged,
// the timestamp must be fourteen digits, and the decoded body must hold neither the password nor
// the account.
TEST_F(SmsGatewayTest, SendPostsSignedFieldsInOrderWithoutThePassword)
{
    // The content mixes a signature bracket, Chinese text, the form-reserved characters '&', '='
    // and '+', and a newline. A missing or doubled percent-encoding would change the value read
    // back.
    const QString content = QStringLiteral("【小店】您的订单 A&B=1+1 已发货\n谢谢");
    const SendOuts o = send(QStringLiteral("U77"), QStringLiteral("shop账号"), QStringLiteral("p@ss&word"),
                            QStringLiteral("13800000001,13800000002"), content);
    // No outcome was set on the fake, so these are the values it answers by default.
    ASSERT_TRUE(o.answered);
    EXPECT_EQ(o.status, QStringLiteral("Success"));
    EXPECT_EQ(o.message, QStringLiteral("ok"));
    EXPECT_EQ(o.remain, QStringLiteral("99"));
    EXPECT_EQ(o.task, QStringLiteral("T42"));
    EXPECT_EQ(o.counts, QStringLiteral("1"));

    const auto reqs = gateway.requests();
    // One send makes exactly one request, so a retry or a second post fails here.
    ASSERT_EQ(reqs.size(), 1);
    QStringList names;
    for (const auto &f : reqs[0].fields)
        names << f.first;
    EXPECT_EQ(names, (QStringList{"action", "userid", "timestamp", "sign", "mobile", "content", "sendTime", "extno"}));
    EXPECT_EQ(formValue(reqs[0].fields, "action"), QStringLiteral("send"));
    EXPECT_EQ(formValue(reqs[0].fields, "mobile"), QStringLiteral("13800000001,13800000002"));
    EXPECT_EQ(formValue(reqs[0].fields, "content"), content);
    EXPECT_TRUE(formValue(reqs[0].fields, "sendTime").isEmpty());
    EXPECT_TRUE(formValue(reqs[0].fields, "extno").isEmpty());
    const QString ts = formValue(reqs[0].fields, "timestamp");
    // Fourteen digits, the shape of the sample stamp used in the SmsSign test below.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}$")).match(ts).hasMatch()) << ts.toStdString();
    // Neither the password nor the account travels; only the signature does.
    EXPECT_FALSE(reqs[0].body.contains("p%40ss"));
    // The password is looked for both raw (percent-encoded, above) and decoded (here), so it is
    // absent in either form.
    EXPECT_FALSE(QUrl::fromPercentEncoding(reqs[0].body).contains(QStringLiteral("p@ss&word")));
    EXPECT_FALSE(QUrl::fromPercentEncoding(reqs[0].body).contains(QStringLiteral("shop账号")));
    // startsWith leaves room for a charset parameter after the media type.
    EXPECT_TRUE(reqs[0].contentType.startsWith(QStringLiteral("application/x-www-form-urlencoded")));
}

TEST_F(SmsGatewayTest, FailureStatusComesBackWithItsMessage)
{
    // The fake's next reply carries a failure status and a message. The client hands both back as
    // returned, and they do not turn into a false return.
    gateway.setSendOutcome(QStringLiteral("Faild"), QStringLiteral("余额不足"));
    const SendOuts o = send(QStringLiteral("U77"), QStringLiteral("shop账号"), QStringLiteral("p@ss&word"),
                            QStringLiteral("13800000001"), QStringLiteral("x"));
    // answered means a parseable reply arrived, not that the gateway accepted the message, so it
    // is true here.
    ASSERT_TRUE(o.answered);
    EXPECT_EQ(o.status, QStringLiteral("Faild"));
    EXPECT_EQ(o.message, QStringLiteral("余额不足"));
    EXPECT_TRUE(o.task.isEmpty());            // the reply has no taskID
    EXPECT_EQ(o.remain, QStringLiteral("99")); // the other outs are filled
}

TEST_F(SmsGatewayTest, WrongPasswordGivesTheGatewaysRefusal)
{
    // Only the password differs from the fixture's account. Since the password never travels, the
    // fake can see it only through the sign field, and its refusal still counts as an answer.
    const SendOuts o = send(QStringLiteral("U77"), QStringLiteral("shop账号"), QStringLiteral("wrong"),
                            QStringLiteral("13800000001"), QStringLiteral("x"));
    ASSERT_TRUE(o.answered);
    EXPECT_EQ(o.status, QStringLiteral("Faild"));
}

// The balance call posts four fields: action "overage", userid, timestamp and sign. It returns the
// status, payment info, overage and total from the reply.
TEST_F(SmsGatewayTest, BalanceIsRead)
{
    QString status, message, payInfo, overage, total;
    ASSERT_TRUE(SMS_GetBalance(QStringLiteral("U77"), QStringLiteral("shop账号"), QStringLiteral("p@ss&word"), status,
                               message, payInfo, overage, total));
    EXPECT_EQ(status, QStringLiteral("Sucess"));
    EXPECT_EQ(overage, QStringLiteral("1234"));   // trimmed
    EXPECT_EQ(total, QStringLiteral("56"));
    EXPECT_EQ(payInfo, QStringLiteral("预付费"));
    EXPECT_TRUE(message.isEmpty());
    const auto reqs = gateway.requests();
    ASSERT_EQ(reqs.size(), 1);
    QStringList names;
    for (const auto &f : reqs[0].fields)
        names << f.first;
    EXPECT_EQ(names, (QStringList{"action", "userid", "timestamp", "sign"}));
    EXPECT_EQ(formValue(reqs[0].fields, "action"), QStringLiteral("overage"));
}

// There are three unusable replies: a body that is not XML, a well-formed success reply under HTTP
// 500, and an empty body. Each must return false and leave all five outs empty, so the HTTP status
// outweighs a good-looking body.
TEST_F(SmsGatewayTest, NoUsableAnswerLeavesEveryOutEmpty)
{
    struct Case {
        const char *name;
        QByteArray body;
        int status;
    };
    const Case cases[] = {
        {"not xml", "<html><body>busy", 200},
        {"server error", "<returnsms><returnstatus>Success</returnstatus></returnsms>", 500},
        {"empty", "", 200},
    };
    for (const Case &c : cases) {
        // Replaces the fake's answer to the following request with the given body and HTTP status.
        gateway.setRawReply(c.body, c.status);
        const SendOuts o = send(QStringLiteral("U77"), QStringLiteral("shop账号"), QStringLiteral("p@ss&word"),
                                QStringLiteral("1"), QStringLiteral("x"));
        EXPECT_FALSE(o.answered) << c.name;
        // An out filled in before the failure was detected would fail this check.
        EXPECT_TRUE(o.status.isEmpty() && o.message.isEmpty() && o.remain.isEmpty() && o.task.isEmpty()
                    && o.counts.isEmpty())
            << c.name;
    }
}

TEST_F(SmsGatewayTest, UnreachableGatewayGivesNoAnswer)
{
    // A second fake is started only to get a real local URL, then stopped, so that address refuses
    // connections. Both send and balance must then return false with empty outs.
    FakeSmsGateway gone;
    ASSERT_TRUE(gone.start());
    const QString url = gone.url();
    gone.stop();
    setConfig(QStringLiteral("SMSGATEWAY"), url);
    const SendOuts o = send(QStringLiteral("U77"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("1"),
                            QStringLiteral("x"));
    EXPECT_FALSE(o.answered);
    EXPECT_TRUE(o.status.isEmpty());
    QString s, m, p, ov, t;
    EXPECT_FALSE(SMS_GetBalance(QStringLiteral("U77"), QStringLiteral("a"), QStringLiteral("b"), s, m, p, ov, t));
    EXPECT_TRUE(s.isEmpty() && ov.isEmpty());
}

// The expected digests are built independently with QCryptographicHash. They show the signature is
// the MD5 hex of account, password and timestamp joined in that order as GBK bytes.
TEST(SmsSign, Md5OfTheGbkBytesOfAccountPasswordAndTimestamp)
{
    // GBK bytes of "中文" are D6 D0 CE C4; a character GBK lacks becomes "?".
    EXPECT_EQ(sms::toGbk(QStringLiteral("中文")), QByteArray::fromHex("d6d0cec4"));
    // An emoji lies outside GBK, so it becomes a single '?' and the result is three bytes.
    EXPECT_EQ(sms::toGbk(QStringLiteral("a😀b")), QByteArray("a?b"));
    // A null string converts to an empty byte array.
    EXPECT_EQ(sms::toGbk(QString()), QByteArray());

    const QString ts = QStringLiteral("20261213101500");
    const auto md5 = [](const QByteArray &b) {
        return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
    };
    // toHex produces lowercase, so sign must produce lowercase hex as well.
    EXPECT_EQ(sms::sign(QStringLiteral("acc"), QStringLiteral("pwd"), ts), md5("accpwd20261213101500"));
    // A non-ASCII account enters the hash as its GBK bytes (the fromHex part), not as UTF-8, ahead
    // of the ASCII password and stamp.
    EXPECT_EQ(sms::sign(QStringLiteral("店"), QStringLiteral("p"), ts),
              md5(QByteArray::fromHex("b5ea") + "p20261213101500"));
    // All-empty inputs still produce a digest, the one of zero bytes.
    EXPECT_EQ(sms::sign(QString(), QString(), QString()), md5(QByteArray()));
}

// parseReply fills one value per requested name, in the same order, from the root's direct
// children, trimmed. It returns false for malformed or empty XML.
TEST(SmsReply, RootChildrenAreReadTrimmed)
{
    const QStringList names{"returnstatus", "message", "taskID"};
    struct Case {
        const char *xml;
        bool ok;
        QStringList values;
    };
    // A child absent from the reply reads as "", and an XML entity is decoded. A taskID nested one
    // level down reads as "", and so does the empty taskID element.
    const Case cases[] = {
        {"<r><returnstatus> Success </returnstatus><message>ok</message><taskID>7</taskID></r>", true, {"Success", "ok", "7"}},
        {"<?xml version=\"1.0\"?>\n<r>\n <message>ok</message>\n</r>", true, {"", "ok", ""}},
        {"<r><x><taskID>9</taskID></x><taskID/></r>", true, {"", "", ""}},   // only direct children count
        {"<r><message>a &amp; b</message></r>", true, {"", "a & b", ""}},
        {"<r><message>broken</r>", false, {"", "", ""}},
        {"", false, {"", "", ""}},
    };
    for (const Case &c : cases) {
        QStringList v;
        // v starts empty, so each case also shows that the list always gets one entry per name,
        // even when parsing fails.
        EXPECT_EQ(sms::parseReply(QByteArray(c.xml), names, v), c.ok) << c.xml;
        EXPECT_EQ(v, c.values) << c.xml;
    }
}
