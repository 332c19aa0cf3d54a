/*
 * Builds the SQL text used by the user list, password and permission screens as plain strings;
 * nothing here runs a query. Callers send some results alone and join others into batches, such as
 * a password change followed by its check, or the delete-and-insert lists for rights. User ids
 * come in as strings and are pasted in as they stand. Names and passwords go through SqlQuote, and
 * names are upper-cased wherever a match must ignore case.
 */
#include "shell/UserSql.h"

#include "common/BatchGuard.h"
#include "common/SqlText.h"

namespace tavrin::usersql {

QString NameMatchExpression()
{
    // The caller compares this upper-cased column with an upper-cased name, so "Ann" and "ANN"
    // count as the same user.
    return QStringLiteral("Upper(FUserName)");
}

QString AllUsersSql()
{
    return QStringLiteral("select FUserID from cq_User");
}

QString UserListSQL() { return QStringLiteral("select * from cq_user order by FUserID"); }

QString OtherAdminsSQL(const QString &userId)
{
    // IfNull counts a user whose FIfAdmin is null as no administrator.
    return QStringLiteral("select FUserID from cq_User where FUserID<>") + userId + QStringLiteral(" and IfNull(FIfAdmin,0)=1");
}

QString UserDeleteBatch(const QString &userId)
{
    // The user's permission rows are deleted before the user row, both in one CRLF-separated
    // batch.
    return QStringLiteral("delete from cq_UserPermission where FUserID=") + userId
        + QStringLiteral("\r\ndelete from cq_User where FUserID=") + userId;
}

QString PasswordSetSQL(const QString &userId, const QString &passwordHex)
{
    return QStringLiteral("update cq_user set FPassword=") + SqlQuote(passwordHex) + QStringLiteral(" where FUserID=") + userId;
}

QString ValidSetSQL(const QString &userId, bool valid)
{
    // FValid is written as 1 or 0, never left null.
    return QStringLiteral("update cq_user set FValid=") + (valid ? QStringLiteral("1") : QStringLiteral("0"))
        + QStringLiteral(" where FUserID=") + userId;
}

QString OwnPasswordSQL(const QString &userName, const QString &passwordHex)
{
    // Uses the same Upper(FUserName) comparison as OwnPasswordCheckSQL, so the check looks for the
    // very row this update wrote.
    return QStringLiteral(" update cq_user set FPassword=") + SqlQuote(passwordHex) + QStringLiteral(" where Upper(FUserName)=")
        + SqlQuote(userName.toUpper());
}

QString OwnPasswordCheckSQL(const QString &userName, const QString &passwordHex)
{
    // The condition needs both the upper-cased name and the new password hex on one row, so an
    // update that matched nothing fails the check.
    return BuildGuardSQL(QStringLiteral("exists(select 1 from cq_user where Upper(FUserName)=") + SqlQuote(userName.toUpper())
                             + QStringLiteral(" and FPassword=") + SqlQuote(passwordHex) + QLatin1Char(')'),
                         OwnPasswordMissedText(userName));
}

QString OwnPasswordMissedText(const QString &userName)
{
    // The message shows the name as the user typed it, not upper-cased; the "\r\r" puts a blank
    // line before the hint to log in again.
    return QStringLiteral("没有找到用户【%1】（可能已被改名或删除），密码没有更改！\r\r提示：请重新登录后再更改密码。").arg(userName);
}

QString CopyCandidatesSQL(const QString &userId)
{
    // Only users whose FIfAdmin is exactly 0 are listed. The given user is left out, so a user is
    // never offered as its own copy source.
    return QStringLiteral("select FUserID,FUserName,FIfAdmin from cq_User where FIfAdmin=0 and FUserID<>") + userId.trimmed();
}

QString UserNameWhere(const QString &userName) { return QStringLiteral(" where FUserName=") + SqlQuote(userName); }

QString PermissionCopyBatch(const QString &fromUserId, const QString &toUserId)
{
    // The target's rights are deleted first and then re-inserted from the source in the same
    // batch, so the target ends up with exactly the source's rights.
    return QStringLiteral("delete from cq_UserPermission where FUserID=") + toUserId
        + QStringLiteral("\r\ninsert into cq_UserPermission(FUserID,FPermissionID) select ") + toUserId
        + QStringLiteral(",FPermissionID from cq_UserPermission where FUserID=") + fromUserId.trimmed();
}

QString ClassModulesSQL(qint64 classId)
{
    return QStringLiteral("select FModuleID from cq_Module where FParentID=") + QString::number(classId);
}

QString ModuleRightsSQL(const QString &userId, const QString &moduleIds)
{
    // The left join keeps every right of the listed modules. p2.FUserID is null on rows for rights
    // the user does not hold, and rows come in module order, then FIndex order.
    return QStringLiteral(" select p1.FPerssionID,p1.FName,p2.FUserID  from cq_ModulePermission p1  left join "
                          "cq_UserPermission p2 on p1.FPerssionID=p2.FPermissionID and p2.FUserID=")
        + userId.trimmed() + QStringLiteral(" where p1.FModuleID in(") + moduleIds
        + QStringLiteral(")  Order By p1.FModuleID,p1.FIndex ");
}

QStringList GrantStatements(const QString &userId, qint64 rightId, bool granted)
{
    // Only a change is written: removing a right ends the user's sessions (the data set's trigger),
    // so a right kept is neither deleted nor inserted again.
    const QString c = QString::number(rightId);
    const QString where = QStringLiteral(" where FUserID=") + userId + QStringLiteral(" and FPermissionID=") + c;
    if (!granted)
        return {QStringLiteral("delete from cq_UserPermission") + where};
    // Granting inserts only when no such row exists, so granting a right already held adds no
    // duplicate. For user 5 and right 1213, taking it away gives "delete from cq_UserPermission
    // where FUserID=5 and FPermissionID=1213".
    return {QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) select ") + userId + QLatin1Char(',') + c
            + QStringLiteral(" where not exists(select 1 from cq_UserPermission") + where + QLatin1Char(')')};
}

QStringList ModuleRightsBatch(int moduleId, const QList<QPair<int, QString>> &rights)
{
    const QString m = QString::number(moduleId);
    QStringList list{QStringLiteral(" delete from cq_ModulePermission where FModuleID=") + m};
    for (const auto &[index, name] : rights) {
        // op is 10 + index, so it has two digits for indexes 0..8. The code is the module id and
        // op written side by side: for module 12 and index 3 it is 1213, with FIndex 13.
        const QString op = QString::number(10 + index);
        list << QStringLiteral(" Insert into cq_ModulePermission(FPerssionID,FModuleID,FName,FIndex)Values(") + m + op
                    + QLatin1Char(',') + m + QLatin1Char(',') + SqlQuote(name) + QLatin1Char(',') + op + QLatin1Char(')');
    }
    // The delete comes first, so the module's old rights are replaced and not merged with the new
    // ones.
    return list;
}

} // namespace tavrin::usersql
