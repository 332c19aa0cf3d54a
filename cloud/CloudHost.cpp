/*
 * Runs the host's life cycle. The constructor keeps the options, and ensureOpen() prepares the
 * data folder once under a lock: its real path, then the signing secret, the data-set store and
 * the control database. start() builds the four RPC servers over one shared reply budget and one
 * request budget, binds all four before any of them listens, records this host's data-server
 * address and, in demo mode, creates the demo shop. stop() drops the servers and clears the
 * running flag; the destructor calls it. The administration and token calls each run ensureOpen()
 * first, so they work without start().
 */
#include "CloudHost.h"

#include "ChineseTexts.h"
#include "CloudHostImpl.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace tavrin::cloud {

namespace {

// Creates the folder and the folders above it as needed (0700), then gives its real path: no link,
// no "." or "..". A failure names the path and the cause.
bool realFolder(const QString &dir, QString *real, QString *error)
{
    // Returns false, so each failure reads "return fail(...)"; the message is written only when
    // the caller passed an error string.
    auto fail = [&](const QString &path, int err) {
        if (error)
            *error = QStringLiteral("不能使用数据文件夹 %1：%2").arg(path, chineseFileError(err));
        return false;
    };
    const QString absolute = QDir::cleanPath(QDir(dir).absolutePath());
    const QByteArray bytes = QFile::encodeName(absolute);
    // Makes each prefix that ends at a '/', and then the whole path. For "/a/b" (4 bytes), i=2
    // makes "/a" and i=4 makes "/a/b". Starting at 1 skips the root. EEXIST passes for folders
    // that already exist.
    for (qsizetype i = 1; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes.at(i) != '/')
            continue;
        const QByteArray part = bytes.left(i);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return fail(QFile::decodeName(part), errno);
    }
    char buffer[PATH_MAX];
    if (!::realpath(bytes.constData(), buffer))
        return fail(absolute, errno);
    // mkdir also reports EEXIST for a plain file of that name, so only this check turns such a
    // file into ENOTDIR.
    struct stat st {};
    if (::stat(buffer, &st) != 0)
        return fail(absolute, errno);
    if (!S_ISDIR(st.st_mode))
        return fail(absolute, ENOTDIR);
    *real = QFile::decodeName(buffer);
    return true;
}

} // namespace

CloudHost::CloudHost(CloudOptions options) : d(std::make_unique<Impl>())
{
    // Before SQLite's first use: its memory counted without a process-wide lock.
    installSqliteMemory();
    d->options = std::move(options);
}

CloudHost::~CloudHost() { stop(); }

bool CloudHost::Impl::ensureOpen(QString *error)
{
    // Concurrent first calls wait here, so the folder, the secret and the stores are opened only
    // once.
    QMutexLocker lock(&openLock);
    if (opened)
        return true;
    if (options.dataDir.isEmpty()) {
        if (error)
            *error = QStringLiteral("no data folder given");
        return false;
    }
    // The folder given may lie behind links (a home folder on another disk); its real path is taken
    // once here, so that the files inside it, which are opened refusing any link on their way,
    // open. A link inside the data folder stays refused.
    QString real;
    if (!realFolder(options.dataDir, &real, error))
        return false;
    // Later callers, including the servers, see the resolved path instead of the one given.
    options.dataDir = real;
    QFile::setPermissions(options.dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // openControl() asks the store for its data-set count, so the store opens first. If any step
    // fails, opened stays false and the next call tries every step again.
    if (!signer.load(options.dataDir, error) || !store.open(options.dataDir, error) || !openControl(error))
        return false;
    opened = true;
    return true;
}

QString CloudHost::Impl::publicHost() const
{
    if (!options.publicHost.isEmpty())
        return options.publicHost;
    // A wildcard bind is not an address a client can reach, so clients are told the loopback
    // address.
    if (options.host.isEmpty() || options.host == QLatin1String("0.0.0.0") || options.host == QLatin1String("::"))
        return QStringLiteral("127.0.0.1");
    return options.host;
}

bool CloudHost::start(QString *error)
{
    if (d->running)
        return true;
    // The limits are checked before anything on disk is touched.
    if (!d->options.limits.check(error) || !d->ensureOpen(error))
        return false;
    d->options.limits.applyToProcess();
    // One reply budget and one request budget for the four servers: the process's memory.
    const HttpLimits http = d->options.limits.http();
    d->replyMemory = http.replies;
    d->requestMemory = http.memory;
    d->data = std::make_unique<RpcServer>(QString::fromLatin1(DataServer::kClass), http);
    d->control = std::make_unique<RpcServer>(QStringLiteral("TQZ_CTRL_SRV_Methods"), http);
    d->wechat = std::make_unique<RpcServer>(QStringLiteral("TQZ_ServerMethods"), http);
    d->address = std::make_unique<RpcServer>(QStringLiteral("TUSERVER_ServerMethods"), http);
    d->dataServer = std::make_unique<DataServer>(d->store, d->signer, d->options.limits);
    d->dataServer->install(*d->data);
    d->installControl(*d->control);
    d->installWeChat(*d->wechat);
    d->installAddress(*d->address);

    const QString &h = d->options.host;
    // A port of 0 binds a free port. If any bind fails, all four servers are dropped and running
    // stays false, so no server listens alone.
    if (!d->data->bind(h, d->options.dataPort, error) || !d->control->bind(h, d->options.controlPort, error)
        || !d->wechat->bind(h, d->options.wechatPort, error) || !d->address->bind(h, d->options.addressPort, error)) {
        d->data.reset();
        d->control.reset();
        d->wechat.reset();
        d->address.reset();
        return false;
    }
    // The real bound ports, read back after the binds; registerOwnDataServer() compares ports.data
    // with what is stored.
    d->ports = {d->data->port(), d->control->port(), d->wechat->port(), d->address->port()};
    QString why;
    // A failure here only warns: the servers still start, and logins keep whatever address was
    // recorded before.
    if (!d->registerOwnDataServer(&why))
        qWarning("the data server's address is not recorded (%s); logins may name an old address", qPrintable(why));
    d->data->listen();
    d->control->listen();
    d->wechat->listen();
    d->address->listen();
    d->running = true;
    // If the demo shop cannot be made, the servers that were already listening are stopped, so the
    // call fails as a whole.
    if (d->options.demo && !ensureDemo(error)) {
        stop();
        return false;
    }
    return true;
}

void CloudHost::stop()
{
    if (!d)
        return;
    for (auto *s : {d->data.get(), d->control.get(), d->wechat.get(), d->address.get()})
        if (s)
            s->stop();
    d->data.reset();
    d->control.reset();
    d->wechat.reset();
    d->address.reset();
    d->running = false;
}

bool CloudHost::running() const { return d->running; }
CloudPorts CloudHost::ports() const { return d->ports; }
const CloudOptions &CloudHost::options() const { return d->options; }
CloudHost::Impl &CloudHost::impl() { return *d; }

bool CloudHost::createDataSet(const QString &name, const QString &superUser, const QString &passwordHex,
                              const QString &shopName, const QString &shopAddress, const QString &mail, QString *error)
{
    if (!d->ensureOpen(error))
        return false;
    return d->store.create({name, superUser, passwordHex, shopName, shopAddress, mail}, error);
}

bool CloudHost::copyDataSet(const QString &from, const QString &to, bool replace, QString *error)
{
    if (!d->ensureOpen(error))
        return false;
    return d->store.copy(from, to, replace, error);
}

bool CloudHost::dataSetExists(const QString &name) const
{
    return d->ensureOpen(nullptr) && d->store.exists(name);
}

QString CloudHost::dataSetPath(const QString &name) const
{
    if (!d->ensureOpen(nullptr))
        return QString();
    return d->store.path(name);
}

QString CloudHost::issueSessionToken(const QString &dataSet, int userId) const
{
    if (!d->ensureOpen(nullptr))
        return QString();
    // The epoch stays 0 when the data set cannot be opened, has no row for the user, or the query
    // throws.
    qint64 epoch = 0;
    try {
        auto db = d->store.connect(dataSet, DbRole::Admin);
        epoch = db->row(QStringLiteral("select FEpoch from cq_user_epoch where FUserID=?"), {userId}).value(0).toLongLong();
    } catch (const SqlError &) {
    }
    return d->signer.issueSession(dataSet, QString::number(userId), epoch);
}

QString CloudHost::issueCreationTicket(const QString &dataSet) const
{
    if (!d->ensureOpen(nullptr))
        return QString();
    return d->signer.issueTicket(dataSet);
}

} // namespace tavrin::cloud
