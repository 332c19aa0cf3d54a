#include "TempDisk.h"

#include "Ledger.h"
#include "Throttle.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tavrin::cloud {

namespace {

// Bytes held, shared by the files that charge them.
struct Use {
    std::atomic<qint64> bytes{0};
    QString shop;
};

thread_local QString t_refusal;

// The free space of the disk is looked at again after this much growth or this long.
constexpr qint64 kProbeEveryBytes = 1LL << 20;
constexpr qint64 kProbeEveryMs = 200;
// A refusal reads it again first (so room freed a moment ago lifts it), under disk-mb at most this often.
constexpr qint64 kProbeAgainMs = 20;

QString megabytes(qint64 bytes) { return QString::number(bytes >> 20); }

const char kVfsName[] = "tavrin-temp";

} // namespace

qint64 diskFloor(qint64 reserveBytes, int LedgerRow::*part)
{
    return reserveBytes * (ledgerRow(Resource::Disk).*part) / 64;
}

namespace {

} // namespace

struct TempDisk::Impl {
    QString dir;
    QByteArray dirBytes;   // dir, encoded for the system
    mutable std::mutex lock;
    Limits limits;
    std::map<QString, std::weak_ptr<Use>> shops;
    std::function<qint64()> probe;
    std::atomic<qint64> held{0};
    std::atomic<qint64> pending{0};   // taken for files still being written (hold())
    // What each shop's growth took while the free space was under the reserve (cleared once the
    // free space is above it again): the more a shop took there, the sooner it gives way.
    std::map<QString, qint64> underReserve;
    // What the logs of those shops gave back since (truncated after a checkpoint, or as their
    // last connection closed). Their commits were charged as the pages they add to the data set,
    // which the checkpoints then write into it: the room a log gives back is the other shops',
    // not a fresh allowance for the shop that filled the disk.
    std::map<QString, qint64> logBack;
    // The account above in the data folder: changes counted, the last count written.
    QByteArray accountPath;
    std::mutex saveLock;
    quint64 accountVersion = 0;
    quint64 savedVersion = 0;
    // The size each data set (by file) had at its last commit: pages committed into its log that
    // a checkpoint has yet to write into it are taken of the free space read.
    std::map<QByteArray, qint64> committed;
    // The free space last read, less what grew since, and when it was read.
    qint64 freeBytes = -1;
    qint64 grownSinceProbe = 0;
    qint64 probedAtMs = 0;

    std::shared_ptr<Use> shopUse(const QString &shop)
    {
        std::lock_guard<std::mutex> g(lock);
        std::shared_ptr<Use> use = shops[shop].lock();
        if (!use) {
            use = std::make_shared<Use>();
            use->shop = shop;
            shops[shop] = use;
        }
        for (auto it = shops.begin(); it != shops.end();)
            it = it->second.expired() ? shops.erase(it) : std::next(it);
        return use;
    }

    qint64 systemFreeBytes() const
    {
        struct statvfs st {};
        if (dirBytes.isEmpty() || ::statvfs(dirBytes.constData(), &st) != 0)
            return -1;   // unknown: not bounded
        const qint64 free = qint64(st.f_bavail) * qint64(st.f_frsize);
        if (limits.diskBytes <= 0)
            return free;
        // What the data folder holds, and the temporary files (deleted as they open).
        const qint64 used = held.load() + filesBytes(QFileInfo(dir).path());
        return std::min(free, limits.diskBytes - used);
    }

    // Reads the free space again when it is old, or when force says so and reading it is cheap or
    // it was read more than kProbeAgainMs ago (under lock); true when it was read.
    bool refreshFree(bool force = false)
    {
        const qint64 now = monotonicMs();
        // Under disk-mb the look walks the data folder: by time only, growth is taken meanwhile.
        const bool cheap = probe || limits.diskBytes <= 0;
        const bool grown = grownSinceProbe >= kProbeEveryBytes && cheap;
        const bool again = force && (cheap || now - probedAtMs >= kProbeAgainMs);
        if (!(freeBytes < 0 || grown || again || now - probedAtMs >= kProbeEveryMs))
            return false;
        freeBytes = probe ? probe() : systemFreeBytes();
        if (freeBytes >= 0)
            freeBytes -= pending.load() + checkpointGrowth();
        grownSinceProbe = 0;
        probedAtMs = now;
        qint64 back = 0;
        for (const auto &[shop, bytes] : logBack)
            back += bytes;
        if ((freeBytes < 0 || freeBytes - back >= limits.reserveBytes) && !(underReserve.empty() && logBack.empty())) {
            underReserve.clear();
            logBack.clear();
            ++accountVersion;
        }
        return true;
    }

    // What the checkpoints will add to the data sets' files (under lock).
    qint64 checkpointGrowth()
    {
        qint64 grow = 0;
        for (auto it = committed.begin(); it != committed.end();) {
            struct stat st {};
            const qint64 ahead = ::stat(it->first.constData(), &st) == 0 ? it->second - qint64(st.st_size) : 0;
            grow += std::max<qint64>(ahead, 0);
            it = ahead > 0 ? std::next(it) : committed.erase(it);
        }
        return grow;
    }

    // What the shop took under the reserve (under lock).
    qint64 taken(const QString &shop) const
    {
        const auto it = underReserve.find(shop);
        return it == underReserve.end() ? 0 : it->second;
    }

    // The free space a shop's small growth must leave under the reserve (under lock): one floor for
    // all, raised by what the shop took, at most the reserve.
    qint64 smallFloor(const QString &shop) const
    {
        const qint64 reserve = limits.reserveBytes;
        return std::min(reserve, diskFloor(reserve, &LedgerRow::smallFloor64) + ledgerRow(Resource::Disk).giveWay * taken(shop));
    }

    // The room under the floor of all shops that the shops holding little share (under lock).
    qint64 littleRoom() const
    {
        const qint64 reserve = limits.reserveBytes;
        return diskFloor(reserve, &LedgerRow::smallFloor64) - diskFloor(reserve, &LedgerRow::firstRows64);
    }

    // The free space the small growth (grow) of a shop must leave under the reserve (under lock):
    // its own floor; for a shop that took under the "holding little" mark there, a floor between the
    // first rows' and the equal part's by what it holds beside what such shops hold on average: the
    // first rows' floor for one holding the average or more, lower the less it holds, the equal
    // part's for one holding nothing; and once what they took together passes littleRoom(), one
    // holding the average or more has only its own floor. So shops that write a little as fast as allowed, each coming
    // to hold about what the others hold, stop together near the first rows' floor (what they take
    // is bounded as a sum), and the next rows of a shop holding less than they do (or nothing) go on
    // below them, above the hard floor.
    qint64 shopFloor(const QString &shop, qint64 grow) const
    {
        const qint64 own = smallFloor(shop);
        const qint64 took = taken(shop);
        const qint64 mark = ledgerRow(Resource::Disk).nothingMark;
        if (took + grow >= mark)
            return own;
        qint64 sum = 0, shops = took == 0 ? 1 : 0;
        for (const auto &[other, bytes] : underReserve)
            if (bytes < mark) {
                sum += bytes;
                ++shops;
            }
        const qint64 reserve = limits.reserveBytes;
        const qint64 first = diskFloor(reserve, &LedgerRow::firstRows64);
        const qint64 equal = diskFloor(reserve, &LedgerRow::equalPart64);
        // What they hold on average before this write (at least the write itself).
        const qint64 average = std::max<qint64>(sum / shops, grow);
        // Their sum past its room: one holding the average or more gives way.
        if (sum + grow > littleRoom() && took + grow >= average)
            return own;
        const qint64 graded = equal + (first - equal) * std::min(took + grow, average) / std::max<qint64>(average, 1);
        return std::min(own, graded);
    }

    // Small growth of a shop: above the reserve as any growth, under it down to the shop's floor
    // (shopFloor). A refusal reads the free space again first.
    bool smallAllows(const QString &shop, qint64 grow)
    {
        bool allowed = true;
        {
            std::lock_guard<std::mutex> g(lock);
            bool read = refreshFree();
            while (freeBytes >= 0) {
                const auto own = logBack.find(shop);
                const qint64 left = freeBytes - grow - (own == logBack.end() ? 0 : own->second);
                allowed = left >= limits.reserveBytes || left >= shopFloor(shop, grow);
                if (allowed || read || !(read = refreshFree(true)))
                    break;
            }
            if (allowed && freeBytes >= 0) {
                const auto own = logBack.find(shop);
                if (freeBytes - grow - (own == logBack.end() ? 0 : own->second) < limits.reserveBytes) {
                    underReserve[shop] += grow;
                    ++accountVersion;
                }
                freeBytes -= grow;
                grownSinceProbe += grow;
            }
        }
        saveAccount();   // when it changed (taken now, or cleared as the free space was read)
        return allowed;
    }

    // A compaction gave the shop's data set bytes back: what it took under the reserve shrinks by
    // as much, so a shop that deletes and compacts writes again.
    void compacted(const QString &shop, qint64 bytes)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            const auto it = underReserve.find(shop);
            if (it == underReserve.end() || bytes <= 0)
                return;
            it->second -= std::min(it->second, bytes);
            if (it->second == 0)
                underReserve.erase(it);
            logBack.erase(shop);
            freeBytes = -1;   // read again
            ++accountVersion;
        }
        saveAccount();
    }

    // Room for a new data set of grow bytes, held until the result goes: while at least floor
    // bytes stay free (or the disk is above its reserve), else null. A refusal reads the free
    // space again first.
    std::shared_ptr<void> holdNew(const std::shared_ptr<Impl> &self, qint64 grow, qint64 floor)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            bool read = refreshFree();
            while (freeBytes >= 0 && freeBytes - grow < std::min(floor, limits.reserveBytes)) {
                if (read || !(read = refreshFree(true)))
                    return nullptr;
            }
            if (freeBytes >= 0)
                freeBytes -= grow;
            pending += grow;
        }
        return std::shared_ptr<void>(self.get(), [self, grow](void *) { self->pending -= grow; });
    }

    // A log of the shop gave back bytes.
    void logGaveBack(const QString &shop, qint64 bytes)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            if (!underReserve.count(shop))
                return;
            logBack[shop] += bytes;
            ++accountVersion;
        }
        saveAccount();
    }

    // Writes the account when it changed since last written: a new file (owner only) renamed over
    // the old one, so a reader finds the old account or the new one whole.
    void saveAccount()
    {
        if (accountPath.isEmpty())
            return;
        {
            std::lock_guard<std::mutex> g(lock);
            if (accountVersion == savedVersion)
                return;
        }
        std::lock_guard<std::mutex> saving(saveLock);
        QJsonObject under, back;
        quint64 version = 0;
        {
            std::lock_guard<std::mutex> g(lock);
            if (accountVersion == savedVersion)
                return;
            version = accountVersion;
            for (const auto &[shop, bytes] : underReserve)
                under.insert(shop, double(bytes));
            for (const auto &[shop, bytes] : logBack)
                back.insert(shop, double(bytes));
        }
        const QByteArray text =
            QJsonDocument(QJsonObject{{QStringLiteral("underReserve"), under}, {QStringLiteral("logBack"), back}})
                .toJson(QJsonDocument::Compact);
        const QByteArray next = accountPath + ".new";
        const int fd = ::open(next.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Not synced: what it guards against is a restart of the program, and a small write under
        // the reserve should not wait for the disk.
        bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0
               && ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
        if (fd >= 0)
            ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(next.constData(), accountPath.constData()) == 0;
        if (!ok) {
            const int error = errno;
            ::unlink(next.constData());
            qWarning("the disk's account %s was not written: %s", accountPath.constData(), std::strerror(error));
            return;
        }
        std::lock_guard<std::mutex> g(lock);
        savedVersion = std::max(savedVersion, version);
    }

    // Reads the account a previous run left (before any use).
    void loadAccount()
    {
        QFile f(QFile::decodeName(accountPath));
        if (!f.open(QIODevice::ReadOnly))
            return;
        const QJsonObject o = QJsonDocument::fromJson(f.read(1 << 20)).object();
        auto read = [](const QJsonObject &from, std::map<QString, qint64> &into) {
            for (auto it = from.begin(); it != from.end(); ++it)
                if (const qint64 bytes = qint64(it.value().toDouble()); bytes > 0)
                    into[it.key()] = bytes;
        };
        read(o.value(QStringLiteral("underReserve")).toObject(), underReserve);
        read(o.value(QStringLiteral("logBack")).toObject(), logBack);
    }

    // Whether grow more bytes may be written with at least floor bytes left free; takes them from
    // the free space.
    bool diskAllows(qint64 grow, qint64 floor)
    {
        std::lock_guard<std::mutex> g(lock);
        const bool read = refreshFree();
        if (freeBytes >= 0 && freeBytes - grow < floor && !read)
            refreshFree(true);   // a refusal reads the free space again first
        if (freeBytes < 0)
            return true;
        if (freeBytes - grow < floor)
            return false;
        freeBytes -= grow;
        grownSinceProbe += grow;
        return true;
    }

    Limits currentLimits() const
    {
        std::lock_guard<std::mutex> g(lock);
        return limits;
    }
};

struct TempDisk::CallScope::State {
    std::shared_ptr<TempDisk::Impl> disk;
    std::shared_ptr<Use> shop;
    std::shared_ptr<Use> call = std::make_shared<Use>();
    qint64 tempAllowance = 0;    // temporary bytes allowed beyond the limits (CallScope::setTempAllowance)
    qint64 logAllowance = -1;    // growth of the write-ahead logs allowed; below 0: unbounded
    qint64 logGrown = 0;
    qint64 diskFloor = -1;       // free space the call's files leave; below 0: the reserve's rules
    bool freeing = false;        // the call only deletes: its log grows down to the hard floor
};

namespace {
thread_local TempDisk::CallScope *t_scope = nullptr;
} // namespace

// The VFS: the system's own, with the temporary files of a call wrapped so that their growth is
// charged. Other files (the data set, its journal and WAL) are the system VFS's files as they are.
struct TempDiskVfs {
    struct File {
        sqlite3_file base;                     // pMethods: kMethods
        bool log = false;                      // a data set's write-ahead log, not a temporary file
        std::shared_ptr<TempDisk::Impl> logDisk;   // a log's: the disk and shop of the calls writing it
        QString logShop;
        std::shared_ptr<TempDisk::Impl> disk;
        std::shared_ptr<Use> shop;
        std::shared_ptr<Use> call;             // the call that grew it last
        qint64 callBytes = 0;                  // of its bytes, those charged to that call
        qint64 size = 0;                       // bytes charged (the end of what was written)
        char name[512];                        // its path, which SQLite keeps using until it closes
        sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(this) + kRealOffset); }
    };
    static constexpr size_t kRealOffset = (sizeof(File) + 15) / 16 * 16;

    static sqlite3_vfs *system() { return sqlite3_vfs_find(nullptr); }
    static File *file(sqlite3_file *f) { return reinterpret_cast<File *>(f); }

    static TempDisk::CallScope::State *scope() { return t_scope ? t_scope->m_state.get() : nullptr; }

    // Charges grow more bytes of the file; false with the reason when a bound refuses them.
    static bool charge(File &f, qint64 grow)
    {
        if (!f.disk)
            return true;
        const TempDisk::Limits l = f.disk->currentLimits();
        TempDisk::CallScope::State *s = scope();
        if (s && s->disk == f.disk && f.call != s->call) {
            f.call = s->call;
            f.callBytes = 0;
        }
        const bool current = s && f.call == s->call;
        const qint64 allowance = current ? s->tempAllowance : 0;
        if (current && f.call->bytes.load() + grow > std::max(l.callBytes, allowance)) {
            t_refusal = QStringLiteral("查询所需的临时磁盘超过%1 MB（temp-mb），已停止，请缩小查询范围")
                            .arg(megabytes(std::max(l.callBytes, allowance)));
            return false;
        }
        if (f.shop && f.shop->bytes.load() + grow > std::max(l.shopBytes, allowance)) {
            t_refusal = QStringLiteral("本店同时使用的临时磁盘超过%1 MB（temp-mb），已停止，请稍后再试或缩小查询范围")
                            .arg(megabytes(std::max(l.shopBytes, allowance)));
            return false;
        }
        const qint64 floor = current && s->diskFloor >= 0 ? s->diskFloor : l.reserveBytes;
        if (!f.disk->diskAllows(grow, floor)) {
            t_refusal = QStringLiteral("服务器磁盘空间将满，临时文件不再增长，请稍后再试或缩小查询范围");
            return false;
        }
        if (current) {
            f.call->bytes += grow;
            f.callBytes += grow;
        }
        if (f.shop)
            f.shop->bytes += grow;
        f.disk->held += grow;
        f.size += grow;
        return true;
    }

    // Growth of a data set's write-ahead log by the calling thread's call: within the call's
    // allowance, and leaving the floor of all shops' small growth free, or the shop's own floor for
    // a call that grew it little (the floor its commit will be asked about: a write that will be
    // refused leaves nothing in the log), or the hard floor for a call that only deletes.
    static bool chargeLog(qint64 grow)
    {
        TempDisk::CallScope::State *s = scope();
        if (!s)
            return true;
        if (s->logAllowance >= 0 && s->logGrown + grow > s->logAllowance) {
            t_refusal = QStringLiteral("本次写入所需的空间超过本店的空间上限（shop-mb），已停止；请删除不用的数据后整理数据库");
            return false;
        }
        const qint64 reserve = s->disk->currentLimits().reserveBytes;
        const qint64 hard = diskFloor(reserve, &LedgerRow::hardFloor64);
        qint64 floor = s->diskFloor >= 0 ? s->diskFloor : s->freeing ? hard : diskFloor(reserve, &LedgerRow::smallFloor64);
        if (s->diskFloor < 0 && !s->freeing && s->logGrown + grow <= TempDisk::kSmallGrowth && s->shop) {
            // A few rows: the floor their commit must leave (so a write that will be refused
            // leaves no pages in the log), never under the first rows' floor.
            std::lock_guard<std::mutex> g(s->disk->lock);
            floor = s->disk->shopFloor(s->shop->shop, s->logGrown + grow);
        }
        if (!s->disk->diskAllows(grow, floor)) {
            t_refusal = floor == hard ? QString::fromUtf16(ledgerRow(Resource::Disk).fullReason) : ledgerReason(Resource::Disk);
            return false;
        }
        s->logGrown += grow;
        return true;
    }

    // Gives back the bytes of the file beyond newSize.
    static void shrink(File &f, qint64 newSize)
    {
        if (newSize >= f.size)
            return;
        const qint64 back = f.size - newSize;
        const qint64 fromCall = std::min(back, f.callBytes);
        if (f.call && fromCall > 0) {
            f.call->bytes -= fromCall;
            f.callBytes -= fromCall;
        }
        if (f.shop)
            f.shop->bytes -= back;
        if (f.disk)
            f.disk->held -= back;
        f.size = newSize;
    }

    static int xClose(sqlite3_file *p)
    {
        File &f = *file(p);
        sqlite3_file *r = f.real();
        const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
        shrink(f, 0);
        f.~File();
        return rc;
    }
    static int xRead(sqlite3_file *p, void *buf, int amt, sqlite3_int64 off)
    {
        sqlite3_file *r = file(p)->real();
        return r->pMethods->xRead(r, buf, amt, off);
    }
    static int xWrite(sqlite3_file *p, const void *buf, int amt, sqlite3_int64 off)
    {
        File &f = *file(p);
        sqlite3_file *r = f.real();
        const qint64 end = qint64(off) + amt;
        if (f.log) {
            ownLog(f);
            if (end > f.size) {
                // Other connections grow the same log: its size is read again before growth counts.
                sqlite3_int64 now = 0;
                if (r->pMethods->xFileSize(r, &now) == SQLITE_OK && now > f.size)
                    f.size = now;
                if (end > f.size && !chargeLog(end - f.size))
                    return SQLITE_FULL;
            }
            const int rc = r->pMethods->xWrite(r, buf, amt, off);
            if (rc == SQLITE_OK && end > f.size)
                f.size = end;
            return rc;
        }
        const qint64 grow = end - f.size;
        if (grow > 0 && !charge(f, grow))
            return SQLITE_FULL;
        const int rc = r->pMethods->xWrite(r, buf, amt, off);
        if (rc != SQLITE_OK && grow > 0)
            shrink(f, end - grow);
        return rc;
    }
    // A log is the shop's whose calls write it (a data set's connections are all its shop's).
    static void ownLog(File &f)
    {
        if (TempDisk::CallScope::State *s = scope(); s && s->shop && f.logDisk != s->disk) {
            f.logDisk = s->disk;
            f.logShop = s->shop->shop;
            if (f.name[0]) {
                std::lock_guard<std::mutex> g(logsLock());
                logs()[QByteArray(f.name)] = {f.logDisk, f.logShop};
            }
        }
    }
    // The logs by path, with the disk and shop of the calls that wrote them: a log emptied or
    // deleted as its data set's last connection closes gives back its bytes as a truncation in a
    // call does, also while the server stops (its pooled connections close after the disk's owner
    // is gone: the entry keeps the account).
    struct LogOwner {
        std::shared_ptr<TempDisk::Impl> disk;
        QString shop;
    };
    static std::mutex &logsLock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::map<QByteArray, LogOwner> &logs()
    {
        static std::map<QByteArray, LogOwner> owners;
        return owners;
    }
    static LogOwner ownerOf(const char *path)
    {
        std::lock_guard<std::mutex> g(logsLock());
        const auto it = path[0] ? logs().find(QByteArray(path)) : logs().end();
        return it == logs().end() ? LogOwner{} : it->second;
    }

    static int xTruncate(sqlite3_file *p, sqlite3_int64 size)
    {
        File &f = *file(p);
        sqlite3_file *r = f.real();
        sqlite3_int64 before = 0;
        if (f.log && r->pMethods->xFileSize(r, &before) != SQLITE_OK)
            before = 0;
        const int rc = r->pMethods->xTruncate(r, size);
        // A compaction (a call with a disk floor of its own) empties the log it wrote the data set
        // back through: room it took and gives back in the same call, no other shop's.
        const TempDisk::CallScope::State *s = scope();
        const bool compacting = s && s->diskFloor >= 0;
        if (rc == SQLITE_OK && f.log && before > size && !compacting) {
            // Emptied by a connection that never wrote it (a checkpoint as the server closes): the
            // log is still the shop's whose calls wrote it.
            const LogOwner owner = f.logDisk ? LogOwner{f.logDisk, f.logShop} : ownerOf(f.name);
            if (owner.disk)
                owner.disk->logGaveBack(owner.shop, before - size);
        }
        if (rc == SQLITE_OK && f.log)
            f.size = std::min<qint64>(f.size, size);
        else if (rc == SQLITE_OK)
            shrink(f, size);
        return rc;
    }
    static int xSync(sqlite3_file *p, int flags)
    {
        sqlite3_file *r = file(p)->real();
        return r->pMethods->xSync(r, flags);
    }
    static int xFileSize(sqlite3_file *p, sqlite3_int64 *size)
    {
        sqlite3_file *r = file(p)->real();
        return r->pMethods->xFileSize(r, size);
    }
    static int xLock(sqlite3_file *p, int level)
    {
        sqlite3_file *r = file(p)->real();
        return r->pMethods->xLock(r, level);
    }
    static int xUnlock(sqlite3_file *p, int level)
    {
        sqlite3_file *r = file(p)->real();
        return r->pMethods->xUnlock(r, level);
    }
    static int xCheckReservedLock(sqlite3_file *p, int *out)
    {
        sqlite3_file *r = file(p)->real();
        return r->pMethods->xCheckReservedLock(r, out);
    }
    static int xFileControl(sqlite3_file *p, int op, void *arg)
    {
        sqlite3_file *r = file(p)->real();
        return r->pMethods->xFileControl(r, op, arg);
    }
    static int xSectorSize(sqlite3_file *p)
    {
        sqlite3_file *r = file(p)->real();
        return r->pMethods->xSectorSize(r);
    }
    static int xDeviceCharacteristics(sqlite3_file *p)
    {
        sqlite3_file *r = file(p)->real();
        return r->pMethods->xDeviceCharacteristics(r);
    }

    // Version 1: temporary files are never shared nor mapped, so every write comes through xWrite.
    static constexpr sqlite3_io_methods kMethods = {1,     xClose,     xRead,        xWrite,
                                                    xTruncate, xSync,  xFileSize,    xLock,
                                                    xUnlock,   xCheckReservedLock, xFileControl,
                                                    xSectorSize, xDeviceCharacteristics, nullptr,
                                                    nullptr,   nullptr, nullptr,     nullptr,
                                                    nullptr};

    static bool temporary(int flags)
    {
        return flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL);
    }

    static int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *p, int flags, int *outFlags)
    {
        sqlite3_vfs *sys = system();
        TempDisk::CallScope::State *s = scope();
        if (flags & SQLITE_OPEN_WAL) {
            // A data set's log, watched whatever call later writes it.
            File *f = new (p) File();
            f->base.pMethods = nullptr;
            f->log = true;
            f->name[0] = '\0';
            if (name && std::strlen(name) < sizeof f->name)
                std::strcpy(f->name, name);
            ownLog(*f);
            const int rc = sys->xOpen(sys, name, f->real(), flags, outFlags);
            if (rc != SQLITE_OK) {
                f->~File();
                p->pMethods = nullptr;
                return rc;
            }
            sqlite3_int64 size = 0;
            if (f->real()->pMethods->xFileSize(f->real(), &size) == SQLITE_OK)
                f->size = size;
            f->base.pMethods = &kMethods;
            return SQLITE_OK;
        }
        if (!temporary(flags) || !s)
            return sys->xOpen(sys, name, p, flags, outFlags);   // the system's file, unwrapped
        File *f = new (p) File();
        f->base.pMethods = nullptr;
        f->disk = s->disk;
        f->shop = s->shop;
        f->call = s->call;
        const char *path = name;
        if (!path && !f->disk->dirBytes.isEmpty()) {
            // Named in the temporary folder of the data (the system VFS deletes it as it opens).
            static std::atomic<quint64> counter{0};
            quint64 random = 0;
            sqlite3_randomness(sizeof random, &random);
            const int n = std::snprintf(f->name, sizeof f->name - 2, "%s/tmp-%d-%llu-%016llx", f->disk->dirBytes.constData(),
                                        int(::getpid()), static_cast<unsigned long long>(++counter),
                                        static_cast<unsigned long long>(random));
            if (n > 0 && size_t(n) < sizeof f->name - 2) {
                f->name[n] = f->name[n + 1] = '\0';   // SQLite reads file names as double-zero terminated
                path = f->name;
            }
        }
        const int rc = sys->xOpen(sys, path, f->real(), flags, outFlags);
        if (rc != SQLITE_OK) {
            f->~File();
            p->pMethods = nullptr;
            return rc;
        }
        f->base.pMethods = &kMethods;
        return SQLITE_OK;
    }

    static int xDelete(sqlite3_vfs *, const char *name, int syncDir)
    {
        LogOwner owner;
        {
            std::lock_guard<std::mutex> g(logsLock());
            if (const auto it = name ? logs().find(QByteArray(name)) : logs().end(); it != logs().end()) {
                owner = it->second;
                logs().erase(it);
            }
        }
        struct stat st {};
        const qint64 size = owner.disk && ::stat(name, &st) == 0 ? qint64(st.st_size) : 0;
        const int rc = system()->xDelete(system(), name, syncDir);
        if (rc == SQLITE_OK && size > 0)
            owner.disk->logGaveBack(owner.shop, size);
        return rc;
    }
    static int xAccess(sqlite3_vfs *, const char *name, int flags, int *out)
    {
        return system()->xAccess(system(), name, flags, out);
    }
    static int xFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
    {
        return system()->xFullPathname(system(), name, n, out);
    }
    static void *xDlOpen(sqlite3_vfs *, const char *) { return nullptr; }
    static void xDlError(sqlite3_vfs *, int n, char *msg)
    {
        if (n > 0)
            std::snprintf(msg, size_t(n), "%s", "不允许加载扩展");
    }
    static void (*xDlSym(sqlite3_vfs *, void *, const char *))(void) { return nullptr; }
    static void xDlClose(sqlite3_vfs *, void *) {}
    static int xRandomness(sqlite3_vfs *, int n, char *out) { return system()->xRandomness(system(), n, out); }
    static int xSleep(sqlite3_vfs *, int us) { return system()->xSleep(system(), us); }
    static int xCurrentTime(sqlite3_vfs *, double *t) { return system()->xCurrentTime(system(), t); }
    static int xGetLastError(sqlite3_vfs *, int n, char *out) { return system()->xGetLastError(system(), n, out); }
    static int xCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *t)
    {
        sqlite3_vfs *sys = system();
        if (sys->iVersion >= 2 && sys->xCurrentTimeInt64)
            return sys->xCurrentTimeInt64(sys, t);
        double d = 0;
        const int rc = sys->xCurrentTime(sys, &d);
        *t = sqlite3_int64(d * 86400000.0);
        return rc;
    }

    static void registerOnce()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            static sqlite3_vfs vfs {};
            sqlite3_vfs *sys = system();
            vfs.iVersion = 2;
            vfs.szOsFile = int(kRealOffset) + std::max(sys->szOsFile, 0);
            vfs.mxPathname = sys->mxPathname;
            vfs.zName = kVfsName;
            vfs.xOpen = xOpen;
            vfs.xDelete = xDelete;
            vfs.xAccess = xAccess;
            vfs.xFullPathname = xFullPathname;
            vfs.xDlOpen = xDlOpen;
            vfs.xDlError = xDlError;
            vfs.xDlSym = xDlSym;
            vfs.xDlClose = xDlClose;
            vfs.xRandomness = xRandomness;
            vfs.xSleep = xSleep;
            vfs.xCurrentTime = xCurrentTime;
            vfs.xGetLastError = xGetLastError;
            vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
            sqlite3_vfs_register(&vfs, 0);
        });
    }
};

TempDisk::TempDisk(const QString &dir, Limits limits) : d(std::make_shared<Impl>())
{
    d->limits = limits;
    if (!dir.isEmpty() && QDir().mkpath(dir)) {
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        d->dir = QDir(dir).absolutePath();
        d->dirBytes = QFile::encodeName(d->dir);
        // Files a crash left behind (an open temporary file is deleted already).
        for (const QString &f : QDir(d->dir).entryList({QStringLiteral("tmp-*")}, QDir::Files | QDir::Hidden))
            QFile::remove(QDir(d->dir).filePath(f));
        d->accountPath = QFile::encodeName(QDir(QFileInfo(d->dir).path()).filePath(QLatin1String(kAccountFile)));
        d->loadAccount();
    }
}

TempDisk::~TempDisk() = default;

void TempDisk::setLimits(Limits limits)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->limits = limits;
    d->freeBytes = -1;   // read again under the new bounds
}

TempDisk::Limits TempDisk::limits() const { return d->currentLimits(); }
QString TempDisk::dir() const { return d->dir; }
const char *TempDisk::vfsName()
{
    TempDiskVfs::registerOnce();
    return kVfsName;
}

qint64 filesBytes(const QString &dir)
{
    qint64 bytes = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

qint64 TempDisk::shopBytes(const QString &shop) const
{
    std::lock_guard<std::mutex> g(d->lock);
    const auto it = d->shops.find(shop);
    const std::shared_ptr<Use> use = it == d->shops.end() ? nullptr : it->second.lock();
    return use ? use->bytes.load() : 0;
}

qint64 TempDisk::heldBytes() const { return d->held.load(); }

QString TempDisk::lastRefusal() { return t_refusal; }
void TempDisk::clearRefusal() { t_refusal.clear(); }

void TempDisk::setFreeSpaceProbe(std::function<qint64()> probe)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->probe = std::move(probe);
    d->freeBytes = -1;
}

TempDisk::CallScope::CallScope(TempDisk &disk, const QString &shop)
    : m_state(std::make_unique<State>()), m_previous(t_scope)
{
    m_state->disk = disk.d;
    m_state->shop = disk.d->shopUse(shop);
    t_scope = this;
    t_refusal.clear();
}

TempDisk::CallScope::~CallScope() { t_scope = m_previous; }

qint64 TempDisk::CallScope::bytes() const { return m_state->call->bytes.load(); }
void TempDisk::CallScope::setTempAllowance(qint64 bytes) { m_state->tempAllowance = bytes; }
void TempDisk::CallScope::setLogAllowance(qint64 bytes) { m_state->logAllowance = bytes; }
qint64 TempDisk::CallScope::logGrowth() const { return m_state->logGrown; }
void TempDisk::CallScope::setDiskFloor(qint64 bytes) { m_state->diskFloor = bytes; }
void TempDisk::CallScope::setFreeing(bool freeing) { m_state->freeing = freeing; }

qint64 TempDisk::freeBytes()
{
    std::lock_guard<std::mutex> g(d->lock);
    d->refreshFree();
    return d->freeBytes;
}

bool TempDisk::take(qint64 grow, qint64 floorBytes) { return d->diskAllows(grow, floorBytes); }
void TempDisk::committed(const QString &dataFile, qint64 bytes)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->committed[QFile::encodeName(dataFile)] = bytes;
}

bool TempDisk::takeSmall(const QString &shop, qint64 grow) { return d->smallAllows(shop, grow); }
std::shared_ptr<void> TempDisk::holdNewDataSet(qint64 bytes, qint64 floorBytes) { return d->holdNew(d, bytes, floorBytes); }
void TempDisk::compacted(const QString &shop, qint64 bytes) { d->compacted(shop, bytes); }

qint64 TempDisk::smallFloor(const QString &shop) const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->smallFloor(shop);
}

qint64 TempDisk::takenUnderReserve(const QString &shop) const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->taken(shop);
}

std::shared_ptr<void> TempDisk::hold(qint64 bytes)
{
    d->pending += bytes;
    return std::shared_ptr<void>(nullptr, [disk = d, bytes](void *) { disk->pending -= bytes; });
}

} // namespace tavrin::cloud
