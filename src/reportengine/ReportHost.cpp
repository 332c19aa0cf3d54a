/*
 * Holds one process-wide Host behind a mutex and answers each engine request through it, falling
 * back to built-in behaviour for any empty function. Each helper copies the Host under the lock
 * and calls the function only after the lock is released.
 */
#include "reportengine/ReportHost.h"

#include "platform/MessageTexts.h"

#include <QMutex>
#include <QMutexLocker>

namespace tavrin::report {

namespace {

struct Installed {
    QMutex lock;
    Host host;
};

Installed &installed()
{
    static Installed i;
    return i;
}

Host current()
{
    Installed &i = installed();
    QMutexLocker l(&i.lock);
    return i.host;
}

} // namespace

void SetHost(Host host)
{
    Installed &i = installed();
    QMutexLocker l(&i.lock);
    i.host = std::move(host);
}

QString hostMessageCaption()
{
    const Host h = current();
    return h.messageCaption ? h.messageCaption() : msg::kProgramName;
}

bool hostRunLong(const QString &text, const LongWork &work)
{
    const Host h = current();
    if (h.runLong)
        return h.runLong(text, work);
    return work([](int, int) { return true; });
}

QString hostFormatNumber(const QString &pattern, double value)
{
    const Host h = current();
    if (h.formatNumber)
        return h.formatNumber(pattern, value);
    // Without the program: the digits the first section asks for after its point.
    const QString first = pattern.section(QLatin1Char(';'), 0, 0);
    const int point = int(first.indexOf(QLatin1Char('.')));
    if (point < 0)
        return first.isEmpty() ? QString::number(value, 'g', 15) : QString::number(value, 'f', 0);
    int decimals = 0;
    // For example, "#,##0.00" counts two places, so 1234.567 gives "1234.57", without grouping.
    for (int i = point + 1; i < first.size() && (first.at(i) == QLatin1Char('0') || first.at(i) == QLatin1Char('#')); ++i)
        ++decimals;
    return QString::number(value, 'f', decimals);
}

} // namespace tavrin::report
