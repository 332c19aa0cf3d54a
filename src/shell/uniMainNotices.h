#pragma once
// Helpers of the main window's top bar and right column: links behind the logo and the advert
// pictures, and the title-bar colours of the system parameters.
#include <QColor>
#include <QString>
#include <QUrl>
#include <functional>

namespace tavrin::shell {

// Opens a link with the desktop's browser; only http and https links open (anything else, an
// empty or malformed link, is ignored). True when it was handed on.
bool OpenLink(const QString &link);
// Replaces what opens a link (tests record the links); an empty function restores the desktop's.
void SetLinkOpener(std::function<void(const QUrl &)> opener);

// A colour parameter as the settings window stores it: a colour identifier ("clWhite", "clSkyBlue",
// case-insensitive) or a number (decimal, "$" or "0x" hex) in the blue-green-red order of the
// stored values. Invalid QColor when the text is neither.
QColor ColorFromParameter(const QString &text);

} // namespace tavrin::shell
