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
// sends that write again under its key instead (SentKeptWriteAgain), and starts nothing itself: the press that met it
// learns first what became of it (its then runs as for a late answer).
#include "common/Messages.h"
#include "common/uniPermission.h"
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

// A write of owner's window whose outcome is unknown sent again under its key in place of the
// window's next call: true when there was one (the call starts nothing). The keyed write road
// (KeyedWriteRoad.h) installs what sends it as it makes its first road for a window; before that
// no window keeps one.
bool SentKeptWriteAgain(QWidget *owner);
void SetKeptWriteResender(bool (*resend)(QWidget *owner));

template <typename T>
bool RunWaitingCall(QWidget *owner, const QString &waitText, std::function<T()> work,
                    std::function<void(T &result, bool late)> done)
{
    if (!owner || WaitingWriteRunning(owner))
        return false;
    if (SentKeptWriteAgain(owner))
        return false;
    struct Answer {
        T value{};
        bool silent = false;
        qint64 waitedMs = 0;   // from the press to the end of the work (a silent server named with the time waited)
        QElapsedTimer pressed;
        std::shared_ptr<PassedConnection> connection;   // the window thread's, on its way back
    };
    auto answer = std::make_shared<Answer>();
    answer->pressed.start();
    // The window thread's connection goes along: a write thread that keeps none it trusts makes
    // the call on it (no handshake), and it comes back with the answer.
    answer->connection = DATASRV_PassConnection();
    const std::optional<bool> ranInline = RunWaitingWrite(
        owner, waitText,
        [answer, work = std::move(work)] {
            const bool carried =
                answer->connection && !DATASRV_ConnectionTrusted() && adoptKeptConnection(answer->connection);
            const int before = unansweredCalls();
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
                answer->waitedMs = answer->pressed.elapsed();
                throw;
            }
            answer->silent = unansweredCalls() != before;
            answer->waitedMs = answer->pressed.elapsed();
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
QString FailureOr(const QString &text);

// One read on the waiting road: done gets its rows, or null when the read failed.
void ReadWaiting(QWidget *owner, const QString &waitText, const QString &sql,
                 std::function<void(DataSet *rows)> done);

// Several reads in one call on the waiting road (a window's opening or refresh): done gets one data
// set per text, in order, or null when the call failed (the reason: FailureOr(msg::kReadFailed)).
void ReadWaitingSets(QWidget *owner, const QString &waitText, const QStringList &sqls,
                     std::function<void(QList<DataSet> *rows)> done);

// A row count read on the waiting road before a decision (a delete, a binding): done gets it, or
// nothing when the read failed.
void CountWaiting(QWidget *owner, const QString &sql, std::function<void(std::optional<int> count)> done);

// The reads a step needs, in one call on the waiting road; then() runs on the window thread with
// their rows read ahead (ReadAheadScope), so that the step's own reads of exactly those texts (a
// count, a right, a new key: CountForDecision, RequirePermission, GetMaxPlusOne) cost no call. When
// the call failed, the read failure shows (FailureOr) and then() does not run. Empty texts go;
// with none, then() runs at once.
void ReadAheadWaiting(QWidget *owner, const QString &waitText, QStringList reads, std::function<void()> then);

// The read of a right of the session's user, to go with a step's other reads (ReadAheadWaiting, an
// edit dialog's saveReads); none for an administrator, who holds every right without one.
QStringList RightReads(int permissionId);

// A right of the user tested on the waiting road before an action: then() runs on the window thread
// when he holds it; otherwise the refusal (or the read's failure) shows in an information box, as
// RequirePermission shows it. Nothing starts while the owner's window waits already. The writes
// then() sends carry the right as their renewal check (SessionRenewal.h): one that meets an ended
// session goes again after the login in place only while the renewed session's user holds it (an
// administrator's press reads nothing, so its batch is what meets the ended session).
void RequirePermissionWaiting(QWidget *owner, int permissionId, std::function<void()> then);

// A right tested before a press: an administrator holds every right, so his press reads nothing
// and then() runs at once; a clerk's right is read on the waiting road (RequirePermissionWaiting),
// then() running when he holds it. Nothing starts while the owner's window waits already.
void WhenPermittedWaiting(QWidget *owner, int permissionId, std::function<void()> then);

// then() runs when the session's user is an administrator: at once for one; a clerk's check is a
// read on the waiting road, and he is refused with the standard text.
void WhenAdministratorWaiting(QWidget *owner, std::function<void()> then);

} // namespace tavrin
