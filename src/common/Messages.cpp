/*
 * Holds the per-thread state behind the message-box caption and the server-silent text, plus
 * builders and classifiers of the standard texts. Each scope class swaps a thread-local value in
 * its constructor and restores the previous one in its destructor, so scopes nest and each thread
 * sees only its own. caption() and serverSilentText() read these values. The show functions open
 * an information box captioned by caption().
 */
#include "common/Messages.h"

#include "common/BatchGuard.h"

#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "server/SqlConnection.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <utility>

namespace tavrin::msg {

namespace {
// Empty means no owning window: caption() then gives the base caption alone.
thread_local QString t_boxOwner;
// -1 means no SilentWaitScope is alive, and serverSilentText then uses the connection's configured
// time-out.
thread_local qint64 t_waitedMs = -1;
} // namespace

QString caption()
{
    const QString base = gMsgCaption.isEmpty() ? kProgramName : gMsgCaption;
    return t_boxOwner.isEmpty() ? base : base + QStringLiteral(" - ") + t_boxOwner;
}

// std::exchange keeps the outer value, and the destructor puts it back, so leaving an inner scope
// restores the outer window's name.
BoxOwnerScope::BoxOwnerScope(const QString &window) : m_outer(std::exchange(t_boxOwner, window)) {}
BoxOwnerScope::~BoxOwnerScope() { t_boxOwner = m_outer; }

SilentWaitScope::SilentWaitScope(qint64 waitedMs) : m_outer(std::exchange(t_waitedMs, waitedMs)) {}
SilentWaitScope::~SilentWaitScope() { t_waitedMs = m_outer; }

void showReadFailure() { ui::information(caption(), kReadFailed); }

void showWriteFailure(const QString &hint)
{
    ui::information(caption(), hint.trimmed().isEmpty() ? kWriteFailed : hint);
}

bool IsKeyClash(const QString &hint)
{
    // The server says a unique key's clash in Chinese; an older one in SQLite's words.
    return hint.startsWith(QStringLiteral("数据重复：")) || hint.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive);
}

bool IsNumberClash(const QString &hint)
{
    // A number clash is a key clash whose hint also names ".FBillNo", matched case-insensitively.
    return IsKeyClash(hint) && hint.contains(QLatin1String(".FBillNo"), Qt::CaseInsensitive);
}

QString TypedNumberTakenText(const QString &billNo)
{
    return QStringLiteral("单号【%1】已被其他单据使用，本单未能保存！\r\r提示：请改用其他单号后再次保存。").arg(billNo);
}

QString StoredUnnamedText(const QString &kindName)
{
    return QStringLiteral("%1已保存，但服务器没有告知保存的单号！\r\r提示：请关闭本窗口，在列表中查看本单。").arg(kindName);
}

QString serverSilentText()
{
    // The scope's waited time comes first. Otherwise the data connection's read time-out is used,
    // or the SqlConnection::kReadMs constant while frmData is null.
    const qint64 ms = t_waitedMs >= 0 ? t_waitedMs
                      : frmData        ? frmData->DS_DATA_SQLCONN.readTimeoutMs()
                                       : SqlConnection::kReadMs;
    // Whole seconds waited: at least as long as the text says.
    const qint64 seconds = t_waitedMs >= 0 ? ms / 1000 : (ms + 500) / 1000;
    return QStringLiteral("数据服务器没有应答（已等待%1秒）！\r\r提示：服务器可能正忙或网络不通，请检查网络后再试。")
        .arg(qMax<qint64>(1, seconds));
}

QString UnknownOutcomeText(const QString &action)
{
    return QStringLiteral("网络中断，无法确认本单是否已%1；网络恢复后请再按%1（不会重复%1）").arg(action);
}

// Only the exact kReadFailed text is replaced; every other refusal is shown unchanged.
QString saveRefusalText(const QString &refusal) { return refusal == kReadFailed ? kSaveReadFailed : refusal; }

QString StillUnknownOutcomeText(const QString &action)
{
    return QStringLiteral("网络仍未恢复，仍无法确认本单是否已%1；网络恢复后请再按%1（不会重复%1）").arg(action);
}

QString hintFor(const QString &hint, const QString &action)
{
    static const QString save = QStringLiteral("本次保存");
    // Hints without the save prefix pass unchanged. Example: "本次保存失败" with action "审核" becomes
    // "本次审核失败".
    if (!hint.startsWith(save))
        return hint;
    return QStringLiteral("本次") + action + hint.mid(save.size());
}

bool IsChangedElsewhere(const QString &hint)
{
    // Compared without its line breaks: the way back from the server may write them otherwise.
    const auto flat = [](QString t) { return t.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).trimmed(); };
    return flat(hint) == flat(ChangedElsewhereText());
}

QString ChangedElsewhereOnPressText(const QString &action, bool shown)
{
    return (shown ? QStringLiteral("本单已在其他电脑上被修改并保存，本次%1未能完成！\r\r提示：窗口已显示其中保存的内容，请核对后再%1。")
                  : QStringLiteral("本单已在其他电脑上被修改并保存，本次%1未能完成！\r\r提示：请关闭本单后重新打开，核对后再%1。"))
        .arg(action);
}

QString withReason(const QString &text, const QString &reason)
{
    const QString why = reason.trimmed();
    // The reason is trimmed first, so a reason of only blanks adds no empty line.
    return why.isEmpty() ? text : text + QLatin1Char('\n') + why;
}

void showNoPermission() { ui::information(caption(), kNoPermission); }

} // namespace tavrin::msg
