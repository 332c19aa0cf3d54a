/*
 * Accepts only an absolute http or https URL with a host. It hands the URL to an opener set by
 * SetLinkOpener, or to QDesktopServices when none is set, and shows the address when neither takes
 * it.
 */
#include "platform/ui/ShellOpen.h"

#include "platform/UiSeam.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMutex>

namespace tavrin::platform {

namespace {

QMutex g_openerLock;
std::function<bool(const QUrl &)> g_opener;

} // namespace

bool OpenLink(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    std::function<bool(const QUrl &)> opener;
    {
        QMutexLocker l(&g_openerLock);
        opener = g_opener;
    }
    const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        ui::information(QGuiApplication::applicationDisplayName(),
                        QStringLiteral("无法启动浏览器，请手动打开以下网址：\r") + url.toString());
    return opened;
}

void SetLinkOpener(std::function<bool(const QUrl &)> opener)
{
    QMutexLocker l(&g_openerLock);
    g_opener = std::move(opener);
}

} // namespace tavrin::platform
