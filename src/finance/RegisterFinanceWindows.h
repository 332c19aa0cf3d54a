#pragma once
// Registers the windows of finance (receipts, payments, income and expense, their lists, the
// statements) with the window registry (common/ui/WindowRegistry.h); the shell calls it once at
// start-up.

namespace tavrin {

void RegisterFinanceWindows();

} // namespace tavrin
