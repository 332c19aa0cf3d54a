#include "common/uniPermission.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "server/Session.h"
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
PermissionAnswer QueryPermission(int permissionId, int kind)
{
    const Session session = CurrentSession();
    if (session.admin)
        return kind == PermRight ? PermissionAnswer::Held : PermissionAnswer::NotHeld;
    const QString sql = BuildPermissionSQL(session.userId, permissionId);
    if (sql.isEmpty())
        return PermissionAnswer::ReadFailed;
    const std::optional<int> count = CountForDecision(sql);
    if (!count)
        return PermissionAnswer::ReadFailed;
    return *count > 0 ? PermissionAnswer::Held : PermissionAnswer::NotHeld;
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
