// The WeChat server (server class TQZ_ServerMethods): hands out the access token, renewal interval
// and service id of a customer's WeChat service account, and the follower who last sent "ID" to a
// service account, valid for two minutes.
//
// A service account set up with its app id fetches its token from the WeChat API (WeChatTokens.h);
// one set up with a stored token only (tests, older stores) hands that out. Followers arrive by
// WeChat's message callback on this server's port: GET /wechat/<service id> is the console's
// address check, POST /wechat/<service id> a follower's message; both are signed by WeChat with
// the callback token.
#include "CloudHostImpl.h"
#include "WeChatSetup.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <openssl/evp.h>

#include <cstdlib>
#include <optional>

namespace tavrin::cloud {

namespace {
// A follower recorded by an "ID" message is handed out by wxLatestOpenId only while its FTIME is
// within these 120 seconds of now.
constexpr qint64 kFollowerValidSeconds = 120;
// This serves both as the allowed difference between a POST's time stamp and now, and as the
// window passed to wxReplays.firstTime.
constexpr qint64 kCallbackSkewSeconds = 300;    // a callback's time stamp may be this far off
constexpr size_t kMaxCallbackBody = 64 * 1024;
// Marks a sealed value: unseal refuses any stored text that lacks it.
const char kSealPrefix[] = "v1:";

RpcReply reply(const QJsonValue &result, const QJsonArray &outs = {})
{
    RpcReply r;
    r.outs = outs;
    r.result = result;
    return r;
}

// ---- Secrets at rest: AES-256-GCM under a key derived from the data folder's secret, bound to
// the customer id, so that a copy of control.db alone gives no secret away.

QString seal(const QByteArray &key, const QString &customerId, const QString &plain)
{
    // The sealed layout is "v1:" followed by the base64 of a 12-byte nonce, the ciphertext (GCM
    // keeps the input length) and a 16-byte tag. A new random nonce is drawn for each seal; if
    // randomBytes fails, the nonce-size test below fails.
    const QByteArray nonce = randomBytes(12);
    const QByteArray aad = customerId.toUtf8();
    const QByteArray in = plain.toUtf8();
    QByteArray out(in.size(), '\0');
    QByteArray tag(16, '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // The customer id is the additional authenticated data, so a sealed value copied into another
    // customer's row fails the tag check in unseal. Each step must return 1; a null context or a
    // key other than 32 bytes also sets ok to false.
    bool ok = ctx && nonce.size() == 12 && key.size() == 32
        && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData()))
            == 1
        && EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size()))
            == 1
        && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                             reinterpret_cast<const unsigned char *>(in.constData()), int(in.size()))
            == 1
        && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + len, &len) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        throw SqlError(QStringLiteral("cannot seal the WeChat account's secret"));
    return QString::fromLatin1(kSealPrefix) + QString::fromLatin1((nonce + out + tag).toBase64());
}

// The sealed text opened; nullopt when it is not sealed under this key for this customer id.
std::optional<QString> unseal(const QByteArray &key, const QString &customerId, const QString &sealed)
{
    if (!sealed.startsWith(QLatin1String(kSealPrefix)) || key.size() != 32)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(sealed.mid(int(sizeof kSealPrefix) - 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray raw = *decoded;
    // 28 bytes is the 12-byte nonce plus the 16-byte tag; anything shorter cannot hold both. An
    // empty plain text seals to exactly 28 bytes.
    if (!decoded || raw.size() < 28)
        return std::nullopt;
    const QByteArray nonce = raw.left(12);
    // The ciphertext is whatever lies between the nonce and the tag.
    const QByteArray body = raw.mid(12, raw.size() - 28);
    QByteArray tag = raw.right(16);
    const QByteArray aad = customerId.toUtf8();
    QByteArray out(body.size(), '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    const bool ok = ctx
        && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData()))
            == 1
        && EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size()))
            == 1
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                             reinterpret_cast<const unsigned char *>(body.constData()), int(body.size()))
            == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    return QString::fromUtf8(out);
}

// ---- The follower callback

struct Callback {
    QString serviceId;
    QUrlQuery query;
};

// /wechat/<service id>[?query]; false for a malformed path.
bool parseCallbackTarget(const std::string &target, Callback *c)
{
    // The first eight characters are skipped as the "/wechat/" prefix; everything after them up to
    // '?', further slashes included, must pass validWeChatServiceId.
    const QString t = QString::fromUtf8(target.c_str(), qsizetype(target.size()));
    const int q = t.indexOf(QLatin1Char('?'));
    const QString path = q < 0 ? t : t.left(q);
    c->serviceId = path.mid(int(qstrlen("/wechat/")));
    c->query = QUrlQuery(q < 0 ? QString() : t.mid(q + 1));
    return validWeChatServiceId(c->serviceId);
}

QString param(const QUrlQuery &q, const char *name)
{
    // FullyDecoded undoes percent-escapes, so the signature is computed and compared over the
    // decoded values.
    return q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// WeChat's signature: the SHA-1 (hex) of the token, time stamp and nonce sorted and joined.
bool signatureMatches(const QString &token, const QUrlQuery &q)
{
    QStringList parts{token, param(q, "timestamp"), param(q, "nonce")};
    // The three strings are sorted as text and joined with no separator; for example, token "b",
    // time stamp "c" and nonce "a" hash as "abc".
    parts.sort();
    const QByteArray expected = QCryptographicHash::hash(parts.join(QString()).toUtf8(), QCryptographicHash::Sha1).toHex();
    // The received signature is lowercased because toHex yields lowercase. An empty token fails
    // even when the hash matches.
    return !token.isEmpty() && sameBytes(expected, param(q, "signature").toLatin1().toLower());
}

void answerText(HttpResponse &res, int status, const QString &text)
{
    res.status = status;
    res.contentType = "text/plain; charset=utf-8";
    res.body = text.toStdString();
}

// The child elements of <xml> of a WeChat message; false when the text is not such a message.
// A document type declaration or an entity reference refuses it: nothing is expanded.
bool readMessage(const std::string &body, QHash<QString, QString> *fields, QString *why)
{
    // A DTD or an entity reference stops parsing with a refusal, so nothing declared in the
    // message is expanded.
    QXmlStreamReader x(QByteArray::fromStdString(body));
    int depth = 0;
    QString name, text;
    while (!x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::DTD:
            *why = QStringLiteral("document type declaration");
            return false;
        case QXmlStreamReader::EntityReference:
            *why = QStringLiteral("entity reference");
            return false;
        case QXmlStreamReader::StartElement:
            ++depth;
            // Only the children of <xml> are recorded. Text inside deeper elements is not
            // collected, and a name that repeats keeps its last value.
            if (depth == 1 && x.name() != QLatin1String("xml")) {
                *why = QStringLiteral("root element is not <xml>");
                return false;
            }
            if (depth == 2) {
                name = x.name().toString();
                text.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            // CDATA sections also arrive as Characters, so <![CDATA[ID]]> reads as "ID".
            if (depth == 2)
                text += x.text();
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 2)
                fields->insert(name, text);
            --depth;
            break;
        default:
            break;
        }
    }
    if (x.hasError()) {
        *why = x.errorString();
        return false;
    }
    // A well-formed <xml/> with no children is refused.
    if (fields->isEmpty()) {
        *why = QStringLiteral("empty message");
        return false;
    }
    return true;
}

bool plainOpenId(const QString &id)
{
    // Compiled once. Only letters, digits, '_' and '-' are accepted, 1 to 64 of them, before an id
    // is stored.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return re.match(id).hasMatch();
}

} // namespace

qint64 CloudHost::Impl::wxNowMs() const
{
    // Wall-clock milliseconds, not monotonic, because follower times and callback time stamps are
    // Unix times. A clock installed by setWeChatClock replaces it, under the same lock that guards
    // its replacement.
    QMutexLocker lock(&wxClockLock);
    return wxClock ? wxClock() : QDateTime::currentMSecsSinceEpoch();
}

QByteArray CloudHost::Impl::wxSealKey() const
{
    // The seal key is the HMAC of a fixed label under the data folder's secret: 32 bytes that
    // change whenever secret.key changes, after which no sealed value opens.
    return signer.mac(QByteArrayLiteral("tavrin-cloud: WeChat service account secrets, v1"));
}

void CloudHost::Impl::installWeChat(RpcServer &server)
{
    const CloudLimits &l = options.limits;
    // Throttle of refused WeChat calls by peer: the maximum delay is fixed at 60 seconds, and the
    // lock-out minutes are converted to seconds.
    wxPeers = std::make_unique<Throttle>(Throttle::Policy{l.peerFreeTries, l.peerLockoutTries, 60, l.lockoutMinutes * 60});
    // EchoString and ReverseString need no session.
    server.add(QStringLiteral("EchoString"), [](const RpcRequest &req) { return reply(req.args.text(0)); });
    server.add(QStringLiteral("ReverseString"), [](const RpcRequest &req) {
        QString s = req.args.text(0);
        std::reverse(s.begin(), s.end());
        return reply(s);
    });
    server.add(QStringLiteral("WX_GET_SERVER_ACCESS_TOKEN_20160708"), [this](const RpcRequest &req) { return wxAccessToken(req); });
    server.add(QStringLiteral("WX_GET_LASTEST_OPENID"), [this](const RpcRequest &req) { return wxLatestOpenId(req); });
    // Callbacks bypass the RPC session check; wxCallback authenticates them by WeChat's signature.
    server.addRawRoute("/wechat/", [this](const HttpRequest &req, HttpResponse &res) { wxCallback(req, res); });
}

void CloudHost::Impl::wxRefuse(const RpcRequest &req, const QString &why)
{
    // Each refusal counts as a failure of the "peer:" key that wxCaller checks before every call.
    wxPeers->failed(QStringLiteral("peer:") + req.peer, monotonicMs());
    qWarning("WeChat server: %s refused for %s: %s", qPrintable(req.method), qPrintable(req.peer), qPrintable(why));
    throw RpcError(403, QStringLiteral("无权访问该微信公众号"), QStringLiteral("wechat-account"));
}

CloudHost::Impl::WxCaller CloudHost::Impl::wxCaller(const RpcRequest &req)
{
    const QString peerKey = QStringLiteral("peer:") + req.peer;
    // A throttled peer is turned away before its session is looked at, so it cannot keep testing
    // sessions.
    if (const qint64 wait = wxPeers->wait(peerKey, monotonicMs()))
        throw RpcError(403, QStringLiteral("被拒绝的请求过多，请%1秒后再试").arg(wait),
                       QStringLiteral("wechat-account"));
    TokenSigner::Claims claims;
    try {
        claims = dataServer->sessionOf(req);
    } catch (const RpcError &) {
        wxPeers->failed(peerKey, monotonicMs());
        throw;
    }
    WxCaller c;
    c.shop = DataSetStore::shopOf(claims.dataSet);
    try {
        auto db = store.connect(claims.dataSet, DbRole::Admin);
        // The customer id comes from the data set's own parameter table, trimmed; a missing row
        // gives an empty id, which wxAccessToken refuses.
        c.customerId = db->row(QStringLiteral("select trim(IfNull(fparameter,'')) from pisysparameter where fname='CUSTOMERID'"))
                           .value(0)
                           .toString();
    } catch (const SqlError &e) {
        throw RpcError(500, chineseSqlError(e.message()));
    }
    return c;
}

// Inputs: FID (customer id), FDATE; outs ACCESS_TOKEN, TIMERTIME (ms), WEIXINID, then text, text, Integer.
// Only a session of the shop the account is set up for, whose data set names the same customer id,
// gets the token.
RpcReply CloudHost::Impl::wxAccessToken(const RpcRequest &req)
{
    const QString id = req.args.text(0).trimmed();
    const WxCaller caller = wxCaller(req);
    if (id.isEmpty() || id != caller.customerId)
        wxRefuse(req, QStringLiteral("customer id %1 asked by a session of %2, whose customer id is %3")
                          .arg(id, caller.shop, caller.customerId));
    // The refused answer: result false with six blank outs, in the order of the declared outs.
    const RpcReply refused = reply(false, {QString(), 0, QString(), QString(), QString(), 0});
    QVariantList r;
    try {
        r = controlDb()->row(QStringLiteral("select IfNull(FACCESS_TOKEN,''),IfNull(FINTERVAL,0),IfNull(FSERVICEID,''),"
                                            "IfNull(FAPPID,''),IfNull(FAPPSECRET,''),IfNull(FDBNAME,'') from wx_account "
                                            "where FCUSTOMERID=?"),
                             {id});
    } catch (const SqlError &e) {
        throw RpcError(500, chineseSqlError(e.message()));
    }
    if (r.isEmpty()) {
        // The shop's own id, but no account set up for it: the client turns its notices off. Not a
        // refused call: the shop's computers ask it at every start.
        return refused;
    }
    // wxRefuse throws RpcError, which this try does not catch, so each of these checks ends the
    // call and counts against the peer.
    if (r[5].toString().isEmpty())
        wxRefuse(req, QStringLiteral("the account of customer id %1 names no shop: set it up again with --shop").arg(id));
    if (r[5].toString() != caller.shop)
        wxRefuse(req, QStringLiteral("customer id %1 is set up for %2, not for %3").arg(id, r[5].toString(), caller.shop));
    const QString serviceId = r[2].toString();
    const QString appId = r[3].toString();
    // An account set up without an app id takes the stored-token path.
    if (appId.isEmpty()) {
        // An account without app id hands out the token stored with it.
        if (r[0].toString().isEmpty())
            return refused;
        return reply(true, {r[0].toString(), r[1].toLongLong(), serviceId, QString(), QString(), 0});
    }
    // The app secret was sealed under this customer id, so it opens only in this account's row.
    const std::optional<QString> secret = unseal(wxSealKey(), id, r[4].toString());
    if (!secret) {
        qWarning("WeChat token of customer id %s: the stored app secret cannot be opened (set the account up again)",
                 qPrintable(id));
        return refused;
    }
    const QString api = options.wechatApi;
    const int timeout = wxApiTimeoutMs;
    // The fetch lambda copies the API address and timeout, and the clock passed is wxNowMs, so an
    // installed clock also governs the token cache's times.
    const WeChatTokenCache::Answer a = wxTokens.get(
        appId, *secret, [this] { return wxNowMs(); },
        [api, timeout](const QString &app, const QString &s) { return fetchWeChatToken(api, app, s, timeout); });
    if (!a.ok) {
        qWarning("WeChat token of customer id %s (app id %s): %s", qPrintable(id), qPrintable(appId), qPrintable(a.reason));
        return refused;
    }
    return reply(true, {a.token, a.timerMs, serviceId, QString(), QString(), 0});
}

// Input: WEIXINID; out OPENID (empty when nobody sent "ID" in the last two minutes). Only the shop
// of the service account may ask.
RpcReply CloudHost::Impl::wxLatestOpenId(const RpcRequest &req)
{
    const QString service = req.args.text(0).trimmed();
    const WxCaller caller = wxCaller(req);
    try {
        auto db = controlDb();
        // The account must belong to both the caller's customer id and its shop. wxRefuse throws
        // RpcError, which passes through the SqlError handler below.
        const QVariantList account = db->row(
            QStringLiteral("select FCUSTOMERID,IfNull(FDBNAME,'') from wx_account where FSERVICEID=?"), {service});
        if (service.isEmpty() || account.isEmpty() || account[0].toString() != caller.customerId
            || account[1].toString() != caller.shop)
            wxRefuse(req, QStringLiteral("the follower of service account %1 asked by a session of %2").arg(service, caller.shop));
        // Only rows stamped within the last 120 seconds qualify: at now 1000000 s, FTIME must be
        // at least 999880. row yields the first matching row, or an empty list, which gives an
        // empty OPENID.
        const QVariantList r = db->row(QStringLiteral("select FOPENID from wx_follower where FSERVICEID=? and FTIME>=?"),
                                       {service, wxNowMs() / 1000 - kFollowerValidSeconds});
        return reply(true, {r.value(0).toString()});
    } catch (const SqlError &e) {
        throw RpcError(500, chineseSqlError(e.message()));
    }
}

// WeChat's callback of a service account: GET is the console's address check, POST a follower's
// message; both signed with the callback token, and a message taken only once.
void CloudHost::Impl::wxCallback(const HttpRequest &req, HttpResponse &res)
{
    Callback c;
    if (!parseCallbackTarget(req.target, &c)) {
        answerText(res, 404, QStringLiteral("没有此服务号"));
        return;
    }
    // Any method other than GET or POST is answered 405.
    const bool get = req.method == "GET";
    if (!get && req.method != "POST") {
        answerText(res, 405, QStringLiteral("只接受GET和POST请求"));
        return;
    }
    QVariantList account;
    try {
        account = controlDb()->row(QStringLiteral("select FCUSTOMERID,IfNull(FCALLBACKTOKEN,'') from wx_account where FSERVICEID=?"),
                                   {c.serviceId});
    } catch (const SqlError &e) {
        qWarning("WeChat callback of %s: %s", qPrintable(c.serviceId), qPrintable(e.message()));
        answerText(res, 500, QStringLiteral("服务器的帐户数据暂不可用"));
        return;
    }
    if (account.isEmpty()) {
        answerText(res, 404, QStringLiteral("没有此服务号"));
        return;
    }
    // The callback token is sealed under the customer id of the same row.
    const std::optional<QString> token = unseal(wxSealKey(), account[0].toString(), account[1].toString());
    auto refuse = [&](int status, const QString &why) {
        qWarning("WeChat callback of %s from %s refused: %s", qPrintable(c.serviceId), req.peer.c_str(), qPrintable(why));
        answerText(res, status, QStringLiteral("已拒绝"));
    };
    // The signature is checked for both GET and POST before anything else of the request is read.
    if (!token || !signatureMatches(*token, c.query)) {
        refuse(403, token ? QStringLiteral("bad signature") : QStringLiteral("no callback token set up"));
        return;
    }
    if (get) {
        // The console's address check: the echo string back, when it is plain.
        const QString echo = param(c.query, "echostr");
        // Only 1 to 256 printable ASCII characters without spaces are echoed, so the reply is
        // plain text.
        if (echo.isEmpty() || echo.size() > 256 || !QRegularExpression(QStringLiteral("^[\\x21-\\x7e]+$")).match(echo).hasMatch()) {
            refuse(400, QStringLiteral("bad echostr"));
            return;
        }
        answerText(res, 200, echo);
        return;
    }
    bool stampOk = false;
    const qint64 nowS = wxNowMs() / 1000;
    const qint64 stamp = param(c.query, "timestamp").toLongLong(&stampOk);
    // Only POST is checked against the clock; for example, now 1000 and stamp 1301 differ by 301
    // seconds and are refused.
    if (!stampOk || std::llabs(nowS - stamp) > kCallbackSkewSeconds) {
        refuse(403, QStringLiteral("time stamp more than 5 minutes off"));
        return;
    }
    // The size is checked before the body is parsed.
    if (req.body.size() > kMaxCallbackBody) {
        refuse(413, QStringLiteral("message over 64 KB"));
        return;
    }
    QHash<QString, QString> m;
    QString why;
    if (!readMessage(req.body, &m, &why)) {
        refuse(400, QStringLiteral("malformed message: %1").arg(why));
        return;
    }
    // The replay check comes after the signature and message checks, so only well-formed signed
    // messages take room in its memory, keyed by service id, time stamp, nonce and signature.
    if (!wxReplays.firstTime(c.serviceId, param(c.query, "timestamp"), param(c.query, "nonce"), param(c.query, "signature"),
                             nowS, kCallbackSkewSeconds)) {
        refuse(403, QStringLiteral("the same signed message again (a replay)"));
        return;
    }
    const QString from = m.value(QStringLiteral("FromUserName")).trimmed();
    // Only a text message whose content, trimmed, is "ID" in any case records its sender; every
    // other accepted message still gets 200 "success".
    if (m.value(QStringLiteral("MsgType")).trimmed() == QLatin1String("text")
        && m.value(QStringLiteral("Content")).trimmed().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0) {
        if (!plainOpenId(from)) {
            refuse(400, QStringLiteral("malformed FromUserName"));
            return;
        }
        try {
            // The time is stored in seconds of wxNowMs, the same clock wxLatestOpenId compares
            // with.
            controlDb()->exec(QStringLiteral("insert or replace into wx_follower(FSERVICEID,FOPENID,FTIME) values(?,?,?)"),
                              {c.serviceId, from, nowS});
        } catch (const SqlError &e) {
            qWarning("WeChat callback of %s: follower not recorded: %s", qPrintable(c.serviceId), qPrintable(e.message()));
            answerText(res, 500, QStringLiteral("未能记录"));
            return;
        }
    }
    answerText(res, 200, QStringLiteral("success"));
}

// Stores a token-only account. Insert or replace rewrites the whole row, so columns not listed
// here are reset to their defaults.
bool CloudHost::setWeChatAccount(const QString &customerId, const QString &accessToken, int renewIntervalMs,
                                 const QString &serviceId, const QString &dataSet, QString *error)
{
    if (!d->ensureOpen(error))
        return false;
    try {
        auto db = d->controlDb();
        db->exec(QStringLiteral("insert or replace into wx_account(FCUSTOMERID,FACCESS_TOKEN,FINTERVAL,FSERVICEID,FDBNAME) "
                                "values(?,?,?,?,?)"),
                 {customerId.trimmed(), accessToken, renewIntervalMs, serviceId.trimmed(), dataSet.trimmed()});
        return true;
    } catch (const SqlError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

bool CloudHost::setWeChatServiceAccount(const WeChatServiceAccount &account, bool *replaced, QString *error)
{
    WeChatServiceAccount a = account;
    // Fields are trimmed before the check, so the values checked are the values stored.
    for (QString *v : {&a.customerId, &a.appId, &a.appSecret, &a.serviceId, &a.callbackToken, &a.shop})
        *v = v->trimmed();
    if (!checkWeChatServiceAccount(a, error) || !d->ensureOpen(error))
        return false;
    try {
        auto db = d->controlDb();
        db->begin();
        // --shop must name an existing cloud account; that account's data set name is stored in
        // FDBNAME.
        const QString dataSet = db->row(QStringLiteral("select FDBNAME from account where FCSNAME=?"), {a.shop}).value(0).toString();
        if (dataSet.isEmpty()) {
            db->rollback();
            if (error)
                *error = QStringLiteral("--shop: no cloud account is named %1 on this server").arg(a.shop);
            return false;
        }
        // A service id or app id may belong to only one customer id; a conflict is refused inside
        // the transaction.
        const QVariantList other = db->row(
            QStringLiteral("select FCUSTOMERID from wx_account where FCUSTOMERID<>? and (FSERVICEID=? or FAPPID=?)"),
            {a.customerId, a.serviceId, a.appId});
        if (!other.isEmpty()) {
            db->rollback();
            if (error)
                *error = QStringLiteral("customer id %1 already uses this service id or app id: remove it there first "
                                        "(tavrin-cloud --wechat-account %1 --remove) or set the shop's customer id to %1")
                             .arg(other[0].toString());
            return false;
        }
        // The previous app id and service id are read to clear their followers and cached token
        // after the write.
        const QVariantList before =
            db->row(QStringLiteral("select IfNull(FAPPID,''),IfNull(FSERVICEID,'') from wx_account where FCUSTOMERID=?"),
                    {a.customerId});
        const QByteArray key = d->wxSealKey();
        // The stored token and interval are cleared, and both secrets are sealed under the
        // customer id; a seal failure throws SqlError into the handler below.
        db->exec(QStringLiteral("insert or replace into wx_account(FCUSTOMERID,FACCESS_TOKEN,FINTERVAL,FSERVICEID,FAPPID,"
                                "FAPPSECRET,FCALLBACKTOKEN,FDBNAME,FUPDATED) values(?,NULL,NULL,?,?,?,?,?,"
                                "datetime('now','localtime'))"),
                 {a.customerId, a.serviceId, a.appId, seal(key, a.customerId, a.appSecret),
                  seal(key, a.customerId, a.callbackToken), dataSet});
        // When the service id changes, the followers recorded under the old one are deleted in the
        // same transaction.
        if (!before.isEmpty() && before[1].toString() != a.serviceId)
            db->exec(QStringLiteral("delete from wx_follower where FSERVICEID=?"), {before[1].toString()});
        db->commit();
        // Cached tokens of the old and new app ids are dropped only after the commit, so the next
        // request fetches with the new secret.
        if (!before.isEmpty())
            d->wxTokens.forget(before[0].toString());
        d->wxTokens.forget(a.appId);
        if (replaced)
            *replaced = !before.isEmpty();
        return true;
    } catch (const SqlError &e) {
        if (error)
            *error = QStringLiteral("control database: %1").arg(e.message());
        return false;
    }
}

bool CloudHost::removeWeChatAccount(const QString &customerId, bool *found, QString *error)
{
    // found is set first, so it holds a value on every failure path.
    if (found)
        *found = false;
    if (!d->ensureOpen(error))
        return false;
    try {
        auto db = d->controlDb();
        db->begin();
        const QVariantList r = db->row(
            QStringLiteral("select IfNull(FAPPID,''),IfNull(FSERVICEID,'') from wx_account where FCUSTOMERID=?"),
            {customerId.trimmed()});
        if (!r.isEmpty()) {
            db->exec(QStringLiteral("delete from wx_account where FCUSTOMERID=?"), {customerId.trimmed()});
            // Followers are keyed by service id, so they are removed in the same transaction as
            // the account.
            db->exec(QStringLiteral("delete from wx_follower where FSERVICEID=?"), {r[1].toString()});
        }
        db->commit();
        if (!r.isEmpty())
            d->wxTokens.forget(r[0].toString());
        if (found)
            *found = !r.isEmpty();
        return true;
    } catch (const SqlError &e) {
        if (error)
            *error = QStringLiteral("control database: %1").arg(e.message());
        return false;
    }
}

void CloudHost::setWeChatClock(std::function<qint64()> nowMs)
{
    // This is the lock that wxNowMs takes, so a clock is never replaced while it is being called.
    QMutexLocker lock(&d->wxClockLock);
    d->wxClock = std::move(nowMs);
}

bool CloudHost::recordWeChatMessage(const QString &serviceId, const QString &openId, const QString &text,
                                    QString *error)
{
    if (!d->ensureOpen(error))
        return false;
    // Any other text returns true without recording anything; a recorded time is in wxNowMs
    // seconds, so wxLatestOpenId's two-minute window applies to it.
    if (text.trimmed().compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0)
        return true;   // only "ID" asks for the follower's id
    try {
        auto db = d->controlDb();
        db->exec(QStringLiteral("insert or replace into wx_follower(FSERVICEID,FOPENID,FTIME) values(?,?,?)"),
                 {serviceId.trimmed(), openId.trimmed(), d->wxNowMs() / 1000});
        return true;
    } catch (const SqlError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

} // namespace tavrin::cloud
