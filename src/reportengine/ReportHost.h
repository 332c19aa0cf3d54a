#pragma once
// What the report engine takes from the program it runs in. The engine depends on nothing above the
// data rows it shows (server/DataSet.h) and the platform seams; the program gives it, once at
// start-up, the caption of its message boxes and the formatter of its number patterns
// ("#,##0.00", "0.000000"), so that printouts format amounts exactly as the windows do.
#include <QString>
#include <functional>

namespace tavrin::report {

struct Host {
    std::function<QString()> messageCaption;                                       // box caption
    std::function<QString(const QString &pattern, double value)> formatNumber;    // display pattern
};

// Installs the host (an empty function keeps that part's fallback).
void SetHost(Host host);
// The host's caption; the program's name without one.
QString hostMessageCaption();
// The host's formatting of a finite number; without one a plain form with as many decimals as the
// pattern's first section shows (the general form for an empty pattern).
QString hostFormatNumber(const QString &pattern, double value);

} // namespace tavrin::report
