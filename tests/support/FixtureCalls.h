#pragma once
// The window-thread rule held by the tests: once WatchWindowThreadCalls() ran (test_main does it),
// each data-server call made on the window thread that no read ahead served fails the running test,
// with the call's method and statement and the window step it came from; so does any other blocking
// call made there (another server's call, an HTTP call, a file sync: BlockingCall.h). A window's step reads on
// the waiting road; a fixture's or test's own reads and writes around the windows it drives are
// not a window's, and go under a FixtureCalls mark:
//
//   const QString count = test::fixtureCall([&] { return value("select count(*) from cqStockBill"); });
//   { const test::FixtureCalls own; exec(...); rows(...); }
#include "server/WindowThreadRule.h"

#include <utility>

namespace tavrin::test {

// While it lives, the calling thread's data-server calls are the test's own.
class FixtureCalls {
    WindowThreadCallsMarked m_marked;
};

// Runs call as the test's own and gives its result.
template <typename F>
decltype(auto) fixtureCall(F &&call)
{
    const FixtureCalls own;
    return std::forward<F>(call)();
}

// A test file whose tests drive no window (statements, services, wrappers) registers itself with
// TAVRIN_TEST_FILE_CALLS_OWN(): every data call its tests make is their own.
bool RegisterOwnCallsFile(const char *file);

// Installs the watchers that fail the running test on an unmarked window-thread data or blocking call.
void WatchWindowThreadCalls();

} // namespace tavrin::test

#define TAVRIN_OWN_CALLS_CONCAT2(a, b) a##b
#define TAVRIN_OWN_CALLS_CONCAT(a, b) TAVRIN_OWN_CALLS_CONCAT2(a, b)
#define TAVRIN_TEST_FILE_CALLS_OWN()                                                                                   \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool TAVRIN_OWN_CALLS_CONCAT(kOwnCallsFile, __COUNTER__) =                                  \
        ::tavrin::test::RegisterOwnCallsFile(__FILE__);                                                                \
    }
