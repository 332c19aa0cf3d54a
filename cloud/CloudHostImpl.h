#pragma once
// Inside of CloudHost: the four servers and what they share (secret, data sets, control data).
#include "CloudHost.h"
#include "DataServer.h"
#include "DataSetStore.h"
#include "Rpc.h"
#include "Throttle.h"
#include "Tokens.h"

#include <QMutex>

#include <memory>
#include <vector>

namespace tavrin::cloud {

struct CloudHost::Impl {
    CloudOptions options;
    CloudPorts ports;
    bool running = false;

    QMutex openLock;
    bool opened = false;
    TokenSigner signer;
    DataSetStore store;
    QString controlPath;   // <data>/control.db

    std::unique_ptr<RpcServer> data, control, wechat, address;
    // The memory the four servers share (memory-mb): replies in flight, requests being received and
    // decoded.
    std::shared_ptr<ReplyBudget> replyMemory;
    std::shared_ptr<MemoryBudget> requestMemory;
    std::unique_ptr<DataServer> dataServer;

    // Guessing on the control server: cloud logins per account (and address) and per peer, code entries and
    // code mails per peer (the per-account counts of codes and mails are kept in control.db).
    std::unique_ptr<LoginGuard> cloudAccounts;
    std::unique_ptr<Throttle> cloudPeers, codePeers, mailPeers;

    // WeChat server: the tokens of the service accounts, its clock, the API's time limit (of the
    // whole fetch), the addresses whose asks were refused, the callbacks already taken.
    WeChatTokenCache wxTokens;
    mutable QMutex wxClockLock;
    std::function<qint64()> wxClock;
    int wxApiTimeoutMs = 10000;
    std::unique_ptr<Throttle> wxPeers;
    WeChatReplayGuard wxReplays;
    qint64 wxNowMs() const;
    QByteArray wxSealKey() const;   // key that seals the accounts' secrets in control.db

    mutable QMutex controlLock;
    mutable std::vector<std::unique_ptr<Db>> controlIdle;   // open connections to control.db

    bool ensureOpen(QString *error);
    QString publicHost() const;   // where clients reach this host's servers

    // Control, WeChat and address servers (ControlServer.cpp, WeChatServer.cpp, AddressServer.cpp).
    bool openControl(QString *error);
    bool registerOwnDataServer(QString *error);
    // A connection to control.db, back to a small pool when released.
    std::shared_ptr<Db> controlDb() const;
    void installControl(RpcServer &server);
    // The control server's calls, one handler each.
    RpcReply controlServerList(const RpcRequest &req);
    RpcReply controlRegister(const RpcRequest &req);
    // Sign-ups per address, range and in all, per hour; *quiet: one of the quiet share; *told: the
    // wide range told to wait for the quiet share (recorded once the refusal is rolled back).
    QString signUpRefusal(Db &db, const QString &peer, bool *quiet, QString *told);
    void countSignUp(Db &db, const QString &peer, qint64 accountId, bool quiet);
    void forgetUnfinishedSignUps(Db &db);
    RpcReply controlLogin(const RpcRequest &req);
    RpcReply controlMailCode(const RpcRequest &req, bool forgotten);   // forgotten password or change code
    RpcReply controlModifyPassword(const RpcRequest &req);
    RpcReply controlAdvert(const RpcRequest &req);
    void installWeChat(RpcServer &server);
    // The WeChat server's calls, one handler each. Every call that reveals a shop's account carries
    // that shop's data-set session (X-Session).
    RpcReply wxAccessToken(const RpcRequest &req);
    RpcReply wxLatestOpenId(const RpcRequest &req);
    void wxCallback(const HttpRequest &req, HttpResponse &res);
    // Who asks: the shop (data set) of the call's session and that data set's CUSTOMERID. A call
    // without a valid session is refused (RpcError 403) and counts against its address.
    struct WxCaller {
        QString shop;
        QString customerId;
    };
    WxCaller wxCaller(const RpcRequest &req);
    // Refuses the call (403) with nothing about the account, counting it against the address.
    [[noreturn]] void wxRefuse(const RpcRequest &req, const QString &why);
    void installAddress(RpcServer &server);
};

} // namespace tavrin::cloud
