#pragma once
// Brings a data set made by an earlier version of the server up to the structure this version
// ships, so that a shop's existing data keeps working after an update: tables, columns, indexes
// and triggers that are missing are added, views and triggers whose text changed are made anew,
// and display and print templates, modules and rights that are missing are added. Nothing the
// shop wrote is changed or removed: existing rows, tables and templates stay as they are. A unique
// index that the existing rows break is left out (and reported), never forced.
#include "Sqlite.h"

#include <QString>
#include <QStringList>

namespace tavrin::cloud {

struct CatchUpResult {
    QStringList done;      // what was added or made anew, one line each
    QStringList skipped;   // what could not be added, with the reason
};

// referenceFile: a data set freshly made from the shipped scripts. target is written in one
// transaction; when nothing differs, nothing is written. Throws SqlError when the comparison
// itself fails (the transaction is then rolled back).
CatchUpResult CatchUpSchema(Db &target, const QString &referenceFile);

} // namespace tavrin::cloud
