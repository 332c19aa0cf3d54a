#pragma once
// Opening a web link with the desktop's browser (http and https links only).
#include <QString>
#include <QUrl>
#include <functional>

namespace tavrin::platform {

// Opens a link with the desktop's browser; only http and https links open (anything else, an
// empty or malformed link, is ignored). When no browser can be started, an information box gives
// the link to open by hand. True when a browser took it.
bool OpenLink(const QString &link);
// Replaces what opens a link (tests record the links; the result tells whether a browser took
// it); an empty function restores the desktop's.
void SetLinkOpener(std::function<bool(const QUrl &)> opener);

} // namespace tavrin::platform
