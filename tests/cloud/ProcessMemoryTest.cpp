// One memory budget for the process (memory-mb): requests are charged as they arrive and, while
// their calls run, for what decoding them takes; large ones wait for room, one that could never fit
// is refused at its head, and small calls of other shops always find room. Shop B works from its
// own address (127.0.0.2) during each attack.
#include "ShopPair.h"

#include "CallContext.h"
#include "CloudHostImpl.h"
#include "support/Wait.h"

#include <atomic>
#include <future>
#include <thread>

using namespace cloudtest;

namespace processmemorytest {

// A select whose SQL text is about `bytes` long (a comment fills it), answering one value.
QString longSql(int bytes)
{
    return QStringLiteral("select 42 /*") + QString(bytes, QLatin1Char('x')) + QStringLiteral("*/");
}

// Requests get 8 MB of the process's memory: 7 MB for large ones, whose bodies may hold 3.5 MB.
class ProcessMemory : public ShopPair {
protected:
    tavrin::cloud::MemoryBudget &requests() { return *host->impl().requestMemory; }
};

TEST_F(ProcessMemory, LargeSqlTextsTakeTurnsWithinTheBudgetWhileOtherShopsWork)
{
    const size_t limit = requests().limit();
    EXPECT_EQ(limit, size_t(8) << 20);
    // Eight reads of 400 KB of SQL text at once: decoded, about 2.4 MB each. They take turns; those
    // that find no room wait for it (a decoding that waits past its time is told the server is busy).
    std::atomic<bool> sampling{true};
    std::atomic<size_t> most{0};
    std::thread sampler([&] {
        while (sampling) {
            most = std::max(most.load(), requests().used());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<std::future<Reply>> reads;
    for (int i = 0; i < 8; ++i)
        reads.push_back(std::async(std::launch::async, [&] {
            return dataA("127.0.0.4", "DATASRV_GET_ONLYVALUE", {longSql(400 << 10)});
        }));
    expectShopBServed();
    int served = 0;
    for (auto &r : reads) {
        const Reply reply = r.get();
        if (reply.status == 200) {
            EXPECT_EQ(reply.outs().at(0).toString(), "42");
            ++served;
        } else {
            EXPECT_EQ(reply.status, 503) << reply.error().toStdString();
        }
    }
    sampling = false;
    sampler.join();
    EXPECT_GE(served, 2);
    EXPECT_LE(most.load(), limit);
    EXPECT_GT(most.load(), size_t(2) << 20);
    EXPECT_TRUE(TAVRIN_WAIT(requests().used() == 0));
}

TEST_F(ProcessMemory, RequestThatCouldNeverFitIsRefusedAtItsHead)
{
    // 1 MB decoded takes 6 MB: more than the bodies and decoding of large requests may ever hold.
    // Refused before its body comes.
    const int fd = connectFrom("127.0.0.4", host->ports().data);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, requestHead("/rpc/TQZ_DATA_SRV_Methods/EchoString", 1 << 20, sessionA.toLatin1())));
    const QByteArray reply = readToClose(fd);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 413")) << reply.left(80).toStdString();
    EXPECT_TRUE(reply.contains("服务器内存")) << reply.toStdString();
    expectShopBServed();
    // An echo of 400 KB with a session fits, and is answered whole.
    const QString text(400 << 10, QLatin1Char('e'));
    const Reply echo = callFrom("127.0.0.4", host->ports().data, kDataClass, "EchoString", {text}, sessionA);
    EXPECT_EQ(echo.result().toString(), text);
    // Given back once the reply is out, which the client may see a moment before.
    EXPECT_TRUE(TAVRIN_WAIT(requests().used() == 0)) << requests().used();
}

// Each key's share of a budget of 8 MB is 1.75 MB: a large body is let in whole while the key's
// bodies, held and still to come, stay within it, and a key's large decodings wait beyond it; a
// key holding nothing else is let in for what one request needs; other keys are not held up.
TEST(RequestMemoryShare, AKeysBodiesAndDecodingsKeepWithinItsShare)
{
    using tavrin::cloud::CallContext;
    using tavrin::cloud::MemoryBudget;
    using Admission = MemoryBudget::Admission;
    auto m = std::make_shared<MemoryBudget>(size_t(8) << 20);
    ASSERT_EQ(m->keyShare(), size_t(1792) << 10);
    const size_t mb = size_t(1) << 20, head = 64 << 10;
    // A's first body, alone, is let in beyond the share; the next is refused, B's is let in.
    ASSERT_TRUE(m->tryTake("shop:a", head, false, 0));
    EXPECT_EQ(m->admit("shop:a", 2 * mb, head), Admission::Admitted);
    EXPECT_EQ(m->admit("shop:a", 100 << 10, 0), Admission::OverShare);
    EXPECT_EQ(m->admit("shop:b", mb, 0), Admission::Admitted);
    // A's bytes use its promise; once they came, what A holds is still over the share.
    EXPECT_TRUE(m->tryTake("shop:a", 2 * mb, true, 2 * mb));
    EXPECT_EQ(m->admit("shop:a", 100 << 10, 0), Admission::OverShare);
    EXPECT_EQ(m->usedBy("shop:a"), 2 * mb + head);
    // B's body will not come: its promise is dropped.
    m->unpromise("shop:b", mb);
    // Decodings: A's first takes more than the share, its second waits (here: no wait, refused);
    // B's is taken at once.
    auto decoding = [&](const char *key, size_t n) {
        auto c = std::make_unique<CallContext>("127.0.0.1", nullptr, m);
        c->setKey(key);
        c->setWaitUntil(CallContext::Clock::now());
        return c->holdMemory(n, true) ? std::move(c) : nullptr;
    };
    auto a1 = decoding("shop:a", 2 * mb);
    EXPECT_TRUE(a1);
    EXPECT_FALSE(decoding("shop:a", 100 << 10));
    auto b1 = decoding("shop:b", mb);
    EXPECT_TRUE(b1);
    // Everything comes back under the key it was taken for.
    a1.reset();
    b1.reset();
    m->give("shop:a", 2 * mb + head);
    EXPECT_EQ(m->used(), 0u);
    EXPECT_EQ(m->usedBy("shop:a") + m->usedBy("shop:b"), 0u);
    EXPECT_EQ(m->admit("shop:a", 100 << 10, 0), Admission::Admitted);
}

} // namespace processmemorytest
