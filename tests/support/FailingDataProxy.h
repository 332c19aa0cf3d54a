#pragma once
// A forwarder in front of the data server on 127.0.0.1 for tests that need a failure or a second
// client at an exact point of a call.
#include "server/RpcTransport.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <httplib.h>
#include <sqlite3.h>
#include <thread>

namespace tavrin::test {

// A forwarder in front of the data server on 127.0.0.1 that answers "the call failed" (HTTP 500) for
// requests whose body holds one of the given texts and passes every other request through.
class FailingDataProxy {
public:
    explicit FailingDataProxy(int target) : m_target(target)
    {
        m_server.Post(R"(.*)", [this](const httplib::Request &req, httplib::Response &res) {
            std::function<void()> before;
            {
                QMutexLocker l(&m_lock);
                const QString body = QString::fromUtf8(req.body);
                if (m_before && body.contains(m_beforeText)) {
                    before = std::move(m_before);
                    m_before = nullptr;
                }
                for (const QString &p : std::as_const(m_patterns))
                    if (body.contains(p)) {
                        ++m_refused;
                        res.status = 500;
                        res.set_content(R"({"error":"injected failure"})", "application/json");
                        return;
                    }
            }
            if (before)
                before();
            httplib::Client c("127.0.0.1", m_target);
            httplib::Headers h;
            for (const char *name : {"X-Session", "Accept"})
                if (req.has_header(name))
                    h.emplace(name, req.get_header_value(name));
            auto r = c.Post(req.path, h, req.body, req.get_header_value("Content-Type"));
            if (!r) {
                res.status = 502;
                return;
            }
            res.status = r->status;
            res.set_content(r->body, r->get_header_value("Content-Type"));
        });
        // One request a connection: a connection kept by another thread of the client (a window's
        // save runs on a pool thread) would hold the proxy's stop for the keep-alive timeout.
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~FailingDataProxy()
    {
        tavrin::dropKeptConnections();
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }
    void failWhen(const QString &text)
    {
        QMutexLocker l(&m_lock);
        m_patterns << text;
    }
    // Runs fn once (on the proxy's thread) before forwarding the first request holding text.
    void beforeForwarding(const QString &text, std::function<void()> fn)
    {
        QMutexLocker l(&m_lock);
        m_beforeText = text;
        m_before = std::move(fn);
    }
    int refused() const
    {
        QMutexLocker l(&m_lock);
        return m_refused;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_target;
    int m_port = 0;
    mutable QMutex m_lock;
    QStringList m_patterns;
    QString m_beforeText;
    std::function<void()> m_before;
    int m_refused = 0;
};

// Runs statements on a data set's file as another client's write would (the server's own
// connection waits for it); SQLITE_OK when they ran.
inline int ExecOnDataSetFile(const QString &path, const QString &statements)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open(path.toUtf8().constData(), &db);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        rc = sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return rc;
}

} // namespace tavrin::test
