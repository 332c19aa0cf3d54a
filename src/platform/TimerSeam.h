#pragma once
// Interval seam for the program's timers: each timer asks here for its interval by name, so a
// test can shorten a one-second first-use timer or a countdown without waiting it out. A test that
// starts the program as a process hands overrides over in TAVRIN_TIMERS ("name=ms;name=ms").
#include <QString>

namespace tavrin::timers {

// The interval to use for the named timer: the override when one is set, else ms.
int interval(const QString &name, int ms);
void setOverride(const QString &name, int ms);
void clearOverrides();

} // namespace tavrin::timers
