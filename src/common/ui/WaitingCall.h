#pragma once
// A call the user waits for outside a document's press: opening a document, a list's search and
// delete, a paid mark, an edit dialog's load and save, the user and rights windows. It takes the
// waiting write's road (WaitingWrite.h): work runs on a write thread under a copy of the session
// taken here, on the window thread; when it ends within a moment, done runs before RunWaitingCall
// returns; else the window waits with the busy cursor and the note "… N 秒", takes no click or key
// (a second click starts nothing) and done runs on the window thread when the answer came. When
// the owner is gone first, done is dropped.
//
// When a call of work went unanswered (the server took it and stayed silent past the read
// time-out), done runs as a step that met a silent server: the standard read and write failure
// texts it shows say msg::serverSilentText(), and its own further data calls fail at once instead
// of waiting as long again (SilentServerScope). The window thread's connection to the data server
// goes along with the call and comes back with its answer: a write thread that keeps none makes
// the call on it, so a read pays no handshake the window thread had paid already.
//
//   RunWaitingCall<DataSet>(this, QStringLiteral("正在查询…"),
//       [sql] { DataSet rows; DATASRV_OpenDataSet(sql, rows); return rows; },   // a write thread
//       [this](DataSet &rows, bool late) { ... shows them ... });             // the window thread
//
// work gets copies of what it needs, never the window. A work that throws gives a
// default-constructed result. Returns true when done ran before RunWaitingCall returned; false when
// the window waits, and when a call or write of the owner's window waits already (nothing starts).
// While a write the window sent (SendWaitingBatch) has an unknown outcome, the window's next call
// sends that write again under its key instead, and starts nothing itself: the press that met it
// learns first what became of it (its then runs as for a late answer).
#include "common/Messages.h"
#include "common/uniPermission.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingWrite.h"
#include "platform/UiSeam.h"
#include "server/RpcTransport.h"
#include "server/Session.h"
#include "server/SessionRenewal.h"
#include "server/WritePress.h"
#include "server/uniComDataSrv.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrin {

template <typename T>
bool RunWaitingCall(QWidget *owner, const QString &waitText, std::function<T()> work,
                    std::function<void(T &result, bool late)> done)
{
    if (!owner || WaitingWriteRunning(owner))
        return false;
    if (KeyedWriteRoad *kept = KeyedWriteRoad::keptFor(owner)) {
        kept->sendAgain();
        return false;
    }
    struct Answer {
        T value{};
        bool silent = false;
        qint64 waitedMs = 0;   // how long the work ran (a silent server named with the time waited)
        std::shared_ptr<PassedConnection> connection;   // the window thread's, on its way back
    };
    auto answer = std::make_shared<Answer>();
    // The window thread's connection goes along: a write thread that keeps none it trusts makes
    // the call on it (no handshake), and it comes back with the answer.
    answer->connection = DATASRV_PassConnection();
    const std::optional<bool> ranInline = RunWaitingWrite(
        owner, waitText,
        [answer, work = std::move(work)] {
            const bool carried =
                answer->connection && !DATASRV_ConnectionTrusted() && adoptKeptConnection(answer->connection);
            const int before = unansweredCalls();
            QElapsedTimer clock;
            clock.start();
            struct Back {
                Answer &a;
                bool carried;
                ~Back()
                {
                    if (carried)
                        a.connection = DATASRV_PassConnection();
                }
            } back{*answer, carried};
            try {
                answer->value = work();
            } catch (...) {
                answer->silent = unansweredCalls() != before;
                answer->waitedMs = clock.elapsed();
                throw;
            }
            answer->silent = unansweredCalls() != before;
            answer->waitedMs = clock.elapsed();
            return true;
        },
        [answer, done = std::move(done)](bool, bool late) {
            if (answer->connection)
                adoptKeptConnection(std::exchange(answer->connection, nullptr));
            const SilentServerScope held(answer->silent);
            std::optional<msg::SilentWaitScope> waited;
            if (answer->silent)
                waited.emplace(answer->waitedMs);
            const ui::FailureReasonScope reason(answer->silent ? msg::serverSilentText() : QString());
            done(answer->value, late);
            return true;
        });
    return ranInline.has_value();
}

// The reason a step that met a silent server shows, for the texts that are not the standard
// failure texts: msg::serverSilentText() while done of a call whose server did not answer runs,
// else text.
inline QString FailureOr(const QString &text)
{
    return SilentServerScope::active() ? msg::serverSilentText() : text;
}

// One read on the waiting road: done gets its rows, or null when the read failed.
inline void ReadWaiting(QWidget *owner, const QString &waitText, const QString &sql,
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

// Several reads in one call on the waiting road (a window's opening or refresh): done gets one data
// set per text, in order, or null when the call failed (the reason: FailureOr(msg::kReadFailed)).
inline void ReadWaitingSets(QWidget *owner, const QString &waitText, const QStringList &sqls,
                            std::function<void(QList<DataSet> *rows)> done)
{
    using Rows = std::optional<QList<DataSet>>;
    RunWaitingCall<Rows>(
        owner, waitText,
        [sqls]() -> Rows {
            QList<DataSet> rows;
            if (!DATASRV_OpenDataSets(sqls, rows) || rows.size() != sqls.size())
                return std::nullopt;
            return rows;
        },
        [done = std::move(done)](Rows &rows, bool) { done(rows ? &*rows : nullptr); });
}

// A row count read on the waiting road before a decision (a delete, a binding): done gets it, or
// nothing when the read failed.
inline void CountWaiting(QWidget *owner, const QString &sql, std::function<void(std::optional<int> count)> done)
{
    using Count = std::optional<int>;
    RunWaitingCall<Count>(
        owner, QStringLiteral("正在读取…"),
        [sql]() -> Count {
            int count = 0;
            if (!DATASRV_GetRecordCount(sql, count))
                return std::nullopt;
            return count;
        },
        [done = std::move(done)](Count &count, bool) { done(count); });
}

// The reads a step needs, in one call on the waiting road; then() runs on the window thread with
// their rows read ahead (ReadAheadScope), so that the step's own reads of exactly those texts (a
// count, a right, a new key: CountForDecision, RequirePermission, GetMaxPlusOne) cost no call. When
// the call failed, the read failure shows (FailureOr) and then() does not run. Empty texts go;
// with none, then() runs at once.
inline void ReadAheadWaiting(QWidget *owner, const QString &waitText, QStringList reads, std::function<void()> then)
{
    reads.removeIf([](const QString &sql) { return sql.trimmed().isEmpty(); });
    if (reads.isEmpty()) {
        then();
        return;
    }
    ReadWaitingSets(owner, waitText, reads, [reads, then = std::move(then)](QList<DataSet> *rows) {
        if (!rows) {
            msg::showReadFailure();
            return;
        }
        const ReadAheadScope ahead(reads, std::move(*rows));
        then();
    });
}

// The read of a right of the session's user, to go with a step's other reads (ReadAheadWaiting, an
// edit dialog's saveReads); none for an administrator, who holds every right without one.
inline QStringList RightReads(int permissionId)
{
    const Session session = CurrentSession();
    const QString sql = session.admin ? QString() : BuildPermissionSQL(session.userId, permissionId);
    return sql.isEmpty() ? QStringList() : QStringList{sql};
}

// A right of the user tested on the waiting road before an action: then() runs on the window thread
// when he holds it; otherwise the refusal (or the read's failure) shows in an information box, as
// RequirePermission shows it. Nothing starts while the owner's window waits already. The writes
// then() sends carry the right as their renewal check (SessionRenewal.h): one that meets an ended
// session goes again after the login in place only while the renewed session's user holds it (an
// administrator's press reads nothing, so its batch is what meets the ended session).
inline void RequirePermissionWaiting(QWidget *owner, int permissionId, std::function<void()> then)
{
    RunWaitingCall<QString>(
               owner, QStringLiteral("正在读取…"), [permissionId] { return PermissionRefusal(permissionId); },
               [permissionId, then = std::move(then)](QString &refusal, bool) {
                   if (!refusal.isEmpty()) {
                       ui::information(msg::caption(), refusal);
                       return;
                   }
                   const RenewalCheckScope checked([permissionId] { return PermissionRefusal(permissionId); });
                   then();
               });
}

// A right tested before a press: an administrator holds every right, so his press reads nothing
// and then() runs at once; a clerk's right is read on the waiting road (RequirePermissionWaiting),
// then() running when he holds it. Nothing starts while the owner's window waits already.
inline void WhenPermittedWaiting(QWidget *owner, int permissionId, std::function<void()> then)
{
    if (!owner || WaitingWriteRunning(owner))
        return;
    if (CurrentSession().admin) {
        const RenewalCheckScope checked([permissionId] { return PermissionRefusal(permissionId); });
        then();
        return;
    }
    RequirePermissionWaiting(owner, permissionId, std::move(then));
}

// then() runs when the session's user is an administrator: at once for one; a clerk's check is a
// read on the waiting road, and he is refused with the standard text.
inline void WhenAdministratorWaiting(QWidget *owner, std::function<void()> then)
{
    WhenPermittedWaiting(owner, 0, std::move(then));
}

// A file sent to the data server on the waiting road (a display or print template) as a write
// under key (WritePress::nextWriteKey(), made by the caller so that it can keep it before it goes):
// upload runs on a write thread and returns whether the server stored it, with its hint. done
// learns what became of it: stored, not stored (the server's hint, or none: it did not go), or
// unknown (its answer lost, and asking after it by its key failed too). again: a file of unknown
// outcome sent again under the key it first went under, so that it is stored once whatever became
// of the first; sent again, only the server's answer tells (a call that fails without one leaves
// it unknown).
struct UploadOutcome {
    bool stored = false;
    bool unknown = false;
    QString hint;
};
inline void UploadWaiting(QWidget *owner, const QString &waitText, const QString &key, bool again,
                          std::function<bool(QString &hint)> upload, std::function<void(UploadOutcome &outcome)> done)
{
    RunWaitingCall<UploadOutcome>(
        owner, waitText,
        [upload = std::move(upload), key, again] {
            UploadOutcome o;
            WritePress::sendNextAs(key);
            o.stored = upload(o.hint);
            o.unknown = !o.stored && (WritePress::unknownWrite() == key || (again && o.hint.isEmpty()));
            return o;
        },
        [done = std::move(done)](UploadOutcome &o, bool) { done(o); });
}

// A write outside a document's press (a list's delete, a window's settings, the users and rights
// windows' saves) sent on the waiting road under a write key (KeyedWriteRoad, one for the owner):
// then() runs on the window thread when the server ran it, also when its answer was lost and
// asking after it by its key said so; otherwise the server's hint or the write-failure text shows,
// then failed() (a window that showed the change already takes it back). When not even its key
// can be asked after, the user is told the outcome is unknown (msg::UnknownOutcomeText, the action
// read from waitText: 正在删除… names 删除), failed() runs, and the write is kept: the window's next
// press sends it again as it was, under its key (stored once), before anything else, then() or
// failed() running with its answer; a press of another write meanwhile is not done (its failed()
// runs) and the user is told to press again once the kept write's answer is known. A statement
// goes as a batch of one line.
inline void SendWaitingBatch(QWidget *owner, const QString &waitText, const QString &batch, std::function<void()> then,
                             bool statement = false, std::function<void()> failed = {})
{
    if (!owner || WaitingWriteRunning(owner))
        return;
    // A statement's line breaks lie between its words (a literal's are written as char(13,10)).
    const QString sent = statement ? QString(batch).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) : batch;
    QString action = waitText;
    action.remove(QStringLiteral("正在")).remove(QStringLiteral("…"));
    if (KeyedWriteRoad *kept = KeyedWriteRoad::keptFor(owner)) {
        if (kept->keptBatch() == sent) {
            kept->sendAgain();   // the same write: its then is this press's
            return;
        }
        if (failed)
            failed();
        kept->sendAgainForOther(action);
        return;
    }
    const WritePress press;
    const QString window = WaitingWindowName(owner);   // names the write should it stay unknown
    // A write kept with its outcome unknown is not shown as done: the window takes its change back,
    // so that the press the user makes again is this one (sent again as it was).
    KeyedWriteRoad::of(owner, failed).send(
        waitText, sent,
        [then = std::move(then), failed](bool written, const QString &hint, bool) {
            if (!written) {
                msg::showWriteFailure(hint);
                if (failed)
                    failed();
                return;
            }
            if (then)
                then();
        },
        action, window.isEmpty() ? action : QStringLiteral("“%1”的%2").arg(window, action));
}

} // namespace tavrin
