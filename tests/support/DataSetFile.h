#pragma once
// Writes to a data set's file from outside its server, as another client's write would.
#include <QString>
#include <sqlite3.h>

namespace tavrin::test {

// Runs statements on a data set's file (the server's own connection waits for it); SQLITE_OK when
// they ran.
inline int ExecOnDataSetFile(const QString &path, const QString &statements)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open(path.toUtf8().constData(), &db);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        rc = sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return rc;
}

} // namespace tavrin::test
