#pragma once
// Access tokens of WeChat service accounts, as the WeChat server hands them to the clients.
//
// fetchWeChatToken asks the WeChat API (GET {api}/cgi-bin/token?grant_type=client_credential&appid=…
// &secret=…) once. WeChatTokenCache keeps one token per app id until five minutes before it expires
// (half-way through a life of ten minutes or less) and lets several concurrent asks for the same app share one fetch: WeChat invalidates a token
// soon after a new one is fetched, so the clients of one shop must all use the same.
//
// Neither the app secret nor a token ever goes into a failure reason.
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace tavrin::cloud {

inline constexpr const char *kDefaultWeChatApi = "https://api.weixin.qq.com";

// True when url may serve as the WeChat API base: https to any host, or http to a loopback
// address (a local stand-in); else false with the reason.
bool weChatApiAllowed(const QString &url, QString *why = nullptr);

struct WeChatTokenFetch {
    bool ok = false;
    QString token;
    qint64 expiresIn = 0;   // seconds
    QString reason;         // why it failed
};

// The most an answer of the WeChat API may hold; a longer one is cut off and the fetch fails.
inline constexpr size_t kMaxWeChatAnswerBytes = 64 * 1024;

// One token request to the API base (see weChatApiAllowed): connected, sent and answered within
// timeoutMs in all, with an answer of at most kMaxWeChatAnswerBytes.
WeChatTokenFetch fetchWeChatToken(const QString &apiBase, const QString &appId, const QString &secret,
                                  int timeoutMs);

class WeChatTokenCache {
public:
    // A token is renewed 5 minutes before it expires, or half-way through a shorter life.
    static constexpr qint64 kRenewBeforeMs = 300 * 1000;
    static constexpr qint64 kMinTimerMs = 60 * 1000;
    static qint64 renewAfterMs(qint64 expiresInSeconds);
    // When the client should ask again: at the renewal, but not before a minute unless the token
    // expires sooner.
    static qint64 timerMs(qint64 untilRenewalMs, qint64 untilExpiryMs);

    struct Answer {
        bool ok = false;
        QString token;
        qint64 timerMs = 0;   // when the client should ask again (timerMs())
        QString reason;
    };
    using Fetcher = std::function<WeChatTokenFetch(const QString &appId, const QString &secret)>;
    using Clock = std::function<qint64()>;   // milliseconds since the epoch

    // The token of the app: the cached one while it is valid (and fetched with the same secret),
    // else the result of one fetch shared by every ask that comes while it runs.
    Answer get(const QString &appId, const QString &secret, const Clock &now, const Fetcher &fetch);
    // Forgets the token of the app (its account was replaced or removed).
    void forget(const QString &appId);
    // Asks now waiting for a fetch of the app to finish (tests).
    int waiting(const QString &appId) const;

private:
    struct Entry {
        QString secretTag;        // digest of the secret the token was fetched with
        QString token;
        qint64 renewAtMs = 0;     // the token is used until then
        qint64 expiresAtMs = 0;
        bool fetching = false;
        quint64 generation = 0;   // counts finished fetches
        Answer last;              // result of the last fetch
        int waiting = 0;
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    std::map<QString, std::shared_ptr<Entry>> m_entries;
};

// The signed callbacks a server has taken: each (service account, time stamp, nonce, signature) is
// taken once. A callback is accepted only within windowSeconds of its time stamp, so one is
// remembered until twice that after it came (the clock may stand a window either side of the
// stamp), then forgotten; at most kMaxRemembered at a time, the oldest going first.
class WeChatReplayGuard {
public:
    static constexpr size_t kMaxRemembered = 100000;

    // True the first time; false for a callback taken before. nowS: the server's clock (seconds).
    bool firstTime(const QString &serviceId, const QString &timestamp, const QString &nonce,
                   const QString &signature, qint64 nowS, qint64 windowSeconds);
    size_t remembered() const;

private:
    mutable std::mutex m_mutex;
    std::set<QString> m_seen;
    std::deque<std::pair<qint64, QString>> m_order;   // (forget after, key), as they came
};

} // namespace tavrin::cloud
