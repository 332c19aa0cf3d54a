/*
 * Sends every box and file dialog to the installed seam, or else to a logging seam that answers a
 * box with its default button and a dialog with empty text. information, warning and error filter
 * their text through shown(), which reads thread-local state set by FailureReasonScope and the
 * mutex-guarded failure notice. question and the file dialogs pass their text through unchanged.
 */
#include "platform/UiSeam.h"

#include "platform/MessageTexts.h"

#include <QDebug>
#include <QMutex>
#include <atomic>
#include <optional>

namespace tavrin::ui {
namespace {

class LoggingSeam final : public Seam {
public:
    int message(const Message &m) override
    {
        qInfo().noquote() << "[message]" << m.caption << ":" << m.text;
        return m.defaultButton;
    }
    QString file(const FileRequest &) override { return QString(); }
};

LoggingSeam g_default;
std::atomic<Seam *> g_seam{nullptr};
QMutex g_noticeLock;
QString g_notice;

thread_local QString t_failureReason;
thread_local bool t_reasonShown = false;

// The text to show: the step's failure reason or the failure notice in place of a standard failure
// text; none when the step has shown its reason already (once is enough).
std::optional<QString> shown(const QString &text)
{
    // Example: inside a scope with reason R, the first warning(msg::kReadFailed) or warning(R)
    // shows R, and any later one shows nothing. Other texts pass as they are. Outside a scope, a
    // standard text becomes the notice when one is set.
    const bool standard = text == msg::kReadFailed || text == msg::kWriteFailed || text == msg::kSaveReadFailed;
    if (!t_failureReason.isEmpty() && (standard || text == t_failureReason)) {
        if (t_reasonShown)
            return std::nullopt;
        t_reasonShown = true;
        return t_failureReason;
    }
    if (!standard)
        return text;
    const QString notice = failureNotice();
    return notice.isEmpty() ? text : notice;
}

} // namespace

// The outer reason and its shown flag are saved here and restored by the destructor, so a box
// shown for an inner reason still leaves the outer reason to be shown once.
FailureReasonScope::FailureReasonScope(const QString &text) : m_outer(t_failureReason), m_outerShown(t_reasonShown)
{
    if (!text.isEmpty()) {
        t_failureReason = text;
        t_reasonShown = false;
    }
}

FailureReasonScope::~FailureReasonScope()
{
    t_failureReason = m_outer;
    t_reasonShown = m_outerShown;
}

void setFailureNotice(const QString &text)
{
    QMutexLocker lock(&g_noticeLock);
    g_notice = text;
}

QString failureNotice()
{
    QMutexLocker lock(&g_noticeLock);
    return g_notice;
}

void setSeam(Seam *s) { g_seam.store(s); }

Seam &seam()
{
    // An atomic load, so a seam installed on one thread is seen by calls on any other.
    Seam *s = g_seam.load();
    return s ? *s : g_default;
}

void information(const QString &caption, const QString &text)
{
    if (const std::optional<QString> t = shown(text))
        seam().message(Message{caption, *t, Icon::Information, Ok, Ok});
}

void warning(const QString &caption, const QString &text)
{
    if (const std::optional<QString> t = shown(text))
        seam().message(Message{caption, *t, Icon::Warning, Ok, Ok});
}

void error(const QString &caption, const QString &text)
{
    if (const std::optional<QString> t = shown(text))
        seam().message(Message{caption, *t, Icon::Critical, Ok, Ok});
}

bool question(const QString &caption, const QString &text, bool defaultYes)
{
    return seam().message(Message{caption, text, Icon::Question, Yes | No, defaultYes ? Yes : No}) == Yes;
}

QString openFile(const QString &caption, const QString &filter, const QString &dir)
{
    return seam().file(FileRequest{FileMode::Open, caption, dir, filter, QString()});
}

QString saveFile(const QString &caption, const QString &filter, const QString &suggestedName, const QString &dir)
{
    return seam().file(FileRequest{FileMode::Save, caption, dir, filter, suggestedName});
}

} // namespace tavrin::ui
