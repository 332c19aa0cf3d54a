#include "HttpServer.h"
#include "BodyCoding.h"
#include "Ledger.h"
#include "PeerAddress.h"
#include "WorkerQueue.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tavrin::cloud {

namespace {

using Clock = std::chrono::steady_clock;

long long steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

bool sameNoCase(const std::string &a, const char *b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool containsNoCase(const std::string &haystack, const char *needle)
{
    std::string h = haystack;
    std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return h.find(needle) != std::string::npos;
}

const char *reason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The peer's key for the per-address limits (an IPv6 peer by its /64).
std::string peerText(const sockaddr_storage &ss) { return peerAddressKey(ss); }

// The whole reply of a status the front answers itself.
std::string cannedReply(int status, const std::string &text)
{
    const std::string body = httpErrorBody(text);
    return "HTTP/1.1 " + std::to_string(status) + " " + reason(status)
        + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

std::string httpErrorBody(const std::string &text)
{
    std::string out = "{\"error\":\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"}";
}

std::shared_ptr<ReplyBudget> HttpLimits::makeReplyBudget() const
{
    // Each worker may hold a free share that all of them together keep within half of the budget;
    // the large results being produced (one a shop at a time) may hold the rest together.
    const size_t n = size_t(std::max(1, workers) + std::max(0, idleKeyWorkers));
    const size_t freeHold = std::max<size_t>(1, replyMemoryBytes / (2 * n));
    return std::make_shared<ReplyBudget>(replyMemoryBytes, freeHold, replyMemoryBytes - n * freeHold,
                                         std::min(keyReplyBytes, replyMemoryBytes));
}

std::string HttpRequest::header(const char *name) const
{
    for (const auto &[k, v] : headers)
        if (sameNoCase(k, name))
            return v;
    return std::string();
}

struct HttpServer::Impl {
    static constexpr int kUnkeyedRequests = 100;   // requests of a kept connection without a session
    // The queue key of a request without a key of its own.
    static constexpr std::string_view kPeerKeyPrefix = "peer:";
    static std::string peerKey(const std::string &peer) { return std::string(kPeerKeyPrefix) + peer; }
    struct Conn {
        enum class State { Reading, Running, Writing, Lingering };
        uint64_t id = 0;
        int fd = -1;
        std::string peer;
        State state = State::Reading;
        std::string in;
        size_t headerEnd = std::string::npos;   // offset of the blank line once the head is whole
        size_t need = 0;                        // length of head and body once known
        size_t bodyCharge = 0;                  // bytes of the request budget its bytes took
        std::string chargeKey;                  // counted against this key: the peer's until a head names one
        bool admitted = false;                  // its large body was let in (MemoryBudget::admit), a step at a time
        bool waiting = false;                   // its large body waits, unread, for room (in waiters)
        bool overShare = false;                 // it waits for its own key's other bodies
        long long waitSince = 0;
        size_t promised = 0;                    // of it, the bytes still to come
        size_t bodyLimit = 0;                   // of the request whose head is whole
        HttpRequest head;                       // the request whose head is whole
        std::string key;                        // its queue key
        long long started = 0;                  // when the request's first byte (or the connection) came
        long long paceFrom = 0;                 // when its first byte came, moved on by its waits for room; 0: none yet
        long long lastByteAt = 0;               // when its last bytes came
        // The pace over a recent window: what had come at the last two marks, a window apart
        // (pacePrevAt 0: the request is younger than a window).
        mutable long long paceMarkAt = 0, pacePrevAt = 0;
        mutable size_t paceMarkBytes = 0, pacePrevBytes = 0;
        bool pending = false;                   // no whole request yet: in pendingOf[peer]
        std::list<std::pair<uint64_t, uint64_t>>::iterator pendingAt;
        bool begun = false;                     // pending, and its request's first bytes came: in begunPending
        std::list<uint64_t>::iterator begunAt;
        bool open = false;                      // pending, its head whole and of no shop (openPendingCount)
        bool loose = false;                     // pending, and not known to be a shop's (looseOf)
        bool inLargeReady = false;              // its large body has bytes the event thread has not read yet (largeReady)
        long long readyAt = 0;                  // since then (the wait is the server's, not its client's)
        bool drained = false;                   // its last read emptied its socket
        bool keepAlive = false;
        bool closeAfter = false;
        bool keyed = false;                     // its last request carried a key: the longer idle limit
        long long quietAt = 0;                  // when, idle, it joins the connections without a request
        int served = 0;                         // requests answered, counted up to kUnkeyedRequests
        long long deadline = 0;
        long long sendBy = 0;                   // the reply must be taken whole by then
        std::vector<std::string> out;           // the reply: status line and headers, then its parts
        size_t outPart = 0;
        size_t outOffset = 0;
        std::shared_ptr<CallContext> ctx;       // the call in progress, kept until its reply is out
        uint64_t largeReadTurn = 0;             // the event thread's last turn that read its large body
        // A body packed with gzip is unpacked as it is read: c.in holds the head and what it unpacked
        // to, need is its head and bound until it ended whole.
        std::unique_ptr<BodyUnpacker> unpacker;
        size_t unpackBound = 0;                 // the most it may unpack to
        size_t wireLeft = 0;                    // its packed bytes still in the socket
        std::string packedIn;                   // packed bytes read, not yet unpacked (charged)
        std::string after;                      // bytes read past it: the next request's (charged)
    };
    struct Done {
        uint64_t conn;
        HttpResponse res;
        std::shared_ptr<CallContext> ctx;
        long long sendAt = 0;                   // a held reply: not before (the front's clock)
    };

    explicit Impl(HttpLimits l)
        : limits(l), budget(l.replies ? l.replies : l.makeReplyBudget()),
          memory(l.memory ? l.memory : std::make_shared<MemoryBudget>(l.requestMemoryBytes)),
          queue(l, [this](WorkerQueue::Job &job) { run(job); })
    {
    }

    HttpLimits limits;
    std::shared_ptr<ReplyBudget> budget;
    std::shared_ptr<MemoryBudget> memory;
    WorkerQueue queue;
    Handler handler;
    Classifier classifier;

    int listenFd = -1;
    int boundPort = 0;
    int epollFd = -1;
    int wakeFd = -1;
    std::thread loop;
    std::atomic<bool> stopping{false};
    std::atomic<bool> started{false};
    std::atomic<long long> skew{0};             // advanceClock()
    std::atomic<long long> accepted{0};         // connections accepted

    long long clockMs() const { return steadyMs() + skew.load(std::memory_order_relaxed); }

    // Event thread only.
    std::unordered_map<uint64_t, std::unique_ptr<Conn>> conns;
    std::unordered_map<std::string, std::vector<uint64_t>> ofPeer;   // open connections by address
    std::list<uint64_t> begunPending;           // pending connections whose request began, by its first byte
    // Connections with no whole request yet, per address, oldest first: (when it became silent, id).
    std::unordered_map<std::string, std::list<std::pair<uint64_t, uint64_t>>> pendingOf;
    uint64_t pendingSeq = 0;
    size_t pendingCount = 0;
    size_t openPendingCount = 0;                // of those, callers without a session
    bool trimDue = false;                       // too many of them: trimPending() at the turn's end
    std::unordered_map<std::string, size_t> looseOf;   // of those, not known to be a shop's, by address
    size_t looseCount = 0;
    uint64_t nextId = 2;                        // 0: the listening socket, 1: the wake-up
    long long acceptPausedUntil = 0;
    long long nextSweep = 0;
    std::vector<Done> held;                     // replies held back until their time

    // Shared with the workers.
    std::mutex doneLock;
    std::vector<Done> done;

    void wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
    }

    void watch(Conn &c, uint32_t events) const
    {
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = c.id;
        epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &ev);
    }

    int headDeadlineMs() const { return std::min(limits.headDeadlineMs, limits.requestDeadlineMs); }
    // How long a kept-alive connection waits for its next request.
    int idleLimitMs(const Conn &c) const { return c.keyed ? std::max(limits.idleMs, limits.keyIdleMs) : limits.idleMs; }

    void setPending(Conn &c, bool pending)
    {
        if (pending == c.pending)
            return;
        if (pending) {
            auto &of = pendingOf[c.peer];
            c.pendingAt = of.insert(of.end(), {++pendingSeq, c.id});
            ++pendingCount;
        } else {
            auto it = pendingOf.find(c.peer);
            it->second.erase(c.pendingAt);
            if (it->second.empty())
                pendingOf.erase(it);
            --pendingCount;
            if (c.begun)
                begunPending.erase(c.begunAt);
            c.begun = false;
        }
        c.pending = pending;
        classify(c);
    }

    // A shop's connection: its request's head named a key, or (before its head is whole) its last
    // request did. A caller without a session: its head is whole and named none.
    static bool shopConn(const Conn &c) { return c.headerEnd != std::string::npos ? !c.key.empty() : c.keyed; }
    static bool openConn(const Conn &c) { return c.headerEnd != std::string::npos && c.key.empty(); }
    static bool openKey(const std::string &key) { return key.compare(0, kPeerKeyPrefix.size(), kPeerKeyPrefix) == 0; }
    // Counts a pending connection among those of callers without a session, and among those not
    // known to be a shop's, or no longer.
    void classify(Conn &c)
    {
        const bool open = c.pending && openConn(c);
        if (open != c.open)
            openPendingCount += open ? 1 : size_t(-1);
        c.open = open;
        // Past their part, theirs are closed at the end of the turn (never under a read).
        trimDue = trimDue || openPendingCount > openPendingPart();
        const bool loose = c.pending && !shopConn(c);
        if (loose == c.loose)
            return;
        c.loose = loose;
        if (loose) {
            ++looseCount;
            ++looseOf[c.peer];
        } else {
            --looseCount;
            const auto it = looseOf.find(c.peer);
            if (--it->second == 0)
                looseOf.erase(it);
        }
    }
    // Of the pending connections, what callers without a session may hold together.
    size_t openPendingPart() const { return std::max<size_t>(1, size_t(std::max(1, limits.maxPending)) / 2); }

    size_t peerCount(const std::string &peer) const
    {
        const auto it = ofPeer.find(peer);
        return it == ofPeer.end() ? 0 : it->second.size();
    }

    // Handles what the address's connections show now (a close by their clients among it), as the
    // turn's events would.
    void noticeClosed(const std::string &peer)
    {
        const auto it = ofPeer.find(peer);
        if (it == ofPeer.end())
            return;
        const std::vector<uint64_t> ids = it->second;
        std::vector<pollfd> fds;
        for (const uint64_t id : ids)
            fds.push_back({conns.at(id)->fd, POLLRDHUP, 0});
        if (::poll(fds.data(), fds.size(), 0) <= 0)
            return;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (!(fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR)))
                continue;
            const auto c = conns.find(ids[i]);
            if (c != conns.end())
                onEvent(*c->second, (fds[i].revents & POLLERR ? uint32_t(EPOLLERR) : 0u)
                                        | (fds[i].revents & POLLHUP ? uint32_t(EPOLLHUP) : 0u) | EPOLLIN | EPOLLRDHUP);
        }
    }

    // Whether a connection brings its request slower than the pace: fewer bytes came (read, or
    // waiting in its socket) than the pace over the last window (one to two of paceWindowMs()), or
    // while the request is younger than that, over the time since its first byte less graceMs (its
    // waits for room aside). So a burst that stops is slow a window later. One whose socket holds a
    // slice's worth unread waits for the event thread, not for its client.
    bool behindPace(const Conn &c, long long now, int graceMs) const
    {
        if (limits.bodyPaceBytesPerSecond == 0 || c.paceFrom == 0 || c.state != Conn::State::Reading || c.waiting
            || c.inLargeReady || !c.packedIn.empty())
            return false;   // waits for room or for its turn to be read: the server's time, not its client's
        if (now - c.paceMarkAt >= paceWindowMs()) {
            c.pacePrevAt = c.paceMarkAt;
            c.pacePrevBytes = c.paceMarkBytes;
            c.paceMarkAt = now;
            c.paceMarkBytes = c.in.size();
        }
        const bool windowed = c.pacePrevAt > 0;
        const long long ms = windowed ? now - c.pacePrevAt : now - c.paceFrom - graceMs;
        const size_t base = windowed ? c.pacePrevBytes : 0;
        const double due = double(limits.bodyPaceBytesPerSecond) * double(ms) / 1000.0;
        if (ms <= 0 || double(c.in.size() - std::min(base, c.in.size())) >= due)
            return false;
        int unread = 0;
        if (::ioctl(c.fd, FIONREAD, &unread) != 0)
            return false;
        return size_t(unread) < MemoryBudget::kSmallRequest && double(c.in.size() + size_t(unread) - std::min(base, c.in.size())) < due;
    }
    // The window of the pace: the grace (at least 0.1 s).
    long long paceWindowMs() const { return std::max(100, limits.bodyPaceGraceMs); }
    // The pace is judged from now on (a request's first byte, its next request).
    static void startPace(Conn &c, long long at)
    {
        c.paceFrom = at;
        c.paceMarkAt = at;
        c.paceMarkBytes = c.in.size();
        c.pacePrevAt = 0;
    }

    // Closes connections that have sent no whole request while there are too many. Those of callers
    // without a session (their head whole and naming no shop) hold at most openPendingPart()
    // together, whatever their number; past the whole bound those not known to be a shop's (theirs,
    // and new connections whose head has not named a shop yet) go first: a shop's connection goes
    // only when no other is left. Among them first those
    // that bring their request behind the pace (trickling), the oldest first; then one whose
    // request stopped coming; then the oldest of the address that holds the most, so that a flood
    // from some addresses closes its own connections, never the one a working client has just
    // opened (among equals the one silent longest goes).
    void trimPending()
    {
        while (openPendingCount > openPendingPart() && closeOne(Victim::Open)) {
        }
        while (pendingCount > size_t(std::max(1, limits.maxPending)) && closeOne(looseCount > 0 ? Victim::Loose : Victim::Any)) {
        }
    }

    // Of which pending connections one is closed: a caller without a session's; one not known to be
    // a shop's; any.
    enum class Victim { Open, Loose, Any };
    static bool fits(const Conn &c, Victim v) { return v == Victim::Any || (v == Victim::Open ? c.open : c.loose); }

    // Of the connections ids names (oldest first), the oldest that fits v and is not waiting for
    // room, else the oldest that fits; null when none does.
    template <class Ids, class IdOf>
    Conn *oldestFitting(const Ids &ids, IdOf idOf, Victim v)
    {
        Conn *oldest = nullptr;
        for (const auto &at : ids) {
            Conn &c = *conns.at(idOf(at));
            if (!fits(c, v))
                continue;
            if (!c.waiting)
                return &c;
            if (!oldest)
                oldest = &c;
        }
        return oldest;
    }

    // Closes one pending connection of the kind; false when there is none.
    bool closeOne(Victim v)
    {
        if (closeTrickler(v))
            return true;
        if (v == Victim::Open) {
            // The one begun earliest (a body waiting for room last: it came at its pace and only the
            // room held it).
            Conn *victim = oldestFitting(begunPending, [](uint64_t id) { return id; }, v);
            if (!victim)
                return false;
            close(*victim);
            return true;
        }
        // The oldest of the address that holds the most of them.
        const std::list<std::pair<uint64_t, uint64_t>> *most = nullptr;
        size_t mostCount = 0;
        for (const auto &[peer, of] : pendingOf) {
            size_t count = of.size();
            if (v == Victim::Loose) {
                const auto o = looseOf.find(peer);
                count = o == looseOf.end() ? 0 : o->second;
            }
            if (count > 0 && (!most || count > mostCount || (count == mostCount && of.front().first < most->front().first))) {
                most = &of;
                mostCount = count;
            }
        }
        if (!most)
            return false;
        // Of its connections the oldest not waiting for room.
        Conn *victim = oldestFitting(*most, [](const std::pair<uint64_t, uint64_t> &at) { return at.second; }, v);
        if (!victim)
            return false;
        close(*victim);
        return true;
    }

    // Closes the pending connection of the kind whose request began first among those behind the
    // pace, else among those whose request stopped coming a while ago (of the oldest few: those
    // began longest ago are the likeliest); false when none is. So connections opened again as fast
    // as they are trimmed, each sending a little and stopping, are trimmed before a request coming
    // at speed.
    bool closeTrickler(Victim v)
    {
        const long long now = clockMs();
        int looked = 0;
        Conn *stopped = nullptr;
        for (const uint64_t id : begunPending) {
            if (++looked > kTrimLooks)
                break;
            Conn &c = *conns.at(id);
            if (c.waiting || !fits(c, v))
                continue;   // waits for room, not for its client: never taken before those
            if (behindPace(c, now, 0)) {
                close(c);
                return true;
            }
            int unread = 0;
            if (!stopped && c.state == Conn::State::Reading && !c.inLargeReady && c.packedIn.empty()
                && now - c.lastByteAt >= kStoppedMs && ::ioctl(c.fd, FIONREAD, &unread) == 0 && unread == 0)
                stopped = &c;
        }
        if (stopped)
            close(*stopped);
        return stopped != nullptr;
    }
    static constexpr int kTrimLooks = 256;
    static constexpr long long kStoppedMs = 50;

    void close(Conn &c)
    {
        setPending(c, false);
        if (c.fd >= 0) {
            epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
            if (c.state == Conn::State::Writing) {
                // A reply dropped: the connection is reset, so that what the system still queues of
                // it is freed now and the client learns at once (a close would queue behind the
                // unsent bytes); its buffers go back to the pool for other replies.
                const linger reset{1, 0};
                setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                for (std::string &part : c.out)
                    giveReplyBuffer(std::move(part));
            }
            ::close(c.fd);
        }
        memory->give(c.chargeKey, c.bodyCharge);
        c.bodyCharge = 0;
        dropPromise(c);
        auto it = ofPeer.find(c.peer);
        if (it != ofPeer.end()) {
            std::erase(it->second, c.id);
            if (it->second.empty())
                ofPeer.erase(it);
        }
        if (c.state == Conn::State::Running && c.ctx)
            c.ctx->setGone();   // its call stops; the reply is dropped when it comes
        conns.erase(c.id);   // c is gone after this
    }

    void acceptAll()
    {
        const long long now = clockMs();
        if (now < acceptPausedUntil)
            return;
        // A few a turn: connections opened again as fast as they are closed (a flood past the
        // pending bound) never keep the other connections' events waiting; the rest wait in the
        // accept queue for the next turns.
        for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
            sockaddr_storage ss{};
            socklen_t len = sizeof ss;
            const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr *>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors: leave the rest in the accept queue for a moment.
                    acceptPausedUntil = now + 100;
                    epoll_event ev{};
                    ev.data.u64 = 0;
                    epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &ev);
                }
                return;
            }
            accepted.fetch_add(1, std::memory_order_relaxed);
            std::string peer = peerText(ss);
            bool overPeer = peerCount(peer) >= size_t(limits.maxPerPeer);
            if (overPeer) {
                // Connections its client closed meanwhile no longer count, though their close is
                // still among this turn's events.
                noticeClosed(peer);
                overPeer = peerCount(peer) >= size_t(limits.maxPerPeer);
            }
            if (overPeer || int(conns.size()) >= limits.maxConnections) {
                const std::string r = cannedReply(503, overPeer ? "服务器繁忙：来自此地址的连接过多，请稍后再试"
                                                                : "服务器繁忙：连接过多，请稍后再试");
                [[maybe_unused]] const auto n = ::send(fd, r.data(), r.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                ::close(fd);
                continue;
            }
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Conn>();
            c->id = nextId++;
            c->fd = fd;
            c->peer = std::move(peer);
            c->chargeKey = peerKey(c->peer);
            c->started = now;
            c->deadline = now + headDeadlineMs();
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.u64 = c->id;
            if (epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
                ::close(fd);
                continue;
            }
            ofPeer[c->peer].push_back(c->id);
            Conn &added = *c;
            conns.emplace(c->id, std::move(c));
            setPending(added, true);
            // A request that came with the connection is read now, before older silent
            // connections are counted against it.
            readable(added);
            trimPending();
        }
    }

    static constexpr int kAcceptsPerTurn = 64;

    // Answers a status of the front itself and closes the connection afterwards.
    // The rest of the body the connection was let in for will not come.
    void dropPromise(Conn &c)
    {
        memory->unpromise(c.chargeKey, c.promised);
        c.promised = 0;
    }

    void refuse(Conn &c, int status, const std::string &text)
    {
        dropPromise(c);
        HttpResponse res;
        res.status = status;
        res.body = httpErrorBody(text);
        c.closeAfter = true;
        c.keepAlive = false;
        send(c, std::move(res));
    }

    // Parses the head once it is whole into c.head; false when the connection was answered and
    // is closing.
    bool parseHead(Conn &c)
    {
        HttpRequest &req = c.head;
        req = HttpRequest();
        const std::string head = c.in.substr(0, c.headerEnd);
        size_t pos = head.find("\r\n");
        const std::string line = head.substr(0, pos);
        const size_t s1 = line.find(' ');
        const size_t s2 = line.rfind(' ');
        if (s1 == std::string::npos || s2 == s1) {
            refuse(c, 400, "请求格式错误：请求行无效");
            return false;
        }
        req.method = line.substr(0, s1);
        req.target = line.substr(s1 + 1, s2 - s1 - 1);
        const std::string version = line.substr(s2 + 1);
        if (version != "HTTP/1.1" && version != "HTTP/1.0") {
            refuse(c, 400, "请求格式错误：不支持此HTTP版本");
            return false;
        }
        while (pos != std::string::npos) {
            const size_t start = pos + 2;
            size_t end = head.find("\r\n", start);
            const std::string h = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
            pos = end;
            if (h.empty())
                continue;
            const size_t colon = h.find(':');
            if (colon == std::string::npos || colon == 0) {
                refuse(c, 400, "请求格式错误：请求头无效");
                return false;
            }
            std::string value = h.substr(colon + 1);
            const size_t b = value.find_first_not_of(" \t");
            const size_t e = value.find_last_not_of(" \t");
            value = b == std::string::npos ? std::string() : value.substr(b, e - b + 1);
            req.headers.emplace_back(h.substr(0, colon), std::move(value));
        }
        if (!req.header("Transfer-Encoding").empty()) {
            refuse(c, 501, "不接受分块发送的请求，请注明Content-Length");
            return false;
        }
        size_t length = 0;
        bool seen = false;
        for (const auto &[k, v] : req.headers) {
            if (!sameNoCase(k, "Content-Length"))
                continue;
            if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos
                || (seen && std::stoull(v) != length)) {
                refuse(c, 400, "请求格式错误：Content-Length无效");
                return false;
            }
            length = std::stoull(v);
            seen = true;
        }
        const std::string connection = req.header("Connection");
        c.keepAlive = version == "HTTP/1.1" ? !containsNoCase(connection, "close")
                                             : containsNoCase(connection, "keep-alive");
        c.key.clear();
        if (classifier) {
            try {
                c.key = classifier(req);
            } catch (...) {
                c.key.clear();
            }
        }
        // What the request took so far, and takes from now on, counts against its key.
        const std::string chargeKey = c.key.empty() ? peerKey(c.peer) : c.key;
        memory->move(c.chargeKey, chargeKey, c.bodyCharge);
        c.chargeKey = chargeKey;
        classify(c);
        // A request without a key (no valid session) is a login, a sign-up or an echo: small.
        c.bodyLimit = c.key.empty() ? std::min(limits.openBodyBytes, limits.maxBodyBytes) : limits.maxBodyBytes;
        if (length > c.bodyLimit) {
            refuse(c, 413, "请求过大（最多" + std::to_string(c.bodyLimit) + "字节）");
            return false;
        }
        // Decoded, the body takes a multiple of its size: one that could never fit is refused now.
        if (length > MemoryBudget::kSmallRequest && length > memory->largestBody(limits.decodeFactor)) {
            refuse(c, 413, "请求过大，超出服务器内存所能处理（最多"
                               + std::to_string(memory->largestBody(limits.decodeFactor)) + "字节）");
            return false;
        }
        c.need = c.headerEnd + 4 + length;
        const ContentCoding coding = contentCodingOf(req.header("Content-Encoding"));
        if (coding != ContentCoding::Identity && coding != ContentCoding::Gzip) {
            refuse(c, 415, "不支持此请求的内容编码，请以gzip压缩或不压缩");
            return false;
        }
        if (coding == ContentCoding::Gzip)
            beginPacked(c, length);
        if (c.in.size() < c.need && containsNoCase(req.header("Expect"), "100-continue")) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            [[maybe_unused]] const auto n = ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
        }
        return true;
    }

    // A body packed with gzip: what it may unpack to is what its request could have sent plain (a
    // request without a key less), and no more than the request memory can decode. The bytes that
    // came with the head are its first packed bytes (and the next request's, past it).
    void beginPacked(Conn &c, size_t length)
    {
        const size_t start = c.headerEnd + 4;
        c.unpacker = std::make_unique<BodyUnpacker>();
        // (its head and the packed bytes it holds beside it count in the room its body may take).
        const size_t decodable = memory->largestBody(limits.decodeFactor);
        c.unpackBound = std::min(c.bodyLimit, std::max(MemoryBudget::kSmallRequest,
                                                       decodable - std::min(decodable, start + kPackedChunk)));
        const size_t have = c.in.size() - start;
        const size_t mine = std::min(have, length);
        c.packedIn.assign(c.in, start, mine);
        c.after.assign(c.in, start + mine, std::string::npos);
        c.in.resize(start);
        c.wireLeft = length - mine;
        c.need = start + c.unpackBound;   // its bound, until it ended whole
    }

    enum class PackedRead { Whole, Wants, Slice, Eof, Stopped };
    // Reads and unpacks a packed body a step at a time, as readable() reads a plain one: charged by
    // what it unpacks to as that comes, its first kSmallRequest bytes as a small body's, then as a
    // large body's with room set aside a step at a time; the turn's slice counts unpacked bytes.
    // Whole: it ended whole (c.need is now its end); Wants: its socket is empty; Slice: the turn's
    // slice is spent; Eof: its client closed; Stopped: it waits for room, or was answered.
    PackedRead readPacked(Conn &c, size_t &slice)
    {
        const size_t start = c.headerEnd + 4;
        while (slice < limits.ioSliceBytes) {
            size_t want = std::min(limits.ioSliceBytes - slice, size_t(64 * 1024));
            const size_t got = c.in.size() - start;
            // At its bound one more byte, never kept, shows a body past it.
            const bool atBound = got >= c.unpackBound;
            if (!atBound && receivingLarge(c) && c.promised == 0 && !askAdmission(c))
                return PackedRead::Stopped;   // it waits, or was refused
            if (atBound)
                want = 1;
            else if (c.promised > 0)
                want = std::min(want, c.promised);
            else if (got < MemoryBudget::kSmallRequest)
                want = std::min(want, MemoryBudget::kSmallRequest - got);
            if (c.packedIn.empty()) {
                if (c.wireLeft == 0) {
                    refuse(c, 400, brokenPackedText);   // cut short
                    return PackedRead::Stopped;
                }
                char buf[kPackedChunk];
                const ssize_t n = ::recv(c.fd, buf, std::min(sizeof buf, c.wireLeft), 0);
                if (n > 0) {
                    if (!memory->tryTake(c.chargeKey, size_t(n), false, 0)) {
                        refuse(c, 503, busyReceivingText);
                        return PackedRead::Stopped;
                    }
                    c.bodyCharge += size_t(n);
                    c.packedIn.append(buf, size_t(n));
                    c.wireLeft -= size_t(n);
                    c.lastByteAt = clockMs();
                    slice += size_t(n);
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && errno == EAGAIN) {
                    c.drained = true;
                    return PackedRead::Wants;
                }
                return PackedRead::Eof;
            }
            std::string_view in(c.packedIn);
            const size_t before = c.in.size();
            const BodyUnpacker::State state = c.unpacker->step(in, want, c.in);
            const size_t made = c.in.size() - before;
            const size_t taken = c.packedIn.size() - in.size();
            c.packedIn.erase(0, taken);
            memory->give(c.chargeKey, taken);
            c.bodyCharge -= taken;
            if (got + made > c.unpackBound) {
                refuse(c, 413, "请求解压后过大（最多" + std::to_string(c.unpackBound) + "字节）");
                return PackedRead::Stopped;
            }
            if (made > 0 && !memory->tryTake(c.chargeKey, made, false, c.promised)) {
                refuse(c, 503, busyReceivingText);
                return PackedRead::Stopped;
            }
            c.promised -= std::min(c.promised, made);
            c.bodyCharge += made;
            slice += made + taken;
            if (state == BodyUnpacker::State::Broken
                || (state == BodyUnpacker::State::Done && (!c.packedIn.empty() || c.wireLeft > 0))) {
                refuse(c, 400, brokenPackedText);   // corrupt, or bytes after its end
                return PackedRead::Stopped;
            }
            if (state == BodyUnpacker::State::Done) {
                // Whole: from here on a plain request of its unpacked size; the bytes read past it
                // are the next request's.
                c.unpacker.reset();
                c.need = c.in.size();
                c.in += c.after;
                c.after = std::string();
                for (auto &[k, v] : c.head.headers)
                    if (sameNoCase(k, "Content-Encoding"))
                        v = "identity";
                dropPromise(c);
                return PackedRead::Whole;
            }
            if (made == 0 && taken == 0 && want > 0)
                continue;   // cannot happen: zlib moves on with input and room
        }
        if (!c.packedIn.empty())
            unpackReady.push_back(c.id);   // its socket may stay silent: go on next turn
        return PackedRead::Slice;
    }
    const std::string brokenPackedText = "请求格式错误：压缩的请求内容无法解压";
    static constexpr size_t kPackedChunk = 16 * 1024;   // packed bytes read at a time

    void readable(Conn &c)
    {
        if (c.waiting)
            return;   // read once let in
        char buf[65536];
        bool eof = false;
        c.drained = false;
        // A large request is read a slice a turn: the rest waits for the other connections' turns
        // (the socket stays readable).
        size_t slice = 0;   // read in this turn
        while (slice < limits.ioSliceBytes) {
            if (c.unpacker && c.state == Conn::State::Reading) {
                const PackedRead r = readPacked(c, slice);
                if (r == PackedRead::Stopped)
                    return;   // it waits, or was answered
                eof = r == PackedRead::Eof;
                break;
            }
            size_t want = sizeof buf;
            if (receivingLarge(c) && c.promised == 0 && c.in.size() < c.need) {
                // A large body's first bytes are read as they come, charged as they arrive, so that
                // its pace shows before room is set aside; then room is set aside a step at a time
                // as it comes (each step waits, unread, for room).
                if (provesFreely(c))
                    want = std::min(want, kProofBytes - (c.in.size() - (c.headerEnd + 4)));
                else if (!askAdmission(c))
                    return;   // it waits, or was refused
            }
            // Of a body let in, no more than its promise: what follows it is the next request's.
            if (c.promised > 0)
                want = std::min(want, c.promised);
            const ssize_t n = ::recv(c.fd, buf, want, 0);
            if (n > 0) {
                slice += size_t(n);
                if (c.state == Conn::State::Lingering)
                    continue;   // dropped
                c.lastByteAt = clockMs();
                if (c.in.empty()) {
                    startPace(c, c.lastByteAt);
                    if (c.pending && !c.begun) {
                        c.begunAt = begunPending.insert(begunPending.end(), c.id);
                        c.begun = true;
                    }
                    if (c.served > 0) {   // a kept-alive connection's next request
                        c.started = c.paceFrom;
                        c.deadline = c.started + headDeadlineMs();
                        c.quietAt = 0;
                    }
                }
                // Bytes are charged as they come: a head that declares a large body takes nothing
                // until the body arrives. Those of a body let in use its promise; the others (a
                // head, a small body, the first bytes of a large one) the room of small requests.
                if (!memory->tryTake(c.chargeKey, size_t(n), false, c.promised)) {
                    refuse(c, 503, busyReceivingText);
                    return;
                }
                c.promised -= std::min(c.promised, size_t(n));
                c.bodyCharge += size_t(n);
                c.in.append(buf, size_t(n));
                if (c.headerEnd == std::string::npos) {
                    if (!headStep(c))
                        return;   // answered
                    if (c.headerEnd == std::string::npos)
                        continue;
                }
                if (c.need && c.in.size() >= c.need)
                    break;   // the rest stays in the socket until this request is answered
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            eof = n == 0 || errno != EAGAIN;
            c.drained = !eof;
            break;
        }
        if (c.state == Conn::State::Lingering) {
            if (eof)
                close(c);
            return;
        }
        if (!advance(c) && eof)
            close(c);
    }

    // Finds the head once it is whole and parses it; false when the connection was answered (and
    // is closing).
    bool headStep(Conn &c)
    {
        const size_t e = c.in.find("\r\n\r\n");
        if (e == std::string::npos) {
            if (c.in.size() > limits.maxHeaderBytes) {
                refuse(c, 431, "请求头过大");
                return false;
            }
            return true;
        }
        c.headerEnd = e;
        if (e > limits.maxHeaderBytes) {
            refuse(c, 431, "请求头过大");
            return false;
        }
        return parseHead(c);
    }

    // A large body whose first bytes came asks for room for the rest of it: true when let in (its
    // bytes may be read), false when it waits (its socket is not read meanwhile; its client's
    // leaving still shows).
    bool askAdmission(Conn &c)
    {
        if (!c.waiting) {
            c.waiting = true;
            c.waitSince = clockMs();
            waiters.push_back(c.id);
        }
        admitWaiters(&c);
        if (!c.waiting)
            return true;   // let in for this step
        watch(c, EPOLLRDHUP);
        c.deadline = c.waitSince + std::max(0, limits.bodyWaitMs);
        return false;
    }

    // Lets in the large bodies waiting for room that now fit: those of the key holding least first
    // (a key holding nothing before all others), then the one waiting longest. One that does not fit
    // in all holds back those after it, so that it is not passed for ever by smaller ones; one over
    // its key's share waits for its own key's bodies and holds back nothing.
    void admitWaiters(Conn *asking)
    {
        seenReleases = memory->releases();
        std::vector<Conn *> list;
        for (const uint64_t id : waiters) {
            const auto it = conns.find(id);
            if (it != conns.end() && it->second->waiting)
                list.push_back(it->second.get());
        }
        waiters.clear();
        // What each key holds; a waiting request goes by what its key holds beside its own bytes.
        std::unordered_map<std::string, size_t> held;
        for (Conn *w : list) {
            const auto [it, fresh] = held.try_emplace(w->chargeKey, 0);
            if (fresh)
                it->second = memory->holding(w->chargeKey);
        }
        const auto others = [&](const Conn &w) {
            const size_t h = held[w.chargeKey];
            return h - std::min(h, w.bodyCharge);
        };
        std::vector<std::pair<size_t, Conn *>> order;
        order.reserve(list.size());
        for (Conn *w : list)
            order.emplace_back(others(*w), w);
        std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
            if (a.first != b.first)
                return a.first < b.first;
            return a.second->waitSince != b.second->waitSince ? a.second->waitSince < b.second->waitSince
                                                              : a.second->id < b.second->id;
        });
        // Callers without a session (their large bodies of at most open-body-kb) take together at
        // most one key's share: however many addresses send them, the shops keep the rest.
        size_t openHeld = memory->holdingWithPrefix(std::string(kPeerKeyPrefix));
        for (const auto &[h, wp] : order) {
            Conn &w = *wp;
            const size_t rest = nextStep(w);
            const bool open = openKey(w.chargeKey);
            if (open && openHeld + rest > memory->keyShare()) {
                w.overShare = false;
                continue;   // waits for the others without a session, holding back no one
            }
            const auto r = memory->admit(w.chargeKey, rest, w.bodyCharge);
            if (r == MemoryBudget::Admission::Admitted) {
                held[w.chargeKey] += rest;
                openHeld += open ? rest : 0;
                letIn(w, rest, &w == asking);
                continue;
            }
            w.overShare = r == MemoryBudget::Admission::OverShare;
            if (r == MemoryBudget::Admission::NoRoom)
                break;
        }
        for (Conn *w : list)
            if (w->waiting)
                waiters.push_back(w->id);
    }

    // The room a large body asks for next: the rest of it when that is at most kWholeStep or what
    // came of it, else as much as came (at least kWholeStep). So a body holds at most twice what
    // came of it (beyond its first kWholeStep), and one that comes at speed is let in in a few steps.
    static size_t nextStep(const Conn &c)
    {
        const size_t rest = c.need - std::min(c.need, c.in.size());
        const size_t came = c.in.size() - std::min(c.in.size(), c.headerEnd + 4);
        if (!c.admitted && came < kProofBytes)
            return std::min(rest, kProofBytes - came);   // a caller without a session's first bytes
        return std::min(rest, std::max(came, kWholeStep));
    }
    // Whether the large body's first bytes are still read as they come, before any room is set
    // aside for it. A caller without a session takes even those from the room all such callers
    // share, so that however many of them begin large bodies, they hold no more than that.
    static bool provesFreely(const Conn &c)
    {
        return !c.admitted && c.in.size() < c.headerEnd + 4 + kProofBytes && !openKey(c.chargeKey);
    }
    static constexpr size_t kWholeStep = 1u << 20;

    void letIn(Conn &c, size_t rest, bool reading)
    {
        c.waiting = false;
        c.overShare = false;
        c.admitted = true;
        c.promised = rest;
        // The time it waited for room does not count against its time to send the request, nor
        // against its pace.
        const long long waited = clockMs() - c.waitSince;
        c.started += waited;
        c.paceFrom += waited;
        c.paceMarkAt += waited;
        if (c.pacePrevAt > 0)
            c.pacePrevAt += waited;
        c.deadline = c.started + limits.requestDeadlineMs;
        // Read into one buffer of its declared length: grown by doubling, each step would copy what
        // came so far into fresh pages and unmap the old ones, work of the event thread that other
        // connections wait for. Its pages are touched only as the bytes come (the charge follows).
        const size_t upTo = c.unpacker ? c.in.size() + rest : c.need;
        if (c.in.capacity() < upTo)
            c.in.reserve(upTo);
        if (!reading) {
            watch(c, EPOLLIN | EPOLLRDHUP);   // read in the next turns
            if (!c.packedIn.empty())
                unpackReady.push_back(c.id);   // packed bytes it holds, whatever its socket does
        }
    }

    // A large body that waited past the bound is refused.
    void refuseWaiting(Conn &c)
    {
        c.waiting = false;
        refuse(c, 503, c.overShare ? overShareText : busyReceivingText);
    }

    // The request memory's refusals, as its row of the ledger says them.
    static std::string ledgerText(const char16_t *text) { return QString::fromUtf16(text).toStdString(); }
    const LedgerRow &memoryRow = ledgerRow(Resource::RequestMemory);
    const std::string busyReceivingText = ledgerText(memoryRow.waitReason);
    const std::string overShareText = ledgerText(memoryRow.reason);
    const std::string slowBodyText = ledgerText(memoryRow.paceReason);
    // Of a large body, the bytes read as they come before room is asked for the rest.
    static constexpr size_t kProofBytes = MemoryBudget::kSmallRequest;

    // Moves a reading connection on: parses the head, waits for the body, dispatches a whole
    // request. False while it still waits for bytes (the connection is then untouched).
    bool advance(Conn &c)
    {
        if (c.state != Conn::State::Reading || c.waiting)
            return true;
        if (c.headerEnd == std::string::npos) {
            if (!headStep(c))
                return true;
            if (c.headerEnd == std::string::npos)
                return false;
        }
        // Once the head and the first body bytes are in, the whole request deadline applies.
        if (c.in.size() > c.headerEnd + 4 || !c.packedIn.empty())
            c.deadline = std::max(c.deadline, c.started + limits.requestDeadlineMs);
        if (c.unpacker) {
            // A packed body is moved on by readable(); bytes it holds already are unpacked next turn.
            if (!c.packedIn.empty())
                unpackReady.push_back(c.id);
            return false;
        }
        if (receivingLarge(c) && c.promised == 0 && c.in.size() < c.need) {
            if (provesFreely(c))
                return false;   // its first bytes are still coming
            if (!askAdmission(c))
                return true;
        }
        if (c.in.size() < c.need)
            return false;
        HttpRequest req = std::move(c.head);
        const size_t start = c.headerEnd + 4;
        size_t bodyAt = 0;
        if (c.in.size() == c.need) {
            // The usual case: the body is taken, not copied; the worker drops the head before it.
            req.body = std::move(c.in);
            bodyAt = start;
            c.in = std::string();
        } else {
            req.body = c.in.substr(start, c.need - start);
            c.in.erase(0, c.need);
        }
        c.headerEnd = std::string::npos;
        c.need = 0;
        c.admitted = false;
        startPace(c, c.in.empty() ? 0 : clockMs());   // bytes of the next request may have come
        dropPromise(c);   // nothing is left of it (whole)
        req.peer = c.peer;
        dispatch(c, std::move(req), bodyAt);
        return true;
    }

    void dispatch(Conn &c, HttpRequest &&req, size_t bodyAt)
    {
        setPending(c, false);
        c.keyed = !c.key.empty();
        std::string key = std::move(c.key);
        if (key.empty())
            key = peerKey(c.peer);
        auto ctx = std::make_shared<CallContext>(c.peer, budget, memory);
        ctx->setKey(key);
        const bool large = req.body.size() - bodyAt > MemoryBudget::kSmallRequest;
        if (!queue.push({c.id, std::move(req), std::move(key), ctx, 0, large, bodyAt})) {
            refuse(c, 503, "服务器繁忙：等待处理的请求过多，请稍后再试");
            return;
        }
        c.state = Conn::State::Running;
        c.ctx = ctx;
        watch(c, EPOLLRDHUP);   // stop reading; a closed connection still shows
    }

    void send(Conn &c, HttpResponse &&res)
    {
        setPending(c, false);
        // What was left of a packed body goes (its bytes stay charged until the reply is out).
        c.unpacker.reset();
        c.packedIn = std::string();
        c.after = std::string();
        if (c.served < kUnkeyedRequests)
            ++c.served;
        // A connection whose call carried a valid session is kept for as long as it is used (its
        // idle limit and the descriptor reserve bound it); one without serves a hundred requests.
        const bool close = c.closeAfter || !c.keepAlive || (!c.keyed && c.served >= kUnkeyedRequests) || stopping;
        c.closeAfter = close;
        size_t length = res.body.size();
        for (const std::string &part : res.more)
            length += part.size();
        c.out.clear();
        // A kept connection tells its client how long it waits for the next request.
        const std::string keep = "\r\nConnection: keep-alive\r\nKeep-Alive: timeout="
            + std::to_string(std::max(1, idleLimitMs(c) / 1000)) + "\r\n\r\n";
        c.out.push_back("HTTP/1.1 " + std::to_string(res.status) + " " + reason(res.status) + "\r\nContent-Type: "
                        + res.contentType + "\r\nContent-Length: " + std::to_string(length)
                        + (res.contentEncoding.empty() ? std::string() : "\r\nContent-Encoding: " + res.contentEncoding)
                        + (res.vary.empty() ? std::string() : "\r\nVary: " + res.vary)
                        + (close ? std::string("\r\nConnection: close\r\n\r\n") : keep));
        c.out.push_back(std::move(res.body));
        for (std::string &part : res.more)
            c.out.push_back(std::move(part));
        c.outPart = 0;
        c.outOffset = 0;
        c.state = Conn::State::Writing;
        const long long now = clockMs();
        const size_t rate = std::max<size_t>(1, limits.sendBytesPerSecond);
        c.sendBy = now + limits.writeStallMs + (long long)(length * 1000 / rate);
        c.deadline = std::min(now + limits.writeStallMs, c.sendBy);
        writable(c);
    }

    void writable(Conn &c)
    {
        // A reply goes out a slice a turn: the rest after the other connections' turns.
        size_t slice = 0;   // written in this turn
        while (c.outPart < c.out.size()) {
            if (slice >= limits.ioSliceBytes) {
                watch(c, EPOLLOUT | EPOLLRDHUP);
                return;
            }
            const size_t most = limits.ioSliceBytes - slice;
            iovec iov[8];
            size_t n = 0;
            size_t taken = 0;
            for (size_t i = c.outPart; i < c.out.size() && n < 8 && taken < most; ++i) {
                const size_t off = i == c.outPart ? c.outOffset : 0;
                if (c.out[i].size() > off) {
                    const size_t len = std::min(c.out[i].size() - off, most - taken);
                    iov[n++] = {c.out[i].data() + off, len};
                    taken += len;
                }
            }
            if (n == 0) {
                c.outPart = c.out.size();
                break;
            }
            msghdr msg{};
            msg.msg_iov = iov;
            msg.msg_iovlen = n;
            const ssize_t w = ::sendmsg(c.fd, &msg, MSG_NOSIGNAL);
            if (w > 0) {
                slice += size_t(w);
                size_t left = size_t(w);
                while (left > 0 && c.outPart < c.out.size()) {
                    const size_t room = c.out[c.outPart].size() - c.outOffset;
                    if (left < room) {
                        c.outOffset += left;
                        left = 0;
                    } else {
                        left -= room;
                        ++c.outPart;
                        c.outOffset = 0;
                    }
                }
                while (c.outPart < c.out.size() && c.out[c.outPart].size() == c.outOffset) {
                    ++c.outPart;
                    c.outOffset = 0;
                }
                c.deadline = std::min(clockMs() + limits.writeStallMs, c.sendBy);
                continue;
            }
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0 && errno == EAGAIN) {
                watch(c, EPOLLOUT | EPOLLRDHUP);
                return;
            }
            close(c);
            return;
        }
        // Delivered: the buffers go back for other replies, the call's memory to the budget.
        for (std::string &part : c.out)
            giveReplyBuffer(std::move(part));
        c.out.clear();
        c.ctx.reset();
        // The request's bytes are given back; those of a next request already read stay charged.
        memory->give(c.chargeKey, c.bodyCharge);
        c.bodyCharge = c.in.size();
        memory->force(c.chargeKey, c.bodyCharge);
        if (c.closeAfter) {
            // Close gracefully: whatever the client still sends is read and dropped for a moment,
            // so that it sees this reply rather than a reset.
            ::shutdown(c.fd, SHUT_WR);
            c.state = Conn::State::Lingering;
            // What it holds of a refused request is freed and given back now (its key may be let
            // in for other requests meanwhile).
            c.in = std::string();
            memory->give(c.chargeKey, c.bodyCharge);
            c.bodyCharge = 0;
            c.deadline = clockMs() + 2000;
            watch(c, EPOLLIN | EPOLLRDHUP);
            return;
        }
        c.state = Conn::State::Reading;
        c.started = clockMs();
        startPace(c, c.in.empty() ? 0 : c.started);
        c.deadline = c.started + (c.in.empty() ? idleLimitMs(c) : headDeadlineMs());
        // Idle past the short limit, a connection kept for its session counts as a silent one.
        c.quietAt = c.in.empty() && c.keyed ? c.started + limits.idleMs : 0;
        watch(c, EPOLLIN | EPOLLRDHUP);
        if (!c.in.empty())
            advance(c);   // a request that came before this reply went out
    }

    void finishDone()
    {
        std::vector<Done> ready;
        {
            std::lock_guard<std::mutex> g(doneLock);
            ready.swap(done);
        }
        const long long now = clockMs();
        for (Done &d : ready) {
            if (d.sendAt > now)
                held.push_back(std::move(d));
            else
                deliver(std::move(d));
        }
    }

    void deliver(Done &&d)
    {
        auto it = conns.find(d.conn);
        if (it == conns.end() || it->second->state != Conn::State::Running)
            return;   // the client left; the reply (and its memory) goes
        it->second->ctx = std::move(d.ctx);
        send(*it->second, std::move(d.res));
    }

    // Sends the held replies whose time has come.
    void releaseHeld(long long now)
    {
        if (held.empty())
            return;
        std::vector<Done> due;
        for (auto it = held.begin(); it != held.end();) {
            if (it->sendAt <= now) {
                due.push_back(std::move(*it));
                it = held.erase(it);
            } else {
                ++it;
            }
        }
        for (Done &d : due)
            deliver(std::move(d));
    }

    void sweep(long long now)
    {
        releaseHeld(now);
        queue.relieve();
        std::vector<uint64_t> late, slow;
        bool quiet = false;
        for (auto &[id, c] : conns) {
            if (c->inLargeReady) {
                continue;   // its clocks stand still while it waits for its turn to be read
            } else if (c->state != Conn::State::Running && now >= c->deadline) {
                late.push_back(id);
            } else if (c->quietAt && now >= c->quietAt && c->state == Conn::State::Reading && c->in.empty()) {
                c->quietAt = 0;
                setPending(*c, true);
                quiet = true;
            } else if (receivingLarge(*c) && behindPace(*c, now, limits.bodyPaceGraceMs)) {
                slow.push_back(id);
            }
        }
        for (const uint64_t id : slow)
            refuse(*conns.at(id), 408, slowBodyText);
        for (const uint64_t id : late) {
            auto it = conns.find(id);
            if (it == conns.end())
                continue;
            Conn &c = *it->second;
            if (c.waiting)
                refuseWaiting(c);
            else if (c.state == Conn::State::Reading && !c.in.empty())
                refuse(c, 408, "请求未能及时收到，请检查网络后再试");
            else
                close(c);
        }
        if (quiet)
            trimPending();
        if (acceptPausedUntil && now >= acceptPausedUntil) {
            acceptPausedUntil = 0;
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u64 = 0;
            epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &ev);
        }
    }

    void runLoop()
    {
        std::vector<epoll_event> events(kEventsPerTurn);
        while (!stopping) {
            // Bodies waiting for their turn to be read, or holding packed bytes, are read next turn
            // whatever their sockets do.
            const int n = epoll_wait(epollFd, events.data(), int(events.size()),
                                     largeReady.empty() && unpackReady.empty() ? 100 : 0);
            // The replies, then the shops' connections, then the others (new connections, callers
            // without a session): a shop's call on its open connection is read before them.
            bool accept = false;
            std::vector<std::pair<uint64_t, uint32_t>> later;
            for (int i = 0; i < n; ++i) {
                const uint64_t id = events[i].data.u64;
                const uint32_t ev = events[i].events;
                if (id == 0) {
                    accept = true;
                    continue;
                }
                if (id == 1) {
                    uint64_t v;
                    [[maybe_unused]] const auto r = ::read(wakeFd, &v, sizeof v);
                    finishDone();
                    continue;
                }
                auto it = conns.find(id);
                if (it == conns.end())
                    continue;
                if (it->second->keyed || !it->second->key.empty())
                    onEvent(*it->second, ev);
                else
                    later.emplace_back(id, ev);
            }
            for (const auto &[id, ev] : later) {
                auto it = conns.find(id);
                if (it != conns.end())
                    onEvent(*it->second, ev);
            }
            if (accept)
                acceptAll();
            unpackHeld();
            readLargeBodies();
            if (trimDue) {
                trimDue = false;
                trimPending();
            }
            // Memory given back (here or by workers, or by other servers sharing it) may let
            // waiting bodies in.
            if (!waiters.empty() && memory->releases() != seenReleases)
                admitWaiters(nullptr);
            const long long now = clockMs();
            if (now >= nextSweep) {
                sweep(now);
                nextSweep = now + 100;
            }
        }
    }

    void onEvent(Conn &c, uint32_t ev)
    {
        if (c.state == Conn::State::Running || c.waiting) {
            if (ev & (EPOLLRDHUP | EPOLLHUP | EPOLLERR))
                close(c);   // the client left: its call is told so, its wait ends
            return;
        }
        if (ev & EPOLLERR) {
            close(c);
            return;
        }
        if (c.state == Conn::State::Writing) {
            if (ev & EPOLLOUT)
                writable(c);
            else if (ev & (EPOLLHUP | EPOLLRDHUP))
                close(c);
            return;
        }
        if (ev & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) {
            if (receivingLarge(c))
                readyToRead(c);
            else
                readable(c);
        }
    }

    // A large body whose bytes came waits for its turn to be read (readLargeBodies): its socket is
    // not watched for bytes meanwhile (its client's leaving still shows), and the wait is the
    // server's: it counts neither against its pace nor its time to send the request.
    void readyToRead(Conn &c)
    {
        if (c.inLargeReady)
            return;
        c.inLargeReady = true;
        c.readyAt = clockMs();
        largeReady.push_back(c.id);
        watch(c, EPOLLRDHUP);
    }

    // The clocks of a request stand still for ms: its time to send it, its pace.
    void pauseClocks(Conn &c, long long ms)
    {
        if (ms <= 0)
            return;
        c.started += ms;
        c.deadline += ms;
        if (c.paceFrom > 0)
            c.paceFrom += ms;
        c.paceMarkAt += ms;
        if (c.pacePrevAt > 0)
            c.pacePrevAt += ms;
    }

    // Whether the connection is receiving a body over MemoryBudget::kSmallRequest.
    static bool receivingLarge(const Conn &c)
    {
        if (c.state != Conn::State::Reading || c.headerEnd == std::string::npos)
            return false;
        // A packed body by what it has unpacked to so far.
        return c.unpacker ? c.in.size() >= c.headerEnd + 4 + MemoryBudget::kSmallRequest
                          : c.need > c.headerEnd + 4 + MemoryBudget::kSmallRequest;
    }

    // Large bodies are read after every other connection's turn, and at most kLargeReadSlices slices
    // of them a turn: the shops' first, up to kAloneReadSlices of bodies whose shop holds nothing
    // else before those read longest ago; then those of callers without a session, at most
    // kOpenReadSlices a turn together whatever their number, those read longest ago first. A body
    // not read in a turn waits for the next (its clocks standing still); one whose socket is
    // emptied is watched for bytes again. So however many clients send large bodies, a small call
    // waits for a few slices at most, a shop holding nothing else has its body read within a few
    // turns, and every body is read in turn.
    void readLargeBodies()
    {
        std::vector<std::pair<uint64_t, Conn *>> shops, open;   // by when each was read last
        for (size_t i = 0; i < largeReady.size();) {
            const auto it = conns.find(largeReady[i]);   // other events of the turn may have closed it
            Conn *c = it == conns.end() ? nullptr : it->second.get();
            if (!c || !receivingLarge(*c) || c->waiting) {
                if (c)
                    c->inLargeReady = false;
                largeReady[i] = largeReady.back();
                largeReady.pop_back();
                continue;
            }
            (openKey(c->chargeKey) ? open : shops).emplace_back(c->largeReadTurn, c);
            ++i;
        }
        if (shops.empty() && open.empty())
            return;
        const auto byTurn = [](const auto &a, const auto &b) { return a.first < b.first; };
        std::sort(shops.begin(), shops.end(), byTurn);
        std::sort(open.begin(), open.end(), byTurn);
        ++largeReadTurn;
        std::vector<Conn *> chosen;
        for (auto &[last, c] : shops) {
            if (chosen.size() >= kAloneReadSlices)
                break;
            if (memory->holding(c->chargeKey) <= c->bodyCharge + c->promised) {
                chosen.push_back(c);
                c = nullptr;
            }
        }
        for (const auto &[last, c] : shops)
            if (c && chosen.size() < kLargeReadSlices)
                chosen.push_back(c);
        for (size_t i = 0; i < open.size() && i < kOpenReadSlices && chosen.size() < kLargeReadSlices; ++i)
            chosen.push_back(open[i].second);
        const long long now = clockMs();
        std::vector<uint64_t> ids;
        for (Conn *c : chosen) {
            c->largeReadTurn = largeReadTurn;
            pauseClocks(*c, now - c->readyAt);
            ids.push_back(c->id);
            readable(*c);   // may close it: none is looked at again
        }
        for (const uint64_t id : ids) {
            const auto it = conns.find(id);
            if (it == conns.end())
                continue;
            Conn &c = *it->second;
            if (!c.inLargeReady)
                continue;
            if (!receivingLarge(c) || c.waiting || c.drained) {
                // Whole, waiting for room, or its socket emptied: no longer waiting for a turn.
                c.inLargeReady = false;
                std::erase(largeReady, c.id);
                if (receivingLarge(c) && !c.waiting)
                    watch(c, EPOLLIN | EPOLLRDHUP);
            } else {
                c.readyAt = clockMs();
            }
        }
    }
    static constexpr size_t kAloneReadSlices = 2;
    static constexpr size_t kLargeReadSlices = 4;
    static constexpr size_t kOpenReadSlices = 2;
    static constexpr int kEventsPerTurn = 1024;
    std::vector<uint64_t> largeReady;   // connections whose large bodies wait for their turn to be read
    std::vector<uint64_t> unpackReady;  // connections holding packed bytes to unpack (may hold others)

    // Packed bytes already read are unpacked as their sockets' bytes would be read: a large body's
    // in its turn, a small one's now.
    void unpackHeld()
    {
        std::vector<uint64_t> ids;
        ids.swap(unpackReady);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (const uint64_t id : ids) {
            const auto it = conns.find(id);
            if (it == conns.end())
                continue;
            Conn &c = *it->second;
            if (!c.unpacker || c.state != Conn::State::Reading || c.waiting || c.packedIn.empty())
                continue;
            if (receivingLarge(c))
                readyToRead(c);
            else
                readable(c);
        }
    }
    std::vector<uint64_t> waiters;      // connections whose large bodies wait for room (may hold closed ones)
    uint64_t seenReleases = 0;          // the request memory's releases when they were last looked at
    uint64_t largeReadTurn = 0;

    // On a worker thread: runs the call and hands its reply to the event thread.
    void run(WorkerQueue::Job &job)
    {
        const long long began = clockMs();
        HttpResponse res;
        if (!job.ctx->gone()) {
            // A call waits for room in the reply budget (its turn) at most this long.
            job.ctx->setWaitUntil(CallContext::Clock::now() + std::chrono::milliseconds(limits.replyWaitMs));
            CallContext::Scope scope(job.ctx.get());
            try {
                // Moving a large body into place is work of its own call, not the event thread's.
                job.req.body.erase(0, job.bodyAt);
                handler(job.req, res);
            } catch (...) {
                res = HttpResponse();
                res.status = 500;
                res.body = httpErrorBody("服务器内部错误");
            }
            packReply(job.req, res);
            job.ctx->endWriting();
        }
        job.req = HttpRequest();   // the request's memory goes before the reply waits to be sent
        const long long sendAt = res.holdMs > 0 ? began + res.holdMs : 0;
        {
            std::lock_guard<std::mutex> g(doneLock);
            done.push_back({job.conn, std::move(res), std::move(job.ctx), sendAt});
        }
        wake();
    }
};

HttpServer::HttpServer(HttpLimits limits) : d(std::make_unique<Impl>(limits)) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::setHandler(Handler h) { d->handler = std::move(h); }
void HttpServer::setClassifier(Classifier c) { d->classifier = std::move(c); }
int HttpServer::port() const { return d->boundPort; }
const HttpLimits &HttpServer::limits() const { return d->limits; }
void HttpServer::advanceClock(long long ms) { d->skew += ms; }
long long HttpServer::connectionsAccepted() const { return d->accepted.load(); }

int HttpServer::queuedCalls() const { return d->queue.queued(); }

bool HttpServer::bind(const std::string &host, int port, std::string *error)
{
    auto fail = [&](const std::string &why) {
        if (error)
            *error = why;
        if (d->listenFd >= 0)
            ::close(d->listenFd);
        d->listenFd = -1;
        return false;
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *res = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &res) != 0 || !res)
        return fail("cannot resolve " + host);
    std::unique_ptr<addrinfo, void (*)(addrinfo *)> guard(res, freeaddrinfo);
    d->listenFd = ::socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d->listenFd < 0)
        return fail("cannot create a socket");
    // SO_REUSEADDR only: SO_REUSEPORT would let a second process listen on a port already served.
    int one = 1;
    setsockopt(d->listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(d->listenFd, res->ai_addr, res->ai_addrlen) != 0)
        return fail("cannot bind " + host + ":" + service + ": " + std::strerror(errno));
    // The deepest accept queue the system allows (the kernel caps it at net.core.somaxconn).
    if (::listen(d->listenFd, 65535) != 0)
        return fail("cannot listen: " + std::string(std::strerror(errno)));
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&ss), &len);
    d->boundPort = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(ss).sin6_port
                                                  : reinterpret_cast<sockaddr_in &>(ss).sin_port);
    return true;
}

bool HttpServer::start()
{
    if (d->listenFd < 0 || d->started)
        return false;
    d->epollFd = epoll_create1(EPOLL_CLOEXEC);
    d->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d->epollFd < 0 || d->wakeFd < 0)
        return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;
    epoll_ctl(d->epollFd, EPOLL_CTL_ADD, d->listenFd, &ev);
    ev.data.u64 = 1;
    epoll_ctl(d->epollFd, EPOLL_CTL_ADD, d->wakeFd, &ev);
    d->stopping = false;
    d->queue.start();
    d->loop = std::thread([this] { d->runLoop(); });
    d->started = true;
    return true;
}

void HttpServer::stop()
{
    if (d->started) {
        d->stopping = true;
        d->wake();
        d->loop.join();
        d->queue.stop();
        for (auto &[id, c] : d->conns) {
            if (c->fd >= 0)
                ::close(c->fd);
            d->memory->give(c->chargeKey, c->bodyCharge);   // the budget may be shared with other servers
            d->memory->unpromise(c->chargeKey, c->promised);
        }
        d->conns.clear();
        d->ofPeer.clear();
        d->begunPending.clear();
        d->pendingOf.clear();
        d->pendingCount = 0;
        d->looseOf.clear();
        d->looseCount = 0;
        d->openPendingCount = 0;
        d->largeReady.clear();
        d->unpackReady.clear();
        d->done.clear();
        d->held.clear();
        ::close(d->epollFd);
        ::close(d->wakeFd);
        d->epollFd = d->wakeFd = -1;
        d->started = false;
    }
    if (d->listenFd >= 0) {
        ::close(d->listenFd);
        d->listenFd = -1;
    }
}

} // namespace tavrin::cloud
