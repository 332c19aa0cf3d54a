#include "common/ui/KeyedWriteRoad.h"

#include "common/Messages.h"
#include "common/UnsettledWrites.h"
#include "common/ui/WaitingWrite.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"

#include <memory>
#include <utility>

namespace tavrin {

KeyedWriteRoad::KeyedWriteRoad(QWidget *owner, std::function<void(bool kept)> onKept)
    : m_owner(owner), m_onKept(std::move(onKept))
{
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
                          const QString &what, const QStringList &reads)
{
    return sendKeyed(waitText, batch, QString(), std::move(then), action, what, reads, QString());
}

bool KeyedWriteRoad::sendKeyed(const QString &waitText, const QString &batch, const QString &againKey, Then then,
                               const QString &action, const QString &what, const QStringList &reads,
                               const QString &pressAgain)
{
    auto a = std::make_shared<KeyedBatchAnswer>();
    const bool again = !againKey.isEmpty();
    return RunWaitingWrite(
               m_owner, waitText,
               [batch, againKey, reads, a] {
                   *a = DATASRV_ExecKeyedBatch(batch, againKey, reads);
                   return a->written;
               },
               [this, a, batch, reads, waitText, action, what, again, pressAgain,
                then = std::move(then)](bool written, bool late) {
                   if (a->unknown) {
                       keep(a->key, batch, action, waitText, what, then, reads);
                       return false;
                   }
                   release();   // the outcome is known: the window shows it from here on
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
    const bool first = !m_kept;
    m_kept = Kept{key, batch, action, waitText, what, std::move(then), reads};
    // In the data folder at once: a program ended before the retry settles it at the next login.
    KeepUnsettledWrite(key, what);
    if (first && m_onKept)
        m_onKept(true);
    ui::information(msg::caption(), msg::UnknownOutcomeText(action));
}

bool KeyedWriteRoad::sendAgain(const QString &pressAction)
{
    if (!m_kept)
        return false;
    const Kept k = *m_kept;
    sendKeyed(k.waitText, k.batch, k.key, k.then, k.action, k.what, k.reads,
              !pressAction.isEmpty() && pressAction != k.action ? pressAction : QString());
    return true;
}

void KeyedWriteRoad::release()
{
    if (!m_kept)
        return;
    ForgetKeptWrite(std::exchange(m_kept, std::nullopt)->key);
    if (m_onKept)
        m_onKept(false);
}

void KeyedWriteRoad::settle()
{
    if (!m_kept)
        return;
    const Kept k = *std::exchange(m_kept, std::nullopt);
    SettleOrKeepWrite(k.key, k.what, k.action);
    if (m_onKept)
        m_onKept(false);
}

} // namespace tavrin
