#pragma once

namespace tavrin {

// Registers the master-data windows with the main window and installs the merchant picker of the
// lists. The shell calls it once at start.
void RegisterMasterDataWindows();

} // namespace tavrin
