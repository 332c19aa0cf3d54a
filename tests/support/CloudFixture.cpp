/*
 * Gives the test program one cloud host and the per-test state built around it.
 * CloudEnvironment::ensureStarted starts the host the first time it is needed and remembers a
 * failure. CloudTest::SetUp copies the base data set for each test, rebuilds the session globals
 * and the data module, and logs in through the same wrapper the client uses. StoreLimitsScope
 * edits the live store's limits through the host's implementation object and can install a fake
 * free-space probe, then restores both when the scope ends.
 */
#include "support/CloudFixture.h"
#include "support/FixtureCalls.h"
#include "CloudHostImpl.h"
#include "server/Des.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QDir>
#include <atomic>
#include <sqlite3.h>

namespace tavrin::test {

namespace {
// Reaches the store behind the shared host, so ensureStarted must have succeeded first; host()
// dereferences the host without checking it.
tavrin::cloud::DataSetStore &testStore() { return CloudEnvironment::instance().host().impl().store; }
} // namespace

StoreLimitsScope::StoreLimitsScope(const Limits &changed)
{
    // Saves the two fields this scope may change, so the destructor can restore them; every other
    // limit stays as the store has it.
    tavrin::cloud::DataSetStore::Limits l = testStore().limits();
    m_shopBytes = l.shopBytes;
    m_diskReserveBytes = l.diskReserveBytes;
    if (changed.shopBytes >= 0)
        l.shopBytes = changed.shopBytes;
    // Checked after shopBytes, so shopFull wins when both are set: the quota becomes the session
    // shop's present usage, which leaves it no room to grow.
    if (changed.shopFull)
        l.shopBytes = testStore().shopUsage(tavrin::cloud::DataSetStore::shopOf(tavrin::gDBName));
    if (changed.diskAtReserve || changed.diskFull || changed.diskFreeSixteenths >= 0) {
        // The reserve is fixed at 64 MiB, so a sixteenth is 4 MiB: diskFreeSixteenths 2 reports 8
        // MiB free, diskFull 16 MiB and diskAtReserve the full 64 MiB. A sixteenths count beats
        // diskFull, which beats diskAtReserve.
        constexpr qint64 reserve = 64LL << 20;
        l.diskReserveBytes = reserve;
        *m_free = changed.diskFreeSixteenths >= 0 ? reserve / 16 * changed.diskFreeSixteenths
                  : changed.diskFull                ? reserve / 4
                                                    : reserve;
        // The probe holds its own copy of the shared pointer, so setDiskFreeSixteenths changes
        // what later probes read, and the counter stays alive as long as the store keeps the
        // probe.
        testStore().tempDisk().setFreeSpaceProbe([free = m_free] { return free->load(); });
        m_probed = true;
    }
    testStore().setLimits(l);
}

// Uses the constructor's arithmetic; it has an effect only when the constructor installed the
// probe, since nothing else reads the counter.
void StoreLimitsScope::setDiskFreeSixteenths(int sixteenths) { *m_free = (64LL << 20) / 16 * sixteenths; }

void forgetSignUpRooms() { testStore().forgetSignUpRooms(); }

StoreLimitsScope::~StoreLimitsScope()
{
    // Reads the limits again and restores only the two saved fields, so other limits changed
    // during the scope are kept.
    tavrin::cloud::DataSetStore::Limits l = testStore().limits();
    l.shopBytes = m_shopBytes;
    l.diskReserveBytes = m_diskReserveBytes;
    testStore().setLimits(l);
    // Removes the probe only when this scope installed one.
    if (m_probed)
        testStore().tempDisk().setFreeSpaceProbe({});
}

CloudEnvironment &CloudEnvironment::instance()
{
    // Owned by GoogleTest once registered (test_main registers it).
    static CloudEnvironment *env = new CloudEnvironment;
    return *env;
}

bool CloudEnvironment::ensureStarted(QString *error)
{
    // A running host is reused by every test; a stopped host is replaced below by a new one in a
    // new temporary folder.
    if (m_host && m_host->running())
        return true;
    // A failed start is remembered, so each later test fails at once with the same reason instead
    // of starting again.
    if (m_failed) {
        if (error)
            *error = m_error;
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    tavrin::cloud::CloudOptions o;
    o.dataDir = m_dir->path();
    o.host = QStringLiteral("127.0.0.1");
    // These tests log in wrongly, ask for mailed codes and sign shops up on purpose; the throttling
    // of guesses and sign-ups has tests of their own, on hosts of their own.
    o.limits.accountFreeTries = o.limits.peerFreeTries = 100000;
    o.limits.accountLockoutTries = o.limits.peerLockoutTries = 1000000;
    o.limits.resetMailsPerHour = 1000;
    o.limits.signupsPerAddressHour = o.limits.signupsPerRangeHour = o.limits.signupsPerHour = 100000;
    o.limits.signupsPerWideRangeHour = 100000;
    // Port 0 lets the system pick free ports; the chosen ports are read back through ports().
    o.dataPort = o.controlPort = o.wechatPort = o.addressPort = 0;
    m_host = std::make_unique<tavrin::cloud::CloudHost>(o);
    QString err;
    // The base data set is created only after a good start; either failure sets m_failed with a
    // prefix naming the step that broke.
    if (!m_host->start(&err)) {
        m_failed = true;
        m_error = QStringLiteral("cloud host did not start: ") + err;
    } else if (!m_host->createDataSet(baseDataSet(), CloudTest::superUser(), CloudTest::passwordHex(),
                                      CloudTest::shopName(), QStringLiteral("测试地址"),
                                      QStringLiteral("shop@example.com"), &err)) {
        m_failed = true;
        m_error = QStringLiteral("base data set not created: ") + err;
    }
    if (m_failed && error)
        *error = m_error;
    return !m_failed;
}

void CloudEnvironment::TearDown()
{
    // The host is stopped and released before the temporary folder holding its data sets is
    // removed.
    if (m_host)
        m_host->stop();
    m_host.reset();
    m_dir.reset();
}

tavrin::cloud::CloudHost &CloudEnvironment::host() { return *m_host; }
tavrin::cloud::CloudPorts CloudEnvironment::ports() const
{
    // Returns empty ports before the first start.
    return m_host ? m_host->ports() : tavrin::cloud::CloudPorts{};
}
QString CloudEnvironment::dataDir() const { return m_dir ? m_dir->path() : QString(); }

QString CloudTest::superUser() { return QStringLiteral("admin"); }
QString CloudTest::password() { return QStringLiteral("123456"); }
// Uses the one-argument DesEncryptToHex; loginSuperUser and loginToFreshCopy send this same text
// at login.
QString CloudTest::passwordHex() { return tavrin::DesEncryptToHex(password()); }
QString CloudTest::shopName() { return QStringLiteral("测试商店"); }

// Empty until SetUp has made the folder, and empty again after TearDown.
QString CloudTest::exePath() const { return m_exeDir ? m_exeDir->path() + QLatin1Char('/') : QString(); }

bool CloudEnvironment::loginToFreshCopy(const QString &name, QString *error)
{
    if (!ensureStarted(error) || !host().copyDataSet(baseDataSet(), name, true, error))
        return false;
    // The session globals point at the new copy before the login, so later wrapper calls reach
    // that copy.
    tavrin::gSqlDialect = 1;
    tavrin::gDBName = name;
    if (!tavrin::DATASRV_UserLogin(QStringLiteral("127.0.0.1"), QString::number(ports().data), 1, name,
                                   CloudTest::superUser(), CloudTest::passwordHex(), QStringLiteral("BENCH"),
                                   QStringLiteral("127.0.0.1"), false)
        || !tavrin::gUserLoginSuccess) {
        *error = QStringLiteral("data-set login failed");
        return false;
    }
    return true;
}

void CloudTest::SetUp()
{
    const FixtureCalls own;
    QString error;
    ASSERT_TRUE(CloudEnvironment::instance().ensureStarted(&error)) << error.toStdString();
    // The counter gives each test its own copy name (t1, t2, ...), even when tests run on several
    // threads.
    static std::atomic<int> counter{0};
    m_dataSet = QStringLiteral("t%1").arg(++counter);
    ASSERT_TRUE(cloud().copyDataSet(CloudEnvironment::baseDataSet(), m_dataSet, true, &error)) << error.toStdString();

    // A clean session and a fresh data module pointed at the servers.
    delete tavrin::frmData;
    // The old module is deleted and the session reset before the new module is made. The result of
    // new is not kept; the lines below reach the module through tavrin::frmData.
    tavrin::resetSessionState();
    new tavrin::TfrmData;
    const auto p = ports();
    const QString host = QStringLiteral("127.0.0.1");
    tavrin::frmData->setDataServerAddress(host, QString::number(p.data));
    tavrin::frmData->setCtrlServerAddress(host, QString::number(p.control));
    tavrin::frmData->setWeChatServerAddress(host, QString::number(p.wechat));
    tavrin::frmData->setAddressServerAddress(host, QString::number(p.address));
    tavrin::setCtrlAddress(host, QString::number(p.control));

    // Each test gets a fresh program folder with these subfolders, and ExePath names it with a
    // trailing slash.
    m_exeDir = std::make_unique<QTemporaryDir>();
    for (const char *sub : {"adv", "images", "showtemplate", "printtemplate", "resource"})
        QDir(m_exeDir->path()).mkpath(QString::fromLatin1(sub));
    tavrin::gSysParas.set(SysPara::ExePath, exePath());
    tavrin::gSysParas.set(SysPara::SoftName, QStringLiteral("Tavrin"));
    tavrin::gSysParas.set(SysPara::SimpName, QStringLiteral("Tavrin"));
    tavrin::gSysParas.set(SysPara::IN_VERSION, QStringLiteral("1.1"));
    tavrin::gSysParas.set(SysPara::DS_COMPUTERNAME, QStringLiteral("TESTPC"));
    tavrin::gSysParas.set(SysPara::DS_INTERNALIP, QStringLiteral("127.0.0.1"));
    tavrin::gSysParas.set(SysPara::DS_DRIVERSERIAL, QStringLiteral("12345678"));
    // loginSuperUser passes these globals to DATASRV_UserLogin, so they must be set before the
    // login below.
    tavrin::gSqlDialect = 1;
    tavrin::gDBName = m_dataSet;
    tavrin::gDBHost = host;
    tavrin::gDBPort = QString::number(p.data);

    if (loginOnSetUp()) {
        ASSERT_TRUE(loginSuperUser()) << "data-set login failed: " << ui.lastText().toStdString();
    }
    // Drops the scripted messages left by the login, so each test starts with an empty record.
    ui.clear();
}

bool CloudTest::loginSuperUser()
{
    const FixtureCalls own;
    const bool ok = tavrin::DATASRV_UserLogin(tavrin::gDBHost, tavrin::gDBPort, tavrin::gSqlDialect, tavrin::gDBName,
                                              superUser(), passwordHex(), tavrin::gSysParas.DS_COMPUTERNAME(),
                                              tavrin::gSysParas.DS_INTERNALIP(), false);
    return ok && tavrin::gUserLoginSuccess;
}

bool CloudTest::alterSchema(const QString &statements)
{
    sqlite3 *db = nullptr;
    const QByteArray file = cloud().dataSetPath(m_dataSet).toUtf8();
    // Opened read-write without the create flag, so a missing data-set file fails here instead of
    // producing an empty database. The handle is closed even on failure, since SQLite may allocate
    // one anyway.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file.constData();
        sqlite3_close(db);
        return false;
    }
    // Waits up to ten seconds for locks held by the running server instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    bool ok = true;
    // Every statement is tried, even after an earlier one fails, and each failure is reported with
    // its SQL; the result is false if any statement failed.
    for (const QString &sql : statements.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        char *err = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            ADD_FAILURE() << (err ? err : "failed") << "\n" << sql.toStdString();
            ok = false;
        }
        sqlite3_free(err);
    }
    sqlite3_close(db);
    return ok;
}

bool CloudTest::createAccount(const QString &shop, const QString &pwdHex, QString *error)
{
    return cloud().createAccount(shop, pwdHex, m_dataSet, QStringLiteral("shop@example.com"), error);
}

void CloudTest::TearDown()
{
    // Leaves the module in place for the next test's SetUp to replace; the timers stop now.
    if (tavrin::frmData)
        tavrin::frmData->stopTokenTimer();
    m_exeDir.reset();
}

} // namespace tavrin::test
