/*
 * Owns an in-process CloudHost. start configures it under dataFolder/localcloud on loopback with
 * every port left to the host, starts it and ensures the demo shop. It then points the data
 * module's four server addresses and the cloud override at the ports actually assigned. stop, also
 * run by the destructor, stops the host and clears the override.
 */
#include "shell/LocalCloud.h"

#include "CloudHost.h"
#include "server/uniData.h"
#include "shell/AppContext.h"

#include <QDir>

namespace tavrin::shell {

LocalCloud::LocalCloud() = default;

LocalCloud::~LocalCloud()
{
    stop();
}

bool LocalCloud::start(const QString &dataFolder, QString *error)
{
    cloud::CloudOptions options;
    options.dataDir = QDir(dataFolder).filePath(QStringLiteral("localcloud"));
    options.host = QStringLiteral("127.0.0.1");
    // Port 0 lets each server take a free port; the real ports are read back with ports() once
    // started.
    options.dataPort = 0;
    options.controlPort = 0;
    options.wechatPort = 0;
    options.addressPort = 0;
    options.demo = true;
    m_host = std::make_unique<cloud::CloudHost>(options);
    // On any failure the host is dropped, so host() is null and no address or override changes.
    if (!m_host->start(error) || !m_host->ensureDemo(error)) {
        m_host.reset();
        return false;
    }
    const cloud::CloudPorts ports = m_host->ports();
    const QString host = options.host;
    // Without a data module only the cloud override is set.
    if (frmData) {
        frmData->setCtrlServerAddress(host, QString::number(ports.control));
        frmData->setDataServerAddress(host, QString::number(ports.data));
        frmData->setWeChatServerAddress(host, QString::number(ports.wechat));
        frmData->setAddressServerAddress(host, QString::number(ports.address));
    }
    setCloudOverride(CloudOverride{true, host, QString::number(ports.control), host});
    return true;
}

void LocalCloud::stop()
{
    // The override is cleared only when a host ran, so repeated stop calls do nothing.
    if (m_host) {
        m_host->stop();
        m_host.reset();
        setCloudOverride(CloudOverride{});
    }
}

} // namespace tavrin::shell
