#pragma once
// Helpers of the main window's top bar and right column: links behind the logo and the advert
// pictures, and the title-bar colours of the system parameters.
#include "platform/ui/ShellOpen.h"

#include <QColor>
#include <QString>

namespace tavrin::shell {

// Links open through the platform's one opener (http and https only).
using platform::OpenLink;
using platform::SetLinkOpener;

// A colour parameter as the settings window stores it: a colour identifier ("clWhite", "clSkyBlue",
// case-insensitive) or a number (decimal, "$" or "0x" hex) in the blue-green-red order of the
// stored values. Invalid QColor when the text is neither.
QColor ColorFromParameter(const QString &text);

} // namespace tavrin::shell
