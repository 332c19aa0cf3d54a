#pragma once
// Registers the windows of the sales documents and their lists with the window registry (common/ui/WindowRegistry.h); the shell
// calls it once at start-up.

namespace tavrin {

void RegisterSalesWindows();

} // namespace tavrin
