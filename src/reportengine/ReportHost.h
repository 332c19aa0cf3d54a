#pragma once
// What the report engine takes from the program it runs in. The engine depends on nothing above the
// data rows it shows (server/DataSet.h) and the platform seams; the program gives it, once at
// start-up, the caption of its message boxes and the formatter of its number patterns
// ("#,##0.00", "0.000000"), so that printouts format amounts exactly as the windows do, and the
// runner of long work (the program's long-call dialog).
#include <QString>
#include <functional>

namespace tavrin::report {

// How long engine work (laying out a large report) reports how far it got: step(done, total)
// answers false once the user cancelled, and the work then stops.
using LongStep = std::function<bool(int done, int total)>;
using LongWork = std::function<bool(const LongStep &step)>;

struct Host {
    std::function<QString()> messageCaption;                                       // box caption
    std::function<QString(const QString &pattern, double value)> formatNumber;    // display pattern
    // Runs long work on a worker thread while the windows paint, with a progress note saying
    // `text` and 取消; returns what the work returned once it ended.
    std::function<bool(const QString &text, const LongWork &work)> runLong;
};

// Installs the host (an empty function keeps that part's fallback).
void SetHost(Host host);
// Long work through the host; without one it runs at once and is never cancelled.
bool hostRunLong(const QString &text, const LongWork &work);
// The host's caption; the program's name without one.
QString hostMessageCaption();
// The host's formatting of a finite number; without one a plain form with as many decimals as the
// pattern's first section shows (the general form for an empty pattern).
QString hostFormatNumber(const QString &pattern, double value);

} // namespace tavrin::report
