#pragma once
// The program's name and the standard texts of its message boxes. They live at the lowest layer so
// that the server wrappers, which show their boxes before any login, use the very texts the windows
// use. The windows include common/Messages.h, which adds the account's caption and the show functions.
#include <QString>

namespace tavrin::msg {

// The display name; also the caption of every box before the cloud login gave one.
inline const QString kProgramName = QStringLiteral("Tavrin");

// A read of the data server failed.
inline const QString kReadFailed =
    QStringLiteral("小二开小差了！未能及时显示数据！\r\r提示：尝试重新打开本功能或刷新试试吧！");
// A write of the data server failed.
inline const QString kWriteFailed = QStringLiteral("小二开小差了！未能及时更新数据，请稍后再试！");
// The user lacks the right for the action.
inline const QString kNoPermission = QStringLiteral("您没有权限进行此操作！请咨询系统管理员。");

} // namespace tavrin::msg
