/*
 * Implements the waiting reads and right checks on top of RunWaitingCall. Each read wraps a
 * data-server call whose failure becomes an empty optional, and the window-thread callback gets a
 * pointer or optional that is empty on failure. A right check reads PermissionRefusal off the
 * window thread, then runs the action inside a RenewalCheckScope so that the writes it sends carry
 * the right. The kept-write resender is a single function pointer that SetKeptWriteResender
 * installs.
 */
#include "common/ui/WaitingCall.h"

namespace tavrin {

namespace {

// Stays null until SetKeptWriteResender installs one; RunWaitingCall asks it before starting any
// call.
bool (*g_resendKept)(QWidget *owner) = nullptr;   // window thread only

} // namespace

void SetKeptWriteResender(bool (*resend)(QWidget *owner)) { g_resendKept = resend; }

// With no resender installed no window keeps a write, so the answer is false.
bool SentKeptWriteAgain(QWidget *owner) { return g_resendKept && g_resendKept(owner); }

QString FailureOr(const QString &text)
{
    return SilentServerScope::active() ? msg::serverSilentText() : text;
}

void ReadWaiting(QWidget *owner, const QString &waitText, const QString &sql,
                 std::function<void(DataSet *rows)> done)
{
    using Rows = std::optional<DataSet>;
    RunWaitingCall<Rows>(
        owner, waitText,
        [sql]() -> Rows {
            DataSet rows;
            if (!DATASRV_OpenDataSet(sql, rows))
                return std::nullopt;
            return rows;
        },
        [done = std::move(done)](Rows &rows, bool) { done(rows ? &*rows : nullptr); });
}

void ReadWaitingSets(QWidget *owner, const QString &waitText, const QStringList &sqls,
                     std::function<void(QList<DataSet> *rows)> done)
{
    using Rows = std::optional<QList<DataSet>>;
    RunWaitingCall<Rows>(
        owner, waitText,
        [sqls]() -> Rows {
            QList<DataSet> rows;
            // A reply with a different count of sets than texts counts as failure, so callers may
            // index one set per text: for example, 3 texts and 2 sets give null.
            if (!DATASRV_OpenDataSets(sqls, rows) || rows.size() != sqls.size())
                return std::nullopt;
            return rows;
        },
        [done = std::move(done)](Rows &rows, bool) { done(rows ? &*rows : nullptr); });
}

void CountWaiting(QWidget *owner, const QString &sql, std::function<void(std::optional<int> count)> done)
{
    using Count = std::optional<int>;
    RunWaitingCall<Count>(
        owner, QStringLiteral("正在读取…"),
        [sql]() -> Count {
            int count = 0;
            // A failed count gives an empty optional rather than 0, so a decision never takes a
            // failed read for an empty table.
            if (!DATASRV_GetRecordCount(sql, count))
                return std::nullopt;
            return count;
        },
        [done = std::move(done)](Count &count, bool) { done(count); });
}

void ReadAheadWaiting(QWidget *owner, const QString &waitText, QStringList reads, std::function<void()> then)
{
    // Blank texts are dropped first: for example, {"", "  "} leaves nothing, and then() runs
    // inline without any call.
    reads.removeIf([](const QString &sql) { return sql.trimmed().isEmpty(); });
    if (reads.isEmpty()) {
        then();
        return;
    }
    // The capture happens after the blanks are gone, so the scope keys the rows by exactly the
    // texts they were read for.
    ReadWaitingSets(owner, waitText, reads, [reads, then = std::move(then)](QList<DataSet> *rows) {
        if (!rows) {
            msg::showReadFailure();
            return;
        }
        // The read-ahead rows stand ready only while then() runs, because the scope ends as this
        // lambda returns.
        const ReadAheadScope ahead(reads, std::move(*rows));
        then();
    });
}

QStringList RightReads(int permissionId)
{
    const Session session = CurrentSession();
    // An administrator gets an empty text, as does any case where BuildPermissionSQL gives none;
    // an empty text yields an empty list, so nothing is read.
    const QString sql = session.admin ? QString() : BuildPermissionSQL(session.userId, permissionId);
    return sql.isEmpty() ? QStringList() : QStringList{sql};
}

void RequirePermissionWaiting(QWidget *owner, int permissionId, std::function<void()> then)
{
    // PermissionRefusal runs on the write thread; an empty refusal means the right is held.
    RunWaitingCall<QString>(
               owner, QStringLiteral("正在读取…"), [permissionId] { return PermissionRefusal(permissionId); },
               [permissionId, then = std::move(then)](QString &refusal, bool) {
                   if (!refusal.isEmpty()) {
                       ui::information(msg::caption(), refusal);
                       return;
                   }
                   // The same refusal test is held while then() runs, so the writes then() sends
                   // carry it as their renewal check.
                   const RenewalCheckScope checked([permissionId] { return PermissionRefusal(permissionId); });
                   then();
               });
}

void WhenPermittedWaiting(QWidget *owner, int permissionId, std::function<void()> then)
{
    // This test is repeated here because the administrator path below never reaches
    // RunWaitingCall's own test.
    if (!owner || WaitingWriteRunning(owner))
        return;
    if (CurrentSession().admin) {
        const RenewalCheckScope checked([permissionId] { return PermissionRefusal(permissionId); });
        then();
        return;
    }
    RequirePermissionWaiting(owner, permissionId, std::move(then));
}

void WhenAdministratorWaiting(QWidget *owner, std::function<void()> then)
{
    // Passes right 0 to WhenPermittedWaiting: an administrator's then() runs at once, while a
    // clerk's right 0 is read on the waiting road.
    WhenPermittedWaiting(owner, 0, std::move(then));
}

} // namespace tavrin
