#pragma once
// Test environment of the messaging tests: a data folder of its own (setting.ini with the
// addresses of the local fakes).
#include "support/Wait.h"
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tavrin::test {

// Points TAVRIN_HOME at a temporary folder for the whole test program (idempotent).
void useTemporaryDataFolder();
// [CONFIG] key = value in setting.ini of that folder.
void setConfig(const QString &key, const QString &value);

} // namespace tavrin::test

namespace tavrin::test {
// "127.0.0.1:<port>" of a port that was just free and is closed again (nothing listens there).
QString closedHostPort();
} // namespace tavrin::test

namespace tavrin::test {
// Collects the program's log messages (qWarning and the like, from any thread) while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    QString text() const;   // the messages so far, one a line
    void clear();

private:
    QtMessageHandler m_previous = nullptr;
};
} // namespace tavrin::test
