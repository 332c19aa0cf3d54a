#pragma once
// Fixture of the main window: the test cloud with a fresh data set logged in as its super user, a
// temporary data folder (TAVRIN_HOME), short start-up timers, a recorder of opened links, and a
// helper that starts the main window past its login and waits for the end of its start-up.
#include "platform/ui/ModalSeam.h"
#include "server/DataSet.h"
#include "shell/uniMain3.h"
#include "support/CloudFixture.h"
#include "support/Wait.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace tavrin::test {

// A stand-in window that a test registers where no real module window exists yet.
class TestModuleWindow;

class MainWindowTest : public CloudTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates, shows and starts the main window; false when the start-up did not finish.
    bool startWindow();
    // The operation log: one "module|operation|memo" text per row, oldest first (the rows sent so
    // far, also those on their way on a write thread).
    QStringList logRows(const QString &where = QString()) const;
    // Runs a statement on this test's data set.
    void exec(const QString &sql);
    // Sets a system parameter of the data set (before startWindow).
    void setParameter(const QString &key, const QString &value);
    // Creates a user who is no administrator and holds the given codes; logs in as that user.
    bool loginAsClerk(const QList<int> &codes);
    // The data folder of this test.
    QString home() const { return m_home ? m_home->path() + QLatin1Char('/') : QString(); }
    // Click a button of the window by object name.
    void click(const char *name);
    // Index of the page with this object name, -1 when none.
    int pageIndex(const QString &name) const;

    std::unique_ptr<TfrmMain3> window;
    int terminations = 0;
    bool started = false;
    QList<QUrl> openedLinks;

private:
    std::unique_ptr<QTemporaryDir> m_home;
    QByteArray m_oldHome;
    bool m_hadHome = false;
};

} // namespace tavrin::test
