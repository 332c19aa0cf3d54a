/*
 * Sends one blocking HTTP or HTTPS POST and sorts the outcome into a PostResult. The address is
 * checked and split into host, port and path with query, and a fresh client with keep-alive off
 * carries the single request. Every transport failure or exception becomes Unreachable. joinUrl
 * builds the address from a base and a path.
 */
#include "common/uniMsgHttp.h"

#include "platform/BlockingCall.h"

#include <QUrl>
#include <httplib.h>

namespace tavrin::msghttp {

QString joinUrl(const QString &base, const QString &path)
{
    QString b = base.trimmed();
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    return b + path;
}

PostResult post(const QString &url, const QByteArray &body, const QByteArray &contentType,
                int connectSeconds, int readSeconds)
{
    PostResult r;
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    // Rejected before any connection: a URL that fails strict parsing, has no host, or uses
    // another scheme.
    if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        r.status = PostStatus::BadAddress;
        r.error = QStringLiteral("bad address");
        return r;
    }
    const bool tls = scheme == QLatin1String("https");
    // The port is 443 for https and 80 for http when the URL names none.
    const int port = u.port(tls ? 443 : 80);
    QByteArray target = u.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (u.hasQuery())
        target += '?' + u.query(QUrl::FullyEncoded).toUtf8();

    const BlockingCall blocking("http call", BlockingCall::Watched, url);
    try {
        const std::string hostPort = (scheme + QStringLiteral("://") + u.host(QUrl::FullyEncoded)
                                      + QLatin1Char(':') + QString::number(port)).toStdString();
        // The scheme in the host string is what makes httplib use TLS for https.
        httplib::Client cli(hostPort);
        if (!cli.is_valid()) {
            r.error = QStringLiteral("client not valid");
            return r;
        }
        cli.set_connection_timeout(connectSeconds, 0);
        cli.set_read_timeout(readSeconds, 0);
        // The write time-out reuses readSeconds.
        cli.set_write_timeout(readSeconds, 0);
        cli.set_keep_alive(false);
        // Redirects are not followed, so a 3xx comes back as HttpError with its body.
        cli.set_follow_location(false);
        if (tls)
            cli.enable_server_certificate_verification(true);
        const httplib::Headers headers{{"Accept", "text/html, */*"},
                                       {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"}};
        auto res = cli.Post(target.toStdString(), headers, body.constData(), size_t(body.size()),
                            contentType.toStdString());
        // No response object means the transport failed; httplib's error text is kept for logs.
        if (!res) {
            r.status = PostStatus::Unreachable;
            r.error = QString::fromStdString(httplib::to_string(res.error()));
            return r;
        }
        r.httpStatus = res->status;
        r.body = QByteArray::fromStdString(res->body);
        r.status = (res->status >= 200 && res->status < 300) ? PostStatus::Ok : PostStatus::HttpError;
    } catch (const std::exception &e) {
        r.status = PostStatus::Unreachable;
        r.error = QString::fromUtf8(e.what());
    } catch (...) {
        r.status = PostStatus::Unreachable;
        r.error = QStringLiteral("unknown failure");
    }
    return r;
}

} // namespace tavrin::msghttp
