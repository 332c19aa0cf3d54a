/*
 * Builds the query that reads one user's FName from wx_user_list by numeric id.
 */
#include "masterdata/CustomerSql.h"

namespace tavrin::masterdatasql {

QString WxUserNameSQL(qint64 userId)
{
    return QStringLiteral("select FName from wx_user_list where FItemID=") + QString::number(userId);
}

} // namespace tavrin::masterdatasql
