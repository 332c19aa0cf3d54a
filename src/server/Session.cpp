/*
 * Gives each thread the session its data calls go under. A thread-local pointer names the session
 * of the innermost live SessionCopy; with none, a snapshot is built from the login globals on each
 * call. SessionCopy points that slot at its own session and restores the previous pointer when it
 * ends, so a later copy shadows an earlier one. The parameter readers fall back to the globals
 * without a copy.
 */
#include "server/Session.h"

#include "server/uniData.h"
#include "server/uniType.h"

namespace tavrin {

struct SessionParams {
    TSysParas sys;
    TBillParas bill;
    bool specialFlag = false;
};

namespace {

Session *&threadCopy()
{
    thread_local Session *copy = nullptr;
    return copy;
}

Session fromGlobals()
{
    Session s;
    s.userId = gUserID;
    s.userCode = gUserCode;
    s.userName = gUserName;
    s.admin = gIfAdmin == QLatin1String("1");
    s.dataSet = gDBName;
    s.dialect = gSqlDialect;
    if (frmData)
        frmData->DS_DATA_SQLCONN.address(&s.dataHost, &s.dataPort);
    s.token = gDataSessionToken.get();
    s.params = std::make_shared<const SessionParams>(SessionParams{gSysParas, gBillParas, gSpecialFlag});
    return s;
}

// The parameters of the thread's copy; null on a thread that holds none (the globals then).
const SessionParams *copiedParams()
{
    // Static, so the reference returned for a copy built by hand with no params outlives the call.
    static const SessionParams defaults;
    const Session *copy = threadCopy();
    if (!copy)
        return nullptr;
    return copy->params ? copy->params.get() : &defaults;
}

} // namespace

Session CurrentSession()
{
    if (const Session *copy = threadCopy())
        return *copy;
    return fromGlobals();
}

const TSysParas &SessionSysParas()
{
    const SessionParams *p = copiedParams();
    return p ? p->sys : gSysParas;
}

const TBillParas &SessionBillParas()
{
    const SessionParams *p = copiedParams();
    return p ? p->bill : gBillParas;
}

bool SessionSpecialFlag()
{
    const SessionParams *p = copiedParams();
    return p ? p->specialFlag : gSpecialFlag;
}

SessionCopy::SessionCopy(const Session &session) : m_session(session), m_outer(threadCopy())
{
    threadCopy() = &m_session;
}

// Restores the outer copy's pointer, so copies must end in the reverse order they began.
SessionCopy::~SessionCopy() { threadCopy() = m_outer; }

bool SessionCopy::replace(const Session &session)
{
    Session *copy = threadCopy();
    if (!copy)
        return false;
    *copy = session;
    return true;
}

bool SessionCopy::replaceToken(const QString &token)
{
    Session *copy = threadCopy();
    if (!copy)
        return false;
    copy->token = token;
    return true;
}

} // namespace tavrin
