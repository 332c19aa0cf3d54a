#pragma once
// The ledger of what a cloud server shares among shops. Every resource that one shop's work can
// take from another's is listed here once: the settings that bound it, how it is divided (by shop;
// a caller without a session by its address range), and who gives way when it runs short. The
// rule of every row is the same: the shop holding most gives way first, never a shop holding
// nothing, and a shop with nothing running is served.
//
// The rows carry the numbers and the texts the code of that resource uses (marks in percent of its
// limit, the reason told to whoever gives way), so that the policy is read in one place.
#include <QString>

#include <span>

namespace tavrin::cloud {

enum class Resource {
    Workers,         // threads that run calls, and the ceiling of extra ones
    Cores,           // the cores that the calls' SQL runs on
    SqlMemory,       // SQLite's heap: statements, page caches and schemas, idle work sessions' included
    RequestMemory,   // requests being received and decoded
    ReplyMemory,     // replies in flight, and the part that large results are produced in
    Disk,            // data sets, their logs, backups, temporary files, compaction's copy
    Sessions,        // work sessions (pinned connections with their work tables)
    SignUps,         // new shops
    Connections,     // open connections of one address
    Backups,         // a shop's carry-over copies
    LoginThrottle,   // the tables of failed logins (by address and account, by account)
    EndedSessions,   // the sessions ended to make room, kept to tell their next call why
    // --- heavy statements and descriptors ---
    HeavyStatements, // the large blocks of the calls' SQL (values being made, sort lists)
    Descriptors,     // the process's open files (data sets, logs, sockets)
};

struct LedgerRow {
    Resource resource;
    const char *name;          // as the README's limits table names it
    const char *limits;        // the settings (--limit) that bound it
    const char *share;         // one shop's share
    const char *givesWay;      // who gives way when it runs short, first to last
    int markPercent;           // of the limit: from here on the first of givesWay gives way (0: none)
    int tightPercent;          // of the limit: from here on a shop above its share is refused more (0: none)
    const char16_t *reason;    // told to whoever gives way (empty: the resource's own texts)
    // Fixed numbers of the rows that have them (0: none).
    int sliceMs = 0;               // cores: a turn's slice
    int keptPercent = 0;           // cores: the part of the machine's cores kept outside the turns
    long long mostEntries = 0;     // tables kept in memory: their entries at most (the oldest go first)

    // -- Request memory's wait and pace, and the sign-ups' quiet share (0: none) --
    int waitMs = 0;                     // request memory: a large body waits, unread, for room at most this long
    int paceBytesPerSecond = 0;         // request memory: a large body's bytes come at least this fast...
    int paceGraceMs = 0;                // ...counted from this long after its first byte
    const char16_t *waitReason = u"";   // request memory: told (503) to a body of a shop within its share that waited past waitMs
    const char16_t *paceReason = u"";   // request memory: told (408) to a body behind its pace
    int quietPercent = 0;               // sign-ups: the part of the hour's bound kept for quiet wide ranges
    int quietSpacingSeconds = 0;        // sign-ups: one sign-up of that part at most per this long
    // -- end of request memory and sign-ups --
    // --- heavy statements, the disk and descriptors (0: none) ---
    long long bytes = 0;           // heavy statements: what one call's large blocks may hold at once
    int markDivisor = 0;           // heavy statements: past bytes / this a call needs a heavy turn
    int poolDivisor = 0;           // heavy statements: turns are as many calls at `bytes` as fit in
                                   // sql-memory-mb / this (one at least)
    int waitSeconds = 0;           // heavy statements: a call waits this long for a turn
    const char16_t *overReason = u"";   // told a call that needs more than its bound alone
    // The disk: floors of the free space in 64ths of disk-reserve-mb. Growth of all shops stops at
    // smallFloor64 (raised by giveWay times what a shop took under the reserve), new data sets
    // (sign-ups) at signUps64; the shops that took under the "holding little" mark there go on, each
    // down to a floor between firstRows64 (holding what such shops hold on average or more, while
    // what they took together stays within the room between smallFloor64 and firstRows64) and
    // equalPart64 (holding nothing) by what it holds; deletes and compaction go on down to hardFloor64, and nothing grows under it.
    int smallFloor64 = 0;
    int signUps64 = 0;
    int firstRows64 = 0;
    int equalPart64 = 0;
    int hardFloor64 = 0;
    int giveWay = 0;
    long long nothingMark = 0;     // bytes: a shop that took less under the reserve holds little
    const char16_t *fullReason = u"";   // told past the hard floor (deletes stop too)
    // Descriptors: the part of the open-files limit (percent, at least leastFree) that work
    // sessions and idle pooled connections leave free.
    int freePercent = 0;
    long long leastFree = 0;
};

// All rows, in the order of the README.
std::span<const LedgerRow> ledger();
const LedgerRow &ledgerRow(Resource r);
// A row's reason as text.
QString ledgerReason(Resource r);

} // namespace tavrin::cloud
