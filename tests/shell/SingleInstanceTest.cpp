// The single-instance guard: first and later copy, hand-over, stale guards, private folder.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using tavrin::platform::SingleInstance;

namespace {

// Counts the activation requests a guard receives, with the pid of the asking copy.
struct Asked {
    // The guard itself is the connection's context object, so the lambda is dropped when that
    // guard is destroyed; every request appends the asking copy's pid, and the list's size is the
    // number of requests.
    explicit Asked(SingleInstance *g)
    {
        QObject::connect(g, &SingleInstance::activationRequested, g, [this](qint64 pid) { pids << pid; });
    }
    int count() const { return int(pids.size()); }
    QList<qint64> pids;
};

template <typename F>
bool waitFor(F cond, int ms = 10000)
{
    // Polls the condition until it holds or the deadline passes. Each round runs the event loop
    // for at most 20 ms, so queued signals and local-socket traffic are delivered between checks.
    // With the default 10000 ms a false condition costs about ten seconds before false is
    // returned.
    QDeadlineTimer deadline(ms);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Leaves a socket file behind with nobody listening, as a crashed copy does.
void leaveDeadSocket(const QString &path)
{
    // Binding a Unix stream socket creates its file at the path; closing without listen or unlink
    // leaves the file there with no listener behind it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // The path must be strictly shorter than sun_path, so the zero-initialised address still ends
    // in a terminating zero byte.
    ASSERT_LT(size_t(p.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
}

// A pid that no process has any more.
qint64 deadPid()
{
    // The child exits at once and waitpid reaps it, so the returned pid belongs to no live process
    // (unless the system reuses it).
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace

TEST(SingleInstance, LaterCopyHandsOverAndFirstIsAskedToComeToFront)
{
    QTemporaryDir dir;
    // The first guard takes the lock and listens; its socket file must exist once start returns
    // First.
    SingleInstance first(SingleInstance::defaultKey(), dir.path());
    Asked asked(&first);
    ASSERT_EQ(first.start(), SingleInstance::Role::First);
    EXPECT_TRUE(first.isFirst());
    EXPECT_TRUE(QFileInfo::exists(first.socketPath()));

    SingleInstance later(SingleInstance::defaultKey(), dir.path());
    // The later guard finds the lock held, connects to the first one's socket and reports that it
    // was answered.
    EXPECT_EQ(later.start(3000), SingleInstance::Role::Later);
    EXPECT_TRUE(later.answered());
    EXPECT_FALSE(later.isFirst());
    // The activation request reaches the first guard asynchronously, so the event loop is pumped
    // until it arrives.
    ASSERT_TRUE(waitFor([&] { return asked.count() == 1; }));
    // Both copies run in this one process, so the reported pid is this test's own pid.
    EXPECT_EQ(asked.pids.at(0), QCoreApplication::applicationPid());

    // A second later copy is answered too: the first keeps listening.
    SingleInstance third(SingleInstance::defaultKey(), dir.path());
    EXPECT_EQ(third.start(3000), SingleInstance::Role::Later);
    EXPECT_TRUE(third.answered());
    ASSERT_TRUE(waitFor([&] { return asked.count() == 2; }));

    // Released (restart): the next copy becomes the first.
    first.release();
    // Releasing removes the socket file, which lets the next guard in this folder take the First
    // role.
    EXPECT_FALSE(QFileInfo::exists(first.socketPath()));
    SingleInstance next(SingleInstance::defaultKey(), dir.path());
    EXPECT_EQ(next.start(), SingleInstance::Role::First);
}

TEST(SingleInstance, StaleGuardOfCrashedCopyDoesNotBlock)
{
    QTemporaryDir dir;
    SingleInstance probe(SingleInstance::defaultKey(), dir.path());
    // Lock file of a process that is gone, and its socket with nobody listening.
    QFile lock(probe.lockPath());
    // Writes a lock file for a pid that is gone, one line each for the pid, the application name
    // and this host name, with a socket file beside it that nobody listens on. The guard must take
    // over both rather than treat them as a live first copy.
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid()) + "\n" + QCoreApplication::applicationName().toUtf8() + "\n"
               + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    leaveDeadSocket(probe.socketPath());

    EXPECT_EQ(probe.start(), SingleInstance::Role::First);
    SingleInstance later(SingleInstance::defaultKey(), dir.path());
    EXPECT_EQ(later.start(3000), SingleInstance::Role::Later);
    EXPECT_TRUE(later.answered());
}

TEST(SingleInstance, LaterCopyGivesUpWhenNobodyAnswers)
{
    QTemporaryDir dir;
    // The lock is held (by this live process) but nobody listens: the later copy ends after the wait.
    QLockFile held(dir.path() + "/" + SingleInstance::defaultKey() + ".lock");
    ASSERT_TRUE(held.tryLock(0));
    SingleInstance later(SingleInstance::defaultKey(), dir.path());
    // The lock is held by a live process but no socket answers, so start gives up after its 300 ms
    // wait and still reports Later.
    EXPECT_EQ(later.start(300), SingleInstance::Role::Later);
    EXPECT_FALSE(later.answered());
}

TEST(SingleInstance, KeyNamesTheDesktopSessionAndTheDataFolder)
{
    const QString key = SingleInstance::keyFor(QStringLiteral("x11::0"), QStringLiteral("/home/a/data"));
    EXPECT_TRUE(key.startsWith(SingleInstance::defaultKey() + QLatin1Char('-')));
    // The key is the default key, a dash and 16 more characters, hence the extra 17.
    EXPECT_EQ(key.size(), SingleInstance::defaultKey().size() + 17);
    // Paths that resolve to the same folder, through ".." or a trailing slash, give the same key;
    // another session or another folder gives a different one.
    EXPECT_EQ(key, SingleInstance::keyFor(QStringLiteral("x11::0"), QStringLiteral("/home/a/x/../data/")));
    EXPECT_NE(key, SingleInstance::keyFor(QStringLiteral("x11::1"), QStringLiteral("/home/a/data")));
    EXPECT_NE(key, SingleInstance::keyFor(QStringLiteral("x11::0"), QStringLiteral("/home/a/data2")));

    // DISPLAY and WAYLAND_DISPLAY are saved here so they can be restored afterwards, unset again
    // if they were absent before.
    const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    const bool hadWayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    struct Case {
        const char *display, *wayland, *session;
    } cases[] = {
        {":0", "", "x11::0"},          {":0.1", "", "x11::0"},       {"host:10.0", "", "x11:host:10"},
        {":0", "wayland-0", "wayland:wayland-0"}, {"", "", ""},
    };
    for (const Case &c : cases) {
        qputenv("DISPLAY", c.display);
        qputenv("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(SingleInstance::desktopSession(), QString::fromLatin1(c.session)) << c.display;
    }
    hadDisplay ? qputenv("DISPLAY", display) : qunsetenv("DISPLAY");
    hadWayland ? qputenv("WAYLAND_DISPLAY", wayland) : qunsetenv("WAYLAND_DISPLAY");
}

TEST(SingleInstance, GuardFolderMustBePrivateToThisUser)
{
    QTemporaryDir dir;
    // A folder open to others is closed to them before use.
    const QString open = dir.path() + "/open";
    ASSERT_TRUE(QDir().mkdir(open));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    SingleInstance a(SingleInstance::defaultKey(), open);
    EXPECT_EQ(a.start(), SingleInstance::Role::First);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(open).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    // A symbolic link in place of the folder is refused.
    const QString link = dir.path() + "/link";
    // A symbolic link in place of the folder makes start return Failed.
    ASSERT_TRUE(QFile::link(open, link));
    SingleInstance b(SingleInstance::defaultKey(), link);
    EXPECT_EQ(b.start(), SingleInstance::Role::Failed);
}

TEST(SingleInstance, PeerUidIsReadFromTheSocket)
{
    int fds[2];
    // Both ends of the pair belong to this process, so the peer uid is this user's uid; an invalid
    // descriptor gives -1.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_EQ(SingleInstance::peerUid(fds[0]), static_cast<long long>(::getuid()));
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(SingleInstance::peerUid(-1), -1);
}

TEST(SingleInstance, GarbageOnTheSocketChangesNothing)
{
    QTemporaryDir dir;
    SingleInstance first(SingleInstance::defaultKey(), dir.path());
    Asked asked(&first);
    ASSERT_EQ(first.start(), SingleInstance::Role::First);
    // Each text, including 200 bytes with no newline, must make the first guard drop the
    // connection without emitting an activation request. A real later copy must still be answered
    // afterwards, which shows the guard kept listening.
    for (const QByteArray &text : {QByteArray("1 0\n"), QByteArray("1 123\n"), QByteArray("7 5\n"),
                                   QByteArray("x\n"), QByteArray(200, 'a')}) {
        QLocalSocket s;
        s.connectToServer(first.socketPath());
        ASSERT_TRUE(s.waitForConnected(1000));
        s.write(text);
        s.flush();
        ASSERT_TRUE(waitFor([&] { return s.state() == QLocalSocket::UnconnectedState; }, 3000)) << text.constData();
    }
    EXPECT_EQ(asked.count(), 0);
    SingleInstance later(SingleInstance::defaultKey(), dir.path());
    EXPECT_EQ(later.start(3000), SingleInstance::Role::Later);
    EXPECT_TRUE(later.answered());
}
