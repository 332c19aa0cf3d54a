// A cloud far away: the desktop client calls the data server through a small TCP proxy in this
// process that delays each direction (default 25 ms and 50 ms each way, a round trip of 50 and
// 100 ms; a new connection pays its handshake, one more round trip, before its first bytes go
// through). For each delay it runs the call path (an empty round trip, an indexed one-row select)
// and the delivery note's window open (new and stored 200-line note), save and audit, and prints
// the calls that went through the proxy, the connections it accepted and the time per action.
// Goals at a 100 ms round trip: the delivery-note window opens within 0.8 s, a 200-line note saves
// and audits within 1.5 s.
//
//   build/bench_remote [--delay-ms D[,D...]] [--runs N] [--list-calls]   (one-way delays; default 25,50
//                                                                       and 3 runs; the calls of each action)
#include "SaleBillBench.h"
#include "support/CloudFixture.h"
#include "support/ScriptedUi.h"

#include "common/ui/ReportHostSetup.h"
#include "server/RpcTransport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace tavrin;
using Clock = std::chrono::steady_clock;

namespace {

// Forwards loopback connections to the data server, each chunk delayed by the one-way delay.
class DelayProxy {
public:
    DelayProxy(int upstreamPort, int oneWayMs) : m_upstream(upstreamPort), m_delay(std::chrono::milliseconds(oneWayMs)) {}
    ~DelayProxy() { stop(); }

    bool start()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 64) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return false;
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
        return true;
    }
    void stop()
    {
        if (m_stopping.exchange(true))
            return;
        if (m_acceptor.joinable())
            m_acceptor.join();
        if (m_listen >= 0)
            ::close(m_listen);
        {
            std::lock_guard<std::mutex> lock(m_connsLock);
            for (const auto &weak : m_conns)
                if (auto c = weak.lock())
                    c->shutdownBoth();
        }
        while (m_liveThreads.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int port() const { return m_port; }
    int requests() const { return m_requests.load(); }
    // The requests' first line and the start of their body, kept when listing is on.
    std::vector<std::string> takeListed()
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        return std::exchange(m_listed, {});
    }
    bool listing = false;
    int connections() const { return m_connections.load(); }

private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;   // empty: the end of the stream
    };
    struct Pipe {
        std::mutex lock;
        std::condition_variable ready;
        std::deque<Chunk> chunks;
    };
    struct Conn {
        int client = -1;
        int server = -1;
        Clock::time_point opened;
        Pipe up, down;
        std::atomic<int> ends{0};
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

    void acceptLoop()
    {
        while (!m_stopping.load()) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            const int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(quint16(m_upstream));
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
                m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(), [](const auto &w) { return w.expired(); }),
                              m_conns.end());
                m_conns.push_back(c);
            }
            // A new connection's first bytes wait for its handshake: one round trip after the connect.
            const Clock::time_point handshake = c->opened + 2 * m_delay;
            spawn([this, c, handshake] { readInto(c->client, c->up, handshake, true); });
            spawn([this, c] { writeFrom(c->up, c->server); });
            spawn([this, c] { readInto(c->server, c->down, Clock::time_point(), false); });
            spawn([this, c] { writeFrom(c->down, c->client); });
        }
    }

    template <class F>
    void spawn(F f)
    {
        m_liveThreads.fetch_add(1);
        std::thread([this, f] {
            f();
            m_liveThreads.fetch_sub(1);
        }).detach();
    }

    void readInto(int from, Pipe &pipe, Clock::time_point notBefore, bool countRequests)
    {
        char buf[65536];
        std::string tail;   // the end of the previous chunk, so that a request line split in two counts once
        for (;;) {
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            Chunk chunk;
            chunk.due = std::max(Clock::now(), notBefore) + m_delay;
            if (n > 0) {
                chunk.bytes.assign(buf, size_t(n));
                if (countRequests) {
                    const std::string seen = tail + chunk.bytes;
                    for (size_t at = seen.find("POST /rpc/"); at != std::string::npos; at = seen.find("POST /rpc/", at + 1))
                        if (at + 10 > tail.size()) {
                            m_requests.fetch_add(1);
                            if (listing) {
                                const size_t line = seen.find(' ', at + 10);
                                const size_t body = seen.find("\r\n\r\n", at);
                                std::string text = seen.substr(at + 10, line == std::string::npos ? 60 : line - at - 10);
                                if (body != std::string::npos)
                                    text += "  " + seen.substr(body + 4, 160);
                                std::lock_guard<std::mutex> lock(m_listLock);
                                m_listed.push_back(text);
                            }
                        }
                    tail = seen.substr(seen.size() > 9 ? seen.size() - 9 : 0);
                }
            }
            {
                std::lock_guard<std::mutex> lock(pipe.lock);
                pipe.chunks.push_back(std::move(chunk));
            }
            pipe.ready.notify_one();
            if (n <= 0)
                return;
        }
    }

    void writeFrom(Pipe &pipe, int to)
    {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock<std::mutex> lock(pipe.lock);
                pipe.ready.wait(lock, [&] { return !pipe.chunks.empty(); });
                chunk = std::move(pipe.chunks.front());
                pipe.chunks.pop_front();
            }
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                ::shutdown(to, SHUT_WR);
                return;
            }
            size_t sent = 0;
            while (sent < chunk.bytes.size()) {
                const ssize_t w = ::send(to, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
                if (w <= 0) {
                    ::shutdown(to, SHUT_RDWR);
                    return;
                }
                sent += size_t(w);
            }
        }
    }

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

struct Figure {
    double ms = 0;
    double calls = 0;
    double connections = 0;
    int runs = 0;
    bool failed = false;
};

// Times one action and counts what went through the proxy meanwhile.
template <class F>
bool measure(DelayProxy &proxy, Figure &fig, F action)
{
    const int calls = proxy.requests(), conns = proxy.connections();
    QElapsedTimer t;
    t.start();
    const bool ok = action();
    fig.ms += double(t.nsecsElapsed()) / 1e6;
    fig.calls += proxy.requests() - calls;
    fig.connections += proxy.connections() - conns;
    ++fig.runs;
    fig.failed = fig.failed || !ok;
    if (proxy.listing)
        for (const std::string &line : proxy.takeListed())
            std::printf("    %s\n", line.c_str());
    return ok;
}

void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

bool g_list = false;

void runAt(int oneWayMs, int runs)
{
    const int dataPort = tavrin::test::CloudEnvironment::instance().ports().data;
    DelayProxy proxy(dataPort, oneWayMs);
    proxy.listing = g_list;
    if (!proxy.start()) {
        std::printf("the proxy did not start\n");
        return;
    }
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    tavrin::test::ScriptedUi ui;
    enum { Empty, OneRow, OpenNew, OpenStored, Save, Audit, Count };
    const char *const names[Count] = {"empty round trip",           "indexed one-row select",
                                      "delivery note: window open (new)", "delivery note: open stored 200 lines",
                                      "delivery note: save 200 lines", "delivery note: audit"};
    Figure figs[Count];
    for (int run = 0; run < runs; ++run) {
        if (g_list)
            std::printf("run %d\n", run + 1);
        measure(proxy, figs[Empty], [&] {
            try {
                return rpcCallAt(QStringLiteral("127.0.0.1"), proxy.port(), 5000, 60000,
                                 QStringLiteral("TQZ_DATA_SRV_Methods"), QStringLiteral("EchoString"),
                                 QJsonArray{QStringLiteral("x")})
                           .result.toString()
                       == QLatin1String("x");
            } catch (const std::exception &) {
                return false;
            }
        });
        measure(proxy, figs[OneRow], [&] {
            DataSet ds;
            return DATASRV_OpenDataSet(QStringLiteral("select * from cqproduct where FModelID=100"), ds)
                   && ds.recordCount() == 1;
        });
        measure(proxy, figs[OpenNew], [&] {
            auto *w = new TfrmSaleBill;
            w->show();
            settle();
            const bool ok = w->isVisible();
            delete w;
            return ok;
        });
        std::unique_ptr<TfrmSaleBill> note(tavrin::bench::filledNote());
        settle();
        note->setAttribute(Qt::WA_DeleteOnClose, false);
        proxy.takeListed();   // the calls of filling the note are not the save's
        ui.clear();
        if (!measure(proxy, figs[Save], [&] {
                note->actSave->trigger();
                return ui.texts().contains(QStringLiteral("发货单保存成功。"));
            }))
            continue;
        ui.clear();
        measure(proxy, figs[Audit], [&] {
            note->actAudit->trigger();
            return ui.texts().contains(QStringLiteral("本单已被成功审核。"));
        });
        const QString id = note->l_InterID;
        note.reset();
        proxy.takeListed();
        measure(proxy, figs[OpenStored], [&] {
            auto *w = new TfrmSaleBill;
            w->l_InterID = id;
            w->show();   // the first show loads the stored note
            settle();
            const bool ok = w->lines()->rowCount() == tavrin::bench::kLines;
            delete w;
            return ok;
        });
    }
    std::printf("\none-way delay %d ms (round trip %d ms), mean of %d runs\n", oneWayMs, 2 * oneWayMs, runs);
    std::printf("%-38s %7s %7s %10s\n", "action", "calls", "conns", "time ms");
    for (int i = 0; i < Count; ++i) {
        const Figure &f = figs[i];
        const double n = std::max(1, f.runs);
        std::printf("%-38s %7.1f %7.1f %10.1f%s\n", names[i], f.calls / n, f.connections / n, f.ms / n,
                    f.failed ? "  (failed)" : "");
    }
    const double open = figs[OpenNew].ms / std::max(1, figs[OpenNew].runs);
    const double saveAudit = figs[Save].ms / std::max(1, figs[Save].runs) + figs[Audit].ms / std::max(1, figs[Audit].runs);
    std::printf("%-38s %26.1f\n", "delivery note: save + audit", saveAudit);
    if (oneWayMs == 50)
        std::printf("goals at a 100 ms round trip: window open %.0f ms (<= 800 %s), save + audit %.0f ms (<= 1500 %s)\n",
                    open, open <= 800 ? "met" : "NOT met", saveAudit, saveAudit <= 1500 ? "met" : "NOT met");
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(dataPort));
    proxy.stop();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tavrin::InstallReportHost();
    std::vector<int> delays{25, 50};
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--delay-ms") == 0) {
            delays.clear();
            for (const QString &d : QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (d.toInt() >= 0)
                    delays.push_back(d.toInt());
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    for (int i = 1; i < argc; ++i)
        g_list = g_list || std::strcmp(argv[i], "--list-calls") == 0;
    QString error;
    if (!tavrin::bench::setUpSaleBillSession(QStringLiteral("bench_remote"), &error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    for (const int d : delays)
        runAt(d, runs);
    tavrin::test::CloudEnvironment::instance().TearDown();
    return 0;
}
