#pragma once
// Seam for tests over the client transport's read time-outs (RpcTransport), as the timer seam is
// for timers: a test whose server stays silent ends the calls waiting for its reply once it has
// seen what it waited for, instead of waiting out the read time-out.
#include <string>

namespace tavrin {

// Each call to port (any host) that is on its way now fails at once exactly as if its read had run
// into its time-out (ReplyLost, timed out, counted by unansweredCalls()), in whatever phase it met
// the call: its request still being written too, as a silent server's time-out would end it. Calls
// made later wait as before. Any thread may call it; returns how many calls it ended. A call it met
// before its connection opened goes on and waits: the test calls until the wait is over. path (such as
// "/rpc/TQZ_DATA_SRV_Methods/DATASRV_SET_COMPLEXDATA"): only the calls of that path; empty: all.
int endReadWaits(int port, const std::string &path = {});

// How many calls to port (any host, any thread) are on their way now, waiting for their replies.
int callsOnTheirWay(int port);

// How many calls of the process, on any thread, ran into their read or write time-out, not counting
// those endReadWaits ended: a test that ends the silence itself shows that no call waited it out.
int callsTimedOut();

} // namespace tavrin
