#pragma once
// A cloud far away, in this process: a TCP proxy on 127.0.0.1 that forwards each connection to a
// local server and delays every chunk by a one-way delay (a new connection's first bytes also wait
// for its handshake, one round trip). It counts the calls (requests) and connections that went
// through, can list the calls, and runs a hook as each call arrives, before it is forwarded (a test
// acts "while the call is on its way").
//
//   DelayProxy proxy(dataPort, 50);          // a 100 ms round trip
//   proxy.start();
//   frmData->setDataServerAddress("127.0.0.1", QString::number(proxy.port()));
//   proxy.onRequest = [](const std::string &call) { ... };   // method and start of the body
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::test {

class DelayProxy {
public:
    DelayProxy(int upstreamPort, int oneWayMs);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    bool start();
    void stop();
    int port() const { return m_port; }
    int requests() const { return m_requests.load(); }
    int connections() const { return m_connections.load(); }
    // The calls' method and the start of their body, kept while listing is on.
    std::vector<std::string> takeListed();
    std::atomic<bool> listing{false};
    // Runs on the proxy's thread for every call, with its method and the start of its body, before
    // the call goes on to the server. Set it before start().
    std::function<void(const std::string &call)> onRequest;

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point due;
        std::string bytes;   // empty: the end of the stream
    };
    struct Pipe {
        std::mutex lock;
        std::condition_variable ready;
        std::deque<Chunk> chunks;
    };
    struct Conn;

    void acceptLoop();
    void spawn(std::function<void()> f);
    void readInto(int from, Pipe &pipe, Clock::time_point notBefore, bool countRequests);
    void writeFrom(Pipe &pipe, int to);

    int m_upstream;
    std::chrono::milliseconds m_delay;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_liveThreads{0};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_connections{0};
    std::mutex m_connsLock;
    std::vector<std::weak_ptr<Conn>> m_conns;
    std::mutex m_listLock;
    std::vector<std::string> m_listed;
};

} // namespace tavrin::test
