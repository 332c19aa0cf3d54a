/*
 * Holds the process-wide table of ledger rows, one per Resource, and three lookups over it.
 * ledger() hands out the whole table in array order, ledgerRow() finds one row by its Resource,
 * and ledgerReason() turns that row's reason into a QString. The rows are constants in static
 * storage, so every span, reference and text pointer handed out stays valid for the life of the
 * process. Code elsewhere reads its numbers from the table rather than restating them: HttpLimits,
 * for example, takes its default bodyWaitMs, bodyPaceBytesPerSecond and bodyPaceGraceMs from the
 * RequestMemory row (20000 ms, 16 KB/s and 2000 ms).
 */
#include "Ledger.h"

#include <iterator>

namespace tavrin::cloud {

namespace {
// The rows use two forms of aggregate initialization. A positional row fills LedgerRow's members
// in declaration order: resource, name, limits, share, givesWay, markPercent, tightPercent and
// reason, then sliceMs, keptPercent and mostEntries. So the Cores row's trailing 20, 25, 0 means
// sliceMs 20 and keptPercent 25, and LoginThrottle's 0, 0, 200000 sets mostEntries to 200000. A
// designated row must name its members in that same declaration order. Any member a row leaves out
// keeps its default of 0, or u"" for the texts. Each Resource appears once, in the order of the
// enum.
const LedgerRow kRows[] = {
    {Resource::Workers, "worker threads", "workers, shop-share-percent, idle-shop-workers, worker-ceiling",
     "shop-share-percent of the workers; a shop's first and second calls always get one, up to worker-ceiling",
     "the shops asking for most calls wait their turn; past the ceiling their longest-running calls are stopped "
     "with the reason for a shop with nothing running, which never waits", 0, 0, u""},
    {Resource::Cores, "cores", "(the machine's cores)",
     "one turn a core, less keptPercent of the cores (kept for requests and replies), for the calls whose SQL "
     "runs (a step that allocates a long value counts as SQL running): a call in its first slice goes first, "
     "then the shop with fewest calls in the server (waiting for a worker, running or holding a turn), then the "
     "shop that used the least CPU time "
     "at the cores in the last seconds",
     "after each slice of sliceMs, the running call of a shop asking for more (or, as many, that used more) "
     "gives its turn to a waiting call that goes before it; a waiting call in its first slice takes the turn "
     "of a call past its own at that call's next step; a call waiting for a lock or for room holds no turn; "
     "with turns free nobody waits",
     0, 0, u"", 20, 25, 0},
    {Resource::SqlMemory, "SQL memory", "sql-memory-mb, cache-mb",
     "an equal part of sql-memory-mb among the shops holding a 64th of it or more while it is tight; the page caches and schemas of "
     "a shop's idle work sessions count in its part",
     "idle pooled connections close, the shop holding most first (a shop within an equal part keeps its own), "
     "then the idle work sessions of the shop holding most end (oldest first); "
     "past tightPercent a statement of a shop above its part is refused; never a statement of a shop within it",
     60, 75, u"本次登录已结束：服务器内存紧张，本商铺占用最多，其空闲的会话已关闭，请重新登录"},
    {.resource = Resource::RequestMemory,
     .name = "request memory",
     .limits = "memory-mb",
     .share = "a quarter of what requests may hold in bodies and a quarter in decodings, beyond the one request a "
              "shop holding nothing may always make",
     .givesWay = "a large body's first 64 KB are read as they come (charged as they arrive); then room is set aside "
                 "for it in steps as it comes (at most twice what came, beyond its first 1 MB), each step waiting, "
                 "unread, for room and a decoding for its turn, those of the shop holding least first (a shop holding "
                 "nothing before all others); a body over its shop's quarter waits for that shop's own, and one that "
                 "waited waitMs is answered 503 with the reason; a large body whose bytes come slower than "
                 "paceBytesPerSecond (after paceGraceMs, then over the last one or two paceGraceMs) is ended 408, and "
                 "among connections that have sent no whole request those trickling or stopped are closed first, one "
                 "waiting for room last",
     .markPercent = 0,
     .tightPercent = 0,
     .reason = u"服务器繁忙：本帐套同时发送的大请求过多，请稍后再试",
     .waitMs = 20000,
     .paceBytesPerSecond = 16 * 1024,
     .paceGraceMs = 2000,
     .waitReason = u"服务器正忙于接收其他请求，请稍后再试",
     .paceReason = u"请求数据到达过慢，已停止接收，请检查网络后再试"},
    {Resource::ReplyMemory, "reply memory and the large-result turn", "reply-memory-mb, shop-reply-mb",
     "shop-reply-mb of replies written and not yet taken; large results are produced side by side in half of "
     "reply-memory-mb, step by step, shop by shop in turn when it is short",
     "a shop whose clients take nothing waits for them, never another shop's result; when every large result "
     "being produced waits for room, the one of the shop holding most of it is refused",
     0, 0, u""},
    {.resource = Resource::Disk,
     .name = "disk",
     .limits = "disk-mb, disk-reserve-mb, shop-mb, temp-mb",
     .share = "shop-mb for the data set, its log and its backups; temp-mb of temporary files and compaction's copy; "
              "under the reserve, room by what a shop took there",
     .givesWay = "near the reserve the growing shop's writes and backups are refused; under it small writes of all "
                 "shops together stop at smallFloor64, the shop that took most there first (the account is kept in "
                 "the data folder across restarts), and sign-ups at signUps64 (a new data set's room held from its "
                 "sign-up); the shops that took under nothingMark there write on, each down to a floor between "
                 "firstRows64 (holding what they hold on average or more, while what they took together stays within "
                 "the room between smallFloor64 and firstRows64) and equalPart64 (holding nothing) by what "
                 "it holds beside that average (so however many write a little, they stop together near firstRows64 "
                 "and one holding less writes its next rows); deletes and compaction go on down to hardFloor64, and a compaction "
                 "gives its shop back what it took",
     .markPercent = 0,
     .tightPercent = 0,
     .reason = u"服务器磁盘空间将满，不能再增加数据；删除、查询与登录不受影响，请稍后再试",
     .smallFloor64 = 32,
     .signUps64 = 24,
     .firstRows64 = 16,
     .equalPart64 = 12,
     .hardFloor64 = 8,
     .giveWay = 15,
     .nothingMark = 1LL << 20,
     .fullReason = u"服务器磁盘已满，写入与删除都已停止，请稍后再试或联系服务商"},
    {Resource::Sessions, "work sessions", "sessions-per-user, sessions-per-shop",
     "sessions-per-shop of one shop, sessions-per-user of one user; open files leave a quarter free",
     "the oldest session of the user, then of the shop, then the shop's oldest idle one ends", 0, 0, u""},
    {.resource = Resource::SignUps,
     .name = "sign-ups",
     .limits = "signups-per-address-hour, signups-per-range-hour, signups-per-wide-range-hour, signups-per-hour",
     .share = "per hour: an address, a range (IPv4 /24, IPv6 /64) and a wide range (IPv4 /16, IPv6 /48); in all, the "
              "hour's sign-ups weigh two each while their shops have not logged in and one after, against twice "
              "signups-per-hour",
     .givesWay = "past markPercent of that only ranges that made none in the hour sign up, half way from there to "
                 "tightPercent only wide ranges and provider blocks (IPv6 /32) that made none, short of tightPercent "
                 "by quietPercent of it none at once: that last part goes to ranges that made none one sign-up per "
                 "quietSpacingSeconds, so a flood of fresh ranges leaves it to those coming after; at tightPercent "
                 "none; the refusal names the bound that applied, or the seconds to wait",
     .markPercent = 100,
     .tightPercent = 200,
     .reason = u"",
     .quietPercent = 10,
     .quietSpacingSeconds = 60},
    {Resource::Connections, "connections", "connections-per-peer, pending-connections",
     "connections-per-peer open connections of one address; pending-connections of those that have not sent "
     "a whole request, from all addresses",
     "past connections-per-peer the address's next connection is answered 503; past pending-connections the "
     "oldest pending connection of the address holding most is closed",
     0, 0, u"", 0, 0, 0},
    {Resource::Backups, "backups", "backups-per-shop, shop-mb",
     "backups-per-shop copies of one data set, within its shop-mb",
     "the shop's next backup is refused with the reason; no other shop's", 0, 0, u"", 0, 0, 0},
    {Resource::LoginThrottle, "login-throttle tables", "peer-free-tries, account-free-tries, lockout-minutes",
     "an entry by address and account, and by account, while its failures drain",
     "entries whose failures drained go at the next sweep; at the most entries the oldest go first",
     0, 0, u"", 0, 0, 200000},
    {Resource::EndedSessions, "ended sessions", "sessions-per-user, sessions-per-shop, sql-memory-mb",
     "an entry by session ended to make room, until its token expires",
     "expired entries go first; at the most entries the one expiring first goes", 0, 0, u"", 0, 0, 100000},
    // --- heavy statements and descriptors ---
    {.resource = Resource::HeavyStatements,
     .name = "heavy statements",
     .limits = "sql-memory-mb",
     .share = "bytes of large blocks (64 KB or more: values being made, sort lists) held by one call at once; past "
              "bytes / markDivisor a call holds one of the heavy turns, as many as calls at bytes fit in "
              "sql-memory-mb / poolDivisor",
     .givesWay = "a call that needs a turn waits for it, unrunning, the shop holding fewest turns first, then by "
                 "arrival, for waitSeconds at most, then is refused as busy; a shop holding two or more turns while "
                 "a shop holding none waits gives way, its call that took one last stopped with the reason; a call "
                 "that held its turn a slice while a shop holding fewer waits gives it back at its next step and waits "
                 "again behind that shop's call, its blocks kept; only a "
                 "call that needs more than bytes alone is told it needs more than the server allows",
     .markPercent = 0,
     .tightPercent = 0,
     .reason = u"服务器繁忙：同时进行的大查询过多，内存暂时不足，本次查询已停止，请稍后再试",
     .bytes = 128LL << 20,
     .markDivisor = 32,
     .poolDivisor = 2,
     .waitSeconds = 20,
     .overReason = u"语句所需内存超过服务器的限制，已停止，请缩小查询范围"},
    {.resource = Resource::Descriptors,
     .name = "descriptors",
     .limits = "(the process's limit of open files)",
     .share = "work sessions and idle pooled connections take what leaves freePercent of the limit (leastFree at "
              "least) free for requests, logs and sockets",
     .givesWay = "idle pooled connections close first, then the shop's oldest idle session ends, else the call is "
                 "refused",
     .markPercent = 0,
     .tightPercent = 0,
     .reason = u"",
     .freePercent = 25,
     .leastFree = 256},
};
} // namespace

// The span's length comes from the array itself, so a row added to kRows shows up here with no
// other change. The span points into static storage, so callers may keep it.
std::span<const LedgerRow> ledger() { return kRows; }

// Looks up a row by a linear scan rather than by indexing with the enum's value. Because of that,
// the rows need not follow the enum's order. With fourteen rows the scan stays short. The
// reference it returns points into the static table.
const LedgerRow &ledgerRow(Resource r)
{
    // The first row whose resource matches wins. Since each Resource is listed once, that row is
    // the only match.
    for (const LedgerRow &row : kRows)
        if (row.resource == r)
            return row;
    // A Resource value with no row, such as an integer cast to the enum, falls back to the first
    // row (Workers) rather than failing. A caller in that case reads the Workers row, whose fields
    // past reason are all zero or empty.
    return kRows[0];
}

// Converts only the reason member; waitReason, paceReason, overReason and fullReason are not
// reached through this function. The texts are null-terminated UTF-16 literals. A row whose reason
// is u"" yields an empty QString, which by the header's rule means the resource uses its own
// texts.
QString ledgerReason(Resource r) { return QString::fromUtf16(ledgerRow(r).reason); }

} // namespace tavrin::cloud
