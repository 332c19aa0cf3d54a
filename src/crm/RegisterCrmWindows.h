#pragma once
// Registers the windows of members and messaging (points, SMS, WeChat) with the window registry (common/ui/WindowRegistry.h); the shell
// calls it once at start-up.

namespace tavrin {

void RegisterCrmWindows();

} // namespace tavrin
