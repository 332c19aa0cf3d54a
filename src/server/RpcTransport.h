#pragma once
// The client's wire protocol: POST /rpc/<ServerClass>/<Method> with {"params":[...]}, reply
// {"outs":[...],"result":...}. The client asks for replies in MessagePack (Accept:
// application/msgpack) and reads whichever form the reply's content type names; a result set in a
// MessagePack reply goes straight into a DataSet. The transport tells apart a call that could not connect
// (ConnectError), a call that failed (CallError: error reply, read time-out, bad reply, a connection
// closed under it) and a call that went through (the reply is returned).
#include "server/DataSet.h"
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tavrin {

class SqlConnection;

class RpcError : public std::runtime_error {
public:
    RpcError(const QString &text, int httpStatus = 0)
        : std::runtime_error(text.toStdString()), m_text(text), m_status(httpStatus) {}
    const QString &text() const { return m_text; }
    int httpStatus() const { return m_status; }

private:
    QString m_text;
    int m_status;
};

// The server could not be reached (refused, no route, connect time-out).
class ConnectError : public RpcError {
public:
    using RpcError::RpcError;
};

// The call reached the server but failed: an error reply, a read time-out, a reply that is not ours.
class CallError : public RpcError {
public:
    using RpcError::RpcError;
};

// The request went whole but its reply did not come back whole: the connection closed before or
// during the reply, or the read timed out (timedOut). The call may have run.
class ReplyLost : public CallError {
public:
    ReplyLost(const QString &text, bool timedOut) : CallError(text), m_timedOut(timedOut) {}
    bool timedOut() const { return m_timedOut; }

private:
    bool m_timedOut;
};

// The data server refused the session token (HTTP 403). reason: the reply's "reason" word
// ("user-invalid": the session's user was disabled or deleted), empty when it gave none.
class SessionRefused : public CallError {
public:
    SessionRefused(const QString &text, int httpStatus, const QString &reason = QString())
        : CallError(text, httpStatus), m_reason(reason) {}
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

struct RpcReply {
    QJsonArray outs;
    QJsonValue result;
    QJsonObject body;      // the whole reply (session, ticket, ...)
    // A result set read straight from a MessagePack reply; result is then null. takeDataSet()
    // gives the result set of either form.
    std::optional<DataSet> table;
    // The result sets of an array of them (several reads in one call), read likewise; each stands
    // as null in result. takeDataSets() gives them all, in order.
    QList<DataSet> tables;
};

using RpcHeaders = QList<QPair<QByteArray, QByteArray>>;

// One call on the connection's address and time-outs. Each thread keeps one HTTP connection per
// server alive and reuses it. A kept connection found closed is replaced by a new one; when it
// closes as the request goes, the call goes again once on a new one only if nothing can have run
// (the request was not sent whole) or it only reads. A write that carries its key (the header
// X-Write-Key: the server applies it once, WritePress.h) whose reply was lost goes again once, on a
// new connection, with the same key. A write whose reply is lost otherwise, or that timed out,
// fails with ReplyLost: it may have run (the data server's caller asks after it by its key).
RpcReply rpcCall(SqlConnection &conn, const QString &serverClass, const QString &method,
                 const QJsonArray &params, const RpcHeaders &headers = {});

// Lower level: explicit address and time-outs; sourceAddress (an IPv4 address, empty: any) is
// the local address the connection is made from.
RpcReply rpcCallAt(const QString &host, int port, int connectTimeoutMs, int readTimeoutMs,
                   const QString &serverClass, const QString &method, const QJsonArray &params,
                   const RpcHeaders &headers = {}, const QString &sourceAddress = QString());

// How many calls of the calling thread ran into their read time-out: the server took the request
// and gave no answer in time (a server that stopped answering). A caller compares the count before
// and after its calls to tell a silent server from other failures.
int unansweredCalls();

// Request bodies from a small size go packed (gzip) and the server is asked for packed replies on
// calls to another machine; a server on this machine's loopback (the embedded cloud) is called
// plainly, as packing only costs time there. A test or benchmark whose loopback server stands for
// a far one packs there too while this is on.
void setPackingOnLoopback(bool on);
// Whether host is this machine, called plainly: "localhost", or a loopback address (any of
// 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped into IPv6). Any other address or name is another
// machine, a LAN server's as much as a far cloud's.
bool isThisMachine(const QString &host);

// SIGPIPE ignored for the whole process (a write to a connection the server has closed then fails
// the call instead of ending the program). The program does it at start; the first call does it too.
void ignoreBrokenPipe();
// Closes the calling thread's kept connections.
void dropKeptConnections();
// As the program ends: each call of the process that is on its way now fails at once as its read
// time-out would fail it (endReadWaits of ReadDeadline.h, for every server). Returns how many.
int endCallsOnTheirWay();
// True when the calling thread keeps a connection to host:port (from sourceAddress) that it still
// trusts: a call made now pays no handshake.
bool keptConnectionTrusted(const QString &host, int port, const QString &sourceAddress = QString());
// A kept connection on its way from the thread that opened it (a warm-up call) to the thread that
// will use it: passKeptConnection takes the calling thread's connection to host:port (none when it
// keeps none), adoptKeptConnection keeps it for the calling thread, with the trust it had, unless
// that thread keeps a trusted one already or the passed one is no longer trusted (false then; the
// passed connection closes when its last holder lets it go). So the window thread's reads find a
// connection whose handshake another thread paid while the user was busy.
struct PassedConnection;
std::shared_ptr<PassedConnection> passKeptConnection(const QString &host, int port, const QString &sourceAddress = QString());
bool adoptKeptConnection(const std::shared_ptr<PassedConnection> &passed);
// The clock that ages kept connections (null: the steady clock); a test moves it on to show what a
// minute of idle does without waiting for it.
using SteadyNow = std::chrono::steady_clock::time_point (*)();
void setKeptConnectionClock(SteadyNow now);
// That clock's time now (what paces the warm-ups ahead of a press, WriteThreads.h).
std::chrono::steady_clock::time_point keptConnectionClockNow();

// What the client says of an error status whose reply carries no text of the server's own (Chinese,
// the status after it in brackets).
QString statusText(int status);

// A reply body as it came (JSON, or MessagePack when msgpack is true); throws CallError when it is
// not a reply object.
RpcReply decodeReply(const char *data, size_t size, bool msgpack);

// The reply's result set into target (replacing its structure and rows); throws CallError when the
// result is none.
void takeDataSet(RpcReply &reply, DataSet &target);
DataSet takeDataSet(RpcReply &reply);
// The result sets of a reply whose result is an array of them; throws CallError when it is none.
QList<DataSet> takeDataSets(RpcReply &reply);

// Conversions of the wire types.
QJsonValue bytesToJson(const QByteArray &bytes);          // base64 text
QByteArray bytesFromJson(const QJsonValue &v);
QString textFromJson(const QJsonValue &v);                // null → "", numbers as digits
qint64 intFromJson(const QJsonValue &v);
bool boolFromJson(const QJsonValue &v);
// A result set {"columns":[...],"rows":[[...]]} into a dataset; throws CallError when malformed.
DataSet dataSetFromJson(const QJsonValue &v);
// Reads a result set straight into target (replacing its structure and rows).
void fillDataSetFromJson(const QJsonValue &v, DataSet &target);

} // namespace tavrin
