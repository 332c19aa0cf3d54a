#include "server/RpcTransport.h"
#include "platform/BlockingCall.h"
#include "server/ContentCoding.h"
#include "server/HugePages.h"
#include "server/ReadDeadline.h"
#include "server/SqlConnection.h"

#include <QJsonDocument>

#include <algorithm>
#include <QJsonParseError>
#include <httplib.h>
#include <msgpack.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/mman.h>
#include <sys/socket.h>

namespace tavrin {

namespace {

void setTimeout(httplib::Client &cli, int ms, void (httplib::Client::*setter)(time_t, time_t))
{
    if (ms <= 0)
        ms = 1;
    (cli.*setter)(ms / 1000, (ms % 1000) * 1000);
}

thread_local int t_unanswered = 0;

// A network failure in the words the client shows.
QString errorText(httplib::Error e)
{
    switch (e) {
    case httplib::Error::Connection:
        return QStringLiteral("无法建立连接");
    case httplib::Error::ConnectionTimeout:
        return QStringLiteral("连接超时");
    case httplib::Error::BindIPAddress:
        return QStringLiteral("无法使用本机的网络地址");
    case httplib::Error::Read:
        return QStringLiteral("读取应答失败，连接已中断");
    case httplib::Error::Write:
        return QStringLiteral("发送请求失败，连接已中断");
    case httplib::Error::Canceled:
        return QStringLiteral("请求已取消");
    case httplib::Error::SSLConnection:
        return QStringLiteral("无法建立加密连接");
    case httplib::Error::SSLLoadingCerts:
        return QStringLiteral("无法读取证书");
    case httplib::Error::SSLServerVerification:
        return QStringLiteral("服务器证书验证失败");
    case httplib::Error::Compression:
        return QStringLiteral("应答解压失败");
    default:
        return QStringLiteral("网络错误（代码 %1）").arg(int(e));
    }
}

// The calls that only read: one whose kept connection turned out closed may go again on a new one.
// Every other call (a write, a batch, an upload, a login) may have run, so it never goes twice; so
// do several reads that carry a batch.
bool mayResend(const QString &serverClass, const QString &method, const QJsonArray &params)
{
    if (method == QLatin1String("DATASRV_GET_DATASETS"))
        return serverClass == QLatin1String("TQZ_DATA_SRV_Methods") && params.at(3).toString().isEmpty();
    static const char *const kReads[] = {"EchoString",     "ReverseString",         "DATASRV_GET_DATASET_SIMPLE",
                                         "DownLoadFiels",  "DATASRV_GET_ONLYVALUE", "DATASRV_GET_RECORDCOUNT",
                                         "DATASRV_GET_PHOTO"};
    if (serverClass != QLatin1String("TQZ_DATA_SRV_Methods"))
        return false;
    for (const char *m : kReads)
        if (method == QLatin1String(m))
            return true;
    return false;
}

// One kept connection per server (and source address) and thread. A server says in each reply how
// long it keeps the connection waiting for the next request (Keep-Alive: timeout=N; the data
// server keeps a connection that carried a session for minutes, others for idle-seconds, 5 s by
// default); the connection is trusted a little less long than that, so that the server never
// closes it as a request goes. Without the header: 4 s.
constexpr auto kKeptIdle = std::chrono::milliseconds(4000);

struct KeptConnection {
    std::unique_ptr<httplib::Client> client;
    std::chrono::steady_clock::time_point lastUsed;
    std::chrono::milliseconds trusted = kKeptIdle;
};

SteadyNow g_keptClock = nullptr;

std::chrono::steady_clock::time_point keptNow()
{
    return g_keptClock ? g_keptClock() : std::chrono::steady_clock::now();
}

// How long a connection is trusted after a reply with this Keep-Alive header.
std::chrono::milliseconds trustedFor(const std::string &keepAlive)
{
    const size_t at = keepAlive.find("timeout=");
    if (at == std::string::npos)
        return kKeptIdle;
    const long seconds = std::strtol(keepAlive.c_str() + at + 8, nullptr, 10);
    if (seconds <= 0)
        return std::chrono::milliseconds(0);
    const long ms = std::min(seconds, 24L * 3600) * 1000;
    return std::chrono::milliseconds(ms - std::min(1000L, ms / 5));
}

std::map<std::string, KeptConnection> &keptConnections()
{
    thread_local std::map<std::string, KeptConnection> kept;
    return kept;
}

std::string keptKey(const QString &host, int port, const QString &sourceAddress)
{
    return host.toStdString() + ':' + std::to_string(port) + '@' + sourceAddress.toStdString();
}

// The calling thread's connection to host:port, from sourceAddress when one is given (an IPv4
// address the socket is bound to before it connects).
httplib::Client &keptClient(const QString &host, int port, const QString &sourceAddress)
{
    const std::string key = keptKey(host, port, sourceAddress);
    auto &kept = keptConnections();
    const auto now = keptNow();
    auto it = kept.find(key);
    if (it != kept.end() && now - it->second.lastUsed > it->second.trusted) {
        kept.erase(it);
        it = kept.end();
    }
    if (it == kept.end()) {
        KeptConnection c;
        c.client = std::make_unique<httplib::Client>(host.toStdString(), port);
        c.client->set_keep_alive(true);
        c.client->set_tcp_nodelay(true);
        // A packed reply is unpacked by the call as it arrives (rpcCallAt), into its own body.
        c.client->set_decompress(false);
        if (!sourceAddress.isEmpty()) {
            const std::string source = sourceAddress.toStdString();
            c.client->set_socket_options([source](socket_t sock) {
                const int one = 1;
                ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                if (::inet_pton(AF_INET, source.c_str(), &a.sin_addr) == 1)
                    ::bind(sock, reinterpret_cast<sockaddr *>(&a), sizeof a);
            });
        }
        it = kept.emplace(key, std::move(c)).first;
    }
    it->second.lastUsed = now;
    return *it->second.client;
}

void forgetKeptClient(const QString &host, int port, const QString &sourceAddress)
{
    keptConnections().erase(keptKey(host, port, sourceAddress));
}

// The reply told how long the server keeps the connection.
void noteKeepAlive(const QString &host, int port, const QString &sourceAddress, const httplib::Response &res)
{
    const auto it = keptConnections().find(keptKey(host, port, sourceAddress));
    if (it == keptConnections().end())
        return;
    const std::string connection = res.get_header_value("Connection");
    it->second.trusted = connection == "close" ? std::chrono::milliseconds(0) : trustedFor(res.get_header_value("Keep-Alive"));
}

std::atomic<bool> g_packOnLoopback{false};

// Whether calls to host pack their bodies (setPackingOnLoopback).
bool packsFor(const QString &host)
{
    return g_packOnLoopback.load(std::memory_order_relaxed) || !isThisMachine(host);
}

// The calls on their way (endReadWaits ends them): each call's connection, the port it calls and
// whether the seam ended it. Every field is guarded by g_onItsWayLock.
struct CallOnItsWay {
    httplib::Client *client;
    int port;
    const std::string *path;
    bool ended = false;
};

std::mutex g_onItsWayLock;
std::atomic<int> g_timedOut{0};
std::vector<CallOnItsWay *> g_onItsWay;

// One call on its way, from just before its request goes until its reply or failure is in.
class OnItsWay {
public:
    OnItsWay(httplib::Client &client, int port, const std::string &path) : m_call{&client, port, &path}
    {
        std::lock_guard<std::mutex> lock(g_onItsWayLock);
        g_onItsWay.push_back(&m_call);
    }
    ~OnItsWay()
    {
        std::lock_guard<std::mutex> lock(g_onItsWayLock);
        g_onItsWay.erase(std::find(g_onItsWay.begin(), g_onItsWay.end(), &m_call));
    }
    OnItsWay(const OnItsWay &) = delete;
    OnItsWay &operator=(const OnItsWay &) = delete;
    bool ended() const
    {
        std::lock_guard<std::mutex> lock(g_onItsWayLock);
        return m_call.ended;
    }

private:
    CallOnItsWay m_call;
};

} // namespace

void setPackingOnLoopback(bool on) { g_packOnLoopback = on; }

bool isThisMachine(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.compare(QLatin1String("localhost."), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    // A numeric IPv4 address as the resolver reads it (inet_aton: "127.1" is 127.0.0.1); a name
    // that merely begins with "127." is not one.
    in_addr v4{};
    if (::inet_aton(text.constData(), &v4) != 0)
        return ntohl(v4.s_addr) >> 24 == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

void ignoreBrokenPipe()
{
    // cpp-httplib writes with send(…, 0): a write to a connection the server has closed raises
    // SIGPIPE, whose default ends the process. Ignored, the write fails and so does the call.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

void dropKeptConnections()
{
    keptConnections().clear();
}

bool keptConnectionTrusted(const QString &host, int port, const QString &sourceAddress)
{
    const auto it = keptConnections().find(keptKey(host, port, sourceAddress));
    return it != keptConnections().end() && it->second.client->is_socket_open()
        && keptNow() - it->second.lastUsed <= it->second.trusted;
}

struct PassedConnection {
    std::string key;
    KeptConnection kept;
};

std::shared_ptr<PassedConnection> passKeptConnection(const QString &host, int port, const QString &sourceAddress)
{
    auto &kept = keptConnections();
    const auto it = kept.find(keptKey(host, port, sourceAddress));
    if (it == kept.end())
        return nullptr;
    auto passed = std::make_shared<PassedConnection>();
    passed->key = it->first;
    passed->kept = std::move(it->second);
    kept.erase(it);
    return passed;
}

bool adoptKeptConnection(const std::shared_ptr<PassedConnection> &passed)
{
    if (!passed || !passed->kept.client)
        return false;
    const auto now = keptNow();
    auto trusted = [now](const KeptConnection &c) {
        return c.client && c.client->is_socket_open() && now - c.lastUsed <= c.trusted;
    };
    auto &kept = keptConnections();
    const auto it = kept.find(passed->key);
    if ((it != kept.end() && trusted(it->second)) || !trusted(passed->kept))
        return false;
    kept[passed->key] = std::move(passed->kept);
    return true;
}

void setKeptConnectionClock(SteadyNow now) { g_keptClock = now; }

std::chrono::steady_clock::time_point keptConnectionClockNow() { return keptNow(); }

int unansweredCalls() { return t_unanswered; }
int callsTimedOut() { return g_timedOut.load(); }

namespace {

// Ends the calls on their way that match (see endReadWaits); port 0: those of every server.
int endCallsMatching(int port, const std::string &path)
{
    std::lock_guard<std::mutex> lock(g_onItsWayLock);
    int ended = 0;
    for (CallOnItsWay *call : g_onItsWay)
        if ((port == 0 || call->port == port) && (path.empty() || *call->path == path)) {
            // Shuts the connection down under the client's own lock: the wait for the reply ends
            // as a failed read (before the request went, the call makes a new connection).
            call->ended = true;
            call->client->stop();
            ++ended;
        }
    return ended;
}

} // namespace

int endReadWaits(int port, const std::string &path) { return port > 0 ? endCallsMatching(port, path) : 0; }

int endCallsOnTheirWay() { return endCallsMatching(0, {}); }

int callsOnTheirWay(int port)
{
    std::lock_guard<std::mutex> lock(g_onItsWayLock);
    return int(std::count_if(g_onItsWay.begin(), g_onItsWay.end(),
                             [port](const CallOnItsWay *call) { return call->port == port && !call->ended; }));
}

RpcReply rpcCall(SqlConnection &conn, const QString &serverClass, const QString &method, const QJsonArray &params,
                 const RpcHeaders &headers)
{
    QString host, portText;
    conn.address(&host, &portText);
    bool ok = false;
    const int port = portText.trimmed().toInt(&ok);
    if (host.trimmed().isEmpty() || !ok || port <= 0 || port > 65535)
        throw ConnectError(QStringLiteral("服务器地址无效：%1:%2").arg(host, portText));
    return rpcCallAt(host.trimmed(), port, conn.connectTimeoutMs(), conn.effectiveReadTimeoutMs(), serverClass,
                     method, params, headers, conn.sourceAddress());
}

namespace {

// A reply body, sized once from the reply's length as its first bytes arrive. A small one goes into
// the calling thread's buffer, reused from call to call; a large one into memory of its own, mapped
// for it and advised for huge pages (a large result's first read pays its page faults per 2 MB, not
// per 4 KB), given back when the call returns.
class ReplyBody {
public:
    ReplyBody() : m_small(smallBuffer()) { m_small.clear(); }
    ~ReplyBody() { unmap(); }
    ReplyBody(const ReplyBody &) = delete;
    ReplyBody &operator=(const ReplyBody &) = delete;

    void clear()
    {
        m_small.clear();
        m_size = 0;
    }
    bool empty() const { return size() == 0; }
    size_t size() const { return m_mapped ? m_size : m_small.size(); }
    const char *data() const { return m_mapped ? m_mapped : m_small.data(); }
    // The reply's whole length, as declared (0: not known).
    void expect(uint64_t total)
    {
        if (total >= kMapped && total < (1ull << 36)) {
            if (!m_mapped || total > m_capacity) {
                unmap();
                map(size_t(total));
            }
        } else if (total > 0 && !m_mapped) {
            m_small.reserve(size_t(total));
        }
    }
    void append(const char *p, size_t n)
    {
        if (!m_mapped) {
            m_small.append(p, n);
            return;
        }
        if (m_size + n > m_capacity)
            throw std::length_error("reply longer than declared");
        std::memcpy(m_mapped + m_size, p, n);
        m_size += n;
    }

private:
    static constexpr size_t kMapped = size_t(4) << 20;   // bodies from this size get memory of their own

    static std::string &smallBuffer()
    {
        thread_local std::string buffer;
        if (buffer.capacity() > kMapped)
            std::string().swap(buffer);
        return buffer;
    }
    void map(size_t n)
    {
        void *p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            m_small.reserve(n);
            return;
        }
        adviseHugePages(p, n);
        m_mapped = static_cast<char *>(p);
        m_capacity = n;
        m_size = 0;
        m_small.clear();
    }
    void unmap()
    {
        if (m_mapped)
            ::munmap(m_mapped, m_capacity);
        m_mapped = nullptr;
        m_capacity = m_size = 0;
    }

    std::string &m_small;
    char *m_mapped = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

bool isMsgPack(const std::string &contentType)
{
    return contentType.compare(0, 19, "application/msgpack") == 0;
}

// ---- MessagePack ----
//
// The reply is read in one pass by a visitor (no tree of values): a result set under "result"
// whose columns come before its rows goes cell by cell into a DataSet; everything else becomes
// JSON values, bytes in the JSON form's shape {"b64":...}.
class ReplyVisitor {
public:
    RpcReply &reply;
    explicit ReplyVisitor(RpcReply &r) : reply(r) {}
    bool failed = false;

    bool visit_nil()
    {
        if (inRow())
            return m_ds.appendNullCell(), true;
        return deliver(QJsonValue(QJsonValue::Null));
    }
    bool visit_boolean(bool v)
    {
        if (inRow())
            return m_ds.appendBoolCell(v), true;
        return deliver(QJsonValue(v));
    }
    bool visit_positive_integer(uint64_t v)
    {
        if (v > quint64(std::numeric_limits<qint64>::max()))
            return visit_float64(double(v));
        return visit_negative_integer(int64_t(v));
    }
    bool visit_negative_integer(int64_t v)
    {
        if (inRow())
            return m_ds.appendIntegerCell(v), true;
        return deliver(QJsonValue(qint64(v)));
    }
    bool visit_float32(float v) { return visit_float64(v); }
    bool visit_float64(double v)
    {
        if (inRow())
            return m_ds.appendRealCell(v), true;
        return deliver(QJsonValue(v));
    }
    bool visit_str(const char *p, uint32_t n)
    {
        if (inRow()) {
            m_ds.appendTextCell(p, qsizetype(n));
            return true;
        }
        if (!m_frames.empty()) {
            Frame &f = m_frames.back();
            if (f.inKey) {
                f.key.assign(p, n);
                return true;
            }
            if (f.kind == Frame::Column) {
                if (f.key == "name")
                    f.name = QString::fromUtf8(p, qsizetype(n));
                else if (f.key == "type")
                    f.type = fieldTypeFromName(QString::fromUtf8(p, qsizetype(n)));
                return true;
            }
        }
        return deliver(QString::fromUtf8(p, qsizetype(n)));
    }
    bool visit_bin(const char *p, uint32_t n)
    {
        if (inRow()) {
            m_ds.appendBlobCell(p, qsizetype(n));
            return true;
        }
        return deliver(bytesToJsonObject(p, n));
    }
    bool visit_ext(const char *, uint32_t) { return deliver(QJsonValue(QJsonValue::Null)); }

    bool start_array(uint32_t n)
    {
        Frame f;
        const Frame *top = m_frames.empty() ? nullptr : &m_frames.back();
        if (top && top->kind == Frame::Top && !top->inKey && top->key == "result") {
            f.kind = Frame::Results;   // several result sets
        } else if (top && top->kind == Frame::ResultMap && !top->inKey && top->key == "columns") {
            f.kind = Frame::Columns;
            m_fields.clear();
        } else if (top && top->kind == Frame::ResultMap && !top->inKey && top->key == "rows" && m_columns) {
            f.kind = Frame::Rows;
            // Each cell takes at least one byte: a count beyond the reply is not believed. The texts
            // are at most the reply's size; the spare room is given back at the end.
            const quint64 width = quint64(qMax(1, m_ds.fieldCount()));
            m_ds.reserveRows(int(qMin<quint64>(n, m_size / width)), qsizetype(m_size));
        } else if (top && top->kind == Frame::Rows) {
            f.kind = Frame::Row;
        } else {
            f.kind = Frame::Array;
        }
        m_frames.push_back(std::move(f));
        return true;
    }
    bool start_array_item() { return true; }
    bool end_array_item() { return true; }
    bool end_array()
    {
        Frame f = std::move(m_frames.back());
        m_frames.pop_back();
        switch (f.kind) {
        case Frame::Row: m_ds.endRow(); return true;
        case Frame::Rows: m_rows = true; return true;
        case Frame::Columns:
            m_ds.setFields(m_fields);
            m_columns = true;
            return true;
        default: return deliver(f.array);
        }
    }
    bool start_map(uint32_t)
    {
        Frame f;
        if (m_frames.empty())
            f.kind = Frame::Top;
        else if ((m_frames.back().kind == Frame::Top && !m_frames.back().inKey && m_frames.back().key == "result")
                 || m_frames.back().kind == Frame::Results)
            f.kind = Frame::ResultMap;
        else if (m_frames.back().kind == Frame::Columns)
            f.kind = Frame::Column;
        else
            f.kind = Frame::Map;
        m_frames.push_back(std::move(f));
        return true;
    }
    bool start_map_key()
    {
        m_frames.back().inKey = true;
        return true;
    }
    bool end_map_key()
    {
        m_frames.back().inKey = false;
        return true;
    }
    bool start_map_value() { return true; }
    bool end_map_value() { return true; }
    bool end_map()
    {
        Frame f = std::move(m_frames.back());
        m_frames.pop_back();
        if (f.kind == Frame::Top) {
            reply.body = std::move(f.object);
            m_done = true;
            return true;
        }
        if (f.kind == Frame::Column) {
            m_fields.append(Field{f.name, f.type == FieldType::Unknown ? FieldType::Text : f.type});
            return true;
        }
        if (f.kind == Frame::ResultMap && m_columns) {
            if (m_rows || !f.object.contains(QStringLiteral("rows"))) {
                m_ds.squeeze();
                m_ds.first();
                if (m_frames.back().kind == Frame::Results)
                    reply.tables.append(std::move(m_ds));
                else
                    reply.table = std::move(m_ds);
                m_ds = DataSet();
                m_columns = m_rows = false;
                return deliver(QJsonValue(QJsonValue::Null));
            }
            // Rows in another shape: read as JSON by takeDataSet().
            QJsonArray cols;
            for (const Field &c : m_fields)
                cols.append(QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("type"), fieldTypeName(c.type)}});
            f.object.insert(QStringLiteral("columns"), cols);
            m_ds = DataSet();
            m_columns = m_rows = false;
        }
        return deliver(f.object);
    }
    void parse_error(size_t, size_t) { failed = true; }
    void insufficient_bytes(size_t, size_t) { failed = true; }
    bool referenced() const { return false; }
    void set_referenced(bool) {}

    void setSize(size_t n) { m_size = n; }
    bool done() const { return m_done && !failed; }

private:
    struct Frame {
        enum Kind { Top, Map, Array, Results, ResultMap, Columns, Column, Rows, Row } kind = Array;
        QJsonArray array;
        QJsonObject object;
        std::string key;
        QString name;         // of a column
        FieldType type = FieldType::Unknown;
        bool inKey = false;
    };

    static QJsonObject bytesToJsonObject(const char *p, uint32_t n)
    {
        return QJsonObject{{QStringLiteral("b64"),
                            QString::fromLatin1(QByteArray::fromRawData(p, qsizetype(n)).toBase64())}};
    }
    bool inRow() const { return !m_frames.empty() && m_frames.back().kind == Frame::Row; }

    // A finished value goes to what holds it.
    bool deliver(const QJsonValue &v)
    {
        if (m_frames.empty())
            return false;   // the reply is not a map
        Frame &f = m_frames.back();
        switch (f.kind) {
        case Frame::Array:
        case Frame::Results: f.array.append(v); return true;
        case Frame::Rows:       // a row that is not an array
        case Frame::Columns:    // a column that is not a map
            return false;
        case Frame::Row: {                // a cell in the JSON form's shape
            const QByteArray b = v.isObject() ? bytesFromJson(v) : QByteArray();
            if (v.isObject())
                m_ds.appendBlobCell(b.constData(), b.size());
            else
                m_ds.appendNullCell();
            return true;
        }
        default: break;
        }
        if (f.inKey) {   // a key that is not a text
            f.key = textFromJson(v).toStdString();
            return true;
        }
        if (f.kind == Frame::Column)
            return true;   // neither name nor type
        f.object.insert(QString::fromStdString(f.key), v);
        return true;
    }

    std::vector<Frame> m_frames;
    DataSet m_ds;
    QList<Field> m_fields;
    bool m_columns = false;   // the result's columns were read: its rows go into m_ds
    bool m_rows = false;
    bool m_done = false;      // the reply's map was read to its end
    size_t m_size = 0;
};

bool decodeMsgPack(const char *data, size_t size, RpcReply &reply)
{
    ReplyVisitor v(reply);
    v.setSize(size);
    size_t off = 0;
    try {
        return msgpack::parse(data, size, off, v) && v.done() && off == size;
    } catch (const std::exception &) {   // too deep, too large
        return false;
    }
}

} // namespace

QString statusText(int status)
{
    switch (status) {
    case 400: return QStringLiteral("服务器不能识别此请求（HTTP 400）");
    case 403: return QStringLiteral("服务器拒绝了此请求，请重新登录（HTTP 403）");
    case 404: return QStringLiteral("服务器上没有此功能，请检查服务器地址（HTTP 404）");
    case 408: return QStringLiteral("服务器未能及时收到请求，请检查网络后再试（HTTP 408）");
    case 413: return QStringLiteral("请求过大，服务器不能接收（HTTP 413）");
    case 431: return QStringLiteral("请求头过大，服务器不能接收（HTTP 431）");
    case 429:
    case 503: return QStringLiteral("服务器繁忙，请稍后再试（HTTP %1）").arg(status);
    case 502:
    case 504: return QStringLiteral("服务器暂时无法访问，请稍后再试（HTTP %1）").arg(status);
    default:
        return status >= 500 ? QStringLiteral("服务器出错，请稍后再试（HTTP %1）").arg(status)
                             : QStringLiteral("服务器不接受此请求（HTTP %1）").arg(status);
    }
}

RpcReply decodeReply(const char *data, size_t size, bool msgpack)
{
    RpcReply reply;
    bool ok = false;
    if (msgpack) {
        ok = decodeMsgPack(data, size, reply);
    } else {
        QJsonParseError perr{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(data, qsizetype(size)), &perr);
        ok = perr.error == QJsonParseError::NoError && doc.isObject();
        reply.body = doc.object();
    }
    if (!ok)
        throw CallError(QStringLiteral("服务器的应答无法读取"));
    const QJsonValue outs = reply.body.value(QStringLiteral("outs"));
    if (!outs.isUndefined() && !outs.isNull() && !outs.isArray())
        throw CallError(QStringLiteral("服务器的应答无法读取（输出参数格式不对）"));
    reply.outs = outs.toArray();
    reply.result = reply.body.value(QStringLiteral("result"));
    return reply;
}

RpcReply rpcCallAt(const QString &host, int port, int connectTimeoutMs, int readTimeoutMs, const QString &serverClass,
                   const QString &method, const QJsonArray &params, const RpcHeaders &headers,
                   const QString &sourceAddress)
{
    ignoreBrokenPipe();
    httplib::Request req;
    req.method = "POST";
    req.path = "/rpc/" + serverClass.toStdString() + "/" + method.toStdString();
    for (const auto &p : headers)
        req.headers.emplace(p.first.toStdString(), p.second.toStdString());
    req.headers.emplace("Content-Type", "application/json");
    req.headers.emplace("Accept", "application/msgpack");
    const bool pack = packsFor(host);
    if (pack)
        req.headers.emplace("Accept-Encoding", "gzip, deflate");
    QJsonObject params0;
    params0.insert(QStringLiteral("params"), params);
    const QByteArray plain = QJsonDocument(params0).toJson(QJsonDocument::Compact);
    // A body of some size goes packed (gzip): on a shop's slow uplink its bytes are most of the
    // call's time.
    if (pack && size_t(plain.size()) >= kPackFrom
        && packBody(std::string_view(plain.constData(), size_t(plain.size())), ContentCoding::Gzip,
                    kPackSmall, req.body))
        req.headers.emplace("Content-Encoding", "gzip");
    else
        req.body = plain.toStdString();
    // The reply body, sized once from its length; a packed one unpacked as it comes.
    ReplyBody body;
    StreamUnpacker unpacker;
    bool packedReply = false;
    httplib::Response res;
    req.content_receiver = [&](const char *data, size_t n, uint64_t offset, uint64_t total) {
        try {
            if (offset == 0 && body.empty()) {
                packedReply = contentCodingOf(res.get_header_value("Content-Encoding")) != ContentCoding::Identity;
                unpacker.reset();
                if (!packedReply)
                    body.expect(total);
            }
            if (!packedReply) {
                body.append(data, n);
                return true;
            }
            return unpacker.feed(data, n, [&body](const char *p, size_t m) {
                body.append(p, m);
                return true;
            });
        } catch (const std::length_error &) {
            return false;
        }
    };

    // A write that carries its key runs once however often it is sent.
    const bool keyed = std::any_of(headers.cbegin(), headers.cend(),
                                   [](const auto &h) { return h.first == QByteArrayLiteral("X-Write-Key"); });
    httplib::Error e = httplib::Error::Success;
    for (int attempt = 0;; ++attempt) {
        httplib::Client &cli = keptClient(host, port, sourceAddress);
        setTimeout(cli, connectTimeoutMs, &httplib::Client::set_connection_timeout);
        setTimeout(cli, readTimeoutMs, &httplib::Client::set_read_timeout);
        setTimeout(cli, readTimeoutMs, &httplib::Client::set_write_timeout);
        // A kept connection the server has closed is found so before the request goes (and a new
        // one made); one that closes as the request goes fails it.
        const bool reused = cli.is_socket_open();
        res = httplib::Response();
        body.clear();
        packedReply = false;
        e = httplib::Error::Success;
        const auto sent = std::chrono::steady_clock::now();
        bool endedBySeam = false;
        {
            const BlockingCall blocking("server call", BlockingCall::Watched, QString::fromStdString(req.path));
            OnItsWay onItsWay(cli, port, req.path);
            const bool replied = cli.send(req, res, e);
            // Ended by the seam, not by its own time-out (a call the seam met before its connection
            // opened goes on and may still wait its time-out out).
            endedBySeam = !replied && onItsWay.ended()
                && std::chrono::steady_clock::now() - sent < std::chrono::milliseconds(readTimeoutMs - readTimeoutMs / 10);
            if (replied) {
                noteKeepAlive(host, port, sourceAddress, res);
                break;
            }
        }
        forgetKeptClient(host, port, sourceAddress);
        // A call the seam ended fails as a read that ran into its time-out, in whatever phase the
        // seam met it (its request still being written included): that is what the silent server's
        // time-out would have given.
        if (endedBySeam)
            e = httplib::Error::Read;
        // A kept connection that failed before any reply came: the request was not sent whole
        // (nothing ran), or it was and only a read may go again (not one that ran into its time-out);
        // once, on a new connection. A call the test seam ended took its whole time-out.
        const auto took = endedBySeam ? std::chrono::steady_clock::duration(std::chrono::milliseconds(readTimeoutMs))
                                      : std::chrono::steady_clock::now() - sent;
        const bool unsent = e == httplib::Error::Write;
        const bool quick = took < std::chrono::milliseconds(readTimeoutMs / 2);
        const bool lostReply = e == httplib::Error::Read && body.empty() && res.status == -1 && quick;
        if (attempt == 0 && reused && (unsent || (lostReply && mayResend(serverClass, method, params))))
            continue;
        const QString where = QStringLiteral("%1:%2 %3.%4").arg(host).arg(port).arg(serverClass, method);
        // A reply cut before or during its body; a read that ran into its time-out.
        const bool timedOut = took >= std::chrono::milliseconds(readTimeoutMs - readTimeoutMs / 10);
        if (timedOut && !endedBySeam && (e == httplib::Error::Read || e == httplib::Error::Write))
            ++g_timedOut;
        if (timedOut && e == httplib::Error::Read)
            ++t_unanswered;
        if (e == httplib::Error::Read || (unsent && keyed)) {
            if (keyed && attempt == 0 && !timedOut)
                continue;   // the same key again, on a new connection
            throw ReplyLost(QStringLiteral("没有收到服务器的应答（%1）：%2").arg(where, timedOut ? QStringLiteral("等待超时") : errorText(e)),
                            timedOut);
        }
        if (keyed && attempt > 0)   // the first sending may have run
            throw ReplyLost(QStringLiteral("重发后仍没有收到服务器的应答（%1）：%2").arg(where, errorText(e)), false);
        switch (e) {
        case httplib::Error::Connection:
        case httplib::Error::ConnectionTimeout:
        case httplib::Error::BindIPAddress:
        case httplib::Error::SSLConnection:
            throw ConnectError(QStringLiteral("无法连接服务器（%1）：%2").arg(where, errorText(e)));
        default:
            throw CallError(QStringLiteral("调用服务器失败（%1）：%2").arg(where, errorText(e)));
        }
    }

    if (packedReply && !unpacker.finished())
        throw CallError(QStringLiteral("服务器的应答无法解压（%1.%2）").arg(serverClass, method), res.status);
    const bool msgpack = isMsgPack(res.get_header_value("Content-Type"));
    if (res.status != 200) {
        QString text, reason;
        try {
            const QJsonObject error = decodeReply(body.data(), body.size(), msgpack).body;
            text = error.value(QStringLiteral("error")).toString();
            reason = error.value(QStringLiteral("reason")).toString();
        } catch (const CallError &) {
        }
        if (text.isEmpty())
            text = statusText(res.status);
        if (res.status == 403)
            throw SessionRefused(text, 403, reason);
        throw CallError(text, res.status);
    }
    try {
        return decodeReply(body.data(), body.size(), msgpack);
    } catch (const CallError &bad) {
        throw CallError(QStringLiteral("%1（%2.%3）").arg(bad.text(), serverClass, method), res.status);
    }
}

QJsonValue bytesToJson(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray bytesFromJson(const QJsonValue &v)
{
    if (v.isObject())
        return QByteArray::fromBase64(v.toObject().value(QStringLiteral("b64")).toString().toLatin1());
    if (v.isString())
        return QByteArray::fromBase64(v.toString().toLatin1());
    return QByteArray();
}

QString textFromJson(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        const qint64 i = v.toInteger();
        if (double(i) == d)
            return QString::number(i);
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return QString();
    }
}

qint64 intFromJson(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toInteger();
    if (v.isString())
        return v.toString().trimmed().toLongLong();
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return 0;
}

bool boolFromJson(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        const QString s = v.toString().trimmed().toLower();
        return s == u"true" || s == u"1";
    }
    return false;
}

void fillDataSetFromJson(const QJsonValue &v, DataSet &target)
{
    if (!v.isObject())
        throw CallError(QStringLiteral("服务器的应答中没有数据集"));
    const QJsonObject o = v.toObject();
    const QJsonValue cols = o.value(QStringLiteral("columns"));
    const QJsonValue rows = o.value(QStringLiteral("rows"));
    if (!cols.isArray() || !(rows.isArray() || rows.isUndefined() || rows.isNull()))
        throw CallError(QStringLiteral("服务器应答的数据集格式不对"));
    QList<Field> fields;
    const QJsonArray colArr = cols.toArray();
    fields.reserve(colArr.size());
    for (const QJsonValue &c : colArr) {
        const QJsonObject co = c.toObject();
        FieldType t = fieldTypeFromName(co.value(QStringLiteral("type")).toString());
        if (t == FieldType::Unknown)
            t = FieldType::Text;
        fields.append(Field{co.value(QStringLiteral("name")).toString(), t});
    }
    DataSet ds;
    ds.setFields(fields);
    const QJsonArray rowArr = rows.toArray();
    ds.reserveRows(int(rowArr.size()));
    for (const QJsonValue &r : rowArr) {
        if (!r.isArray())
            throw CallError(QStringLiteral("服务器应答的数据行格式不对"));
        const QJsonArray cells = r.toArray();
        for (const QJsonValue &c : cells) {
            switch (c.type()) {
            case QJsonValue::Double: {
                const double d = c.toDouble();
                const qint64 iv = c.toInteger();
                if (double(iv) == d)
                    ds.appendIntegerCell(iv);
                else
                    ds.appendRealCell(d);
                break;
            }
            case QJsonValue::String: ds.appendTextCell(c.toString()); break;
            case QJsonValue::Bool: ds.appendBoolCell(c.toBool()); break;
            case QJsonValue::Object: {
                const QByteArray b = bytesFromJson(c);
                ds.appendBlobCell(b.constData(), b.size());
                break;
            }
            default: ds.appendNullCell(); break;
            }
        }
        ds.endRow();
    }
    ds.squeeze();
    ds.first();
    target = std::move(ds);
}

void takeDataSet(RpcReply &reply, DataSet &target)
{
    if (reply.table) {
        target = std::move(*reply.table);
        reply.table.reset();
        return;
    }
    fillDataSetFromJson(reply.result, target);
}

QList<DataSet> takeDataSets(RpcReply &reply)
{
    if (!reply.result.isArray())
        throw CallError(QStringLiteral("服务器的应答中没有数据集"));
    const QJsonArray results = reply.result.toArray();
    QList<DataSet> out;
    out.reserve(results.size());
    qsizetype read = 0;   // result sets read straight into data sets stand as null in the array
    for (const QJsonValue &r : results) {
        if (r.isNull()) {
            if (read >= reply.tables.size())
                throw CallError(QStringLiteral("服务器应答的数据集格式不对"));
            out.append(std::move(reply.tables[read++]));
        } else {
            out.append(DataSet());
            fillDataSetFromJson(r, out.last());
        }
    }
    reply.tables.clear();
    return out;
}

DataSet takeDataSet(RpcReply &reply)
{
    DataSet ds;
    takeDataSet(reply, ds);
    return ds;
}

DataSet dataSetFromJson(const QJsonValue &v)
{
    DataSet ds;
    fillDataSetFromJson(v, ds);
    return ds;
}

} // namespace tavrin
