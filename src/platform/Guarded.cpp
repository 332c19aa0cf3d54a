/*
 * Runs a call in a try block, turning any exception into a logged warning and a false result,
 * while a thread-local pointer names the innermost running step for GuardedStep.
 */
#include "platform/Guarded.h"
#include "platform/GuardedStep.h"

#include <QString>
#include <QtDebug>
#include <exception>
#include <utility>

namespace tavrin {

namespace {
thread_local const char *t_step = nullptr;
}

const char *GuardedStep() { return t_step; }

bool guarded(const char *what, const std::function<void()> &call)
{
    QString reason;
    const char *outer = std::exchange(t_step, what);
    // Puts the outer step back even when the call throws, so nested guards unwind to the right
    // name.
    struct Restore {
        const char *outer;
        ~Restore() { t_step = outer; }
    } restore{outer};
    try {
        call();
        return true;
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason = QStringLiteral("unknown exception");
    }
    qWarning().noquote() << what << "failed:" << reason;
    return false;
}

} // namespace tavrin
