#pragma once
// The cloud servers (data, control, WeChat, address) in one object: used by the tavrin-cloud
// program, by the client's --local mode and by the tests. Each server listens on its own port and
// runs on threads of its own; start() returns once all four accept connections.
#include <QString>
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
    // Creates the demo shop (account and data set) when it is missing.
    bool ensureDemo(QString *error = nullptr);

    struct Impl;
    Impl &impl();                    // for the servers' own code and tests

private:
    std::unique_ptr<Impl> d;
};

} // namespace tavrin::cloud
