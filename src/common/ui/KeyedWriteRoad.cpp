#include "common/ui/KeyedWriteRoad.h"

#include "common/Messages.h"
#include "common/UnsettledWrites.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WaitingWrite.h"
#include "platform/UiSeam.h"
#include "server/WritePress.h"
#include "server/uniComDataSrv.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <utility>

namespace tavrin {

namespace {

// Every road of the program (all on the window thread): which writes are on their way or kept.
QList<KeyedWriteRoad *> &roads()
{
    static QList<KeyedWriteRoad *> all;
    return all;
}

// Runs ask(then): true when then(true) ran before ask returned (the close goes on now); a later
// then(true) runs goOn instead (the close, put off meanwhile, is made again).
bool leaveNowOrLater(const std::function<void(std::function<void(bool)>)> &ask, std::function<void()> goOn)
{
    auto now = std::make_shared<bool>(true);
    auto leave = std::make_shared<bool>(false);
    ask([now, leave, goOn = std::move(goOn)](bool left) {
        if (*now)
            *leave = left;
        else if (left && goOn)
            goOn();
    });
    *now = false;
    return *leave;
}

// Runs fn on the window thread once owner's window waits for no call (the kept write's then may have
// started one: a list searching again), at once when it waits for none; never when owner went.
void whenNotWaiting(const QPointer<QWidget> &owner, std::function<void()> fn)
{
    if (!owner)
        return;
    if (!WaitingWriteRunning(owner)) {
        fn();
        return;
    }
    QTimer::singleShot(20, owner, [owner, fn = std::move(fn)]() mutable { whenNotWaiting(owner, std::move(fn)); });
}

using Answers = QList<std::optional<bool>>;

// Asks after the writes of keys, in one call on owner's waiting road (the window waits meanwhile);
// done(ran) runs on the window thread with the server's answer for each (none when it could not be
// asked). False when it did not start (the owner's window waits already) and done will not run.
bool askAfterWaiting(QWidget *owner, const QStringList &keys, std::function<void(Answers &ran)> done)
{
    if (WaitingWriteRunning(owner))
        return false;
    auto answered = std::make_shared<bool>(false);
    RunWaitingCall<Answers>(
        owner, QStringLiteral("正在确认…"),
        [keys] {
            Answers out;
            for (const QString &key : keys) {
                // A server that could not be asked after one is not asked after the next (each
                // would wait as long again).
                if (!out.isEmpty() && !out.last()) {
                    out << std::nullopt;
                    continue;
                }
                QString hint;
                out << DATASRV_AskAfterWrite(key, hint);
            }
            return out;
        },
        [answered, done = std::move(done)](Answers &ran, bool) {
            *answered = true;
            done(ran);
        });
    return *answered || WaitingWriteRunning(owner);
}

// The user told what became of a write asked after as its window leaves; false when it stays unknown,
// cannot be kept in the data folder either, and he keeps the window.
bool toldAndLeaving(const QString &key, const QString &what, const QString &action, std::optional<bool> ran)
{
    return SettleOrKeepAnswered(key, what, action, ran)
        || ui::question(msg::caption(), StillUnknownNotKeptQuestion(action), false);
}

// The road a window gets at its first write sent by SendWaitingBatch: a child of the window, so it
// goes with it; a write kept as the window closes is settled first. One kept as the window goes
// without a close (its parent went) is not waited for: it is in the data folder already, and the
// next login settles it and tells the user.
bool resendKept(QWidget *owner);

class WindowRoad : public QObject {
public:
    explicit WindowRoad(QWidget *owner)
        : QObject(owner), road(owner, [this](bool kept) {
              if (kept && whenKept)
                  whenKept();
          })
    {
        owner->installEventFilter(this);
        SetKeptWriteResender(&resendKept);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && watched == parent() && road.kept()
            && !road.settleAtClose([w = QPointer<QWidget>(static_cast<QWidget *>(watched))] {
                   if (w)
                       w->close();
               })) {
            event->ignore();   // it closes once the answer lets it (or the user keeps it)
            return true;
        }
        return false;
    }
    std::function<void()> whenKept;
    KeyedWriteRoad road;
};

// The kept write of owner's window sent again in place of its next call (WaitingCall.h).
bool resendKept(QWidget *owner)
{
    KeyedWriteRoad *kept = KeyedWriteRoad::keptFor(owner);
    if (!kept)
        return false;
    kept->sendAgain();
    return true;
}

WindowRoad *windowRoad(const QObject *owner)
{
    for (QObject *child : owner->children())
        if (auto *r = dynamic_cast<WindowRoad *>(child))
            return r;
    return nullptr;
}

} // namespace

KeyedWriteRoad &KeyedWriteRoad::of(QWidget *owner, std::function<void()> whenKept)
{
    WindowRoad *r = windowRoad(owner);
    if (!r)
        r = new WindowRoad(owner);
    r->whenKept = std::move(whenKept);
    return r->road;
}

KeyedWriteRoad *KeyedWriteRoad::keptFor(const QWidget *owner)
{
    // A road whose kept write is being asked after is not sent again: the asking tells.
    // Up to the part that waits (a tab's window, or the window): another tab's write is its own.
    for (const QWidget *w = owner; w; w = WaitingPart(w) == w ? nullptr : w->parentWidget())
        if (WindowRoad *r = windowRoad(w); r && r->road.kept() && !r->road.m_asking)
            return &r->road;
    return nullptr;
}

KeyedWriteRoad::KeyedWriteRoad(QWidget *owner, std::function<void(bool kept)> onKept)
    : m_owner(owner), m_onKept(std::move(onKept))
{
    roads().append(this);
}

KeyedWriteRoad::~KeyedWriteRoad() { roads().removeAll(this); }

QStringList KeyedWriteRoad::writesOnTheirWay()
{
    QStringList out;
    for (const KeyedWriteRoad *r : std::as_const(roads()))
        if (!r->m_onItsWay.isEmpty())
            out << r->m_onItsWay;
    return out;
}

QStringList KeyedWriteRoad::keptWrites()
{
    QStringList out;
    for (const KeyedWriteRoad *r : std::as_const(roads()))
        if (r->m_kept)
            out << r->m_kept->what;
    return out;
}

QString KeyedWriteRoad::pressAgainText(const QString &pressAction)
{
    return QStringLiteral("本次%1尚未进行，请再按一次%1。").arg(pressAction);
}

QString KeyedWriteRoad::notDoneText(const QString &pressAction)
{
    return QStringLiteral("本次%1未进行。").arg(pressAction);
}

QString KeyedWriteRoad::keptNoteText(const QString &action)
{
    return QStringLiteral("网络中断，尚未确认本单是否已%1；确认之前本单不能修改，网络恢复后请再按%1。").arg(action);
}

bool KeyedWriteRoad::send(const QString &waitText, const QString &batch, Then then, const QString &action,
                          const QString &what, const QStringList &reads, Follow follow)
{
    // The write thread keeps it in the data folder under this key before it goes.
    const QString key = WritePress::nextWriteKey();
    return sendKeyed(waitText, batch, key, false, std::move(then), action, what, reads, QString(), follow);
}

bool KeyedWriteRoad::sendKeyed(const QString &waitText, const QString &batch, const QString &key, bool again,
                               Then then, const QString &action, const QString &what, const QStringList &reads,
                               const QString &pressAgain, const Follow &follow, Pending pending)
{
    auto a = std::make_shared<KeyedBatchAnswer>();
    auto notKept = std::make_shared<QString>();   // why it could not be kept: it did not go
    // How long a silent server was waited for, from the send (-1: it was not silent).
    auto silentMs = std::make_shared<std::atomic<qint64>>(-1);
    QElapsedTimer sent;
    sent.start();
    m_onItsWay = what;
    return RunWaitingWrite(
               m_owner, waitText,
               [batch, key, again, reads, a, follow, what, notKept, silentMs, sent] {
                   if (!again) {
                       // In the data folder and on the disk before it goes (a program ended on
                       // its way settles it at the next login); a write that cannot be kept
                       // there does not go.
                       if (!KeepUnsettledWrite(key, what, notKept.get()))
                           return false;
                       notKept->clear();
                       WritePress::sendNextAs(key);   // the key it is kept under
                   }
                   *a = DATASRV_ExecKeyedBatch(batch, again ? key : QString(), reads);
                   if (a->unknown && WritePress::noAnswer())
                       *silentMs = sent.elapsed();
                   if (a->written && follow)
                       follow(a->rows);
                   // The outcome is known: it leaves the data folder.
                   if (!a->unknown)
                       ForgetKeptWrite(key);
                   return a->written;
               },
               [this, a, key, batch, reads, waitText, action, what, again, pressAgain, follow, notKept, silentMs,
                then = std::move(then), pending = std::move(pending)](bool written, bool late) {
                   m_onItsWay.clear();
                   if (!notKept->isEmpty()) {
                       // Told as the write's failure: nothing went, nothing changed.
                       then(false, NotKeptText(action, *notKept), late);
                       return false;
                   }
                   if (a->unknown) {
                       hold(Kept{key, batch, action, waitText, what, then, reads, follow}, again, silentMs->load(),
                            pending.notDone);
                       if (pending.dropped)
                           pending.dropped();
                       return false;
                   }
                   // The outcome is known: the window shows it from here on.
                   release();
                   // The rows that came with the batch, for what then shows (on this thread).
                   std::optional<ReadAheadScope> ahead;
                   if (written && !reads.isEmpty())
                       ahead.emplace(reads, std::move(a->rows));
                   // A write sent again: the press that first sent it returned long ago, so its
                   // answer is taken as a late one.
                   then(written, a->hint, late || again);
                   ahead.reset();
                   if (!pressAgain.isEmpty())
                       ui::information(msg::caption(), pressAgainText(pressAgain));
                   if (pending.next)
                       whenNotWaiting(m_owner, pending.next);   // the press that met it goes on
                   return written;
               })
        .has_value();
}

void KeyedWriteRoad::keep(const QString &key, const QString &batch, const QString &action, const QString &waitText,
                          const QString &what, Then then, const QStringList &reads)
{
    hold(Kept{key, batch, action, waitText, what, std::move(then), reads, {}}, false);
}

void KeyedWriteRoad::hold(Kept k, bool again, qint64 silentMs, const QString &notDone)
{
    const bool first = !m_kept;
    const QString action = k.action;
    // In the data folder (there since it was sent, when it could be written): a program ended
    // before the retry settles it at the next login.
    KeepUnsettledWrite(k.key, k.what);
    m_kept = std::move(k);
    if (first && m_onKept)
        m_onKept(true);
    QString text = m_unknownTexts ? m_unknownTexts(again)
                   : again   ? msg::StillUnknownOutcomeText(action)
                             : msg::UnknownOutcomeText(action);
    if (!notDone.isEmpty())
        text += QLatin1Char('\n') + notDoneText(notDone);
    if (silentMs < 0) {
        ui::information(msg::caption(), text);
        return;
    }
    // The server was silent: the box names the seconds waited, as the other waiting boxes do.
    const msg::SilentWaitScope waited(silentMs);
    ui::information(msg::caption(), msg::withReason(text, msg::serverSilentText().section(QLatin1Char('\r'), 0, 0)));
}

bool KeyedWriteRoad::sendAgain(const QString &pressAction)
{
    return resend(!pressAction.isEmpty() && pressAction != keptAction() ? pressAction : QString());
}

bool KeyedWriteRoad::sendAgainForOther(const QString &pressAction) { return resend(pressAction); }

bool KeyedWriteRoad::sendAgainThen(std::function<void()> next, std::function<void()> dropped,
                                   const QString &pressAction)
{
    return resend(QString(), Pending{std::move(next), std::move(dropped), pressAction});
}

bool KeyedWriteRoad::resend(const QString &pressAgain, Pending pending)
{
    if (!m_kept)
        return false;
    if (!m_onItsWay.isEmpty())
        return true;   // it is on its way again: its answer settles it
    const Kept k = *m_kept;
    sendKeyed(k.waitText, k.batch, k.key, true, k.then, k.action, k.what, k.reads, pressAgain, k.follow,
              std::move(pending));
    return true;
}

void KeyedWriteRoad::release()
{
    if (!m_kept)
        return;
    m_kept.reset();
    if (m_onKept)
        m_onKept(false);
}

bool KeyedWriteRoad::settleAnswered(std::optional<bool> ran)
{
    if (!m_kept)
        return true;
    if (!toldAndLeaving(m_kept->key, m_kept->what, m_kept->action, ran))
        return false;   // the window stays, and asks again at its next close
    release();
    return true;
}

void KeyedWriteRoad::settleWaiting(std::function<void(bool leave)> then)
{
    if (!m_kept) {
        then(true);
        return;
    }
    if (m_asking)
        return;   // the answer on its way settles it
    m_asking = true;
    if (!askAfterWaiting(m_owner, {m_kept->key},
                         [this, alive = std::weak_ptr<int>(m_life), then = std::move(then)](Answers &ran) {
                             if (alive.expired())
                                 return;   // the road went with its window
                             m_asking = false;
                             then(settleAnswered(ran.value(0)));
                         }))
        m_asking = false;
}

bool KeyedWriteRoad::settleAtClose(std::function<void()> closeAgain)
{
    if (!m_kept)
        return true;
    return leaveNowOrLater([this](std::function<void(bool)> then) { settleWaiting(std::move(then)); },
                           std::move(closeAgain));
}

bool KeyedWriteRoad::settleAtClose(QWidget *owner, const QString &key, const QString &what, const QString &action,
                                   std::function<void()> settled, std::function<void()> closeAgain)
{
    return leaveNowOrLater(
        [owner, key, what, action, settled = std::move(settled)](std::function<void(bool)> then) {
            askAfterWaiting(owner, {key}, [key, what, action, settled, then](Answers &ran) {
                const bool leave = toldAndLeaving(key, what, action, ran.value(0));
                if (leave && settled)
                    settled();
                then(leave);
            });
        },
        std::move(closeAgain));
}

bool KeyedWriteRoad::settleAllAtQuit(QWidget *waiter, std::function<void()> quitAgain)
{
    QStringList keys;
    for (const KeyedWriteRoad *r : std::as_const(roads()))
        if (r->m_kept && !r->m_asking)
            keys << r->m_kept->key;
    if (keys.isEmpty())
        return true;   // one being asked after as its window closes is in the data folder already
    // The road keeping a key once the answer comes (its window may have gone meanwhile).
    const auto keeping = [](const QString &key) -> KeyedWriteRoad * {
        for (KeyedWriteRoad *r : std::as_const(roads()))
            if (r->m_kept && r->m_kept->key == key)
                return r;
        return nullptr;
    };
    const auto asking = [keys, keeping](bool on) {
        for (const QString &key : keys)
            if (KeyedWriteRoad *r = keeping(key))
                r->m_asking = on;
    };
    asking(true);
    return leaveNowOrLater(
        [waiter, keys, keeping, asking](std::function<void(bool)> then) {
            if (!askAfterWaiting(waiter, keys, [keys, keeping, asking, then](Answers &ran) {
                    asking(false);
                    bool leave = true;
                    for (qsizetype i = 0; i < keys.size(); ++i) {
                        KeyedWriteRoad *r = keeping(keys[i]);
                        if (!r)
                            continue;
                        const msg::BoxOwnerScope named(WaitingWindowName(r->m_owner));
                        if (!r->settleAnswered(ran.value(i)))
                            leave = false;
                    }
                    then(leave);
                }))
                asking(false);   // nothing started
        },
        std::move(quitAgain));
}

void UploadWaiting(QWidget *owner, const QString &waitText, const QString &key, bool again,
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

void SendWaitingBatch(QWidget *owner, const QString &waitText, const QString &batch, std::function<void()> then,
                      bool statement, std::function<void()> failed)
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
        // Another write: the kept one goes first, then this press's once its answer is known (no
        // further press is asked for), unless the window went meanwhile (a dialog the kept save
        // closed). While the kept one stays unknown this press is not done, and the user is told so.
        kept->sendAgainThen(
            [window = QPointer<QWidget>(owner), waitText, batch, then, statement, failed] {
                if (window && window->window()->isVisible())
                    SendWaitingBatch(window, waitText, batch, then, statement, failed);
                else if (failed)
                    failed();
            },
            failed, action);
        return;
    }
    const WritePress press;
    const QString window = WaitingWindowName(owner);   // names the write should it stay unknown
    // A write kept with its outcome unknown is not shown as done: the window takes its change back,
    // so that the press the user makes again is this one (sent again as it was).
    KeyedWriteRoad::of(owner, failed).send(
        waitText, sent,
        [then = std::move(then), failed, action](bool written, const QString &hint, bool) {
            if (!written) {
                msg::showWriteFailure(msg::hintFor(hint, action));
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
