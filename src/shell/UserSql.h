#pragma once
// The statements of the user edit dialog that its field declarations cannot say.
#include <QString>

namespace tavrin::usersql {

inline const QString kTable = QStringLiteral("cq_user");
inline const QString kKey = QStringLiteral("FUserID");

// User names are unique without regard to case: the expression compared with the upper-case name.
QString NameMatchExpression();
// Every user: the super user and the only user left stay valid administrators.
QString AllUsersSql();

} // namespace tavrin::usersql
