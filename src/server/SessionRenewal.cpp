#include "server/SessionRenewal.h"

#include "server/WritePress.h"
#include "platform/Guarded.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <utility>

namespace tavrin {

namespace {

QMutex g_lock;
SessionRenewalPrompt g_prompt;
bool g_asking = false;     // window thread only
bool g_declined = false;   // the user declined within the action now running (window thread)
std::atomic<int> g_renewals{0};
std::atomic<int> g_declines{0};
std::atomic<bool> g_ending{false};
QString g_declinedToken;   // under g_lock: the ended session the user last declined to renew
thread_local int t_declinesSeen = -1;   // DeclinesSeenScope: the declines as the write started

// A renewal a write thread asked for, answered on the window thread.
struct Request {
    SessionRenewalRequest request;
    Session renewed;   // set before the answer, when renewed
    std::promise<SessionRenewal> answer;
};
std::deque<std::shared_ptr<Request>> g_requests;   // under g_lock
thread_local int t_askingScopes = 0;         // RenewalAskingScope on this thread
thread_local bool t_askingDeclined = false;  // the user declined within the outermost one

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// True when the window thread holds a session other than the one the refused call went under: a
// login in place renewed it since (for another call that met the same ended session).
bool renewedSince(const SessionRenewalRequest &request)
{
    if (request.refusedToken.isEmpty())
        return false;
    const QString now = CurrentSession().token;
    return !now.isEmpty() && now != request.refusedToken;
}

SessionRenewal askHere(const SessionRenewalRequest &request)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (g_asking)
        return SessionRenewal::Declined;
    if (renewedSince(request))
        return SessionRenewal::Renewed;
    if (g_declined)
        return SessionRenewal::Declined;
    SessionRenewalPrompt prompt;
    {
        QMutexLocker l(&g_lock);
        prompt = g_prompt;
    }
    if (!prompt)
        return SessionRenewal::Declined;
    SessionRenewal answer = SessionRenewal::Declined;
    {
        g_asking = true;
        struct Done {
            ~Done() { g_asking = false; }
        } done;
        answer = prompt(request);
    }
    if (answer == SessionRenewal::Renewed)
        ++g_renewals;
    if (answer == SessionRenewal::Declined) {
        {
            QMutexLocker l(&g_lock);
            g_declinedToken = request.refusedToken;
        }
        ++g_declines;
        // The further calls of the same action (a save reads and writes several times) fail
        // without asking again; the next action asks anew.
        g_declined = true;
        QTimer::singleShot(0, app, [] { g_declined = false; });
    }
    // The requests of other threads that came while the prompt was open share its answer (renewed:
    // the window thread's session now differs from theirs; declined: refused without asking).
    ServeSessionRenewals();
    return answer;
}

} // namespace

RenewalAskingScope::RenewalAskingScope()
{
    if (t_askingScopes++ == 0)
        t_askingDeclined = false;
}

RenewalAskingScope::~RenewalAskingScope() { --t_askingScopes; }

SessionRenewalPrompt SetSessionRenewalPrompt(SessionRenewalPrompt prompt)
{
    QMutexLocker l(&g_lock);
    std::swap(g_prompt, prompt);
    return prompt;
}

SessionRenewal AskSessionRenewal(const SessionRenewalRequest &request, Session *renewed)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return SessionRenewal::Declined;
    if (onWindowThread()) {
        const SessionRenewal answer = askHere(request);
        if (answer == SessionRenewal::Renewed && renewed)
            *renewed = CurrentSession();
        return answer;
    }
    // A write the user waits for (a press continued on its write thread): the window thread asks,
    // while this thread waits for the answer. Within one press the user is asked once; a press he
    // declined in fails its further calls at once. So does a long call's worker (RenewalAskingScope).
    // Other threads' calls (timers, notices) fail as before.
    thread_local QString declinedPress;
    const QString press = WritePress::activeKey();
    const bool asking = t_askingScopes > 0 && press.isEmpty();
    if (asking ? t_askingDeclined : (press.isEmpty() || press == declinedPress))
        return SessionRenewal::Declined;
    // A write on its way as the user cancelled the login in place for this ended session: it
    // fails as the others did, without asking again.
    if (t_declinesSeen >= 0 && t_declinesSeen < g_declines.load() && !request.refusedToken.isEmpty()) {
        QMutexLocker l(&g_lock);
        if (request.refusedToken == g_declinedToken)
            return SessionRenewal::Declined;
    }
    if (g_ending)
        return SessionRenewal::Declined;
    auto r = std::make_shared<Request>();
    r->request = request;
    std::future<SessionRenewal> answer = r->answer.get_future();
    {
        QMutexLocker l(&g_lock);
        g_requests.push_back(r);
    }
    // Served by the event loop, or by a window thread that waits for this write meanwhile.
    QMetaObject::invokeMethod(app, [] { ServeSessionRenewals(); }, Qt::QueuedConnection);
    // The program may quit meanwhile: its event loop then serves no more.
    while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (QCoreApplication::closingDown() || g_ending)
            return SessionRenewal::Declined;
    }
    const SessionRenewal result = answer.get();
    if (result == SessionRenewal::Declined && asking)
        t_askingDeclined = true;
    else if (result == SessionRenewal::Declined)
        declinedPress = press;
    else if (renewed)
        *renewed = r->renewed;   // written before the answer was set
    return result;
}

bool ServeSessionRenewals()
{
    // While the prompt is open, the requests wait for its answer (served as it closes).
    if (!onWindowThread() || g_asking)
        return false;
    bool served = false;
    for (;;) {
        std::shared_ptr<Request> r;
        {
            QMutexLocker l(&g_lock);
            if (g_requests.empty())
                break;
            r = g_requests.front();
            g_requests.pop_front();
        }
        served = true;
        // A prompt that fails is logged and counts as declined: the waiting write thread gets its
        // answer, with the renewed session when renewed (read here, on the window thread).
        const SessionRenewal answer = guardedValue("ServeSessionRenewals", SessionRenewal::Declined,
                                                   [&] { return askHere(r->request); });
        if (answer == SessionRenewal::Renewed)
            r->renewed = CurrentSession();
        r->answer.set_value(answer);
    }
    return served;
}

namespace {

thread_local int t_deciding = 0;   // DecideUnderSession scopes on this thread

} // namespace

bool DecidingPress() { return t_deciding > 0; }

int SessionRenewalCount() { return g_renewals.load(); }

int SessionRenewalDeclines() { return g_declines.load(); }

void SetSessionRenewalsEnding(bool ending) { g_ending = ending; }

DeclinesSeenScope::DeclinesSeenScope(int declines) : m_outer(std::exchange(t_declinesSeen, declines)) {}

DeclinesSeenScope::~DeclinesSeenScope() { t_declinesSeen = m_outer; }

namespace {

RenewalCheck &threadCheck()
{
    thread_local RenewalCheck check;
    return check;
}

} // namespace

RenewalCheckScope::RenewalCheckScope(RenewalCheck check) : m_outer(std::exchange(threadCheck(), std::move(check))) {}

RenewalCheckScope::~RenewalCheckScope() { threadCheck() = std::move(m_outer); }

RenewalCheck CurrentRenewalCheck() { return threadCheck(); }

void DecideUnderSession(const std::function<void(bool renewed)> &decide)
{
    if (t_deciding > 0) {   // within a decision: a renewal starts the outer one again
        decide(false);
        return;
    }
    constexpr int kRounds = 4;
    for (int round = 0;; ++round) {
        // The last round leaves a renewed call to the data calls, which send it again.
        const bool deciding = round + 1 < kRounds;
        struct Scope {
            bool on;
            explicit Scope(bool on) : on(on) { t_deciding += on ? 1 : 0; }
            ~Scope() { t_deciding -= on ? 1 : 0; }
        } scope(deciding);
        try {
            decide(round > 0);
            return;
        } catch (const SessionRenewedDuringDecision &) {
            qInfo().noquote() << "the session was renewed during a press: it is decided again";
        }
    }
}

} // namespace tavrin
