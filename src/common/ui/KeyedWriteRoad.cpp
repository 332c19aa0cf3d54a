#include "common/ui/KeyedWriteRoad.h"

#include "common/Messages.h"
#include "common/UnsettledWrites.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WaitingWrite.h"
#include "platform/UiSeam.h"
#include "server/WritePress.h"
#include "server/uniComDataSrv.h"

#include <QEvent>
#include <QList>
#include <QObject>
#include <QWidget>

#include <memory>
#include <utility>

namespace tavrin {

namespace {

// Every road of the program (all on the window thread): which writes are on their way.
QList<const KeyedWriteRoad *> &roads()
{
    static QList<const KeyedWriteRoad *> all;
    return all;
}

// The road a window gets at its first write sent by SendWaitingBatch: a child of the window, so it
// goes with it; a write kept as the window closes or goes is settled first.
class WindowRoad : public QObject {
public:
    explicit WindowRoad(QWidget *owner)
        : QObject(owner), road(owner, [this](bool kept) {
              if (kept && whenKept)
                  whenKept();
          })
    {
        owner->installEventFilter(this);
    }
    ~WindowRoad() override
    {
        if (road.kept())
            road.settle();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && watched == parent() && road.kept() && !road.settle()) {
            event->ignore();   // the user keeps the window: the write stays kept here
            return true;
        }
        return false;
    }
    std::function<void()> whenKept;
    KeyedWriteRoad road;
};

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
    for (const QWidget *w = owner; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (WindowRoad *r = windowRoad(w); r && r->road.kept())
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

QString KeyedWriteRoad::pressAgainText(const QString &pressAction)
{
    return QStringLiteral("本次%1尚未进行，请再按一次%1。").arg(pressAction);
}

QString KeyedWriteRoad::keptNoteText(const QString &action)
{
    return QStringLiteral("网络中断，尚未确认本单是否已%1；确认之前本单不能修改，网络恢复后请再按%1。").arg(action);
}

bool KeyedWriteRoad::send(const QString &waitText, const QString &batch, Then then, const QString &action,
                          const QString &what, const QStringList &reads, Follow follow)
{
    // The key is made here, so that the write is in the data folder before it goes.
    const QString key = WritePress::nextWriteKey();
    if (!KeepUnsettledWrite(key, what))
        ui::information(msg::caption(), NotKeptText(action));
    return sendKeyed(waitText, batch, key, false, std::move(then), action, what, reads, QString(), follow);
}

bool KeyedWriteRoad::sendKeyed(const QString &waitText, const QString &batch, const QString &key, bool again,
                               Then then, const QString &action, const QString &what, const QStringList &reads,
                               const QString &pressAgain, const Follow &follow)
{
    auto a = std::make_shared<KeyedBatchAnswer>();
    m_onItsWay = what;
    return RunWaitingWrite(
               m_owner, waitText,
               [batch, key, again, reads, a, follow] {
                   if (!again)
                       WritePress::sendNextAs(key);   // the key it is kept under
                   *a = DATASRV_ExecKeyedBatch(batch, again ? key : QString(), reads);
                   if (a->written && follow)
                       follow(a->rows);
                   return a->written;
               },
               [this, a, key, batch, reads, waitText, action, what, again, pressAgain, follow,
                then = std::move(then)](bool written, bool late) {
                   m_onItsWay.clear();
                   if (a->unknown) {
                       hold(Kept{key, batch, action, waitText, what, then, reads, follow}, again);
                       return false;
                   }
                   // The outcome is known: the window shows it from here on.
                   ForgetKeptWrite(key);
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
                   return written;
               })
        .has_value();
}

void KeyedWriteRoad::keep(const QString &key, const QString &batch, const QString &action, const QString &waitText,
                          const QString &what, Then then, const QStringList &reads)
{
    hold(Kept{key, batch, action, waitText, what, std::move(then), reads, {}}, false);
}

void KeyedWriteRoad::hold(Kept k, bool again)
{
    const bool first = !m_kept;
    const QString action = k.action;
    // In the data folder (there since it was sent, when it could be written): a program ended
    // before the retry settles it at the next login.
    KeepUnsettledWrite(k.key, k.what);
    m_kept = std::move(k);
    if (first && m_onKept)
        m_onKept(true);
    ui::information(msg::caption(), m_unknownTexts ? m_unknownTexts(again)
                                    : again   ? msg::StillUnknownOutcomeText(action)
                                              : msg::UnknownOutcomeText(action));
}

bool KeyedWriteRoad::sendAgain(const QString &pressAction)
{
    return resend(!pressAction.isEmpty() && pressAction != keptAction() ? pressAction : QString());
}

bool KeyedWriteRoad::sendAgainForOther(const QString &pressAction) { return resend(pressAction); }

bool KeyedWriteRoad::resend(const QString &pressAgain)
{
    if (!m_kept)
        return false;
    if (!m_onItsWay.isEmpty())
        return true;   // it is on its way again: its answer settles it
    const Kept k = *m_kept;
    sendKeyed(k.waitText, k.batch, k.key, true, k.then, k.action, k.what, k.reads, pressAgain, k.follow);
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

bool KeyedWriteRoad::settle()
{
    if (!m_kept)
        return true;
    const Kept &k = *m_kept;
    if (!SettleOrKeepWrite(k.key, k.what, k.action)
        && !ui::question(msg::caption(), StillUnknownNotKeptQuestion(k.action), false))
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
    RunWaitingCall<std::optional<bool>>(
        m_owner, QStringLiteral("正在确认…"),
        [key = m_kept->key] {
            QString hint;
            return DATASRV_AskAfterWrite(key, hint);
        },
        [this, then = std::move(then)](std::optional<bool> &ran, bool) {
            if (!m_kept) {
                then(true);
                return;
            }
            const Kept &k = *m_kept;
            if (!SettleOrKeepAnswered(k.key, k.what, k.action, ran)
                && !ui::question(msg::caption(), StillUnknownNotKeptQuestion(k.action), false)) {
                then(false);   // the window stays, and asks again at its next close
                return;
            }
            release();
            then(true);
        });
}

} // namespace tavrin
