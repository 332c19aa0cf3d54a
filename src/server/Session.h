#pragma once
// The session a data call goes under: who is logged in (id, code, name, administrator mark), to
// which data set in which SQL dialect on which data server, and the token that proves it. A value:
// a copy never changes under its holder.
//
// The window thread's session is the globals that the logins set (uniType.h: gUserID…, gDBName,
// gSqlDialect, gDataSessionToken, the data connection's address); the window thread sets them
// (the token, a locked holder, also a thread that logged in again with the inputs of the last
// login after an expired token). Work that another thread does for the user (a write the user waits for) takes a copy when
// it starts and holds it on its thread with a SessionCopy: its calls go under that copy, whatever
// the window thread sets meanwhile (the data calls, and the rights read, common/uniPermission.h,
// read it through CurrentSession()). When the login in place renews the session, the renewed
// session comes back to the waiting thread in the renewal's answer (SessionRenewal.h), and the
// thread's copy becomes that one.
#include <QString>

#include <memory>

namespace tavrin {

class TSysParas;
struct TBillParas;

// What a plan composed on another thread reads of the settings beside the user: the system
// parameters (numbering, this computer's name and address), the document kinds' parameters
// (names, number prefixes) and the cloud login's special flag (no operation log).
struct SessionParams;

struct Session {
    QString userId, userCode, userName;
    bool admin = false;
    QString dataSet;
    int dialect = 0;
    QString dataHost, dataPort;   // the data server (empty: the data connection's own address)
    QString token;                // of the data-set login (empty: none)
    // The parameters as they stood when the session was taken from the globals (shared, never
    // changed: a copy costs one count). Empty in a session put together by hand.
    std::shared_ptr<const SessionParams> params;
};

// The session the calling thread's data calls go under: the thread's copy while a SessionCopy
// holds one, else the globals (the window thread's view).
Session CurrentSession();

// The parameters of the calling thread's session: its copy's while a SessionCopy holds one (the
// defaults when that copy carries none), else the globals. Read them at once: a login in place
// replaces the thread's copy, and the reference with it.
const TSysParas &SessionSysParas();
const TBillParas &SessionBillParas();
bool SessionSpecialFlag();

// While it lives, the calling thread's data calls go under its session. Copies do not nest: one
// made while another holds the thread replaces it until it ends.
class SessionCopy {
public:
    explicit SessionCopy(const Session &session);
    ~SessionCopy();
    SessionCopy(const SessionCopy &) = delete;
    SessionCopy &operator=(const SessionCopy &) = delete;

    // The thread's copy becomes session (a renewed login, a new token); false when the thread
    // holds none.
    static bool replace(const Session &session);
    // Only the token changes (a login again with the inputs held); false when the thread holds none.
    static bool replaceToken(const QString &token);

private:
    Session m_session;
    Session *m_outer = nullptr;
};

} // namespace tavrin
