// The HTTP front of the servers: slow and idle clients hold no worker and are closed at their
// deadline, one peer's connections are capped, one shop never holds more than its share of the
// workers, past the ceiling of workers the shop that used them least goes first, and a call whose
// client leaves is told so (its SQL stops).
#include "CloudFixture.h"
#include "support/RawHttp.h"

#include "CallContext.h"
#include "CpuTurns.h"
#include "Rpc.h"
#include "support/Wait.h"

#include <QElapsedTimer>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace cloudtest;
using tavrin::cloud::CallContext;
using tavrin::cloud::CpuTurns;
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

// Limits of the workers: those any shop may take, those kept for shops with nothing running, the
// ceiling, and one shop's share of the first.
HttpLimits workerLimits(int workers, int idleKeyWorkers, int ceiling, int sharePercent)
{
    HttpLimits l;
    l.workers = workers;
    l.idleKeyWorkers = idleKeyWorkers;
    l.workerCeiling = ceiling;
    l.sharePercent = sharePercent;
    return l;
}

// "Hold" calls keyed by their session (the shop): each waits at the gate of its tag (its first
// argument) until the test opens it, and says that it started. Starts the server.
struct GatedCalls {
    explicit GatedCalls(Server &server) : s(server)
    {
        s.rpc.add("Hold", [this](const RpcRequest &req) {
            const QString tag = req.args.text(0);
            auto p = gate(tag);
            {
                std::lock_guard<std::mutex> g(lock);
                started << tag;
            }
            p->get_future().wait_for(std::chrono::seconds(30));
            return RpcReply();
        });
        s.rpc.setQueueKey([](const QString &session) { return session; });
        s.start();
    }
    std::shared_ptr<std::promise<void>> gate(const QString &tag)
    {
        std::lock_guard<std::mutex> g(lock);
        auto &p = gates[tag];
        if (!p)
            p = std::make_shared<std::promise<void>>();
        return p;
    }
    auto hold(const char *shop, const char *tag)
    {
        return std::async(std::launch::async, [this, shop, tag] {
            return call(s.rpc.port(), "Cls", "Hold", {tag}, {{"X-Session", shop}});
        });
    }
    bool hasStarted(const char *tag)
    {
        std::lock_guard<std::mutex> g(lock);
        return started.contains(tag);
    }

    Server &s;
    std::mutex lock;
    std::map<QString, std::shared_ptr<std::promise<void>>> gates;
    QStringList started;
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

// A client that takes nothing of its reply: at the send deadline the reply is dropped and the
// connection reset, so that the client learns it at once and the system frees what it queued for
// it (a plain close would wait behind the unsent bytes, unseen by a client that reads nothing).
TEST(HttpFront, AReplyItsClientTakesNothingOfIsDroppedWithAReset)
{
    HttpLimits l;
    l.writeStallMs = 300;
    Server s(l);
    s.rpc.add("Large", [](const RpcRequest &req) {
        RpcReply r;
        r.result = QString(int(req.args.integer(0)), QLatin1Char('x'));
        return r;
    });
    s.start();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int window = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(uint16_t(s.rpc.port()));
    inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&dst), sizeof dst), 0);
    sendText(fd, callRequest("Cls", "Large", {32 << 20}));   // more than the system queues for a socket
    // Waits for the reset however long the loaded machine takes to build and queue the reply (a
    // server that never resets it leaves the program to CTest's time-out).
    pollfd p{fd, 0, 0};
    ASSERT_EQ(::poll(&p, 1, -1), 1) << "the dropped reply's connection is not reset";
    EXPECT_TRUE(p.revents & (POLLERR | POLLHUP));
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
    }
    EXPECT_EQ(errno, ECONNRESET);
    ::close(fd);
    // The server goes on.
    EXPECT_EQ(call(s.rpc.port(), "Cls", "Echo", {"after"}).result().toString(), "after");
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
    EXPECT_TRUE(refused.contains("来自此地址的连接过多")) << refused.toStdString();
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

// Past the ceiling of workers, a waiting call of a shop that used the workers least lately goes
// first, before an earlier call of a shop that just used them.
TEST(HttpFront, PastTheWorkerCeilingTheShopThatUsedTheWorkersLeastGoesFirst)
{
    Server s(workerLimits(1, 1, 2, 50));
    GatedCalls calls(s);
    // Shop D uses a worker for a while.
    auto d1 = calls.hold("D", "d1");
    ASSERT_TRUE(TAVRIN_WAIT(calls.hasStarted("d1")));
    calls.gate("d1")->set_value();
    EXPECT_EQ(d1.get().status, 200);
    // Shops X and Y hold both workers; D asks again, then E, which never ran.
    auto x1 = calls.hold("X", "x1");
    auto y1 = calls.hold("Y", "y1");
    ASSERT_TRUE(TAVRIN_WAIT(calls.hasStarted("x1") && calls.hasStarted("y1")));
    auto d2 = calls.hold("D", "d2");
    ASSERT_TRUE(TAVRIN_WAIT(s.rpc.queuedCalls() == 1));
    auto e1 = calls.hold("E", "e1");
    ASSERT_TRUE(TAVRIN_WAIT(s.rpc.queuedCalls() == 2));
    // The first worker that frees takes E's call.
    calls.gate("x1")->set_value();
    ASSERT_TRUE(TAVRIN_WAIT(calls.hasStarted("e1")));
    EXPECT_FALSE(calls.hasStarted("d2"));
    for (const char *tag : {"y1", "e1", "d2"})
        calls.gate(tag)->set_value();
    for (auto *f : {&x1, &y1, &d2, &e1})
        EXPECT_EQ(f->get().status, 200);
}

// While `workers` further calls of other shops run already, a shop's second call still gets a
// worker of its own while its first runs.
TEST(HttpFront, AShopsSecondCallGetsATurnWhileItsFirstRuns)
{
    Server s(workerLimits(2, 1, 256, 100));
    GatedCalls calls(s);
    // X and Y each run two calls: the second ones are the `workers` further calls.
    std::vector<decltype(calls.hold("", ""))> others;
    for (const auto &[shop, tag] : {std::pair{"X", "X1"}, {"X", "X2"}, {"Y", "Y1"}, {"Y", "Y2"}})
        others.push_back(calls.hold(shop, tag));
    ASSERT_TRUE(TAVRIN_WAIT(calls.hasStarted("X1") && calls.hasStarted("X2") && calls.hasStarted("Y1") && calls.hasStarted("Y2")));
    auto d1 = calls.hold("D", "d1");
    ASSERT_TRUE(TAVRIN_WAIT(calls.hasStarted("d1")));
    auto d2 = calls.hold("D", "d2");
    EXPECT_TRUE(TAVRIN_WAIT(calls.hasStarted("d2")));
    EXPECT_EQ(d1.wait_for(std::chrono::seconds(0)), std::future_status::timeout);   // d1 still runs
    for (const char *tag : {"X1", "X2", "Y1", "Y2", "d1", "d2"})
        calls.gate(tag)->set_value();
    for (auto &f : others)
        EXPECT_EQ(f.get().status, 200);
    for (auto *f : {&d1, &d2})
        EXPECT_EQ(f->get().status, 200);
}

// Past the ceiling, the freed worker goes to the waiting call of the shop asking for fewer calls
// (running and waiting), before an earlier call of a shop asking for more.
TEST(HttpFront, PastTheWorkerCeilingTheShopAskingForFewestCallsGoesFirst)
{
    Server s(workerLimits(2, 1, 3, 100));
    GatedCalls calls(s);
    auto x1 = calls.hold("X", "x1");
    auto y1 = calls.hold("Y", "y1");
    auto z1 = calls.hold("Z", "z1");
    ASSERT_TRUE(TAVRIN_WAIT(calls.hasStarted("x1") && calls.hasStarted("y1") && calls.hasStarted("z1")));
    auto x2 = calls.hold("X", "x2");
    ASSERT_TRUE(TAVRIN_WAIT(s.rpc.queuedCalls() == 1));
    auto x3 = calls.hold("X", "x3");
    ASSERT_TRUE(TAVRIN_WAIT(s.rpc.queuedCalls() == 2));
    auto y2 = calls.hold("Y", "y2");
    ASSERT_TRUE(TAVRIN_WAIT(s.rpc.queuedCalls() == 3));
    calls.gate("z1")->set_value();
    ASSERT_TRUE(TAVRIN_WAIT(calls.hasStarted("y2")));
    EXPECT_FALSE(calls.hasStarted("x2"));
    for (const char *tag : {"x1", "y1", "x2", "x3", "y2"})
        calls.gate(tag)->set_value();
    for (auto *f : {&x1, &y1, &z1, &x2, &x3, &y2})
        EXPECT_EQ(f->get().status, 200);
}

// The cores go by shop: a heavy shop's running call gives its turn, at the end of its slice, to a
// light shop's call before the heavy shop's own call that waited longer; then the heavy shop's
// calls take turns in their order. A call told to stop leaves the queue without a turn.
TEST(HttpFront, ALightShopsCallRunsBeforeTheHeavyShopsWaitingOnes)
{
    CpuTurns turns(1, std::chrono::milliseconds(0));
    CpuTurns::Holder h1{"H"}, h2{"H"}, light{"L"}, quitting{"Q"};
    ASSERT_TRUE(turns.tick(h1, {}));
    while (turns.usedBy("H") < 2)   // H runs a while alone
        ASSERT_TRUE(turns.tick(h1, {}));
    auto second = std::async(std::launch::async, [&] { return turns.tick(h2, {}); });
    ASSERT_TRUE(TAVRIN_WAIT(turns.waiting() == 1));
    std::atomic<bool> quit{false};
    auto stopped = std::async(std::launch::async, [&] { return turns.tick(quitting, [&] { return quit.load(); }); });
    ASSERT_TRUE(TAVRIN_WAIT(turns.waiting() == 2));
    auto lighter = std::async(std::launch::async, [&] { return turns.tick(light, {}); });
    ASSERT_TRUE(TAVRIN_WAIT(turns.waiting() == 3));
    quit = true;
    EXPECT_FALSE(stopped.get());
    EXPECT_FALSE(quitting.holding);
    auto first = std::async(std::launch::async, [&] { return turns.tick(h1, {}); });   // its slice is over
    ASSERT_EQ(lighter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(lighter.get());
    EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    ASSERT_TRUE(TAVRIN_WAIT(turns.waiting() == 2));
    turns.release(light);
    EXPECT_TRUE(second.get());   // H's earlier call
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    turns.release(h2);
    EXPECT_TRUE(first.get());
    turns.release(h1);
    EXPECT_EQ(turns.holding(), 0);
    EXPECT_EQ(turns.waiting(), 0);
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
