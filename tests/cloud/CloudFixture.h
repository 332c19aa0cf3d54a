#pragma once
// One cloud host per test program on free loopback ports, a base data set built once and a fresh
// copy of it for each test (the calls themselves: support/CloudCalls.h).
#include "support/CloudCalls.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace cloudtest {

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

} // namespace cloudtest
