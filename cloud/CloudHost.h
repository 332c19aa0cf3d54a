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

    struct Impl;
    Impl &impl();                    // for the servers' own code and tests

private:
    std::unique_ptr<Impl> d;
};

} // namespace tavrin::cloud
