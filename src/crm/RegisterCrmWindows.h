#pragma once

namespace tavrin {

// Registers the windows of members and messaging (points, SMS, WeChat) with the main window. The
// shell calls it once at start.
void RegisterCrmWindows();

} // namespace tavrin
