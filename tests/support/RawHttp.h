#pragma once
// HTTP over plain loopback sockets, for what the HTTP client of CloudCalls.h cannot do: connect
// from a chosen loopback address, send a head and no body, hold a connection open or send half a
// request, and read what the server sends until it closes.
#include "support/CloudCalls.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cloudtest {

// A connection to the port on 127.0.0.1, from the given loopback address (null: the system's
// choice); -1 when refused.
inline int connectFrom(const char *source, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (source) {
        sockaddr_in src{};
        src.sin_family = AF_INET;
        inet_pton(AF_INET, source, &src.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&src), sizeof src) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&dst), sizeof dst) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline int connectTo(int port) { return connectFrom(nullptr, port); }

// Whether all the bytes went out (a connection the server closed raises no signal).
inline bool sendAll(int fd, const QByteArray &bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// What the server sends until it closes the connection (or timeoutMs pass); closes fd.
inline QByteArray readToClose(int fd, int timeoutMs = 10000)
{
    QByteArray in;
    QElapsedTimer t;
    t.start();
    char buf[65536];
    while (t.elapsed() < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(timeoutMs - t.elapsed())) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        in.append(buf, n);
    }
    ::close(fd);
    return in;
}

// The head of a POST to path with a body of the given length, and the session when there is one.
inline QByteArray requestHead(const QByteArray &path, qint64 length, const QByteArray &session = {})
{
    QByteArray r = "POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + QByteArray::number(length)
        + "\r\n";
    if (!session.isEmpty())
        r += "X-Session: " + session + "\r\n";
    return r + "\r\n";
}

// The request of a call as the client sends it: the head and the parameters as JSON.
inline QByteArray callRequest(const QString &cls, const QString &method, const QJsonArray &params, const QString &session = {})
{
    const QByteArray body = QJsonDocument(QJsonObject{{"params", params}}).toJson(QJsonDocument::Compact);
    return requestHead(("/rpc/" + cls + "/" + method).toUtf8(), body.size(), session.toLatin1()) + body;
}

// The reply in what the server sent; status 0 when it is no HTTP reply.
inline Reply replyOf(const QByteArray &in)
{
    Reply r;
    const qsizetype at = in.indexOf("\r\n\r\n");
    if (!in.startsWith("HTTP/1.1 ") || at < 0)
        return r;
    r.status = in.mid(9, 3).toInt();
    r.body = QJsonDocument::fromJson(in.mid(at + 4)).object();
    return r;
}

// Whether the server closes the connection (without a reply) within timeoutMs.
inline bool closedByServer(int fd, int timeoutMs = 10000)
{
    pollfd p{fd, POLLIN, 0};
    char c;
    return ::poll(&p, 1, timeoutMs) == 1 && ::recv(fd, &c, 1, 0) <= 0;
}

// One call over a connection of its own from the given address, as the client makes it.
inline Reply callFrom(const char *source, int port, const QString &cls, const QString &method, const QJsonArray &params,
                      const QString &session = {})
{
    const int fd = connectFrom(source, port);
    if (fd < 0)
        return Reply();
    if (!sendAll(fd, callRequest(cls, method, params, session))) {
        ::close(fd);
        return Reply();
    }
    return replyOf(readToClose(fd, 60000));
}

} // namespace cloudtest
