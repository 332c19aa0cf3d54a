// The cloud's WeChat server as an operator runs it, against a local fake of the WeChat API: the
// service account set up by tavrin-cloud's command, tokens fetched from the API (once for many
// asks, renewed before they expire, refused on the API's errors), followers recorded from WeChat's
// signed callback; and the desktop client sending an audited delivery note's notice through it.
#include "MessagingFixture.h"

#include "CloudHostImpl.h"
#include "WeChatSetup.h"
#include "common/SqlText.h"
#include "common/uniWXNotice.h"
#include "common/uniWXToken.h"
#include "crm/WxBackground.h"
#include "crm/uniWX_MANAGEMENT.h"
#include "crm/uniWX_UserEdit.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The customer id the service account is registered under; openShop also writes it as the shop's
// CUSTOMERID.
const QString kCustomer = QStringLiteral("880001");
const QString kAppId = QStringLiteral("wx0123456789abcdef");
// Used only to check that the secret never appears in any output, log or store file.
const QString kSecret = QStringLiteral("0123456789abcdef0123456789ABCDEF");
const QString kService = QStringLiteral("gh_0a1b2c3d4e5f");
// The token WeChat's callback signatures are made with; see signature().
const QString kCallbackToken = QStringLiteral("cbToken42");
// The shop the service account serves: its cloud account and data set on the WeChat server's host.
const QString kShop = QStringLiteral("微信店");
const QString kShopDataSet = QStringLiteral("wxshop");

// ok is set only for HTTP 200. Otherwise result and outs stay empty, so outs.at(0) then yields an
// undefined value and its toString is empty.
struct Rpc {
    bool ok = false;     // the call went through (HTTP 200)
    QJsonValue result;
    QJsonArray outs;
};

struct Command {
    // -1 until the command has run.
    int code = -1;
    QString out, err;
};

// Runs the set-up command inside the test process, with input as its standard input and both
// output streams captured as strings.
Command runCommand(const QStringList &args, const QString &input = QString())
{
    Command c;
    QString in = input;
    QTextStream inStream(&in), outStream(&c.out), errStream(&c.err);
    c.code = cloud::runWeChatAccountCommand(args, inStream, outStream, errStream);
    return c;
}

// These are 14 arguments in a fixed order, which the cases rely on. remove(4, 2) drops "--app-id"
// and its value, mid(2) drops "--data" and the folder, and mid(0, 12) drops "--shop" and the shop
// name.
QStringList setUpArgs(const QString &dir, const QString &secret = kSecret)
{
    return {"--data", dir, "--wechat-account", kCustomer, "--app-id", kAppId, "--app-secret", secret,
            "--service-id", kService, "--callback-token", kCallbackToken, "--shop", kShop};
}

// A call of the wire protocol to one of the host's servers; the reply's status and body.
std::pair<int, QJsonObject> rpc(int port, const char *cls, const char *method, const QJsonArray &params,
                                const QString &session = QString())
{
    httplib::Client cli("127.0.0.1", port);
    // A new client for each call, with a 20-second read time-out.
    cli.set_read_timeout(20, 0);
    httplib::Headers h;
    // The X-Session header is sent only when there is a session, as with the login call.
    if (!session.isEmpty())
        h.emplace("X-Session", session.toStdString());
    const QByteArray body = QJsonDocument(QJsonObject{{"params", params}}).toJson(QJsonDocument::Compact);
    // The path is /rpc/<class>/<method> and the body is {"params":[...]}.
    const auto res = cli.Post((std::string("/rpc/") + cls + "/" + method).c_str(), h, body.toStdString(), "application/json");
    if (!res)
        return {0, QJsonObject()};
    return {res->status, QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object()};
}

// The shop's data set and cloud account on host, its super user logged in, its CUSTOMERID set;
// the session, empty when something failed.
QString openShop(cloud::CloudHost &host, const QString &shop, const QString &dataSet, const QString &customerId)
{
    // The data set is made with the super user, then a cloud account for the shop bound to it. A
    // login through the data server gives the session, and that session writes CUSTOMERID.
    QString error;
    if (!host.createDataSet(dataSet, CloudTest::superUser(), CloudTest::passwordHex(), shop, QString(), "wx@x.cn", &error)
        || !host.createAccount(shop, CloudTest::passwordHex(), dataSet, "wx@x.cn", &error)) {
        ADD_FAILURE() << error.toStdString();
        return QString();
    }
    const auto login = rpc(host.ports().data, "TQZ_DATA_SRV_Methods", "DATASRV_GET_LOGIN",
                           {1, dataSet, CloudTest::superUser(), CloudTest::passwordHex(), "pc", "ip", false});
    const QString session = login.second.value("session").toString();
    const auto set = rpc(host.ports().data, "TQZ_DATA_SRV_Methods", "DATASRV_SET_SIMPLEVALUE",
                         {1, dataSet, "update pisysparameter set fparameter='" + customerId + "' where fname='CUSTOMERID'"},
                         session);
    if (!set.second.value("result").toBool())
        return QString();
    return session;
}

class WxCloudTest : public MessagingTest {
protected:
    // The fake API is started and knows the app before the host, whose WeChat API address points
    // at it. Ports of 0 let the host choose free ones. The shop must exist before the set-up
    // command, which refuses a shop that has no cloud account.
    void SetUp() override
    {
        MessagingTest::SetUp();
        ASSERT_TRUE(api.start());
        api.setApp(kAppId, kSecret);
        ASSERT_TRUE(wxDir.isValid());
        cloud::CloudOptions o;
        o.dataDir = wxDir.path();
        o.dataPort = o.controlPort = o.wechatPort = o.addressPort = 0;
        o.wechatApi = api.url();
        host = std::make_unique<cloud::CloudHost>(o);
        QString error;
        ASSERT_TRUE(host->start(&error)) << error.toStdString();
        session = openShop(*host, kShop, kShopDataSet, kCustomer);
        ASSERT_FALSE(session.isEmpty());
        setUp = runCommand(setUpArgs(wxDir.path()));
        ASSERT_EQ(setUp.code, 0) << setUp.err.toStdString();
        // The host reads this atomic through the clock hook, so a test moves time forward simply
        // by adding milliseconds.
        clock = QDateTime::currentMSecsSinceEpoch();
        host->setWeChatClock([this] { return clock.load(); });
    }
    void TearDown() override
    {
        // Held token requests are let go first, so no background work stays blocked while the
        // fixture waits for all of it to end. The host is destroyed before the fake API stops.
        api.releaseTokens();
        EXPECT_TRUE(TAVRIN_WAIT(wx::backgroundWorks() == 0));
        MessagingTest::TearDown();
        host.reset();
        api.stop();
    }

    // A WeChat server call of the shop's session.
    Rpc call(const char *method, const QJsonArray &params) const
    {
        Rpc r;
        // Sent as the shop's session to the WeChat server's port.
        const auto [status, o] = rpc(host->ports().wechat, "TQZ_ServerMethods", method, params, session);
        if (status != 200)
            return r;
        r.ok = true;
        r.result = o.value("result");
        r.outs = o.value("outs").toArray();
        return r;
    }
    // outs holds the token, then the milliseconds until the client should ask again, then the
    // service id, as the assertions below show.
    Rpc token() const { return call("WX_GET_SERVER_ACCESS_TOKEN_20160708", {kCustomer, "2026-12-13"}); }
    // outs[0] is the open id of the latest follower who identified himself; it is empty when there
    // is none.
    QString follower() const { return call("WX_GET_LASTEST_OPENID", {kService}).outs.at(0).toString(); }

    static QString signature(const QString &token, const QString &timestamp, const QString &nonce)
    {
        QStringList parts{token, timestamp, nonce};
        parts.sort();
        return QString::fromLatin1(QCryptographicHash::hash(parts.join(QString()).toUtf8(), QCryptographicHash::Sha1).toHex());
    }
    // The query WeChat signs with the callback token, at the server's clock plus skew seconds (a
    // nonce of its own each time, as WeChat's).
    QString signedQuery(const QString &token = kCallbackToken, qint64 skew = 0) const
    {
        // The clock is in milliseconds and the timestamp in seconds. A skew of -301 makes it older
        // than the server accepts.
        const QString ts = QString::number(clock.load() / 1000 + skew);
        // nonces is mutable and atomic, so this const method can count up and every query gets a
        // new nonce.
        const QString nonce = QStringLiteral("n%1").arg(++nonces);
        return QStringLiteral("signature=%1&timestamp=%2&nonce=%3").arg(signature(token, ts, nonce), ts, nonce);
    }
    // A request to the callback path; status (0: no answer) and body.
    std::pair<int, QString> callback(const char *method, const QString &serviceAndQuery,
                                     const QByteArray &body = QByteArray()) const
    {
        httplib::Client cli("127.0.0.1", host->ports().wechat);
        const std::string path = ("/wechat/" + serviceAndQuery).toStdString();
        // Only "GET" sends a GET. Any other method posts the body as text/xml.
        const auto res = std::string(method) == "GET" ? cli.Get(path)
                                                      : cli.Post(path, body.toStdString(), "text/xml");
        if (!res)
            return {0, QString()};
        return {res->status, QString::fromStdString(res->body)};
    }
    // A WeChat text message addressed to the service account. from and content go into CDATA
    // sections.
    static QByteArray textMessage(const QString &from, const QString &content)
    {
        return QStringLiteral("<xml><ToUserName><![CDATA[%1]]></ToUserName><FromUserName><![CDATA[%2]]></FromUserName>"
                              "<CreateTime>1700000000</CreateTime><MsgType><![CDATA[text]]></MsgType>"
                              "<Content><![CDATA[%3]]></Content><MsgId>1234567890123456</MsgId></xml>")
            .arg(kService, from, content)
            .toUtf8();
    }

    FakeWxApi api;
    QTemporaryDir wxDir;
    Command setUp;
    std::unique_ptr<cloud::CloudHost> host;
    QString session;   // of the shop on host
    std::atomic<qint64> clock{0};
    mutable std::atomic<int> nonces{0};
};

} // namespace

TEST_F(WxCloudTest, SetUpCommandChecksItsValuesAndNeverShowsTheSecret)
{
    // The set-up output names the app id and the callback path, but never the secret.
    EXPECT_TRUE(setUp.out.contains(QStringLiteral("registered"))) << setUp.out.toStdString();
    EXPECT_TRUE(setUp.out.contains(kAppId));
    EXPECT_TRUE(setUp.out.contains(QStringLiteral("/wechat/") + kService));
    EXPECT_FALSE(setUp.out.contains(kSecret));

    struct Case {
        const char *name;
        QStringList args;
        const char *says;
    };
    const QString dir = wxDir.path();
    QStringList noAppId = setUpArgs(dir);
    // This removes "--app-id" and its value.
    noAppId.remove(4, 2);
    const Case cases[] = {
        {"missing app id", noAppId, "--app-id is required"},
        {"empty secret", setUpArgs(dir, QString()), "--app-secret"},
        {"short secret", setUpArgs(dir, QStringLiteral("abc")), "--app-secret"},
        {"malformed app id", QStringList(setUpArgs(dir)).replaceInStrings(kAppId, "wx12 34"), "--app-id"},
        {"malformed service id", QStringList(setUpArgs(dir)).replaceInStrings(kService, "gh-x/../y"), "--service-id"},
        {"customer id 0", QStringList(setUpArgs(dir)).replaceInStrings(kCustomer, "0"), "--wechat-account"},
        {"customer id not a number", QStringList(setUpArgs(dir)).replaceInStrings(kCustomer, "88a"), "--wechat-account"},
        {"callback token with a blank", QStringList(setUpArgs(dir)).replaceInStrings(kCallbackToken, "a b"),
         "--callback-token"},
        {"no data folder", QStringList(setUpArgs(dir)).mid(2), "--data"},
        {"no shop", QStringList(setUpArgs(dir)).mid(0, 12), "--shop is required"},
        {"server option", setUpArgs(dir) << "--demo", "--demo"},
        {"remove with values", QStringList{"--data", dir, "--wechat-account", kCustomer, "--remove", "--app-id", kAppId},
         "--remove"},
    };
    for (const Case &c : cases) {
        const Command r = runCommand(c.args);
        // Every bad value or option is a usage error, with exit code 2 and the offending option
        // named on the error stream.
        EXPECT_EQ(r.code, 2) << c.name;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(kSecret) || r.out.contains(kSecret)) << c.name;
    }
    // Nothing of those changed the account: its token still comes.
    EXPECT_TRUE(token().result.toBool());

    // control.db and its journal are the owner's alone and hold no secret in the clear.
    for (const char *f : {"/control.db", "/control.db-wal"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir + f).constData(), &st), 0) << f;
        // Only the owner may read and write, checked on the low nine permission bits.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    for (const char *f : {"/control.db", "/control.db-wal"}) {
        QFile file(dir + f);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            // The raw file bytes are searched for the secret and the callback token.
            EXPECT_FALSE(bytes.contains(kSecret.toUtf8())) << f;
            EXPECT_FALSE(bytes.contains(kCallbackToken.toUtf8())) << f;
        }
    }

    // Only a shop of this server can be served.
    const Command unknown = runCommand(QStringList(setUpArgs(dir)).replaceInStrings(kShop, QStringLiteral("无此店")));
    // A refusal after the arguments were accepted exits with 1, not with the usage code 2.
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("no cloud account"))) << unknown.err.toStdString();

    // Another customer id cannot take the same service account.
    const Command taken = runCommand(QStringList(setUpArgs(dir)).replaceInStrings(kCustomer, "880002"));
    EXPECT_EQ(taken.code, 1);
    // The error names the customer that already holds the service account.
    EXPECT_TRUE(taken.err.contains(kCustomer)) << taken.err.toStdString();

    // Replacing, removing, removing nothing.
    const Command again = runCommand(setUpArgs(dir));
    EXPECT_EQ(again.code, 0);
    // The same arguments a second time replace the account and still exit with 0.
    EXPECT_TRUE(again.out.contains(QStringLiteral("replaced")));
    const QStringList remove{"--data", dir, "--wechat-account", kCustomer, "--remove"};
    const Command removed = runCommand(remove);
    EXPECT_EQ(removed.code, 0) << removed.err.toStdString();
    EXPECT_TRUE(removed.out.contains(QStringLiteral("removed")));
    // After removal no token is handed out and the callback path is gone (404).
    EXPECT_FALSE(token().result.toBool());
    EXPECT_EQ(callback("GET", kService + "?" + signedQuery() + "&echostr=42").first, 404);
    const Command nothing = runCommand(remove);
    // Removing a second time finds nothing and exits with 1.
    EXPECT_EQ(nothing.code, 1);
    EXPECT_TRUE(nothing.err.contains(QStringLiteral("nothing removed")));

    // The program itself, with the secret on standard input.
    const QString program = QCoreApplication::applicationDirPath() + "/tavrin-cloud";
    // Runs only when the program was built next to the test binary. The secret "-" makes it read
    // the secret from standard input.
    if (QFileInfo(program).isExecutable()) {
        QProcess p;
        p.start(program, setUpArgs(dir, QStringLiteral("-")));
        ASSERT_TRUE(p.waitForStarted(10000));
        p.write(kSecret.toUtf8() + "\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(20000));
        const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("registered")) << out.toStdString();
        EXPECT_FALSE(out.contains(kSecret.toUtf8()));
        EXPECT_TRUE(token().result.toBool());
    }
}

// A store from before the set-up command gains the account's columns; an account that names no
// shop serves nobody until it is set up again for one.
TEST(WxCloudStore, OlderStoreAccountServesNoShopUntilSetUpAgain)
{
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.path() + "/control.db");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
    // An older store has only these four columns and no shop for the account.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE wx_account (FCUSTOMERID TEXT PRIMARY KEY, FACCESS_TOKEN TEXT, FINTERVAL INTEGER, "
                           "FSERVICEID TEXT); INSERT INTO wx_account VALUES('770001','OLD-TOKEN',7200000,'gh_old')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    cloud::CloudOptions o;
    o.dataDir = dir.path();
    o.dataPort = o.controlPort = o.wechatPort = o.addressPort = 0;
    // The API address is a closed port, so any token fetch fails without reaching a network.
    o.wechatApi = QStringLiteral("http://") + closedHostPort();
    cloud::CloudHost host(o);
    ASSERT_TRUE(host.start());
    const QString session = openShop(host, QStringLiteral("老店"), QStringLiteral("olddata"), QStringLiteral("770001"));
    ASSERT_FALSE(session.isEmpty());
    const int port = host.ports().wechat;
    LogCapture log;
    auto [status, r] = rpc(port, "TQZ_ServerMethods", "WX_GET_SERVER_ACCESS_TOKEN_20160708", {"770001", "2026-12-13"}, session);
    // The account names no shop, so the old token is refused and kept out of the reply. The server
    // log points to the --shop option.
    EXPECT_EQ(status, 403);
    EXPECT_FALSE(QJsonDocument(r).toJson().contains("OLD-TOKEN"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("--shop"))) << log.text().toStdString();

    QStringList args = setUpArgs(dir.path());
    args.replaceInStrings(kCustomer, QStringLiteral("770001")).replaceInStrings(kShop, QStringLiteral("老店"));
    const Command c = runCommand(args);
    ASSERT_EQ(c.code, 0) << c.err.toStdString();
    std::tie(status, r) = rpc(port, "TQZ_ServerMethods", "WX_GET_SERVER_ACCESS_TOKEN_20160708", {"770001", "2026-12-13"}, session);
    // The status is 200 even though the fetch itself cannot succeed against the closed port.
    EXPECT_EQ(status, 200);   // the shop's own now: asked of the API (unreachable here)
}

TEST_F(WxCloudTest, TokenIsFetchedOnceForConcurrentAsksAndRenewedBeforeItExpires)
{
    // Token answers are held, so all six asks arrive while the single fetch is still running.
    api.holdTokens(true);
    constexpr int kAsks = 6;
    std::vector<Rpc> answers(kAsks);
    std::vector<std::thread> asks;
    for (int i = 0; i < kAsks; ++i)
        asks.emplace_back([&, i] { answers[size_t(i)] = token(); });
    // One fetch runs at the API; the other asks wait for it inside the server.
    EXPECT_TRUE(TAVRIN_WAIT(api.tokenCalls() == 1 && host->impl().wxTokens.waiting(kAppId) == kAsks - 1));
    api.releaseTokens();
    for (auto &t : asks)
        t.join();
    EXPECT_EQ(api.tokenCalls(), 1);
    for (const Rpc &a : answers) {
        ASSERT_TRUE(a.ok);
        EXPECT_TRUE(a.result.toBool());
        EXPECT_EQ(a.outs.at(0).toString(), QStringLiteral("API-TOKEN-1"));
        // With a 7200-second token the client should ask again 300 seconds early, which gives
        // 6,900,000 ms.
        EXPECT_EQ(a.outs.at(1).toInteger(), (7200 - 300) * 1000);
        EXPECT_EQ(a.outs.at(2).toString(), kService);
    }
    const FormFields q = api.tokenQueries().at(0);
    EXPECT_EQ(formValue(q, "grant_type"), QStringLiteral("client_credential"));
    EXPECT_EQ(formValue(q, "appid"), kAppId);
    EXPECT_EQ(formValue(q, "secret"), kSecret);

    // Later asks get the cached token and the time left until its renewal.
    clock += 3000 * 1000;
    Rpc a = token();
    EXPECT_EQ(a.outs.at(0).toString(), QStringLiteral("API-TOKEN-1"));
    EXPECT_EQ(a.outs.at(1).toInteger(), (7200 - 300 - 3000) * 1000);
    EXPECT_EQ(api.tokenCalls(), 1);

    // Five minutes before it expires, the next ask fetches a new one.
    clock += 3900 * 1000;
    a = token();
    EXPECT_EQ(api.tokenCalls(), 2);
    EXPECT_EQ(a.outs.at(0).toString(), QStringLiteral("API-TOKEN-2"));
    EXPECT_EQ(a.outs.at(1).toInteger(), (7200 - 300) * 1000);

    // A short-lived token is kept for half its life, and the client asked back then (a minute at
    // the soonest while the token lasts).
    api.setApp(kAppId, kSecret, 200);
    clock += 7200 * 1000;
    a = token();
    EXPECT_EQ(a.outs.at(0).toString(), QStringLiteral("API-TOKEN-3"));
    // Half of the 200-second life is 100 seconds, reported as 100,000 ms.
    EXPECT_EQ(a.outs.at(1).toInteger(), 100000);
    clock += 60 * 1000;
    a = token();
    EXPECT_EQ(a.outs.at(0).toString(), QStringLiteral("API-TOKEN-3"));
    // 60 seconds later only 40 seconds are left before renewal, but the client is told 60,000 ms,
    // the minimum while the token lasts.
    EXPECT_EQ(a.outs.at(1).toInteger(), 60000);
    EXPECT_EQ(api.tokenCalls(), 3);
    clock += 41 * 1000;
    // 101 seconds after it was fetched, past its 100 kept seconds, a fourth token is fetched.
    EXPECT_EQ(token().outs.at(0).toString(), QStringLiteral("API-TOKEN-4"));
}

TEST_F(WxCloudTest, ApiFailuresAnswerFalseWithTheReasonInTheServerLog)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        const char *logged;
    };
    const Case cases[] = {
        {"API error", [this] { api.setApp(kAppId, QStringLiteral("another")); }, "errcode 40125 invalid appsecret"},
        {"not JSON", [this] { api.setTokenReply("<html>busy</html>"); }, "no JSON object"},
        {"HTTP error", [this] { api.setTokenReply("{}", 502); }, "HTTP 502"},
        {"no token in the answer", [this] { api.setTokenReply(R"({"expires_in":7200})"); }, "without access_token"},
        {"no answer in time", [this] { api.holdTokens(true); }, "no answer from the WeChat API"},
    };
    LogCapture log;
    for (const Case &c : cases) {
        // Each case starts again from the right secret and no set token reply before its own
        // arrangement.
        api.setApp(kAppId, kSecret);
        api.setTokenReply(QByteArray());
        c.arrange();
        // Only the held answer meets the time-out: a loaded machine never makes another case one.
        host->impl().wxApiTimeoutMs = QByteArray(c.name) == "no answer in time" ? 300 : 60000;
        log.clear();
        const Rpc a = token();
        // The held answer is let go at once, so it cannot hold up the next case.
        api.releaseTokens();
        api.holdTokens(false);
        ASSERT_TRUE(a.ok) << c.name;
        EXPECT_FALSE(a.result.toBool()) << c.name;
        EXPECT_TRUE(a.outs.at(0).toString().isEmpty()) << c.name;
        EXPECT_TRUE(log.text().contains(QString::fromUtf8(c.logged))) << c.name << ": " << log.text().toStdString();
        // The log states the reason without ever including the secret sent to the API.
        EXPECT_FALSE(log.text().contains(kSecret)) << c.name;
    }
    // A failure is not kept: the next ask fetches again.
    host->impl().wxApiTimeoutMs = 60000;
    api.setApp(kAppId, kSecret);
    api.setTokenReply(QByteArray());
    // Since the failures were not cached, this ask fetches a token that works.
    EXPECT_TRUE(token().result.toBool());
}

TEST_F(WxCloudTest, CallbackCheckAnswersTheEchoOnlyToTheRightSignature)
{
    // Only a correct signature gets echostr back, as plain text.
    auto r = callback("GET", kService + "?" + signedQuery() + "&echostr=5817281734");
    EXPECT_EQ(r.first, 200);
    EXPECT_EQ(r.second, QStringLiteral("5817281734"));

    r = callback("GET", kService + "?" + signedQuery(QStringLiteral("wrongToken")) + "&echostr=5817281734");
    EXPECT_EQ(r.first, 403);
    EXPECT_FALSE(r.second.contains(QStringLiteral("5817281734")));
    // A query without a signature is refused as well.
    EXPECT_EQ(callback("GET", kService + "?timestamp=1&nonce=2&echostr=3").first, 403);
    // A service id not registered on this server gives 404, even with a correct signature.
    EXPECT_EQ(callback("GET", "gh_unknown1?" + signedQuery() + "&echostr=3").first, 404);
}

TEST_F(WxCloudTest, SignedIdMessageNamesTheFollowerForTwoMinutesAndForgeriesNothing)
{
    EXPECT_TRUE(follower().isEmpty());
    // Blanks around "id" and its case do not matter; "ID" works the same below.
    auto r = callback("POST", kService + "?" + signedQuery(), textMessage("oFollower_1-x", " id "));
    EXPECT_EQ(r.first, 200);
    EXPECT_EQ(r.second, QStringLiteral("success"));
    EXPECT_EQ(follower(), QStringLiteral("oFollower_1-x"));
    // 121 seconds is past the two minutes in which the follower is named.
    clock += 121 * 1000;
    EXPECT_TRUE(follower().isEmpty());

    // Other texts are answered and record nothing.
    r = callback("POST", kService + "?" + signedQuery(), textMessage("oOther", "hello"));
    EXPECT_EQ(r.first, 200);
    EXPECT_TRUE(follower().isEmpty());

    struct Case {
        const char *name;
        QString query;
        QByteArray body;
        int status;
    };
    QByteArray big = textMessage("oBig", "ID");
    // About 70 KB of padding goes in before MsgId, over the 64 KB limit, so the answer is 413.
    big.insert(big.indexOf("<MsgId>"), QByteArray("<Pad>") + QByteArray(70 * 1024, 'x') + "</Pad>");
    const Case cases[] = {
        {"forged signature", signedQuery(QStringLiteral("guessed")), textMessage("oForged", "ID"), 403},
        {"no signature", QStringLiteral("timestamp=1&nonce=2"), textMessage("oForged", "ID"), 403},
        {"old time stamp", signedQuery(kCallbackToken, -301), textMessage("oOld", "ID"), 403},
        {"body over 64 KB", signedQuery(), big, 413},
        {"malformed XML", signedQuery(), "<xml><FromUserName>oBad</xml>", 400},
        {"entity from a DTD", signedQuery(),
         "<?xml version=\"1.0\"?><!DOCTYPE xml [<!ENTITY who \"oEntity\">]><xml><FromUserName>&who;</FromUserName>"
         "<MsgType>text</MsgType><Content>ID</Content></xml>",
         400},
        {"undeclared entity", signedQuery(),
         "<xml><FromUserName>&who;</FromUserName><MsgType>text</MsgType><Content>ID</Content></xml>", 400},
        {"open id with markup", signedQuery(), textMessage("o<b>", "ID"), 400},
    };
    for (const Case &c : cases) {
        r = callback("POST", kService + "?" + c.query, c.body);
        EXPECT_EQ(r.first, c.status) << c.name;
        // No rejected request records a follower.
        EXPECT_TRUE(follower().isEmpty()) << c.name;
    }
}

TEST_F(WxCloudTest, DesktopClientNotifiesAnAuditedNoteWithTheTokenFromTheApi)
{
    setConfig(QStringLiteral("WXAPI"), api.url());
    setConfig(QStringLiteral("PROBEADDRESS"), api.hostPort());
    // The client works on the shop's data set on this host: the WeChat server answers its session.
    gDBName = kShopDataSet;
    gDBPort = QString::number(host->ports().data);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), gDBPort);
    ASSERT_TRUE(loginSuperUser());
    frmData->setWeChatServerAddress(QStringLiteral("127.0.0.1"), QString::number(host->ports().wechat));
    gSysParas.set(SysPara::CUSTOMERID, kCustomer);
    // The switch, token and service id start empty or off, so every value checked below comes from
    // this flow.
    gSysParas.WX_SWITCH = QStringLiteral("0");
    gWxAccessToken = QString();
    gWxServiceID = QString();

    // The switch on, then the start-up's token fetch.
    {
        TfrmWX_MANAGEMENT w;
        w.show();
        w.CBWXSWITCH->click();
        ASSERT_TRUE(w.CBWXSWITCH->isChecked());
        // Waits for the probe the switch click starts to finish before the window closes.
        ASSERT_TRUE(TAVRIN_WAIT(!w.probing()));
    }
    WX_InstallTokenFetcher();
    WX_GetTokenFromYUN();
    ASSERT_TRUE(WX_WaitForTokenFetch(20000));
    ASSERT_EQ(api.tokenCalls(), 1);
    EXPECT_EQ(gWxAccessToken.get(), api.lastToken());
    EXPECT_EQ(gWxServiceID.get(), kService);
    // The renewal timer is set to the 6,900,000 ms the server reported.
    EXPECT_TRUE(TAVRIN_WAIT(frmData->TWX_GETTOKEN->isActive() && frmData->TWX_GETTOKEN->interval() == 6900000));

    // A customer's contact sends "ID" to the service account; "获取" fills the user's OPENID.
    ASSERT_EQ(callback("POST", kService + "?" + signedQuery(), textMessage("oContact7", "ID")).first, 200);
    api.setNickname(QStringLiteral("oContact7"), QStringLiteral("客户联系人"));
    QString openId;
    {
        TfrmWX_UserEdit e;
        e.show();
        // "获取" asks the server for the latest follower, then asks the API for his nickname.
        e.sbGETOPENID->click();
        ASSERT_TRUE(TAVRIN_WAIT(!e.fetching()));
        openId = e.edOpenid->text();
        EXPECT_EQ(e.edname->text(), QStringLiteral("客户联系人"));
    }
    EXPECT_EQ(openId, QStringLiteral("oContact7"));

    // The template's placeholders are filled from the user list and the note; SqlQuote escapes the
    // JSON for the SQL literal.
    exec({QStringLiteral("insert into wx_user_list(FItemID,FName,FOpenID) values(1,'客户联系人',") + SqlQuote(openId) + ")",
          QStringLiteral("insert into wx_template_list(FItemID,FName,FTEMPLATEID,FURL,FTableName,FContent,FValid) values(5,"
                         "'发货','TPL-103','','V_STOCKBILL',")
              + SqlQuote(R"({"touser":"[#OPENID#]","template_id":"[#TEMPLATEID#]","data":{"k":{"value":"[#单据编号#]"}}})")
              + ",1)",
          QStringLiteral("insert into wx_BillPos_Template(FItemID,FBillType,FTemplateID) values(1,103,5)"),
          QStringLiteral("insert into wx_BillPos_User(FItemID,FBillType,FUserID) values(1,103,1)"),
          QStringLiteral("update cqStockBillType set FWX_CONTROL='审核时发送微信通知' where FTypeID=103")});
    insertDeliveryNote();

    // The note audited in its window.
    ASSERT_NO_FATAL_FAILURE(auditNoteInWindow());
    QList<FakeWxApi::Request> sends;
    // The fake also saw the nickname request, so only template sends are counted.
    for (const auto &r : api.requests())
        if (r.path == QLatin1String("/cgi-bin/message/template/send"))
            sends << r;
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends[0].token, api.lastToken());
    const QJsonObject m = QJsonDocument::fromJson(sends[0].body).object();
    EXPECT_EQ(m.value("touser").toString(), QStringLiteral("oContact7"));
    EXPECT_EQ(m.value("template_id").toString(), QStringLiteral("TPL-103"));
    // The bill number of the note inserted above replaces the [#单据编号#] placeholder.
    EXPECT_EQ(m.value("data").toObject().value("k").toObject().value("value").toString(), QStringLiteral("XS-0007"));
    // The send log names the notified user, with the memo of an automatic send.
    EXPECT_EQ(value(QStringLiteral("select FPostUsers||'|'||FMemo from wx_POSTMSGRecord")),
              QStringLiteral("客户联系人|自动发送微信通知"));
}
