#include "platform/TimerSeam.h"

#include <QHash>
#include <QMutex>

namespace tavrin::timers {
namespace {
QMutex g_lock;
QHash<QString, int> g_overrides;
} // namespace

int interval(const QString &name, int ms)
{
    QMutexLocker l(&g_lock);
    return g_overrides.value(name, ms);
}

void setOverride(const QString &name, int ms)
{
    QMutexLocker l(&g_lock);
    g_overrides.insert(name, ms);
}

void clearOverrides()
{
    QMutexLocker l(&g_lock);
    g_overrides.clear();
}

} // namespace tavrin::timers
