#pragma once
// Access tokens of WeChat service accounts, as the WeChat server hands them to the clients.
//
// fetchWeChatToken asks the WeChat API (GET {api}/cgi-bin/token?grant_type=client_credential&appid=…
// &secret=…) once. WeChatTokenCache keeps one token per app id until five minutes before it expires
// and lets several concurrent asks for the same app share one fetch: WeChat invalidates a token
// soon after a new one is fetched, so the clients of one shop must all use the same.
//
// Neither the app secret nor a token ever goes into a failure reason.
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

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

// One token request to the API base (see weChatApiAllowed); connect and read within timeoutMs.
WeChatTokenFetch fetchWeChatToken(const QString &apiBase, const QString &appId, const QString &secret,
                                  int timeoutMs);

class WeChatTokenCache {
public:
    static constexpr qint64 kRenewBeforeMs = 300 * 1000;   // a token is renewed 5 minutes before it expires
    static constexpr qint64 kMinTimerMs = 60 * 1000;

    struct Answer {
        bool ok = false;
        QString token;
        qint64 timerMs = 0;   // when the client should ask again: (expires_in - 300) s, at least 60 s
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
        bool fetching = false;
        quint64 generation = 0;   // counts finished fetches
        Answer last;              // result of the last fetch
        int waiting = 0;
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    std::map<QString, std::shared_ptr<Entry>> m_entries;
};

} // namespace tavrin::cloud
