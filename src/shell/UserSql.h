#pragma once
// The statements of the user edit dialog that its field declarations cannot say.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tavrin::usersql {

inline const QString kTable = QStringLiteral("cq_user");
inline const QString kKey = QStringLiteral("FUserID");

// User names are unique without regard to case: the expression compared with the upper-case name.
QString NameMatchExpression();
// Every user: the super user and the only user left stay valid administrators.
QString AllUsersSql();

// ---- The user list (ids are whole numbers checked by the caller) ----
QString UserListSQL();                                    // every user, by id
QString OtherAdminsSQL(const QString &userId);            // administrators other than this user
QString UserDeleteBatch(const QString &userId);           // the user and its permissions
QString PasswordSetSQL(const QString &userId, const QString &passwordHex);
QString ValidSetSQL(const QString &userId, bool valid);
// The logged-in user's own password (matched by name without regard to case).
QString OwnPasswordSQL(const QString &userName, const QString &passwordHex);
// Follows OwnPasswordSQL in its batch: the batch stands only when a user of that name now holds
// that password, so a change that matched no row (the user was renamed or deleted meanwhile) is
// refused with OwnPasswordMissedText instead of reported as done.
QString OwnPasswordCheckSQL(const QString &userName, const QString &passwordHex);
QString OwnPasswordMissedText(const QString &userName);

// ---- Permissions ----
QString CopyCandidatesSQL(const QString &userId);         // the other users who are no administrators
QString UserNameWhere(const QString &userName);           // " where FUserName=<name>" (GetFieldValue)
QString PermissionCopyBatch(const QString &fromUserId, const QString &toUserId);   // replaces the target's rights
QString ClassModulesSQL(qint64 classId);                  // the modules of a menu class
// The rights of the modules (ids: a comma list of whole numbers) and whether the user holds each.
QString ModuleRightsSQL(const QString &userId, const QString &moduleIds);
// The user's right given (when granted and not held) or taken away (when held and not granted);
// a right left as it is writes nothing.
QStringList GrantStatements(const QString &userId, qint64 rightId, bool granted);
// A module's rights generated anew: (operation index 0..8, name) per right, code 10 * module + 10 + index.
QStringList ModuleRightsBatch(int moduleId, const QList<QPair<int, QString>> &rights);

} // namespace tavrin::usersql
