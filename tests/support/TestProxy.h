#pragma once
// The line between the client and the data server, in this process: an HTTP proxy on 127.0.0.1 that
// passes each request to a local server and its reply back, its behaviour set by policies:
//
//   - delay: every request and every reply waits a one-way delay (a new connection's first request
//     also waits for its handshake, one round trip);
//   - bandwidth: each way, a message also takes its size at the line's rate, one message after
//     another on all connections together (a shop's one line); the bytes each way are counted as
//     they went and as they are unpacked;
//   - counting: the calls (POST /rpc/ requests) and connections that went through, an optional list
//     of the calls, and a hook run as each call arrives, before it is forwarded;
//   - failing data calls: a request whose body holds one of the given texts is answered "the call
//     failed" (HTTP 500) without reaching the server; a hook can run once before the first request
//     holding a text is forwarded (a second client acting at an exact point of a call);
//   - faults: after arm(), the first request holding a text (in its path or body) goes to the server,
//     then its reply is cut before its first byte, cut halfway through, or held until release(); the
//     requests holding the text are counted. The line can be down (every new connection closed as it
//     comes, every request on a kept one cut): from the fault on when armed so, or set by the test.
//
//   TestProxy proxy(dataPort);
//   proxy.setDelay(50);                                   // a 100 ms round trip
//   frmData->setDataServerAddress("127.0.0.1", QString::number(proxy.port()));
//   proxy.arm(TestProxy::Fault::CutBeforeReply, "DATASRV_SET_COMPLEXDATA");
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::test {

class TestProxy {
public:
    enum class Fault { None, CutBeforeReply, CutHalfway, Hold };

    // Listens at once; port() is 0 when it could not.
    explicit TestProxy(int upstreamPort);
    ~TestProxy();
    TestProxy(const TestProxy &) = delete;
    TestProxy &operator=(const TestProxy &) = delete;

    int port() const { return m_port; }
    bool listening() const { return m_port != 0; }
    // Cuts every connection and waits for the proxy's threads; later connections are refused.
    void stop();

    // Delay: each way, for requests and replies from now on.
    void setDelay(int oneWayMs) { m_delayMs = oneWayMs; }
    // Bandwidth: bits a second up (requests) and down (replies); 0: no limit.
    void setBandwidth(long long upBitsPerSecond, long long downBitsPerSecond)
    {
        m_upBits = upBitsPerSecond;
        m_downBits = downBitsPerSecond;
    }
    // Bytes that went each way, heads included, as sent and with packed bodies unpacked (replies
    // unpacked are counted while a bandwidth is set).
    struct Bytes {
        long long up = 0, down = 0, plainUp = 0, plainDown = 0;
    };
    Bytes bytes() const;

    // Counting.
    int requests() const { return m_requests.load(); }
    int connections() const { return m_connections.load(); }
    // The calls' method and the start of their body, kept while listing is on.
    std::atomic<bool> listing{false};
    std::vector<std::string> takeListed();
    // Runs on the proxy's thread for every call, with its method and the start of its body, before
    // the call goes on to the server.
    void onRequest(std::function<void(const std::string &call)> hook);

    // Failing data calls.
    void failWhen(const QString &text);
    int refused() const { return m_refused.load(); }
    // Runs fn once (on the proxy's thread) before forwarding the first request whose body holds text.
    void beforeForwarding(const QString &text, std::function<void()> fn);

    // Faults. The next request holding text meets the fault (once); requests holding it are counted.
    // thenDown: the line goes down as the fault meets the request, until setDown(false).
    void arm(Fault fault, const std::string &text, bool thenDown = false);
    void setDown(bool down) { m_down = down; }
    bool down() const { return m_down.load(); }
    // The held reply goes on (and later armed holds pass at once until arm() again).
    void release();
    // True once the armed request reached the server and its reply came back to the proxy.
    bool faulted() const { return m_faulted.load(); }
    // True while a reply is held.
    bool holding() const { return m_holding.load(); }
    // Requests holding the armed text so far.
    int matched() const { return m_matched.load(); }
    // From now on (on: true) the call whose reply is held ends at once as if it had run into its
    // read time-out, instead of waiting it out; the reply stays held until release().
    void endHeldWaits(bool on) { m_endHeld = on; }
    // The call whose reply is held now (if any) ends so; the reply stays held until release().
    void endHeldWait();

private:
    using Clock = std::chrono::steady_clock;
    struct Conn;
    void acceptLoop();
    void serve(const std::shared_ptr<Conn> &c);
    void sawCall(const std::string &request);
    void waitDelay(Clock::time_point notBefore) const;
    // Waits until a message of n bytes has crossed the line one way (up: a request), after notBefore.
    void pass(bool up, size_t n, Clock::time_point notBefore);

    int m_upstream;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_delayMs{0};
    std::atomic<long long> m_upBits{0};
    std::atomic<long long> m_downBits{0};
    Clock::time_point m_lineFree[2]{};   // when each way's line has sent what it was given (m_lock)
    Bytes m_bytes;                       // (m_lock)

    mutable std::mutex m_lock;
    std::condition_variable m_wake;   // a held reply released, a serving thread ended, or the stop
    std::vector<std::weak_ptr<Conn>> m_conns;
    int m_liveThreads = 0;

    std::atomic<int> m_requests{0};
    std::atomic<int> m_connections{0};
    std::vector<std::string> m_listed;
    std::function<void(const std::string &)> m_onRequest;

    std::vector<std::string> m_failing;
    std::atomic<int> m_refused{0};
    std::string m_beforeText;
    std::function<void()> m_before;

    Fault m_fault = Fault::None;
    std::string m_text;
    bool m_releasedFlag = false;
    bool m_thenDown = false;
    std::atomic<bool> m_down{false};
    std::atomic<bool> m_faulted{false};
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_endHeld{false};
    std::string m_heldPath;   // the held call's path, while held
    std::atomic<int> m_matched{0};
};

} // namespace tavrin::test
