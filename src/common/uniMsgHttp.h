#pragma once
// One blocking HTTP(S) POST for the SMS gateway and WeChat API clients: a connection per call,
// time-outs, certificates verified for https. Safe to call from any thread.
#include <QByteArray>
#include <QString>

namespace tavrin::msghttp {

enum class PostStatus {
    Ok,             // a 2xx reply came
    HttpError,      // the server answered with another status
    Unreachable,    // no connection, TLS failure, time-out or a broken reply
    BadAddress      // the address is not an http or https URL
};

struct PostResult {
    PostStatus status = PostStatus::Unreachable;
    int httpStatus = 0;
    QByteArray body;
    QString error;      // the transport's error text for logs
};

// POSTs body to url (scheme, host, port, path and query) with the given content type, the request
// headers of the program's HTTP clients (Accept "text/html, */*", its user agent), connect
// time-out connectSeconds and read time-out readSeconds.
PostResult post(const QString &url, const QByteArray &body, const QByteArray &contentType,
                int connectSeconds = 5, int readSeconds = 60);

// Joins a base address ("https://host[:port][/prefix]") and a path that starts with "/".
QString joinUrl(const QString &base, const QString &path);

} // namespace tavrin::msghttp
