// The transport's connections: one kept per server and thread and reused; a kept connection the
// server closed is replaced; a call whose connection closes under it goes again only when it can
// not have run or only reads; and a server that closes before reading a request's body fails the
// call without ending the process (SIGPIPE).
#include "server/RpcTransport.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tavrin;

namespace {

// A raw HTTP/1.1 server on 127.0.0.1 whose answer to each request (counted over all connections,
// from 0) a test scripts: a reply that keeps the connection, a reply then a close, a close without a
// reply once the request was read whole, or a 413 and a close once its head was read.
class ScriptedServer {
public:
    enum class Action { Reply, ReplyThenClose, CloseUnanswered, RefuseBeforeBody };
    using Script = std::function<Action(int request)>;

    explicit ScriptedServer(Script script) : m_script(std::move(script))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 16);
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_listen, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0)
                    continue;
                ++m_connections;
                std::lock_guard<std::mutex> lock(m_lock);
                m_threads.emplace_back([this, fd] { serve(fd); });
            }
        });
    }
    ~ScriptedServer()
    {
        m_stop = true;
        m_acceptor.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (int fd : m_open)
                ::shutdown(fd, SHUT_RDWR);
            threads.swap(m_threads);
        }
        for (std::thread &t : threads)
            t.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    int connections() const { return m_connections; }
    int requests() const { return m_requests; }
    int open()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return int(m_open.size());
    }

private:
    void serve(int fd)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_open.push_back(fd);
        }
        std::string in;
        char buf[65536];
        for (;;) {
            const size_t head = in.find("\r\n\r\n");
            if (head == std::string::npos) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                in.append(buf, size_t(n));
                continue;
            }
            const int request = m_requests++;
            const Action action = m_script(request);
            if (action == Action::RefuseBeforeBody) {
                const std::string text = "{\"error\":\"request too large\"}";
                const std::string reply = "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\n"
                                          "Connection: close\r\nContent-Length: "
                    + std::to_string(text.size()) + "\r\n\r\n" + text;
                ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                break;   // closed with the body unread: the peer's further writes are reset
            }
            const size_t lengthAt = in.find("Content-Length: ");
            const size_t length = lengthAt < head ? std::stoul(in.substr(lengthAt + 16)) : 0;
            while (in.size() < head + 4 + length) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    return finish(fd);
                in.append(buf, size_t(n));
            }
            in.erase(0, head + 4 + length);
            if (action == Action::CloseUnanswered)
                break;
            const std::string text = "{\"outs\":[\"" + std::to_string(request) + "\"],\"result\":true}";
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + std::to_string(text.size()) + "\r\n\r\n" + text;
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            if (action == Action::ReplyThenClose)
                break;
        }
        finish(fd);
    }
    void finish(int fd)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::erase(m_open, fd);
        ::close(fd);
    }

    Script m_script;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_requests{0};
    std::mutex m_lock;
    std::vector<int> m_open;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

using Action = ScriptedServer::Action;

QString call(const ScriptedServer &s, const char *method, const QJsonArray &params = {})
{
    const RpcReply r = rpcCallAt(QStringLiteral("127.0.0.1"), s.port(), 2000, 5000, QStringLiteral("TQZ_DATA_SRV_Methods"),
                                 QString::fromLatin1(method), params);
    return textFromJson(r.outs.at(0));
}

class KeptConnection : public ::testing::Test {
protected:
    void SetUp() override { dropKeptConnections(); }
    void TearDown() override { dropKeptConnections(); }
};

} // namespace

TEST_F(KeptConnection, CallsOfOneThreadShareOneConnection)
{
    ScriptedServer s([](int) { return Action::Reply; });
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(call(s, "DATASRV_GET_ONLYVALUE"), QString::number(i));
    EXPECT_EQ(s.connections(), 1);
    // Another thread has a connection of its own.
    std::thread([&] {
        EXPECT_EQ(call(s, "DATASRV_GET_ONLYVALUE"), QStringLiteral("5"));
        dropKeptConnections();
    }).join();
    EXPECT_EQ(s.connections(), 2);
}

TEST_F(KeptConnection, AConnectionTheServerClosedIsReplaced)
{
    // The server closes each connection after its reply (as one that idled too long): the next
    // call, even a write, goes on a new one.
    ScriptedServer s([](int) { return Action::ReplyThenClose; });
    EXPECT_EQ(call(s, "DATASRV_SET_COMPLEXDATA"), QStringLiteral("0"));
    ASSERT_TRUE(TAVRIN_WAIT(s.open() == 0));
    EXPECT_EQ(call(s, "DATASRV_SET_COMPLEXDATA"), QStringLiteral("1"));
    EXPECT_EQ(s.requests(), 2);
    EXPECT_EQ(s.connections(), 2);
}

// The connection closes after the request was read whole, before any reply: a read goes again
// once on a new connection; a write may have run and fails, sent once.
TEST_F(KeptConnection, OnlyAReadGoesAgainWhenTheReplyIsLost)
{
    struct Case {
        const char *method;
        bool resent;
    };
    for (const Case c : {Case{"DATASRV_GET_DATASET_SIMPLE", true}, Case{"DATASRV_GET_ONLYVALUE", true},
                         Case{"DATASRV_SET_COMPLEXDATA", false}, Case{"DATASRV_SET_SIMPLEVALUE", false},
                         Case{"DATASRV_GET_LOGIN", false}}) {
        SCOPED_TRACE(c.method);
        dropKeptConnections();
        ScriptedServer s([](int request) { return request == 1 ? Action::CloseUnanswered : Action::Reply; });
        EXPECT_EQ(call(s, "EchoString"), QStringLiteral("0"));   // the connection is now kept
        if (c.resent) {
            EXPECT_EQ(call(s, c.method), QStringLiteral("2"));
            EXPECT_EQ(s.connections(), 2);
        } else {
            EXPECT_THROW(call(s, c.method), CallError);
            EXPECT_EQ(s.connections(), 1);
        }
        EXPECT_EQ(s.requests(), c.resent ? 3 : 2);
    }
}

// A new connection whose reply is lost is not a stale kept one: even a read fails, sent once.
TEST_F(KeptConnection, ALostReplyOnANewConnectionIsNotResent)
{
    ScriptedServer s([](int) { return Action::CloseUnanswered; });
    EXPECT_THROW(call(s, "DATASRV_GET_ONLYVALUE"), CallError);
    EXPECT_EQ(s.requests(), 1);
}

// The server answers 413 and closes before it reads a large body: the client's writes meet a
// closed connection. The process lives (SIGPIPE ignored) and the call fails, with a text.
TEST_F(KeptConnection, AServerClosingBeforeTheBodyFailsTheCallAndTheProcessLives)
{
    ScriptedServer s([](int) { return Action::RefuseBeforeBody; });
    const QString big(16 * 1024 * 1024, QLatin1Char('x'));
    try {
        call(s, "DATASRV_SET_COMPLEXDATA", QJsonArray{1, QStringLiteral("db"), big});
        FAIL() << "the call went through";
    } catch (const ConnectError &e) {
        FAIL() << "reported as not connected: " << e.text().toStdString();
    } catch (const CallError &e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
    struct sigaction now {};
    ::sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    EXPECT_EQ(s.requests(), 1);   // never sent again
}
