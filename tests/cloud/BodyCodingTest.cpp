// Bodies in the HTTP content codings: the coding itself (what the headers name, unpacking that stops
// at its bound), the front that unpacks a packed request within its request's bound and charges its
// unpacked size, packs a reply for a client that accepts it and answers a plain peer plainly, and
// the desktop client that packs what it sends and unpacks what it is sent.
#include "support/RawHttp.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "CallContext.h"
#include "HttpServer.h"
#include "Rpc.h"
#include "server/ContentCoding.h"
#include "server/RpcTransport.h"
#include "support/Wait.h"

#include <atomic>
#include <thread>

using namespace cloudtest;
using tavrin::ContentCoding;
using tavrin::UnpackResult;
using tavrin::cloud::HttpLimits;
using tavrin::cloud::RpcReply;
using tavrin::cloud::RpcRequest;
using tavrin::cloud::RpcServer;

namespace bodycodingtest {

std::string packed(std::string_view plain, ContentCoding coding = ContentCoding::Gzip)
{
    std::string out;
    EXPECT_TRUE(tavrin::packBody(plain, coding, tavrin::kPackSmall, out));
    return out;
}

std::string unpacked(std::string_view bytes)
{
    std::string out;
    EXPECT_EQ(tavrin::unpackBody(bytes, size_t(1) << 30, out), UnpackResult::Unpacked);
    return out;
}

bool chinese(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i).unicode() >= 0x4e00 && text.at(i).unicode() <= 0x9fff)
            return i <= 3;
    return false;
}

TEST(BodyCoding, WhatTheHeadersNameAndAllow)
{
    const struct {
        const char *value;
        ContentCoding coding;
    } named[] = {{"", ContentCoding::Identity},     {"identity", ContentCoding::Identity},
                 {" GZip ", ContentCoding::Gzip},   {"x-gzip", ContentCoding::Gzip},
                 {"deflate", ContentCoding::Deflate}, {"br", ContentCoding::Unsupported},
                 {"gzip, br", ContentCoding::Unsupported}};
    for (const auto &c : named)
        EXPECT_EQ(tavrin::contentCodingOf(c.value), c.coding) << c.value;
    const struct {
        const char *value;
        ContentCoding coding;
    } accepted[] = {{"", ContentCoding::Identity},
                    {"gzip, deflate", ContentCoding::Gzip},
                    {"deflate, gzip;q=0.5", ContentCoding::Gzip},
                    {"deflate", ContentCoding::Deflate},
                    {"gzip;q=0, deflate", ContentCoding::Deflate},
                    {"GZIP; q=0.0", ContentCoding::Identity},
                    {"br, identity", ContentCoding::Identity}};
    for (const auto &c : accepted)
        EXPECT_EQ(tavrin::acceptedCoding(c.value), c.coding) << c.value;
}

TEST(BodyCoding, UnpackingStopsAtItsBound)
{
    std::string plain;
    for (int i = 0; plain.size() < 300000; ++i)
        plain += "line " + std::to_string(i) + " 商品 ";
    for (const ContentCoding coding : {ContentCoding::Gzip, ContentCoding::Deflate}) {
        const std::string p = packed(plain, coding);
        EXPECT_LT(p.size(), plain.size() / 3);
        std::string out;
        EXPECT_EQ(tavrin::unpackBody(p, plain.size(), out), UnpackResult::Unpacked);
        EXPECT_EQ(out, plain);
        // A byte more than its bound allows.
        out.clear();
        EXPECT_EQ(tavrin::unpackBody(p, plain.size() - 1, out), UnpackResult::TooLarge);
        EXPECT_LE(out.size(), plain.size() - 1);
    }
    EXPECT_EQ(tavrin::gzipStatedSize(packed(plain)), plain.size());
    // A bomb: 16 MB of zeros in some 16 KB unpacks no further than its bound.
    const std::string bomb = packed(std::string(16u << 20, '\0'));
    EXPECT_LT(bomb.size(), size_t(32 << 10));
    EXPECT_EQ(tavrin::gzipStatedSize(bomb), size_t(16u << 20));
    std::string out;
    EXPECT_EQ(tavrin::unpackBody(bomb, 1u << 20, out), UnpackResult::TooLarge);
    EXPECT_LE(out.size(), size_t(1u << 20));
    // Broken streams: cut short, not packed, bytes after the end.
    const std::string p = packed(plain);
    for (const std::string &broken : {p.substr(0, p.size() - 9), std::string("{\"params\":[]}"), p + "x"}) {
        out.clear();
        EXPECT_EQ(tavrin::unpackBody(broken, 1u << 20, out), UnpackResult::Corrupt) << broken.size();
    }
    // Fed in pieces as a reply arrives; a byte after the stream's end fails it.
    tavrin::StreamUnpacker u;
    u.reset();
    std::string streamed;
    const auto sink = [&streamed](const char *d, size_t n) { return streamed.append(d, n), true; };
    for (size_t at = 0; at < p.size(); at += 777)
        ASSERT_TRUE(u.feed(p.data() + at, std::min<size_t>(777, p.size() - at), sink));
    EXPECT_TRUE(u.finished());
    EXPECT_EQ(streamed, plain);
    EXPECT_FALSE(u.feed("x", 1, sink));
}

// Echo and Size keyed by the session (the shop), in a request memory of 8 MB: a keyed request may
// unpack to 3.5 MB (what the memory can decode), one without a session to 64 KB. Each call notes
// what its shop held of the request memory while it ran.
struct Front {
    Front() : Front(limits()) {}
    explicit Front(HttpLimits l) : memory(l.memory), rpc("Cls", l)
    {
        const auto noteHeld = [this] {
            const auto *ctx = tavrin::cloud::CallContext::current();
            held = memory->usedBy(ctx->key());
            ++calls;
        };
        rpc.add("Echo", [noteHeld](const RpcRequest &req) {
            noteHeld();
            RpcReply r;
            r.result = req.args.text(0);
            return r;
        });
        rpc.add("Size", [noteHeld](const RpcRequest &req) {
            noteHeld();
            RpcReply r;
            r.result = req.args.text(0).size();
            return r;
        });
        rpc.setQueueKey([](const QString &session) { return session; });
        QString error;
        EXPECT_TRUE(rpc.bind("127.0.0.1", 0, &error)) << error.toStdString();
        rpc.listen();
    }
    static HttpLimits limits()
    {
        HttpLimits l;
        l.requestMemoryBytes = 8u << 20;
        l.memory = std::make_shared<tavrin::cloud::MemoryBudget>(l.requestMemoryBytes);
        l.openBodyBytes = 64u << 10;
        return l;
    }
    std::shared_ptr<tavrin::cloud::MemoryBudget> memory;
    std::atomic<size_t> held{0};
    std::atomic<int> calls{0};
    RpcServer rpc;
};

QByteArray paramsOf(const QString &text)
{
    return QJsonDocument(QJsonObject{{"params", QJsonArray{text}}}).toJson(QJsonDocument::Compact);
}

// A request with extra head lines (each ending in \r\n), from a connection of its own.
QByteArray request(const QByteArray &method, const QByteArray &body, const QByteArray &lines)
{
    return "POST /rpc/Cls/" + method + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n" + lines + "\r\n" + body;
}

struct RawReply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ":"))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

RawReply exchange(int port, const QByteArray &bytes)
{
    const int fd = connectTo(port);
    EXPECT_TRUE(sendAll(fd, bytes));
    const QByteArray in = readToClose(fd, 30000);
    RawReply r;
    const qsizetype at = in.indexOf("\r\n\r\n");
    if (!in.startsWith("HTTP/1.1 ") || at < 0)
        return r;
    r.status = in.mid(9, 3).toInt();
    r.head = in.left(at);
    r.body = in.mid(at + 4);
    return r;
}

QByteArray bytes(const std::string &s) { return QByteArray::fromStdString(s); }

TEST(PackedBodies, ABodyUnpackingPastItsBoundIsRefusedInChineseAndChargedByItsUnpackedSize)
{
    Front f;
    const int port = f.rpc.port();
    // 2 MB of text in some KB: the shop's request memory holds its unpacked size while it runs.
    const QString two(2 << 20, QLatin1Char('e'));
    const std::string small = packed(paramsOf(two).toStdString());
    ASSERT_LT(small.size(), size_t(16 << 10));
    RawReply r = exchange(port, request("Size", bytes(small), "X-Session: A\r\nContent-Encoding: gzip\r\n"));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json().value("result").toInteger(), two.size());
    EXPECT_GE(f.held.load(), size_t(2 << 20));
    EXPECT_TRUE(TAVRIN_WAIT(f.memory->used() == 0));

    // Refused before its handler runs, in Chinese, and nothing is left held.
    const int callsBefore = f.calls;
    const QByteArray hundredK = paramsOf(QString(100 << 10, QLatin1Char('e')));
    std::string liar = packed(hundredK.toStdString());   // says it unpacks to 1000 bytes
    liar.replace(liar.size() - 4, 4, std::string("\xe8\x03\0\0", 4));
    const struct {
        QByteArray request;
        int status;
    } refused[] = {
        // Past what the request memory can decode (3.5 MB): 6 MB in some KB.
        {request("Size", bytes(packed(paramsOf(QString(6 << 20, QLatin1Char('e'))).toStdString())),
                 "X-Session: A\r\nContent-Encoding: gzip\r\n"),
         413},
        // Without a session, past the 64 KB of a login's body.
        {request("Size", bytes(packed(hundredK.toStdString())), "Content-Encoding: gzip\r\n"), 413},
        // More than it says it unpacks to: stopped at what it said.
        {request("Size", bytes(liar), "X-Session: A\r\nContent-Encoding: gzip\r\n"), 400},
        {request("Size", bytes(small.substr(0, small.size() / 2)), "X-Session: A\r\nContent-Encoding: gzip\r\n"), 400},
        {request("Size", bytes(packed(hundredK.toStdString(), ContentCoding::Deflate)),
                 "X-Session: A\r\nContent-Encoding: deflate\r\n"),
         415},
        {request("Size", bytes(small), "X-Session: A\r\nContent-Encoding: br\r\n"), 415},
    };
    for (const auto &c : refused) {
        r = exchange(port, c.request);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        const QString error = r.json().value("error").toString();
        EXPECT_TRUE(chinese(error)) << error.toStdString();
    }
    EXPECT_EQ(f.calls, callsBefore);
    EXPECT_TRUE(TAVRIN_WAIT(f.memory->used() == 0)) << f.memory->used();
}

// A packed stream that is broken is refused 400, found while unpacking: its trailer's stated size
// (here whatever bytes end it) decides nothing, with a session or without.
TEST(PackedBodies, ABrokenStreamIsRefused400WhateverItsLastBytesSay)
{
    Front f;
    const int port = f.rpc.port();
    QString text;
    for (int i = 0; text.size() < 30000; ++i)
        text += QStringLiteral("商品%1 数量%2；").arg(i).arg(i * 7 % 13);
    const std::string plain = paramsOf(text).toStdString();
    const std::string whole = packed(plain);
    std::string random("\x1f\x8b\x08\x00", 4);
    QRandomGenerator generator(11);
    while (random.size() < 4000)
        random += char(generator.bounded(256));
    const struct {
        const char *what;
        std::string body;
    } broken[] = {
        {"cut short", whole.substr(0, whole.size() - 9)},
        {"bytes after its end", whole + "trailing"},
        {"zlib labelled gzip", packed(plain, ContentCoding::Deflate)},
        {"random bytes after the magic", random},
    };
    const int callsBefore = f.calls;
    for (const char *session : {"X-Session: A\r\n", ""}) {
        for (const auto &c : broken) {
            const RawReply r = exchange(port, request("Size", bytes(c.body), QByteArray(session) + "Content-Encoding: gzip\r\n"));
            EXPECT_EQ(r.status, 400) << c.what << " " << session << r.body.toStdString();
            EXPECT_TRUE(chinese(r.json().value("error").toString())) << c.what;
        }
    }
    // The whole stream goes through.
    const RawReply r = exchange(port, request("Size", bytes(whole), "Content-Encoding: gzip\r\n"));
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(f.calls, callsBefore + 1);
    EXPECT_TRUE(TAVRIN_WAIT(f.memory->used() == 0)) << f.memory->used();
}

// The loopback server stands for a far one: the client packs for it.
struct PackingOnLoopback {
    PackingOnLoopback() { tavrin::setPackingOnLoopback(true); }
    ~PackingOnLoopback() { tavrin::setPackingOnLoopback(false); }
};

TEST(PackedBodies, APackedRequestAndReplyRoundTripAndAPlainPeerIsAnsweredPlainly)
{
    Front f;
    const int port = f.rpc.port();
    const QString text = QString::fromUtf8("商品，数量 12，单价 3.50；").repeated(1000);
    const QByteArray plain = paramsOf(text);

    // Packed both ways.
    RawReply r = exchange(port, request("Echo", bytes(packed(plain.toStdString())),
                                        "X-Session: A\r\nContent-Encoding: gzip\r\nAccept-Encoding: gzip, deflate\r\n"));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.header("Content-Encoding"), "gzip");
    EXPECT_EQ(r.header("Vary"), "Accept-Encoding");
    EXPECT_LT(r.body.size(), plain.size() / 5);
    EXPECT_EQ(QJsonDocument::fromJson(bytes(unpacked(r.body.toStdString())))["result"].toString(), text);

    // A plain peer: the same call and its reply as they are.
    r = exchange(port, request("Echo", plain, "X-Session: A\r\n"));
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.header("Content-Encoding").isEmpty());
    EXPECT_EQ(r.header("Vary"), "Accept-Encoding");   // its form depends on the header it lacks
    EXPECT_EQ(r.json().value("result").toString(), text);

    // A small reply goes plain though packing is allowed.
    r = exchange(port, request("Size", plain, "X-Session: A\r\nAccept-Encoding: gzip\r\n"));
    EXPECT_TRUE(r.header("Content-Encoding").isEmpty());
    EXPECT_TRUE(r.header("Vary").isEmpty());
    EXPECT_EQ(r.json().value("result").toInteger(), text.size());

    // The desktop client both ways, in MessagePack as it always asks.
    const PackingOnLoopback packing;
    const tavrin::RpcReply reply = tavrin::rpcCallAt("127.0.0.1", port, 5000, 15000, "Cls", "Echo", QJsonArray{text},
                                                     {{"X-Session", "A"}});
    EXPECT_EQ(reply.result.toString(), text);
}

// A loopback server that takes one request per connection, keeps it, and answers each with the
// same packed reply.
class CapturingServer {
public:
    explicit CapturingServer(QByteArray reply) : m_reply(std::move(reply))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr *>(&a), len), 0);
        EXPECT_EQ(::listen(m_fd, 8), 0);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~CapturingServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    int port() const { return m_port; }
    QList<RawReply> requests() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_requests;
    }

private:
    void serve()
    {
        for (;;) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            QByteArray in;
            char buf[65536];
            RawReply req;
            for (;;) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                in.append(buf, n);
                const qsizetype at = in.indexOf("\r\n\r\n");
                if (at < 0)
                    continue;
                req.head = in.left(at);
                const qsizetype length = req.header("Content-Length").toLongLong();
                if (in.size() - at - 4 >= length) {
                    req.body = in.mid(at + 4, length);
                    break;
                }
            }
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_requests.append(req);
            }
            const QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                                   "Connection: close\r\nContent-Length: "
                + QByteArray::number(m_reply.size()) + "\r\n\r\n" + m_reply;
            sendAll(c, out);
            ::close(c);
        }
    }
    QByteArray m_reply;
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_lock;
    QList<RawReply> m_requests;
};

TEST(PackedBodies, TheDesktopClientPacksWhatItSendsAndUnpacksWhatItIsSent)
{
    const QString text = QString::fromUtf8("单据明细 ").repeated(2000);
    const QByteArray replyJson = QJsonDocument(QJsonObject{{"outs", QJsonArray{}}, {"result", text}}).toJson(QJsonDocument::Compact);
    CapturingServer server(bytes(packed(replyJson.toStdString())));
    const auto call = [&](const QString &param) {
        return tavrin::rpcCallAt("127.0.0.1", server.port(), 5000, 15000, "Cls", "Echo", QJsonArray{param});
    };
    {
        const PackingOnLoopback packing;
        EXPECT_EQ(call(text).result.toString(), text);
        EXPECT_EQ(call("short").result.toString(), text);
    }
    // A server on this machine is called plainly (packing would only cost time), though a packed
    // reply is still read.
    EXPECT_EQ(call(text).result.toString(), text);
    const QList<RawReply> seen = server.requests();
    ASSERT_EQ(seen.size(), 3);
    // The large body went packed and said so; the short one plain. Both allow a packed reply.
    EXPECT_EQ(seen[0].header("Content-Encoding"), "gzip");
    EXPECT_LT(seen[0].body.size(), paramsOf(text).size() / 5);
    EXPECT_EQ(bytes(unpacked(seen[0].body.toStdString())), paramsOf(text));
    EXPECT_TRUE(seen[1].header("Content-Encoding").isEmpty());
    EXPECT_EQ(seen[1].body, paramsOf("short"));
    for (int i : {0, 1})
        EXPECT_TRUE(seen[i].header("Accept-Encoding").contains("gzip")) << seen[i].head.toStdString();
    EXPECT_TRUE(seen[2].header("Content-Encoding").isEmpty());
    EXPECT_TRUE(seen[2].header("Accept-Encoding").isEmpty());
    EXPECT_EQ(seen[2].body, paramsOf(text));
}

} // namespace bodycodingtest
