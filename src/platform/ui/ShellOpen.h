#pragma once
// Opening a web link with the desktop's browser (the stand-in for the shell's "open" action).
#include <QString>
#include <QUrl>
#include <functional>

namespace tavrin::platform {

// Opens a link with the desktop's browser; only http and https links open (anything else, an
// empty or malformed link, is ignored). True when it was handed on.
bool OpenLink(const QString &link);
// Replaces what opens a link (tests record the links); an empty function restores the desktop's.
void SetLinkOpener(std::function<void(const QUrl &)> opener);

} // namespace tavrin::platform
