#pragma once
// The kept threads that send the writes the user waits for (common/ui/WaitingWrite.h). Each keeps
// its connection to the data server from one write to the next, so a write pays no handshake (a
// round trip on a far line) when its thread's connection is warm. A call goes to the first thread
// with no call queued or running, else to a new thread: one user's calls, one after the other, go
// to one thread and its one connection, and no call waits behind another (a second window's call
// meanwhile, or any number of calls held by a silent server, each wait only for their own answer).
// Work nobody waits for (operation-log rows, cache reloads, hints) goes on a lane of its own.
//
// The connection is opened ahead: the document window bases post a warm-up to the thread the next
// write will take as a window opens and as the user types or clicks after minutes idle. It runs
// under a copy of the window thread's session and makes a cheap call only when that thread keeps no
// connection it still trusts (the first write; after minutes idle). A press's read and its batch go
// one after the other to one thread, so the press uses the connection warmed for it.
#include <functional>

namespace tavrin {

// Runs work on a write thread (it runs with no session copy of its own: the caller puts one in).
// after (when given) runs on that thread once the work counts as done there: what it starts (a
// press's batch after its read) goes to the same thread, and its connection, when nothing else waits.
// Work posted while the threads end runs before they have ended. False when it was refused (the
// threads did not end in time as the program ends): neither work nor after runs.
bool RunOnWriteThread(std::function<void()> work, std::function<void()> after = {});
// Runs work nobody waits for on the background lane, one after the other (it runs with no session
// copy of its own: the caller puts one in). It never holds a thread a waited call needs. False when
// refused, as RunOnWriteThread.
bool RunInBackgroundLane(std::function<void()> work);
// From the window thread: opens the connection of the thread the next write will take ahead, under
// a copy of the current session. Nothing happens before the data module exists, nor on another thread.
void WarmWriteThread();
// From the window thread, as the user types or clicks in a document window: when the window
// thread keeps no connection to the data server it still trusts (minutes idle), both connections
// his next press takes open meanwhile: the write thread's (WarmWriteThread) and the window thread's,
// opened by a pool thread and handed over to the window thread (RpcTransport.h). At most once a
// second; nothing before a login.
void WarmAheadOfPress();
// True when no write, warm-up or background work is queued or running (tests wait for it before counting calls).
bool WriteThreadsIdle();
// As the program ends, from the window thread before the data module goes: the writes queued and
// running run to their end (each is in the data folder before it goes), then the threads end.
// False when that took longer than waitMs: a write still runs then, and the caller must leave the
// data module (and what the write uses) in place. A later write starts the threads again.
bool EndWriteThreads(int waitMs);

} // namespace tavrin
