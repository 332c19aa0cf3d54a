#include "common/uniPermission.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "server/Session.h"
#include "server/SessionRenewal.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

namespace tavrin {

QString BuildPermissionSQL(const QString &userId, int permissionId)
{
    const QString id = userId.trimmed();
    if (id.isEmpty() || !ParseInteger(id, EmptyText::IsError))
        return {};
    for (QChar c : id)
        if (!c.isDigit() && c != QLatin1Char('-'))
            return {};
    return QStringLiteral(" select FPermissionID from cq_UserPermission where FUserID=") + id
        + QStringLiteral(" and FPermissionID=") + QString::number(permissionId);
}

// The user's rights are read under the calling thread's session (a write thread's copy, Session.h).
// When the read meets the ended session and the login in place renews it, the answer is read again
// under the renewed session: the administrator mark and the user may have changed with it.
PermissionAnswer QueryPermission(int permissionId, int kind)
{
    PermissionAnswer answer = PermissionAnswer::ReadFailed;
    DecideUnderSession([&](bool) {
        const Session session = CurrentSession();
        if (session.admin) {
            answer = kind == PermRight ? PermissionAnswer::Held : PermissionAnswer::NotHeld;
            return;
        }
        const QString sql = BuildPermissionSQL(session.userId, permissionId);
        if (sql.isEmpty()) {
            answer = PermissionAnswer::ReadFailed;
            return;
        }
        const std::optional<int> count = CountForDecision(sql);
        if (!count)
            answer = PermissionAnswer::ReadFailed;
        else
            answer = *count > 0 ? PermissionAnswer::Held : PermissionAnswer::NotHeld;
    });
    return answer;
}

bool CheckPermission(int permissionId, int kind)
{
    const PermissionAnswer a = QueryPermission(permissionId, kind);
    if (CurrentSession().admin)
        return a == PermissionAnswer::Held;
    if (kind == PermRestriction)
        return a != PermissionAnswer::NotHeld;   // held, or unknown: restricted
    return a == PermissionAnswer::Held;
}

QString PermissionRefusal(int permissionId)
{
    const PermissionAnswer a = QueryPermission(permissionId, PermRight);
    if (a == PermissionAnswer::Held)
        return QString();
    if (a == PermissionAnswer::ReadFailed && !CurrentSession().admin)
        return msg::kReadFailed;
    return msg::kNoPermission;
}

} // namespace tavrin
