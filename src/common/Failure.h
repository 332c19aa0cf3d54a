#pragma once
// The reason of a refused check, for functions that report it through an optional QString *error.
#include <QString>

namespace tavrin {

// Stores text where the caller asked for a reason and gives false: "return fail(error, text);".
inline bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace tavrin
