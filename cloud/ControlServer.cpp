// The control server (server class TQZ_CTRL_SRV_Methods): cloud accounts, sign-up with the
// creation ticket, cloud login, the data-server list, adverts, mailed codes and the password change
// by code. Account passwords (cipher hex text as the client sends it) are kept only as salted
// PBKDF2 hashes; mailed codes only as keyed hashes; mails go to <data>/outbox/ instead of a mail server.
#include "CloudHostImpl.h"
#include "Ledger.h"

#include "server/Des.h"
#include "server/SignUpLimits.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <cstring>
#include <unistd.h>

namespace tavrin::cloud {

namespace {

#include "AdvertImages.inc"

constexpr int kHashIterations = 20000;
constexpr qint64 kCodeLifetime = 30 * 60;   // seconds a mailed code stays valid
constexpr int kOwnServer = 1;               // this host's data server in the list

const char kControlSchema[] = R"SQL(
CREATE TABLE IF NOT EXISTS data_server (
  FID INTEGER PRIMARY KEY,
  FNAME TEXT NOT NULL,
  FADDRESS TEXT NOT NULL,
  FPORT INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS account (
  FID INTEGER PRIMARY KEY,
  FCSNAME TEXT NOT NULL UNIQUE COLLATE NOCASE,
  FCSCODE TEXT,
  FSUPERUSER TEXT,
  FADDRESS TEXT,
  FPHONE TEXT,
  FLINKER TEXT,
  FMAIL TEXT,
  FPWDSALT BLOB NOT NULL,
  FPWDHASH BLOB NOT NULL,
  FPWDITER INTEGER NOT NULL,
  FDBNAME TEXT NOT NULL UNIQUE,
  FSERVERID INTEGER NOT NULL,
  FSQLTYPE INTEGER NOT NULL DEFAULT 1,
  FVERSION TEXT,
  FCAPTION TEXT,
  FSHOWHINT TEXT,
  FSHOWBOTTOM TEXT,
  FADVERTHINT TEXT,
  FCREATED TEXT DEFAULT (datetime('now','localtime'))
);
CREATE TABLE IF NOT EXISTS mail_code (
  FACCOUNTID INTEGER PRIMARY KEY,
  FCODEMAC BLOB NOT NULL,
  FEXPIRY INTEGER NOT NULL,
  FTRIES INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS code_tries (
  FACCOUNTID INTEGER PRIMARY KEY,
  FTRIES INTEGER NOT NULL DEFAULT 0,
  FLASTFAIL INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS mail_sent (
  FACCOUNTID INTEGER NOT NULL,
  FTIME INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS mail_sent_account ON mail_sent(FACCOUNTID, FTIME);
DROP TABLE IF EXISTS signup;
CREATE TABLE IF NOT EXISTS signup_hour (
  FPEER TEXT NOT NULL,
  FRANGE TEXT NOT NULL,
  FWIDE TEXT NOT NULL,
  FTIME INTEGER NOT NULL,
  FACCOUNTID INTEGER NOT NULL,
  FWORKED INTEGER NOT NULL DEFAULT 0,
  FBLOCK TEXT,
  FQUIET INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS signup_hour_time ON signup_hour(FTIME);
CREATE INDEX IF NOT EXISTS signup_hour_account ON signup_hour(FACCOUNTID);
CREATE TABLE IF NOT EXISTS signup_told (
  FWIDE TEXT PRIMARY KEY,
  FTIME INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS signup_told_time ON signup_told(FTIME);
CREATE TABLE IF NOT EXISTS advert (
  FCSNAME TEXT PRIMARY KEY COLLATE NOCASE,
  FVALUE_1 TEXT, FHyperlink_1 TEXT, FPHOTO_1 BLOB,
  FVALUE_2 TEXT, FHyperlink_2 TEXT, FPHOTO_2 BLOB,
  FVALUE_150X80 TEXT, FHyperlink_150X80 TEXT, FPHOTO_150X80 BLOB
);
CREATE TABLE IF NOT EXISTS wx_account (
  FCUSTOMERID TEXT PRIMARY KEY,
  FACCESS_TOKEN TEXT,
  FINTERVAL INTEGER,
  FSERVICEID TEXT,
  FAPPID TEXT,
  FAPPSECRET TEXT,
  FCALLBACKTOKEN TEXT,
  FUPDATED TEXT,
  FDBNAME TEXT
);
CREATE TABLE IF NOT EXISTS wx_follower (
  FSERVICEID TEXT PRIMARY KEY,
  FOPENID TEXT,
  FTIME INTEGER
);
)SQL";

QByteArray passwordHash(const QString &passwordHex, const QByteArray &salt, int iterations)
{
    const QByteArray pwd = passwordHex.trimmed().toUpper().toUtf8();
    QByteArray out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(pwd.constData(), int(pwd.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        throw SqlError(QStringLiteral("密码无法加密保存"));
    return out;
}

struct Account {
    qint64 id = 0;
    QString name, code, superUser, mail, dbName, version, caption, showHint, showBottom, advertHint;
    QByteArray salt, hash;
    int iterations = 0;
    qint64 serverId = 0;
    int sqlType = 1;
    bool found = false;
};

Account findAccount(Db &db, const QString &name)
{
    Account a;
    const QVariantList r = db.row(QStringLiteral(
        "select FID,FCSNAME,IfNull(FCSCODE,''),IfNull(FSUPERUSER,''),IfNull(FMAIL,''),FDBNAME,IfNull(FVERSION,''),"
        "IfNull(FCAPTION,''),IfNull(FSHOWHINT,''),IfNull(FSHOWBOTTOM,''),IfNull(FADVERTHINT,''),FPWDSALT,FPWDHASH,"
        "FPWDITER,FSERVERID,FSQLTYPE from account where FCSNAME=?"),
                                  {name.trimmed()});
    if (r.isEmpty())
        return a;
    a.found = true;
    a.id = r[0].toLongLong();
    a.name = r[1].toString();
    a.code = r[2].toString();
    a.superUser = r[3].toString();
    a.mail = r[4].toString();
    a.dbName = r[5].toString();
    a.version = r[6].toString();
    a.caption = r[7].toString();
    a.showHint = r[8].toString();
    a.showBottom = r[9].toString();
    a.advertHint = r[10].toString();
    a.salt = r[11].toByteArray();
    a.hash = r[12].toByteArray();
    a.iterations = r[13].toInt();
    a.serverId = r[14].toLongLong();
    a.sqlType = r[15].toInt();
    return a;
}

// The same work whether or not the account exists, so that the time of the answer tells nothing.
bool passwordMatches(const Account &a, const QString &passwordHex)
{
    static const QByteArray dummySalt = randomBytes(16);
    const bool usable = a.found && !a.salt.isEmpty() && a.iterations > 0;
    const QByteArray hash = passwordHash(passwordHex, usable ? a.salt : dummySalt, usable ? a.iterations : kHashIterations);
    const bool same = sameBytes(hash, usable ? a.hash : QByteArray(hash.size(), '\0'));
    return usable && same && !passwordHex.trimmed().isEmpty();
}

QString maskedMail(const QString &mail)
{
    const int at = mail.indexOf(QLatin1Char('@'));
    if (at <= 0)
        return QStringLiteral("***");
    return mail.left(1) + QStringLiteral("***") + mail.mid(at);
}

bool plainText(const QString &s, int maxLen)
{
    if (s.size() > maxLen)
        return false;
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Adds the named TEXT columns that the table does not have yet.
void addMissingColumns(Db &db, const QString &table, const QStringList &columns)
{
    QStringList have;
    for (const QVariantList &r : db.rows(QStringLiteral("select name from pragma_table_info(?)"), {table}))
        have << r.value(0).toString().toUpper();
    for (const QString &c : columns)
        if (!have.contains(c.toUpper()))
            db.exec(QStringLiteral("alter table %1 add column %2 TEXT").arg(table, c));
}

// A password as the client sends it: the cipher's hex text, not empty and of a sane length.
bool cipherPassword(const QString &pwd)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    return !pwd.isEmpty() && pwd.size() <= 256 && hex.match(pwd).hasMatch();
}

RpcReply reply(const QJsonValue &result, const QJsonArray &outs = {})
{
    RpcReply r;
    r.outs = outs;
    r.result = result;
    return r;
}

// The account store's failure as a client is told it: SQLite's words put in Chinese.
RpcError dbFailure(const SqlError &e)
{
    return RpcError(500, QStringLiteral("服务器的帐户数据读写失败：%1").arg(chineseSqlError(e.message())));
}

// The refusal text while the account or the peer must wait; empty when it may try now.
QString throttled(const LoginGuard &accounts, const Throttle &peers, const QString &accountKey, const QString &peer,
                  const QString &peerKey, qint64 now)
{
    bool accountLocked = false;
    const qint64 peerWait = peers.wait(peerKey, now);
    const qint64 wait = std::max(accounts.wait(accountKey, peer, now, &accountLocked), peerWait);
    if (wait == 0)
        return QString();
    if (accountLocked || (peerWait > 0 && peers.lockedOut(peerKey, now)))
        return QStringLiteral("登录失败次数过多，已暂时锁定，请%1分钟后再试！").arg((wait + 59) / 60);
    return QStringLiteral("登录尝试过于频繁，请%1秒后再试！").arg(wait);
}

} // namespace

std::shared_ptr<Db> CloudHost::Impl::controlDb() const
{
    std::unique_ptr<Db> db;
    {
        QMutexLocker lock(&controlLock);
        if (!controlIdle.empty()) {
            db = std::move(controlIdle.back());
            controlIdle.pop_back();
        }
    }
    if (!db)
        db = Db::open(controlPath, DbRole::Admin);
    return std::shared_ptr<Db>(db.release(), [this](Db *raw) {
        std::unique_ptr<Db> back(raw);
        back->rollback();
        if (!back->idle())
            return;
        QMutexLocker lock(&controlLock);
        if (controlIdle.size() < 8)
            controlIdle.push_back(std::move(back));
    });
}

bool CloudHost::Impl::openControl(QString *error)
{
    controlPath = QDir(options.dataDir).filePath(QStringLiteral("control.db"));
    // A start failure names the file and the cause.
    auto controlFailure = [this](const SqlError &e) {
        return e.file().isEmpty() ? QStringLiteral("帐户库 %1：%2").arg(controlPath, e.message())
                                  : QStringLiteral("不能打开帐户库 %1").arg(e.file());
    };
    const bool existed = QFile::exists(controlPath);
    const int dataSets = store.dataSetCount();
    // Data sets without their accounts could be signed up again under a new owner: the servers
    // do not start until the account store is back.
    if (!existed && dataSets > 0) {
        if (error)
            *error = QStringLiteral("the account store %1 is missing while %2 data sets exist in %3: restore control.db "
                                    "from its backup (the servers do not start without it)")
                         .arg(controlPath)
                         .arg(dataSets)
                         .arg(QDir(options.dataDir).filePath(QStringLiteral("datasets")));
        return false;
    }
    std::shared_ptr<Db> db;
    try {
        if (!existed)
            Db::open(controlPath, DbRole::Admin, true);
        // Before the journal files exist: SQLite gives them the database file's mode.
        QFile::setPermissions(controlPath, QFile::ReadOwner | QFile::WriteOwner);
        db = controlDb();
        db->execScript(QStringLiteral("PRAGMA journal_mode=WAL"));
        db->begin();
        db->execScript(QString::fromUtf8(kControlSchema));
        // Stores made before the WeChat set-up command lack the service account's credentials and
        // the shop (data set) it serves.
        addMissingColumns(*db, QStringLiteral("wx_account"),
                          {QStringLiteral("FAPPID"), QStringLiteral("FAPPSECRET"), QStringLiteral("FCALLBACKTOKEN"),
                           QStringLiteral("FUPDATED"), QStringLiteral("FDBNAME")});
        // Stores made before sign-ups were counted by provider block (an IPv6 /32), and before the
        // quiet share of the hour's bound.
        addMissingColumns(*db, QStringLiteral("signup_hour"), {QStringLiteral("FBLOCK"), QStringLiteral("FQUIET")});
        db->exec(QStringLiteral(
                     "insert or ignore into advert(FCSNAME,FVALUE_1,FHyperlink_1,FPHOTO_1,FVALUE_2,FHyperlink_2,FPHOTO_2,"
                     "FVALUE_150X80,FHyperlink_150X80,FPHOTO_150X80) values('',?,'',?,?,'',?,?,'',?)"),
                 {QStringLiteral("Tavrin：管销售、管进货、管库存、管账款、管订货、管会员"),
                  QByteArray::fromBase64(kAdvert1Gif), QStringLiteral("订货、发货、收款，一目了然"),
                  QByteArray::fromBase64(kAdvert2Gif), QStringLiteral("Tavrin"), QByteArray::fromBase64(kAdvert150x80Png)});
        db->commit();
    } catch (const SqlError &e) {
        // A store that is there and readable serves (read-only calls, logins) even when it cannot
        // be written, as on a full disk.
        bool readable = false;
        try {
            if (db) {
                db->rollback();
                db->row(QStringLiteral("select count(*) from account"));
                readable = true;
            }
        } catch (const SqlError &) {
        }
        if (!readable) {
            if (error)
                *error = controlFailure(e);
            return false;
        }
        qWarning("control database not updated (%s); serving what it holds", qPrintable(e.message()));
    }
    try {
        if (dataSets > 0 && db->row(QStringLiteral("select count(*) from account")).value(0).toLongLong() == 0) {
            if (error)
                *error = QStringLiteral("the account store %1 holds no account while %2 data sets exist: restore control.db "
                                        "from its backup (the servers do not start without it)")
                             .arg(controlPath)
                             .arg(dataSets);
            return false;
        }
    } catch (const SqlError &e) {
        if (error)
            *error = controlFailure(e);
        return false;
    }
    for (const char *suffix : {"", "-wal", "-shm"})
        if (QFile::exists(controlPath + QLatin1String(suffix)))
            QFile::setPermissions(controlPath + QLatin1String(suffix), QFile::ReadOwner | QFile::WriteOwner);
    const CloudLimits &l = options.limits;
    cloudAccounts = std::make_unique<LoginGuard>(l.accountGuard());
    cloudPeers = std::make_unique<Throttle>(l.peerThrottle());
    codePeers = std::make_unique<Throttle>(l.peerThrottle());
    mailPeers = std::make_unique<Throttle>(l.peerThrottle());
    return true;
}

bool CloudHost::Impl::registerOwnDataServer(QString *error)
{
    try {
        auto db = controlDb();
        const QVariantList row = db->row(QStringLiteral("select FADDRESS,FPORT from data_server where FID=?"), {kOwnServer});
        if (!row.isEmpty() && row[0].toString() == publicHost() && row[1].toInt() == ports.data)
            return true;   // unchanged: nothing written
        db->exec(QStringLiteral("insert into data_server(FID,FNAME,FADDRESS,FPORT) values(?,?,?,?) on conflict(FID) do "
                                "update set FADDRESS=excluded.FADDRESS,FPORT=excluded.FPORT"),
                 {kOwnServer, QStringLiteral("数据服务器1"), publicHost(), ports.data});
        return true;
    } catch (const SqlError &e) {
        if (error)
            *error = QStringLiteral("control database: %1").arg(e.message());
        return false;
    }
}

namespace {

// Writes one mail into the outbox (mode 0600): the stand-in for sending it.
bool writeMail(const QString &dataDir, const QString &to, const QString &subject, const QString &body)
{
    const QString dir = QDir(dataDir).filePath(QStringLiteral("outbox"));
    if (!QDir().mkpath(dir))
        return false;
    const QString name = QStringLiteral("%1-%2.eml")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")),
                                  QString::fromLatin1(randomBytes(4).toHex()));
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(name));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray text = (QStringLiteral("To: %1\nSubject: %2\nDate: %3\nContent-Type: text/plain; charset=utf-8\n\n%4\n")
                                 .arg(to, subject, QDateTime::currentDateTime().toString(Qt::RFC2822Date), body))
                                .toUtf8();
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

QString newCode()
{
    const QByteArray r = randomBytes(4);
    quint32 v = 0;
    for (char c : r)
        v = (v << 8) | quint8(c);
    return QStringLiteral("%1").arg(v % 1000000u, 6, 10, QLatin1Char('0'));
}

} // namespace

RpcReply CloudHost::Impl::controlServerList(const RpcRequest &req)
{
    try {
        auto db = controlDb();
        Stmt st(*db, QStringLiteral("select FID,FNAME,FADDRESS from data_server order by FID"));
        return writeResult(req, [&](WireWriter &w) { writeResultSet(st.handle(), w); });
    } catch (const SqlError &e) {
        throw dbFailure(e);
    }
}

namespace {
// The address range of a peer key: an IPv4 address's /24 as the prefix "a.b.c."; an IPv6 key is
// its /64 already (PeerAddress.h).
QString rangePrefix(const QString &peer)
{
    if (peer.contains(QLatin1Char(':')))
        return peer;
    const qsizetype dot = peer.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? peer.left(dot + 1) : peer;
}

// The wide range of a peer key: an IPv4 address's /16 as "a.b.", an IPv6 key's /48.
QString widePrefix(const QString &peer)
{
    if (peer.contains(QLatin1Char(':'))) {
        in6_addr a {};
        if (::inet_pton(AF_INET6, peer.section(QLatin1Char('/'), 0, 0).toLatin1().constData(), &a) != 1)
            return peer;
        std::memset(a.s6_addr + 6, 0, 10);
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &a, text, sizeof text);
        return QString::fromLatin1(text) + QStringLiteral("/48");
    }
    const qsizetype first = peer.indexOf(QLatin1Char('.'));
    const qsizetype second = first < 0 ? -1 : peer.indexOf(QLatin1Char('.'), first + 1);
    return second > 0 ? peer.left(second + 1) : peer;
}

// The provider block of a peer key: an IPv6 key's /32 (what a provider is commonly given, and
// hands out as /48s); an IPv4 address's is its wide range, the /16.
QString blockPrefix(const QString &peer)
{
    if (peer.contains(QLatin1Char(':'))) {
        in6_addr a {};
        if (::inet_pton(AF_INET6, peer.section(QLatin1Char('/'), 0, 0).toLatin1().constData(), &a) != 1)
            return peer;
        std::memset(a.s6_addr + 4, 0, 12);
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &a, text, sizeof text);
        return QString::fromLatin1(text) + QStringLiteral("/32");
    }
    return widePrefix(peer);
}

// How long a new shop has to create its data set with its ticket; an account whose data set does
// not exist by then is removed (a sign-up finishes whole or leaves nothing).
constexpr qint64 kSignUpSeconds = 3600;
// The quiet share, once its spacing has passed, is held this long for the wide ranges told to wait
// for it; such a range keeps its turn this long after it was told.
constexpr qint64 kQuietHoldSeconds = 15;
constexpr qint64 kQuietToldSeconds = 600;
} // namespace

// Within the control database's transaction: the refusal of a new shop's sign-up, else "" (then
// countSignUp() counts it, in the quiet share when *quiet says so). Per hour, an address, a range
// and a wide range have their bounds; in all, the hour's sign-ups weigh two each while their shops
// have not logged in, one after. At the ledger's mark (of signups-per-hour) only ranges that made
// none in the hour sign up, half way to its tight bound only wide ranges and provider blocks (IPv6
// /32) that made none, those up to the bound less its quiet share at once, and at the bound none:
// so a flood of fresh ranges cannot pass the bound, and one from a few wide ranges, or from the
// many /48s of one provider's block, leaves the rest to others. The quiet share goes to such fresh
// wide ranges one sign-up at a time, a spacing apart, so that a flood of them spends at most one of
// it at once and a newcomer after the flood waits at most the spacing. A wide range told to wait for
// the quiet share is remembered (signup_told): once the spacing has passed, the sign-up goes to such
// a range as it comes back, and for kQuietHoldSeconds after the share opened one that was not told
// is told to wait in its turn, so that a flood from ever fresh ranges, which asks again at once, does
// not take the share from a newcomer who waits as told. The refusal names the bound that applied, in
// shops that have not logged in, or the seconds to wait.
QString CloudHost::Impl::signUpRefusal(Db &db, const QString &peer, bool *quiet, QString *told)
{
    *quiet = false;
    told->clear();
    const CloudLimits &l = options.limits;
    const qint64 since = QDateTime::currentSecsSinceEpoch() - 3600;
    forgetUnfinishedSignUps(db);
    auto count = [&](const char *column, const QString &value) {
        return db.row(QStringLiteral("select count(*) from signup_hour where %1=? and FTIME>?").arg(QLatin1String(column)),
                      {value, since})
            .value(0)
            .toLongLong();
    };
    if (count("FPEER", peer) >= l.signupsPerAddressHour)
        return QStringLiteral("注册过于频繁：同一网络地址每小时最多注册%1个商铺，请稍后再试！").arg(l.signupsPerAddressHour);
    const qint64 fromRange = count("FRANGE", rangePrefix(peer));
    if (fromRange >= l.signupsPerRangeHour)
        return QStringLiteral("注册过于频繁：同一网段每小时最多注册%1个商铺，请稍后再试！").arg(l.signupsPerRangeHour);
    const qint64 fromWide = count("FWIDE", widePrefix(peer));
    if (fromWide >= l.signupsPerWideRangeHour)
        return QStringLiteral("注册过于频繁：同一地址段每小时最多注册%1个商铺，请稍后再试！").arg(l.signupsPerWideRangeHour);
    const qint64 fromBlock = peer.contains(QLatin1Char(':')) ? count("FBLOCK", blockPrefix(peer)) : fromWide;
    const qint64 weight =
        db.row(QStringLiteral("select ifnull(sum(case when FWORKED then 1 else 2 end),0) from signup_hour where FTIME>?"),
               {since})
            .value(0)
            .toLongLong();
    const LedgerRow &row = ledgerRow(Resource::SignUps);
    const qint64 mark = 2LL * l.signupsPerHour * row.markPercent / 100;
    const qint64 bound = 2LL * l.signupsPerHour * row.tightPercent / 100;
    const qint64 quietShare = bound * row.quietPercent / 100;
    const bool fresh = fromRange == 0 && fromWide == 0 && fromBlock == 0;
    const qint64 allowed = fromRange > 0 ? mark : !fresh ? (mark + bound) / 2 : bound - quietShare;
    if (weight < allowed)
        return QString();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The bound that applied, and how long until enough of the hour's sign-ups have passed for the
    // weight to fall under it.
    const auto busy = [&](qint64 bound) {
        qint64 wait = 3600, left = weight;
        Stmt st(db, QStringLiteral("select FTIME,case when FWORKED then 1 else 2 end from signup_hour where FTIME>? order by FTIME"),
                {since});
        while (st.step()) {
            left -= st.value(1).toLongLong();
            if (left < bound) {
                wait = std::max<qint64>(1, st.value(0).toLongLong() + 3600 - now);
                break;
            }
        }
        const QString after = wait < 60 ? QStringLiteral("%1秒").arg(wait) : QStringLiteral("%1分钟").arg((wait + 59) / 60);
        return QStringLiteral("新商铺注册繁忙：每小时最多注册%1个商铺，请%2后再试！").arg((bound + 1) / 2).arg(after);
    };
    if (!fresh || weight >= bound)
        return busy(fresh ? bound : allowed);
    const qint64 last =
        db.row(QStringLiteral("select ifnull(max(FTIME),0) from signup_hour where FQUIET=1 and FTIME>?"), {since})
            .value(0)
            .toLongLong();
    const QString wide = widePrefix(peer);
    const bool toldBefore = !db.row(QStringLiteral("select 1 from signup_told where FWIDE=? and FTIME>?"),
                                    {wide, now - kQuietToldSeconds})
                                 .isEmpty();
    const qint64 opens = last > 0 ? last + row.quietSpacingSeconds : 0;
    qint64 wait = opens - now;
    // Once open, held a while for the ranges told to wait for it, as they come back.
    if (wait <= 0 && !toldBefore && now < opens + kQuietHoldSeconds
        && !db.row(QStringLiteral("select 1 from signup_told where FTIME>=? limit 1"), {last}).isEmpty())
        wait = opens + kQuietHoldSeconds - now;
    if (wait > 0) {
        *told = wide;
        return QStringLiteral("新商铺注册繁忙：请%1秒后再试！").arg(wait);
    }
    db.exec(QStringLiteral("delete from signup_told where FWIDE=?"), {wide});
    *quiet = true;
    return QString();
}

void CloudHost::Impl::countSignUp(Db &db, const QString &peer, qint64 accountId, bool quiet)
{
    db.exec(QStringLiteral("insert into signup_hour(FPEER,FRANGE,FWIDE,FBLOCK,FTIME,FACCOUNTID,FQUIET) values(?,?,?,?,?,?,?)"),
            {peer, rangePrefix(peer), widePrefix(peer), blockPrefix(peer), QDateTime::currentSecsSinceEpoch(), accountId,
             quiet ? 1 : 0});
}

// The hour's sign-ups are forgotten as they pass, and with them the accounts of this server whose
// data sets were not created in that time (a minute after their tickets expired, so that no
// creation is still under way).
void CloudHost::Impl::forgetUnfinishedSignUps(Db &db)
{
    const qint64 before = QDateTime::currentSecsSinceEpoch() - std::max<qint64>(3600, kSignUpSeconds + 60);
    if (db.row(QStringLiteral("select 1 from signup_hour where FTIME<=? limit 1"), {before}).isEmpty())
        return;
    QList<qint64> unfinished;
    {
        Stmt st(db,
                QStringLiteral("select a.FID,a.FDBNAME from signup_hour s join account a on a.FID=s.FACCOUNTID "
                               "where s.FTIME<=? and a.FSERVERID=?"),
                {before, kOwnServer});
        while (st.step())
            if (!store.exists(st.value(1).toString()))
                unfinished << st.value(0).toLongLong();
    }
    for (qint64 id : std::as_const(unfinished)) {
        qWarning("account %lld removed: its data set was not created", id);
        db.exec(QStringLiteral("delete from account where FID=?"), {id});
    }
    db.exec(QStringLiteral("delete from signup_hour where FTIME<=?"), {before});
}

// Inputs: CSCODE, CSNAME, SSUPERUSER, DATASERVER_ADDRESS, CSADDRESS, SPHONE, SLINKER, SMAIL, SPWD,
// SVERSION, SCOMPUTERNAME, SDRIVERSERIAL. Outs: OUT_DBNAME, OUT_DBIP, OUT_DBPORT, OUT_SQLTYPE,
// OUT_REGHINT, OUT_SUCCESS. The reply carries the creation ticket of the data set.
RpcReply CloudHost::Impl::controlRegister(const RpcRequest &req)
{
    req.args.require(12);
    const QString code = req.args.text(0).trimmed();
    const QString name = req.args.text(1).trimmed();
    const QString superUser = req.args.text(2).trimmed();
    const QString serverAddress = req.args.text(3).trimmed();
    const QString address = req.args.text(4).trimmed();
    const QString phone = req.args.text(5).trimmed();
    const QString linker = req.args.text(6).trimmed();
    const QString mail = req.args.text(7).trimmed();
    const QString pwd = req.args.text(8).trimmed();
    const QString version = req.args.text(9).trimmed();
    auto refuse = [](const QString &hint) { return reply(false, {QString(), QString(), QString(), 0, hint, false}); };
    // A refusal names the field and what it may hold.
    auto invalid = [&refuse](const char *field, int maxLen) {
        return refuse(QStringLiteral("%1无效！最多%2个字符，不能含控制字符。").arg(QString::fromUtf8(field)).arg(maxLen));
    };
    using namespace signup;
    if (name.isEmpty() || !plainText(name, kShopName))
        return invalid("商铺名称", kShopName);
    if (superUser.isEmpty() || !plainText(superUser, kSuperUser))
        return invalid("超级用户", kSuperUser);
    if (!cipherPassword(pwd))
        return refuse(QStringLiteral("登录密码无效！"));
    if (mail.isEmpty() || !plainText(mail, kMail))
        return invalid("电子邮件", kMail);
    if (!plainText(code, kShopCode))
        return invalid("商铺代码", kShopCode);
    if (!plainText(address, kAddress))
        return invalid("商铺地址", kAddress);
    if (!plainText(phone, kPhone))
        return invalid("手机号码", kPhone);
    if (!plainText(linker, kLinker))
        return invalid("联系人员", kLinker);
    if (!plainText(version, kVersion))
        return invalid("版本号", kVersion);
    try {
        auto db = controlDb();
        db->begin();
        const QVariantList server = db->row(
            QStringLiteral("select FID,FADDRESS,FPORT from data_server where FADDRESS=? order by FID"), {serverAddress});
        if (server.isEmpty()) {
            db->rollback();
            return refuse(QStringLiteral("所选数据服务器不存在！"));
        }
        Account a = findAccount(*db, name);
        QString dbName;
        std::shared_ptr<void> room;
        qint64 serverId = server[0].toLongLong();
        if (a.found) {
            // The same shop signing up again after its data set could not be created gets a
            // fresh ticket; any other repeat is refused and changes nothing.
            const bool retry = passwordMatches(a, pwd) && a.serverId == kOwnServer && !store.exists(a.dbName);
            db->rollback();
            if (!retry)
                return refuse(QStringLiteral("商铺名称已被注册，请换一个名称！"));
            // Its new ticket gives it the time again before an unfinished account is removed.
            db->exec(QStringLiteral("update signup_hour set FTIME=? where FACCOUNTID=?"),
                     {QDateTime::currentSecsSinceEpoch(), a.id});
            dbName = a.dbName;
            serverId = a.serverId;
        } else {
            bool quiet = false;
            QString told;
            if (const QString full = signUpRefusal(*db, req.peer, &quiet, &told); !full.isEmpty()) {
                db->rollback();
                // Its turn at the quiet share, kept outside the refused sign-up's transaction.
                if (!told.isEmpty()) {
                    const qint64 now = QDateTime::currentSecsSinceEpoch();
                    db->exec(QStringLiteral("delete from signup_told where FTIME<=?"), {now - kQuietToldSeconds});
                    db->exec(QStringLiteral("insert or ignore into signup_told(FWIDE,FTIME) values(?,?)"), {told, now});
                }
                return refuse(full);
            }
            // A new shop's data set grows the disk: its room is held from here until the data set
            // is made (or its ticket ends); near the reserve, above the room kept for shops' first
            // rows, the sign-up is refused with the reason before anything is recorded.
            QString full;
            room = store.signUpRoom(&full);
            if (!room) {
                db->rollback();
                return refuse(full);
            }
            const QByteArray salt = randomBytes(16);
            db->exec(QStringLiteral("insert into account(FCSNAME,FCSCODE,FSUPERUSER,FADDRESS,FPHONE,FLINKER,FMAIL,"
                                    "FPWDSALT,FPWDHASH,FPWDITER,FDBNAME,FSERVERID,FSQLTYPE,FVERSION) "
                                    "values(?,?,?,?,?,?,?,?,?,?,?,?,1,?)"),
                     {name, code, superUser, address, phone, linker, mail, salt,
                      passwordHash(pwd, salt, kHashIterations), kHashIterations,
                      QStringLiteral("pending-%1").arg(QString::fromLatin1(randomBytes(8).toHex())), serverId,
                      version});
            const qint64 id = db->row(QStringLiteral("select last_insert_rowid()")).value(0).toLongLong();
            countSignUp(*db, req.peer, id, quiet);
            // Data-set names come from the account id, never from the typed shop name.
            for (int n = 0;; ++n) {
                dbName = QStringLiteral("CS%1").arg(id, 6, 10, QLatin1Char('0'));
                if (n > 0)
                    dbName += QStringLiteral("_%1").arg(n);
                if (!store.exists(dbName)
                    && db->row(QStringLiteral("select 1 from account where FDBNAME=?"), {dbName}).isEmpty())
                    break;
            }
            db->exec(QStringLiteral("update account set FDBNAME=? where FID=?"), {dbName, id});
            db->commit();
        }
        if (room)
            store.keepSignUpRoom(dbName, std::move(room), kSignUpSeconds);
        const QVariantList srv = db->row(QStringLiteral("select FADDRESS,FPORT from data_server where FID=?"), {serverId});
        RpcReply r = reply(true, {dbName, srv.value(0).toString(), srv.value(1).toString(), 1,
                                  a.found ? QStringLiteral("商铺已注册，请继续创建数据帐套。")
                                          : QStringLiteral("注册成功！"),
                                  true});
        r.extra.insert(QStringLiteral("ticket"), signer.issueTicket(dbName, kSignUpSeconds));
        return r;
    } catch (const SqlError &e) {
        // A disk that is full after all: the reason, not a failed call.
        if ((e.code() & 0xff) == SQLITE_FULL || (e.code() & 0xff) == SQLITE_IOERR) {
            qWarning("sign-up of %s refused: %s", qPrintable(name), qPrintable(e.message()));
            return refuse(QStringLiteral("服务器磁盘空间将满，暂不能注册新商铺，请稍后再试或联系服务商"));
        }
        throw dbFailure(e);
    }
}

// Inputs: CSNAME, SPWD, SVERSION, SCOMPUTERNAME, SDRIVERSERIAL, SLOGINUSER, SLOGINOPWD; 22 outs.
RpcReply CloudHost::Impl::controlLogin(const RpcRequest &req)
{
    req.args.require(7);
    const QString name = req.args.text(0).trimmed();
    const QString pwd = req.args.text(1);
    auto refuse = [](const QString &hint) {
        QJsonArray outs;
        for (int i = 7; i <= 28; ++i) {
            if (i == 14 || i == 15 || i == 24 || i == 26)
                outs.append(0);
            else if (i == 21 || i == 27 || i == 28)
                outs.append(false);
            else if (i == 23)
                outs.append(hint);
            else
                outs.append(QString());
        }
        return reply(false, outs);
    };
    const qint64 now = monotonicMs();
    const QString peerKey = QStringLiteral("peer:") + req.peer;
    const QString accountKey = QStringLiteral("shop:") + name.toLower();
    if (const QString wait = throttled(*cloudAccounts, *cloudPeers, accountKey, req.peer, peerKey, now); !wait.isEmpty())
        return refuse(wait);
    try {
        auto db = controlDb();
        try {
            forgetUnfinishedSignUps(*db);
        } catch (const SqlError &) {
        }
        const Account a = findAccount(*db, name);
        // An address that has not logged in to the account before hears the outcome only after
        // the account-wide delay, right or wrong.
        const int hold = int(cloudAccounts->begin(accountKey, req.peer, now));
        if (!passwordMatches(a, pwd)) {
            cloudAccounts->failed(accountKey, req.peer, now);
            cloudPeers->failed(peerKey, now);
            RpcReply r = refuse(QStringLiteral("商铺名称或超级密码错误！"));
            r.holdMs = hold;
            return r;
        }
        cloudAccounts->succeeded(accountKey, req.peer, now);
        // A new shop that logs in weighs less in the hour's sign-ups (a full disk changes nothing).
        try {
            db->exec(QStringLiteral("update signup_hour set FWORKED=1 where FACCOUNTID=? and FWORKED=0"), {a.id});
        } catch (const SqlError &) {
        }
        const QVariantList srv = db->row(QStringLiteral("select FADDRESS,FPORT from data_server where FID=?"),
                                         {a.serverId});
        const QJsonArray outs{
            a.name,                                                             // 7 OUT_CSNAME
            a.code,                                                             // 8 OUT_CSCODE
            QString::number(a.id),                                              // 9 OUT_CSID
            a.version.isEmpty() ? QStringLiteral("1.1") : a.version,            // 10 OUT_VERSION
            srv.value(0).toString(),                                            // 11 OUT_DBADDRESS
            srv.value(1).toString(),                                            // 12 OUT_DBPORT
            a.dbName,                                                           // 13 OUT_DBNAME
            0,                                                                  // 14
            0,                                                                  // 15
            a.caption.isEmpty() ? a.name : a.caption,                           // 16 OUT_CAPTION
            QString(),                                                          // 17
            a.showHint.isEmpty() ? QStringLiteral("欢迎使用Tavrin！") : a.showHint, // 18 OUT_SHOWHINT
            a.showBottom.isEmpty() ? a.name : a.showBottom,                     // 19 OUT_SHOWBUTTOM
            QStringLiteral("Tavrin"),                                           // 20 OUT_MSGBOXCAPTION
            false,                                                              // 21
            a.advertHint,                                                       // 22 OUT_ADVERTHINT
            QStringLiteral("登录成功"),                                          // 23 OUT_LOGINHINT
            0,                                                                  // 24
            a.superUser,                                                        // 25 OUT_SUPERUSER
            a.sqlType,                                                          // 26 OUT_SQLTYPE
            false,                                                              // 27 OUT_SPECIALFALG
            true,                                                               // 28 OUT_SUCCESS
        };
        RpcReply r = reply(true, outs);
        r.holdMs = hold;
        return r;
    } catch (const SqlError &e) {
        throw dbFailure(e);
    }
}

// The password is never kept in a form that could be mailed back: the "mailed password" and the
// verification code both mail a fresh code that sets a new password in the change window.
RpcReply CloudHost::Impl::controlMailCode(const RpcRequest &req, bool forgotten)
{
    const QString name = req.args.text(0).trimmed();
    const qint64 now = monotonicMs();   // the throttle's; stored times are the wall clock's
    const QString peerKey = QStringLiteral("peer:") + req.peer;
    if (const qint64 wait = mailPeers->wait(peerKey, now))
        return reply(false, {QStringLiteral("邮件请求过于频繁，请%1秒后再试！").arg(wait)});
    mailPeers->failed(peerKey, now);   // every request counts against its address
    try {
        auto db = controlDb();
        const Account a = findAccount(*db, name);
        if (!a.found)
            return reply(false, {QStringLiteral("商铺名称不存在！")});
        if (a.mail.isEmpty())
            return reply(false, {QStringLiteral("该商铺没有登记电子邮件，无法发送邮件！")});
        const qint64 nowSec = QDateTime::currentSecsSinceEpoch();
        db->begin();
        const qint64 sent = db->row(QStringLiteral("select count(*) from mail_sent where FACCOUNTID=? and FTIME>?"),
                                    {a.id, nowSec - 3600})
                                .value(0)
                                .toLongLong();
        if (sent >= options.limits.resetMailsPerHour) {
            db->rollback();
            return reply(false, {QStringLiteral("验证码邮件发送过于频繁（每小时最多%1封），请稍后再试！")
                                     .arg(options.limits.resetMailsPerHour)});
        }
        // A new code replaces the old one; the count of wrong entries stays (code_tries).
        const QString code = newCode();
        const QByteArray mac = signer.mac("mailcode\n" + QByteArray::number(a.id) + '\n' + code.toLatin1());
        db->exec(QStringLiteral("insert into mail_code(FACCOUNTID,FCODEMAC,FEXPIRY,FTRIES) values(?,?,?,0) "
                                "on conflict(FACCOUNTID) do update set FCODEMAC=excluded.FCODEMAC,"
                                "FEXPIRY=excluded.FEXPIRY"),
                 {a.id, mac, nowSec + kCodeLifetime});
        db->exec(QStringLiteral("delete from mail_sent where FTIME<=?"), {nowSec - 3600});
        db->exec(QStringLiteral("insert into mail_sent(FACCOUNTID,FTIME) values(?,?)"), {a.id, nowSec});
        db->commit();
        const QString body = forgotten
            ? QStringLiteral("您好，%1：\n\n为保护您的帐号，系统不保存明文密码，无法将原密码发给您。\n"
                             "请在登录窗口点击右下角的云帐号图标，在「登录Tavi账号」窗口点击超级密码右边的"
                             "“...”按钮（修改超级密码），用下面的验证码设置新密码：\n\n验证码：%2\n\n"
                             "验证码%3分钟内有效。如果不是您本人操作，请忽略本邮件。\n")
                  .arg(a.name, code)
                  .arg(kCodeLifetime / 60)
            : QStringLiteral("您好，%1：\n\n您正在修改Tavrin帐号的超级密码，验证码：%2\n\n"
                             "验证码%3分钟内有效。如果不是您本人操作，请忽略本邮件。\n")
                  .arg(a.name, code)
                  .arg(kCodeLifetime / 60);
        if (!writeMail(options.dataDir, a.mail, forgotten ? QStringLiteral("Tavrin 找回密码") : QStringLiteral("Tavrin 验证码"),
                       body))
            return reply(false, {QStringLiteral("邮件发送失败，请稍后再试！")});
        return reply(true, {QStringLiteral("邮件已发送到您注册时提供的邮箱（%1），请查收。").arg(maskedMail(a.mail))});
    } catch (const SqlError &e) {
        throw dbFailure(e);
    }
}

// Inputs: CSNAME, SYZM, SPWD (new password, cipher hex); out OUT_HINT. An account takes
// codeTries wrong codes per lock-out period, however many codes were mailed.
RpcReply CloudHost::Impl::controlModifyPassword(const RpcRequest &req)
{
    req.args.require(3);
    const QString name = req.args.text(0).trimmed();
    const QString code = req.args.text(1).trimmed();
    const QString pwd = req.args.text(2).trimmed();
    if (!cipherPassword(pwd))
        return reply(false, {QStringLiteral("新密码无效！")});
    const qint64 now = monotonicMs();   // the throttle's; stored times are the wall clock's
    const qint64 nowSec = QDateTime::currentSecsSinceEpoch();
    const QString peerKey = QStringLiteral("peer:") + req.peer;
    if (const qint64 wait = codePeers->wait(peerKey, now))
        return reply(false, {QStringLiteral("验证码尝试过于频繁，请%1秒后再试！").arg(wait)});
    const qint64 lockout = qint64(options.limits.lockoutMinutes) * 60;
    try {
        auto db = controlDb();
        db->begin();
        const Account a = findAccount(*db, name);
        if (!a.found) {
            db->rollback();
            codePeers->failed(peerKey, now);
            return reply(false, {QStringLiteral("商铺名称不存在！")});
        }
        const QVariantList t = db->row(QStringLiteral("select FTRIES,FLASTFAIL from code_tries where FACCOUNTID=?"), {a.id});
        const bool stale = t.isEmpty() || t[1].toLongLong() + lockout <= nowSec;
        const int tries = stale ? 0 : t[0].toInt();
        if (tries >= options.limits.codeTries) {
            db->rollback();
            return reply(false, {QStringLiteral("验证码错误次数过多，请%1分钟后再试！")
                                     .arg((t[1].toLongLong() + lockout - nowSec + 59) / 60)});
        }
        const QVariantList c = db->row(QStringLiteral("select FCODEMAC,FEXPIRY from mail_code where FACCOUNTID=?"), {a.id});
        if (c.isEmpty()) {
            db->rollback();
            return reply(false, {QStringLiteral("验证码无效，请重新获取验证码！")});
        }
        if (c[1].toLongLong() < nowSec) {
            db->exec(QStringLiteral("delete from mail_code where FACCOUNTID=?"), {a.id});
            db->commit();
            return reply(false, {QStringLiteral("验证码已过期，请重新获取验证码！")});
        }
        const QByteArray mac = signer.mac("mailcode\n" + QByteArray::number(a.id) + '\n' + code.toLatin1());
        if (!sameBytes(mac, c[0].toByteArray())) {
            db->exec(QStringLiteral("insert into code_tries(FACCOUNTID,FTRIES,FLASTFAIL) values(?,?,?) on conflict(FACCOUNTID) "
                                    "do update set FTRIES=excluded.FTRIES,FLASTFAIL=excluded.FLASTFAIL"),
                     {a.id, tries + 1, nowSec});
            if (tries + 1 >= options.limits.codeTries)
                db->exec(QStringLiteral("delete from mail_code where FACCOUNTID=?"), {a.id});   // this code is spent
            db->commit();
            codePeers->failed(peerKey, now);
            return reply(false, {QStringLiteral("验证码错误！")});
        }
        const QByteArray salt = randomBytes(16);
        db->exec(QStringLiteral("update account set FPWDSALT=?,FPWDHASH=?,FPWDITER=? where FID=?"),
                 {salt, passwordHash(pwd, salt, kHashIterations), kHashIterations, a.id});
        db->exec(QStringLiteral("delete from mail_code where FACCOUNTID=?"), {a.id});
        db->exec(QStringLiteral("delete from code_tries where FACCOUNTID=?"), {a.id});
        db->commit();
        return reply(true, {QStringLiteral("密码修改成功！")});
    } catch (const SqlError &e) {
        throw dbFailure(e);
    }
}

// Inputs: CSNAME and a Boolean; one row of advert texts, links and pictures.
RpcReply CloudHost::Impl::controlAdvert(const RpcRequest &req)
{
    const QString name = req.args.count() > 0 ? req.args.text(0).trimmed() : QString();
    try {
        auto db = controlDb();
        Stmt st(*db, QStringLiteral("select FVALUE_1,FHyperlink_1,FPHOTO_1,FVALUE_2,FHyperlink_2,FPHOTO_2,"
                                    "FVALUE_150X80,FHyperlink_150X80,FPHOTO_150X80 from advert "
                                    "where FCSNAME in (?,'') order by FCSNAME='' limit 1"),
                {name});
        return writeResult(req, [&](WireWriter &w) { writeResultSet(st.handle(), w); });
    } catch (const SqlError &e) {
        throw dbFailure(e);
    }
}

void CloudHost::Impl::installControl(RpcServer &server)
{
    auto echo = [](const RpcRequest &req) { return reply(req.args.text(0)); };
    server.add(QStringLiteral("EchoString"), echo);
    server.add(QStringLiteral("ReverseString"), [](const RpcRequest &req) {
        QString s = req.args.text(0);
        std::reverse(s.begin(), s.end());
        return reply(s);
    });
    server.add(QStringLiteral("SERVER_GET_SRVLIST"), [this](const RpcRequest &req) { return controlServerList(req); });
    server.add(QStringLiteral("SERVER_SET_REGISTER"), [this](const RpcRequest &req) { return controlRegister(req); });
    server.add(QStringLiteral("SERVER_GET_LOGIN"), [this](const RpcRequest &req) { return controlLogin(req); });
    server.add(QStringLiteral("SERVER_SEND_MAIL_GETPWD"), [this](const RpcRequest &req) { return controlMailCode(req, true); });
    server.add(QStringLiteral("SERVER_SEND_MAIL_YZMCODE"), [this](const RpcRequest &req) { return controlMailCode(req, false); });
    server.add(QStringLiteral("SERVER_MODIFY_YUMPWD"), [this](const RpcRequest &req) { return controlModifyPassword(req); });
    server.add(QStringLiteral("SERVER_GET_ADVER"), [this](const RpcRequest &req) { return controlAdvert(req); });
}

// ---- administration -------------------------------------------------------------------------

bool CloudHost::createAccount(const CloudAccount &acc, QString *error)
{
    if (!d->ensureOpen(error))
        return false;
    if (acc.shopName.trimmed().isEmpty() || acc.passwordHex.trimmed().isEmpty()
        || !DataSetStore::validName(acc.dataSetName)) {
        if (error)
            *error = QStringLiteral("shop name, password and a valid data-set name are required");
        return false;
    }
    try {
        auto db = d->controlDb();
        db->begin();
        const QByteArray salt = randomBytes(16);
        db->exec(QStringLiteral("insert into account(FCSNAME,FCSCODE,FSUPERUSER,FADDRESS,FPHONE,FLINKER,FMAIL,FPWDSALT,"
                                "FPWDHASH,FPWDITER,FDBNAME,FSERVERID,FSQLTYPE) values(?,?,?,?,?,?,?,?,?,?,?,?,1) "
                                "on conflict(FCSNAME) do update set FCSCODE=excluded.FCSCODE,FSUPERUSER=excluded.FSUPERUSER,"
                                "FADDRESS=excluded.FADDRESS,FPHONE=excluded.FPHONE,FLINKER=excluded.FLINKER,"
                                "FMAIL=excluded.FMAIL,FPWDSALT=excluded.FPWDSALT,FPWDHASH=excluded.FPWDHASH,"
                                "FPWDITER=excluded.FPWDITER,FDBNAME=excluded.FDBNAME,FSERVERID=excluded.FSERVERID"),
                 {acc.shopName.trimmed(), acc.shopCode, acc.superUser, acc.address, acc.phone, acc.linker, acc.mail,
                  salt, passwordHash(acc.passwordHex, salt, kHashIterations), kHashIterations, acc.dataSetName,
                  kOwnServer});
        db->exec(QStringLiteral("insert or ignore into data_server(FID,FNAME,FADDRESS,FPORT) values(?,?,?,?)"),
                 {kOwnServer, QStringLiteral("数据服务器1"), d->publicHost(), d->options.dataPort});
        db->commit();
        return true;
    } catch (const SqlError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

bool CloudHost::createAccount(const QString &shopName, const QString &passwordHex, const QString &dataSetName,
                              const QString &mail, QString *error)
{
    CloudAccount a;
    a.shopName = shopName;
    a.passwordHex = passwordHex;
    a.dataSetName = dataSetName;
    a.mail = mail;
    a.superUser = d->options.demoUser;
    return createAccount(a, error);
}

bool CloudHost::accountExists(const QString &shopName) const
{
    if (!d->ensureOpen(nullptr))
        return false;
    try {
        auto db = d->controlDb();
        return findAccount(*db, shopName).found;
    } catch (const SqlError &) {
        return false;
    }
}

QString CloudHost::outboxDir() const { return QDir(d->options.dataDir).filePath(QStringLiteral("outbox")); }

bool CloudHost::ensureDemo(QString *error)
{
    if (!d->ensureOpen(error))
        return false;
    const CloudOptions &o = d->options;
    QString pwdHex;
    try {
        pwdHex = o.cipherKey.isEmpty() ? DesEncryptToHex(o.demoPassword) : DesEncryptToHex(o.demoPassword, o.cipherKey);
    } catch (const DesError &e) {
        if (error)
            *error = e.text();
        return false;
    }
    // The account first: a data set never stands without its account (the start refuses that).
    const QString dataSet = o.demoShop;
    if (!accountExists(o.demoShop)) {
        CloudAccount a;
        a.shopName = o.demoShop;
        a.shopCode = QStringLiteral("Z_DEMO_ACCOUNT");   // the main window shows its demo strip for this code
        a.passwordHex = pwdHex;
        a.dataSetName = dataSet;
        a.superUser = o.demoUser;
        a.mail = QStringLiteral("demo@localhost");
        if (!createAccount(a, error))
            return false;
    }
    return d->store.exists(dataSet)
        || createDataSet(dataSet, o.demoUser, pwdHex, QStringLiteral("Tavrin演示商铺"), QString(),
                         QStringLiteral("demo@localhost"), error);
}

bool CloudHost::setAdvert(const QString &shopName, const Advert &ad, QString *error)
{
    if (!d->ensureOpen(error))
        return false;
    try {
        auto db = d->controlDb();
        db->exec(QStringLiteral("insert or replace into advert(FCSNAME,FVALUE_1,FHyperlink_1,FPHOTO_1,FVALUE_2,FHyperlink_2,"
                                "FPHOTO_2,FVALUE_150X80,FHyperlink_150X80,FPHOTO_150X80) values(?,?,?,?,?,?,?,?,?,?)"),
                 {shopName.trimmed(), ad.text[0], ad.link[0], ad.picture[0], ad.text[1], ad.link[1], ad.picture[1],
                  ad.text[2], ad.link[2], ad.picture[2]});
        return true;
    } catch (const SqlError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

} // namespace tavrin::cloud
