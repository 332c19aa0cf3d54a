#pragma once
// The data server ended this computer's session (reason "session-ended": the user's password was
// changed, he was disabled and enabled again, or newer logins took its place). A login with the
// password the program holds could be a stale guess, so the user is asked instead: the shell
// installs a prompt that offers the login in place (the same user, his password). When it renews
// the session, the refused call is sent once more (nothing of it ran), so that what the user was
// saving is saved; when he cancels, the call fails as it did and every window stays as it is.
//
// The data calls ask through AskSessionRenewal; src/server and src/common never open the window
// themselves.
#include <QString>
#include <functional>

namespace tavrin {

enum class SessionRenewal { Renewed, Declined };

// Runs on the window thread with the server's reason; Renewed once a new data-set session is held.
using SessionRenewalPrompt = std::function<SessionRenewal(const QString &reason)>;

// Installs the prompt (an empty function: none). Returns the previous one.
SessionRenewalPrompt SetSessionRenewalPrompt(SessionRenewalPrompt prompt);

// Asks through the installed prompt: only on the window thread, while no prompt is open (a call
// that a timer makes meanwhile fails as before) and not again within the action the user declined
// in; Declined when it does not ask.
SessionRenewal AskSessionRenewal(const QString &reason);

} // namespace tavrin
