#pragma once
// The one road of a keyed write the user waits for, for every window that sends one (the document
// base's save, audit and reversal; the quick receipt's 保存并审核). The batch goes as RunWaitingWrite
// sends it (WaitingWrite.h) under the press's write key (WritePress.h), with the reads that come
// back in its call.
//
// Every write is in the data folder with its key (UnsettledWrites.h), on the disk, before it is
// sent: the write thread keeps it first, so that a program ended while it is on its way (quit,
// killed, crashed) settles it at the next login; it leaves the file once its outcome is known.
// When it cannot be kept there (the disk full, the folder not writable), it does not go: its then
// runs as a failed write's, with the folder's reason as the hint (NotKeptText).
//
// A write whose outcome stays unknown (its reply lost, and asking after it failed too) is kept: its
// key and batch here, and in the data folder. The user is told so (msg::UnknownOutcomeText), and
// the window is told to show the document as it was sent, with no edits, until the outcome is known
// (onKept(true)): what it shows as stored is never more than what was sent. The next press sends it
// again as it was, under its key, so it is stored once whatever became of the first. Its outcome is
// known only from the server's answer (or its key's): a resend that cannot connect, times out or is
// cut leaves it unknown and kept as before (the user told so again). Once its answer is known it
// leaves the data folder, the window is released (onKept(false)) and then runs as for a late
// answer. A press of another action that meets it sends it the same way, and the user is told to
// press again for what he asked.
#include "server/DataSet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tavrin {

class KeyedWriteRoad {
public:
    using Then = std::function<void(bool written, const QString &hint, bool late)>;
    // More work on the write thread, right after the batch was stored (and again after a resend
    // stored it): reads what then shows that no fixed text says, given the rows of the reads that
    // came with the batch (none when they could not be read again after a lost reply). What it
    // reads goes to then through the caller's own captured state.
    using Follow = std::function<void(const QList<DataSet> &rows)>;

    // owner: the window the write waits in; onKept(true) as a write is kept, onKept(false) as the
    // kept write is settled or leaves with its document (before the then of its answer).
    KeyedWriteRoad(QWidget *owner, std::function<void(bool kept)> onKept);

    // Sends the batch: then(written, hint, late) runs before this returns when the answer came
    // within a moment (late false), else when it comes (late true); true when it ran already.
    // action (保存, 审核, 反审) and what (the write as the user reads it, "发货单 XS001 的保存") name
    // a write whose outcome stays unknown; its then does not run then.
    bool send(const QString &waitText, const QString &batch, Then then, const QString &action, const QString &what,
              const QStringList &reads = QStringList(), Follow follow = {});
    // The texts that tell a write's outcome is unknown (again: after a resend), when the road's
    // writes are no document's (msg::UnknownOutcomeText and msg::StillUnknownOutcomeText otherwise).
    void setUnknownTexts(std::function<QString(bool again)> texts) { m_unknownTexts = std::move(texts); }
    // Keeps a write of unknown outcome that the caller sent itself (its key and batch), as send does.
    void keep(const QString &key, const QString &batch, const QString &action, const QString &waitText,
              const QString &what, Then then, const QStringList &reads = QStringList());
    // Sends the kept write again (its then runs as a late answer's); true when there was one, the
    // press then doing nothing else. pressAction: what the press meant (保存, 审核, 反审, 编辑); when
    // it is not the kept write's action, the user is told, once its answer is known, that his press
    // was not done and to press again.
    bool sendAgain(const QString &pressAction = QString());
    bool kept() const { return m_kept.has_value(); }
    QString keptAction() const { return m_kept ? m_kept->action : QString(); }
    QString keptBatch() const { return m_kept ? m_kept->batch : QString(); }
    // Sends the kept write again for a press of another write (its own batch differs): once the
    // kept write's answer is known, the user is told that his press was not done and to press
    // again (pressAgainText(pressAction)), whatever the kept write's action. True when there was one.
    bool sendAgainForOther(const QString &pressAction);
    // Sends the kept write again for a press of another write, which goes on once the kept write's
    // answer is known (next runs then, after its then): no further press is asked for. When its
    // outcome stays unknown, dropped runs instead: the press is not done, and the box that tells the
    // outcome is still unknown also says so (notDoneText(pressAction), when one is named). True when
    // there was one.
    bool sendAgainThen(std::function<void()> next, std::function<void()> dropped = {},
                       const QString &pressAction = QString());
    // The document leaves the window (closed, another opened, the program quits): asks after the
    // kept write on the waiting road (the window waits meanwhile) and tells the user what became of
    // it; one still unknown stays in the data folder for the next login. One still unknown that
    // cannot be kept there: the user is asked whether to leave it all the same. then(leave) runs on
    // the window thread, before this returns when the answer came within a moment; leave is false
    // when he keeps the window (the write stays kept here). Nothing starts (then does not run)
    // while an asking after it is on its way already, or the window waits for another call.
    void settleWaiting(std::function<void(bool leave)> then);
    // A close of the owner (or a dialog's done) that meets the kept write: settleWaiting. True when
    // the close may go on now (nothing kept, or the answer came within a moment and let it leave);
    // otherwise the close is put off and closeAgain runs once the answer lets the window leave. A
    // second close while the asking is on its way starts none.
    bool settleAtClose(std::function<void()> closeAgain);
    // A write of unknown outcome that a window keeps by itself (not on a road: its key, what and
    // action), asked after as the window closes, as settleAtClose asks after a road's: settled runs
    // once the user was told and the write leaves the window (before the close goes on).
    static bool settleAtClose(QWidget *owner, const QString &key, const QString &what, const QString &action,
                              std::function<void()> settled, std::function<void()> closeAgain);
    // The program quits: the kept writes of every window asked after in one step on the waiting
    // road of waiter (its note counts the seconds), each told as settleWaiting tells it, its boxes
    // naming its window. True when nothing was kept or the answer came within a moment and let the
    // program quit; otherwise quitAgain runs once the answer lets it quit (never when the user keeps
    // a window whose write cannot be kept in the data folder either).
    static bool settleAllAtQuit(QWidget *waiter, std::function<void()> quitAgain);
    // The writes on their way (sent, no answer yet) of every window, as the user reads them.
    static QStringList writesOnTheirWay();
    // The kept writes (outcome unknown) of every window, as the user reads them.
    static QStringList keptWrites();

    // The road of a window whose base keeps none of its own (SendWaitingBatch, below): one
    // for each owner, made at its first write and living as long as the owner. A write still kept
    // as the owner closes is settled then (settleAtClose; a close the user takes back at its
    // question keeps the window open); one kept as the owner goes without a close (its parent went)
    // stays in the data folder and is settled at the next login. whenKept: runs as the write sent
    // next is kept (its outcome unknown), in place of the one given before.
    static KeyedWriteRoad &of(QWidget *owner, std::function<void()> whenKept = {});
    // The road of owner, or of a widget it lies in, that keeps a write of unknown outcome; else null.
    static KeyedWriteRoad *keptFor(const QWidget *owner);

    // The text of a press that met a kept write of another action and was not done.
    static QString pressAgainText(const QString &pressAction);
    // The line of a press of another write that met a kept write still unknown, and was not done.
    static QString notDoneText(const QString &pressAction);
    // The note a window shows while its write is kept.
    static QString keptNoteText(const QString &action);

private:
    struct Kept {
        QString key, batch, action, waitText, what;
        Then then;
        QStringList reads;
        Follow follow;
    };
    // key: the key the write goes under (in the data folder already); again: a kept write sent
    // again; pressAgain: the press it met instead of its own, told to press again once the answer
    // is known.
    // next / dropped: the press that met a kept write, run once its answer is known / when it stays
    // unknown (sendAgainThen); notDone: that press's action, named as not done then.
    struct Pending {
        std::function<void()> next, dropped;
        QString notDone;
    };
    bool sendKeyed(const QString &waitText, const QString &batch, const QString &key, bool again, Then then,
                   const QString &action, const QString &what, const QStringList &reads, const QString &pressAgain,
                   const Follow &follow = {}, Pending pending = {});
    // Sends the kept write again; pressAgain (non-empty): the press told to press again once its
    // answer is known.
    bool resend(const QString &pressAgain, Pending pending = {});
    // A write whose outcome stays unknown is kept (again: it was a resend), and the user told so
    // (silentMs >= 0: the server was silent that long, which the box names; notDone: the press of
    // another write that met it, which the box names as not done).
    void hold(Kept k, bool again, qint64 silentMs = -1, const QString &notDone = QString());
    void release();
    // The kept write asked after (ran: the server's answer, none when it could not be asked):
    // tells the user and releases it; false when he keeps the window (StillUnknownNotKeptQuestion).
    bool settleAnswered(std::optional<bool> ran);

public:
    ~KeyedWriteRoad();
    KeyedWriteRoad(const KeyedWriteRoad &) = delete;
    KeyedWriteRoad &operator=(const KeyedWriteRoad &) = delete;

private:
    QWidget *m_owner;
    std::function<void(bool)> m_onKept;
    std::optional<Kept> m_kept;
    QString m_onItsWay;   // the write sent and not answered yet, as the user reads it
    std::function<QString(bool again)> m_unknownTexts;
    bool m_asking = false;   // the kept write is being asked after
    // Lives as long as the road: an answer that comes after it went finds it expired.
    std::shared_ptr<int> m_life = std::make_shared<int>();
};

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
void UploadWaiting(QWidget *owner, const QString &waitText, const QString &key, bool again,
                   std::function<bool(QString &hint)> upload, std::function<void(UploadOutcome &outcome)> done);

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
void SendWaitingBatch(QWidget *owner, const QString &waitText, const QString &batch, std::function<void()> then,
                      bool statement = false, std::function<void()> failed = {});

} // namespace tavrin
