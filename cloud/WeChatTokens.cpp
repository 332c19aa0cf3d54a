/*
 * Fetches WeChat access tokens over HTTP, caches one per app id so that concurrent callers share a
 * single fetch, and remembers signed callbacks to turn away repeats. fetchWeChatToken checks the
 * API base with weChatApiAllowed and sends one GET under an overall deadline and a size limit. It
 * turns every outcome into a WeChatTokenFetch whose reason text passes through loggable.
 * WeChatTokenCache::get is given its fetcher and clock by the caller, and its entries share one
 * mutex and one condition variable. WeChatReplayGuard keeps its own mutex, a set of keys and a
 * queue in arrival order.
 */
#include "WeChatTokens.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavrin::cloud {

namespace {

// The cache compares this SHA-256 hex digest of app id and secret, so an entry holds no copy of
// the secret.
QString secretTag(const QString &appId, const QString &secret)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((appId + QLatin1Char('\n') + secret).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A text from the API for the log: one line, short, and never holding the secret.
QString loggable(QString text, const QString &secret)
{
    // The secret is masked before simplified() collapses whitespace. The limit counts characters:
    // a 500-character message keeps its first 200 plus an ellipsis.
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("***"));
    text = text.simplified();
    if (text.size() > 200)
        text = text.left(200) + QStringLiteral("…");
    return text;
}

bool loopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || n < 0 || n > 255 || p.isEmpty() || p.size() > 3)
            return false;
    }
    return parts[0] == QLatin1String("127");
}

} // namespace

bool weChatApiAllowed(const QString &url, QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    // Query, fragment and user info are refused because the request adds its own query to the path
    // and sends only scheme, host and port as the origin.
    if (!u.isValid() || u.host().isEmpty() || u.hasQuery() || u.hasFragment() || !u.userInfo().isEmpty())
        return refuse(QStringLiteral("not an address of the form https://host[:port][/path]"));
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("http")) {
        if (loopbackHost(u.host()))
            return true;
        return refuse(QStringLiteral("http is allowed only to a loopback address; use https"));
    }
    return refuse(QStringLiteral("the address must begin with https://"));
}

WeChatTokenFetch fetchWeChatToken(const QString &apiBase, const QString &appId, const QString &secret, int timeoutMs)
{
    WeChatTokenFetch r;
    QString why;
    if (!weChatApiAllowed(apiBase, &why)) {
        r.reason = QStringLiteral("WeChat API address refused: %1").arg(why);
        return r;
    }
    const QUrl base(apiBase.trimmed(), QUrl::StrictMode);
    const bool tls = base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("client_credential"));
    query.addQueryItem(QStringLiteral("appid"), QString::fromLatin1(QUrl::toPercentEncoding(appId)));
    query.addQueryItem(QStringLiteral("secret"), QString::fromLatin1(QUrl::toPercentEncoding(secret)));
    const std::string target = (path + QStringLiteral("/cgi-bin/token?") + query.query(QUrl::FullyEncoded)).toStdString();
    const std::string origin = (base.scheme().toLower() + QStringLiteral("://") + base.host(QUrl::FullyEncoded)
                                + QLatin1Char(':') + QString::number(base.port(tls ? 443 : 80)))
                                   .toStdString();
    try {
        httplib::Client cli(origin);
        if (!cli.is_valid()) {
            r.reason = QStringLiteral("no HTTP client for the WeChat API address");
            return r;
        }
        // The same limit bounds each phase inside the client, and the watchdog below bounds their
        // sum.
        const auto t = std::chrono::milliseconds(timeoutMs);
        cli.set_connection_timeout(t);
        cli.set_read_timeout(t);
        cli.set_write_timeout(t);
        cli.set_keep_alive(false);
        // Redirects are not followed, so a 3xx answer ends as the HTTP status failure below.
        cli.set_follow_location(false);
        if (tls)
            cli.enable_server_certificate_verification(true);
        // The time limit is the whole fetch's: an API that drips its answer is cut off at it.
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        bool late = false;
        const auto deadline = std::chrono::steady_clock::now() + t;
        // Waits for done or the deadline. On timeout it sets late and stops the client, which
        // makes the pending Get return. It captures locals by reference, so it must be joined
        // before they go away.
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> l(lock);
            if (!finished.wait_until(l, deadline, [&] { return done; })) {
                late = true;
                cli.stop();
            }
        });
        std::string body;
        bool tooLarge = false;
        const auto res = cli.Get(target, httplib::Headers{{"Accept", "application/json"}},
                                 [&](const char *data, size_t n) {
                                     // Returning false aborts the download once the body would
                                     // pass the limit, and nothing beyond the limit is kept.
                                     if (body.size() + n > kMaxWeChatAnswerBytes) {
                                         tooLarge = true;
                                         return false;
                                     }
                                     body.append(data, n);
                                     return true;
                                 });
        {
            // done is set under the lock so that the watchdog's predicate sees it, and the join
            // makes late final before it is read.
            std::lock_guard<std::mutex> l(lock);
            done = true;
        }
        finished.notify_one();
        watchdog.join();
        // tooLarge is tested first because an aborted receiver also leaves res without a result,
        // which would otherwise read as a network failure. For the same reason late comes before
        // the client's error, since stop() caused it.
        if (tooLarge) {
            r.reason = QStringLiteral("the WeChat API answered more than %1 KB").arg(kMaxWeChatAnswerBytes / 1024);
            return r;
        }
        if (late || !res) {
            r.reason = late ? QStringLiteral("no answer from the WeChat API within %1 s").arg(timeoutMs / 1000.0)
                            : QStringLiteral("no answer from the WeChat API (%1)")
                                  .arg(QString::fromStdString(httplib::to_string(res.error())));
            return r;
        }
        if (res->status != 200) {
            r.reason = QStringLiteral("the WeChat API answered HTTP %1").arg(res->status);
            return r;
        }
        QJsonParseError perr;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &perr);
        const QJsonObject o = doc.object();
        if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
            // The body reaches the reason only through loggable, so the secret is masked and the
            // text shortened.
            r.reason = QStringLiteral("the WeChat API answered no JSON object: %1")
                           .arg(loggable(QString::fromUtf8(QByteArray::fromStdString(body)), secret));
            return r;
        }
        // A missing errcode reads as 0, so an answer without one goes on to the token checks.
        const qint64 code = o.value(QStringLiteral("errcode")).toInteger();
        if (code != 0) {
            r.reason = QStringLiteral("the WeChat API refused: errcode %1 %2")
                           .arg(code)
                           .arg(loggable(o.value(QStringLiteral("errmsg")).toString(), secret));
            return r;
        }
        const QString token = o.value(QStringLiteral("access_token")).toString();
        const qint64 expires = o.value(QStringLiteral("expires_in")).toInteger();
        if (token.isEmpty() || token.size() > 2048 || expires <= 0) {
            r.reason = QStringLiteral("the WeChat API answered without access_token or expires_in");
            return r;
        }
        r.ok = true;
        r.token = token;
        r.expiresIn = expires;
    } catch (const std::exception &e) {
        // The exception text also passes through loggable before it enters the reason.
        r.reason = QStringLiteral("WeChat API request failed: %1").arg(loggable(QString::fromUtf8(e.what()), secret));
    }
    return r;
}

// Examples: an expires_in of 7200 gives 7,200,000 − 300,000 = 6,900,000 ms. An expires_in of 400
// gives a life of 400,000, which renews at its half, 200,000.
qint64 WeChatTokenCache::renewAfterMs(qint64 expiresInSeconds)
{
    const qint64 life = expiresInSeconds * 1000;
    return life - std::min(kRenewBeforeMs, life / 2);
}

qint64 WeChatTokenCache::timerMs(qint64 untilRenewalMs, qint64 untilExpiryMs)
{
    // Examples: renewal in 10,000 with expiry in 310,000 gives the 60,000 floor, and with expiry
    // in 30,000 it gives 30,000. A renewal in 120,000 is returned as it is.
    return std::max(untilRenewalMs, std::min(kMinTimerMs, untilExpiryMs));
}

WeChatTokenCache::Answer WeChatTokenCache::get(const QString &appId, const QString &secret, const Clock &now,
                                               const Fetcher &fetch)
{
    const QString tag = secretTag(appId, secret);
    std::unique_lock<std::mutex> lock(m_mutex);
    // Entries are never erased and e keeps its own reference, so the entry stays valid while the
    // lock is dropped.
    std::shared_ptr<Entry> &slot = m_entries[appId];
    if (!slot)
        slot = std::make_shared<Entry>();
    const std::shared_ptr<Entry> e = slot;
    for (;;) {
        if (!e->fetching) {
            const qint64 t = now();
            // A cached token is returned only when no fetch is running, the secret digest matches
            // and the renewal time has not come.
            if (e->secretTag == tag && !e->token.isEmpty() && t < e->renewAtMs)
                return Answer{true, e->token, timerMs(e->renewAtMs - t, e->expiresAtMs - t), QString()};
            break;
        }
        // A fetch runs: its result is this ask's too, when it was made with the same secret.
        const quint64 generation = e->generation;
        ++e->waiting;
        m_done.wait(lock, [&] { return e->generation != generation; });
        --e->waiting;
        if (e->secretTag == tag)
            return e->last;
    }
    // Setting fetching before unlocking makes later asks wait instead of starting a second fetch.
    // The fetch itself runs without the lock.
    e->fetching = true;
    lock.unlock();
    WeChatTokenFetch f;
    // Every exception from the fetcher becomes a failed result, so fetching is cleared and the
    // waiters are woken on every path.
    try {
        f = fetch(appId, secret);
    } catch (const std::exception &ex) {
        f.reason = loggable(QString::fromUtf8(ex.what()), secret);
    } catch (...) {
        f.reason = QStringLiteral("token fetch failed");
    }
    const qint64 t = now();
    lock.lock();
    e->fetching = false;
    // The generation moves on after success and failure alike, and that change is what releases
    // the waiters.
    ++e->generation;
    e->secretTag = tag;
    Answer a;
    if (f.ok) {
        e->token = f.token;
        e->renewAtMs = t + renewAfterMs(f.expiresIn);
        e->expiresAtMs = t + f.expiresIn * 1000;
        // Example: an expires_in of 7200 at time t gives a renewAtMs of t + 6,900,000 and a timer
        // of 6,900,000.
        a = Answer{true, f.token, timerMs(e->renewAtMs - t, f.expiresIn * 1000), QString()};
    } else {
        // A failure clears the token so that the next ask fetches again. last still hands the
        // failure to the current waiters.
        e->token.clear();
        e->renewAtMs = 0;
        a.reason = f.reason;
    }
    e->last = a;
    m_done.notify_all();
    return a;
}

void WeChatTokenCache::forget(const QString &appId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(appId);
    if (it == m_entries.end())
        return;
    // Clearing the tag too forces the next get to fetch. The entry stays, so waiters holding it
    // are unaffected.
    it->second->token.clear();
    it->second->renewAtMs = 0;
    it->second->secretTag.clear();
}

int WeChatTokenCache::waiting(const QString &appId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(appId);
    return it == m_entries.end() ? 0 : it->second->waiting;
}

bool WeChatReplayGuard::firstTime(const QString &serviceId, const QString &timestamp, const QString &nonce,
                                  const QString &signature, qint64 nowS, qint64 windowSeconds)
{
    // The signature is lowercased, so the same signature in another letter case counts as the same
    // callback.
    const QString key = serviceId + QLatin1Char('\n') + timestamp + QLatin1Char('\n') + nonce + QLatin1Char('\n')
        + signature.toLower();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops from the front while the front's time has passed or the store is full. The loop stops
    // at the first entry still due, so later expired ones wait until they reach the front.
    while (!m_order.empty() && (m_order.front().first < nowS || m_order.size() >= kMaxRemembered)) {
        m_seen.erase(m_order.front().second);
        m_order.pop_front();
    }
    // A repeat returns false without being queued again, so its forget time stays that of its
    // first arrival.
    if (!m_seen.insert(key).second)
        return false;
    // Example: a windowSeconds of 300 at nowS 1000 keeps the key until a call at 1601 or later.
    m_order.emplace_back(nowS + 2 * windowSeconds, key);
    return true;
}

size_t WeChatReplayGuard::remembered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen.size();
}

} // namespace tavrin::cloud
