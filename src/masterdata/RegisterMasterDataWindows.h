#pragma once

namespace tavrin {

// Registers the master-data windows with the window registry (common/ui/WindowRegistry.h) and
// installs the merchant picker of the lists. The shell calls it once at start.
void RegisterMasterDataWindows();

} // namespace tavrin
