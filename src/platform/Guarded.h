#pragma once
// One guard for calls that may throw, where nothing may escape (slots, timers, threads, clean-up):
// an exception is logged with what was being done, and the caller learns that the call failed.
// Windows use formkit::guarded, which also shows a failure text where the window must.
//
//   guarded("advert thread", [&] { fetchAdverts(); });
//   return guardedValue("balance", false, [&] { return readBalance(); });
#include <functional>
#include <utility>

namespace tavrin {

// Runs the call; false when it threw (the failure is logged).
bool guarded(const char *what, const std::function<void()> &call);

// Runs a call that gives a value; fallback when it threw (the failure is logged).
template <typename T, typename Call>
T guardedValue(const char *what, T fallback, Call &&call)
{
    T result = std::move(fallback);
    guarded(what, [&] { result = call(); });
    return result;
}

} // namespace tavrin
