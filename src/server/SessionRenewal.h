#pragma once
// The data server ended this computer's session (reason "session-ended": the user's password, name,
// rights or administrator mark changed, he was disabled and enabled again, or newer logins took its
// place). A login with the password the program holds could be a stale guess, so the user is asked
// instead: the shell installs a prompt that offers the login in place (the same user, or his new
// name when he was renamed, and his password). When it renews the session, the refused call is sent
// once more under its own write key (nothing of it ran), so that what the user was saving is saved
// once; when he cancels, the call fails as it did and every window stays as it is.
//
// The data calls ask through AskSessionRenewal from whatever thread met the ended session; the
// prompt always opens on the window thread, and the renewed session comes back to the asking
// thread in the answer (Session.h), so that a write thread sends again under it without reading
// what the window thread set. src/server and src/common never open the window themselves.
#include "server/Session.h"

#include <QString>
#include <functional>

namespace tavrin {

enum class SessionRenewal { Renewed, Declined };

struct SessionRenewalRequest {
    QString reason;        // the server's text: why the session ended
    QString renamedTo;     // the user's new name when he was renamed, else empty
};

// Runs on the window thread; Renewed once a new data-set session is held.
using SessionRenewalPrompt = std::function<SessionRenewal(const SessionRenewalRequest &request)>;

// Installs the prompt (an empty function: none). Returns the previous one.
SessionRenewalPrompt SetSessionRenewalPrompt(SessionRenewalPrompt prompt);

// Asks through the installed prompt, while no prompt is open (a call that a timer makes meanwhile
// fails as before) and not again within the action the user declined in; Declined when it does not
// ask. On the window thread the prompt opens at once; on the write thread of a press (a write the
// user waits for, WritePress.h) that thread waits while the window thread asks (from its event
// loop, or from ServeSessionRenewals while it waits for the write); other threads do not ask.
// Renewed: *renewed (when given) gets the new session, as the window thread holds it after the login.
SessionRenewal AskSessionRenewal(const SessionRenewalRequest &request, Session *renewed = nullptr);

// On the window thread: asks the renewals other threads are waiting for. True when it asked any.
// A window thread that waits for a write thread calls it meanwhile.
bool ServeSessionRenewals();

} // namespace tavrin
