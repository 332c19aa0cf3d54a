/*
 * Reports data-server calls made on the window thread to an installed watcher, with the call's
 * arguments shortened to text. Calls made inside a WindowThreadCallsMarked scope are not reported;
 * t_marked counts the nested scopes of each thread.
 */
#include "server/WindowThreadRule.h"
#include "platform/GuardedStep.h"
#include "server/uniData.h"

#include <QJsonDocument>
#include <atomic>

namespace tavrin {

namespace {
std::atomic<WindowThreadCallWatcher> g_watcher{nullptr};
thread_local int t_marked = 0;

// The call's own arguments (after the dialect and data set), as compact text.
QString statementOf(const QJsonArray &params)
{
    QJsonArray rest;
    // Starts at index 2 to skip the dialect and data set. A string over 400 characters is cut to
    // 400 plus an ellipsis, and the whole text is cut to 1200.
    for (qsizetype i = 2; i < params.size(); ++i) {
        const QJsonValue v = params.at(i);
        rest.append(v.isString() && v.toString().size() > 400 ? QJsonValue(v.toString().left(400) + QStringLiteral("…")) : v);
    }
    QString text = QString::fromUtf8(QJsonDocument(rest).toJson(QJsonDocument::Compact));
    if (text.size() > 1200)
        text = text.left(1200) + QStringLiteral("…");
    return text;
}
} // namespace

void setWindowThreadCallWatcher(WindowThreadCallWatcher watcher) { g_watcher.store(watcher); }

WindowThreadCallsMarked::WindowThreadCallsMarked() { ++t_marked; }
WindowThreadCallsMarked::~WindowThreadCallsMarked() { --t_marked; }

void noteDataServerCall(const QString &method, const QJsonArray &params)
{
    const WindowThreadCallWatcher watcher = g_watcher.load();
    // Before the data module exists, no call is reported.
    if (!watcher || t_marked > 0 || !frmData || !frmData->onMainThread())
        return;
    const char *step = GuardedStep();
    watcher(method, statementOf(params), step ? QString::fromUtf8(step) : QString());
}

} // namespace tavrin
