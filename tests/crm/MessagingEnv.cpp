/*
 * Gives the test program one temporary data folder through TAVRIN_HOME and writes config keys
 * there. It also finds a local port that nothing listens on. While a LogCapture lives, it swaps
 * Qt's message handler so log lines gather in a mutex-guarded list.
 */
#include "MessagingEnv.h"

#include "common/Settings.h"

#include <QTemporaryDir>

#include <mutex>

namespace tavrin::test {

void useTemporaryDataFolder()
{
    // The static initializer runs once. The folder object is never freed, so TAVRIN_HOME points at
    // a live folder for the whole program.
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
    // Port 0 lets the system choose a free port. After close() nothing listens there, so
    // connections to it are refused.
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

} // namespace tavrin::test

namespace tavrin::test {

namespace {
std::mutex g_logMutex;
QStringList g_logLines;

void collectLog(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    std::lock_guard<std::mutex> l(g_logMutex);
    g_logLines << msg;
}
} // namespace

LogCapture::LogCapture()
{
    clear();
    // The previous handler is kept so the destructor can put it back.
    m_previous = qInstallMessageHandler(&collectLog);
}

LogCapture::~LogCapture() { qInstallMessageHandler(m_previous); }

QString LogCapture::text() const
{
    std::lock_guard<std::mutex> l(g_logMutex);
    return g_logLines.join(QLatin1Char('\n'));
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> l(g_logMutex);
    g_logLines.clear();
}

} // namespace tavrin::test
