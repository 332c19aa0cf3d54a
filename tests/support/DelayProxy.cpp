/*
 * Forwards TCP connections from a loopback port to an upstream loopback port, holding each chunk
 * of bytes for a fixed one-way delay in each direction, and counts and lists the "POST /rpc/"
 * requests that clients send. start() opens the listener and an accepting thread. Each accepted
 * connection gets a Conn with two pipes, a reader thread filling each pipe and a writer thread
 * draining it once each chunk is due. A read that ends or fails queues an empty chunk, which makes
 * the writer half-close its side. stop() shuts every live connection down and waits for the
 * detached threads to finish.
 */
#include "support/DelayProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace tavrin::test {

// Shared by its four threads, while m_conns keeps only weak references, so the sockets are closed
// when the last of those threads ends.
struct DelayProxy::Conn {
    int client = -1;
    int server = -1;
    Clock::time_point opened;
    Pipe up, down;
    void shutdownBoth()
    {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }
    ~Conn()
    {
        ::close(client);
        ::close(server);
    }
};

DelayProxy::DelayProxy(int upstreamPort, int oneWayMs) : m_upstream(upstreamPort), m_delay(oneWayMs) {}

DelayProxy::~DelayProxy() { stop(); }

bool DelayProxy::start()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port is left 0, so the kernel picks a free one, which getsockname then reads back into
    // m_port.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 64) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return false;
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void DelayProxy::stop()
{
    // A second call, such as the destructor's after an explicit stop, returns at once.
    if (m_stopping.exchange(true))
        return;
    if (m_acceptor.joinable())
        m_acceptor.join();
    // Closed only after the acceptor has joined, so its poll never sees a closed descriptor.
    if (m_listen >= 0)
        ::close(m_listen);
    {
        std::lock_guard<std::mutex> lock(m_connsLock);
        // Shutting down both sockets makes each blocked recv return, so readers queue their end
        // chunks and writers stop.
        for (const auto &weak : m_conns)
            if (auto c = weak.lock())
                c->shutdownBoth();
    }
    // Bounded: every pipe ends once both sockets are shut down.
    for (int i = 0; i < 2000 && m_liveThreads.load() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Hands over the texts gathered while listing is set and starts a fresh list.
std::vector<std::string> DelayProxy::takeListed()
{
    std::lock_guard<std::mutex> lock(m_listLock);
    return std::exchange(m_listed, {});
}

void DelayProxy::acceptLoop()
{
    while (!m_stopping.load()) {
        pollfd p{m_listen, POLLIN, 0};
        // The 50 ms timeout lets the loop notice m_stopping even when no connection arrives.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(m_upstream));
        // When the upstream refuses, the client is closed and no connection is counted.
        if (up < 0 || ::connect(up, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(fd);
            if (up >= 0)
                ::close(up);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(up, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_shared<Conn>();
        c->client = fd;
        c->server = up;
        c->opened = Clock::now();
        m_connections.fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(m_connsLock);
            // Expired entries are pruned on each accept, so the list holds little beyond the
            // connections still open.
            m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(), [](const auto &w) { return w.expired(); }),
                          m_conns.end());
            m_conns.push_back(c);
        }
        // A new connection's first bytes wait for its handshake: one round trip after the connect.
        const Clock::time_point handshake = c->opened + 2 * m_delay;
        // These are the client-to-server bytes, which also wait for the handshake and are scanned
        // for requests.
        spawn([this, c, handshake] { readInto(c->client, c->up, handshake, true); });
        spawn([this, c] { writeFrom(c->up, c->server); });
        // A default time point is never later than now, so server replies wait only the delay.
        spawn([this, c] { readInto(c->server, c->down, Clock::time_point(), false); });
        spawn([this, c] { writeFrom(c->down, c->client); });
    }
}

// The threads are detached, so m_liveThreads is how stop() learns they have ended.
void DelayProxy::spawn(std::function<void()> f)
{
    m_liveThreads.fetch_add(1);
    std::thread([this, f = std::move(f)] {
        f();
        m_liveThreads.fetch_sub(1);
    }).detach();
}

void DelayProxy::readInto(int from, Pipe &pipe, Clock::time_point notBefore, bool countRequests)
{
    char buf[65536];
    std::string tail;      // the end of the previous chunk, so that a request line split in two counts once
    std::string pending;   // a call seen whose body has not come yet
    // Reports the method named after "/rpc/" plus up to 160 bytes of body. For "POST /rpc/open
    // HTTP/1.1", the space is found at 14 and the text is "open".
    const auto seenCall = [this](const std::string &request) {
        // The method, and the start of the body once the head has ended.
        const size_t line = request.find(' ', 10);
        const size_t body = request.find("\r\n\r\n");
        std::string text = request.substr(10, line == std::string::npos ? 60 : line - 10);
        if (body != std::string::npos)
            text += "  " + request.substr(body + 4, 160);
        if (onRequest)
            onRequest(text);
        if (listing.load()) {
            std::lock_guard<std::mutex> lock(m_listLock);
            m_listed.push_back(text);
        }
    };
    const auto bodyStarted = [](const std::string &request) {
        const size_t body = request.find("\r\n\r\n");
        return body != std::string::npos && request.size() > body + 4;
    };
    for (;;) {
        const ssize_t n = ::recv(from, buf, sizeof buf, 0);
        Chunk chunk;
        if (n > 0) {
            chunk.bytes.assign(buf, size_t(n));
            if (countRequests) {
                if (!pending.empty()) {
                    // Up to 4096 bytes of each later chunk are added until the body shows or more
                    // than 8192 bytes have gathered, so the call is reported once.
                    pending += chunk.bytes.substr(0, 4096);
                    if (bodyStarted(pending) || pending.size() > 8192) {
                        seenCall(pending);
                        pending.clear();
                    }
                }
                // tail holds up to 9 bytes, one short of the pattern, so a pattern split across
                // two reads is found here.
                const std::string seen = tail + chunk.bytes;
                for (size_t at = seen.find("POST /rpc/"); at != std::string::npos; at = seen.find("POST /rpc/", at + 1)) {
                    if (at + 10 <= tail.size())
                        continue;
                    m_requests.fetch_add(1);
                    std::string request = seen.substr(at);
                    if (bodyStarted(request))
                        seenCall(request);
                    else
                        pending = std::move(request);
                }
                tail = seen.substr(seen.size() > 9 ? seen.size() - 9 : 0);
            }
        }
        // Dues in a pipe never go backwards, so the writer's FIFO order matches them. With a 100
        // ms delay, a client chunk read 50 ms after the connect is due at 300 ms, which is max(50,
        // 200) + 100.
        chunk.due = std::max(Clock::now(), notBefore) + m_delay;
        {
            std::lock_guard<std::mutex> lock(pipe.lock);
            pipe.chunks.push_back(std::move(chunk));
        }
        pipe.ready.notify_one();
        // The empty chunk just queued (for n of 0 or an error) tells the writer to end, and a call
        // still waiting for its body is reported with what came.
        if (n <= 0) {
            if (!pending.empty())
                seenCall(pending);
            return;
        }
    }
}

void DelayProxy::writeFrom(Pipe &pipe, int to)
{
    for (;;) {
        Chunk chunk;
        {
            std::unique_lock<std::mutex> lock(pipe.lock);
            // Only a reader's notify wakes this wait, so a writer ends only on an empty chunk or a
            // failed send.
            pipe.ready.wait(lock, [&] { return !pipe.chunks.empty(); });
            chunk = std::move(pipe.chunks.front());
            pipe.chunks.pop_front();
        }
        // Sleeping here also holds back the later chunks, whose due times are the same or later.
        std::this_thread::sleep_until(chunk.due);
        if (chunk.bytes.empty()) {
            ::shutdown(to, SHUT_WR);
            return;
        }
        size_t sent = 0;
        while (sent < chunk.bytes.size()) {
            const ssize_t w = ::send(to, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
            // Both directions of the destination are shut, which also ends the reader on that
            // socket.
            if (w <= 0) {
                ::shutdown(to, SHUT_RDWR);
                return;
            }
            sent += size_t(w);
        }
    }
}

} // namespace tavrin::test
