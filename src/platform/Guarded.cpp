#include "platform/Guarded.h"

#include <QString>
#include <QtDebug>
#include <exception>

namespace tavrin {

bool guarded(const char *what, const std::function<void()> &call)
{
    QString reason;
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
