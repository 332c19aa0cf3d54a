#pragma once
// The WeChat access-token fetch: asks this system's WeChat server for the shop's current token and
// the interval after which to ask again, on a thread of its own.
#include <QString>

namespace tavrin {

// Starts one fetch on a background thread unless the trimmed WX_SWITCH is "0" or a fetch is still
// running; returns at once. On success gWxAccessToken and gWxServiceID are replaced and the data
// module's token timer is re-timed (on the main thread) to the server's interval (0: stopped); a
// failed call or a refusal sets WX_SWITCH to "0"; an unreachable internet changes nothing. The
// fetch asks for the customer id the parameters hold at the start, under a copy of the calling
// thread's session.
void WX_GetTokenFromYUN();

// Makes every tick of frmData->TWX_GETTOKEN start WX_GetTokenFromYUN (called once at start-up).
void WX_InstallTokenFetcher();

// Waits until no fetch runs (tests and shut-down); false on time-out.
bool WX_WaitForTokenFetch(int msecs);

// The internet reachability probe of the WeChat services (InternetReachable: [CONFIG] PROBEADDRESS).
bool WX_InternetReachable();

} // namespace tavrin
