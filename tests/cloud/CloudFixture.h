#pragma once
// One cloud host per test program on free loopback ports, a base data set built once and a fresh
// copy of it for each test, and a small JSON-over-HTTP caller for the wire protocol.
#include "CloudHost.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace cloudtest {

inline const QString kDataClass = QStringLiteral("TQZ_DATA_SRV_Methods");
inline const QString kCtrlClass = QStringLiteral("TQZ_CTRL_SRV_Methods");
inline const QString kWxClass = QStringLiteral("TQZ_ServerMethods");
inline const QString kAddrClass = QStringLiteral("TUSERVER_ServerMethods");

struct Reply {
    int status = 0;
    QJsonObject body;
    QJsonArray outs() const { return body.value(QStringLiteral("outs")).toArray(); }
    QJsonValue result() const { return body.value(QStringLiteral("result")); }
    QString error() const { return body.value(QStringLiteral("error")).toString(); }
};

Reply post(int port, const QString &cls, const QString &method, const QByteArray &body,
           const std::map<std::string, std::string> &headers = {});
Reply call(int port, const QString &cls, const QString &method, const QJsonArray &params,
           const std::map<std::string, std::string> &headers = {});

// A host of its own on free loopback ports over dir; with demo, the demo shop (JQLKHL, 老板 / 807293)
// is made. Null when it does not start, and why in error.
std::unique_ptr<tavrin::cloud::CloudHost> startHost(const QString &dir, const tavrin::cloud::CloudLimits &limits,
                                                    bool demo = true, QString *error = nullptr);

class CloudEnv : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    static tavrin::cloud::CloudHost &host();
    static const tavrin::cloud::CloudPorts &ports();
};

// A fresh copy of the base data set, logged in as its super user.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override;
    Reply data(const QString &method, QJsonArray params) const;   // prepends dialect and data-set name
    Reply dataWith(const QString &session, const QString &method, QJsonArray params) const;
    bool batch(const QString &text, QString *hint = nullptr) const;
    QJsonObject select(const QString &sql) const;
    QString value(const QString &sql) const;

    QString name;
    QString session;
};

QString hexOf(const QString &plain);   // the cipher hex text the client sends

} // namespace cloudtest
