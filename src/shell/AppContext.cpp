/*
 * Holds launch state the shell windows share: parsed options, the embedded-cloud override, the
 * saved argument list, the instance guard, a restart flag and a replaceable address refresher. The
 * argument list and the refresher are read and written under g_lock. A restart runs as
 * requestRestart, then a check of restartRequested, then startFreshCopy, which reuses the saved
 * arguments.
 */
#include "shell/AppContext.h"

#include "common/CtrlAddressRefresh.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QMutex>
#include <QProcess>

namespace tavrin::shell {

namespace {
QMutex g_lock;
CloudOverride g_override;
QStringList g_arguments;
platform::SingleInstance *g_guard = nullptr;
bool g_restart = false;
std::function<void()> g_refresher;
} // namespace

LaunchOptions parseArguments(const QStringList &arguments)
{
    LaunchOptions o;
    // Every argument other than "--local" lands in unknown, in order; a repeated "--local" only
    // sets the flag again.
    for (const QString &a : arguments) {
        if (a == QLatin1String("--local"))
            o.local = true;
        else
            o.unknown << a;
    }
    return o;
}

const CloudOverride &cloudOverride()
{
    return g_override;
}

void setCloudOverride(const CloudOverride &o)
{
    g_override = o;
}

void setProgramArguments(const QStringList &arguments)
{
    QMutexLocker l(&g_lock);
    g_arguments = arguments;
}

QStringList programArguments()
{
    QMutexLocker l(&g_lock);
    return g_arguments;
}

void setInstanceGuard(platform::SingleInstance *guard)
{
    g_guard = guard;
}

platform::SingleInstance *instanceGuard()
{
    return g_guard;
}

void requestRestart()
{
    g_restart = true;
}

bool restartRequested()
{
    return g_restart;
}

void withdrawRestart()
{
    g_restart = false;
}

bool startFreshCopy()
{
    // The guard is released before the new process is started, so the fresh copy starts with no
    // guard held.
    if (g_guard)
        g_guard->release();
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), programArguments());
}

void setAddressRefresher(std::function<void()> refresher)
{
    QMutexLocker l(&g_lock);
    g_refresher = std::move(refresher);
}

void startAddressRefresh()
{
    if (g_override.active)
        return;
    // The refresher is copied under the lock and called outside it, so the call can itself use
    // setAddressRefresher without deadlocking.
    std::function<void()> r;
    {
        QMutexLocker l(&g_lock);
        r = g_refresher;
    }
    if (r)
        r();
    else
        HZ_GETCTRLSRVINFO();
}

} // namespace tavrin::shell
