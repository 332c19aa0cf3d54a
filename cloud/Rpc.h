#pragma once
// The wire protocol's server side: POST /rpc/<ServerClass>/<Method> with {"params":[...]}, answered
// with {"outs":[...],"result":...} (200), {"error":...} (400 malformed body, 403 refused session or
// ticket, 500 failed call, 503 server busy). A 200 reply is in MessagePack when the request's Accept
// header names application/msgpack, else JSON; error replies are always JSON. One RpcServer serves
// one server class on its own port, behind the HTTP front's limits (HttpServer.h); reply buffers are
// reused from call to call.
#include "HttpServer.h"
#include "Wire.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tavrin::cloud {

// Thrown by a method to answer with an error status; anything else thrown answers 500.
class RpcError : public std::runtime_error {
public:
    // reason: a word for the client's program (the error reply's "reason"), empty for none.
    RpcError(int status, const QString &message, const QString &reason = QString())
        : std::runtime_error(message.toStdString()), m_status(status), m_message(message), m_reason(reason) {}
    int status() const { return m_status; }
    const QString &message() const { return m_message; }
    const QString &reason() const { return m_reason; }

private:
    int m_status;
    QString m_message;
    QString m_reason;
};

// The input parameters of a call, read by position with their wire types.
class RpcArgs {
public:
    explicit RpcArgs(QJsonArray params) : m_params(std::move(params)) {}
    int count() const { return int(m_params.size()); }
    void require(int n) const;                  // at least n parameters, else RpcError 500
    qint64 integer(int i) const;                // a JSON number (or a text of digits)
    QString text(int i) const;                  // a JSON string (numbers are taken as their text)
    bool boolean(int i) const;                  // a JSON boolean
    QByteArray bytes(int i) const;              // a base64 string
    QStringList texts(int i) const;             // a JSON array of strings

private:
    QJsonValue at(int i) const;
    QJsonArray m_params;
};

struct RpcRequest {
    QString method;
    RpcArgs args{QJsonArray()};
    QString session;   // header X-Session
    QString ticket;    // header X-Ticket
    QString writeKey;  // header X-Write-Key: the key of a write that takes effect once (WriteKeys.h)
    QByteArray bodyDigest;   // SHA-256 of the request body, hex; made only for a call with a write key
    WireFormat format = WireFormat::Json;   // of the reply
    QString peer;      // the client's address
};

struct RpcReply {
    QJsonArray outs;
    QJsonValue result;
    QJsonObject extra;   // further members beside outs and result ("session", "ticket")
    bool resultWritten = false;   // the result is in the thread's result buffer (writeResult)
    int holdMs = 0;               // the reply goes out no sooner than this long after the call began
};

// A reply whose result the method writes itself in the request's encoding (a result set straight
// from its statement), into a reply buffer of the calling thread that goes out with the reply.
RpcReply writeResult(const RpcRequest &req, const std::function<void(WireWriter &)> &write);

using RpcMethod = std::function<RpcReply(const RpcRequest &)>;

class RpcServer {
public:
    static constexpr size_t kMaxBody = 64u * 1024u * 1024u;   // larger request bodies are refused (413)

    explicit RpcServer(QString serverClass, HttpLimits limits = {});
    RpcServer(QString serverClass, size_t maxBody);
    ~RpcServer();
    RpcServer(const RpcServer &) = delete;
    RpcServer &operator=(const RpcServer &) = delete;

    void add(const QString &method, RpcMethod handler);   // before listen()
    // Serves the requests whose path begins with prefix (not /rpc/) itself; before listen().
    using RawHandler = std::function<void(const HttpRequest &, HttpResponse &)>;
    void addRawRoute(const std::string &prefix, RawHandler handler);
    // The queue key of a call from its X-Session header (a shop); empty: the peer's address. No
    // key runs on more than its share of the workers. Before listen().
    void setQueueKey(std::function<QString(const QString &session)> keyOf);
    bool bind(const QString &host, int port, QString *error);
    void listen();       // serves on a thread of its own; returns once the server accepts calls
    void stop();
    void advanceClock(long long ms);   // the front's clock (HttpServer::advanceClock)
    long long connectionsAccepted() const;
    int queuedCalls() const;   // calls waiting for a worker now
    int port() const { return m_port; }
    const QString &serverClass() const { return m_class; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_class;
    int m_port = 0;
};

QJsonObject errorBody(const QString &message, const QString &reason = QString());

} // namespace tavrin::cloud
