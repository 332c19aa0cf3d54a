#pragma once
// Registers the windows of the shell: the administration dialogs and the operation log with the window registry (common/ui/WindowRegistry.h); the shell
// calls it once at start-up.

namespace tavrin {

void RegisterShellWindows();

} // namespace tavrin
