// Every refusal a client can provoke from the control, data, WeChat and address servers reads in
// Chinese: a table of provoked refusals, each text checked for Chinese words and no English phrase.
#include "CloudFixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace cloudtest;
using tavrin::cloud::CloudHost;
using tavrin::cloud::CloudLimits;

namespace refusaltexts {

// Chinese words in it, and no two English words in a row (names, numbers, setting names, method
// names and SQL's keywords in capitals stand alone; "server busy" or "control data: …" do not).
::testing::AssertionResult readsChinese(const QString &text)
{
    // Any one character in the CJK Unified Ideographs block U+4E00 to U+9FFF anywhere in the text
    // is enough to count it as Chinese.
    static const QRegularExpression cjk(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    // Two words joined only by spaces or , ; : ' / where each is at least two letters and has a
    // lowercase letter: "server busy" matches, but "ORDER BY", "64 MB" and "temp-mb" do not, since
    // capitals-only words, digits and hyphens never form a phrase.
    static const QRegularExpression phrase(
        QStringLiteral("\\b(?=[A-Za-z]{2})[A-Za-z]*[a-z][A-Za-z]*\\b[ ,;:'/]+\\b(?=[A-Za-z]{2})[A-Za-z]*[a-z][A-Za-z]*\\b"));
    // An empty text has no CJK character, so it fails here before the phrase check.
    if (!cjk.match(text).hasMatch())
        return ::testing::AssertionFailure() << "no Chinese in \"" << text.toStdString() << "\"";
    // Only the first English phrase found is reported in the failure message.
    if (const QRegularExpressionMatch m = phrase.match(text); m.hasMatch())
        return ::testing::AssertionFailure() << "English \"" << m.captured().toStdString() << "\" in \""
                                             << text.toStdString() << "\"";
    return ::testing::AssertionSuccess();
}

QJsonArray refusalSignUp(const QString &shop, const QString &pwdHex, const QString &server = "127.0.0.1")
{
    return {"", shop, "老板", server, "北京路1号", "13800000000", "王五", "shop@example.com", pwdHex, "1.1", "pc", "1234"};
}

// Sends a bare request with no RPC body, for the WeChat callback paths that are not RPC calls;
// with no response the status is 0 and the body empty, which then fails readsChinese.
std::string refusalRawBody(int port, const char *method, const std::string &path, int *status)
{
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(30, 0);
    httplib::Request req;
    req.method = method;
    req.path = path;
    const auto res = cli.send(req);
    *status = res ? res->status : 0;
    return res ? res->body : std::string();
}

} // namespace refusaltexts

using namespace refusaltexts;

TEST(RefusalTexts, EveryRefusalAClientCanProvokeReadsInChinese)
{
    QTemporaryDir dir;
    // Cases share this host and run in array order, so these limits are tuned to how many tries
    // and sign-ups the earlier cases spend.
    CloudLimits l;
    l.accountFreeTries = 2;
    l.accountLockoutTries = 3;
    l.peerFreeTries = 100000;
    l.peerLockoutTries = 1000000;
    l.signupsPerAddressHour = 1;
    QString error;
    const std::unique_ptr<CloudHost> host = startHost(dir.path(), l, true, &error);
    ASSERT_TRUE(host) << error.toStdString();
    const int ctrl = host->ports().control, data = host->ports().data, wx = host->ports().wechat,
              addr = host->ports().address;
    // Logs into the seeded shop JQLKHL on the data server; its session feeds the cases that need a
    // valid one.
    const QString session = call(data, kDataClass, "DATASRV_GET_LOGIN", {1, "JQLKHL", "老板", hexOf("807293"), "pc", "ip", false})
                                .body.value("session")
                                .toString();
    ASSERT_FALSE(session.isEmpty());
    const std::map<std::string, std::string> withSession{{"X-Session", session.toStdString()}};
    // Created up front so the wrong-password, lockout, taken-name and wrong-code cases have a real
    // account to hit.
    ASSERT_TRUE(host->createAccount("猜测商行", hexOf("333333"), "guess", "g@x.cn"));
    auto loginHint = [ctrl](const QString &shop, const QString &pwd) {
        // The login's hint text is read from output 16.
        return call(ctrl, kCtrlClass, "SERVER_GET_LOGIN", {shop, hexOf(pwd), "1.1", "pc", "1", "", ""}).outs().at(16).toString();
    };
    auto signUpHint = [ctrl](const QJsonArray &params) {
        const Reply r = call(ctrl, kCtrlClass, "SERVER_SET_REGISTER", params);
        // A 200 reply carries its hint in output 4; any other status gives the error text instead.
        return r.status == 200 ? r.outs().at(4).toString() : r.error();
    };

    struct Case {
        const char *what;
        std::function<QString()> text;
    };
    const Case cases[] = {
        {"control call with too few parameters", [&] { return call(ctrl, kCtrlClass, "SERVER_GET_LOGIN", {"x"}).error(); }},
        {"control call of no such method", [&] { return call(ctrl, kCtrlClass, "NO_SUCH_METHOD", {}).error(); }},
        {"cloud login of an unknown shop", [&] { return loginHint("无此商行", "x"); }},
        {"cloud login with a wrong password", [&] { return loginHint("猜测商行", "y"); }},
        {"cloud login locked out", [&] {
             // With the earlier "y" try, these make three wrong passwords, reaching
             // accountLockoutTries of 3, so even the right password 333333 is refused with the
             // lockout text.
             loginHint("猜测商行", "z");
             loginHint("猜测商行", "w");
             return loginHint("猜测商行", "333333");
         }},
        {"sign-up without a shop name", [&] { return signUpHint(refusalSignUp("", hexOf("pw1234"))); }},
        {"sign-up with a password not in cipher text", [&] { return signUpHint(refusalSignUp("新商行", "not hex")); }},
        {"sign-up naming no data server", [&] { return signUpHint(refusalSignUp("新商行", hexOf("pw1234"), "10.9.9.9")); }},
        {"sign-up of a taken name", [&] { return signUpHint(refusalSignUp("猜测商行", hexOf("pw1234"))); }},
        {"sign-up past the address's hourly bound", [&] {
             // With signupsPerAddressHour at 1, the second sign-up from the same address is past
             // the bound; the first one's reply is discarded.
             signUpHint(refusalSignUp("首家商行", hexOf("pw1234")));
             return signUpHint(refusalSignUp("次家商行", hexOf("pw1234")));
         }},
        {"mailed code for an unknown shop",
         [&] { return call(ctrl, kCtrlClass, "SERVER_SEND_MAIL_GETPWD", {"无此商行"}).outs().at(0).toString(); }},
        {"password change with a wrong code", [&] {
             return call(ctrl, kCtrlClass, "SERVER_MODIFY_YUMPWD", {"猜测商行", "000000", hexOf("newpw1")}).outs().at(0).toString();
         }},
        {"data-set creation without a ticket", [&] {
             return call(data, kDataClass, "DATASRV_CREATE_DATABASE",
                         {1, "CS999999", "老板", hexOf("pw1234"), "新商行", "北京路1号", "shop@example.com"})
                 .error();
         }},
        {"data call under an unknown session", [&] {
             return call(data, kDataClass, "DATASRV_GET_ONLYVALUE", {1, "JQLKHL", "select 1"}, {{"X-Session", "bogus"}}).error();
         }},
        {"data call whose SQL fails", [&] {
             return call(data, kDataClass, "DATASRV_GET_ONLYVALUE", {1, "JQLKHL", "select nosuchcolumn from cq_user"},
                         withSession)
                 .error();
         }},
        {"WeChat token without a session",
         [&] { return call(wx, kWxClass, "WX_GET_SERVER_ACCESS_TOKEN_20160708", {"880001", "2026-12-13"}).error(); }},
        {"WeChat token of another shop's customer id", [&] {
             return call(wx, kWxClass, "WX_GET_SERVER_ACCESS_TOKEN_20160708", {"880001", "2026-12-13"}, withSession).error();
         }},
        {"WeChat follower of another service account",
         [&] { return call(wx, kWxClass, "WX_GET_LASTEST_OPENID", {"gh_other"}, withSession).error(); }},
        {"WeChat callback of no such service account", [&] {
             int status = 0;
             // An unknown service account on the callback path is expected to answer 404.
             const std::string body = refusalRawBody(wx, "GET", "/wechat/gh_nosuch?echostr=x", &status);
             EXPECT_EQ(status, 404);
             return QString::fromStdString(body);
         }},
        {"WeChat callback of another method", [&] {
             int status = 0;
             // A method other than those the callback path takes is expected to answer 405.
             const std::string body = refusalRawBody(wx, "PUT", "/wechat/gh_nosuch", &status);
             EXPECT_EQ(status, 405);
             return QString::fromStdString(body);
         }},
        {"address call with too few parameters", [&] { return call(addr, kAddrClass, "EchoString", {}).error(); }},
    };
    for (const Case &c : cases) {
        // Labels every failure in this iteration with the case's description.
        SCOPED_TRACE(c.what);
        // Run inside the trace so the status checks made within the lambdas are labelled too.
        const QString text = c.text();
        EXPECT_TRUE(readsChinese(text));
    }
}

TEST(RefusalTexts, TheCheckTellsEnglishFromNamesAndNumbers)
{
    // Passes: "64 MB" has digits and capitals, and "temp-mb" is joined by a hyphen, not a
    // separator.
    EXPECT_TRUE(readsChinese(QStringLiteral("查询所需的临时磁盘超过64 MB（temp-mb），已停止")));
    EXPECT_TRUE(readsChinese(QStringLiteral("服务器繁忙，请稍后再试（HTTP 503）")));
    EXPECT_TRUE(readsChinese(QStringLiteral("列不存在：nosuchcolumn")));
    // Passes: SQL keywords in capitals never form a phrase.
    EXPECT_TRUE(readsChinese(QStringLiteral("ORDER BY 的第 1 项超出范围，应在 1 到 3 之间")));
    // Fails twice over: no Chinese, and "server busy" is a phrase.
    EXPECT_FALSE(readsChinese(QStringLiteral("server busy receiving other requests; try again later")));
    // Has Chinese but fails on "cannot open".
    EXPECT_FALSE(readsChinese(QStringLiteral("数据库操作失败（cannot open the database）")));
    // An empty text fails for lack of Chinese.
    EXPECT_FALSE(readsChinese(QString()));
}
