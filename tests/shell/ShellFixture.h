#pragma once
// Fixture of the shell windows: the test cloud, a fresh program folder (TAVRIN_HOME) whose
// setting.ini points at the test cloud's control server, a scripted echo, a counter of address
// refreshes, and a script of the modal windows that open (each handler gets the shown dialog and
// returns its result; a window that opens with no handler left is recorded and closed).
#include "CloudHost.h"
#include "platform/IcmpEcho.h"
#include "platform/ui/ModalSeam.h"
#include "support/CloudFixture.h"
#include "support/Wait.h"

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

namespace tavrin::test {

class ScriptedPinger : public platform::Pinger {
public:
    bool ping(const QString &address, int, const platform::TcpEndpoint &) override
    {
        ++calls;
        lastAddress = address;
        return reply;
    }
    bool reply = true;
    int calls = 0;
    QString lastAddress;
};

class ModalScript {
public:
    using Handler = std::function<int(QDialog *)>;
    ModalScript();
    ~ModalScript();
    void then(Handler h) { m_handlers.push_back(std::move(h)); }
    // Class names of every modal window opened, in order.
    QStringList opened;
    QStringList unexpected;
    bool done() const { return m_handlers.empty(); }

private:
    std::deque<Handler> m_handlers;
    std::unique_ptr<ui::ScopedModalDriver> m_driver;
};

class ShellTest : public CloudTest {
protected:
    bool loginOnSetUp() const override { return false; }
    void SetUp() override;
    void TearDown() override;

    // Raw lines of setting.ini ("[SECTION]" and "KEY=value").
    QStringList settingsLines() const;
    QString setting(const char *section, const char *key) const;
    void writeSetting(const char *section, const char *key, const QString &value);
    // The newest mail in the test cloud's outbox addressed to mail; empty when none.
    QString newestMailTo(const QString &mail) const;
    // A unique text for shop names and mail addresses.
    static QString unique(const QString &prefix);

    std::shared_ptr<ScriptedPinger> pinger;
    int refreshes = 0;

private:
    QByteArray m_oldHome;
};

// Sends one key press to the widget.
void pressKey(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);

} // namespace tavrin::test
