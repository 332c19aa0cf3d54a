#pragma once
// WeChat public-platform API client: a POST with retries, the template-message send and the
// follower's nickname. Uses the access token that the token fetch keeps (gWxAccessToken).
#include <QString>
#include <stdexcept>

namespace tavrin {

// POSTs body (UTF-8) to address; reply is the trimmed reply text (UTF-8), or empty once every
// attempt failed (no connection, TLS failure, time-out, an HTTP error status). Never throws.
void WX_HttpPost(const QString &address, const QString &body, int attempts, QString &reply);

// Sends one template message (two attempts). errMsg is the reply's "errmsg" ("ok" = sent); empty
// when the switch is off ("0"), there is no token, nothing was sent or the reply was unusable.
void WX_SendTemplateMessage(const QString &messageJson, QString &errMsg);

// A failure of the follower-information request (it reaches the caller, who reports it).
class WxTransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The follower's nickname; empty when there is no token or the reply has none. Throws
// WxTransportError when the request fails.
void WX_GetNickname(const QString &openId, QString &nickname);

namespace wxapi {
// API base address, from setting.ini [CONFIG] WXAPI (default the public API host, https).
QString baseAddress();
QString defaultBaseAddress();
QString templateSendAddress(const QString &token);
QString userInfoAddress(const QString &token, const QString &openId);
} // namespace wxapi

} // namespace tavrin
