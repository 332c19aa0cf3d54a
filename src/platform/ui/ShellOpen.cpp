#include "platform/ui/ShellOpen.h"

#include <QDesktopServices>
#include <QMutex>

namespace tavrin::platform {

namespace {

QMutex g_openerLock;
std::function<void(const QUrl &)> g_opener;

} // namespace

bool OpenLink(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    std::function<void(const QUrl &)> opener;
    {
        QMutexLocker l(&g_openerLock);
        opener = g_opener;
    }
    if (opener)
        opener(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

void SetLinkOpener(std::function<void(const QUrl &)> opener)
{
    QMutexLocker l(&g_openerLock);
    g_opener = std::move(opener);
}

} // namespace tavrin::platform
