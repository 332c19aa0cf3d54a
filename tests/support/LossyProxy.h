#pragma once
// A poor line between the client and the data server, in this process: an HTTP proxy on 127.0.0.1
// that passes each request to the server and its reply back, except for the first request that
// holds a given text (in its path or body) after arm(): that one goes to the server, and then its
// reply is cut before its first byte, cut halfway through, or held until release() (a reply that
// comes late). Counts the requests that held the text, so a test sees what was sent again. The line
// can be down (every connection closed as it comes, every request on a kept one cut): from the
// fault on when armed so (a reply lost, then the line down for a while), or set by the test.
//
//   LossyProxy proxy(dataPort);
//   frmData->setDataServerAddress("127.0.0.1", QString::number(proxy.port()));
//   proxy.arm(LossyProxy::Fault::CutBeforeReply, "DATASRV_SET_COMPLEXDATA");
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::test {

class LossyProxy {
public:
    enum class Fault { None, CutBeforeReply, CutHalfway, Hold };

    explicit LossyProxy(int upstreamPort);
    ~LossyProxy();
    LossyProxy(const LossyProxy &) = delete;
    LossyProxy &operator=(const LossyProxy &) = delete;

    int port() const { return m_port; }
    // The next request holding text meets the fault (once); requests holding it are counted.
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

private:
    struct Conn;
    void acceptLoop();
    void serve(std::shared_ptr<Conn> c);

    int m_upstream;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::atomic<bool> m_stopping{false};
    std::mutex m_lock;
    std::condition_variable m_released;
    Fault m_fault = Fault::None;
    std::string m_text;
    bool m_releasedFlag = false;
    bool m_thenDown = false;
    std::atomic<bool> m_down{false};
    std::atomic<bool> m_faulted{false};
    std::atomic<bool> m_holding{false};
    std::atomic<int> m_matched{0};
    std::vector<std::shared_ptr<Conn>> m_conns;
    std::vector<std::thread> m_threads;
};

} // namespace tavrin::test
