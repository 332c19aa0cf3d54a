#include "CloudHost.h"

namespace tavrin::cloud {

struct CloudHost::Impl {
    CloudOptions options;
    CloudPorts ports;
    bool running = false;
};

CloudHost::CloudHost(CloudOptions options) : d(std::make_unique<Impl>()) { d->options = std::move(options); }
CloudHost::~CloudHost() { stop(); }
bool CloudHost::start(QString *error)
{
    if (error)
        *error = QStringLiteral("not built yet");
    return false;
}
void CloudHost::stop() { d->running = false; }
bool CloudHost::running() const { return d->running; }
CloudPorts CloudHost::ports() const { return d->ports; }
const CloudOptions &CloudHost::options() const { return d->options; }
CloudHost::Impl &CloudHost::impl() { return *d; }

} // namespace tavrin::cloud
// Placeholders until the servers are built.
namespace tavrin::cloud {
bool CloudHost::createDataSet(const QString &, const QString &, const QString &, const QString &, const QString &,
                              const QString &, QString *) { return false; }
bool CloudHost::copyDataSet(const QString &, const QString &, bool, QString *) { return false; }
bool CloudHost::dataSetExists(const QString &) const { return false; }
QString CloudHost::dataSetPath(const QString &) const { return QString(); }
bool CloudHost::createAccount(const QString &, const QString &, const QString &, const QString &, QString *) { return false; }
bool CloudHost::ensureDemo(QString *) { return false; }
}
