#include "Rpc.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>

#include <httplib.h>

#include <chrono>
#include <limits>
#include <thread>

#include <sys/socket.h>

namespace tavrin::cloud {

QJsonObject errorBody(const QString &message) { return QJsonObject{{QStringLiteral("error"), message}}; }

namespace {
std::string jsonText(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

void answer(httplib::Response &res, int status, const QJsonObject &body)
{
    res.status = status;
    res.set_content(jsonText(body), "application/json; charset=utf-8");
}

// The thread's reply buffers: the reply around the result, and a result the method wrote itself.
// They live until the thread's next call, which is after httplib has sent the reply.
struct ReplyBuffers {
    std::string head;
    std::string result;
};

ReplyBuffers &replyBuffers()
{
    thread_local ReplyBuffers buffers;
    return buffers;
}

// Sends the parts one after the other, without copying them together.
void answerParts(httplib::Response &res, WireFormat format, std::string_view a, std::string_view b,
                 std::string_view c)
{
    res.status = 200;
    res.set_content_provider(a.size() + b.size() + c.size(), contentType(format),
                             [a, b, c](size_t offset, size_t, httplib::DataSink &sink) {
                                 for (const std::string_view part : {a, b, c}) {
                                     if (offset >= part.size()) {
                                         offset -= part.size();
                                         continue;
                                     }
                                     if (!sink.write(part.data() + offset, part.size() - offset))
                                         return false;
                                     offset = 0;
                                 }
                                 return true;
                             });
}

// The largest accept queue the system allows: listen() cuts the asked length to net.core.somaxconn.
constexpr int kMaxBacklog = std::numeric_limits<int>::max();
} // namespace

RpcReply writeResult(const RpcRequest &req, const std::function<void(WireWriter &)> &write)
{
    std::string &buffer = replyBuffers().result;
    recycleBuffer(buffer);
    WireWriter w(req.format, buffer);
    write(w);
    RpcReply r;
    r.resultWritten = true;
    return r;
}

void RpcArgs::require(int n) const
{
    if (count() < n)
        throw RpcError(500, QStringLiteral("bad parameters: %1 expected, %2 given").arg(n).arg(count()));
}

QJsonValue RpcArgs::at(int i) const
{
    require(i + 1);
    return m_params.at(i);
}

qint64 RpcArgs::integer(int i) const
{
    const QJsonValue v = at(i);
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d > -9.0e18 && d < 9.0e18 && d == double(qint64(d)))
            return qint64(d);
    } else if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    throw RpcError(500, QStringLiteral("bad parameters: parameter %1 must be an integer").arg(i));
}

QString RpcArgs::text(int i) const
{
    const QJsonValue v = at(i);
    if (v.isString())
        return v.toString();
    if (v.isNull())
        return QString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d > -9.0e18 && d < 9.0e18 && d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    throw RpcError(500, QStringLiteral("bad parameters: parameter %1 must be a text").arg(i));
}

bool RpcArgs::boolean(int i) const
{
    const QJsonValue v = at(i);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    throw RpcError(500, QStringLiteral("bad parameters: parameter %1 must be a Boolean").arg(i));
}

QByteArray RpcArgs::bytes(int i) const
{
    const QJsonValue v = at(i);
    if (v.isNull())
        return QByteArray();
    if (v.isString()) {
        const auto r = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (r)
            return *r;
    }
    throw RpcError(500, QStringLiteral("bad parameters: parameter %1 must be base64 text").arg(i));
}

struct RpcServer::Impl {
    httplib::Server server;
    std::thread thread;
    QHash<QString, RpcMethod> methods;
    bool bound = false;
    int listenSocket = -1;
};

RpcServer::RpcServer(QString serverClass, size_t maxBody) : d(std::make_unique<Impl>()), m_class(std::move(serverClass))
{
    auto &svr = d->server;
    svr.new_task_queue = [] { return new httplib::ThreadPool(16); };
    svr.set_payload_max_length(maxBody);
    // SO_REUSEADDR only: httplib's default also sets SO_REUSEPORT, which lets a second process
    // listen on a port that is already served. The socket is kept to deepen its accept queue once
    // httplib listens on it (with a fixed queue of 5, which drops connections under load).
    svr.set_socket_options([this](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        d->listenSocket = sock;
    });
    svr.set_tcp_nodelay(true);
    svr.set_keep_alive_timeout(2);
    svr.set_read_timeout(30, 0);
    svr.set_write_timeout(60, 0);
    // Every error status answers with a JSON body; a method's own error body stays as it is.
    svr.set_error_handler([maxBody](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty())
            return;
        QString text = QStringLiteral("HTTP %1").arg(res.status);
        if (res.status == 413)
            text = QStringLiteral("request body too large (at most %1 bytes)").arg(maxBody);
        else if (res.status == 404)
            text = QStringLiteral("no such path");
        res.set_content(jsonText(errorBody(text)), "application/json; charset=utf-8");
    });
    svr.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        answer(res, 500, errorBody(QStringLiteral("internal error")));
    });
    svr.Post(R"(/rpc/([^/]+)/([^/]+))", [this](const httplib::Request &req, httplib::Response &res) {
        try {
            const QString cls = QString::fromStdString(req.matches[1]);
            const QString method = QString::fromStdString(req.matches[2]);
            if (cls != m_class) {
                answer(res, 404, errorBody(QStringLiteral("unknown server class %1").arg(cls)));
                return;
            }
            QJsonParseError perr;
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &perr);
            if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
                answer(res, 400, errorBody(QStringLiteral("malformed request: %1")
                                               .arg(doc.isNull() ? perr.errorString() : QStringLiteral("object expected"))));
                return;
            }
            const QJsonValue params = doc.object().value(QStringLiteral("params"));
            if (!params.isArray() && !params.isUndefined()) {
                answer(res, 400, errorBody(QStringLiteral("malformed request: params must be an array")));
                return;
            }
            const auto it = d->methods.constFind(method);
            if (it == d->methods.constEnd()) {
                answer(res, 500, errorBody(QStringLiteral("unknown method %1.%2").arg(m_class, method)));
                return;
            }
            RpcRequest call;
            call.method = method;
            call.args = RpcArgs(params.toArray());
            call.session = QString::fromStdString(req.get_header_value("X-Session")).trimmed();
            call.ticket = QString::fromStdString(req.get_header_value("X-Ticket")).trimmed();
            call.format = wireFormatFor(req.get_header_value("Accept"));
            const RpcReply reply = it.value()(call);
            ReplyBuffers &buffers = replyBuffers();
            recycleBuffer(buffers.head);
            WireWriter w(call.format, buffers.head);
            w.beginMap(uint32_t(reply.extra.size()) + 2);
            for (auto e = reply.extra.begin(); e != reply.extra.end(); ++e) {
                w.key(e.key().toStdString());
                w.value(e.value());
            }
            w.key("outs");
            w.value(reply.outs);
            w.key("result");
            if (!reply.resultWritten) {
                w.value(reply.result);
                w.endMap();
                answerParts(res, call.format, buffers.head, {}, {});
            } else {
                answerParts(res, call.format, buffers.head, buffers.result,
                            call.format == WireFormat::Json ? std::string_view("}") : std::string_view());
            }
        } catch (const RpcError &e) {
            answer(res, e.status(), errorBody(e.message()));
        } catch (const std::exception &e) {
            answer(res, 500, errorBody(QString::fromUtf8(e.what())));
        } catch (...) {
            answer(res, 500, errorBody(QStringLiteral("internal error")));
        }
    });
}

RpcServer::~RpcServer() { stop(); }

void RpcServer::add(const QString &method, RpcMethod handler) { d->methods.insert(method, std::move(handler)); }

bool RpcServer::bind(const QString &host, int port, QString *error)
{
    const std::string h = host.toStdString();
    if (port == 0) {
        m_port = d->server.bind_to_any_port(h);
        d->bound = m_port > 0;
    } else {
        d->bound = d->server.bind_to_port(h, port);
        m_port = d->bound ? port : 0;
    }
    // Listening again on a listening socket sets its accept queue's length.
    if (d->bound && d->listenSocket >= 0)
        ::listen(d->listenSocket, kMaxBacklog);
    if (!d->bound && error)
        *error = QStringLiteral("%1: cannot listen on %2:%3").arg(m_class, host).arg(port);
    return d->bound;
}

void RpcServer::listen()
{
    if (!d->bound || d->thread.joinable())
        return;
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // The socket already accepts connections into its backlog; wait until the accept loop runs so
    // that stop() (which does nothing before then) always ends it.
    for (int i = 0; i < 5000 && !d->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void RpcServer::stop()
{
    // httplib closes a bound socket only from its accept loop: a server that was bound but never
    // served is started briefly so that its port is released.
    if (d->bound && !d->thread.joinable())
        listen();
    if (!d->thread.joinable())
        return;
    d->server.stop();
    d->thread.join();
    d->bound = false;
}

} // namespace tavrin::cloud
