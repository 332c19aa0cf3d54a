// The client's transport, proxies and wrappers against a tiny scripted server: wire order and
// types, the three outcomes and the texts they give, the one re-login on a refused session, the
// out-values on failure, downloads that land whole or not at all, the advert thread.
#include "FakeRpcServer.h"
#include "support/ScriptedUi.h"
#include "support/Wait.h"

#include "platform/MessageTexts.h"
#include "server/RpcTransport.h"
#include "server/U_DATA_SRV_INTERFACE.h"
#include "server/uniComCtrlSrv.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>

using namespace tavrin;
using tavrin::test::FakeReply;
using tavrin::test::FakeRequest;

namespace {

// The exact message expected when the data server cannot be reached at all. The UI checks compare
// whole texts, so any change to the wrapper's wording must be copied here.
const QString kConnData = QStringLiteral("无法连接数据服务，请稍后再试（DATA）！");
// A reference to the shared read-failure text, so this test follows that constant instead of
// keeping its own copy.
const QString &kReadFail = tavrin::msg::kReadFailed;

// A port on which nothing listens.
int closedPort()
{
    // Listening on port 0 lets the system pick a free port. That port then refuses connections
    // once the server is gone, which gives the tests a connect failure without needing a fixed
    // port.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();   // closed again when s goes
}

// A file that cannot be opened reads as an empty array. A missing file therefore fails an equality
// check against real content instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parent folders are created first, so a cache file can be planted under showtemplate before
// the download code has made that folder. The ASSERT inside a void helper ends only this helper;
// the calling test continues.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets its own fake server, a scripted UI that records every message box instead of
// showing it, and a temporary folder used as the program path.
class WrapperFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous test's window is deleted first, and resetSessionState clears the login
        // globals, so no session or token carries over between tests.
        delete frmData;
        resetSessionState();
        // The new window is not stored here. The lines below reach it through frmData, so they
        // depend on the constructor setting that global.
        new TfrmData;
        // Data and control addresses both point at the same fake server. It dispatches by method
        // name, so one server plays both roles.
        frmData->setDataServerAddress("127.0.0.1", srv.portText());
        frmData->setCtrlServerAddress("127.0.0.1", srv.portText());
        setCtrlAddress("127.0.0.1", srv.portText());
        // Dialect 1 and database shop1 are sent as the first two parameters of every data
        // statement call, as the record-count check below shows.
        gSqlDialect = 1;
        gDBName = "shop1";
        // The temporary folder, with its trailing slash, becomes the base path. Show-template
        // downloads and advert pictures land under it and vanish with the test.
        gSysParas.set(SysPara::ExePath, dir.path() + "/");
    }

    // Scripts a successful login. The seven outputs go in wire order: id, code, name, password,
    // admin flag, hint and verdict, with the call's result set to true. The body carries the
    // session token that later data calls must send. A token argument lets one test tell a second
    // login apart from the first.
    void loginOk(const QString &token = "tok1")
    {
        // The token is captured by value, so the handler still works after loginOk has returned.
        srv.on("DATASRV_GET_LOGIN", [token](const FakeRequest &) {
            FakeReply r = FakeReply::ok({"7", "U7", "张三", "AB12", "1", "", true}, true);
            r.body.insert("session", token);
            return r;
        });
    }

    tavrin::test::FakeRpcServer srv;
    tavrin::test::ScriptedUi ui;
    QTemporaryDir dir;
};

TEST_F(WrapperFake, DataLoginSendsInputsInWireOrderAndStoresTheSevenOutputs)
{
    loginOk();
    // The login takes its server address and port as arguments, not from SetUp. Its other seven
    // arguments become the seven wire parameters in the same order.
    ASSERT_TRUE(DATASRV_UserLogin("127.0.0.1", srv.portText(), 1, "shop1", "admin", "A1B2", "PC1", "10.0.0.5", true));
    const FakeRequest r = srv.last();
    EXPECT_EQ(r.serverClass, "TQZ_DATA_SRV_Methods");
    EXPECT_EQ(r.method, "DATASRV_GET_LOGIN");
    EXPECT_EQ(r.params, (QJsonArray{1, "shop1", "admin", "A1B2", "PC1", "10.0.0.5", true}));
    EXPECT_EQ(gUserID, "7");
    EXPECT_EQ(gUserCode, "U7");
    EXPECT_EQ(gUserName, "张三");
    EXPECT_EQ(gUserPwd, "AB12");
    EXPECT_EQ(gIfAdmin, "1");
    EXPECT_TRUE(gUserLoginSuccess);
    // A successful login shows no message box.
    EXPECT_EQ(ui.count(), 0);
    // Later data calls carry the session.
    srv.on("DATASRV_GET_RECORDCOUNT", [](const FakeRequest &) { return FakeReply::ok({}, 3); });
    int n = -1;
    ASSERT_TRUE(DATASRV_GetRecordCount("select 1", n));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(srv.last().session, "tok1");
    // A statement call sends only dialect, database and SQL text; the session travels beside the
    // parameters.
    EXPECT_EQ(srv.last().params, (QJsonArray{1, "shop1", "select 1"}));
}

// Being refused by the server still counts as an answer. The seven outputs are copied from the
// reply, so the earlier user name is replaced by an empty one, and no message box appears.
TEST_F(WrapperFake, RefusedDataLoginStillOverwritesTheOutputs)
{
    gUserName = "old";
    srv.on("DATASRV_GET_LOGIN",
           [](const FakeRequest &) { return FakeReply::ok({"", "", "", "", "", "密码错误", false}, false); });
    EXPECT_FALSE(DATASRV_UserLogin("127.0.0.1", srv.portText(), 1, "shop1", "admin", "00", "PC", "IP", false));
    EXPECT_EQ(gUserName, "");
    EXPECT_EQ(gUserLoginHint, "密码错误");
    EXPECT_FALSE(gUserLoginSuccess);
    EXPECT_EQ(ui.count(), 0);
}

TEST_F(WrapperFake, ConnectFailureAndReadTimeoutShowTheirOwnTexts)
{
    gUserName = "old";
    gUserLoginSuccess = true;
    // Closed port: could not connect.
    EXPECT_FALSE(DATASRV_UserLogin("127.0.0.1", QString::number(closedPort()), 1, "shop1", "a", "b", "c", "d", false));
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.last().caption, "Tavrin");
    EXPECT_EQ(ui.last().text, kConnData);
    EXPECT_EQ(ui.last().icon, ui::Icon::Information);

    // A server that never answers, with a short read time-out: the call failed.
    srv.on("DATASRV_GET_LOGIN", [](const FakeRequest &) {
        FakeReply r;
        r.hang = true;
        return r;
    });
    // The second value is the read time-out used by the next login. At 200 ms the hang ends
    // quickly, while the 5000 ms connect limit is never reached because the server accepts at
    // once.
    frmData->DS_DATA_SQLCONN.setTimeouts(5000, 200);
    ui.clear();
    EXPECT_FALSE(DATASRV_UserLogin("127.0.0.1", srv.portText(), 1, "shop1", "a", "b", "c", "d", false));
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.last().text, kReadFail);
    // The six text outputs were emptied before the server was asked; the verdict keeps its value.
    EXPECT_EQ(gUserName, "");
    EXPECT_TRUE(gUserLoginSuccess);
    // After the read failure the transport is no longer connected.
    EXPECT_FALSE(frmData->DS_DATA_SQLCONN.connected());

    // The transport itself tells the two apart, in Chinese words naming the call.
    try {
        // Called directly, the transport raises typed errors. The connect failure's text names the
        // host, the port and the class.method pair.
        rpcCallAt("127.0.0.1", closedPort(), 2000, 2000, "X", "Y", {});
        ADD_FAILURE() << "no ConnectError";
    } catch (const ConnectError &e) {
        EXPECT_TRUE(e.text().startsWith("无法连接服务器（127.0.0.1:") && e.text().contains("X.Y）：无法建立连接"))
            << e.text().toStdString();
    }
    try {
        // The login handler is still scripted to hang, so this direct call can end only by read
        // time-out. A ConnectError here would mean the time-out was classed as a connect failure.
        rpcCallAt("127.0.0.1", srv.port(), 2000, 200, "TQZ_DATA_SRV_Methods", "DATASRV_GET_LOGIN", {});
        ADD_FAILURE() << "no CallError";
    } catch (const ConnectError &e) {
        ADD_FAILURE() << e.text().toStdString();
    } catch (const CallError &e) {
        EXPECT_TRUE(e.text().startsWith("没有收到服务器的应答（") && e.text().endsWith("DATASRV_GET_LOGIN）：等待超时"))
            << e.text().toStdString();
    }
}

TEST_F(WrapperFake, ErrorReplyAndBadReplyCountAsFailedCalls)
{
    // These failures need a session first, so the server error is the only reason a call fails.
    loginOk();
    ASSERT_TRUE(DATASRV_UserLogin("127.0.0.1", srv.portText(), 1, "shop1", "a", "b", "c", "d", false));
    srv.on("DATASRV_GET_ONLYVALUE", [](const FakeRequest &) { return FakeReply::error(500, "no such table: x"); });
    QString v = "keep";
    // An error reply makes the wrapper return false and reset its out-value. Here "keep" becomes
    // empty, and below the count 5 becomes 0.
    EXPECT_FALSE(DATASRV_GetValue("select a from x", v));
    EXPECT_EQ(v, "");
    srv.on("DATASRV_GET_RECORDCOUNT", [](const FakeRequest &) { return FakeReply::error(400, "bad"); });
    int n = 5;
    EXPECT_FALSE(DATASRV_GetRecordCount("select 1", n));
    EXPECT_EQ(n, 0);
    // A 200 without a result set where one is due.
    srv.on("DATASRV_GET_DATASET_SIMPLE", [](const FakeRequest &) { return FakeReply::ok({}, "nonsense"); });
    DataSet ds;
    EXPECT_FALSE(DATASRV_OpenDataSet("select 1", ds));
    EXPECT_FALSE(ds.isActive());
    EXPECT_THROW(dataSetFromJson(QJsonValue("x")), CallError);
}

TEST_F(WrapperFake, StatementCallsCheckTheirTextBeforeCalling)
{
    loginOk();
    ASSERT_TRUE(DATASRV_UserLogin("127.0.0.1", srv.portText(), 1, "shop1", "a", "b", "c", "d", false));
    // A statement equal to "none" gets a false verdict from the server. Any other statement
    // returns a padded value, which shows whether the wrapper trims it.
    srv.on("DATASRV_GET_ONLYVALUE", [](const FakeRequest &r) {
        if (r.params.at(2).toString() == "none")
            return FakeReply::ok({"ignored"}, false);
        return FakeReply::ok({"  42  "}, true);
    });
    srv.on("DATASRV_SET_COMPLEXDATA", [](const FakeRequest &) { return FakeReply::ok({"hint"}, false); });
    srv.on("DATASRV_SET_SIMPLEVALUE", [](const FakeRequest &) { return FakeReply::ok({""}, true); });
    // The request count before the blank-text calls. It shows that each of those calls is refused
    // on the client without touching the server.
    const int before = int(srv.requests().size());

    QString v = "x";
    EXPECT_FALSE(DATASRV_GetValue("   ", v));
    EXPECT_EQ(v, "");
    QString hint = "kept";
    // ExecBatch refuses the empty text, and ExecSQL also refuses text made only of blanks and line
    // breaks. Neither call touches the hint, unlike GetValue and GetRecordCount, which empty their
    // outputs.
    EXPECT_FALSE(DATASRV_ExecBatch("", hint));
    EXPECT_FALSE(DATASRV_ExecSQL(" \r\n", hint));
    EXPECT_EQ(hint, "kept");
    int n = 9;
    EXPECT_FALSE(DATASRV_GetRecordCount("", n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(int(srv.requests().size()), before);   // none of these called

    // "  42  " arrives trimmed to "42".
    EXPECT_TRUE(DATASRV_GetValue("select 42", v));
    EXPECT_EQ(v, "42");
    // The result reports that the call went through, not the server's verdict. A false verdict
    // still returns true, with the value emptied.
    EXPECT_TRUE(DATASRV_GetValue("none", v));        // went through, server said no
    EXPECT_EQ(v, "");
    // ExecBatch refuses only the empty text, so a single blank is sent. The server's false verdict
    // makes the call return false and its hint replaces "kept".
    EXPECT_FALSE(DATASRV_ExecBatch(" ", hint));      // one blank is sent
    EXPECT_EQ(srv.last().method, "DATASRV_SET_COMPLEXDATA");
    EXPECT_EQ(srv.last().params.at(2).toString(), " ");
    EXPECT_EQ(hint, "hint");
    // A statement ending in CR LF is not blank and goes through.
    EXPECT_TRUE(DATASRV_ExecSQL("update t set a=1\r\n", hint));
}

TEST_F(WrapperFake, RefusedSessionLogsInAgainOnceAndRepeatsTheCall)
{
    // The first login hands out the session "first". The handler is then rescripted so that the
    // automatic re-login gets "second", which lets the value handler tell the two sessions apart.
    loginOk("first");
    ASSERT_TRUE(DATASRV_UserLogin("127.0.0.1", srv.portText(), 1, "shop1", "admin", "A1", "PC", "IP", false));
    loginOk("second");
    // Any session other than "second" is refused with 403, the refusal that triggers the re-login.
    srv.on("DATASRV_GET_ONLYVALUE", [](const FakeRequest &r) {
        if (r.session != "second")
            return FakeReply::error(403, "session refused");
        return FakeReply::ok({"ok"}, true);
    });
    QString v;
    EXPECT_TRUE(DATASRV_GetValue("select 1", v));
    EXPECT_EQ(v, "ok");
    // Two logins, one explicit and one automatic, and two value calls, the refused one and the
    // repeat.
    EXPECT_EQ(srv.count("DATASRV_GET_LOGIN"), 2);
    EXPECT_EQ(srv.count("DATASRV_GET_ONLYVALUE"), 2);
    // The re-login used the last login's inputs.
    const auto reqs = srv.requests();
    // The requests run login, value (403), login, value. The second-to-last request is therefore
    // the re-login, which must repeat the stored login arguments exactly.
    EXPECT_EQ(reqs.at(reqs.size() - 2).params, (QJsonArray{1, "shop1", "admin", "A1", "PC", "IP", false}));

    // A second refusal is a failed call; no loop.
    srv.on("DATASRV_GET_ONLYVALUE", [](const FakeRequest &) { return FakeReply::error(403, "refused"); });
    EXPECT_FALSE(DATASRV_GetValue("select 1", v));
    // One more refusal adds one re-login and one repeat: login goes from 2 to 3 and value from 2
    // to 4. The second refusal then fails the call.
    EXPECT_EQ(srv.count("DATASRV_GET_LOGIN"), 3);
    EXPECT_EQ(srv.count("DATASRV_GET_ONLYVALUE"), 4);
}

TEST_F(WrapperFake, ResultSetsConvertEveryCellTypeAndReplaceTheRows)
{
    loginOk();
    ASSERT_TRUE(DATASRV_UserLogin("127.0.0.1", srv.portText(), 1, "shop1", "a", "b", "c", "d", false));
    // The explicit length of 8 keeps the embedded zero byte. Without it, construction from a char
    // pointer would stop at the first NUL.
    const QByteArray blob("\x00\x01\xff png", 8);
    srv.on("DATASRV_GET_DATASET_SIMPLE", [blob](const FakeRequest &r) {
        if (r.params.at(2).toString() == "first")
            return FakeReply::ok({}, tavrin::test::resultSet({{"FID", "integer"}, {"FName", "text"}, {"FPrice", "float"},
                                                              {"FPic", "blob"}},
                                                             {QJsonArray{1, "甲", "0.3", tavrin::test::b64(blob)},
                                                              QJsonArray{2, QJsonValue(), "5", QJsonValue()}}));
        // Any other statement gets one text column and no rows, the result the replacement check
        // expects.
        return FakeReply::ok({}, tavrin::test::resultSet({{"X", "text"}}, {}));
    });
    DataSet a;
    ASSERT_TRUE(DATASRV_OpenDataSet("first", a));
    ASSERT_EQ(a.recordCount(), 2);
    // The cursor starts on the first row. Field names match regardless of case, as "fid" and
    // "FNAME" show, and an integer column becomes a 64-bit integer.
    EXPECT_EQ(a.recNo(), 0);
    EXPECT_EQ(a.value("fid").typeId(), QMetaType::LongLong);
    EXPECT_EQ(a.text("FNAME"), "甲");
    // The text "0.3" is converted to the same double as the literal 0.3.
    EXPECT_EQ(a.asFloat("FPrice"), 0.3);
    // The base64 cell decodes back to the exact eight bytes, zero and 0xff included.
    EXPECT_EQ(a.asBytes("FPic"), blob);
    a.next();
    EXPECT_TRUE(a.isNull("FName"));
    EXPECT_TRUE(a.isNull("FPic"));

    // A second call into the same dataset replaces the rows.
    ASSERT_TRUE(DATASRV_OpenDataSet("second", a));
    EXPECT_TRUE(a.isEmpty());
    EXPECT_TRUE(a.hasField("X"));

    // A failed call keeps the previous rows.
    srv.on("DATASRV_GET_DATASET_SIMPLE", [](const FakeRequest &) { return FakeReply::error(500, "x"); });
    // A failed open leaves the object as it was, with the column from the previous result.
    EXPECT_FALSE(DATASRV_OpenDataSet("third", a));
    EXPECT_TRUE(a.hasField("X"));
}

TEST_F(WrapperFake, ResultSetsOfTwoThreadsStayApart)
{
    loginOk();
    ASSERT_TRUE(DATASRV_UserLogin("127.0.0.1", srv.portText(), 1, "shop1", "a", "b", "c", "d", false));
    srv.on("DATASRV_GET_DATASET_SIMPLE", [](const FakeRequest &r) {
        // The handler echoes the statement text as the only cell, so each thread can see whether
        // the result it received is its own.
        return FakeReply::ok({}, tavrin::test::resultSet({{"Q", "text"}}, {QJsonArray{r.params.at(2)}}));
    });
    DataSet mine;
    ASSERT_TRUE(DATASRV_OpenDataSet("main", mine));
    std::atomic<bool> ok{false};
    QString seen;
    // The thread uses its own dataset. It captures ok and seen by reference, and the wait below
    // ends the thread before either is read.
    QThread *t = QThread::create([&] {
        DataSet ds;
        ok = DATASRV_OpenDataSet("background", ds);
        seen = ds.text("Q");
    });
    t->start();
    // Allows up to ten seconds. The main thread's dataset must still hold "main" afterwards.
    ASSERT_TRUE(t->wait(10000));
    delete t;
    EXPECT_TRUE(ok);
    EXPECT_EQ(seen, "background");
    EXPECT_EQ(mine.text("Q"), "main");
}

TEST_F(WrapperFake, DownloadLandsWholeOrNotAtAllAndRespectsTheCache)
{
    loginOk();
    ASSERT_TRUE(DATASRV_UserLogin("127.0.0.1", srv.portText(), 1, "shop1", "a", "b", "c", "d", false));
    QByteArray content(2000, 'T');
    // The handler reads this mode on every request, so changing it between calls changes the next
    // reply.
    std::atomic<int> mode{0};   // 0 blob, 1 NULL blob, 2 failure
    srv.on("DownLoadFiels", [&](const FakeRequest &) {
        if (mode == 2)
            return FakeReply::error(500, "boom");
        return FakeReply::ok({}, tavrin::test::resultSet({{"FName", "text"}, {"FTemplate", "blob"}},
                                                         {QJsonArray{"t", mode == 1 ? QJsonValue()
                                                                                    : QJsonValue(tavrin::test::b64(content))}}));
    });
    // The path is built under the base path set in SetUp.
    const QString path = showTemplatePath("12");
    EXPECT_TRUE(path.endsWith("showtemplate/12.grf"));
    const QString sql = "select FName,FTemplate from cq_show_template where FItemID=12";

    // A cached file of 400 bytes counts as missing and is fetched again.
    writeFile(path, QByteArray(400, 'x'));
    EXPECT_EQ(localFileSizeKB(path), 0);
    EXPECT_TRUE(DATASRV_DownloadShowTemplate(sql, "12", false));
    EXPECT_EQ(readAll(path), content);
    // One of 600 bytes stays unless forced.
    writeFile(path, QByteArray(600, 'y'));
    EXPECT_EQ(localFileSizeKB(path), 1);
    // Unforced, a cached file of 1 KB or more is kept. The call returns false and the bytes are
    // untouched.
    EXPECT_FALSE(DATASRV_DownloadShowTemplate(sql, "12", false));
    EXPECT_EQ(readAll(path), QByteArray(600, 'y'));
    // A NULL blob and a failed call write nothing; the existing file stays.
    mode = 1;
    // Forced, but the blob is NULL: false, and the old file stays.
    EXPECT_FALSE(DATASRV_DownloadShowTemplate(sql, "12", true));
    mode = 2;
    EXPECT_FALSE(DATASRV_DownloadShowTemplate(sql, "12", true));
    EXPECT_EQ(readAll(path), QByteArray(600, 'y'));
    // After the NULL blob and the failed call, the folder still holds only the template file, with
    // no partial or temporary file beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"12.grf"});
    mode = 0;
    // Forced, with a real blob, the 2000 bytes replace the cached file.
    EXPECT_TRUE(DATASRV_DownloadShowTemplate(sql, "12", true));
    EXPECT_EQ(readAll(path), content);
}

TEST_F(WrapperFake, SignUpLoginAndServerListOnTheControlServer)
{
    srv.on("SERVER_SET_REGISTER", [](const FakeRequest &) {
        // The six registration outputs are database name, server address, port, dialect, hint and
        // verdict. The empty port makes the wrapper store its default.
        FakeReply r = FakeReply::ok({"db_new", "10.1.1.1", "", 1, "注册成功", true}, true);
        // The ticket from the registration reply is kept and sent with the database creation
        // below.
        r.body.insert("ticket", "TICKET-1");
        return r;
    });
    ASSERT_TRUE(CTRLSRV_RegisterShop("C1", "店", "admin", "10.1.1.1", "addr", "138", "李", "m@x", "HEX", "1.1", "PC",
                                     "123"));
    EXPECT_EQ(srv.last().serverClass, "TQZ_CTRL_SRV_Methods");
    // All twelve registration arguments travel as parameters.
    EXPECT_EQ(srv.last().params.size(), 12);
    EXPECT_EQ(gRegDBName, "db_new");
    EXPECT_EQ(gRegDBPort, "13414");   // the server sent none
    EXPECT_EQ(gSqlDialect, 1);
    EXPECT_TRUE(gRegSuccess);
    // The ticket goes with the data-set creation.
    srv.on("DATASRV_CREATE_DATABASE", [](const FakeRequest &) { return FakeReply::ok({}, true); });
    // The creation call takes its address directly and sends the stored ticket beside its seven
    // parameters.
    ASSERT_TRUE(DATASRV_CreateDatabase("127.0.0.1", srv.portText(), 1, "db_new", "admin", "HEX", "店", "addr", "m@x"));
    EXPECT_EQ(srv.last().ticket, "TICKET-1");
    EXPECT_EQ(srv.last().params, (QJsonArray{1, "db_new", "admin", "HEX", "店", "addr", "m@x"}));

    // A refused cloud login: true, verdict false, the hint stored.
    srv.on("SERVER_GET_LOGIN", [](const FakeRequest &) {
        // The cloud login has 22 outputs. Only the hint at index 16 and the verdict at index 21
        // are set; the rest are null.
        QJsonArray outs;
        for (int i = 0; i < 22; ++i)
            outs.append(QJsonValue());
        outs[16] = "密码错误";
        outs[21] = false;
        return FakeReply::ok(outs, true);
    });
    // The call itself succeeds, so the result is true even though the verdict stored in
    // gCSLoginSuccess is false.
    EXPECT_TRUE(CTRLSRV_ShopLogin("店", "HEX", "1.1", "PC", "123", "", ""));
    EXPECT_FALSE(gCSLoginSuccess);
    EXPECT_EQ(gCSLoginHint, "密码错误");

    // Empty server list: true, nothing.
    srv.on("SERVER_GET_SRVLIST", [](const FakeRequest &) {
        return FakeReply::ok({}, tavrin::test::resultSet({{"FID", "integer"}, {"FNAME", "text"}, {"FADDRESS", "text"}}, {}));
    });
    // The list is filled in advance, so an empty reply is seen to clear it.
    QList<TCombos> items{TCombos{}};
    QString err;
    EXPECT_TRUE(CTRLSRV_GetDataServerList(items, err));
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(ui.count(), 0);
}

TEST_F(WrapperFake, ControlFailuresShowThePartsTexts)
{
    struct Case {
        bool closed;
        QString signUp, login, list;
    };
    // In the first case the port is closed. In the second the fake server is reachable but no
    // handler is scripted for these methods in this test. Each case expects its own texts.
    const Case cases[] = {
        {true, "无法连接服务，请稍后再试（CTRL）！", "无法连接服务，请稍后再试（CTRL）！", "无法获取数据服务台列表（CTRL）！"},
        {false, "注册失败！请稍后再试（CTRL）！", "获取数据异常，请稍后再试（CTRL）！",
         "获取数据服务台列表失败，请稍后再试（CTRL）！"},
    };
    for (const Case &c : cases) {
        setCtrlAddress("127.0.0.1", c.closed ? QString::number(closedPort()) : srv.portText());
        ui.clear();
        // Set before the calls, so the check below shows that each call empties the caption when
        // it starts.
        gMsgCaption = "old";
        EXPECT_FALSE(CTRLSRV_RegisterShop("", "", "", "", "", "", "", "", "", "", "", ""));
        EXPECT_FALSE(CTRLSRV_ShopLogin("", "", "", "", "", "", ""));
        // Registration and login each show one box. The server-list call reports through its error
        // string instead, which is checked separately.
        ASSERT_EQ(ui.count(), 2);
        EXPECT_EQ(ui.messages().at(0).text, c.signUp);
        EXPECT_EQ(ui.messages().at(1).text, c.login);
        EXPECT_EQ(ui.messages().at(1).caption, "Tavrin");
        EXPECT_EQ(gMsgCaption, "");   // emptied when the call started
        QString err;
        QList<TCombos> items;
        EXPECT_FALSE(CTRLSRV_GetDataServerList(items, err));
        EXPECT_EQ(err, c.list);
    }
}

TEST_F(WrapperFake, AdvertThreadStoresTextsAndDropsEmptyPictures)
{
    gCSName = "店";
    const QByteArray gif(3000, 'G');
    // The handler checks that the shop name goes as the first parameter. It returns three groups
    // of text, link and picture, with padded values to show trimming and an empty and a small
    // picture for the removal rules.
    srv.on("SERVER_GET_ADVER", [gif](const FakeRequest &r) {
        EXPECT_EQ(r.params.at(0).toString(), "店");
        return FakeReply::ok({}, tavrin::test::resultSet(
                                     {{"FVALUE_1", "text"}, {"FHyperlink_1", "text"}, {"FPHOTO_1", "blob"},
                                      {"FVALUE_2", "text"}, {"FHyperlink_2", "text"}, {"FPHOTO_2", "blob"},
                                      {"FVALUE_150X80", "text"}, {"FHyperlink_150X80", "text"}, {"FPHOTO_150X80", "blob"}},
                                     {QJsonArray{" 一 ", "http://a/1", tavrin::test::b64(gif), "二", "http://a/2",
                                                 tavrin::test::b64(QByteArray()), "三", " http://a/3 ",
                                                 tavrin::test::b64(QByteArray(100, 'p'))}}));
    });
    std::atomic<bool> done{false};
    // The fetch runs in the background and calls the callback when it has finished. The wait polls
    // until then.
    SNAP_ADVER_INFORMATEION([&] { done = true; });
    ASSERT_TRUE(TAVRIN_WAIT(done.load()));
    EXPECT_EQ(gAdvValue1.get(), "一");
    EXPECT_EQ(gAdvLink2.get(), "http://a/2");
    EXPECT_EQ(gAdvLink150X80.get(), "http://a/3");
    EXPECT_EQ(readAll(advertPicturePath(1)), gif);
    // The 100-byte picture rounds to 0 KB, as in the download test, and is removed like the empty
    // one.
    EXPECT_FALSE(QFile::exists(advertPicturePath(2)));   // empty: written, then removed
    EXPECT_FALSE(QFile::exists(advertPicturePath(3)));   // 100 bytes: 0 kilobytes
}

TEST_F(WrapperFake, TokenTimerIntervalZeroStopsIt)
{
    // The timer starts out stopped, with an interval of 300000 ms.
    EXPECT_FALSE(frmData->TWX_GETTOKEN->isActive());
    EXPECT_EQ(frmData->TWX_GETTOKEN->interval(), 300000);
    std::atomic<int> ticks{0};
    // The fetcher counts ticks, so the wait can see the timer firing after startTokenTimer.
    frmData->setTokenFetcher([&] { ++ticks; });
    frmData->startTokenTimer(1);
    ASSERT_TRUE(TAVRIN_WAIT(ticks.load() > 0));
    // Re-timed from a background thread: handed to the main thread.
    QThread *t = QThread::create([] { frmData->setTokenTimerInterval(0); });
    t->start();
    t->wait();
    delete t;
    ASSERT_TRUE(TAVRIN_WAIT(!frmData->TWX_GETTOKEN->isActive()));
}

} // namespace

// The connection's lock covers its address only: a call of the window thread goes through while a
// call of a background thread (a notice) still waits for its server.
TEST_F(WrapperFake, ABackgroundCallNeverHoldsUpACallOfTheWindowThread)
{
    std::mutex lock;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> slowArrived{false}, slowAnswered{false};
    // The slow handler blocks until released, or for at most ten seconds. Meanwhile the background
    // statement stays outstanding.
    srv.on("DATASRV_SET_SIMPLEVALUE", [&](const FakeRequest &) {
        slowArrived = true;
        std::unique_lock<std::mutex> l(lock);
        cv.wait_for(l, std::chrono::seconds(10), [&] { return release; });
        slowAnswered = true;
        return FakeReply::ok({""}, true);
    });
    srv.on("DATASRV_GET_RECORDCOUNT", [](const FakeRequest &) { return FakeReply::ok({}, 3); });
    // The notice thread's statement blocks in the slow handler until release is set.
    std::thread notice([] {
        QString hint;
        DATASRV_ExecSQL("update wx_POSTMSGRecord set FState=1", hint);
    });
    // Waits until the slow request has reached the server, so the count call below really overlaps
    // it.
    ASSERT_TRUE(TAVRIN_WAIT(slowArrived.load()));
    int n = -1;
    EXPECT_TRUE(DATASRV_GetRecordCount("select 1", n));
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(slowAnswered.load());   // the search did not wait for the notice
    // The connection still counts as connected while the background call is outstanding.
    EXPECT_TRUE(frmData->DS_DATA_SQLCONN.connected());
    {
        // release is set under the same mutex the waiting handler uses, so the wake-up cannot be
        // missed.
        std::lock_guard<std::mutex> l(lock);
        release = true;
    }
    cv.notify_all();
    notice.join();
    // Once the slow call has been answered and the thread joined, the connection no longer reports
    // connected.
    EXPECT_FALSE(frmData->DS_DATA_SQLCONN.connected());
}
