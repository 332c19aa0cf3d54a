// The start-up loader, the permission check, the operation log and the address refresh on the real
// path: the cloud servers on loopback with a fresh copy of the data set per test.
#include "Rpc.h"
#include "common/BillKinds.h"
#include "common/CtrlAddressRefresh.h"
#include "common/Messages.h"
#include "common/Settings.h"
#include "common/uniLoader.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/ui/RequirePermission.h"
#include "common/uniReachability.h"
#include "platform/IcmpEcho.h"
#include "server/DataSet.h"
#include "server/Des.h"
#include "server/WriteThreads.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "support/CloudFixture.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QQueue>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::test::CloudTest;

namespace {

using msg::kReadFailed;
using msg::kNoPermission;

// Runs a batch and records the server's hint on failure through EXPECT. The result is returned so
// callers can ASSERT on it and stop early.
bool exec(const QString &sql)
{
    QString hint;
    const bool ok = DATASRV_ExecBatch(sql, hint);
    EXPECT_TRUE(ok) << hint.toStdString();
    return ok;
}

// A failed open is recorded, but an inactive dataset is still returned, so the caller's checks
// fail instead of crashing.
DataSet rows(const QString &sql)
{
    DataSet ds;
    EXPECT_TRUE(DATASRV_OpenDataSet(sql, ds)) << sql.toStdString();
    return ds;
}

// The port is closed again before it is returned, so a connection to it is refused.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

// Points TAVRIN_HOME (and so setting.ini) at a folder of the test's own.
class HomeGuard {
public:
    // The guard records whether the variable was set and its value. That lets the destructor
    // restore an unset variable as unset, and a set one to its earlier value.
    HomeGuard()
    {
        m_had = qEnvironmentVariableIsSet("TAVRIN_HOME");
        m_saved = qgetenv("TAVRIN_HOME");
        qputenv("TAVRIN_HOME", m_dir.path().toUtf8());
    }
    ~HomeGuard()
    {
        if (m_had)
            qputenv("TAVRIN_HOME", m_saved);
        else
            qunsetenv("TAVRIN_HOME");
    }

private:
    // Members are destroyed after the destructor body, so the folder is removed only once the
    // variable points away from it.
    QTemporaryDir m_dir;
    bool m_had = false;
    QByteArray m_saved;
};

} // namespace

// ---- Start-up loader ---------------------------------------------------------------------------

TEST_F(CloudTest, LoaderReadsTheSeededParametersKindsAndServerDate)
{
    // A subfolder that does not exist yet, so the loader must create the five folders checked
    // further down.
    gSysParas.set(SysPara::ExePath, exePath() + QStringLiteral("fresh/"));
    EXPECT_TRUE(LoadSysParas());
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();

    // Every seeded key reaches its field, crosswise keys included.
    struct Expect {
        SysPara field;
        const char *value;
    } seeded[] = {
        {SysPara::qtyround, "#0.00"},           {SysPara::priceround, "#0.00"},
        {SysPara::jineround, "#0.00"},          {SysPara::CUSTOMERID, "999999"},
        {SysPara::tiaomaweishu, "3"},           {SysPara::tiaomastart, "1"},
        {SysPara::AutoNewBill, "0"},            {SysPara::AutoGetSaveFHPrice, "1"},
        {SysPara::FHPriceSource, "零售价"},     {SysPara::DefRowCount, "11"},
        {SysPara::BILLNOSTYLE, "6"},            {SysPara::BILLNODECIMAL, "4"},
        {SysPara::GuigeToQtyFM, "1"},           {SysPara::TUIDAOSUANFA, "0"},
        {SysPara::BEGINBILLNO, "0"},            {SysPara::TIAOMAINPUTQTY, "1"},
        {SysPara::SMS_ACCOUNT, ""},             {SysPara::CON_LOWESTPRICE, "0"},
        {SysPara::AutoGetSaveJHPrice, "1"},     {SysPara::USECP_PYM, "1"},
        {SysPara::MAINFORM_TITLE_COLOR, "clWhite"}, {SysPara::ENTERTOCOLUMN, "拼音码列"},
        {SysPara::MATERIALTOCOLUMN, "数量列"},  {SysPara::CP_COLWIDTH_NAME, "200"},
        {SysPara::P_MAIN_ONE_HEIGHT, "135"},    {SysPara::P_MAIN_ONE_WIDTH, "120"},
        {SysPara::CON_CUSTOMER_TYPE, "0"},      {SysPara::ADDBILLDATE, "0"},
        {SysPara::DOWNLOADZILIAO, "0"},         {SysPara::IFJIFENGUANLI, "0"},
        {SysPara::HOWMUCHJIFEN, "10"},          {SysPara::JIFENSTYLE, "1"},
        {SysPara::RIZHISTAYDAYS, "30"},         {SysPara::IFSHOWRIGHTPANEL, "1"},
        {SysPara::JINGYINGFANGSHI, "批发"},     {SysPara::HANGYEFANWEI, "商品贸易"},
        {SysPara::zhekoulvround, "0.000000"},
    };
    // The raw stored text is compared, so values must match exactly, including decimals and
    // blanks.
    for (const Expect &e : seeded)
        EXPECT_EQ(gSysParas.text(e.field), QString::fromUtf8(e.value)) << e.value;
    EXPECT_EQ(gSysParas.WX_SWITCH.get(), "0");
    // The empty update location stays empty: there is no built-in one.
    EXPECT_TRUE(gSysParas.UPDATEINF4VIP().isEmpty());

    // Every key of the loader has its seed row, so the settings windows can update each one.
    int missing = -1;
    ASSERT_TRUE(DATASRV_GetRecordCount(QStringLiteral("select fname from pisysparameter"), missing));
    // The table holds at least as many rows as the loader has keys. The loop below then checks
    // each key for exactly one row, since duplicates would fail there.
    EXPECT_GE(missing, SysParaKeys().size());
    for (const SysParaKey &k : SysParaKeys()) {
        int n = 0;
        ASSERT_TRUE(DATASRV_GetRecordCount(QStringLiteral("select fname from pisysparameter where fname='%1'")
                                               .arg(QString::fromUtf8(k.key)),
                                           n));
        EXPECT_EQ(n, 1) << k.key;
    }

    // The seven document kinds.
    EXPECT_FALSE(gBillParas.BillPrefix_ss.isEmpty());
    // Each pointer names one prefix, name, statement, table or id field that the loader must have
    // filled.
    for (const QString *f : {&gBillParas.BillPrefix_sd, &gBillParas.BillPrefix_sk, &gBillParas.BillPrefix_fs,
                             &gBillParas.BillPrefix_fz, &gBillParas.BillPrefix_cg, &gBillParas.BillPrefix_fk,
                             &gBillParas.BillName_ss, &gBillParas.BillSQL_ss, &gBillParas.BillTB_ss,
                             &gBillParas.BillIID_ss, &gBillParas.BillSQL_fz})
        EXPECT_FALSE(f->isEmpty());
    EXPECT_TRUE(gBillParas.BillSQL_ss.contains(QLatin1String("where"), Qt::CaseInsensitive));
    // The shipped kinds keep their numbers where the table of document kinds says.
    for (const BillKindInfo &k : BillKinds()) {
        EXPECT_EQ(k.nameIn(gBillParas).isEmpty(), false) << k.kind;
        EXPECT_EQ(QString(gBillParas.*k.numberTable).toLower(), k.headTable.toLower()) << k.kind;
        EXPECT_EQ(QString(gBillParas.*k.numberId).toLower(), k.idField.toLower()) << k.kind;
    }

    // Folders, placeholders, date, lists.
    for (const char *sub : {"adv", "images", "resource", "showtemplate", "printtemplate"})
        EXPECT_TRUE(QDir(gSysParas.ExePath() + QString::fromLatin1(sub)).exists()) << sub;
    // The six caches exist but only as inactive placeholders until their data is loaded.
    for (DataSet *cache : {gProductCache, gProductClassCache, gCSCache, gCSClassCache, gEmployeeCache,
                           gEmployeeClassCache}) {
        ASSERT_NE(cache, nullptr);
        EXPECT_FALSE(cache->isActive());
        EXPECT_TRUE(IsCachePlaceholder(cache));
    }
    QString today;
    // The loader's date must equal the server's own date(), not a date computed on the client.
    ASSERT_TRUE(DATASRV_GetValue(QStringLiteral("select date()"), today));
    EXPECT_EQ(gServerDate.date().toString(QStringLiteral("yyyy-MM-dd")), today);
    EXPECT_TRUE(gPrintParamNames.isEmpty());
    EXPECT_FALSE(gRestartApp);

    // Company print fields, in the order of the columns; a second call appends again.
    ASSERT_TRUE(exec(QStringLiteral("update cqcompanyinfo set FCPhone='0571-1234' where FItemID=1")));
    LoadCompanyPrintParams();
    EXPECT_EQ(gPrintParamNames, QStringList({"打印公司名称", "打印公司地址", "打印公司联系方式"}));
    EXPECT_EQ(gPrintParamValues, QStringList({shopName(), "测试地址", "0571-1234"}));
    LoadCompanyPrintParams();
    EXPECT_EQ(gPrintParamNames.size(), 6);
}

TEST_F(CloudTest, LoaderFallsBackToDefaultsForMissingAndOddRows)
{
    // The rows cover a key with a trailing blank, which no longer matches its name, and padded,
    // zero and non-numeric values. The company row is deleted.
    ASSERT_TRUE(exec(QStringLiteral("delete from pisysparameter\r\n"
                                    "insert into pisysparameter(fname,fparameter) values('数量精度 ','0.000')\r\n"
                                    "insert into pisysparameter(fname,fparameter) values('单价精度',' 0.00 ')\r\n"
                                    "insert into pisysparameter(fname,fparameter) values('积分多少元可积一分','0')\r\n"
                                    "insert into pisysparameter(fname,fparameter) values('操作日志保留天数','abc')\r\n"
                                    "delete from cqcompanyinfo")));
    LoadSysParas();
    EXPECT_EQ(ui.count(), 0);
    // The unmatched key is treated as missing, and for this key that gives an empty text, like
    // BILLNOSTYLE. The padded value is trimmed, the zero is replaced by 1, and "abc" gives 30. The
    // missing customer id takes its default.
    EXPECT_EQ(gSysParas.qtyround(), "");
    EXPECT_EQ(gSysParas.priceround(), "0.00");
    EXPECT_EQ(gSysParas.HOWMUCHJIFEN(), "1");
    EXPECT_EQ(gSysParas.RIZHISTAYDAYS(), "30");
    EXPECT_EQ(gSysParas.CUSTOMERID(), "999999");
    EXPECT_EQ(gSysParas.BILLNOSTYLE(), "");
    EXPECT_EQ(gSysParas.WX_SWITCH.get(), "0");
    // No company row: no print fields, no message.
    LoadCompanyPrintParams();
    EXPECT_TRUE(gPrintParamNames.isEmpty());
    EXPECT_EQ(ui.count(), 0);
}

TEST_F(CloudTest, LoaderReportsAFailedReadAndGoesOnWithDefaults)
{
    // Pointing the data server at a closed port makes every read fail.
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(closedPort()));
    EXPECT_FALSE(LoadSysParas());   // the main window tells the user
    EXPECT_EQ(ui.count(), 0);
    EXPECT_EQ(gSysParas.CUSTOMERID(), "999999");
    EXPECT_EQ(gSysParas.RIZHISTAYDAYS(), "30");
    EXPECT_TRUE(gBillParas.BillPrefix_ss.isEmpty());
    // New documents still get a date.
    EXPECT_EQ(gServerDate.date(), QDate::currentDate());
    EXPECT_EQ(gSysParas.zhekoulvround(), "0.000000");
}

// ---- Permission check --------------------------------------------------------------------------

TEST_F(CloudTest, PermissionCodesOfAnOrdinaryUserAndOfAnAdministrator)
{
    // User 2 holds a right and a restriction, and user 3 holds another right plus the row for code
    // 0. CR LF separates the batch statements.
    ASSERT_TRUE(exec(QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(2,110210)\r\n"
                                    "insert into cq_UserPermission(FUserID,FPermissionID) values(2,110242)\r\n"
                                    "insert into cq_UserPermission(FUserID,FPermissionID) values(3,110212)\r\n"
                                    "insert into cq_UserPermission(FUserID,FPermissionID) values(3,0)")));
    // For rights, true means allowed. For restrictions, true means the restriction applies. An
    // administrator flag only counts when it is exactly "1".
    struct Case {
        const char *user, *admin;
        int code, kind;
        bool expected;
    } cases[] = {
        {"2", "0", 110210, PermRight, true},          // held right
        {"2", "0", 110212, PermRight, false},         // another user's right
        {"2", "0", 0, PermRight, false},              // code 0 without its row
        {"3", "0", 0, PermRight, true},               // ... and with it
        {"2", "0", 110242, PermRestriction, true},    // prints only audited notes
        {"2", "0", 110240, PermRestriction, false},   // may reverse any audit
        {"2", "1 ", 110212, PermRight, false},        // "1 " is no administrator
        {"2", "1", 110212, PermRight, true},          // an administrator passes every right
        {"2", "1", 0, PermRight, true},
        {"2", "1", 110242, PermRestriction, false},   // and is bound by no restriction
    };
    for (const Case &c : cases) {
        gUserID = QString::fromLatin1(c.user);
        gIfAdmin = QString::fromLatin1(c.admin);
        EXPECT_EQ(CheckPermission(c.code, c.kind), c.expected)
            << "user " << c.user << " admin '" << c.admin << "' code " << c.code << " kind " << c.kind;
    }

    // The service says why not; the window shows it with the account's caption.
    gUserID = "2";
    gIfAdmin = "0";
    gMsgCaption = "测试商店提示";
    // PermissionRefusal returns an empty text when allowed and the no-permission text otherwise,
    // without showing anything. RequirePermission shows that text under gMsgCaption.
    EXPECT_EQ(PermissionRefusal(110210), "");
    EXPECT_EQ(PermissionRefusal(110212), kNoPermission);
    EXPECT_EQ(ui.count(), 0);
    EXPECT_TRUE(RequirePermission(110210));
    EXPECT_EQ(ui.count(), 0);
    EXPECT_FALSE(RequirePermission(110212));
    EXPECT_EQ(ui.lastText(), kNoPermission);
    EXPECT_EQ(ui.last().caption, "测试商店提示");
}

TEST_F(CloudTest, PermissionReadFailureRefuses)
{
    ASSERT_TRUE(exec(QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(2,110210)")));
    gUserID = "2";
    gIfAdmin = "0";
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(closedPort()));
    // When the read fails, a right is refused and a restriction counts as applying, so both
    // answers refuse.
    EXPECT_FALSE(CheckPermission(110210, PermRight));
    EXPECT_TRUE(CheckPermission(110242, PermRestriction));
    // The refusal text for a failed read is the read-failure message, not the no-permission one.
    EXPECT_EQ(PermissionRefusal(110210), kReadFailed);
}

// ---- Operation log -----------------------------------------------------------------------------

TEST_F(CloudTest, LogRowsKeepQuotesAndLineBreaks)
{
    const QString module = QStringLiteral("客户 \"甲\" 资料");
    const QString memo = QStringLiteral("第一行\r\n第二行 'x' \"y\"");
    // Module and operation are trimmed before storing. The memo keeps its line break and both
    // quote kinds, which the row checks below confirm.
    AddOperationLog(QStringLiteral("  ") + module + QStringLiteral(" "), QStringLiteral(" 删除 "), memo);
    // The entry is deferred until flushed, and the flush hands it to a write thread. Only idle
    // write threads guarantee the row exists.
    FlushDeferredOperationLog();
    ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));   // log rows go on a write thread

    // A log statement inside a batch travels with the change it records.
    const QString batch = QStringLiteral("update cqcompanyinfo set FCFax='1' where FItemID=1\r\n")
        + BuildOperationLogSQL(QStringLiteral("发货单"), QStringLiteral("保存"), QStringLiteral("XS0001\r\n备注"));
    ASSERT_TRUE(exec(batch));

    // Ordering by item id puts the AddOperationLog row first and the batch row second.
    DataSet log = rows(QStringLiteral("select FUserName,FModule,FOperation,FDeviceName,FDeviceIP,FMemo,FDateTime "
                                      "from piOperation order by FItemID"));
    ASSERT_EQ(log.recordCount(), 2);
    log.first();
    EXPECT_EQ(log.text("FUserName"), gUserName);
    EXPECT_EQ(log.text("FModule"), module);
    EXPECT_EQ(log.text("FOperation"), "删除");
    EXPECT_EQ(log.text("FDeviceName"), "TESTPC");
    EXPECT_EQ(log.text("FDeviceIP"), "127.0.0.1");
    EXPECT_EQ(log.text("FMemo"), memo);
    // Only the date part is compared, so the time of day cannot make the test fail.
    EXPECT_EQ(log.text("FDateTime").left(10), QDate::currentDate().toString("yyyy-MM-dd"));
    log.next();
    EXPECT_EQ(log.text("FMemo"), "XS0001\r\n备注");

    // With the special flag nothing is written.
    gSpecialFlag = true;
    AddOperationLog(QStringLiteral("m"), QStringLiteral("o"), QStringLiteral("x"));
    FlushDeferredOperationLog();
    ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));   // log rows go on a write thread
    // Still two rows, so with the flag set nothing was added.
    int n = 0;
    ASSERT_TRUE(DATASRV_GetRecordCount(QStringLiteral("select FItemID from piOperation"), n));
    EXPECT_EQ(n, 2);
}

TEST_F(CloudTest, PurgeKeepsTheRetentionWindow)
{
    ASSERT_TRUE(exec(QStringLiteral(
        "insert into piOperation(FDateTime,FMemo) values('2016-12-19 23:59:59','old')\r\n"
        "insert into piOperation(FDateTime,FMemo) values('2016-12-20','cut-off day, date only')\r\n"
        "insert into piOperation(FDateTime,FMemo) values('2016-12-20 08:00:00','cut-off day, with time')\r\n"
        "insert into piOperation(FDateTime,FMemo) values('2017-01-19 09:00:00','today')")));
    // The purge counts its retention from this server date, not from the client's clock.
    gServerDate = QDate(2017, 1, 19).startOfDay();
    struct Case {
        const char *days;
        int left;
    } cases[] = {
        {"abc", 2},   // no integer: 30 days, cut-off 2016-12-20
        {"30", 2},
        {"1", 1},     // cut-off 2017-01-18: only today's row stays
    };
    // Each purge runs on the rows the previous pass left. The expected counts fix how rows dated
    // on the cut-off day are treated, so changing the date comparison changes them.
    for (const Case &c : cases) {
        gSysParas.set(SysPara::RIZHISTAYDAYS, QString::fromLatin1(c.days));
        DeleteOldOperationLog();
        ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));   // the purge goes on a write thread
        int n = 0;
        ASSERT_TRUE(DATASRV_GetRecordCount(QStringLiteral("select FItemID from piOperation"), n));
        EXPECT_EQ(n, c.left) << c.days;
    }
    // The "1" pass leaves only the row dated on the server date itself.
    EXPECT_EQ(rows(QStringLiteral("select FMemo from piOperation")).text("FMemo"), "today");
}

// ---- Echo bound to the session ------------------------------------------------------------------

namespace {
// Records the fallback endpoint it was given and always reports no answer.
class RecordingPinger : public platform::Pinger {
public:
    platform::TcpEndpoint fallback;
    bool ping(const QString &, int, const platform::TcpEndpoint &f) override
    {
        fallback = f;
        return false;
    }
};
} // namespace

TEST_F(CloudTest, EchoFallsBackToTheControlServer)
{
    auto fake = std::make_shared<RecordingPinger>();
    platform::setPinger(fake);
    setCtrlAddress(QStringLiteral("10.9.8.7"), QStringLiteral("56280"));
    // PingIP takes the fallback from the session's control address and turns the port text into a
    // number.
    EXPECT_FALSE(PingIP(QStringLiteral("10.9.8.6"), 1000));
    EXPECT_EQ(fake->fallback.host, "10.9.8.7");
    EXPECT_EQ(fake->fallback.port, 56280);
    platform::setPinger(nullptr);

    // The real pinger without ICMP: the control server of the session answers for the echo.
    platform::setPinger(std::make_shared<platform::SystemPinger>(false));
    setCtrlAddress(QStringLiteral("127.0.0.1"), QString::number(ports().control));
    EXPECT_TRUE(PingIP(QStringLiteral("127.0.0.1"), 1000));
    setCtrlAddress(QStringLiteral("127.0.0.1"), QString::number(closedPort()));
    EXPECT_FALSE(PingIP(QStringLiteral("127.0.0.1"), 1000));
    platform::setPinger(nullptr);
}

// ---- Address refresh ---------------------------------------------------------------------------

namespace {

// A local address server whose replies the test scripts: each call takes the next reply.
class ScriptedAddressServer {
public:
    using Reply = std::array<QString, 3>;
    // Every call records its first argument as the login type and takes the next queued reply. An
    // empty queue throws a 500 error, which the refresh reports as CallFailed.
    ScriptedAddressServer() : m_server(QStringLiteral("TUSERVER_ServerMethods"))
    {
        m_server.add(QStringLiteral("ZELMOR_GET_CTRL_SERVER"), [this](const cloud::RpcRequest &req) {
            QMutexLocker l(&m_lock);
            m_loginTypes << req.args.text(0);
            if (m_replies.isEmpty())
                throw cloud::RpcError(500, QStringLiteral("no reply scripted"));
            const Reply r = m_replies.dequeue();
            cloud::RpcReply out;
            out.outs = QJsonArray{r[0], r[1], r[2]};
            out.result = QJsonValue(QJsonValue::Null);
            return out;
        });
        QString error;
        // Port 0 lets the system choose a port, which port() reports for the refresh to use.
        EXPECT_TRUE(m_server.bind(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
        m_server.listen();
    }
    ~ScriptedAddressServer() { m_server.stop(); }
    // The reply queue and the recorded login types are shared with the handler, so both are
    // accessed under m_lock.
    void push(const Reply &r)
    {
        QMutexLocker l(&m_lock);
        m_replies.enqueue(r);
    }
    QStringList loginTypes()
    {
        QMutexLocker l(&m_lock);
        // A copy is returned under the lock, so the caller never reads a list the handler is
        // changing.
        return m_loginTypes;
    }
    int port() const { return m_server.port(); }

private:
    cloud::RpcServer m_server;
    QMutex m_lock;
    QQueue<Reply> m_replies;
    QStringList m_loginTypes;
};

// Encrypts each of the three values to hex, the form the refresh expects to receive.
ScriptedAddressServer::Reply enciphered(const QString &host, const QString &port, const QString &ping)
{
    return {DesEncryptToHex(host), DesEncryptToHex(port), DesEncryptToHex(ping)};
}

QByteArray settingsBytes()
{
    // The whole file is read as raw bytes, so any change at all to the settings shows up.
    QFile f(SettingsFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kSection = QString::fromLatin1(ini::CTRLSERVER);

// Writes a known old address both to the settings file, partly encrypted, and to memory. The
// bad-reply checks can then show that neither one changed.
void writeOldAddress()
{
    ASSERT_TRUE(WriteSetting(kSection, QStringLiteral("CSNAME"), QStringLiteral("某商店")));
    ASSERT_TRUE(WriteCipherSetting(kSection, QString::fromLatin1(ini::CTRLHOME), QStringLiteral("192.0.2.10")));
    ASSERT_TRUE(WriteCipherSetting(kSection, QString::fromLatin1(ini::CTRLPORT), QStringLiteral("56280")));
    ASSERT_TRUE(WriteCipherSetting(kSection, QString::fromLatin1(ini::GNIPFVRS), QStringLiteral("192.0.2.11")));
    setCtrlAddress(QStringLiteral("192.0.2.10"), QStringLiteral("56280"));
}

} // namespace

TEST_F(CloudTest, AddressRefreshFromTheCloudStoresTheNewAddress)
{
    HomeGuard home;
    writeOldAddress();
    // The fixture's address server replies with the loopback control port, which the refresh
    // stores and also makes current.
    EXPECT_EQ(RefreshCtrlServerAddress(), CtrlRefreshResult::Stored);
    const HostPort now = ctrlAddress();
    EXPECT_EQ(now.host, "127.0.0.1");
    EXPECT_EQ(now.port, QString::number(ports().control));
    // Stored as received (cipher hex), other keys untouched.
    EXPECT_EQ(ReadSetting(kSection, QString::fromLatin1(ini::CTRLHOME)), DesEncryptToHex(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(ReadCipherSetting(kSection, QString::fromLatin1(ini::CTRLPORT), QString()),
              QString::number(ports().control));
    EXPECT_EQ(ReadSetting(kSection, QStringLiteral("CSNAME")), "某商店");
    EXPECT_EQ(gCtrlSrvIPHex.get(), DesEncryptToHex(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(ui.count(), 0);
}

TEST_F(CloudTest, AddressRefreshKeepsTheOldAddressOnABadReply)
{
    HomeGuard home;
    ScriptedAddressServer server;
    frmData->setAddressServerAddress(QStringLiteral("127.0.0.1"), QString::number(server.port()));
    writeOldAddress();
    const QByteArray before = settingsBytes();
    ASSERT_FALSE(before.isEmpty());

    struct Case {
        const char *what;
        ScriptedAddressServer::Reply reply;
        CtrlRefreshResult expected;
    } cases[] = {
        {"garbage", {"<html>502 Bad Gateway</html>", "zz", "not hex"}, CtrlRefreshResult::BadReply},
        {"one empty", {DesEncryptToHex("10.1.2.3"), "", DesEncryptToHex("10.1.2.4")}, CtrlRefreshResult::EmptyReply},
        {"port no number", enciphered("10.1.2.3", "abc", "10.1.2.4"), CtrlRefreshResult::BadReply},
        {"port out of range", enciphered("10.1.2.3", "70000", "10.1.2.4"), CtrlRefreshResult::BadReply},
        {"blank host", enciphered("  ", "5555", "10.1.2.4"), CtrlRefreshResult::BadReply},
    };
    for (const Case &c : cases) {
        server.push(c.reply);
        EXPECT_EQ(RefreshCtrlServerAddress(), c.expected) << c.what;
        // Each bad reply leaves the settings file byte for byte the same, and the in-memory
        // address unchanged.
        EXPECT_EQ(settingsBytes(), before) << c.what;
        EXPECT_EQ(ctrlAddress().host, "192.0.2.10") << c.what;
        EXPECT_EQ(ctrlAddress().port, "56280") << c.what;
    }
    // An error reply and an unreachable server change nothing either.
    EXPECT_EQ(RefreshCtrlServerAddress(), CtrlRefreshResult::CallFailed);
    frmData->setAddressServerAddress(QStringLiteral("127.0.0.1"), QString::number(closedPort()));
    EXPECT_EQ(RefreshCtrlServerAddress(), CtrlRefreshResult::Unreachable);
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_EQ(ctrlAddress().host, "192.0.2.10");
    EXPECT_EQ(ui.count(), 0);
    // Every request, bad replies included, sent the same login type.
    for (const QString &t : server.loginTypes())
        EXPECT_EQ(t, QString::fromLatin1(kCtrlAddressLoginType));
}

TEST_F(CloudTest, AddressRefreshesInARowEndWithTheLastReply)
{
    HomeGuard home;
    ScriptedAddressServer server;
    frmData->setAddressServerAddress(QStringLiteral("127.0.0.1"), QString::number(server.port()));
    writeOldAddress();
    server.push(enciphered("10.1.1.1", "1111", "10.1.1.9"));
    server.push(enciphered("10.2.2.2", "2222", "10.2.2.9"));
    // Both refreshes run in the background. The wait covers both, and the two requests recorded
    // show that each took one reply.
    HZ_GETCTRLSRVINFO();
    HZ_GETCTRLSRVINFO();
    ASSERT_TRUE(WaitForCtrlAddressRefresh(10000));
    EXPECT_EQ(server.loginTypes().size(), 2);
    EXPECT_EQ(ctrlAddress().host, "10.2.2.2");
    EXPECT_EQ(ctrlAddress().port, "2222");
    // ReadCipherSetting decrypts, so the plain values of the second reply show the last refresh
    // won.
    EXPECT_EQ(ReadCipherSetting(kSection, QString::fromLatin1(ini::CTRLHOME), QString()), "10.2.2.2");
    EXPECT_EQ(ReadCipherSetting(kSection, QString::fromLatin1(ini::CTRLPORT), QString()), "2222");
    EXPECT_EQ(ReadCipherSetting(kSection, QString::fromLatin1(ini::GNIPFVRS), QString()), "10.2.2.9");
    EXPECT_EQ(ReadSetting(kSection, QStringLiteral("CSNAME")), "某商店");
}
