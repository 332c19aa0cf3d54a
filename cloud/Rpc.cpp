/*
 * Turns HTTP requests into calls of registered methods and their replies into JSON or MessagePack.
 * The handler set on the HttpServer tries raw prefix routes first, then parses
 * /rpc/<class>/<method>, checks the verb and class, holds decoding memory, parses the params, and
 * builds an RpcRequest from the headers. The method's RpcReply is encoded into a head buffer taken
 * from the reply pool. A result written through writeResult sits in thread-local buffers that are
 * moved into the response as further parts. Every exception becomes a JSON error body, after any
 * written buffers go back to the pool. RpcArgs reads parameters by position and throws RpcError
 * 500 when one is missing or of the wrong type.
 */
#include "Rpc.h"
#include "Sqlite.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace tavrin::cloud {

QJsonObject errorBody(const QString &message, const QString &reason)
{
    QJsonObject o{{QStringLiteral("error"), message}};
    if (!reason.isEmpty())
        o.insert(QStringLiteral("reason"), reason);
    return o;
}

namespace {
// Compact JSON text of an object, used as the body of every error answer.
std::string jsonText(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

// The result a method wrote itself (writeResult) for the call this thread runs: the parts of a
// long one, then the buffer it ends in. They go out with the reply, and buffers from the pool take
// their place.
std::string &writtenResult()
{
    // Thread-local, so writeResult and the handler that sends the reply must run on the same
    // thread; the buffer stays here until that handler moves it into the response.
    thread_local std::string result;
    return result;
}
std::vector<std::string> &writtenParts()
{
    thread_local std::vector<std::string> parts;
    return parts;
}
// Gives the leftover parts and result buffer back to the pool and leaves both empty. It runs
// before each new written result and on every error path, so partial output never reaches a later
// reply.
void dropWritten()
{
    for (std::string &part : writtenParts())
        giveReplyBuffer(std::move(part));
    writtenParts().clear();
    giveReplyBuffer(std::move(writtenResult()));
    // A moved-from string is valid but unspecified; assigning an empty one makes the next user
    // start from nothing.
    writtenResult() = std::string();
}
} // namespace

RpcReply writeResult(const RpcRequest &req, const std::function<void(WireWriter &)> &write)
{
    // A second writeResult in one call throws away the first one's output.
    dropWritten();
    std::string &buffer = writtenResult();
    buffer = takeReplyBuffer();
    WireWriter w(req.format, buffer);
    // The writer gets the parts list, so a long result can be split into parts ahead of the final
    // buffer; the handler sends them in that order.
    w.setChain(&writtenParts());
    write(w);
    RpcReply r;
    // result stays undefined; the handler sees resultWritten and sends the thread's buffers
    // instead.
    r.resultWritten = true;
    return r;
}

void RpcArgs::require(int n) const
{
    // For example, require(3) with two parameters throws, naming 3 and 2.
    if (count() < n)
        throw RpcError(500, QStringLiteral("参数错误：应有%1个参数，实际为%2个").arg(n).arg(count()));
}

QJsonValue RpcArgs::at(int i) const
{
    // i is zero-based: at(0) needs one parameter. The error messages of the readers below quote i
    // as it is.
    require(i + 1);
    return m_params.at(i);
}

qint64 RpcArgs::integer(int i) const
{
    const QJsonValue v = at(i);
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Only whole numbers inside ±9e18 are taken, which lies within qint64, so the cast cannot
        // overflow. 3.0 gives 3, while 3.5 and 1e19 fall through to the error.
        if (d > -9.0e18 && d < 9.0e18 && d == double(qint64(d)))
            return qint64(d);
    } else if (v.isString()) {
        bool ok = false;
        // " 42 " gives 42 after trimming; "4.2" or an empty text fails and throws.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    throw RpcError(500, QStringLiteral("参数错误：第%1个参数应为整数").arg(i));
}

QString RpcArgs::text(int i) const
{
    const QJsonValue v = at(i);
    if (v.isString())
        return v.toString();
    // JSON null is read as a null QString, not an error.
    if (v.isNull())
        return QString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A whole number in range prints without fraction or exponent (12345678901 gives
        // "12345678901"); any other number keeps up to 15 significant digits.
        if (d > -9.0e18 && d < 9.0e18 && d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    throw RpcError(500, QStringLiteral("参数错误：第%1个参数应为文本").arg(i));
}

bool RpcArgs::boolean(int i) const
{
    const QJsonValue v = at(i);
    if (v.isBool())
        return v.toBool();
    // Any non-zero number counts as true; strings are refused.
    if (v.isDouble())
        return v.toDouble() != 0;
    throw RpcError(500, QStringLiteral("参数错误：第%1个参数应为布尔值").arg(i));
}

QStringList RpcArgs::texts(int i) const
{
    const QJsonValue v = at(i);
    QStringList out;
    if (v.isArray()) {
        for (const QJsonValue &item : v.toArray()) {
            // The loop stops at the first non-string, so the size check below then fails and
            // throws. An empty array yields an empty list.
            if (!item.isString())
                break;
            out << item.toString();
        }
        if (out.size() == v.toArray().size())
            return out;
    }
    throw RpcError(500, QStringLiteral("参数错误：第%1个参数应为文本数组").arg(i));
}

QByteArray RpcArgs::bytes(int i) const
{
    const QJsonValue v = at(i);
    // Null gives an empty array. Decoding is strict, so any character outside base64 throws
    // instead of being skipped.
    if (v.isNull())
        return QByteArray();
    if (v.isString()) {
        const auto r = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (r)
            return *r;
    }
    throw RpcError(500, QStringLiteral("参数错误：第%1个参数应为base64文本").arg(i));
}

// Holds the methods by name and the raw routes in the order they were added. bound and listening
// guard listen(), and stop() clears both.
struct RpcServer::Impl {
    explicit Impl(HttpLimits limits) : server(limits) {}
    HttpServer server;
    QHash<QString, RpcMethod> methods;
    std::vector<std::pair<std::string, RawHandler>> raw;
    bool bound = false;
    bool listening = false;
};

namespace {
// /rpc/<class>/<method>: false for any other path.
bool splitTarget(const std::string &target, QString *cls, QString *method)
{
    // "/rpc/Shop/login" gives Shop and login. "/rpc/Shop", "/rpc//x", "/rpc/Shop/",
    // "/rpc/Shop/a/b" and "/rpc/Shop/a?x=1" are refused.
    static const std::string prefix = "/rpc/";
    if (target.compare(0, prefix.size(), prefix) != 0)
        return false;
    const size_t slash = target.find('/', prefix.size());
    if (slash == std::string::npos || slash == prefix.size() || slash + 1 >= target.size()
        || target.find_first_of("/?#", slash + 1) != std::string::npos)
        return false;
    *cls = QString::fromStdString(target.substr(prefix.size(), slash - prefix.size()));
    *method = QString::fromStdString(target.substr(slash + 1));
    return true;
}

// Every limit except the body size keeps the HttpLimits default.
HttpLimits withMaxBody(size_t maxBody)
{
    HttpLimits l;
    l.maxBodyBytes = maxBody;
    return l;
}
} // namespace

RpcServer::RpcServer(QString serverClass, size_t maxBody) : RpcServer(std::move(serverClass), withMaxBody(maxBody)) {}

RpcServer::RpcServer(QString serverClass, HttpLimits limits)
    : d(std::make_unique<Impl>(limits)), m_class(std::move(serverClass))
{
    // The handler captures this; the destructor stops the server before d and m_class are
    // destroyed.
    d->server.setHandler([this](const HttpRequest &req, HttpResponse &res) {
        auto answer = [&res](int status, const QJsonObject &body) {
            res.status = status;
            res.contentType = "application/json; charset=utf-8";
            res.body = jsonText(body);
        };
        try {
            // Raw routes are matched first, in the order added, and the first prefix that matches
            // wins. They skip the verb check, the class check and the memory hold.
            for (const auto &[prefix, handler] : d->raw)
                if (req.target.compare(0, prefix.size(), prefix) == 0) {
                    handler(req, res);
                    return;
                }
            QString cls, method;
            if (!splitTarget(req.target, &cls, &method)) {
                answer(404, errorBody(QStringLiteral("请求的地址不存在")));
                return;
            }
            // The path is checked before the verb, so a GET to an unknown path gets 404, not 405.
            if (req.method != "POST") {
                answer(405, errorBody(QStringLiteral("只接受POST请求")));
                return;
            }
            if (cls != m_class) {
                answer(404, errorBody(QStringLiteral("没有此服务：%1").arg(cls)));
                return;
            }
            // Decoding takes a multiple of the body (the parsed parameters, texts in their forms, a
            // reply made of them): held from the request memory while the call runs.
            CallContext *ctx = CallContext::current();
            // The body is counted once already; this adds decodeFactor − 1 times more. With a
            // factor of 6, a 1 MB body holds 5 MB more. max(0, …) keeps a factor of 0 from
            // wrapping around. Without a CallContext, nothing is held.
            const size_t decoding = req.body.size() * size_t(std::max(0, d->server.limits().decodeFactor - 1));
            if (ctx && !ctx->holdMemory(decoding, req.body.size() > MemoryBudget::kSmallRequest)) {
                answer(503, errorBody(QStringLiteral("服务器正忙：同时处理的大请求过多，请稍后再试")));
                return;
            }
            QJsonParseError perr;
            // fromRawData parses the body in place without copying it; req.body outlives the
            // parse.
            const QJsonDocument doc = QJsonDocument::fromJson(
                QByteArray::fromRawData(req.body.data(), qsizetype(req.body.size())), &perr);
            if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
                // A null document means the text did not parse. Otherwise the JSON was valid but
                // not an object, such as an array.
                answer(400, errorBody(doc.isNull() ? chineseJsonError(perr)
                                                      : QStringLiteral("请求格式错误：应为JSON对象")));
                return;
            }
            const QJsonValue params = doc.object().value(QStringLiteral("params"));
            // A missing params counts as no parameters: toArray() of an undefined value is empty.
            if (!params.isArray() && !params.isUndefined()) {
                answer(400, errorBody(QStringLiteral("请求格式错误：params应为数组")));
                return;
            }
            const auto it = d->methods.constFind(method);
            if (it == d->methods.constEnd()) {
                // An unknown method answers 500, and only after the body has parsed, so a
                // malformed body reports 400 first.
                answer(500, errorBody(QStringLiteral("没有此方法：%1.%2").arg(m_class, method)));
                return;
            }
            RpcRequest call;
            call.method = method;
            call.args = RpcArgs(params.toArray());
            call.session = QString::fromStdString(req.header("X-Session")).trimmed();
            call.ticket = QString::fromStdString(req.header("X-Ticket")).trimmed();
            call.writeKey = QString::fromStdString(req.header("X-Write-Key")).trimmed();
            // The digest covers the raw body bytes as received, hex-encoded, and is made only when
            // a write key is present.
            if (!call.writeKey.isEmpty())
                call.bodyDigest = QCryptographicHash::hash(QByteArrayView(req.body.data(), qsizetype(req.body.size())),
                                                           QCryptographicHash::Sha256).toHex();
            call.format = wireFormatFor(req.header("Accept"));
            call.peer = QString::fromStdString(req.peer);
            // Anything the method throws goes to the catch blocks below.
            const RpcReply reply = it.value()(call);
            // What the call decoded is gone with it; a reply made of it stays held until it is sent.
            // The reply goes out in parts, without copying them together: the map around the
            // result, the result the method wrote, the map's end.
            std::string head = takeReplyBuffer();
            WireWriter w(call.format, head);
            // The map holds the extra members plus outs and result; extra members are written
            // first.
            w.beginMap(uint32_t(reply.extra.size()) + 2);
            for (auto e = reply.extra.begin(); e != reply.extra.end(); ++e) {
                w.key(e.key().toStdString());
                w.value(e.value());
            }
            w.key("outs");
            w.value(reply.outs);
            w.key("result");
            res.status = 200;
            res.contentType = contentType(call.format);
            res.holdMs = reply.holdMs;
            // The reply is encoded whole here. Memory held beyond its size is released: with 6 MB
            // held and a 200 KB reply, 5.8 MB is released and 200 KB stays held. The min guards
            // against a reply larger than the hold, which releases nothing.
            if (!reply.resultWritten) {
                w.value(reply.result);
                w.endMap();
                res.body = std::move(head);
                if (ctx)
                    ctx->releaseMemory(ctx->memoryHeld() - std::min(ctx->memoryHeld(), res.body.size()));
            } else {
                // Here all held memory is released before the written parts are attached.
                if (ctx)
                    ctx->releaseMemory(ctx->memoryHeld());
                res.body = std::move(head);
                // The parts go first, then the final buffer. Emptying the thread's list lets the
                // next call start fresh.
                for (std::string &part : writtenParts())
                    res.more.push_back(std::move(part));
                writtenParts().clear();
                res.more.push_back(std::move(writtenResult()));
                // The JSON map was left open at "result", so its closing brace is sent as a last
                // part. A MessagePack map carries its count and needs no end marker.
                if (call.format == WireFormat::Json)
                    res.more.push_back("}");
            }
        } catch (const RpcError &e) {
            // The catches run from most specific to least: RpcError keeps its status and reason,
            // SQL errors and out-of-memory answer 500, and other exceptions answer 500 with their
            // text or a fixed message. Every error reply is JSON.
            dropWritten();
            answer(e.status(), errorBody(e.message(), e.reason()));
        } catch (const SqlError &e) {
            dropWritten();
            answer(500, errorBody(chineseSqlError(e.message())));
        } catch (const std::bad_alloc &) {
            dropWritten();
            answer(500, errorBody(QStringLiteral("服务器内存不足，请稍后再试")));
        } catch (const std::exception &e) {
            dropWritten();
            answer(500, errorBody(chineseOr(QString::fromUtf8(e.what()), QStringLiteral("服务器内部错误"))));
        } catch (...) {
            dropWritten();
            answer(500, errorBody(QStringLiteral("服务器内部错误")));
        }
    });
}

RpcServer::~RpcServer() { stop(); }

// Adding a name twice replaces the earlier handler.
void RpcServer::add(const QString &method, RpcMethod handler) { d->methods.insert(method, std::move(handler)); }

void RpcServer::addRawRoute(const std::string &prefix, RawHandler handler)
{
    d->raw.emplace_back(prefix, std::move(handler));
}

void RpcServer::setQueueKey(std::function<QString(const QString &session)> keyOf)
{
    // A request without X-Session gets an empty key, which queues it by the peer's address. The
    // key function is given the trimmed session.
    d->server.setClassifier([keyOf = std::move(keyOf)](const HttpRequest &req) {
        const std::string session = req.header("X-Session");
        return session.empty() ? std::string() : keyOf(QString::fromStdString(session).trimmed()).toStdString();
    });
}

bool RpcServer::bind(const QString &host, int port, QString *error)
{
    std::string why;
    // After a successful bind, m_port takes the front's port; after a failure it is 0.
    d->bound = d->server.bind(host.toStdString(), port, &why);
    m_port = d->bound ? d->server.port() : 0;
    if (!d->bound && error)
        *error = QStringLiteral("%1: cannot listen on %2:%3 (%4)").arg(m_class, host).arg(port).arg(QString::fromStdString(why));
    return d->bound;
}

void RpcServer::listen()
{
    // Does nothing until bind has succeeded, and starts only once. stop() clears both flags, so
    // serving again needs a new bind.
    if (!d->bound || d->listening)
        return;
    d->listening = d->server.start();
}

void RpcServer::advanceClock(long long ms) { d->server.advanceClock(ms); }
long long RpcServer::connectionsAccepted() const { return d->server.connectionsAccepted(); }
int RpcServer::queuedCalls() const { return d->server.queuedCalls(); }

void RpcServer::stop()
{
    d->server.stop();
    d->listening = false;
    d->bound = false;
}

} // namespace tavrin::cloud
