// The kept write threads as the program ends: a write posted meanwhile runs before they have ended,
// on whichever thread takes it (one whose loop returned already too), and never stays queued.
#include "server/WriteThreads.h"
#include "support/FixtureCalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

TAVRIN_TEST_FILE_CALLS_OWN()

using namespace tavrin;

TEST(WriteThreads, AWritePostedWhileTheThreadsEndRunsBeforeTheyHaveEnded)
{
    // One thread holds a write until the ending has begun; another ran a write and is idle, so its
    // loop returns as the ending begins. The held write then posts one more, which the idle
    // thread takes.
    std::promise<void> holding, idle, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> posted{false}, ran{false};
    ASSERT_TRUE(RunOnWriteThread([&] {
        holding.set_value();
        released.wait();
        posted = RunOnWriteThread([&] { ran = true; });
    }));
    holding.get_future().wait();
    ASSERT_TRUE(RunOnWriteThread([] {}, [&] { idle.set_value(); }));
    idle.get_future().wait();

    std::promise<void> ending;
    std::future<bool> ended = std::async(std::launch::async, [&] {
        ending.set_value();
        return EndWriteThreads(10 * 60 * 1000);
    });
    ending.get_future().wait();
    release.set_value();
    EXPECT_TRUE(ended.get());
    EXPECT_TRUE(posted.load()) << "the write was taken";
    EXPECT_TRUE(ran.load()) << "the write posted while the threads ended ran before they had ended";
    EXPECT_TRUE(WriteThreadsIdle());
}
