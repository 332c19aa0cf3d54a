/*
 * Runs the in-process HTTP proxy declared in the header. An accept thread takes loopback
 * connections and gives each one its own detached thread. That thread reads whole messages from
 * the client, applies the policies, forwards each request to the upstream port and relays the
 * reply back. Policies and counters live in atomics or under m_lock, and m_wake serves both a held
 * reply and stop(), which waits for m_liveThreads to reach zero. Connections are kept as weak
 * pointers so that stop() can cut the sockets of those still alive.
 */
#include "support/TestProxy.h"

#include "server/ContentCoding.h"
#include "server/ReadDeadline.h"
#include "server/RpcTransport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <strings.h>
#include <utility>

namespace tavrin::test {

namespace testproxy {

// One HTTP message (head and Content-Length body) read whole from fd into out; false at the end of
// the stream or when the proxy stops.
bool readMessage(int fd, std::string &buffer, std::string &out, const std::atomic<bool> &stopping)
{
    // Bytes past a complete message stay in buffer, so a pipelined next message is found on the
    // next call without another read.
    for (;;) {
        const size_t headEnd = buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            size_t length = 0;
            const std::string head = buffer.substr(0, headEnd);
            size_t at = 0;
            // The search starts after each CRLF, so the first line is never taken for a header; a
            // repeated Content-Length means the last one wins, and without one the body length is
            // 0.
            while ((at = head.find("\r\n", at)) != std::string::npos) {
                at += 2;
                if (strncasecmp(head.c_str() + at, "Content-Length:", 15) == 0)
                    length = size_t(std::strtoull(head.c_str() + at + 15, nullptr, 10));
            }
            // For example, a head ending at offset 120 with Content-Length: 30 needs 120 + 4 + 30
            // = 154 buffered bytes.
            const size_t total = headEnd + 4 + length;
            if (buffer.size() >= total) {
                out = buffer.substr(0, total);
                buffer.erase(0, total);
                return true;
            }
        }
        pollfd p{fd, POLLIN, 0};
        // Polling in 100 ms slices lets a silent peer still notice the stop; a poll error falls
        // through to recv.
        if (::poll(&p, 1, 100) == 0) {
            if (stopping.load())
                return false;
            continue;
        }
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero means the peer closed and a negative value means an error; both end the stream, and
        // a partial message stays unread in buffer.
        if (n <= 0)
            return false;
        buffer.append(chunk, size_t(n));
    }
}

bool sendAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        // With MSG_NOSIGNAL a closed peer gives an error return instead of SIGPIPE; the loop goes
        // on after short writes.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

int connectTo(int port)
{
    // Returns -1 if the socket or the connect fails. TCP_NODELAY stops small messages from being
    // held back for batching.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

std::string body(const std::string &request)
{
    // Takes everything after the head, which for a message from readMessage is exactly its
    // Content-Length body.
    const size_t at = request.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : request.substr(at + 4);
}

// The request as its texts are matched: a packed body unpacked (the client packs large ones).
std::string plainOf(const std::string &request)
{
    const size_t headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return request;
    const std::string head = request.substr(0, headEnd);
    bool packed = false;
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        // The last Content-Encoding header decides, and any coding other than identity marks the
        // body as packed; with no later CRLF the value runs to the end of the head.
        if (strncasecmp(head.c_str() + at, "Content-Encoding:", 17) == 0) {
            const size_t end = head.find("\r\n", at);
            packed = tavrin::contentCodingOf(head.substr(at + 17, end == std::string::npos ? end : end - at - 17))
                != tavrin::ContentCoding::Identity;
        }
    }
    if (!packed)
        return request;
    // The head is kept exactly as sent, and the unpacked body is appended after it.
    std::string plain = head + "\r\n\r\n";
    tavrin::unpackBody(std::string_view(request).substr(headEnd + 4), size_t(1) << 30, plain);
    return plain;
}

} // namespace testproxy

// Holds both sockets of one proxied connection; server stays -1 until the upstream connect
// succeeds. cut() only shuts the sockets down so that blocked reads return. The descriptors are
// closed when the last shared_ptr drops.
struct TestProxy::Conn {
    int client = -1;
    int server = -1;
    void cut()
    {
        ::shutdown(client, SHUT_RDWR);
        if (server >= 0)
            ::shutdown(server, SHUT_RDWR);
    }
    ~Conn()
    {
        ::close(client);
        if (server >= 0)
            ::close(server);
    }
};

// Binding port 0 lets the system choose a free port, which getsockname reads back. The accept
// thread starts only on success, so a failed proxy has port 0 and no threads.
TestProxy::TestProxy(int upstreamPort) : m_upstream(upstreamPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_listen >= 0 && ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_listen, 64) == 0
        && ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        m_port = ntohs(a.sin_port);
    if (m_port != 0)
        m_acceptor = std::thread([this] { acceptLoop(); });
}

TestProxy::~TestProxy()
{
    stop();
    // The calling thread's kept connections led here; a later call must not try them.
    tavrin::dropKeptConnections();
}

void TestProxy::stop()
{
    // exchange makes stop() run only once, whether the destructor or a test calls it first.
    if (m_stopping.exchange(true))
        return;
    // Releasing first wakes a serving thread parked in Fault::Hold.
    release();
    // The accept loop sees m_stopping within its 50 ms poll; joining before closing m_listen keeps
    // accept4 off a closed descriptor.
    if (m_acceptor.joinable())
        m_acceptor.join();
    if (m_listen >= 0)
        ::close(m_listen);
    std::unique_lock<std::mutex> lock(m_lock);
    // Only connections whose serving thread still holds the shared_ptr can be locked, and cutting
    // them makes their blocked poll or recv return.
    for (const auto &weak : m_conns)
        if (auto c = weak.lock())
            c->cut();
    // Every serving thread ends once its sockets are cut (a held reply is released above).
    m_wake.wait(lock, [this] { return m_liveThreads == 0; });
}

std::vector<std::string> TestProxy::takeListed()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Hands the list over and leaves it empty, so each call returns only the calls made since the
    // previous one.
    return std::exchange(m_listed, {});
}

void TestProxy::onRequest(std::function<void(const std::string &)> hook)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_onRequest = std::move(hook);
}

void TestProxy::failWhen(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_failing.push_back(text.toStdString());
}

void TestProxy::beforeForwarding(const QString &text, std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_beforeText = text.toStdString();
    m_before = std::move(fn);
}

// Resets the one-shot state: m_faulted false lets the next matching request meet the fault, and
// m_releasedFlag false makes a new hold wait for a new release().
void TestProxy::arm(Fault fault, const std::string &text, bool thenDown)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_thenDown = thenDown;
    m_fault = fault;
    m_text = text;
    m_releasedFlag = false;
    m_faulted = false;
    m_matched = 0;
}

void TestProxy::release()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_releasedFlag = true;
    m_wake.notify_all();
}

void TestProxy::endHeldWait()
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_holding.load())
            return;
        path = m_heldPath;
    }
    // Runs outside m_lock, using the path copied under it.
    tavrin::endReadWaits(m_port, path);
}

void TestProxy::acceptLoop()
{
    while (!m_stopping.load()) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_shared<Conn>();
        c->client = fd;
        std::lock_guard<std::mutex> lock(m_lock);
        // Expired weak pointers belong to finished connections and are pruned here, so the list
        // does not grow with every connection.
        m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(), [](const auto &w) { return w.expired(); }),
                      m_conns.end());
        m_conns.push_back(c);
        // The thread is counted under the same lock as the push and before it starts, so stop()
        // never sees zero while it is about to run.
        ++m_liveThreads;
        std::thread([this, c]() mutable {
            serve(c);
            // The Conn reference is dropped before the count goes down, so its sockets are closed
            // before stop() can return.
            c.reset();
            std::lock_guard<std::mutex> done(m_lock);
            --m_liveThreads;
            m_wake.notify_all();
        }).detach();
    }
}

void TestProxy::sawCall(const std::string &request)
{
    // Only data calls are counted, listed and hooked; other requests are simply forwarded.
    if (request.compare(0, 10, "POST /rpc/") != 0)
        return;
    m_requests.fetch_add(1);
    // The method, and the start of the body.
    const size_t line = request.find(' ', 10);
    // For example, "POST /rpc/DATASRV_GET_ONLYVALUE HTTP/1.1" gives the method name from offset 10
    // up to the next space. With no space, up to 60 characters are taken. Up to 160 body bytes
    // then follow after two spaces.
    std::string text = request.substr(10, line == std::string::npos ? 60 : line - 10);
    const size_t bodyAt = request.find("\r\n\r\n");
    if (bodyAt != std::string::npos && request.size() > bodyAt + 4)
        text += "  " + request.substr(bodyAt + 4, 160);
    std::function<void(const std::string &)> hook;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The hook is copied under the lock and called after it is released, so a hook may call
        // back into the proxy without deadlock.
        hook = m_onRequest;
        if (listing.load())
            m_listed.push_back(text);
    }
    if (hook)
        hook(text);
}

TestProxy::Bytes TestProxy::bytes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bytes;
}

void TestProxy::pass(bool up, size_t n, Clock::time_point notBefore)
{
    // Line time is serialized per direction across all connections; m_lineFree says when that way
    // last finished sending.
    const long long bits = (up ? m_upBits : m_downBits).load();
    Clock::time_point sent = std::max(Clock::now(), notBefore);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        (up ? m_bytes.up : m_bytes.down) += (long long)n;
        if (bits > 0) {
            Clock::time_point &free = m_lineFree[up ? 0 : 1];
            // For example, 125000 bytes at 1,000,000 bits/s take 125000 * 8e9 / 1e6 ns = 1 s,
            // counted from the later of now, notBefore and the line's free time.
            sent = std::max(sent, free) + std::chrono::nanoseconds((long long)(double(n) * 8e9 / double(bits)));
            free = sent;
        }
    }
    waitDelay(sent);
}

void TestProxy::waitDelay(Clock::time_point notBefore) const
{
    const int ms = m_delayMs.load();
    if (ms > 0)
        std::this_thread::sleep_until(std::max(Clock::now(), notBefore) + std::chrono::milliseconds(ms));
}

void TestProxy::serve(const std::shared_ptr<Conn> &c)
{
    using namespace testproxy;
    // While the line is down, each new connection is closed at once without connecting upstream.
    if (m_down.load()) {
        c->cut();
        return;
    }
    c->server = connectTo(m_upstream);
    if (c->server < 0) {
        c->cut();
        return;
    }
    m_connections.fetch_add(1);
    // A new connection's first request waits for its handshake: one round trip after the connect.
    const Clock::time_point handshake = Clock::now() + 2 * std::chrono::milliseconds(m_delayMs.load());
    std::string fromClient, fromServer, request, reply;
    while (readMessage(c->client, fromClient, request, m_stopping)) {
        if (m_down.load())
            break;
        const std::string plainRequest = plainOf(request);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bytes.plainUp += (long long)plainRequest.size();
        }
        sawCall(plainRequest);
        const std::string requestBody = body(plainRequest);
        bool refuse = false;
        std::function<void()> before;
        Fault fault = Fault::None;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (const std::string &text : m_failing)
                refuse = refuse || requestBody.find(text) != std::string::npos;
            if (!refuse && m_before && requestBody.find(m_beforeText) != std::string::npos)
                before = std::exchange(m_before, nullptr);
            // The fault text is searched in the whole unpacked request, path included; failWhen
            // and beforeForwarding texts are searched in the body only. A refused request neither
            // matches nor takes the before hook.
            if (!refuse && !m_text.empty() && plainRequest.find(m_text) != std::string::npos) {
                ++m_matched;
                if (!m_faulted.load()) {
                    fault = m_fault;
                    if (fault != Fault::None && m_thenDown)
                        m_down = true;   // from now on; the request itself still reaches the server
                }
            }
        }
        // The request is charged to the up line even when it is then refused.
        pass(true, request.size(), handshake);
        if (refuse) {
            m_refused.fetch_add(1);
            static const std::string failed = R"({"error":"injected failure"})";
            reply = "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Length: "
                    + std::to_string(failed.size()) + "\r\n\r\n" + failed;
            pass(false, reply.size(), Clock::time_point());
            if (!sendAll(c->client, reply.data(), reply.size()))
                break;
            continue;
        }
        // Runs only once, since it was taken out of m_before, on this thread before the request
        // reaches the server.
        if (before)
            before();
        // A failed upstream send or read ends the connection, and the client sees its socket cut.
        if (!sendAll(c->server, request.data(), request.size()) || !readMessage(c->server, fromServer, reply, m_stopping))
            break;
        // Set only once the reply is in the proxy's hands, which is what faulted() reports.
        if (fault != Fault::None)
            m_faulted = true;
        switch (fault) {
        case Fault::CutBeforeReply:
            c->cut();
            return;
        case Fault::CutHalfway:
            // For example, sends 500 of a 1000-byte reply and then cuts, so the client gets a
            // truncated message.
            sendAll(c->client, reply.data(), reply.size() / 2);
            c->cut();
            return;
        case Fault::Hold: {
            // The request line: POST <path> HTTP/1.1.
            const size_t end = request.find(' ', 5);
            const std::string path = request.substr(5, end == std::string::npos ? 0 : end - 5);
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_heldPath = path;
                m_holding = true;
            }
            if (m_endHeld.load())
                tavrin::endReadWaits(m_port, path);
            std::unique_lock<std::mutex> lock(m_lock);
            // Waits until release() or stop(). m_releasedFlag then stays true, so later holds pass
            // at once until the next arm().
            m_wake.wait(lock, [this] { return m_releasedFlag || m_stopping.load(); });
            m_holding = false;
            m_heldPath.clear();
            break;
        }
        case Fault::None: break;
        }
        // Replies are unpacked for plainDown only while a bandwidth is set.
        if (m_downBits.load() > 0 || m_upBits.load() > 0) {
            const size_t plain = plainOf(reply).size();
            std::lock_guard<std::mutex> lock(m_lock);
            m_bytes.plainDown += (long long)plain;
        }
        pass(false, reply.size(), Clock::time_point());
        if (!sendAll(c->client, reply.data(), reply.size()))
            break;
    }
    c->cut();
}

} // namespace tavrin::test
