#pragma once
// Statements of the merchant dialog beyond its row (the binder builds the row's own). Ids enter
// bare after a strict parse by the caller.
#include <QString>

namespace tavrin::masterdatasql {

// The name of a WeChat user: "select FName from wx_user_list where FItemID=<id>".
QString WxUserNameSQL(qint64 userId);

} // namespace tavrin::masterdatasql
