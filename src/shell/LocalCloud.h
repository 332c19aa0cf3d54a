#pragma once
// The embedded cloud of `tavrin --local`: the cloud servers hosted in this process on free loopback
// ports, under the data folder, with the demo shop. The ports stay in memory: the connections and
// the login windows are pointed at them, setting.ini never holds them.
#include <QString>
#include <memory>

namespace tavrin::cloud {
class CloudHost;
}

namespace tavrin::shell {

class LocalCloud {
public:
    LocalCloud();
    ~LocalCloud();   // stops the servers

    // Starts the servers under dataFolder/localcloud, creates the demo shop when missing and points
    // the data module's connections and the login windows at them.
    bool start(const QString &dataFolder, QString *error = nullptr);
    void stop();
    cloud::CloudHost *host() const { return m_host.get(); }

private:
    std::unique_ptr<cloud::CloudHost> m_host;
};

} // namespace tavrin::shell
