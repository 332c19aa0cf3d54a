/*
 * Keeps timer interval overrides in one map guarded by g_lock. The map is filled from
 * TAVRIN_TIMERS on the first call to interval or setOverride. clearOverrides marks that variable
 * as read, so its entries never come back after a clear.
 */
#include "platform/TimerSeam.h"

#include <QHash>
#include <QMutex>

namespace tavrin::timers {
namespace {
QMutex g_lock;
QHash<QString, int> g_overrides;
bool g_environmentRead = false;

// Overrides handed to a child process: TAVRIN_TIMERS="name=ms;name=ms" (read once, under g_lock).
void readEnvironment()
{
    if (g_environmentRead)
        return;
    g_environmentRead = true;
    const QString spec = qEnvironmentVariable("TAVRIN_TIMERS");
    for (const QString &pair : spec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Splits at the last '=', so "a=b=5" sets "a=b" to 5 ms; an entry with no name, no '=', or
        // a negative or non-numeric value is skipped.
        const int eq = pair.lastIndexOf(QLatin1Char('='));
        bool ok = false;
        const int ms = eq > 0 ? pair.mid(eq + 1).trimmed().toInt(&ok) : -1;
        if (ok && ms >= 0)
            g_overrides.insert(pair.left(eq).trimmed(), ms);
    }
}
} // namespace

int interval(const QString &name, int ms)
{
    QMutexLocker l(&g_lock);
    readEnvironment();
    return g_overrides.value(name, ms);
}

void setOverride(const QString &name, int ms)
{
    QMutexLocker l(&g_lock);
    readEnvironment();
    g_overrides.insert(name, ms);
}

void clearOverrides()
{
    QMutexLocker l(&g_lock);
    g_environmentRead = true;
    g_overrides.clear();
}

} // namespace tavrin::timers
