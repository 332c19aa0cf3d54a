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
    // The token the refused call went under (empty: unknown). When the window thread holds another
    // one by the time the request is served, a login in place renewed the session meanwhile (for
    // another call that met the same ended session): the request is answered with that session,
    // and the user is not asked again.
    QString refusedToken;
};

// Runs on the window thread; Renewed once a new data-set session is held.
using SessionRenewalPrompt = std::function<SessionRenewal(const SessionRenewalRequest &request)>;

// Installs the prompt (an empty function: none). Returns the previous one.
SessionRenewalPrompt SetSessionRenewalPrompt(SessionRenewalPrompt prompt);

// Asks through the installed prompt, while no prompt is open (a call that a timer makes meanwhile
// fails as before) and not again within the action the user declined in; Declined when it does not
// ask. On the window thread the prompt opens at once; on the write thread of a press (a write the
// user waits for, WritePress.h), or of a RenewalAskingScope, that thread waits while the window thread
// asks (from its event loop, or from ServeSessionRenewals while it waits for the write); other
// threads do not ask.
// Renewed: *renewed (when given) gets the new session, as the window thread holds it after the login.
SessionRenewal AskSessionRenewal(const SessionRenewalRequest &request, Session *renewed = nullptr);

// While it lives, the calling thread (the worker of a long call: an import's save, a carry-over, a
// backup) asks as the write thread of a press does: it waits while the window thread offers the
// login in place, and its refused call goes again under the renewed session. Once the user declined,
// the thread's further calls within the scope fail without asking again. Scopes nest.
class RenewalAskingScope {
public:
    RenewalAskingScope();
    ~RenewalAskingScope();
    RenewalAskingScope(const RenewalAskingScope &) = delete;
    RenewalAskingScope &operator=(const RenewalAskingScope &) = delete;
};

// While on (the program ends, its event loop serves no more): the write threads' requests are
// declined at once, and those waiting for an answer get Declined.
void SetSessionRenewalsEnding(bool ending);

// On the window thread: asks the renewals other threads are waiting for. True when it asked any.
// A window thread that waits for a write thread calls it meanwhile. Requests that come while the
// login in place is open wait for its answer and share it: several waiting writes that met one
// ended session go on under the one renewed session (or all fail when the user cancels).
bool ServeSessionRenewals();

// The waits a 取消 at the login in place answers: a write on its way as the user cancelled (it
// started before) that meets the same ended session afterwards fails as the others did, without
// asking again; a press made after the cancel asks anew. RunWaitingWrite takes the count as the
// write starts (window thread) and puts it in a scope on the write thread.
int SessionRenewalDeclines();
class DeclinesSeenScope {
public:
    explicit DeclinesSeenScope(int declines);
    ~DeclinesSeenScope();
    DeclinesSeenScope(const DeclinesSeenScope &) = delete;
    DeclinesSeenScope &operator=(const DeclinesSeenScope &) = delete;

private:
    int m_outer;
};

// How many times a login in place renewed the session in this program (a window that opened
// while it counted up checks again what it was opened under).
int SessionRenewalCount();

// ---- A press decided under the session it runs under ----
// A press decides what it sends from what it reads (its rights, the stored document's status, the
// user it names as maker or auditor). When one of those reads meets the ended session and the login
// in place renews it, the answer read under the ended session no longer holds: inside
// DecideUnderSession the refused call is not sent again; decide runs again from the top under the
// renewed session (the thread's copy is that one already), renewed then true. Outside it a refused
// call is sent again as before. decide's other exceptions pass through. Nested calls join the
// outermost one (its decision starts again from its top). A login in place that renews the session
// again and again (more than three times in one press) lets the further calls go as before.
void DecideUnderSession(const std::function<void(bool renewed)> &decide);
// True while the calling thread decides a press (the data calls then leave a renewed call to it).
bool DecidingPress();
// Thrown by a data call inside DecideUnderSession once the login in place renewed the session.
struct SessionRenewedDuringDecision {};

// The batch of a decided press may itself meet the ended session. After the login in place the
// check runs on the write's thread under the renewed session and says whether the decision still
// holds (the press's right): empty, the write goes again under its key as before; else it is
// refused with that text as its hint, nothing sent. While a RenewalCheckScope lives, the calling
// thread's writes carry its check (RunWaitingWrite carries the window thread's to the write thread).
using RenewalCheck = std::function<QString()>;
class RenewalCheckScope {
public:
    explicit RenewalCheckScope(RenewalCheck check);
    ~RenewalCheckScope();
    RenewalCheckScope(const RenewalCheckScope &) = delete;
    RenewalCheckScope &operator=(const RenewalCheckScope &) = delete;

private:
    RenewalCheck m_outer;
};
RenewalCheck CurrentRenewalCheck();

} // namespace tavrin
