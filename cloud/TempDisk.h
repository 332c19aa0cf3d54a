#pragma once
// Temporary disk of the client's SQL. SQLite writes temporary files for large sorts, temporary
// B-trees (DISTINCT, GROUP BY, IN lists, materialized views), statement journals and the TEMP
// database of a connection (the work tables' rows). On the data-set connections that run the
// client's SQL (their VFS is vfsName()) each of those files is charged as it grows:
// - to the call that grows it: one call holds at most callBytes;
// - to the shop it was opened for (its calls and work sessions together): at most shopBytes;
// - against the disk: no temporary file grows while the free space of the disk holding the
//   temporary folder would fall under reserveBytes, so the data sets' own writes (their journals)
//   and other shops' logins go on when the disk is nearly full.
// A write past a bound fails with SQLITE_FULL; lastRefusal() tells the calling thread why, in
// words for the user. A file gives its bytes back as it shrinks or closes (temporary files are
// deleted when closed).
//
// The write-ahead logs of the data sets are watched on the same connections: what a call's
// uncommitted changes make one grow is bounded per call (CallScope::setLogAllowance, the shop's
// quota) and stops where the disk's free space would fall under the floor of all shops' small
// growth, so that one statement cannot fill the disk before its growth is checked at its commit; a
// call that grew them by kSmallGrowth at most, or that only deletes, goes on down to the hard
// floor: deletes never stop while the disk is above it.
//
// Small growth (a write's commit of a few rows: takeSmall) goes on under the reserve, down to one
// floor for all shops together (the ledger's disk row gives the floors, in parts of the reserve:
// half of it by default). The room between the reserve and that floor is divided by what each shop
// took of it: a shop stops where the free space would fall under that floor plus giveWay times
// what it took there (smallFloor). So the shop holding most of the room gives way first, no shop
// spends what is left, and however many shops fill one after another, together they stop at that
// floor. New data sets (holdNewDataSet) stop at the sign-ups' floor, a little lower (three eighths
// of the reserve), their room held from the sign-up. Past the floor of all shops only shops that
// took under the ledger's "holding little" mark there go on, each down to a floor between the first
// rows' (a quarter of the reserve) and the equal part's by what it holds beside what they hold on
// average: one holding the average or more stops at the first rows' floor (and once what all of them
// took passes the room between the floor of all shops and that one, at its own floor), one holding
// nothing at the equal part's (shopFloor). So however many such shops write, what they take is bounded as a
// sum, and a shop holding less than they do writes its next rows while they go on, above the hard
// floor. Under those floors only deletes and compaction grow the disk, down to the
// hard floor; a compaction gives its shop back what it took (compacted). What the shop's log gives
// back (emptied after a checkpoint has written its pages, already charged, into the data set) is
// the other shops' room: the shop's own small growth sees the free space less that. A refusal
// reads the free space again first, so room freed a moment ago lifts it.
//
// What each shop took under the reserve (and what its log gave back) is kept in the data folder,
// the temporary folder's parent (kAccountFile, mode 0600, replaced whole on each change), so that a
// restart does not hand the room out again; it is cleared once the free space is above the
// reserve again.
#include <QString>

#include <functional>
#include <memory>

namespace tavrin::cloud {

// What the files under dir and its subfolders hold (hidden ones too).
qint64 filesBytes(const QString &dir);

struct LedgerRow;
// One of the disk's floors (a part of the ledger's disk row, in 64ths) of a reserve of reserveBytes.
qint64 diskFloor(qint64 reserveBytes, int LedgerRow::*part);

class TempDisk {
public:
    // A write of a few rows: near the disk's reserve it still goes through.
    static constexpr qint64 kSmallGrowth = 1LL << 20;
    // The account of the room under the reserve, in the data folder.
    static constexpr const char *kAccountFile = "disk-account.json";

    struct Limits {
        qint64 callBytes = 256LL << 20;
        qint64 shopBytes = 256LL << 20;
        qint64 reserveBytes = 512LL << 20;
        // The disk the data folder (the temporary folder's parent) may take in all: its free space
        // is then what the folder and the temporary files leave of it, when that is less than the
        // disk's own; 0: the whole disk.
        qint64 diskBytes = 0;
    };

    // Temporary files go into dir (made when missing, owner only).
    TempDisk(const QString &dir, Limits limits);
    ~TempDisk();
    TempDisk(const TempDisk &) = delete;
    TempDisk &operator=(const TempDisk &) = delete;

    void setLimits(Limits limits);
    Limits limits() const;
    QString dir() const;
    // The SQLite VFS of the connections that run the client's SQL, whose temporary files are
    // charged (registered once per process, on first use; files opened outside a CallScope are the
    // system VFS's own, uncharged).
    static const char *vfsName();

    // While it lives, the temporary files that the calling thread's statements open are the
    // shop's, and what they grow is this call's.
    class CallScope {
    public:
        CallScope(TempDisk &disk, const QString &shop);
        ~CallScope();
        CallScope(const CallScope &) = delete;
        CallScope &operator=(const CallScope &) = delete;
        qint64 bytes() const;   // what the call's files hold now
        // The call may hold this many bytes of temporary files, where it is more than the call's
        // and shop's limits (compacting a data set copies it whole).
        void setTempAllowance(qint64 bytes);
        // The growth of a data set's write-ahead log the call may cause; below 0: unbounded.
        void setLogAllowance(qint64 bytes);
        qint64 logGrowth() const;   // what the call grew the logs by
        // The free space the call's files and log growth leave, in place of the reserve's rules
        // (compacting, which gives back more than it takes, may go under the reserve).
        void setDiskFloor(qint64 bytes);
        // The call only deletes: its log may grow down to the hard floor, whatever its size.
        void setFreeing(bool freeing);

    private:
        friend struct TempDiskVfs;
        struct State;
        std::unique_ptr<State> m_state;
        CallScope *m_previous;
    };

    qint64 shopBytes(const QString &shop) const;   // held now by the shop's files
    qint64 heldBytes() const;                      // held by all
    // Why the calling thread's last temporary write was refused; empty when none was (since the
    // last clearRefusal()).
    static QString lastRefusal();
    static void clearRefusal();
    // The free bytes of the disk holding dir(), as the bound reads them (tests put their own: a
    // small simulated disk).
    void setFreeSpaceProbe(std::function<qint64()> probe);
    // The free bytes as last read (read again when old), less what was taken since; -1: unknown.
    qint64 freeBytes();
    // Takes grow bytes of the free space when at least floorBytes stay free after them (or the
    // free space is unknown); false, taking nothing, when not.
    bool take(qint64 grow, qint64 floorBytes);
    // Bytes taken for a file being written outside the charged files (a backup's copy): they stay
    // taken while the result lives, whatever the free space read again meanwhile says (it sees
    // only what is written so far).
    std::shared_ptr<void> hold(qint64 bytes);
    // A write committed dataFile at bytes: until a checkpoint has written its pages from the log
    // into the file, the free space read is taken as less by what the file still has to grow.
    void committed(const QString &dataFile, qint64 bytes);
    // Takes the small growth of a shop: above the reserve as take() does, under it down to the
    // shop's floor (see above); false, taking nothing, when not.
    bool takeSmall(const QString &shop, qint64 grow);
    // Holds room for a new data set of bytes while the result lives (its file, once made, is in the
    // free space read): when at least floorBytes stay free after it, or the disk stays above the
    // reserve; null, holding nothing, when not.
    std::shared_ptr<void> holdNewDataSet(qint64 bytes, qint64 floorBytes);
    // A compaction gave bytes of the shop's data set back: what it took under the reserve shrinks
    // by as much.
    void compacted(const QString &shop, qint64 bytes);
    // The free space a shop's small growth must leave now: the floor of all shops plus the ledger's
    // giveWay times what the shop took under the reserve, at most the reserve.
    qint64 smallFloor(const QString &shop) const;
    // What the shop took under the reserve, as the account holds it.
    qint64 takenUnderReserve(const QString &shop) const;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace tavrin::cloud
