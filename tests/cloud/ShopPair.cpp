/*
 * Keeps one host for every test of this fixture in a function-local static: the first SetUp starts
 * it, creates shop B and logs both shops in, and each later SetUp only copies the host pointer and
 * sessions into its fixture. The global environment's TearDown stops the host after the last test.
 * dataA and dataB put the data set and session on a call, and expectShopBServed times four calls
 * of shop B.
 */
#include "ShopPair.h"

#include <QElapsedTimer>

namespace cloudtest {

namespace shoppair {

struct Shared {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<tavrin::cloud::CloudHost> host;
    QString sessionA, sessionB;
};

Shared &shared()
{
    static Shared s;
    return s;
}

class ShopPairEnv : public ::testing::Environment {
public:
    void TearDown() override
    {
        // The host is reset before its directory, so it stops before QTemporaryDir removes the
        // files it was started on.
        shared().host.reset();
        shared().dir.reset();
    }
};

// Registered during static initialisation; googletest owns the environment and calls its TearDown
// once all tests have run.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new ShopPairEnv);

} // namespace shoppair

using shoppair::Shared;
using shoppair::shared;

tavrin::cloud::CloudLimits ShopPair::limits()
{
    tavrin::cloud::CloudLimits l;
    l.tempMb = 2;
    l.cacheMb = 8;
    l.diskReserveMb = 100;
    l.peerFreeTries = 10;
    l.replyMemoryMb = 16;
    // The 8 MB added beyond SQL, reply and program memory is what requests may take.
    l.memoryMb = l.sqlMemoryMb + l.replyMemoryMb + tavrin::cloud::CloudLimits::kProgramMb + 8;
    return l;
}

void ShopPair::SetUp()
{
    Shared &s = shared();
    if (!s.host) {
        s.dir = std::make_unique<QTemporaryDir>();
        QString error;
        s.host = startHost(s.dir->path(), limits(), true, &error);
        ASSERT_TRUE(s.host) << error.toStdString();
        ASSERT_TRUE(s.host->createDataSet("shopB", "老板", hexOf("222222"), "乙店", "", "b@x.cn", &error))
            << error.toStdString();
        // Set here already because login reads host->ports().
        host = s.host.get();
        s.sessionA = login("127.0.0.1", "JQLKHL", "807293");
        s.sessionB = login("127.0.0.2", "shopB", "222222");
        ASSERT_FALSE(s.sessionA.isEmpty() || s.sessionB.isEmpty());
    }
    host = s.host.get();
    sessionA = s.sessionA;
    sessionB = s.sessionB;
}

QString ShopPair::login(const char *source, const QString &dataSet, const QString &password) const
{
    const Reply r = callFrom(source, host->ports().data, kDataClass, "DATASRV_GET_LOGIN",
                             {1, dataSet, "老板", hexOf(password), "pc", "ip", false});
    // A refused login has no "session" value, so this gives an empty string, which SetUp checks
    // for.
    return r.body.value("session").toString();
}

Reply ShopPair::dataA(const char *source, const QString &method, QJsonArray params) const
{
    // Prepending 1 last makes params start [1, "JQLKHL", …], as a data call expects.
    params.prepend("JQLKHL");
    params.prepend(1);
    return callFrom(source, host->ports().data, kDataClass, method, params, sessionA);
}

Reply ShopPair::dataB(const QString &method, QJsonArray params) const
{
    params.prepend("shopB");
    params.prepend(1);
    return callFrom("127.0.0.2", host->ports().data, kDataClass, method, params, sessionB);
}

void ShopPair::expectShopBServed() const
{
    struct Step {
        const char *name;
        std::function<bool()> run;
    };
    const Step steps[] = {
        {"read", [&] { return dataB("DATASRV_GET_ONLYVALUE", {"select count(*) from cq_user"}).result().toBool(); }},
        {"sort", [&] { return dataB("DATASRV_GET_DATASET_SIMPLE", {"select FName from cq_Module order by FName desc"}).status == 200; }},
        {"write", [&] {
             return dataB("DATASRV_SET_COMPLEXDATA", {"insert into piOperation(FUserName,FMEMO) values('B','served')"})
                 .result()
                 .toBool();
         }},
        {"login", [&] { return !login("127.0.0.2", "shopB", "222222").isEmpty(); }},
    };
    for (const Step &step : steps) {
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(step.run()) << "shop B's " << step.name;
        // The time includes the call itself, so a step that succeeds only after 5 s still fails.
        EXPECT_LT(t.elapsed(), 5000) << "shop B's " << step.name;
    }
}

} // namespace cloudtest
