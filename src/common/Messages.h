#pragma once
// The message-box caption and the standard texts that almost every window shows.
#include <QString>

namespace tavrin::msg {

// The account's message-box caption, "Tavrin" before the cloud login gave one.
QString caption();

// A read of the data server failed.
inline const QString kReadFailed =
    QStringLiteral("小二开小差了！未能及时显示数据！\r\r提示：尝试重新打开本功能或刷新试试吧！");
// A write of the data server failed.
inline const QString kWriteFailed = QStringLiteral("小二开小差了！未能及时更新数据，请稍后再试！");
// The user lacks the right for the action.
inline const QString kNoPermission = QStringLiteral("您没有权限进行此操作！请咨询系统管理员。");

// Information boxes with the account's caption.
void showReadFailure();
// The server's hint when it gave one, else the write-failure text.
void showWriteFailure(const QString &hint = QString());
void showNoPermission();

} // namespace tavrin::msg
