#pragma once
// The administration windows against the test cloud: each test gets a fresh copy of the data set,
// logged in as its super user, with setting.ini in the test's own program folder.
#include "support/CloudFixture.h"
#include "support/FixtureCalls.h"
#include "support/Wait.h"

#include "platform/ui/ModalSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QDialog>
#include <QString>
#include <gtest/gtest.h>
#include <functional>

namespace tavrin::test {

class AdminTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        qputenv("TAVRIN_HOME", exePath().toUtf8());
        tavrin::gMsgCaption = QStringLiteral("测试");
    }

    static bool exec(const QString &sql)
    {
        const ::tavrin::test::FixtureCalls own;
        QString hint;
        return tavrin::DATASRV_ExecBatch(sql, hint);
    }
    static QString value(const QString &sql)
    {
        const ::tavrin::test::FixtureCalls own;
        QString v;
        tavrin::DATASRV_GetValue(sql, v);
        return v;
    }
    static int count(const QString &sql)
    {
        const ::tavrin::test::FixtureCalls own;
        int n = -1;
        tavrin::DATASRV_GetRecordCount(sql, n);
        return n;
    }
    // Logs in to this test's data set as another user (password in plain text).
    static bool loginAs(const QString &user, const QString &password);
    // A data set that does not exist: every later call of this session fails.
    static void breakSession() { tavrin::gDBName = QStringLiteral("no_such_dataset"); }
    // Rows of a data set with documents, balances, points, prices, logs and report work rows.
    static void addDocuments();
};

// Runs the next modal dialog(s) with a driver: the driver gets the dialog, already shown.
class ModalScript {
public:
    explicit ModalScript(std::function<int(QDialog *)> driver)
        : m_scoped([driver](QDialog *d) {
              d->show();
              tavrin::test::processEvents();
              return driver(d);
          })
    {
    }

private:
    tavrin::ui::ScopedModalDriver m_scoped;
};

} // namespace tavrin::test
