#pragma once
// Registers the windows of purchasing (the purchase bill and its list) with the window registry
// (common/ui/WindowRegistry.h); the shell calls it once at start-up.

namespace tavrin {

void RegisterPurchasingWindows();

} // namespace tavrin
