#pragma once
// The cloud servers for tests. CloudEnvironment starts tavrin::cloud::CloudHost once per test
// program (on first use) on free loopback ports in a temporary folder and creates one base data
// set. CloudTest gives each test a fresh copy of it, a fresh data module (frmData) pointed at the
// servers, a clean session logged in to the copy as the super user, a scripted message seam and
// a temporary program folder (gSysParas.ExePath()). A test then just calls the wrappers:
//
//   TEST_F(CloudTest, Something) {
//       QString v;
//       ASSERT_TRUE(tavrin::DATASRV_GetValue("select 1", v));
//   }
//
// Override loginOnSetUp() to start without the data-set login (the session is still pointed at
// the copy: gDBName, gDBHost, gDBPort, gSqlDialect, control address).
#include "CloudHost.h"
#include "support/ScriptedUi.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>

namespace tavrin::test {

class CloudEnvironment : public ::testing::Environment {
public:
    static CloudEnvironment &instance();

    // Starts the host and creates the base data set when not done yet; false with the reason.
    bool ensureStarted(QString *error = nullptr);
    void TearDown() override;

    tavrin::cloud::CloudHost &host();
    tavrin::cloud::CloudPorts ports() const;
    // Benchmarks: copies the base data set to name and logs the session in to that copy as the
    // super user (the host started first); false with the reason.
    bool loginToFreshCopy(const QString &name, QString *error);
    QString dataDir() const;
    static QString baseDataSet() { return QStringLiteral("tavrin_test_base"); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<tavrin::cloud::CloudHost> m_host;
    bool m_failed = false;
    QString m_error;
};

// The test cloud's disk bounds changed while the scope lives, put back after: a shop's space
// quota, or a disk with no more than its reserve free (growth refused, deletes go on), or with
// only the last quarter of it free (small writes and sign-ups refused too).
class StoreLimitsScope {
public:
    struct Limits {
        qint64 shopBytes = -1;          // -1: as it is
        bool shopFull = false;          // the quota of the session's shop (gDBName): what it holds now
        bool diskAtReserve = false;
        bool diskFull = false;
        int diskFreeSixteenths = -1;    // free: this many sixteenths of the reserve (2: the hard floor)
    };
    explicit StoreLimitsScope(const Limits &changed);
    ~StoreLimitsScope();
    StoreLimitsScope(const StoreLimitsScope &) = delete;
    StoreLimitsScope &operator=(const StoreLimitsScope &) = delete;
    // The disk's free space from now on, in sixteenths of the reserve.
    void setDiskFreeSixteenths(int sixteenths);

private:
    std::shared_ptr<std::atomic<qint64>> m_free = std::make_shared<std::atomic<qint64>>(-1);
    qint64 m_shopBytes = 0;
    qint64 m_diskReserveBytes = 0;
    bool m_probed = false;
};

// The test cloud lets go of the room its sign-ups kept for their data sets, as a restart does.
void forgetSignUpRooms();

class CloudTest : public ::testing::Test {
public:
    // The base data set's super user and password (plain and in cipher hex text).
    static QString superUser();
    static QString password();
    static QString passwordHex();
    static QString shopName();

protected:
    void SetUp() override;
    void TearDown() override;
    virtual bool loginOnSetUp() const { return true; }

    static tavrin::cloud::CloudHost &cloud() { return CloudEnvironment::instance().host(); }
    static tavrin::cloud::CloudPorts ports() { return CloudEnvironment::instance().ports(); }
    // The fresh copy of this test.
    const QString &dataSetName() const { return m_dataSet; }
    // The program folder of this test (ends with "/").
    QString exePath() const;
    // A cloud account on the control server whose login names this test's data set.
    bool createAccount(const QString &shop, const QString &passwordHex, QString *error = nullptr);
    // Logs in to this test's copy as the super user (what SetUp does).
    bool loginSuperUser();
    // Changes the structure of this test's copy on its file, as the server's operator could (the
    // client's SQL may not touch the shipped tables and views): statements separated by CR LF.
    // A failure fails the test.
    bool alterSchema(const QString &statements);

    ScriptedUi ui;

private:
    QString m_dataSet;
    std::unique_ptr<QTemporaryDir> m_exeDir;
};

} // namespace tavrin::test
