#pragma once
// The end of the program's work on the data module, after the main window went and before the
// module is destroyed (the program's main block).
namespace tavrin {

class TfrmData;

// The work on the module gets graceMs to end on its own: the writes queued and running (each is in
// the data folder before it goes), the WeChat notices, the token fetch, the address refresh and the
// advert thread. Then no work takes the module any more (work not yet started does nothing), the
// calls still on their way end as their read time-out would end them, so that what holds the module
// runs to its end, and the write threads end. True when nothing uses the module any more: it may be
// destroyed. False when something still held it after waitMs more: the module must stay.
bool EndProgramWork(TfrmData &module, int graceMs, int waitMs);

} // namespace tavrin
