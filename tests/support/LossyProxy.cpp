/*
 * Runs an HTTP proxy on loopback whose accept thread starts one thread per connection. Each thread
 * reads a whole request from the client, sends it upstream, reads the whole reply, and then
 * applies the armed fault before passing the reply back. The fault settings, the release flag, and
 * the lists of connections and threads share m_lock, while the down, faulted, holding and match
 * state are atomics read without it. The destructor must stop the accept loop before it cuts the
 * connections, so that no new thread starts after the joins begin.
 */
#include "support/LossyProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace tavrin::test {

namespace lossyproxy {

// One HTTP message (head and Content-Length body) read whole from fd into out; false at the end of
// the stream or when the proxy stops.
bool readMessage(int fd, std::string &buffer, std::string &out, const std::atomic<bool> &stopping)
{
    for (;;) {
        const size_t headEnd = buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            size_t length = 0;
            const std::string head = buffer.substr(0, headEnd);
            size_t at = 0;
            // The scan begins at the first CR LF, so the request or status line is never taken for
            // a header. A message without Content-Length counts as having no body.
            while ((at = head.find("\r\n", at)) != std::string::npos) {
                at += 2;
                if (strncasecmp(head.c_str() + at, "Content-Length:", 15) == 0)
                    length = size_t(std::strtoull(head.c_str() + at + 15, nullptr, 10));
            }
            // Example: a head ending at offset 40 with Content-Length 10 needs 54 bytes. Any extra
            // bytes stay in buffer as the start of the next message.
            const size_t total = headEnd + 4 + length;
            if (buffer.size() >= total) {
                out = buffer.substr(0, total);
                buffer.erase(0, total);
                return true;
            }
        }
        pollfd p{fd, POLLIN, 0};
        // The 100 ms wait lets a stop end the read once the line has been quiet, rather than
        // blocking in recv forever.
        if (::poll(&p, 1, 100) == 0) {
            if (stopping.load())
                return false;
            continue;
        }
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero means the peer closed or the socket was shut down by cut(), and either ends this
        // connection's loop.
        if (n <= 0)
            return false;
        buffer.append(chunk, size_t(n));
    }
}

bool sendAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE. The loop
        // also carries on after partial writes.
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
    return fd;
}

} // namespace lossyproxy

struct LossyProxy::Conn {
    int client = -1;
    int server = -1;
    // shutdown wakes any thread blocked on either socket but keeps the descriptors open until the
    // Conn is destroyed.
    void cut()
    {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }
    ~Conn()
    {
        ::close(client);
        // server stays -1 when the line was down or the connect failed.
        if (server >= 0)
            ::close(server);
    }
};

LossyProxy::LossyProxy(int upstreamPort) : m_upstream(upstreamPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Binding to port 0 lets the system choose a free port, which getsockname then reads. m_port
    // stays 0 if any of these steps fails.
    if (m_listen >= 0 && ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_listen, 64) == 0
        && ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LossyProxy::~LossyProxy()
{
    // release() also wakes a held reply, whose wait checks m_stopping as well.
    m_stopping = true;
    release();
    m_acceptor.join();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto &c : m_conns)
            c->cut();
    }
    for (std::thread &t : m_threads)
        t.join();
    ::close(m_listen);
}

void LossyProxy::arm(Fault fault, const std::string &text, bool thenDown)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_thenDown = thenDown;
    m_fault = fault;
    m_text = text;
    // Clearing faulted lets the new fault fire once more, and the match count starts again from
    // zero.
    m_releasedFlag = false;
    m_faulted = false;
    m_matched = 0;
}

void LossyProxy::release()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_releasedFlag = true;
    m_released.notify_all();
}

void LossyProxy::acceptLoop()
{
    while (!m_stopping.load()) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        auto c = std::make_shared<Conn>();
        c->client = fd;
        std::lock_guard<std::mutex> lock(m_lock);
        m_conns.push_back(c);
        m_threads.emplace_back([this, c] { serve(c); });
    }
}

void LossyProxy::serve(std::shared_ptr<Conn> c)
{
    using namespace lossyproxy;
    std::string fromClient, fromServer, request, reply;
    if (m_down.load()) {
        c->cut();
        return;
    }
    c->server = connectTo(m_upstream);
    while (c->server >= 0 && readMessage(c->client, fromClient, request, m_stopping)) {
        if (m_down.load())
            break;
        Fault fault = Fault::None;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // An empty text matches nothing.
            if (!m_text.empty() && request.find(m_text) != std::string::npos) {
                ++m_matched;
                if (!m_faulted.load()) {
                    fault = m_fault;
                    if (fault != Fault::None && m_thenDown)
                        m_down = true;   // from now on; the request itself still reaches the server
                }
            }
        }
        if (!sendAll(c->server, request.data(), request.size())
            || !readMessage(c->server, fromServer, reply, m_stopping))
            break;
        // faulted is set only after the reply has arrived, so faulted() means the server has
        // handled the request.
        if (fault != Fault::None)
            m_faulted = true;
        switch (fault) {
        case Fault::CutBeforeReply:
            c->cut();
            return;
        case Fault::CutHalfway:
            // Example: of a 300-byte reply, only the first 150 bytes reach the client.
            sendAll(c->client, reply.data(), reply.size() / 2);
            c->cut();
            return;
        case Fault::Hold: {
            m_holding = true;
            std::unique_lock<std::mutex> lock(m_lock);
            // releasedFlag stays true after a release, so later holds pass through at once until
            // arm() clears it.
            m_released.wait(lock, [this] { return m_releasedFlag || m_stopping.load(); });
            m_holding = false;
            break;
        }
        case Fault::None: break;
        }
        if (!sendAll(c->client, reply.data(), reply.size()))
            break;
    }
    // The Conn itself is closed only when the proxy is destroyed, because m_conns keeps it alive.
    c->cut();
}

} // namespace tavrin::test
