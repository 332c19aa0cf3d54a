/*
 * Talks to the WeChat public-platform HTTP API. Addresses are built from a configurable base plus
 * the percent-encoded token and open id. Bodies go out as UTF-8 JSON through msghttp::post, and
 * replies are read as JSON objects, one member at a time. The template send retries and turns
 * every failure into an empty errMsg, while the nickname read makes one attempt and throws
 * WxTransportError when the request fails. Each call reads the current access token from
 * gWxAccessToken and sends nothing when there is none.
 */
#include "common/uniWXApi.h"

#include "common/Settings.h"
#include "common/uniMsgHttp.h"
#include "platform/Guarded.h"
#include "server/uniType.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace tavrin {

namespace wxapi {

QString defaultBaseAddress()
{
    return QStringLiteral("https://api.weixin.qq.com");
}

QString baseAddress()
{
    return ReadConfigValue(QStringLiteral("WXAPI"), defaultBaseAddress());
}

QString templateSendAddress(const QString &token)
{
    // The token is percent-encoded so that characters such as '&' or '+' in it cannot end or
    // change the query string.
    return msghttp::joinUrl(baseAddress(), QStringLiteral("/cgi-bin/message/template/send?access_token=")
                                               + QString::fromLatin1(QUrl::toPercentEncoding(token)));
}

QString userInfoAddress(const QString &token, const QString &openId)
{
    return msghttp::joinUrl(baseAddress(), QStringLiteral("/cgi-bin/user/info?access_token=")
                                               + QString::fromLatin1(QUrl::toPercentEncoding(token))
                                               + QStringLiteral("&openid=")
                                               + QString::fromLatin1(QUrl::toPercentEncoding(openId))
                                               + QStringLiteral("&lang=zh_CN"));
}

} // namespace wxapi

namespace {
const QByteArray kJsonType = "application/json; charset=utf-8";

// The text of one member of a JSON object reply; empty when the reply is not an object with it.
QString replyMember(const QString &reply, const QString &name)
{
    if (reply.trimmed().isEmpty())
        return QString();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.trimmed().toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return QString();
    const QJsonObject o = doc.object();
    if (o.isEmpty() || !o.contains(name))
        return QString();
    const QJsonValue v = o.value(name);
    if (v.isString())
        return v.toString();
    // Numbers are printed with 'g' and 15 significant digits, so an integer code such as 40001
    // comes out as "40001" and not in exponent form.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}
} // namespace

void WX_HttpPost(const QString &address, const QString &body, int attempts, QString &reply)
{
    reply.clear();
    const QByteArray bytes = body.toUtf8();
    // With attempts of 0 or less nothing is posted and reply stays empty. A BadAddress status ends
    // the loop at once, because every further attempt would meet the same address.
    for (int left = attempts; left > 0; --left) {
        const msghttp::PostResult r = msghttp::post(address, bytes, kJsonType, 5, 30);
        if (r.status == msghttp::PostStatus::Ok) {
            reply = QString::fromUtf8(r.body).trimmed();
            return;
        }
        if (r.status == msghttp::PostStatus::BadAddress)
            return;
    }
}

void WX_SendTemplateMessage(const QString &messageJson, QString &errMsg)
{
    errMsg.clear();
    // When guarded returns false, errMsg is cleared, so a partly finished send never leaves a
    // reply text behind.
    if (!guarded("WX_SendTemplateMessage", [&] {
        if (IsOff(gSysParas.WX_SWITCH.trimmed()))
            return;
        const QString token = gWxAccessToken.get();
        if (token.isEmpty())
            return;
        QString reply;
        WX_HttpPost(wxapi::templateSendAddress(token), messageJson, 2, reply);
        errMsg = replyMember(reply, QStringLiteral("errmsg"));
    }))
        errMsg.clear();
}

void WX_GetNickname(const QString &openId, QString &nickname)
{
    nickname.clear();
    const QString token = gWxAccessToken.get();
    if (token.isEmpty())
        return;
    // The user-info request is posted with an empty body; only the address carries the token and
    // the open id.
    const msghttp::PostResult r = msghttp::post(wxapi::userInfoAddress(token, openId), QByteArray(), kJsonType, 5, 30);
    if (r.status != msghttp::PostStatus::Ok)
        throw WxTransportError(r.status == msghttp::PostStatus::HttpError
                                   ? QStringLiteral("HTTP %1").arg(r.httpStatus).toStdString()
                                   : r.error.toStdString());
    nickname = replyMember(QString::fromUtf8(r.body), QStringLiteral("nickname"));
}

} // namespace tavrin
