// The control, WeChat and address servers end to end through HTTP: sign-up with the creation
// ticket, data-set creation, cloud and data-set login, server list, adverts, password change by
// a mailed code, refused repeats; the WeChat token and follower id; the address server's cipher text.
#include "CloudFixture.h"

#include "CloudHostImpl.h"

#include "server/Des.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace cloudtest;

namespace {

int ctrl() { return CloudEnv::ports().control; }
int dataPort() { return CloudEnv::ports().data; }

QJsonArray signUpParams(const QString &shop, const QString &pwd, const QString &server = "127.0.0.1")
{
    return {"", shop, "老板", server, "北京路1号", "13800000000", "王五", "shop@example.com", hexOf(pwd), "1.1", "pc", "1234"};
}

Reply cloudLogin(const QString &shop, const QString &pwd)
{
    return call(ctrl(), kCtrlClass, "SERVER_GET_LOGIN", {shop, hexOf(pwd), "1.1", "pc", "1234", "", ""});
}

QStringList outboxFiles()
{
    return QDir(CloudEnv::host().outboxDir()).entryList({"*.eml"}, QDir::Files, QDir::Name);
}

QString codeFromNewestMail(const QStringList &before)
{
    QStringList now = outboxFiles();
    for (const QString &f : before)
        now.removeAll(f);
    if (now.size() != 1)
        return QString();
    QFile f(CloudEnv::host().outboxDir() + "/" + now.first());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(f.readAll());
    return QRegularExpression("验证码：(\\d{6})").match(text).captured(1);
}

} // namespace

TEST(ControlServer, SignUpCreateLoginListAdvertsAndChangePassword)
{
    // Sign-up: the reply names the data set, this host's data server and the ticket.
    Reply r = call(ctrl(), kCtrlClass, "SERVER_SET_REGISTER", signUpParams("春风商行", "secret1"));
    ASSERT_EQ(r.status, 200) << r.error().toStdString();
    QJsonArray outs = r.outs();
    ASSERT_EQ(outs.size(), 6);
    ASSERT_TRUE(outs[5].toBool()) << outs[4].toString().toStdString();
    const QString dbName = outs[0].toString();
    EXPECT_EQ(outs[1].toString(), "127.0.0.1");
    EXPECT_EQ(outs[2].toString(), QString::number(dataPort()));
    EXPECT_EQ(outs[3].toInt(), 1);
    const QString ticket = r.body.value("ticket").toString();
    ASSERT_FALSE(ticket.isEmpty());
    EXPECT_FALSE(CloudEnv::host().dataSetExists(dbName));

    // Data-set creation with the ticket.
    const QJsonArray createParams{1, dbName, "老板", hexOf("secret1"), "春风商行", "北京路1号", "shop@example.com"};
    r = call(dataPort(), kDataClass, "DATASRV_CREATE_DATABASE", createParams, {{"X-Ticket", ticket.toStdString()}});
    ASSERT_EQ(r.status, 200);
    ASSERT_TRUE(r.result().toBool());

    // Cloud login, then data-set login at the address it names.
    r = cloudLogin("春风商行", "secret1");
    ASSERT_EQ(r.status, 200);
    outs = r.outs();
    ASSERT_EQ(outs.size(), 22);
    ASSERT_TRUE(outs[21].toBool()) << outs[16].toString().toStdString();
    EXPECT_EQ(outs[0].toString(), "春风商行");
    EXPECT_EQ(outs[4].toString(), "127.0.0.1");
    EXPECT_EQ(outs[5].toString(), QString::number(dataPort()));
    EXPECT_EQ(outs[6].toString(), dbName);
    EXPECT_EQ(outs[13].toString(), "Tavrin");
    EXPECT_EQ(outs[18].toString(), "老板");
    EXPECT_EQ(outs[19].toInt(), 1);
    EXPECT_FALSE(outs[20].toBool());
    r = call(outs[5].toString().toInt(), kDataClass, "DATASRV_GET_LOGIN", {1, dbName, "老板", hexOf("secret1"), "pc", "ip", false});
    ASSERT_TRUE(r.result().toBool());
    const QString session = r.body.value("session").toString();
    r = call(dataPort(), kDataClass, "DATASRV_GET_ONLYVALUE", {1, dbName, "select FCName from cqcompanyinfo where FItemID=1"},
             {{"X-Session", session.toStdString()}});
    EXPECT_EQ(r.outs().at(0).toString(), "春风商行");

    // Data-server list and adverts.
    r = call(ctrl(), kCtrlClass, "SERVER_GET_SRVLIST", {});
    ASSERT_EQ(r.status, 200);
    QJsonObject rs = r.result().toObject();
    ASSERT_EQ(rs["rows"].toArray().size(), 1);
    EXPECT_EQ(rs["columns"].toArray()[2].toObject()["name"].toString(), "FADDRESS");
    EXPECT_EQ(rs["rows"].toArray()[0].toArray()[2].toString(), "127.0.0.1");
    r = call(ctrl(), kCtrlClass, "SERVER_GET_ADVER", {"春风商行", true});
    ASSERT_EQ(r.status, 200);
    rs = r.result().toObject();
    const QStringList advertColumns{"FVALUE_1", "FHyperlink_1", "FPHOTO_1", "FVALUE_2", "FHyperlink_2", "FPHOTO_2",
                                    "FVALUE_150X80", "FHyperlink_150X80", "FPHOTO_150X80"};
    ASSERT_EQ(rs["columns"].toArray().size(), advertColumns.size());
    for (int i = 0; i < advertColumns.size(); ++i)
        EXPECT_EQ(rs["columns"].toArray()[i].toObject()["name"].toString(), advertColumns[i]);
    const QByteArray gif = QByteArray::fromBase64(rs["rows"].toArray()[0].toArray()[2].toObject()["b64"].toString().toLatin1());
    EXPECT_TRUE(gif.startsWith("GIF89a"));

    // Password change by the mailed code; a wrong code changes nothing.
    QStringList before = outboxFiles();
    r = call(ctrl(), kCtrlClass, "SERVER_SEND_MAIL_YZMCODE", {"春风商行"});
    ASSERT_TRUE(r.result().toBool()) << r.outs().at(0).toString().toStdString();
    EXPECT_FALSE(r.outs().at(0).toString().contains("shop@example.com"));   // the hint masks the address
    const QString code = codeFromNewestMail(before);
    ASSERT_EQ(code.size(), 6);
    const QString wrong = code == "000000" ? "111111" : "000000";
    r = call(ctrl(), kCtrlClass, "SERVER_MODIFY_YUMPWD", {"春风商行", wrong, hexOf("newpass")});
    EXPECT_FALSE(r.result().toBool());
    EXPECT_FALSE(r.outs().at(0).toString().isEmpty());
    r = call(ctrl(), kCtrlClass, "SERVER_MODIFY_YUMPWD", {"春风商行", code, hexOf("newpass")});
    ASSERT_TRUE(r.result().toBool()) << r.outs().at(0).toString().toStdString();
    EXPECT_FALSE(cloudLogin("春风商行", "secret1").outs().at(21).toBool());
    EXPECT_TRUE(cloudLogin("春风商行", "newpass").outs().at(21).toBool());
    // A code works once.
    r = call(ctrl(), kCtrlClass, "SERVER_MODIFY_YUMPWD", {"春风商行", code, hexOf("again1")});
    EXPECT_FALSE(r.result().toBool());

    // The forgotten-password mail carries a code too, never the password.
    before = outboxFiles();
    r = call(ctrl(), kCtrlClass, "SERVER_SEND_MAIL_GETPWD", {"春风商行"});
    ASSERT_TRUE(r.result().toBool());
    EXPECT_EQ(codeFromNewestMail(before).size(), 6);
    EXPECT_FALSE(call(ctrl(), kCtrlClass, "SERVER_SEND_MAIL_GETPWD", {"无此商铺"}).result().toBool());
}

TEST(ControlServer, RepeatedSignUpIsRefusedAndLosesNothing)
{
    Reply r = call(ctrl(), kCtrlClass, "SERVER_SET_REGISTER", signUpParams("秋月商行", "pass01"));
    ASSERT_TRUE(r.outs().at(5).toBool());
    const QString dbName = r.outs().at(0).toString();
    const QString firstTicket = r.body.value("ticket").toString();

    // Before the data set exists, the same shop with the same password gets a fresh ticket for the
    // same data set (its creation failed); with another password it is refused.
    r = call(ctrl(), kCtrlClass, "SERVER_SET_REGISTER", signUpParams("秋月商行", "other1"));
    EXPECT_FALSE(r.outs().at(5).toBool());
    EXPECT_FALSE(r.outs().at(4).toString().isEmpty());
    EXPECT_FALSE(r.body.contains("ticket"));
    r = call(ctrl(), kCtrlClass, "SERVER_SET_REGISTER", signUpParams("秋月商行", "pass01"));
    ASSERT_TRUE(r.outs().at(5).toBool());
    EXPECT_EQ(r.outs().at(0).toString(), dbName);
    const QString ticket = r.body.value("ticket").toString();
    ASSERT_FALSE(ticket.isEmpty());
    r = call(dataPort(), kDataClass, "DATASRV_CREATE_DATABASE", {1, dbName, "老板", hexOf("pass01"), "秋月商行", "", "m@x.cn"},
             {{"X-Ticket", ticket.toStdString()}});
    ASSERT_TRUE(r.result().toBool());

    // Once the data set exists, every repeat is refused, the account and its data stay.
    for (const QString &pwd : {QStringLiteral("pass01"), QStringLiteral("other1")}) {
        r = call(ctrl(), kCtrlClass, "SERVER_SET_REGISTER", signUpParams("秋月商行", pwd));
        EXPECT_FALSE(r.outs().at(5).toBool());
        EXPECT_FALSE(r.body.contains("ticket"));
    }
    r = call(ctrl(), kCtrlClass, "SERVER_SET_REGISTER", signUpParams("秋月商行", "pass01"));
    EXPECT_FALSE(r.outs().at(5).toBool());
    r = cloudLogin("秋月商行", "pass01");
    EXPECT_TRUE(r.outs().at(21).toBool());
    EXPECT_EQ(r.outs().at(6).toString(), dbName);
    EXPECT_FALSE(cloudLogin("秋月商行", "other1").outs().at(21).toBool());
    // The old ticket cannot recreate the data set over the existing one.
    r = call(dataPort(), kDataClass, "DATASRV_CREATE_DATABASE", {1, dbName, "x", hexOf("x"), "x", "", ""},
             {{"X-Ticket", firstTicket.toStdString()}});
    EXPECT_FALSE(r.result().toBool());
    r = call(dataPort(), kDataClass, "DATASRV_GET_LOGIN", {1, dbName, "老板", hexOf("pass01"), "pc", "ip", false});
    EXPECT_TRUE(r.result().toBool());

    // A sign-up naming a data server that is not in the list is refused.
    r = call(ctrl(), kCtrlClass, "SERVER_SET_REGISTER", signUpParams("冬雪商行", "pass01", "10.9.9.9"));
    EXPECT_FALSE(r.outs().at(5).toBool());
    // Unknown shop or wrong password: refused with a hint.
    r = cloudLogin("无此商铺", "pass01");
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.outs().at(21).toBool());
    EXPECT_FALSE(r.outs().at(16).toString().isEmpty());
}

TEST(ControlServer, SignUpRefusalNamesTheField)
{
    struct Case {
        int arg;
        QString value;
        QString hint;
    } cases[] = {
        {0, QString(51, 'c'), "商铺代码无效！最多50个字符，不能含控制字符。"},
        {1, QString(51, 'n'), "商铺名称无效！最多50个字符，不能含控制字符。"},
        {2, "", "超级用户无效！最多50个字符，不能含控制字符。"},
        {4, QString(201, 'a'), "商铺地址无效！最多200个字符，不能含控制字符。"},
        {5, "138\n0000", "手机号码无效！最多30个字符，不能含控制字符。"},
        {6, QString(51, 'l'), "联系人员无效！最多50个字符，不能含控制字符。"},
        {7, QString(92, 'm') + "@example.com", "电子邮件无效！最多100个字符，不能含控制字符。"},
        {9, QString(31, '1'), "版本号无效！最多30个字符，不能含控制字符。"},
    };
    for (const Case &c : cases) {
        QJsonArray params = signUpParams("夏雨商行", "pass01");
        params[c.arg] = c.value;
        const Reply r = call(ctrl(), kCtrlClass, "SERVER_SET_REGISTER", params);
        ASSERT_EQ(r.status, 200);
        EXPECT_FALSE(r.outs().at(5).toBool());
        EXPECT_EQ(r.outs().at(4).toString(), c.hint);
    }
    // At the limit it passes.
    QJsonArray params = signUpParams("夏雨商行", "pass01");
    params[4] = QString(200, 'a');
    EXPECT_TRUE(call(ctrl(), kCtrlClass, "SERVER_SET_REGISTER", params).outs().at(5).toBool());
}

TEST(ControlServer, DemoShopLogsInWithTheBuiltInDefaults)
{
    QString error;
    ASSERT_TRUE(CloudEnv::host().ensureDemo(&error)) << error.toStdString();
    ASSERT_TRUE(CloudEnv::host().ensureDemo(&error)) << error.toStdString();   // a second run changes nothing
    Reply r = cloudLogin("JQLKHL", "807293");
    const QJsonArray outs = r.outs();
    ASSERT_TRUE(outs[21].toBool());
    EXPECT_EQ(outs[1].toString(), "Z_DEMO_ACCOUNT");
    r = call(outs[5].toString().toInt(), kDataClass, "DATASRV_GET_LOGIN",
             {1, outs[6].toString(), "老板", hexOf("807293"), "pc", "ip", false});
    EXPECT_TRUE(r.result().toBool());
    EXPECT_EQ(r.outs().at(4).toString(), "1");
}

TEST(AddressServer, ControlServerAddressAsCipherHexText)
{
    const Reply r = call(CloudEnv::ports().address, kAddrClass, "ZELMOR_GET_CTRL_SERVER", {"1"});
    ASSERT_EQ(r.status, 200);
    const QJsonArray outs = r.outs();
    ASSERT_EQ(outs.size(), 3);
    EXPECT_TRUE(r.result().isNull());
    EXPECT_EQ(tavrin::DesDecryptFromHex(outs[0].toString(), tavrin::DefaultDesKey()), "127.0.0.1");
    EXPECT_EQ(tavrin::DesDecryptFromHex(outs[1].toString(), tavrin::DefaultDesKey()), QString::number(ctrl()));
    EXPECT_EQ(tavrin::DesDecryptFromHex(outs[2].toString(), tavrin::DefaultDesKey()), "127.0.0.1");
}

TEST(ControlServer, AdvertsOfAShopOrTheDefault)
{
    tavrin::cloud::CloudHost::Advert ad;
    ad.text[0] = "本店特价";
    ad.link[0] = "https://example.com/a";
    ad.picture[0] = QByteArray("GIF89a-test");
    ASSERT_TRUE(CloudEnv::host().setAdvert("夏荷商行", ad));
    QJsonArray row = call(ctrl(), kCtrlClass, "SERVER_GET_ADVER", {"夏荷商行", false}).result().toObject()["rows"].toArray()[0].toArray();
    EXPECT_EQ(row[0].toString(), "本店特价");
    EXPECT_EQ(row[1].toString(), "https://example.com/a");
    EXPECT_EQ(QByteArray::fromBase64(row[2].toObject()["b64"].toString().toLatin1()), "GIF89a-test");
    EXPECT_TRUE(row[5].isNull());   // no second picture
    row = call(ctrl(), kCtrlClass, "SERVER_GET_ADVER", {"别的商行", false}).result().toObject()["rows"].toArray()[0].toArray();
    EXPECT_NE(row[0].toString(), "本店特价");
    EXPECT_TRUE(row[8].isObject());
}

namespace controlservertest {

// A sign-up as the control server gets it from the given peer key (an IPv6 client's /64): the
// shop's data-set name, or empty and the refusal in *hint.
QString signUpAs(tavrin::cloud::CloudHost &host, const QString &peer, const QString &shop, QString *hint)
{
    tavrin::cloud::RpcRequest req;
    req.method = QStringLiteral("SERVER_SET_REGISTER");
    req.args = tavrin::cloud::RpcArgs(signUpParams(shop, "pass01"));
    req.peer = peer;
    const tavrin::cloud::RpcReply r = host.impl().controlRegister(req);
    if (!r.outs.at(5).toBool()) {
        *hint = r.outs.at(4).toString();
        return QString();
    }
    return r.outs.at(0).toString();
}

} // namespace controlservertest

// Fresh /48s of one provider's /32 count as one block: their flood stops half way to the hour's
// bound, naming the bound that applied, and other blocks still sign up up to the bound, which the
// last refusal names.
TEST(ControlServerSignUps, TheWideRangesOfOneProviderBlockStopHalfWayAndTheRefusalNamesTheBound)
{
    QTemporaryDir dir;
    tavrin::cloud::CloudLimits l;
    l.signupsPerHour = 4;   // twice it, 8, for ranges that made some; 12 half way; 16 in all
    QString error;
    auto host = startHost(dir.path(), l, false, &error);
    ASSERT_TRUE(host) << error.toStdString();
    QString hint;
    int made = 0;
    for (; made < 20; ++made)
        if (controlservertest::signUpAs(*host, QStringLiteral("2001:db8:%1::/64").arg(made + 1, 0, 16),
                                        QStringLiteral("一段商行%1").arg(made), &hint)
                .isEmpty())
            break;
    EXPECT_EQ(made, 6);
    EXPECT_EQ(hint, "新商铺注册繁忙：每小时最多注册6个商铺，请60分钟后再试！");
    // Other providers' blocks: up to the bound (16 in weight: two more), then none.
    EXPECT_FALSE(controlservertest::signUpAs(*host, "2001:db9:1::/64", "二段商行", &hint).isEmpty()) << hint.toStdString();
    EXPECT_FALSE(controlservertest::signUpAs(*host, "2001:dba:1::/64", "三段商行", &hint).isEmpty()) << hint.toStdString();
    EXPECT_TRUE(controlservertest::signUpAs(*host, "2001:dbb:1::/64", "四段商行", &hint).isEmpty());
    EXPECT_EQ(hint, "新商铺注册繁忙：每小时最多注册8个商铺，请60分钟后再试！");
}

// A flood from fresh wide ranges (IPv4 /16s, IPv6 /32s, a new one for each sign-up) spends the
// hour's bound but its quiet share, of which it takes one sign-up; the others are told how long to
// wait. A quiet newcomer from a range that made none signs up once that spacing has passed, also
// while the flood goes on (the share is held for those told to wait), one at a time, until the
// bound; a flood's range stays refused by its own bound.
TEST(ControlServerSignUps, AFloodFromFreshWideRangesLeavesTheQuietShareToNewcomers)
{
    const struct {
        const char *kind;
        QString (*peer)(int);
    } floods[] = {
        {"IPv4 /16s", [](int i) { return QStringLiteral("127.%1.0.9").arg(i); }},
        {"IPv6 /32s", [](int i) { return QStringLiteral("2001:%1:1:2::/64").arg(0x1000 + i, 0, 16); }},
    };
    for (const auto &flood : floods) {
        SCOPED_TRACE(flood.kind);
        QTemporaryDir dir;
        tavrin::cloud::CloudLimits l;   // defaults: 30 an hour, so 60 in weight at the mark and 120 at the bound
        QString error;
        auto host = startHost(dir.path(), l, false, &error);
        ASSERT_TRUE(host) << error.toStdString();
        auto age = [&] {
            host->impl().controlDb()->exec("update signup_hour set FTIME=FTIME-61");
            host->impl().controlDb()->exec("update signup_told set FTIME=FTIME-61");
        };
        int made = 0;
        QString hint;
        for (int i = 0; i < 150; ++i)
            made += controlservertest::signUpAs(*host, flood.peer(i), QStringLiteral("洪水商行%1").arg(i), &hint).isEmpty() ? 0 : 1;
        EXPECT_EQ(made, 54 + 1);   // 108 in weight at once (the bound less its tenth), then one of the quiet share
        EXPECT_TRUE(QRegularExpression("^新商铺注册繁忙：请\\d+秒后再试！$").match(hint).hasMatch()) << hint.toStdString();
        // A newcomer from a fresh wide range within the spacing is told to wait too; after it, signs up.
        const QString newcomer = flood.peer(200);
        EXPECT_TRUE(controlservertest::signUpAs(*host, newcomer, "新来商行", &hint).isEmpty());
        EXPECT_TRUE(hint.contains("秒后再试")) << hint.toStdString();
        age();
        // The flood goes on from ever fresh ranges, asking again at once: the share is held for the
        // newcomer, who comes back as told and signs up.
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(controlservertest::signUpAs(*host, flood.peer(230 + i), QStringLiteral("抢先商行%1").arg(i), &hint).isEmpty());
            EXPECT_TRUE(QRegularExpression("^新商铺注册繁忙：请\\d+秒后再试！$").match(hint).hasMatch()) << hint.toStdString();
        }
        EXPECT_FALSE(controlservertest::signUpAs(*host, newcomer, "新来商行", &hint).isEmpty()) << hint.toStdString();
        // A flood's range is past its own bound (60 in weight: 30 shops).
        age();
        EXPECT_TRUE(controlservertest::signUpAs(*host, flood.peer(0), "回头商行", &hint).isEmpty());
        EXPECT_TRUE(QRegularExpression("^新商铺注册繁忙：每小时最多注册30个商铺，请\\d+分钟后再试！$").match(hint).hasMatch()) << hint.toStdString();
        // The quiet share goes one a spacing until the bound (six shops in all), then none.
        int quiet = 2;
        for (int i = 0; i < 10; ++i, age())
            if (!controlservertest::signUpAs(*host, flood.peer(201 + i), QStringLiteral("后来商行%1").arg(i), &hint).isEmpty())
                ++quiet;
        EXPECT_EQ(quiet, 6);
        EXPECT_TRUE(QRegularExpression("^新商铺注册繁忙：每小时最多注册60个商铺，请\\d+分钟后再试！$").match(hint).hasMatch()) << hint.toStdString();
    }
}
