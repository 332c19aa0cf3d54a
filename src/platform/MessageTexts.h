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
// A save's own reads failed (no connection, or the read refused): nothing was sent. A save's box
// speaks of the save, never of showing data.
inline const QString kSaveReadFailed =
    QStringLiteral("小二开小差了！未能读取保存所需的数据，本次保存未能进行（数据未作任何改动），请稍后再试！");
// A write of the data server failed.
inline const QString kWriteFailed = QStringLiteral("小二开小差了！未能及时更新数据，请稍后再试！");
// The user lacks the right for the action.
inline const QString kNoPermission = QStringLiteral("您没有权限进行此操作！请咨询系统管理员。");

} // namespace tavrin::msg
