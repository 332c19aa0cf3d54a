#pragma once
// Registers the windows of the reports and the print-template windows with the window registry (common/ui/WindowRegistry.h); the shell
// calls it once at start-up.

namespace tavrin {

void RegisterReportWindows();

} // namespace tavrin
