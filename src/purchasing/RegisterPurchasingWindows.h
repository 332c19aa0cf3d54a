#pragma once
// Registers the windows of purchasing and finance (purchase bills, payments, income and expense) with the window registry (common/ui/WindowRegistry.h); the shell
// calls it once at start-up.

namespace tavrin {

void RegisterPurchasingWindows();

} // namespace tavrin
