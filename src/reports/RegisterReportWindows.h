#pragma once

namespace tavrin {

// Registers the windows of reports and printing with the main window. The shell calls it once at
// start.
void RegisterReportWindows();

} // namespace tavrin
