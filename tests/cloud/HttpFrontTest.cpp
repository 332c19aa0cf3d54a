// The HTTP front of the servers: slow and idle clients hold no worker and are closed at their
// deadline, one peer's connections are capped, one shop never holds more than its share of the
// workers, and a call whose client leaves is told so (its SQL stops).
#include "CloudFixture.h"
#include "support/RawHttp.h"

#include "CallContext.h"
#include "Rpc.h"
#include "support/Wait.h"

#include <QElapsedTimer>

#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace cloudtest;
using tavrin::cloud::CallContext;
using tavrin::cloud::HttpLimits;
using tavrin::cloud::RpcReply;
using tavrin::cloud::RpcRequest;
using tavrin::cloud::RpcServer;

namespace {

void sendText(int fd, const QByteArray &text) { ASSERT_TRUE(sendAll(fd, text)); }

QByteArray request(const char *method, const QByteArray &body, const QByteArray &session = QByteArray())
{
    return requestHead(QByteArray("/rpc/Cls/") + method, body.size(), session) + body;
}

struct Server {
    explicit Server(HttpLimits limits) : rpc("Cls", limits)
    {
        rpc.add("Echo", [](const RpcRequest &req) {
            RpcReply r;
            r.result = req.args.text(0);
            return r;
        });
    }
    void start()
    {
        QString error;
        ASSERT_TRUE(rpc.bind("127.0.0.1", 0, &error)) << error.toStdString();
        rpc.listen();
    }
    RpcServer rpc;
};

} // namespace

TEST(HttpFront, SlowAndSilentClientsHoldNoWorkerAndAreClosedAtTheirDeadline)
{
    HttpLimits l;
    l.workers = 2;
    l.requestDeadlineMs = 300;
    Server s(l);
    s.start();
    std::vector<int> slow, silent;
    for (int i = 0; i < 10; ++i) {
        slow.push_back(connectTo(s.rpc.port()));
        sendText(slow.back(), "POST /rpc/Cls/Echo HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"par");
        silent.push_back(connectTo(s.rpc.port()));
    }
    // Twenty stalled connections and two workers: a whole call is still answered.
    const Reply r = call(s.rpc.port(), "Cls", "Echo", {"ok"});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.result().toString(), "ok");
    // At the deadline a half-sent request is told so; a silent connection is just closed.
    for (int fd : slow)
        EXPECT_TRUE(readToClose(fd).startsWith("HTTP/1.1 408"));
    for (int fd : silent)
        EXPECT_TRUE(readToClose(fd).isEmpty());
}

TEST(HttpFront, OnePeersConnectionsAreCapped)
{
    HttpLimits l;
    l.maxPerPeer = 3;
    Server s(l);
    s.start();
    std::vector<int> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(connectTo(s.rpc.port()));
    const QByteArray refused = readToClose(connectTo(s.rpc.port()));
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 503")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("too many connections from this address"));
    for (int fd : held)
        ::close(fd);
    EXPECT_TRUE(TAVRIN_WAIT(call(s.rpc.port(), "Cls", "Echo", {"again"}).status == 200));
}

TEST(HttpFront, OneShopNeverHoldsMoreThanItsShareOfTheWorkers)
{
    HttpLimits l;
    l.workers = 4;   // a share of 2
    Server s(l);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> holding{0};
    s.rpc.add("Hold", [&](const RpcRequest &) {
        ++holding;
        released.wait_for(std::chrono::seconds(30));
        --holding;
        return RpcReply();
    });
    s.rpc.setQueueKey([](const QString &session) { return session; });
    s.start();
    // Shop A sends four long calls: two run, two wait (they do not fail).
    std::vector<std::future<Reply>> shopA;
    for (int i = 0; i < 4; ++i)
        shopA.push_back(std::async(std::launch::async, [&] {
            return call(s.rpc.port(), "Cls", "Hold", {}, {{"X-Session", "A"}});
        }));
    ASSERT_TRUE(TAVRIN_WAIT(holding == 2));
    // Shop B and callers without a session are served meanwhile.
    EXPECT_EQ(call(s.rpc.port(), "Cls", "Echo", {"b"}, {{"X-Session", "B"}}).result().toString(), "b");
    EXPECT_EQ(call(s.rpc.port(), "Cls", "Echo", {"none"}).result().toString(), "none");
    EXPECT_EQ(holding, 2);
    release.set_value();
    for (auto &f : shopA)
        EXPECT_EQ(f.get().status, 200);
}

TEST(HttpFront, ACallWhoseClientLeavesIsToldSo)
{
    Server s(HttpLimits{});
    std::promise<void> started;
    std::promise<bool> seen;
    s.rpc.add("Wait", [&](const RpcRequest &) {
        CallContext *c = CallContext::current();
        started.set_value();
        QElapsedTimer t;
        t.start();
        while (c && !c->gone() && t.elapsed() < 20000)
            std::this_thread::yield();
        seen.set_value(c && c->gone());
        return RpcReply();
    });
    s.start();
    const int fd = connectTo(s.rpc.port());
    sendText(fd, request("Wait", "{\"params\":[]}"));
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ::close(fd);
    auto f = seen.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(f.get());
}

TEST(HttpFront, MalformedAndOversizedRequestsGetClearStatuses)
{
    HttpLimits l;
    l.maxBodyBytes = 1024;
    l.maxHeaderBytes = 2048;
    l.idleMs = 200;
    Server s(l);
    s.start();
    const struct {
        QByteArray bytes;
        const char *status;
    } cases[] = {
        {"GARBAGE\r\n\r\n", "400"},
        {"POST /rpc/Cls/Echo HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", "413"},
        {"POST /rpc/Cls/Echo HTTP/1.1\r\nContent-Length: x\r\n\r\n", "400"},
        {"POST /rpc/Cls/Echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "501"},
        {"POST /rpc/Cls/Echo HTTP/1.1\r\nX: " + QByteArray(4096, 'a') + "\r\n\r\n", "431"},
        {"GET /rpc/Cls/Echo HTTP/1.1\r\n\r\n", "405"},
        {"POST /elsewhere HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "404"},
    };
    for (const auto &c : cases) {
        const int fd = connectTo(s.rpc.port());
        sendText(fd, c.bytes);
        const QByteArray reply = readToClose(fd);
        EXPECT_TRUE(reply.startsWith(QByteArray("HTTP/1.1 ") + c.status)) << c.bytes.left(40).toStdString() << " → "
                                                                          << reply.left(60).toStdString();
        EXPECT_TRUE(reply.contains("{\"error\":\""));
    }
    // Kept alive: two calls on one connection.
    const int fd = connectTo(s.rpc.port());
    const QByteArray body = "{\"params\":[\"one\"]}";
    QByteArray keep = "POST /rpc/Cls/Echo HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    sendText(fd, keep + request("Echo", "{\"params\":[\"two\"]}"));
    const QByteArray both = readToClose(fd);
    EXPECT_TRUE(both.contains("\"one\"") && both.contains("\"two\"")) << both.toStdString();
}
