#include "shell/UserSql.h"

namespace tavrin::usersql {

QString NameMatchExpression()
{
    return QStringLiteral("Upper(FUserName)");
}

QString AllUsersSql()
{
    return QStringLiteral("select FUserID from cq_User");
}

} // namespace tavrin::usersql
