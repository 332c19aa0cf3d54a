#pragma once
// Local fakes of the outside services the messaging code talks to, on 127.0.0.1 only: the SMS
// gateway, the WeChat public-platform API and the WeChat server's token method (wire protocol).
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

namespace tavrin::test {

// An httplib server on a free loopback port, run on a thread of its own.
class FakeHttpServer {
public:
    FakeHttpServer();
    virtual ~FakeHttpServer();
    bool start();
    void stop();
    int port() const { return m_port; }
    QString url() const;        // http://127.0.0.1:port
    QString hostPort() const;   // 127.0.0.1:port

protected:
    httplib::Server &server() { return *m_server; }
    virtual void routes() = 0;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Holds the replies of a fake until released (to show what a caller does while a call runs). The
// server thread waits at most ten seconds.
class ReplyGate {
public:
    void hold(bool on);
    void release();
    // Called by the server thread before it answers.
    void waitIfHeld();

private:
    QMutex m_mutex;
    bool m_hold = false;
    bool m_released = false;
};

using FormFields = QList<QPair<QString, QString>>;
FormFields parseForm(const QByteArray &body);
QString formValue(const FormFields &f, const QString &name);

// The SMS gateway: POST /v2sms.aspx, signature checked against the account it knows for a user id.
class FakeSmsGateway : public FakeHttpServer {
public:
    struct Request {
        FormFields fields;
        QByteArray body;
        QString contentType;
    };
    void setAccount(const QString &userId, const QString &account, const QString &password);
    // Replies to a send with this status and message (default "Success" / "ok").
    void setSendOutcome(const QString &status, const QString &message);
    // Replies to a balance request with this status, message and balance (default "Sucess", "",
    // 1234).
    void setBalanceOutcome(const QString &status, const QString &message, const QString &overage);
    // Replies with this raw text and HTTP status to every request instead.
    void setRawReply(const QByteArray &body, int httpStatus = 200);
    // Holds every reply until release() (to show what a window does while a call runs).
    void holdReplies(bool hold);
    void release();
    QList<Request> requests() const;

protected:
    void routes() override;

private:
    mutable QMutex m_mutex;
    QList<Request> m_requests;
    QMap<QString, QPair<QString, QString>> m_accounts;
    QString m_status = QStringLiteral("Success");
    QString m_message = QStringLiteral("ok");
    QString m_balanceStatus = QStringLiteral("Sucess");
    QString m_balanceMessage;
    QString m_overage = QStringLiteral("1234");
    QByteArray m_raw;
    int m_rawStatus = 0;
    ReplyGate m_gate;
};

// The WeChat API: access token, template send and follower information.
class FakeWxApi : public FakeHttpServer {
public:
    // GET /cgi-bin/token answers a new token "API-TOKEN-<n>" with expires_in for this app id and
    // secret, else errcode 40125 (invalid appsecret).
    void setApp(const QString &appId, const QString &secret, qint64 expiresIn = 7200);
    // Replies to the token requests with this body and status instead (an empty body: as above).
    void setTokenReply(const QByteArray &body, int httpStatus = 200);
    // Holds the token replies until releaseTokens().
    void holdTokens(bool hold);
    void releaseTokens();
    int tokenCalls() const;
    QList<FormFields> tokenQueries() const;   // the query of each token request
    QString lastToken() const;                // the last token handed out
    struct Request {
        QString path;
        QString token;
        QString openId;
        QByteArray body;
        QString contentType;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
    };
    // Replies in this order to the next template sends (then the handler / default "ok").
    void queueReplies(const QList<Reply> &replies);
    // Decides the reply of a template send from the parsed message (when no queued reply).
    void setHandler(std::function<Reply(const QJsonObject &message)> handler);
    void setNickname(const QString &openId, const QString &nickname);
    QList<Request> requests() const;
    QList<QJsonObject> messages() const;   // the parsed bodies of the template sends

protected:
    void routes() override;

private:
    mutable QMutex m_mutex;
    QList<Request> m_requests;
    QList<Reply> m_queue;
    std::function<Reply(const QJsonObject &)> m_handler;
    QMap<QString, QString> m_nicknames;
    QString m_appId, m_secret, m_lastToken;
    qint64 m_expiresIn = 7200;
    QByteArray m_tokenRaw;
    int m_tokenRawStatus = 200;
    QList<FormFields> m_tokenQueries;
    ReplyGate m_tokenGate;
};

// The WeChat server's token method over the wire protocol.
class FakeWxServer : public FakeHttpServer {
public:
    void setAnswer(bool result, const QString &token, int timerTime, const QString &weixinId);
    void setFailure(int httpStatus);     // the call fails with an error reply
    // The latest follower's OPENID that WX_GET_LASTEST_OPENID answers (with result true).
    void setLatestOpenId(const QString &openId);
    // Holds every call until release() (to show that a tick during a fetch starts no second one).
    void holdCalls(bool hold);
    void release();
    int calls() const;
    QList<QJsonArray> params() const;

protected:
    void routes() override;

private:
    mutable QMutex m_mutex;
    bool m_result = true;
    QString m_token = QStringLiteral("TOKEN-1");
    int m_timer = 7200000;
    QString m_weixinId = QStringLiteral("gh_service");
    int m_failStatus = 0;
    QString m_latestOpenId;
    int m_calls = 0;
    QList<QJsonArray> m_params;
    ReplyGate m_gate;
};

} // namespace tavrin::test
