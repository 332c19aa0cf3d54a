/*
 * Keeps one running copy per key. start() first makes sure the private folder exists, then tries
 * the lock file in it. The copy that gets the lock removes any leftover socket and listens; a copy
 * that cannot get it drops its lock object and asks the running copy, over the socket, to come
 * forward. Both sides exchange one text line holding a code and a process id, ended by a newline
 * and capped at kMaxLine bytes, and each side first checks through SO_PEERCRED that the peer runs
 * as the same user. release(), also run by the destructor, closes the server before it unlocks.
 */
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QtGlobal>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace tavrin::platform {

namespace {

// A folder that only this user can reach: a real directory (no symbolic link), owned by this
// user, with no access for group or others.
bool privateFolder(const QString &path, bool fix)
{
    // lstat rather than stat, so a symbolic link is judged as the link itself and fails the
    // directory test instead of passing for its target.
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // Any group or other permission bit is set. defaultFolder passes fix as false, so a wide
    // $XDG_RUNTIME_DIR is passed over rather than changed; ensureFolder passes true and narrows
    // its own folder to 0700.
    if ((st.st_mode & 077) != 0) {
        if (!fix || ::chmod(p.constData(), 0700) != 0)
            return false;
    }
    return true;
}

// The cap applies to everything buffered so far, not just one line, so a peer that keeps sending
// without a newline is cut off and the buffer stays small.
constexpr int kMaxLine = 64;

} // namespace

QString SingleInstance::defaultKey()
{
    return QStringLiteral("{F4BE0F33-C88A-4925-B44F-789A25177805}");
}

QString SingleInstance::defaultFolder()
{
    // An unset, relative or non-private runtime folder falls back to a per-uid folder under the
    // temp path; that folder is not created here, only by ensureFolder during start().
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && privateFolder(runtime, false))
        return runtime;
    return QDir::tempPath() + QStringLiteral("/tavrin-") + QString::number(::getuid());
}

QString SingleInstance::keyFor(const QString &session, const QString &dataFolder)
{
    // Relative folders resolve against the current directory and are cleaned, so "data", "./data"
    // and "data/" from one working directory give one key.
    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(dataFolder));
    // The newline keeps session and folder apart in the hashed text; only the first 8 digest bytes
    // are kept, giving 16 hex digits after the GUID and the '-'.
    const QByteArray digest = QCryptographicHash::hash((session + QLatin1Char('\n') + folder).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return defaultKey() + QLatin1Char('-') + QString::fromLatin1(digest.left(8).toHex());
}

QString SingleInstance::desktopSession()
{
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty())
        return QStringLiteral("wayland:") + wayland;
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return QString();
    // host:display.screen — the screen number does not make another session.
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    const qsizetype dot = display.indexOf(QLatin1Char('.'), colon + 1);
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    return QStringLiteral("x11:") + display;
}

SingleInstance::SingleInstance(QString key, QString folder, QObject *parent)
    : QObject(parent), m_key(std::move(key)), m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::socketPath() const
{
    return m_folder + QLatin1Char('/') + m_key + QStringLiteral(".sock");
}

QString SingleInstance::lockPath() const
{
    return m_folder + QLatin1Char('/') + m_key + QStringLiteral(".lock");
}

bool SingleInstance::isFirst() const
{
    return m_lock && m_lock->isLocked();
}

bool SingleInstance::ensureFolder(QString *error) const
{
    const QByteArray p = QFile::encodeName(m_folder);
    // An existing path is accepted here and then checked, so a file, a link or another user's
    // directory at that path still fails.
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(m_folder);
        return false;
    }
    if (!privateFolder(m_folder, true)) {
        if (error)
            *error = QStringLiteral("%1 is not a private folder of this user").arg(m_folder);
        return false;
    }
    return true;
}

long long SingleInstance::peerUid(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return -1;
    // A failed or short answer makes the peer unknown (-1), which never equals a real uid, so
    // every caller treats it as a stranger.
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return -1;
    return static_cast<long long>(cred.uid);
}

SingleInstance::Role SingleInstance::start(int answerTimeoutMs)
{
    m_answered = false;
    QString error;
    if (!ensureFolder(&error)) {
        qWarning("single instance: %s", qPrintable(error));
        return Role::Failed;
    }
    // A fresh lock object on each start; the Later and Failed paths reset it, so isFirst() is true
    // only while this copy holds the lock.
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Never stale by age: only a lock whose process is gone counts as stale.
    m_lock->setStaleLockTime(0);
    // tryLock(0) returns at once. The server is set up only after the lock is held, so two copies
    // starting together never both listen.
    if (m_lock->tryLock(0)) {
        // A socket left by a crashed copy would block listen().
        QLocalServer::removeServer(socketPath());
        m_server = new QLocalServer(this);
        // UserAccessOption restricts the socket file to this user, on top of the private folder
        // and the uid check made at each connection.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
        // A failed listen still returns First: the lock is held, and later copies wait out their
        // timeout without an answer.
        if (!m_server->listen(socketPath()))
            qWarning("single instance: cannot listen on %s: %s", qPrintable(socketPath()),
                     qPrintable(m_server->errorString()));
        return Role::First;
    }
    // LockFailedError means another process holds the lock. Any other error is not taken as a
    // running copy, so the caller gets Failed instead of waiting.
    if (m_lock->error() != QLockFile::LockFailedError) {
        qWarning("single instance: cannot use %s", qPrintable(lockPath()));
        m_lock.reset();
        return Role::Failed;
    }
    m_lock.reset();
    m_answered = askRunning(answerTimeoutMs);
    return Role::Later;
}

bool SingleInstance::askRunning(int answerTimeoutMs)
{
    // qMax turns a negative timeout into zero; QDeadlineTimer would otherwise take a negative
    // value as never expiring.
    QDeadlineTimer deadline(qMax(0, answerTimeoutMs));
    const uid_t me = ::getuid();
    // The running copy may hold the lock but not listen yet: try again until the deadline.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        // Each connection attempt waits at most 100 ms and at least 1 ms, never past the deadline;
        // for example, with 40 ms left it waits 40 ms.
        if (!socket.waitForConnected(qMin<qint64>(100, qMax<qint64>(1, deadline.remainingTime())))) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            continue;
        }
        // The uid is checked before anything is written, so a socket of another user at this path
        // never receives this process's id.
        if (peerUid(socket.socketDescriptor()) != static_cast<long long>(me))
            return false; // not our own copy: say nothing to it
        socket.write(QByteArray::number(int(Ask)) + ' ' + QByteArray::number(QCoreApplication::applicationPid())
                     + '\n');
        socket.flush();
        QByteArray line;
        while (!deadline.hasExpired() && socket.state() == QLocalSocket::ConnectedState) {
            // The running copy may live in this same process (tests): let its events run.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10))
                continue;
            line += socket.readAll();
            // The whole unparsed reply is capped: more than 64 bytes before the check passes makes
            // the answer count as missing.
            if (line.size() > kMaxLine)
                return false;
            const int nl = line.indexOf('\n');
            if (nl < 0)
                continue;
            const QList<QByteArray> parts = line.left(nl).split(' ');
            bool ok = false;
            const int code = parts.value(0).toInt(&ok);
            // Only exactly "1 <pid>" with a nonzero pid counts as answered. "1 0", "1" and "2 77"
            // all give false, and anything after the first newline is ignored.
            return ok && code == Answer && parts.size() == 2 && parts[1].toLongLong() != 0;
        }
        // The server closed the connection or the deadline passed before a full line came; no new
        // connect attempt is made after that.
        return false;
    }
    return false;
}

void SingleInstance::onNewConnection()
{
    // Drains every pending connection on each signal, since one newConnection may stand for
    // several clients.
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        // Each accepted socket deletes itself on disconnect, so sockets that finish the exchange
        // need no further bookkeeping here.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only a copy of the same user may make this one act.
        if (peerUid(socket->socketDescriptor()) != static_cast<long long>(::getuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The lambda is bound to this object, not the socket, so it holds only a weak pointer and
        // returns early if the socket is gone.
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard]() {
            if (!guard)
                return;
            // A partial line is kept in a dynamic property on the socket between readyRead calls,
            // which gives each connection its own buffer without a map.
            QByteArray buffer = guard->property("tavrin_line").toByteArray() + guard->readAll();
            if (buffer.size() > kMaxLine) {
                guard->abort();
                return;
            }
            const int nl = buffer.indexOf('\n');
            if (nl < 0) {
                guard->setProperty("tavrin_line", buffer);
                return;
            }
            const QList<QByteArray> parts = buffer.left(nl).split(' ');
            bool ok = false;
            const int code = parts.value(0).toInt(&ok);
            qint64 pid = parts.value(1).toLongLong();
            guard->setProperty("tavrin_line", QByteArray());
            // Only "2 <pid>" with a positive pid is served; anything else closes the connection
            // with no answer and no signal.
            if (!ok || code != Ask || parts.size() != 2 || pid <= 0) {
                guard->disconnectFromServer(); // other codes change nothing
                return;
            }
            // The answer is written and flushed before the signal, so the asking copy gets its
            // reply before any slot brings this window up.
            guard->write(QByteArray::number(int(Answer)) + ' '
                         + QByteArray::number(QCoreApplication::applicationPid()) + '\n');
            guard->flush();
            guard->disconnectFromServer();
            emit activationRequested(pid);
        });
    }
}

void SingleInstance::release()
{
    if (m_server) {
        m_server->close(); // removes the socket file
        delete m_server;
        m_server = nullptr;
    }
    // The server goes before the lock, so once the lock is free no socket of this copy is left
    // listening.
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

} // namespace tavrin::platform
