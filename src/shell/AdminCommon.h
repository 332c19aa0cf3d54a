#pragma once
// Pieces shared by the administration windows (settings, users, password, log, data clearing,
// carry-over): the box caption and the fixed failure texts.
#include <QString>

namespace tavrin::admin {

// The account's message-box caption, "Tavrin" before the cloud login gave one.
QString msgCaption();

inline const QString kWriteFailed = QStringLiteral("小二开小差了！未能及时更新数据，请稍后再试！");
inline const QString kReadFailed =
    QStringLiteral("小二开小差了！未能及时显示数据！\r\r提示：尝试重新打开本功能或刷新试试吧！");
inline const QString kNoPermission = QStringLiteral("您没有权限进行此操作！请咨询系统管理员。");

// The information box of a failed write: the server's hint, or the write-failure text.
void showWriteFailure(const QString &hint);

} // namespace tavrin::admin
