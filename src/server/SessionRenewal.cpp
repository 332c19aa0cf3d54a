#include "server/SessionRenewal.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QTimer>

namespace tavrin {

namespace {

QMutex g_lock;
SessionRenewalPrompt g_prompt;
bool g_asking = false;     // window thread only
bool g_declined = false;   // the user declined within the action now running

} // namespace

SessionRenewalPrompt SetSessionRenewalPrompt(SessionRenewalPrompt prompt)
{
    QMutexLocker l(&g_lock);
    std::swap(g_prompt, prompt);
    return prompt;
}

SessionRenewal AskSessionRenewal(const QString &reason)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || g_asking || g_declined)
        return SessionRenewal::Declined;
    SessionRenewalPrompt prompt;
    {
        QMutexLocker l(&g_lock);
        prompt = g_prompt;
    }
    if (!prompt)
        return SessionRenewal::Declined;
    g_asking = true;
    struct Done {
        ~Done() { g_asking = false; }
    } done;
    const SessionRenewal answer = prompt(reason);
    if (answer == SessionRenewal::Declined) {
        // The further calls of the same action (a save reads and writes several times) fail
        // without asking again; the next action asks anew.
        g_declined = true;
        QTimer::singleShot(0, app, [] { g_declined = false; });
    }
    return answer;
}

} // namespace tavrin
