#pragma once
// The cloud servers (data, control, WeChat, address) in one object: used by the tavrin-cloud
// program, by the client's --local mode and by the tests. Each server listens on its own port and
// runs on threads of its own; start() returns once all four accept connections.
#include "Limits.h"
#include "WeChatTokens.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace tavrin::cloud {

struct CloudOptions {
    QString dataDir;                 // control database, secrets, one SQLite file per data set
    QString host = QStringLiteral("127.0.0.1");
    int dataPort = 13414;            // 0 picks a free port
    int controlPort = 56280;
    int wechatPort = 21308;
    int addressPort = 21211;
    bool demo = false;               // create the demo shop when it is missing
    // Host that clients are told to reach (login and sign-up replies, address server); empty: the
    // bound host, or 127.0.0.1 when bound to every address.
    QString publicHost;
    QString cipherKey;               // key of the cipher hex texts; empty: the cipher's key in force
    // The demo shop: the login window's built-in defaults (cloud account, data-set user, password).
    QString demoShop = QStringLiteral("JQLKHL");
    QString demoUser = QStringLiteral("老板");
    QString demoPassword = QStringLiteral("807293");
    CloudLimits limits;              // what the servers limit (Limits.h)
    // Where the WeChat server fetches the access tokens of the service accounts (https, or http to
    // a loopback address).
    QString wechatApi = QString::fromLatin1(kDefaultWeChatApi);
};

// A shop's WeChat service account as the operator sets it up (tavrin-cloud --wechat-account).
struct WeChatServiceAccount {
    QString customerId;              // the id the client sends (its system parameter CUSTOMERID)
    QString appId;
    QString appSecret;               // kept sealed in control.db, never printed or logged
    QString serviceId;               // the service account's id (gh_…): the follower callback's path
    QString callbackToken;           // the token entered in the WeChat console for the callback
    QString shop;                    // the cloud account (shop name) whose sessions may use it
};

// A cloud account as the control server keeps it (administration, not the wire).
struct CloudAccount {
    QString shopName;
    QString shopCode;
    QString passwordHex;             // the cloud password in cipher hex text (stored only as a salted hash)
    QString dataSetName;
    QString superUser;
    QString mail;
    QString address;
    QString phone;
    QString linker;
};

struct CloudPorts {
    int data = 0;
    int control = 0;
    int wechat = 0;
    int address = 0;
};

class CloudHost {
public:
    explicit CloudHost(CloudOptions options);
    ~CloudHost();                    // stops the servers
    CloudHost(const CloudHost &) = delete;
    CloudHost &operator=(const CloudHost &) = delete;

    bool start(QString *error = nullptr);
    void stop();
    bool running() const;
    CloudPorts ports() const;        // the bound ports, valid after start()
    const CloudOptions &options() const;

    // Server-side administration, used by --demo, the client's --local mode and the tests; none of
    // these goes through HTTP. Passwords are in the cipher's hex form, as the client sends them.
    bool createDataSet(const QString &name, const QString &superUser, const QString &passwordHex,
                       const QString &shopName, const QString &shopAddress, const QString &mail,
                       QString *error = nullptr);
    // Copies a data set file to a new name (replacing an existing copy when replace is true).
    bool copyDataSet(const QString &from, const QString &to, bool replace, QString *error = nullptr);
    bool dataSetExists(const QString &name) const;
    QString dataSetPath(const QString &name) const;
    // Creates (or updates) a cloud account whose login names the data set on this host's data server.
    bool createAccount(const QString &shopName, const QString &passwordHex, const QString &dataSetName,
                       const QString &mail, QString *error = nullptr);
    bool createAccount(const CloudAccount &account, QString *error = nullptr);
    bool accountExists(const QString &shopName) const;
    // Creates the demo shop (account and data set) when it is missing.
    bool ensureDemo(QString *error = nullptr);

    // Signed tokens as the servers hand them out (tests, embedded clients).
    QString issueSessionToken(const QString &dataSet, int userId) const;
    QString issueCreationTicket(const QString &dataSet) const;
    // Folder of the mails the control server "sends" (one .eml file each).
    QString outboxDir() const;

    // WeChat server data: the service account of a customer id, handed out only to sessions of the
    // data set dataSet (and its backups), and a follower's message to a service account (the
    // follower who last sent "ID" is handed out for two minutes).
    bool setWeChatAccount(const QString &customerId, const QString &accessToken, int renewIntervalMs,
                          const QString &serviceId, const QString &dataSet, QString *error = nullptr);
    bool recordWeChatMessage(const QString &serviceId, const QString &openId, const QString &text,
                             QString *error = nullptr);
    // Registers or replaces the service account of account.customerId for the data set of the
    // cloud account account.shop (values checked as the set-up command checks them); *replaced
    // tells whether one was there. Refused when another customer id holds the same service id or
    // app id, or when there is no such cloud account.
    bool setWeChatServiceAccount(const WeChatServiceAccount &account, bool *replaced = nullptr,
                                 QString *error = nullptr);
    // Removes the service account of the customer id and its follower; *found tells whether there
    // was one.
    bool removeWeChatAccount(const QString &customerId, bool *found = nullptr, QString *error = nullptr);
    // The WeChat server's clock in milliseconds since the epoch (token expiry, callback time
    // stamps, the follower's two minutes); tests set their own.
    void setWeChatClock(std::function<qint64()> nowMs);
    // Adverts of SERVER_GET_ADVER for one shop (empty shop name: the default for every shop).
    struct Advert {
        QString text[3];
        QString link[3];
        QByteArray picture[3];       // 1, 2, 150X80
    };
    bool setAdvert(const QString &shopName, const Advert &advert, QString *error = nullptr);

    struct Impl;
    Impl &impl();                    // for the servers' own code and tests

private:
    std::unique_ptr<Impl> d;
};

} // namespace tavrin::cloud
