#include "Sqlite.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QVarLengthArray>

#include "CallContext.h"
#include "ChineseTexts.h"
#include "Ledger.h"
#include "TempDisk.h"
#include "Throttle.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tavrin::cloud {

namespace {

// date(), datetime() and time() without arguments answer the server's local time; the forms with
// arguments stay SQLite's own (datetime('now','localtime') keeps working).
void localTimeText(sqlite3_context *ctx, const char *format)
{
    std::time_t now = std::time(nullptr);
    std::tm tmv {};
    localtime_r(&now, &tmv);
    char buf[32];
    const size_t n = std::strftime(buf, sizeof buf, format, &tmv);
    sqlite3_result_text(ctx, buf, int(n), SQLITE_TRANSIENT);
}
void fnDate(sqlite3_context *ctx, int, sqlite3_value **) { localTimeText(ctx, "%Y-%m-%d"); }
void fnDateTime(sqlite3_context *ctx, int, sqlite3_value **) { localTimeText(ctx, "%Y-%m-%d %H:%M:%S"); }
void fnTime(sqlite3_context *ctx, int, sqlite3_value **) { localTimeText(ctx, "%H:%M:%S"); }

// refusebatch(text): fails the statement with the text as its error message. The batch guard's
// trigger (table cqbatchguard) calls it, so that the refusal reaches the client as the batch's hint.
void fnRefuseBatch(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    if (!text || bytes == 0)
        sqlite3_result_error(ctx, "refused", -1);
    else
        sqlite3_result_error(ctx, text, bytes);
}

// callsession(): the session of the call the connection runs (Db::setCallSession), else null. The
// triggers that end a user's sessions keep the one that made the change.
void fnCallSession(sqlite3_context *ctx, int, sqlite3_value **)
{
    const auto *session = static_cast<const QByteArray *>(sqlite3_user_data(ctx));
    if (session->isEmpty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, session->constData(), int(session->size()), SQLITE_TRANSIENT);
}

// writeanswer(text): the answer of the write the connection runs, which the data server gives back
// as the write's hint and keeps under its key (Db::takeWriteAnswer), so that a batch that draws its
// document's id and number tells the client what it stored, also when the client asks after it.
// Returns the text. At most kMaxWriteAnswer bytes; the last call of a write counts. Only a statement
// of the batch itself that reads (a select) calls it: SQLite keeps it out of views, triggers and
// defaults (SQLITE_DIRECTONLY), but not out of a table's CHECK constraint, which runs inside the
// statement that writes the table; so while any statement that writes runs, it is refused, and no
// table of the shop can put its own text in the place of another write's answer.
constexpr int kMaxWriteAnswer = 1000;
bool onlyReadsRunning(sqlite3 *h)
{
    bool any = false;
    for (sqlite3_stmt *st = sqlite3_next_stmt(h, nullptr); st; st = sqlite3_next_stmt(h, st))
        if (sqlite3_stmt_busy(st)) {
            if (!sqlite3_stmt_readonly(st))
                return false;
            any = true;
        }
    return any;
}
void fnWriteAnswer(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (!onlyReadsRunning(sqlite3_context_db_handle(ctx))) {
        sqlite3_result_error(ctx, "writeanswer: only in a select of the batch", -1);
        return;
    }
    auto *answer = static_cast<std::optional<QString> *>(sqlite3_user_data(ctx));
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    if (bytes > kMaxWriteAnswer) {
        sqlite3_result_error(ctx, QByteArray("writeanswer: text too long, max " + QByteArray::number(kMaxWriteAnswer)
                                             + " bytes").constData(), -1);
        return;
    }
    *answer = text ? QString::fromUtf8(text, bytes) : QString();
    sqlite3_result_text(ctx, text ? text : "", text ? bytes : 0, SQLITE_TRANSIENT);
}

bool equalsNoCase(const char *a, const char *b) { return a && b && sqlite3_stricmp(a, b) == 0; }

// Tables that only the data set's own triggers write (a client's statement, or a trigger of its
// own, may not).
bool triggerWrittenTable(const char *name)
{
    return equalsNoCase(name, "cq_user_epoch") || equalsNoCase(name, "cq_user_epoch_change")
        || equalsNoCase(name, "cq_id_mark");
}
// The data server's own table of applied write keys: the client's SQL neither reads nor writes it.
bool serverOnlyTable(const char *name) { return equalsNoCase(name, "cq_write_key"); }

// SQLite's core scalar, math, aggregate and date functions that cannot reach outside the data set
// (no load_extension, no fts3_tokenizer, no sqlite_* introspection beyond the version).
const char *const kClientFunctions[] = {
    // scalar
    "abs", "changes", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "ifnull", "iif", "instr",
    "last_insert_rowid", "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif",
    "octet_length", "printf", "quote", "random", "randomblob", "replace", "round", "rtrim", "sign", "soundex",
    "substr", "substring", "total_changes", "trim", "typeof", "unhex", "unicode", "unlikely", "upper", "zeroblob",
    // math
    "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees", "exp",
    "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sin", "sinh", "sqrt", "tan",
    "tanh", "trunc",
    // aggregate
    "avg", "count", "group_concat", "string_agg", "sum", "total",
    // date and time
    "date", "time", "datetime", "julianday", "strftime", "unixepoch", "timediff",
    // the batch guard's refusal (see fnRefuseBatch), the call's session (see fnCallSession)
    "refusebatch", "callsession",
    // the answer a write gives back (see fnWriteAnswer)
    "writeanswer",
    // SQLite's own helpers behind ALTER TABLE (internal: client SQL cannot call them by name)
    "sqlite_rename_column", "sqlite_rename_table", "sqlite_rename_test", "sqlite_rename_quotefix",
    "sqlite_drop_column",
};

// PRAGMAs a client may read. Those that only report take no argument; the table_info family takes
// the name of what it describes. Everything else (any setting, checkpoints, optimize) is refused.
bool readablePragma(const char *name, const char *arg)
{
    static const char *const reports[] = {"user_version", "schema_version", "application_id", "page_count",
                                          "page_size", "freelist_count", "encoding", "journal_mode",
                                          "compile_options", "function_list", "pragma_list", "collation_list",
                                          "database_list", "table_list", "foreign_keys", "case_sensitive_like",
                                          "data_version", "integrity_check", "quick_check", "foreign_key_check"};
    static const char *const describers[] = {"table_info", "table_xinfo", "index_list", "index_info",
                                             "index_xinfo", "foreign_key_list", "table_list",
                                             "integrity_check", "quick_check", "foreign_key_check"};
    if (!arg) {
        for (const char *r : reports)
            if (equalsNoCase(name, r))
                return true;
        for (const char *r : describers)
            if (equalsNoCase(name, r))
                return true;
        return false;
    }
    for (const char *r : describers)
        if (equalsNoCase(name, r))
            return true;
    return false;
}

// Work tables (R_…) of the data set: their rows live in each session's TEMP shadow only.
bool workTableName(const char *name) { return name && sqlite3_strnicmp(name, "R_", 2) == 0; }
bool inMain(const char *db) { return db && sqlite3_stricmp(db, "main") == 0; }

// The built-in virtual tables that need no CREATE (page statistics, the connection's statements,
// table-valued PRAGMAs and JSON walkers): the system's SQL reads none of them.
bool builtInVirtualTable(const char *name)
{
    if (!name)
        return false;
    if (sqlite3_strnicmp(name, "pragma_", 7) == 0)
        return true;
    for (const char *v : {"dbstat", "sqlite_stmt", "sqlite_dbpage", "json_each", "json_tree", "fts3tokenize"})
        if (sqlite3_stricmp(name, v) == 0)
            return true;
    return false;
}

// Interrupts connections whose statements run past their deadline. The progress handler stops a
// statement only between its instructions; inside SQLite's sorter or a long allocation it is not
// called, so a thread of its own calls sqlite3_interrupt at the deadline, wherever SQLite is.
class Watchdog {
public:
    static Watchdog &instance()
    {
        static Watchdog *w = new Watchdog;   // lives as long as the process
        return *w;
    }
    void arm(sqlite3 *db, qint64 deadline)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_deadlines[db] = deadline;
        if (!m_started) {
            m_started = true;
            std::thread([this] { run(); }).detach();
        }
    }
    // After it returns the watchdog no longer touches db (it may be closed).
    void disarm(sqlite3 *db)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_deadlines.erase(db);
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> g(m_lock);
        for (;;) {
            m_wake.wait_for(g, std::chrono::milliseconds(50));
            const qint64 now = monotonicMs();
            for (auto it = m_deadlines.begin(); it != m_deadlines.end();) {
                if (it->second <= now) {
                    sqlite3_interrupt(it->first);
                    it = m_deadlines.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::unordered_map<sqlite3 *, qint64> m_deadlines;
    bool m_started = false;
};

[[noreturn]] void failOn(sqlite3 *db, const QString &context = QString())
{
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    const QString msg = (code & 0xff) == SQLITE_NOMEM ? QStringLiteral("服务器内存不足，请稍后再试")
                                                      : chineseSqlError(QString::fromUtf8(sqlite3_errmsg(db)));
    throw SqlError(context.isEmpty() ? msg : context + QStringLiteral("：") + msg, code);
}

void bindAll(sqlite3 *db, sqlite3_stmt *st, const QVariantList &binds)
{
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds.at(i);
        int rc = SQLITE_OK;
        if (v.isNull() || (v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull()))
            rc = sqlite3_bind_null(st, i + 1);
        else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(st, i + 1, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool
                   || v.typeId() == QMetaType::UInt)
            rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            rc = sqlite3_bind_double(st, i + 1, v.toDouble());
        else {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st, i + 1, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK)
            failOn(db);
    }
}

// Whether the declared type holds word, in any case (SQLite's own rule for column affinity).
bool declHas(const char *decl, const char *word)
{
    const size_t n = std::strlen(word);
    for (const char *p = decl; *p; ++p)
        if (sqlite3_strnicmp(p, word, int(n)) == 0)
            return true;
    return false;
}

const char *columnType(const char *decl)
{
    if (!decl || !*decl)
        return nullptr;
    if (declHas(decl, "INT"))
        return "integer";
    if (declHas(decl, "CHAR") || declHas(decl, "CLOB") || declHas(decl, "TEXT"))
        return "text";
    if (declHas(decl, "BLOB"))
        return "blob";
    return "float";   // REAL, FLOAT, DOUBLE, NUMERIC, DECIMAL
}

const char *storageType(int t)
{
    switch (t) {
    case SQLITE_INTEGER: return "integer";
    case SQLITE_FLOAT: return "float";
    case SQLITE_BLOB: return "blob";
    default: return "text";
    }
}

} // namespace

bool SqlError::corrupt() const
{
    const int primary = m_code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool clientFunctionAllowed(const char *name)
{
    if (!name)
        return false;
    for (const char *f : kClientFunctions)
        if (sqlite3_stricmp(name, f) == 0)
            return true;
    return false;
}

QString realText(double v)
{
    char buf[32];
    return QString::fromLatin1(buf, qsizetype(formatReal(v, buf)));
}

namespace {
// Every allocation of every thread writes the counters below: each has a cache line of its own, so
// that the threads running SQL at once do not stall on each other's writes to a line they only
// read (the limit, the allocator's methods) or to another shop's counter.
constexpr size_t kLine = 64;
struct alignas(kLine) Counter {
    std::atomic<sqlite3_int64> n{0};
};
sqlite3_mem_methods g_systemMemory{};
Counter g_sqlUsedLine;
std::atomic<sqlite3_int64> &g_sqlUsed = g_sqlUsedLine.n;
alignas(kLine) std::atomic<sqlite3_int64> g_sqlLimit{0};
std::atomic<bool> g_memoryInstalled{false};

// SQLite's memory by shop. Each block carries in front of it the account it is charged to (the
// account of the thread that allocated it), so that whichever thread frees it gives it back to
// that account. Accounts are numbered for the process and never reused; shops beyond the table
// share its last entries.
constexpr int kHeader = 8;
constexpr int kAccounts = 1 << 16;
Counter g_account[kAccounts];
alignas(kLine) std::atomic<int> g_holders{0};     // accounts (beside the server's own) holding any
std::atomic<int> g_largeHolders{0};    // accounts holding at least a 64th of the limit
thread_local int t_account = 0;
// Why the calling thread's last allocation was refused.
enum class MemoryRefusal { None, Share, CallBound, Busy };
thread_local MemoryRefusal t_memoryRefusal = MemoryRefusal::None;

void charge(int account, sqlite3_int64 n)
{
    if (n == 0)
        return;
    const sqlite3_int64 before = g_account[account].n.fetch_add(n, std::memory_order_relaxed);
    if (account == 0)
        return;
    if (before == 0 && n > 0)
        g_holders.fetch_add(1, std::memory_order_relaxed);
    else if (before > 0 && before + n == 0)
        g_holders.fetch_sub(1, std::memory_order_relaxed);
    const sqlite3_int64 large = g_sqlLimit.load(std::memory_order_relaxed) / 64;
    if (large > 0 && (before >= large) != (before + n >= large))
        g_largeHolders.fetch_add(before < large ? 1 : -1, std::memory_order_relaxed);
}

// Each thread keeps up to kSlack bytes of the total taken ahead of its allocations, or freed and
// not yet given back, so that a thread allocating and freeing blocks of like sizes (a statement's
// pages and values, row after row) does not write the total that all threads share at each of
// them. The total is so at most kSlack a thread above what SQLite holds; a thread's slack goes
// back when it ends.
constexpr sqlite3_int64 kSlack = 16 << 10;
struct Slack {
    sqlite3_int64 bytes = 0;
    ~Slack()
    {
        if (bytes != 0)
            g_sqlUsed.fetch_sub(bytes, std::memory_order_relaxed);
    }
};
thread_local Slack t_slack;

// Adds n (either sign) to the total, through the thread's slack.
void addUsed(sqlite3_int64 n)
{
    Slack &slack = t_slack;
    slack.bytes -= n;
    if (slack.bytes < 0 || slack.bytes > kSlack) {
        g_sqlUsed.fetch_sub(slack.bytes - kSlack / 2, std::memory_order_relaxed);
        slack.bytes = kSlack / 2;
    }
}

// Takes n bytes of the limit for the account before they are allocated, so that threads
// allocating at once never pass it together. Past the ledger's tight mark a shop holding more than
// an equal part among the shops holding much (a 64th of the limit; the many that hold a
// connection or two do not make the parts small) is refused (the server's own work never is), so
// that the shops within their parts keep the rest.
bool sqlTake(int account, sqlite3_int64 n)
{
    const sqlite3_int64 limit = g_sqlLimit.load(std::memory_order_relaxed);
    charge(account, n);
    if (n <= 0) {
        addUsed(n);
        return true;
    }
    Slack &slack = t_slack;
    sqlite3_int64 total;
    bool ok = true;   // the thread's slack was within the limit when it was taken
    if (slack.bytes >= n) {
        slack.bytes -= n;
        total = limit > 0 ? g_sqlUsed.load(std::memory_order_relaxed) : 0;
    } else {
        const sqlite3_int64 take = n - slack.bytes + kSlack / 2;
        total = g_sqlUsed.fetch_add(take, std::memory_order_relaxed) + take;
        slack.bytes = kSlack / 2;
        if (limit > 0 && total > limit) {   // the block alone, without slack
            g_sqlUsed.fetch_sub(slack.bytes, std::memory_order_relaxed);
            total -= slack.bytes;
            slack.bytes = 0;
        }
        ok = total <= limit;
    }
    if (limit <= 0)
        return true;
    bool overPart = false;
    if (ok && account != 0 && total > limit / 100 * ledgerRow(Resource::SqlMemory).tightPercent) {
        const sqlite3_int64 part = limit / std::max(2, g_largeHolders.load(std::memory_order_relaxed));
        overPart = g_account[account].n.load(std::memory_order_relaxed) > part;
        ok = !overPart;
    }
    if (ok)
        return true;
    t_memoryRefusal = overPart ? MemoryRefusal::Share : MemoryRefusal::Busy;
    addUsed(-n);
    charge(account, -n);
    return false;
}

// What was charged for a block and what it really occupies differ by the allocator's rounding.
void settle(int account, sqlite3_int64 n)
{
    charge(account, n);
    addUsed(n);
}

char *blockOf(void *p) { return static_cast<char *>(p) - kHeader; }
int accountOf(void *p)
{
    int a;
    std::memcpy(&a, blockOf(p), sizeof a);
    return a;
}

// The large blocks of a call (values being made, sort lists) count against what one call's SQL
// may take: a block of this size or more is tagged with the call that took it, and given back to
// it when that call frees it on its thread. Smaller blocks (pages, statements) are not counted.
constexpr int kCallBlockBytes = 64 << 10;
std::atomic<qint64> g_callLimit{ledgerRow(Resource::HeavyStatements).bytes};
std::atomic<qint64> g_heavyWaitMs{qint64(ledgerRow(Resource::HeavyStatements).waitSeconds) * 1000};


// The heavy turns (the ledger's heavy statements): a call whose large blocks pass the heavy mark
// holds a turn while it keeps them, so that calls that would pass alone never take the memory
// from under each other: they wait for a turn instead, the shop holding fewest turns first, then
// by arrival. Turns are as many as calls at the block bound fit in the pool; a call waiting holds
// no turn at the cores, and one that waited the ledger's wait is refused as busy. A shop holds at
// most one turn while another shop waits: when a call of a shop holding none has waited
// kGiveWayMs with every turn held, the shop holding most (two or more) gives way, its call that
// took a turn last stopped with the reason. Turns go round by shop: a call that has held its turn
// kHeavySliceMs while a call of a shop holding fewer turns waits gives it back at its next step
// (SQLite's progress handler, a large allocation) and waits for one again behind that call, its
// blocks kept meanwhile and counted beside the turns, so that long heavy calls of one or two shops
// never keep another shop's call waiting until it is told the server is busy.
constexpr int kHeavyGiveWayMs = 100;
constexpr int kHeavySliceMs = 2000;
std::atomic<qint64> g_heavySliceMs{kHeavySliceMs};
const char *const kHeavyGiveWayReason
    = "服务器繁忙：本帐套同时进行的大查询过多，此查询已停止，让其他帐套的查询先进行，请稍后再试";

class HeavyTurns {
public:
    static HeavyTurns &instance()
    {
        static HeavyTurns turns;
        return turns;
    }
    static qint64 mark()
    {
        return std::max<qint64>(g_callLimit.load(std::memory_order_relaxed) / ledgerRow(Resource::HeavyStatements).markDivisor,
                                4 * kCallBlockBytes);
    }
    int turns() const
    {
        const qint64 limit = g_sqlLimit.load(std::memory_order_relaxed);
        const qint64 call = g_callLimit.load(std::memory_order_relaxed);
        if (limit <= 0 || call <= 0 || call == INT64_MAX)
            return INT_MAX;
        return int(std::max<qint64>(1, limit / ledgerRow(Resource::HeavyStatements).poolDivisor / call));
    }
    // A turn for the call; false when its wait ran out (or its client went, or stop() says so). A
    // call that gave its turn back to go on later (resumed) waits until stop() says so.
    bool take(CallContext &call, const std::function<bool()> &stop = {}, bool resumed = false)
    {
        call.idleCpu();
        std::unique_lock<std::mutex> g(m_lock);
        const uint64_t seq = ++m_seq;
        m_waiting.push_back({call.key(), seq, resumed ? call.sqlHeld() : 0});
        const auto since = std::chrono::steady_clock::now();
        const auto until = resumed ? std::chrono::steady_clock::time_point::max()
                                   : since + std::chrono::milliseconds(g_heavyWaitMs.load());
        const auto giveWayAt = since + std::chrono::milliseconds(kHeavyGiveWayMs);
        bool granted = false;
        while (true) {
            if (m_holders < turns() && first() == seq && fits(seq, 1)) {
                granted = true;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (call.gone() || (stop && stop()) || now >= until)
                break;
            if (now >= giveWayAt)
                makeWayFor(call.key());
            m_room.wait_until(g, std::min({until, now + std::chrono::milliseconds(50), std::max(now, giveWayAt)}));
        }
        m_waiting.erase(std::find_if(m_waiting.begin(), m_waiting.end(), [seq](const Waiter &w) { return w.seq == seq; }));
        if (granted) {
            ++m_holders;
            ++m_byKey[call.key()];
            m_held.push_back({call.key(), &call, seq, false, std::chrono::steady_clock::now()});
        }
        m_room.notify_all();
        g.unlock();
        if (!granted)
            return false;
        // Not owned: the holder only gives the turn back as it goes.
        call.setSqlTurn(std::shared_ptr<void>(this, [this, key = call.key(), seq](void *) { give(key, seq); }));
        return true;
    }
    // The call holds its turn kHeavySliceMs while a call of a shop holding fewer turns waits (and
    // would fit once it gives it back): it gives its turn back and waits for one again, behind that
    // call, until stop() says so. True when it holds a turn again (or kept its own).
    bool yieldTurn(CallContext &call, const std::function<bool()> &stop)
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            const auto h = std::find_if(m_held.begin(), m_held.end(), [&call](const Held &x) { return x.call == &call; });
            if (h == m_held.end() || h->stopped
                || std::chrono::steady_clock::now() - h->since < std::chrono::milliseconds(g_heavySliceMs.load()))
                return true;
            const int mine = m_byKey.at(call.key());
            const bool waiter = std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Waiter &w) {
                const auto it = m_byKey.find(w.key);
                return w.key != call.key() && (it == m_byKey.end() ? 0 : it->second) < mine && fits(w.seq, 0, call.sqlHeld());
            });
            if (!waiter)
                return true;
        }
        call.setSqlTurn(nullptr);
        return take(call, stop, true);
    }
    int waiting() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return int(m_waiting.size());
    }
    int holding() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_holders;
    }

private:
    struct Waiter {
        std::string key;
        uint64_t seq;
        qint64 kept;   // the blocks a call that gave its turn back keeps while it waits
    };
    struct Held {
        std::string key;
        CallContext *call;   // valid while held: the call gives its turn back before it ends
        uint64_t seq;
        bool stopped;
        std::chrono::steady_clock::time_point since;
    };
    // The waiter seq, given a turn with more turns held than now (the blocks paused, those kept by
    // the other waiters, counted): whether every holder at the block bound and those blocks fit in
    // the SQL memory (under lock).
    bool fits(uint64_t seq, int more, qint64 paused = 0) const
    {
        const qint64 limit = g_sqlLimit.load(std::memory_order_relaxed);
        const qint64 bound = g_callLimit.load(std::memory_order_relaxed);
        if (limit <= 0 || bound <= 0 || bound == INT64_MAX)
            return true;
        qint64 kept = paused;
        for (const Waiter &w : m_waiting)
            if (w.seq != seq)
                kept += w.kept;
        return kept + qint64(m_holders + more) * bound <= limit;
    }
    // A waiter of the shop key, which holds no turn, finds every turn held (under lock): the shop
    // holding most turns, two or more, stops its call that took one last, unless a call stopped
    // for a waiter has yet to give its turn back.
    void makeWayFor(const std::string &key)
    {
        if (m_holders < turns() || m_byKey.count(key))
            return;
        Held *victim = nullptr;
        int most = 1;
        for (Held &h : m_held) {
            if (h.stopped)
                return;
            const int held = m_byKey.at(h.key);
            if (held > most || (held == most && victim && victim->key == h.key && h.seq > victim->seq)) {
                most = held;
                victim = &h;
            }
        }
        if (!victim)
            return;
        victim->stopped = true;
        victim->call->stopFor(kHeavyGiveWayReason);
    }
    void give(const std::string &key, uint64_t seq)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_held.erase(std::find_if(m_held.begin(), m_held.end(), [seq](const Held &h) { return h.seq == seq; }));
        --m_holders;
        if (auto it = m_byKey.find(key); it != m_byKey.end() && --it->second <= 0)
            m_byKey.erase(it);
        m_room.notify_all();
    }
    // The waiter that goes next (under lock): of the shop holding fewest turns, then the first come.
    uint64_t first() const
    {
        uint64_t best = 0;
        int bestHeld = INT_MAX;
        for (const Waiter &w : m_waiting) {
            const auto it = m_byKey.find(w.key);
            const int held = it == m_byKey.end() ? 0 : it->second;
            if (held < bestHeld) {
                bestHeld = held;
                best = w.seq;
            }
        }
        return best;
    }
    mutable std::mutex m_lock;
    std::condition_variable m_room;
    std::deque<Waiter> m_waiting;
    std::vector<Held> m_held;
    std::unordered_map<std::string, int> m_byKey;
    int m_holders = 0;
    uint64_t m_seq = 0;
};

uint32_t tagOf(const char *block)
{
    uint32_t t;
    std::memcpy(&t, block + sizeof(int), sizeof t);
    return t;
}
void setTag(char *block, uint32_t t) { std::memcpy(block + sizeof(int), &t, sizeof t); }

// n more bytes for the call's large blocks; false (the allocation refused) past the bound, or when
// the call's wait for a heavy turn ran out.
bool callTake(CallContext *call, qint64 n)
{
    if (n > 0 && call->sqlHeld() + n > g_callLimit.load(std::memory_order_relaxed)) {
        t_memoryRefusal = MemoryRefusal::CallBound;
        return false;
    }
    if (n > 0 && !call->hasSqlTurn() && call->sqlHeld() + n > HeavyTurns::mark() && !HeavyTurns::instance().take(*call)) {
        t_memoryRefusal = MemoryRefusal::Busy;
        return false;
    }
    call->addSqlHeld(n);
    return true;
}

// A call holding a heavy turn long while another shop waits for one gives it back and waits for one
// again (HeavyTurns::yieldTurn); false when stop() ended that wait.
bool heavyTurnRoundsOn(CallContext *call, const std::function<bool()> &stop)
{
    return !call->hasSqlTurn() || HeavyTurns::instance().yieldTurn(*call, stop);
}

// The call's large blocks went back under half the heavy mark: its turn goes to the next.
void callGave(CallContext *call)
{
    if (call->hasSqlTurn() && call->sqlHeld() < HeavyTurns::mark() / 2)
        call->setSqlTurn(nullptr);
}

// A step of a call's SQL that allocates this much at once (a long text or blob being made) is a
// tick of its turn at the cores, as SQLite's progress handler is between steps: a statement of few
// steps over megabytes runs only while it holds a turn, and gives it up after its slice. Smaller
// allocations never wait: SQLite makes them under its own process-wide locks too.
constexpr int kStepBytes = 256 << 10;
thread_local bool t_inStepTick = false;

void largeStep()
{
    CallContext *call = CallContext::current();
    if (!call || t_inStepTick)
        return;
    t_inStepTick = true;
    // A wait for the turn ends with the call's client or its time; the progress handler or the
    // watchdog then stops the statement.
    const auto stop = [call] { return call->gone() || call->waitOver(); };
    if (heavyTurnRoundsOn(call, stop))
        call->runTick(stop);
    t_inStepTick = false;
}

void *sqlMalloc(int n)
{
    if (n < 0 || n > INT_MAX - kHeader)
        return nullptr;
    if (n >= kStepBytes)
        largeStep();
    const int account = t_account;
    const int wanted = g_systemMemory.xRoundup(n + kHeader);
    CallContext *call = n >= kCallBlockBytes ? CallContext::current() : nullptr;
    if (call && !callTake(call, wanted))
        return nullptr;
    if (!sqlTake(account, wanted)) {
        if (call)
            call->addSqlHeld(-wanted);
        return nullptr;
    }
    char *b = static_cast<char *>(g_systemMemory.xMalloc(n + kHeader));
    const int got = b ? g_systemMemory.xSize(b) : 0;
    settle(account, sqlite3_int64(got) - wanted);
    if (call)
        call->addSqlHeld(qint64(got) - wanted);
    if (!b)
        return nullptr;
    std::memcpy(b, &account, sizeof account);
    setTag(b, call ? call->sqlTag() : 0);
    return b + kHeader;
}

// The call that this thread serves, when it took the block.
CallContext *callOf(const char *block)
{
    const uint32_t tag = tagOf(block);
    if (tag == 0)
        return nullptr;
    CallContext *call = CallContext::current();
    return call && call->sqlTag() == tag ? call : nullptr;
}

void sqlFree(void *p)
{
    if (!p)
        return;
    const int account = accountOf(p);
    const int size = g_systemMemory.xSize(blockOf(p));
    settle(account, -sqlite3_int64(size));
    if (CallContext *call = callOf(blockOf(p))) {
        call->addSqlHeld(-size);
        callGave(call);
    }
    g_systemMemory.xFree(blockOf(p));
}

void *sqlRealloc(void *p, int n)
{
    if (n < 0 || n > INT_MAX - kHeader)
        return nullptr;
    // A block stays charged to the account that allocated it.
    const int account = accountOf(p);
    const int before = g_systemMemory.xSize(blockOf(p));
    const int growth = std::max(0, g_systemMemory.xRoundup(n + kHeader) - before);
    if (growth >= kStepBytes)
        largeStep();
    // The call's block grows; a block of the call that grows large (a value being made) counts
    // from now on, whole.
    CallContext *call = callOf(blockOf(p));
    const bool counted = call != nullptr;
    if (!call && n >= kCallBlockBytes)
        call = CallContext::current();
    const qint64 callGrowth = counted ? growth : call ? qint64(before) + growth : 0;
    if (call && !callTake(call, callGrowth))
        return nullptr;
    if (!sqlTake(account, growth)) {
        if (call)
            call->addSqlHeld(-callGrowth);
        return nullptr;
    }
    char *q = static_cast<char *>(g_systemMemory.xRealloc(blockOf(p), n + kHeader));
    // Failed, the block stays as it was.
    const sqlite3_int64 after = q ? g_systemMemory.xSize(q) : before;
    settle(account, after - before - growth);
    if (call) {
        if (q) {
            call->addSqlHeld(after - before - growth);
            setTag(q, call->sqlTag());
        } else {
            call->addSqlHeld(-callGrowth);
        }
        callGave(call);
    }
    return q ? q + kHeader : nullptr;
}

int sqlSize(void *p) { return p ? g_systemMemory.xSize(blockOf(p)) - kHeader : 0; }
int sqlRoundup(int n) { return g_systemMemory.xRoundup(n + kHeader) - kHeader; }
int sqlInit(void *data) { return g_systemMemory.xInit(data); }
void sqlShutdown(void *data) { g_systemMemory.xShutdown(data); }

QMutex g_accountLock;
QHash<QString, int> g_accountIds;
} // namespace

bool installSqliteMemory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Both calls are refused once SQLite has been initialized.
        if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_systemMemory) != SQLITE_OK || !g_systemMemory.xMalloc)
            return;
        const sqlite3_mem_methods counted{sqlMalloc, sqlFree, sqlRealloc, sqlSize, sqlRoundup, sqlInit, sqlShutdown,
                                          g_systemMemory.pAppData};
        if (sqlite3_config(SQLITE_CONFIG_MALLOC, &counted) != SQLITE_OK)
            return;
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        g_memoryInstalled = true;
    });
    return g_memoryInstalled.load();
}

void setSqliteMemoryLimit(qint64 bytes)
{
    if (installSqliteMemory()) {
        g_sqlLimit.store(std::max<qint64>(0, bytes), std::memory_order_relaxed);
        // The large holders counted again against the new limit.
        const qint64 large = bytes / 64;
        int count = 0;
        for (int a = 1; large > 0 && a < kAccounts; ++a)
            count += g_account[a].n.load(std::memory_order_relaxed) >= large ? 1 : 0;
        g_largeHolders.store(count, std::memory_order_relaxed);
        return;
    }
    // SQLite's own limits: past three quarters its page caches recycle their pages.
    sqlite3_hard_heap_limit64(bytes);
    sqlite3_soft_heap_limit64(bytes / 4 * 3);
}

void setSqlCallMemoryLimit(qint64 bytes) { g_callLimit.store(bytes > 0 ? bytes : INT64_MAX, std::memory_order_relaxed); }
qint64 sqlCallMemoryLimit() { return g_callLimit.load(std::memory_order_relaxed); }

qint64 sqliteMemoryLimit()
{
    return g_memoryInstalled ? g_sqlLimit.load(std::memory_order_relaxed) : sqlite3_hard_heap_limit64(-1);
}

qint64 sqliteMemoryUsed()
{
    // The calling thread's own slack is known: it is not held by SQLite.
    return g_memoryInstalled ? g_sqlUsed.load(std::memory_order_relaxed) - t_slack.bytes : sqlite3_memory_used();
}

int sqlMemoryAccount(const QString &shop)
{
    if (shop.isEmpty())
        return 0;
    QMutexLocker lock(&g_accountLock);
    const auto it = g_accountIds.constFind(shop);
    if (it != g_accountIds.constEnd())
        return *it;
    // Past the table, shops share its entries by the hash of their names.
    const int id = g_accountIds.size() < kAccounts - 1 ? int(g_accountIds.size()) + 1
                                                       : 1 + int(qHash(shop) % uint(kAccounts - 1));
    g_accountIds.insert(shop, id);
    return id;
}

qint64 sqliteMemoryUsed(int account)
{
    return account >= 0 && account < kAccounts ? g_account[account].n.load(std::memory_order_relaxed) : 0;
}

int sqliteMemoryHolders() { return g_holders.load(std::memory_order_relaxed); }

SqlMemoryShop::SqlMemoryShop(int account) : m_previous(t_account) { t_account = account; }
SqlMemoryShop::~SqlMemoryShop() { t_account = m_previous; }

int currentSqlMemoryAccount() { return t_account; }

QString sqliteMemoryRefusal()
{
    const MemoryRefusal why = t_memoryRefusal;
    t_memoryRefusal = MemoryRefusal::None;
    switch (why) {
    case MemoryRefusal::Share:
        return QStringLiteral("服务器内存紧张：本商铺正在执行的语句占用内存过多，已停止，请稍后再试或缩小查询范围");
    case MemoryRefusal::Busy:
        return ledgerReason(Resource::HeavyStatements);
    case MemoryRefusal::CallBound:
    case MemoryRefusal::None:
        break;
    }
    return QString::fromUtf16(ledgerRow(Resource::HeavyStatements).overReason);
}

void setSqlHeavyWaitMs(qint64 ms) { g_heavyWaitMs.store(ms > 0 ? ms : qint64(ledgerRow(Resource::HeavyStatements).waitSeconds) * 1000); }
void setSqlHeavySliceMs(qint64 ms) { g_heavySliceMs.store(ms >= 0 ? ms : kHeavySliceMs); }
int sqlHeavyWaiting() { return HeavyTurns::instance().waiting(); }
int sqlHeavyHolding() { return HeavyTurns::instance().holding(); }

namespace {
constexpr size_t kFirstPart = 64u << 10;     // a smaller buffer just grows
constexpr size_t kReserveStep = 64u << 10;   // reply memory is taken in steps of this size
} // namespace

void writeResultSet(sqlite3_stmt *st, WireWriter &out, qint64 maxBytes)
{
    const int n = sqlite3_column_count(st);
    QVarLengthArray<const char *, 64> types(n);
    for (int c = 0; c < n; ++c)
        types[c] = columnType(sqlite3_column_decltype(st, c));
    // The rows go first into parts of their own: a column without a declared type takes the type
    // of its first non-null value, so the columns, written before the rows, are known only at the
    // end. A long result is a chain of full chunks that goes into the reply as it is (Wire.h),
    // never copied or grown whole. Its bytes are taken from the budget of replies in flight as
    // they are written, so that a call holds what its result occupies (within one step), no more.
    std::vector<std::string> parts;
    std::string buffer = takeReplyBuffer();
    WireWriter rows(out.format(), buffer);
    rows.setChain(&parts);
    rows.beginItems();
    CallContext *call = CallContext::current();
    size_t partsSize = 0;   // bytes written into the parts before the buffer
    size_t reserved = 0;
    size_t widest = 0;      // the longest row so far
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const size_t rowStart = buffer.size();
        rows.beginArray(uint32_t(n));
        for (int c = 0; c < n; ++c) {
            const int t = sqlite3_column_type(st, c);
            if (!types[c] && t != SQLITE_NULL)
                types[c] = storageType(t);
            switch (t) {
            case SQLITE_INTEGER: rows.integer(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: {
                char buf[32];
                rows.text(buf, formatReal(sqlite3_column_double(st, c), buf));
                break;
            }
            case SQLITE_TEXT: {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                rows.text(p ? p : "", size_t(sqlite3_column_bytes(st, c)));
                break;
            }
            case SQLITE_BLOB: {
                const auto *p = static_cast<const char *>(sqlite3_column_blob(st, c));
                rows.bytes(p ? p : "", size_t(sqlite3_column_bytes(st, c)));
                break;
            }
            default: rows.null(); break;
            }
        }
        rows.endArray();
        widest = std::max(widest, buffer.size() - rowStart);
        const size_t size = partsSize + buffer.size();
        if (qint64(size) > maxBytes)
            throw SqlError(QStringLiteral("结果集过大（超过%1 MiB），请缩小查询范围")
                               .arg(maxBytes / (1024 * 1024)));
        if (call && size > reserved) {
            const size_t more = (size - reserved + kReserveStep - 1) / kReserveStep * kReserveStep;
            if (!call->reserve(more)) {
                call->release(reserved);   // the rows go with the refusal
                throw SqlError(QStringLiteral("服务器正忙：同时传送的大结果集过多，请稍后再试"));
            }
            reserved += more;
        }
        // A buffer that the next row may not fit goes into the chain before it would have to grow.
        if (buffer.size() >= kFirstPart && buffer.capacity() - buffer.size() < widest) {
            partsSize += buffer.size();
            rows.spill(kReplyChunk);
        }
    }
    if (rc != SQLITE_DONE)
        throw SqlError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st))), sqlite3_extended_errcode(sqlite3_db_handle(st)));
    const uint32_t count = rows.endItems();
    parts.push_back(std::move(buffer));

    out.beginMap(2);
    out.key("columns");
    out.beginArray(uint32_t(n));
    for (int c = 0; c < n; ++c) {
        out.beginMap(2);
        out.key("name");
        const char *name = sqlite3_column_name(st, c);
        out.text(std::string_view(name ? name : ""));
        out.key("type");
        out.text(std::string_view(types[c] ? types[c] : "text"));
        out.endMap();
    }
    out.endArray();
    out.key("rows");
    out.beginArray(count);
    out.encodedItems(std::move(parts), count);
    out.endArray();
    out.endMap();
}

void writeEmptyResultSet(WireWriter &out)
{
    out.beginMap(2);
    out.key("columns");
    out.beginArray(0);
    out.endArray();
    out.key("rows");
    out.beginArray(0);
    out.endArray();
    out.endMap();
}

std::unique_ptr<Db> Db::open(const QString &path, DbRole role, bool create)
{
    installSqliteMemory();   // before SQLite's first use in the process
    sqlite3 *h = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray p = QFile::encodeName(path);
    // The temporary files and log growth of a call are charged to it and its shop (TempDisk.h);
    // outside a call's scope the files are the system's own.
    const int rc = sqlite3_open_v2(p.constData(), &h, flags, TempDisk::vfsName());
    std::unique_ptr<Db> db(new Db(h));
    // A connection its shop has no SQL memory left for is refused as its statements would be.
    if ((rc & 0xff) == SQLITE_NOMEM)
        throw SqlError(db->describe(SqlError(QString(), rc)), rc);
    if (rc != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(h);
        const int sysErr = sqlite3_system_errno(h);
        QString cause;
        if (code == SQLITE_CANTOPEN_SYMLINK)
            cause = QStringLiteral("路径中有符号链接，服务器不打开经过链接的数据文件");
        else if ((code & 0xff) == SQLITE_CANTOPEN && sysErr != 0)
            cause = chineseFileError(sysErr);
        else
            cause = chineseSqlError(QString::fromUtf8(sqlite3_errmsg(h)));
        const QString file = path + QStringLiteral("：") + cause;
        qWarning("cannot open %s", qPrintable(file));
        throw SqlError(QStringLiteral("不能打开数据帐套：") + cause, code, file);
    }
    sqlite3_extended_result_codes(h, 1);
    sqlite3_busy_handler(h, &Db::busy, db.get());
    // The WAL and its index stay on disk when the last connection closes, so that a restart on a
    // full disk can still open the file and read.
    int persist = 1;
    sqlite3_file_control(h, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    // In WAL mode NORMAL never corrupts and survives a crash of this process; only the last commits
    // before a power loss may be lost. It spares one fsync per write call.
    sqlite3_exec(h, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // A log that a large write made long goes back to 16 MB once checkpointed: it counts in the
    // shop's disk quota.
    sqlite3_exec(h, "PRAGMA journal_size_limit=16777216", nullptr, nullptr, nullptr);
    // Deleted rows are cleared from the pages that keep rows, but freed pages are not written
    // over: a delete then writes no more to the log than the pages it changes, so that a shop at
    // its quota or on a nearly full disk can delete (compacting clears the freed pages).
    sqlite3_exec(h, "PRAGMA secure_delete=FAST", nullptr, nullptr, nullptr);
    // Double-quoted texts in the client's SQL (IfNull(x,"")) must keep working.
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
    // Views, triggers, defaults and generated columns call only functions marked harmless: what the
    // client wrote into the schema cannot call what its statements may not.
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    const int textFlags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    sqlite3_create_function(h, "date", 0, textFlags, nullptr, fnDate, nullptr, nullptr);
    sqlite3_create_function(h, "datetime", 0, textFlags, nullptr, fnDateTime, nullptr, nullptr);
    sqlite3_create_function(h, "time", 0, textFlags, nullptr, fnTime, nullptr, nullptr);
    sqlite3_create_function(h, "refusebatch", 1, textFlags, nullptr, fnRefuseBatch, nullptr, nullptr);
    sqlite3_create_function(h, "callsession", 0, textFlags, &db->m_callSession, fnCallSession, nullptr, nullptr);
    // Only the client's own statements call it: no view or trigger of the schema.
    sqlite3_create_function(h, "writeanswer", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &db->m_writeAnswer, fnWriteAnswer,
                            nullptr, nullptr);
    sqlite3_progress_handler(h, 20000, &Db::progress, db.get());
    if (role == DbRole::Client) {
        // A text or blob, an SQL text or a statement's program beyond these is an error, not a
        // call that takes the memory of the server.
        sqlite3_limit(h, SQLITE_LIMIT_LENGTH, kClientMaxValueBytes);
        sqlite3_limit(h, SQLITE_LIMIT_SQL_LENGTH, kClientMaxSqlBytes);
        sqlite3_limit(h, SQLITE_LIMIT_VDBE_OP, kClientMaxVdbeOps);
        sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        // The two-argument fts3_tokenizer() hands out and takes raw pointers.
        sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
        sqlite3_set_authorizer(h, &Db::authorize, db.get());
    }
    return db;
}

Db::~Db()
{
    sqlite3_finalize(m_schemaVersion);
    sqlite3_finalize(m_beginRead);
    for (auto &k : m_kept)
        sqlite3_finalize(k.st);
    if (m_db) {
        Watchdog::instance().disarm(m_db);
        sqlite3_close_v2(m_db);
    }
    leaveGate();
    s_open.fetch_sub(1);
}

qint64 Db::schemaVersion()
{
    Trusted t(*this);
    if (!m_schemaVersion && sqlite3_prepare_v3(m_db, "PRAGMA schema_version", -1, SQLITE_PREPARE_PERSISTENT,
                                               &m_schemaVersion, nullptr) != SQLITE_OK)
        fail();
    const int rc = sqlite3_step(m_schemaVersion);
    const qint64 v = rc == SQLITE_ROW ? sqlite3_column_int64(m_schemaVersion, 0) : -1;
    sqlite3_reset(m_schemaVersion);
    if (rc != SQLITE_ROW)
        fail();
    m_knownVersion = v;
    return v;
}

sqlite3_stmt *Db::takeKept(const QByteArray &sql)
{
    if (m_trusted)
        return nullptr;
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
        if (it->sql == sql) {
            sqlite3_stmt *st = it->st;
            const bool current = it->version == m_knownVersion && !sqlite3_expired(st);
            m_kept.erase(it);
            if (current)
                return st;
            sqlite3_finalize(st);
            return nullptr;
        }
    return nullptr;
}

bool Db::hasKept(const QByteArray &sql) const
{
    return !m_trusted && std::any_of(m_kept.begin(), m_kept.end(), [&sql](const Kept &k) { return k.sql == sql; });
}

void Db::beginRead()
{
    Trusted t(*this);
    if (!sqlite3_get_autocommit(m_db))
        return;
    if (!m_beginRead
        && sqlite3_prepare_v3(m_db, "BEGIN", -1, SQLITE_PREPARE_PERSISTENT, &m_beginRead, nullptr) != SQLITE_OK)
        return;
    sqlite3_step(m_beginRead);
    sqlite3_reset(m_beginRead);
}

void Db::keep(const QByteArray &sql, sqlite3_stmt *st)
{
    constexpr size_t kKept = 8;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (m_trusted || m_knownVersion < 0 || !sqlite3_stmt_readonly(st) || sql.size() > 4096) {
        sqlite3_finalize(st);
        return;
    }
    if (m_kept.size() >= kKept) {
        sqlite3_finalize(m_kept.front().st);
        m_kept.erase(m_kept.begin());
    }
    m_kept.push_back({sql, st, m_knownVersion});
}

void Db::setCacheBytes(qint64 bytes)
{
    if (bytes == m_cacheBytes)
        return;
    Trusted t(*this);
    // A negative size is in KiB; a smaller size frees the pages beyond it.
    const QByteArray sql = "PRAGMA cache_size=-" + QByteArray::number(std::max<qint64>(1, bytes / 1024));
    if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        m_cacheBytes = bytes;
}

QString Db::lastError() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

void Db::execScript(const QString &sql)
{
    const QByteArray s = sql.toUtf8();
    if (sqlite3_exec(m_db, s.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
}

int Db::exec(const QString &sql, const QVariantList &binds)
{
    Stmt st(*this, sql, binds);
    while (st.step()) {
    }
    return sqlite3_changes(m_db);
}

QVariantList Db::row(const QString &sql, const QVariantList &binds)
{
    Stmt st(*this, sql, binds);
    QVariantList out;
    if (st.step())
        for (int c = 0; c < st.columnCount(); ++c)
            out << st.value(c);
    return out;
}

QList<QVariantList> Db::rows(const QString &sql, const QVariantList &binds)
{
    Stmt st(*this, sql, binds);
    QList<QVariantList> out;
    while (st.step()) {
        QVariantList r;
        for (int c = 0; c < st.columnCount(); ++c)
            r << st.value(c);
        out << r;
    }
    return out;
}

void Db::begin()
{
    Trusted t(*this);
    if (m_gate && !m_inGate) {
        // One writer of the data set at a time, in turn: for at most the lock wait, within the
        // time limit, and no longer than its client stays.
        qint64 wait = m_lockWait;
        const qint64 now = monotonicMs();
        if (m_deadline > 0)
            wait = std::min(wait, std::max<qint64>(0, m_deadline - now));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
        bool locked = m_gate->try_lock();
        if (CallContext *call = CallContext::current(); call && !locked)
            call->idleCpu();   // a writer waiting for the write lock runs nothing
        while (!locked && !(locked = m_gate->try_lock_for(std::chrono::milliseconds(20)))) {
            if (std::chrono::steady_clock::now() >= until || (m_cancel && m_cancel->load()))
                throw SqlError(describe(SqlError(QStringLiteral("database is locked"), SQLITE_BUSY)), SQLITE_BUSY);
        }
        m_inGate = true;
    }
    try {
        execScript(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (...) {
        leaveGate();
        throw;
    }
}

void Db::commit()
{
    Trusted t(*this);
    execScript(QStringLiteral("COMMIT"));   // a failed commit leaves the gate to rollback()
    leaveGate();
}

void Db::rollback()
{
    Trusted t(*this);
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    leaveGate();
}

qint64 Db::logBytes() const
{
    const char *file = sqlite3_db_filename(m_db, "main");
    if (!file || !*file)
        return 0;
    struct stat st {};
    return ::stat((QByteArray(file) + "-wal").constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

bool Db::truncateLog(qint64 waitMs)
{
    if (!sqlite3_get_autocommit(m_db))
        return false;
    std::unique_lock<std::timed_mutex> gate;
    if (m_gate) {
        gate = std::unique_lock<std::timed_mutex>(*m_gate, std::defer_lock);
        if (!gate.try_lock()) {
            if (CallContext *call = CallContext::current())
                call->idleCpu();   // waiting for the writer, it runs nothing
            if (!gate.try_lock_for(std::chrono::milliseconds(std::max<qint64>(0, waitMs))))
                return false;
        }
    }
    const qint64 wait = m_lockWait;
    m_lockWait = waitMs;   // the busy handler's bound
    const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    m_lockWait = wait;
    return rc == SQLITE_OK;
}

void Db::leaveGate()
{
    if (m_inGate) {
        m_inGate = false;
        m_gate->unlock();
    }
}

int Db::progress(void *self)
{
    const Db *db = static_cast<Db *>(self);
    auto stopped = [db] {
        return (db->m_cancel && db->m_cancel->load(std::memory_order_relaxed))
            || (db->m_deadline > 0 && monotonicMs() > db->m_deadline);
    };
    // The call's SQL runs on while it holds its turn at the cores; else it waits for one.
    if (CallContext *call = CallContext::current())
        if (!heavyTurnRoundsOn(call, stopped) || !call->runTick(stopped))
            return 1;
    return stopped() ? 1 : 0;
}

int Db::busy(void *self, int count)
{
    Db *db = static_cast<Db *>(self);
    const qint64 now = monotonicMs();
    if (count == 0) {
        db->m_busySince = now;
        if (CallContext *call = CallContext::current())
            call->idleCpu();   // a call waiting for a lock runs nothing
    }
    if (now - db->m_busySince >= db->m_lockWait || (db->m_deadline > 0 && now >= db->m_deadline)
        || (db->m_cancel && db->m_cancel->load(std::memory_order_relaxed)))
        return 0;
    sqlite3_sleep(count < 10 ? 1 : count < 50 ? 5 : 20);
    return 1;
}

void Db::setTimeLimit(qint64 ms)
{
    m_limitMs = ms > 0 ? ms : 0;
    m_deadline = ms > 0 ? monotonicMs() + ms : 0;
    if (m_deadline > 0)
        Watchdog::instance().arm(m_db, m_deadline);
    else
        Watchdog::instance().disarm(m_db);
}

QString Db::describe(const SqlError &e) const
{
    switch (e.code() & 0xff) {
    case SQLITE_INTERRUPT:
        if (const CallContext *call = CallContext::current(); call && call->stopReason() && m_cancel && m_cancel->load())
            return QString::fromUtf8(call->stopReason());
        if (m_cancel && m_cancel->load())
            return QStringLiteral("客户端已断开，语句已停止");
        return QStringLiteral("语句执行超过%1秒的时间限制，已停止").arg(m_limitMs / 1000);
    case SQLITE_BUSY:
        return QStringLiteral("数据帐套正忙：另一个写操作尚未结束，请稍后再试");
    case SQLITE_NOMEM:
        return sqliteMemoryRefusal();
    case SQLITE_FULL:
        if (!TempDisk::lastRefusal().isEmpty())
            return TempDisk::lastRefusal();
        return QStringLiteral("服务器磁盘已满，写入失败");
    default:
        return chineseSqlError(e.message());
    }
}

void Db::fail(const QString &context) const
{
    const int code = sqlite3_extended_errcode(m_db);
    const SqlError raw(QString::fromUtf8(sqlite3_errmsg(m_db)), code);
    const QString msg = describe(raw);
    throw SqlError(context.isEmpty() ? msg : context + QStringLiteral(": ") + msg, code);
}

bool Db::shipped(const char *name) const
{
    if (!m_shipped || !name)
        return false;
    std::string lower(name);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return m_shipped->count(lower) > 0;
}

int Db::authorize(void *self, int action, const char *a1, const char *a2, const char *a3, const char *a4)
{
    Db *db = static_cast<Db *>(self);
    if (db->m_trusted)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        return builtInVirtualTable(a1) || serverOnlyTable(a1) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_DELETE:
    case SQLITE_UPDATE:
        if (serverOnlyTable(a1))
            return SQLITE_DENY;
        if (triggerWrittenTable(a1) && !(a4 && db->shipped(a4)))
            return SQLITE_DENY;
        return inMain(a3) && workTableName(a1) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_FUNCTION:
        return clientFunctionAllowed(a2) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
        return readablePragma(a1, a2) ? SQLITE_OK : SQLITE_DENY;
    // The shop's own tables, views, indexes and triggers, in the data set itself (never "temp.":
    // a TEMP object would outlive the call on a shared connection); never a work table's nor what
    // the data set ships (every call and login of the shop relies on those).
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_VIEW:
        return !inMain(a3) || workTableName(a1) || db->shipped(a1) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_CREATE_TRIGGER:
        // "create trigger temp.t … on <table of the data set>" is announced with the table's
        // database: whether it went into TEMP is seen once it ran (refuseTempObjects).
        db->m_triggerMade = true;
        [[fallthrough]];
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TRIGGER:
        return !inMain(a3) || workTableName(a2) || db->shipped(a1) || db->shipped(a2) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_ALTER_TABLE:
        return !inMain(a1) || workTableName(a2) || db->shipped(a2) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
        return SQLITE_OK;
    // Everything else: transactions and savepoints (the server's own transaction wraps each
    // batch), TEMP objects (they would outlive the call on a shared connection), virtual tables,
    // ATTACH and DETACH.
    default:
        return SQLITE_DENY;
    }
}

void Db::refuseTempObjects()
{
    if (!m_triggerMade)
        return;
    m_triggerMade = false;
    Trusted t(*this);
    // The server's own TEMP objects (the work tables' shadows) hold no trigger.
    const QList<QVariantList> made = rows(QStringLiteral("select name from temp.sqlite_master where type='trigger'"));
    if (made.isEmpty())
        return;
    for (const QVariantList &r : made)
        execScript(QStringLiteral("DROP TRIGGER IF EXISTS temp.\"%1\"").arg(r.value(0).toString().replace(QLatin1Char('"'), QStringLiteral("\"\""))));
    throw SqlError(QStringLiteral("不能创建临时对象（TEMP 表、视图、索引或触发器），请使用普通的表"),
                   SQLITE_AUTH);
}

bool Db::idle() const
{
    if (!sqlite3_get_autocommit(m_db))
        return false;
    for (sqlite3_stmt *st = sqlite3_next_stmt(m_db, nullptr); st; st = sqlite3_next_stmt(m_db, st)) {
        if (sqlite3_stmt_busy(st))
            return false;
        const bool ours = st == m_schemaVersion || st == m_beginRead
                          || std::any_of(m_kept.begin(), m_kept.end(), [st](const Kept &k) { return k.st == st; });
        if (!ours)
            return false;   // a statement of a call left behind
    }
    return true;
}

Stmt::Stmt(Db &db, const QString &sql, const QVariantList &binds) : m_db(db)
{
    const QByteArray s = sql.toUtf8();
    if (sqlite3_prepare_v2(db.handle(), s.constData(), int(s.size()), &m_stmt, nullptr) != SQLITE_OK)
        db.fail();
    if (!m_stmt)
        throw SqlError(QStringLiteral("empty statement"));
    bindAll(db.handle(), m_stmt, binds);
}

Stmt::~Stmt() { sqlite3_finalize(m_stmt); }

bool Stmt::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_db.fail();
}

int Stmt::columnCount() const { return sqlite3_column_count(m_stmt); }

QVariant Stmt::value(int col) const
{
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, col));
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col)),
                                 sqlite3_column_bytes(m_stmt, col));
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, col));
        return QByteArray(p ? p : "", sqlite3_column_bytes(m_stmt, col));
    }
    default:
        return QVariant();
    }
}

} // namespace tavrin::cloud
