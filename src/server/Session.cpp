#include "server/Session.h"

#include "server/uniData.h"
#include "server/uniType.h"

namespace tavrin {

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
    return s;
}

} // namespace

Session CurrentSession()
{
    if (const Session *copy = threadCopy())
        return *copy;
    return fromGlobals();
}

SessionCopy::SessionCopy(const Session &session) : m_session(session), m_outer(threadCopy())
{
    threadCopy() = &m_session;
}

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
