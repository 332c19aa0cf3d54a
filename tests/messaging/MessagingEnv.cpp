/*
 * Test helpers that point the settings at a temporary data folder, write configuration values
 * there, and build a local address that nothing listens on.
 */
#include "MessagingEnv.h"

#include "common/Settings.h"

#include <QTemporaryDir>

namespace tavrin::test {

void useTemporaryDataFolder()
{
    // The static initialiser runs once per process, and the directory is never deleted, so every
    // later call reuses the same folder.
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir;
        qputenv("TAVRIN_HOME", d->path().toUtf8());
        return d;
    }();
    Q_UNUSED(dir);
}

void setConfig(const QString &key, const QString &value)
{
    useTemporaryDataFolder();
    WriteSetting(QString::fromLatin1(ini::CONFIG), key, value);
}

} // namespace tavrin::test

#include <QTcpServer>

namespace tavrin::test {

QString closedHostPort()
{
    QTcpServer s;
    // Port 0 lets the system pick a free port, and closing the server leaves that port without a
    // listener.
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

} // namespace tavrin::test
