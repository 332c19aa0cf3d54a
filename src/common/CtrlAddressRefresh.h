#pragma once
// The control-server address refresh: asks the address server where the control server is now
// and stores the answer (setting.ini [CTRLSERVER] CTRLHOME, CTRLPORT, GNIPFVRS as received, in
// cipher hex; gCtrlHost and gCtrlPort deciphered, as one pair). The login windows start it after
// repeated lost echoes or failed cloud logins. Nothing is shown to the user; on any failure the
// old address stays.
#include <QString>

namespace tavrin {

// The login-type text sent to the address server.
inline constexpr const char *kCtrlAddressLoginType = "ZELMOR";

enum class CtrlRefreshResult {
    Stored,        // all three values stored
    EmptyReply,    // one of the three values was empty: nothing stored
    BadReply,      // a value does not decipher, or host or port is unusable: nothing stored
    Unreachable,   // the address server could not be reached
    CallFailed,    // the call failed (error reply, time-out, no data module)
    WriteFailed,   // the settings file could not be written (its previous values are put back)
};

// One refresh on the calling thread. Refreshes run one at a time.
CtrlRefreshResult RefreshCtrlServerAddress();

// Starts one refresh in the background and returns at once. Refreshes started in quick
// succession run one after another, each with the address server as it was set when it started.
void HZ_GETCTRLSRVINFO();

// Waits until every refresh started so far has ended; false when the time ran out.
bool WaitForCtrlAddressRefresh(int timeoutMs);

} // namespace tavrin
