#pragma once
// One guard for calls that may throw, where nothing may escape (slots, timers, threads, clean-up):
// an exception is logged with what was being done, and the caller learns that the call failed.
// Windows use formkit::guarded, which also shows a failure text where the window must.
//
//   guarded("advert thread", [&] { fetchAdverts(); });
#include <functional>

namespace tavrin {

// Runs the call; false when it threw (the failure is logged).
bool guarded(const char *what, const std::function<void()> &call);

} // namespace tavrin
