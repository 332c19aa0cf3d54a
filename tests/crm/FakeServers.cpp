#include "FakeServers.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <QThread>
#include <QDeadlineTimer>
#include <httplib.h>

#include "common/SmsGateway.h"

namespace tavrin::test {

// The server object exists from construction, so routes() can register handlers on it before start
// binds.
FakeHttpServer::FakeHttpServer() : m_server(std::make_unique<httplib::Server>()) {}

FakeHttpServer::~FakeHttpServer()
{
    // Stopping in the destructor joins the listening thread before the server it captures is
    // destroyed.
    stop();
}

bool FakeHttpServer::start()
{
    // Handlers must be registered before listening starts.
    routes();
    // The port is chosen by the system; a value not above zero means binding failed, and no thread
    // is started.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return false;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Polling every millisecond for up to 5 s means that, once start returns true, a request can
    // be sent at once.
    QDeadlineTimer deadline(5000);
    while (!m_server->is_running() && !deadline.hasExpired())
        QThread::msleep(1);
    return m_server->is_running();
}

void FakeHttpServer::stop()
{
    // The joinable check makes stop do nothing when start failed or was never called, and makes a
    // second call harmless.
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

QString FakeHttpServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString FakeHttpServer::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

FormFields parseForm(const QByteArray &body)
{
    FormFields out;
    // Empty pairs are skipped, and a pair without '=' becomes a key with an empty value. Order and
    // duplicate keys are kept.
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // '+' becomes a space before percent-decoding, so an encoded "%2B" still decodes to '+'.
        // For example, "a=1+2&b" gives ("a","1 2") and ("b","").
        k.replace('+', ' ');
        v.replace('+', ' ');
        out << qMakePair(QUrl::fromPercentEncoding(k), QUrl::fromPercentEncoding(v));
    }
    return out;
}

QString formValue(const FormFields &f, const QString &name)
{
    // The first pair with that name wins, and a missing name gives an empty string just like an
    // empty value.
    for (const auto &p : f)
        if (p.first == name)
            return p.second;
    return QString();
}

// ---- Held replies ----

void ReplyGate::hold(bool on)
{
    QMutexLocker l(&m_mutex);
    m_hold = on;
    // A new hold clears any earlier release, so a release left over from a previous hold does not
    // let the new one through.
    m_released = false;
}

void ReplyGate::release()
{
    QMutexLocker l(&m_mutex);
    // A release stays in effect for every later wait until the next hold.
    m_released = true;
}

void ReplyGate::waitIfHeld()
{
    // Polls every 2 ms with the lock dropped while sleeping, so hold and release can run
    // meanwhile. It gives up after 10 s so a test that never releases cannot block a server thread
    // forever.
    QDeadlineTimer deadline(10000);
    for (;;) {
        {
            QMutexLocker l(&m_mutex);
            if (!m_hold || m_released)
                return;
        }
        if (deadline.hasExpired())
            return;
        QThread::msleep(2);
    }
}

// ---- SMS gateway ----

void FakeSmsGateway::setAccount(const QString &userId, const QString &account, const QString &password)
{
    QMutexLocker l(&m_mutex);
    // One account per user id; a later call replaces it.
    m_accounts[userId] = qMakePair(account, password);
}

void FakeSmsGateway::setSendOutcome(const QString &status, const QString &message)
{
    QMutexLocker l(&m_mutex);
    m_status = status;
    m_message = message;
}

void FakeSmsGateway::setBalanceOutcome(const QString &status, const QString &message, const QString &overage)
{
    QMutexLocker l(&m_mutex);
    m_balanceStatus = status;
    m_balanceMessage = message;
    m_overage = overage;
}

void FakeSmsGateway::holdReplies(bool hold)
{
    m_gate.hold(hold);
}

void FakeSmsGateway::release()
{
    m_gate.release();
}

void FakeSmsGateway::setRawReply(const QByteArray &body, int httpStatus)
{
    // A nonzero status makes every later send answer with this exact body and status, skipping the
    // sign check; setting 0 turns it off.
    QMutexLocker l(&m_mutex);
    m_raw = body;
    m_rawStatus = httpStatus;
}

QList<FakeSmsGateway::Request> FakeSmsGateway::requests() const
{
    // Returns a copy under the lock so a test can inspect it while handler threads append.
    QMutexLocker l(&m_mutex);
    return m_requests;
}

void FakeSmsGateway::routes()
{
    // The handler reads the body itself: the library's own reading refuses forms over 8 KB, and a
    // bulk send carries thousands of numbers.
    server().Post("/v2sms.aspx", [this](const httplib::Request &req, httplib::Response &res,
                                        const httplib::ContentReader &reader) {
        Request r;
        // Each chunk is appended as it arrives, and returning true asks for the next chunk.
        reader([&](const char *data, size_t n) {
            r.body.append(data, qsizetype(n));
            return true;
        });
        r.fields = parseForm(r.body);
        r.contentType = QString::fromStdString(req.get_header_value("Content-Type"));
        {
            // The request is recorded before the gate, so a test can see that it arrived while the
            // reply is held.
            QMutexLocker l(&m_mutex);
            m_requests << r;
        }
        m_gate.waitIfHeld();
        // The lock is held while the reply is built, so settings changed during a hold apply to
        // held replies.
        QMutexLocker l(&m_mutex);
        if (m_rawStatus) {
            res.status = m_rawStatus;
            res.set_content(m_raw.toStdString(), "text/xml");
            return;
        }
        const QString action = formValue(r.fields, QStringLiteral("action"));
        const QString userId = formValue(r.fields, QStringLiteral("userid"));
        const QString ts = formValue(r.fields, QStringLiteral("timestamp"));
        const auto acc = m_accounts.value(userId);
        // The sign is accepted only for a known user id, and only when it equals sms::sign of that
        // user's stored account and password with the request's timestamp.
        const bool signOk = m_accounts.contains(userId)
            && formValue(r.fields, QStringLiteral("sign")) == sms::sign(acc.first, acc.second, ts);
        QString xml;
        // A bad sign gets the failure reply whatever the action is.
        if (!signOk) {
            xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><returnsms><returnstatus>Faild</returnstatus>"
                                 "<message>用户名或密码不正确</message><remainpoint>0</remainpoint><taskID>0</taskID>"
                                 "<successCounts>0</successCounts></returnsms>");
        } else if (action == QLatin1String("overage")) {
            // The balance reply HTML-escapes its message and puts spaces around the overage
            // amount.
            xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><returnsms><returnstatus>%1</returnstatus>"
                                 "<message>%2</message><payinfo>预付费</payinfo><overage> %3 </overage>"
                                 "<sendTotal>56</sendTotal></returnsms>")
                      .arg(m_balanceStatus, m_balanceMessage.toHtmlEscaped(), m_overage);
        } else {
            // Only the status "Success" gets a taskID and a success count of 1; the message passes
            // through as set for every status.
            const bool ok = m_status == QLatin1String("Success");
            xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><returnsms><returnstatus>%1</returnstatus>"
                                 "<message>%2</message><remainpoint>99</remainpoint>%3<successCounts>%4</successCounts>"
                                 "</returnsms>")
                      .arg(m_status, m_message.toHtmlEscaped(), ok ? QStringLiteral("<taskID>T42</taskID>") : QString(),
                           ok ? QStringLiteral("1") : QStringLiteral("0"));
        }
        res.set_content(xml.toStdString(), "text/xml; charset=utf-8");
    });
}

// ---- WeChat API ----

void FakeWxApi::queueReplies(const QList<Reply> &replies)
{
    // Queued replies are used one per template send, in order.
    QMutexLocker l(&m_mutex);
    m_queue += replies;
}

void FakeWxApi::setHandler(std::function<Reply(const QJsonObject &)> handler)
{
    QMutexLocker l(&m_mutex);
    m_handler = std::move(handler);
}

void FakeWxApi::setNickname(const QString &openId, const QString &nickname)
{
    QMutexLocker l(&m_mutex);
    m_nicknames[openId] = nickname;
}

QList<FakeWxApi::Request> FakeWxApi::requests() const
{
    QMutexLocker l(&m_mutex);
    return m_requests;
}

QList<QJsonObject> FakeWxApi::messages() const
{
    QMutexLocker l(&m_mutex);
    QList<QJsonObject> out;
    for (const auto &r : m_requests)
        if (r.path == QLatin1String("/cgi-bin/message/template/send"))
            out << QJsonDocument::fromJson(r.body).object();
    return out;
}

void FakeWxApi::setApp(const QString &appId, const QString &secret, qint64 expiresIn)
{
    QMutexLocker l(&m_mutex);
    m_appId = appId;
    m_secret = secret;
    m_expiresIn = expiresIn;
}

void FakeWxApi::setTokenReply(const QByteArray &body, int httpStatus)
{
    QMutexLocker l(&m_mutex);
    m_tokenRaw = body;
    m_tokenRawStatus = httpStatus;
}

void FakeWxApi::holdTokens(bool hold)
{
    m_tokenGate.hold(hold);
}

void FakeWxApi::releaseTokens()
{
    m_tokenGate.release();
}

int FakeWxApi::tokenCalls() const
{
    QMutexLocker l(&m_mutex);
    // Each token request counts, including held ones and ones that fail.
    return int(m_tokenQueries.size());
}

QList<FormFields> FakeWxApi::tokenQueries() const
{
    QMutexLocker l(&m_mutex);
    return m_tokenQueries;
}

QString FakeWxApi::lastToken() const
{
    QMutexLocker l(&m_mutex);
    return m_lastToken;
}

void FakeWxApi::routes()
{
    server().Get("/cgi-bin/token", [this](const httplib::Request &req, httplib::Response &res) {
        // The query string is parsed by hand from the request target after '?', giving an empty
        // list when there is none.
        const auto q = req.target.find('?');
        const FormFields query = parseForm(q == std::string::npos ? QByteArray()
                                                                   : QByteArray::fromStdString(req.target.substr(q + 1)));
        {
            QMutexLocker l(&m_mutex);
            // Recorded before the gate, so tokenCalls counts held requests.
            m_tokenQueries << query;
        }
        m_tokenGate.waitIfHeld();
        QMutexLocker l(&m_mutex);
        // Unlike the SMS gateway, the raw token reply is switched by a non-empty body, not by the
        // status.
        if (!m_tokenRaw.isEmpty()) {
            res.status = m_tokenRawStatus;
            res.set_content(m_tokenRaw.toStdString(), "application/json");
            return;
        }
        QJsonObject o;
        // A token is issued only for the client_credential grant with a configured, non-empty app
        // id and a matching secret; any other query gets an error object.
        if (formValue(query, "grant_type") == QLatin1String("client_credential") && !m_appId.isEmpty()
            && formValue(query, "appid") == m_appId && formValue(query, "secret") == m_secret) {
            // Tokens are numbered by the count of token queries, so the third query gets
            // "API-TOKEN-3" and tests can tell fresh tokens apart.
            m_lastToken = QStringLiteral("API-TOKEN-%1").arg(m_tokenQueries.size());
            o.insert(QStringLiteral("access_token"), m_lastToken);
            o.insert(QStringLiteral("expires_in"), m_expiresIn);
        } else {
            o.insert(QStringLiteral("errcode"), 40125);
            o.insert(QStringLiteral("errmsg"), QStringLiteral("invalid appsecret"));
        }
        res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    });
    server().Post("/cgi-bin/message/template/send", [this](const httplib::Request &req, httplib::Response &res) {
        Request r;
        r.path = QString::fromStdString(req.path);
        r.token = QString::fromStdString(req.get_param_value("access_token"));
        r.body = QByteArray::fromStdString(req.body);
        r.contentType = QString::fromStdString(req.get_header_value("Content-Type"));
        // Without a queued reply or a handler, each send succeeds.
        Reply reply{200, QByteArrayLiteral("{\"errcode\":0,\"errmsg\":\"ok\",\"msgid\":1}")};
        {
            QMutexLocker l(&m_mutex);
            m_requests << r;
            // A queued reply comes first, then the handler, then the default.
            if (!m_queue.isEmpty())
                reply = m_queue.takeFirst();
            else if (m_handler)
                reply = m_handler(QJsonDocument::fromJson(r.body).object());
        }
        // The chosen reply is applied after the lock is released.
        res.status = reply.status;
        res.set_content(reply.body.toStdString(), "application/json");
    });
    server().Post("/cgi-bin/user/info", [this](const httplib::Request &req, httplib::Response &res) {
        Request r;
        r.path = QString::fromStdString(req.path);
        r.token = QString::fromStdString(req.get_param_value("access_token"));
        r.openId = QString::fromStdString(req.get_param_value("openid"));
        QMutexLocker l(&m_mutex);
        m_requests << r;
        QJsonObject o;
        // A known open id gets a subscribed reply with its nickname, and any other gets an error
        // object.
        if (m_nicknames.contains(r.openId)) {
            o.insert(QStringLiteral("subscribe"), 1);
            o.insert(QStringLiteral("nickname"), m_nicknames.value(r.openId));
        } else {
            o.insert(QStringLiteral("errcode"), 40003);
            o.insert(QStringLiteral("errmsg"), QStringLiteral("invalid openid"));
        }
        res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    });
}

// ---- WeChat server (token method) ----

void FakeWxServer::setAnswer(bool result, const QString &token, int timerTime, const QString &weixinId)
{
    // A new answer also clears any failure set earlier.
    QMutexLocker l(&m_mutex);
    m_result = result;
    m_token = token;
    m_timer = timerTime;
    m_weixinId = weixinId;
    m_failStatus = 0;
}

void FakeWxServer::setFailure(int httpStatus)
{
    // A nonzero status makes the token method answer with that HTTP status and an error body until
    // setAnswer is called.
    QMutexLocker l(&m_mutex);
    m_failStatus = httpStatus;
}

void FakeWxServer::setLatestOpenId(const QString &openId)
{
    QMutexLocker l(&m_mutex);
    m_latestOpenId = openId;
}

void FakeWxServer::holdCalls(bool hold)
{
    m_gate.hold(hold);
}

void FakeWxServer::release()
{
    m_gate.release();
}

int FakeWxServer::calls() const
{
    QMutexLocker l(&m_mutex);
    return m_calls;
}

QList<QJsonArray> FakeWxServer::params() const
{
    QMutexLocker l(&m_mutex);
    return m_params;
}

void FakeWxServer::routes()
{
    server().Post("/rpc/TQZ_ServerMethods/WX_GET_LASTEST_OPENID", [this](const httplib::Request &req, httplib::Response &res) {
        // This route is never held and counts toward calls and params like the token method does.
        QMutexLocker l(&m_mutex);
        ++m_calls;
        // Keeps the "params" array of the JSON body, and an empty array when it is missing.
        m_params << QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object().value(QStringLiteral("params")).toArray();
        const QJsonObject o{{QStringLiteral("outs"), QJsonArray{m_latestOpenId}}, {QStringLiteral("result"), true}};
        res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    });
    server().Post("/rpc/TQZ_ServerMethods/WX_GET_SERVER_ACCESS_TOKEN_20160708",
                  [this](const httplib::Request &req, httplib::Response &res) {
                      {
                          QMutexLocker l(&m_mutex);
                          ++m_calls;
                          m_params << QJsonDocument::fromJson(QByteArray::fromStdString(req.body))
                                          .object()
                                          .value(QStringLiteral("params"))
                                          .toArray();
                      }
                      // Only the token method passes through the gate, after its call is counted.
                      m_gate.waitIfHeld();
                      QMutexLocker l(&m_mutex);
                      if (m_failStatus) {
                          res.status = m_failStatus;
                          res.set_content("{\"error\":\"token service failed\"}", "application/json");
                          return;
                      }
                      // The outs array holds the token, the timer, the id, two empty strings and
                      // 0, in that order.
                      const QJsonObject o{{QStringLiteral("outs"),
                                           QJsonArray{m_token, m_timer, m_weixinId, QString(), QString(), 0}},
                                          {QStringLiteral("result"), m_result}};
                      res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), "application/json");
                  });
}

} // namespace tavrin::test
