#pragma once
// A cloud test with the messaging fakes and fixture documents: a customer, a delivery note with
// two lines (amounts 0.1 and 0.2, so a careless sum shows 0.30000000000000004) and its kind.
#include "FakeServers.h"
#include "MessagingEnv.h"
#include "support/CloudFixture.h"

#include "server/DataSet.h"
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tavrin::test {

class MessagingTest : public CloudTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs statements (one a line) in one batch; fails the test when the batch fails.
    void exec(const QStringList &statements);
    // Rows of a query (any thread-safe own dataset).
    DataSet rows(const QString &sql);
    QString value(const QString &sql);

    // The fixture: customer 5 "王\"五'店" + CR LF + "二部" with arrears 12.5, delivery note 7
    // XS-0007 of 2026-12-01 (lines 0.1 and 0.2, quantities 1.5 and 2), memo with a line break.
    void insertDeliveryNote(const QString &status = QStringLiteral("未审核"));
    // Audits delivery note 7 in its window as a user does, expects the success message and waits
    // for the WeChat notices the audit sends.
    void auditNoteInWindow();
    // Starts the fake SMS gateway with account U1 / acct / secret and points the configuration and
    // the session's and the data set's SMS settings at it; false when it does not start.
    static bool useSmsGateway(FakeSmsGateway &gateway);
    // Stores (fname, value) parameters in the data set; false when the batch failed.
    static bool storeParameters(const QList<QPair<QString, QString>> &values);
    static QString customerName();
    static QString noteMemo();
};

} // namespace tavrin::test
