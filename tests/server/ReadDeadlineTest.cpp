// The read-deadline seam: a call to a silent server that a test ends fails exactly as a read that ran
// into its time-out does (same error, same text, counted as unanswered on its thread), and only the
// real time-out counts as a call that waited it out.
#include "support/SilentServer.h"

#include "server/ReadDeadline.h"
#include "server/RpcTransport.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <future>
#include <optional>

using namespace tavrin;
using namespace tavrin::test;

namespace {

struct Outcome {
    bool replyLost = false;
    bool timedOut = false;
    QString text;
    int unanswered = 0;   // unansweredCalls() of the calling thread, added by the call
};

// One call to the silent server on a thread of its own, with this read time-out.
std::future<Outcome> callOnItsOwnThread(int port, int readMs, const QString &method, const RpcHeaders &headers = {})
{
    return std::async(std::launch::async, [=] {
        Outcome o;
        const int before = unansweredCalls();
        try {
            rpcCallAt(QStringLiteral("127.0.0.1"), port, 2000, readMs, QStringLiteral("TQZ_DATA_SRV_Methods"), method,
                      QJsonArray{QStringLiteral("select 1")}, headers);
        } catch (const ReplyLost &lost) {
            o.replyLost = true;
            o.timedOut = lost.timedOut();
            o.text = lost.text();
        } catch (const RpcError &e) {
            o.text = e.text();
        }
        o.unanswered = unansweredCalls() - before;
        dropKeptConnections();
        return o;
    });
}

// Ends the call's wait (again until it is over: one met before its request went waits anew).
Outcome endedBySeam(SilentServer &server, std::future<Outcome> call, const std::string &path = {})
{
    while (call.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        endReadWaits(server.port(), path);
    return call.get();
}

TEST(ReadDeadline, AnEndedWaitFailsAsTheTimeOutDoesAndIsNotCountedAsWaitedOut)
{
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    const RpcHeaders keyed{{QByteArrayLiteral("X-Write-Key"), QByteArrayLiteral("k-1")}};
    struct Case {
        const char *name;
        QString method;
        RpcHeaders headers;
    } cases[] = {
        {"a read", QStringLiteral("DATASRV_GET_DATASET_SIMPLE"), {}},
        {"a keyed write", QStringLiteral("DATASRV_SET_COMPLEXDATA"), keyed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The real time-out, short, as the outcome to match.
        const int timedOutBefore = callsTimedOut();
        const Outcome real = callOnItsOwnThread(silent.port(), 100, c.method, c.headers).get();
        EXPECT_EQ(callsTimedOut(), timedOutBefore + 1) << "the real time-out is counted";

        // The seam, under a time-out the test would notice waiting out.
        const int before = callsTimedOut();
        const Outcome ended = endedBySeam(silent, callOnItsOwnThread(silent.port(), 30000, c.method, c.headers));
        EXPECT_EQ(callsTimedOut(), before) << "an ended wait is no call that waited its time-out out";

        EXPECT_TRUE(real.replyLost && real.timedOut) << real.text.toStdString();
        EXPECT_EQ(ended.replyLost, real.replyLost);
        EXPECT_EQ(ended.timedOut, real.timedOut);
        EXPECT_EQ(ended.text, real.text);
        EXPECT_EQ(ended.unanswered, 1);
        EXPECT_EQ(real.unanswered, 1);
    }
}

TEST(ReadDeadline, OnlyTheCallsOfTheGivenPortAndPathEnd)
{
    SilentServer silent, other;
    std::future<Outcome> read = callOnItsOwnThread(silent.port(), 30000, QStringLiteral("DATASRV_GET_DATASET_SIMPLE"));
    std::future<Outcome> elsewhere = callOnItsOwnThread(other.port(), 30000, QStringLiteral("DATASRV_GET_DATASET_SIMPLE"));
    // A path of another method ends neither.
    EXPECT_EQ(endReadWaits(silent.port(), "/rpc/TQZ_DATA_SRV_Methods/DATASRV_SET_COMPLEXDATA"), 0);
    const Outcome o = endedBySeam(silent, std::move(read), "/rpc/TQZ_DATA_SRV_Methods/DATASRV_GET_DATASET_SIMPLE");
    EXPECT_TRUE(o.replyLost && o.timedOut) << o.text.toStdString();
    EXPECT_EQ(elsewhere.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "the other server's call still waits";
    EXPECT_TRUE(endedBySeam(other, std::move(elsewhere)).timedOut);
}

} // namespace
