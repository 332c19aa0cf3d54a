// The window thread's blocking points: what counts as blocked (not its time running or waiting for a
// processor, so a loaded machine adds nothing), and which calls the window-thread rule hears of.
#include "platform/BlockingCall.h"
#include "support/FixtureCalls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

using namespace tavrin;

namespace blocking_call_test {

std::vector<QString> g_heard;
void hear(const char *what, const QString &detail, const QString &) { g_heard.push_back(QString::fromUtf8(what) + ' ' + detail); }

// Puts the test's watcher in place for one test, the test programs' one back after it.
struct Hearing {
    Hearing()
    {
        g_heard.clear();
        setBlockingCallWatcher(&hear);
    }
    ~Hearing() { test::WatchWindowThreadCalls(); }
};

TEST(BlockingCall, WorkOnAProcessorCountsAsNoTimeBlockedWhateverTheLoad)
{
    WindowThreadBlocks blocks;
    volatile std::uint64_t sum = 0;
    {
        const BlockingCall busy("busy work", BlockingCall::Bounded);
        for (std::uint64_t i = 0; i < 100'000'000; ++i)
            sum = sum + i;
    }
    EXPECT_EQ(blocks.calls(), 1);
    EXPECT_LT(blocks.longestMs(), 50) << "its time running, or ready to run on a busy machine, is not blocked";
}

TEST(BlockingCall, TheRuleHearsOfWatchedCallsOnTheWindowThreadOnly)
{
    const Hearing hearing;
    WindowThreadBlocks blocks;
    { const BlockingCall call("server call", BlockingCall::Watched, QStringLiteral("a")); }
    { const BlockingCall wait("a press's answer", BlockingCall::Bounded, QStringLiteral("b")); }
    {
        const BlockingCallsOwn own;
        const BlockingCall call("server call", BlockingCall::Watched, QStringLiteral("c"));
    }
    {
        const BlockingCall outer("a press's answer", BlockingCall::Bounded);
        const BlockingCall inner("server call", BlockingCall::Watched, QStringLiteral("d"));   // within a wait: once
    }
    std::thread([] { const BlockingCall call("server call", BlockingCall::Watched, QStringLiteral("e")); }).join();
    EXPECT_EQ(g_heard, std::vector<QString>{QStringLiteral("server call a")});
    EXPECT_EQ(blocks.calls(), 3) << "the own call counts no time; nested calls count once; another thread's none";
}

} // namespace blocking_call_test
