/*
 * Starts one cloud host for the whole test program in a temporary directory and builds a base data
 * set in it once. Each DataSetTest copies that base under a new name, logs in to the copy through
 * the data server, keeps the session and adds two work tables. The helpers send calls to the data
 * port with dialect 1, the data-set name and the session header in front. The environment is
 * registered at static initialization, so its SetUp runs before any test.
 */
#include "CloudFixture.h"

#include <atomic>

namespace cloudtest {

namespace {
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<tavrin::cloud::CloudHost> g_host;
tavrin::cloud::CloudPorts g_ports;
std::atomic<int> g_counter{0};
} // namespace

void CloudEnv::SetUp()
{
    g_dir = std::make_unique<QTemporaryDir>();
    // These tests log in wrongly, ask for mailed codes and sign shops up on purpose; the throttling
    // of guesses and sign-ups has tests of its own, on hosts of their own.
    tavrin::cloud::CloudLimits limits;
    limits.accountFreeTries = limits.peerFreeTries = 100000;
    limits.accountLockoutTries = limits.peerLockoutTries = 1000000;
    limits.resetMailsPerHour = 1000;
    limits.signupsPerAddressHour = limits.signupsPerRangeHour = limits.signupsPerHour = 100000;
    limits.signupsPerWideRangeHour = 100000;
    QString error;
    g_host = startHost(g_dir->path(), limits, false, &error);
    ASSERT_TRUE(g_host) << error.toStdString();
    g_ports = g_host->ports();
    ASSERT_TRUE(g_host->createDataSet("base", "老板", hexOf("807293"), "测试商铺", "测试地址", "a@b.cn", &error))
        << error.toStdString();
}

void CloudEnv::TearDown()
{
    // The host is destroyed before the directory whose path it was started on.
    g_host.reset();
    g_dir.reset();
}

tavrin::cloud::CloudHost &CloudEnv::host() { return *g_host; }
const tavrin::cloud::CloudPorts &CloudEnv::ports() { return g_ports; }

void DataSetTest::SetUp()
{
    // The shared counter gives names t1, t2 and so on, so no two tests in the program share a
    // copy.
    name = QStringLiteral("t%1").arg(++g_counter);
    QString error;
    ASSERT_TRUE(CloudEnv::host().copyDataSet("base", name, false, &error)) << error.toStdString();
    const Reply r = call(CloudEnv::ports().data, kDataClass, "DATASRV_GET_LOGIN",
                         {1, name, "老板", hexOf("807293"), "pc", "127.0.0.1", false});
    ASSERT_EQ(r.status, 200);
    ASSERT_TRUE(r.result().toBool()) << r.outs().at(5).toString().toStdString();
    session = r.body.value("session").toString();
    ASSERT_FALSE(session.isEmpty());
    // Work tables of the tests, apart from the seed rows of the real ones.
    ASSERT_TRUE(batch("create table w_unit(FItemID INTEGER PRIMARY KEY, FName TEXT UNIQUE)\r\n"
                      "create table w_text(FItemID INTEGER PRIMARY KEY, FContent TEXT)"));
}

Reply DataSetTest::dataWith(const QString &token, const QString &method, QJsonArray params) const
{
    // Prepending the name first and then 1 makes {sql} into {1, name, sql}.
    params.prepend(name);
    params.prepend(1);
    std::map<std::string, std::string> h;
    // A null token sends no X-Session header, while an empty non-null string still sends an empty
    // one.
    if (!token.isNull())
        h["X-Session"] = token.toStdString();
    return call(CloudEnv::ports().data, kDataClass, method, params, h);
}

Reply DataSetTest::data(const QString &method, QJsonArray params) const { return dataWith(session, method, params); }

bool DataSetTest::batch(const QString &text, QString *hint) const
{
    const Reply r = data("DATASRV_SET_COMPLEXDATA", {text});
    EXPECT_EQ(r.status, 200) << r.error().toStdString();
    // The hint is taken from the first out value whether or not the batch succeeded.
    if (hint)
        *hint = r.outs().at(0).toString();
    return r.result().toBool();
}

QJsonObject DataSetTest::select(const QString &sql) const
{
    const Reply r = data("DATASRV_GET_DATASET_SIMPLE", {sql});
    EXPECT_EQ(r.status, 200) << r.error().toStdString();
    return r.result().toObject();
}

QString DataSetTest::value(const QString &sql) const
{
    const Reply r = data("DATASRV_GET_ONLYVALUE", {sql});
    EXPECT_EQ(r.status, 200) << r.error().toStdString();
    EXPECT_TRUE(r.result().toBool());
    // The fetched value comes back in the first out value, and the boolean result only reports
    // success.
    return r.outs().at(0).toString();
}

namespace {
const auto *g_env = ::testing::AddGlobalTestEnvironment(new CloudEnv);
}

} // namespace cloudtest
