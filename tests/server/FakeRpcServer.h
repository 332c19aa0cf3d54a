/*
 * Runs an httplib server on its own thread and routes each POST /rpc/<class>/<method> to the
 * handler set for that method. The JSON body's params array and four headers become a FakeRequest,
 * and the FakeReply comes back as a compact JSON body. Recorded requests and handlers share
 * m_lock. A hanging reply parks its worker on a condition variable, which the destructor releases
 * before it stops the server. resultSet and b64 build pieces of reply bodies.
 */
#pragma once
// A tiny RPC server on 127.0.0.1 (or another loopback address) for transport tests: each method
// answers through a handler the test sets; every request is recorded (server class, method, params,
// headers).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <httplib.h>
#include "server/RpcTransport.h"
#include <map>
#include <mutex>
#include <thread>

namespace tavrin::test {

struct FakeRequest {
    QString serverClass;
    QString method;
    QJsonArray params;
    QString session;    // X-Session
    QString ticket;     // X-Ticket
    QString contentEncoding;   // Content-Encoding
    QString acceptEncoding;    // Accept-Encoding
};

// ok() gives status 200 with {outs, result}, and error() gives the chosen status with {error:
// text}.
struct FakeReply {
    int status = 200;
    QJsonObject body;
    bool hang = false;  // never answers (until the server stops)
    static FakeReply ok(const QJsonArray &outs, const QJsonValue &result)
    {
        FakeReply r;
        r.body.insert(QStringLiteral("outs"), outs);
        r.body.insert(QStringLiteral("result"), result);
        return r;
    }
    static FakeReply error(int status, const QString &text)
    {
        FakeReply r;
        r.status = status;
        r.body.insert(QStringLiteral("error"), text);
        return r;
    }
};

class FakeRpcServer {
public:
    using Handler = std::function<FakeReply(const FakeRequest &)>;

    explicit FakeRpcServer(const char *host = "127.0.0.1")
    {
        // The regex captures the server class and method from letters, digits and underscores. A
        // path with any other character matches no route.
        m_srv.Post(R"(/rpc/([A-Za-z0-9_]+)/([A-Za-z0-9_]+))", [this](const httplib::Request &req, httplib::Response &res) {
            FakeRequest r;
            r.serverClass = QString::fromStdString(req.matches[1]);
            r.method = QString::fromStdString(req.matches[2]);
            // A body that is not a JSON object gives an empty params array rather than failing the
            // request.
            r.params = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object().value("params").toArray();
            r.session = QString::fromStdString(req.get_header_value("X-Session"));
            r.ticket = QString::fromStdString(req.get_header_value("X-Ticket"));
            r.contentEncoding = QString::fromStdString(req.get_header_value("Content-Encoding"));
            r.acceptEncoding = QString::fromStdString(req.get_header_value("Accept-Encoding"));
            // The handler is copied under the lock and called after it is released. QMutex is not
            // recursive, so a handler that calls on() or requests() would otherwise block on its
            // own lock.
            Handler h;
            {
                QMutexLocker l(&m_lock);
                m_requests.append(r);
                auto it = m_handlers.find(r.method);
                if (it != m_handlers.end())
                    h = it->second;
            }
            // A method with no handler is still recorded and answers 500 "no such method".
            FakeReply reply = h ? h(r) : FakeReply::error(500, QStringLiteral("no such method"));
            if (reply.hang) {
                std::unique_lock<std::mutex> l(m_hangLock);
                // Waits until the destructor sets m_released or 20 seconds pass, then returns
                // without setting the status or the body.
                m_hangCv.wait_for(l, std::chrono::seconds(20), [this] { return m_released; });
                return;
            }
            res.status = reply.status;
            res.set_content(QJsonDocument(reply.body).toJson(QJsonDocument::Compact).toStdString(),
                            "application/json");
        });
        // bind_to_any_port picks a free port. The spin waits until the listener thread is running,
        // so a test's first call cannot come before the server listens.
        m_port = m_srv.bind_to_any_port(host);
        m_thread = std::thread([this] { m_srv.listen_after_bind(); });
        while (!m_srv.is_running())
            QThread::yieldCurrentThread();
    }

    ~FakeRpcServer()
    {
        {
            // m_released is set under m_hangLock before notify_all, so a worker that is about to
            // wait still sees it and cannot sleep through the release.
            std::lock_guard<std::mutex> l(m_hangLock);
            m_released = true;
        }
        m_hangCv.notify_all();
        // The server's workers wait for kept-alive connections to close: close this thread's first.
        tavrin::dropKeptConnections();
        m_srv.stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }

    void on(const QString &method, Handler h)
    {
        QMutexLocker l(&m_lock);
        m_handlers[method] = std::move(h);
    }
    QList<FakeRequest> requests() const
    {
        QMutexLocker l(&m_lock);
        return m_requests;
    }
    int count(const QString &method) const
    {
        QMutexLocker l(&m_lock);
        int n = 0;
        for (const auto &r : m_requests)
            n += r.method == method;
        return n;
    }
    FakeRequest last() const
    {
        QMutexLocker l(&m_lock);
        // With no requests recorded, last() returns a default FakeRequest, with empty strings and
        // an empty params array.
        return m_requests.isEmpty() ? FakeRequest{} : m_requests.last();
    }

private:
    httplib::Server m_srv;
    std::thread m_thread;
    int m_port = 0;
    mutable QMutex m_lock;
    // Calling on() again for the same method replaces the earlier handler.
    std::map<QString, Handler> m_handlers;
    QList<FakeRequest> m_requests;
    std::mutex m_hangLock;
    std::condition_variable m_hangCv;
    bool m_released = false;
};

// A result set in the wire form.
inline QJsonObject resultSet(const QList<QPair<QString, QString>> &columns, const QList<QJsonArray> &rows)
{
    // Each column becomes {name, type}, and the rows are kept as given. For example,
    // resultSet({{"a","int"}}, {QJsonArray{1}}) gives
    // {"columns":[{"name":"a","type":"int"}],"rows":[[1]]}.
    QJsonArray cols;
    for (const auto &c : columns)
        cols.append(QJsonObject{{"name", c.first}, {"type", c.second}});
    QJsonArray rs;
    for (const auto &r : rows)
        rs.append(r);
    return QJsonObject{{"columns", cols}, {"rows", rs}};
}

inline QJsonObject b64(const QByteArray &bytes)
{
    // Wraps bytes as {"b64": base64 text}. For example, the two bytes 00 01 become "AAE=".
    return QJsonObject{{"b64", QString::fromLatin1(bytes.toBase64())}};
}

} // namespace tavrin::test
