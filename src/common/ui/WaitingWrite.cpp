#include "common/ui/WaitingWrite.h"

#include "common/Messages.h"
#include "platform/BlockingCall.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "platform/TimerSeam.h"
#include "server/Session.h"
#include "server/SessionRenewal.h"
#include "server/WritePress.h"
#include "server/WriteThreads.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace tavrin {

namespace {

const char *const kWaiting = "tavrinWaitingWrite";
const char *const kTypesWhileWaiting = "tavrinTypesWhileWaiting";
const char *const kAsksOwnClose = "tavrinAsksOwnCloseWhileWaiting";
const char *const kWaitsForItself = "tavrinWaitsForItself";
std::atomic<int> g_inlineMs{80};
bool g_keepKeys = false;   // window thread only (KeepKeysWhileWaiting)

// A key typed while the window waited, and the control it was typed into.
struct KeptKey {
    QPointer<QObject> to;
    std::unique_ptr<QEvent> event;
};

// What the user is asked when he closes a window that still waits: the wait's own words ("保存"
// of "正在保存…").
QString closeWhileWaitingText(QString waitText)
{
    waitText = waitText.trimmed();
    if (waitText.startsWith(QStringLiteral("正在")))
        waitText.remove(0, 2);
    while (waitText.endsWith(QChar(0x2026)) || waitText.endsWith(QLatin1Char('.')))
        waitText.chop(1);
    return QStringLiteral("本窗口的%1还在等待数据服务器的应答，现在不能关闭。\r\r要在应答到达后关闭本窗口吗？").arg(waitText);
}

class WaitingState;
// The waits now, in the order they began (window thread only).
std::vector<WaitingState *> g_waits;

// While the write waits: the waiting part's busy cursor, its note and the input it does not take.
// The part is a window, or a part of one that waits for itself (WaitsForItself): a tab of the
// main window waits while the other tabs and the buttons take input and start calls of their own.
class WaitingState : public QObject {
public:
    WaitingState(QWidget *part, const QString &text, const QString &name)
        : QObject(part), m_part(part), m_text(text), m_name(name), m_keepKeys(g_keepKeys)
    {
        g_waits.push_back(this);
        m_part->setProperty(kWaiting, true);
        // A window waits under the application's busy cursor; a part of one under its own, so that
        // the rest of its window shows that it takes clicks.
        if (m_part->isWindow())
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            m_part->setCursor(Qt::BusyCursor);
        qApp->installEventFilter(this);
        m_clock.start();
        m_tick = new QTimer(this);
        connect(m_tick, &QTimer::timeout, this, &WaitingState::showNote);
        QTimer::singleShot(timers::interval(QStringLiteral("writenote"), 1000), this, [this] {
            showNote();
            m_tick->start(1000);
        });
    }
    ~WaitingState() override
    {
        end();
        g_waits.erase(std::remove(g_waits.begin(), g_waits.end(), this), g_waits.end());
    }
    // The part takes input again; the note goes.
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_tick->stop();
        qApp->removeEventFilter(this);
        if (m_part && !m_part->isWindow())
            m_part->unsetCursor();
        else
            QApplication::restoreOverrideCursor();
        if (m_note) {
            m_note->hide();   // gone now, not at the next turn of the event loop
            m_note->deleteLater();
        }
        if (m_part)
            m_part->setProperty(kWaiting, false);
    }
    bool ended() const { return m_ended; }
    const QWidget *part() const { return m_part; }
    QLabel *note() const { return m_note; }
    const QString &name() const { return m_name; }
    // The program quits: the wait ends now and its answer is dropped.
    void abandon()
    {
        m_abandoned = true;
        end();
    }
    bool abandoned() const { return m_abandoned; }
    bool closeAsked() const { return m_closeAsked; }
    std::vector<KeptKey> takeKeys() { return std::exchange(m_keys, {}); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (!o->isWidgetType() || !m_part)
            return false;
        if (auto *w = static_cast<QWidget *>(o); w != m_part && !m_part->isAncestorOf(w))
            return false;
        switch (e->type()) {
        case QEvent::Close:
            if (o == m_part && m_part->property(kAsksOwnClose).toBool())
                return false;   // the window's own close asks about every wait (the main window's quit)
            if (o == m_part) {   // asked first; then it closes once the answer came
                e->ignore();
                askClose();
                return true;
            }
            return false;
        case QEvent::ShortcutOverride:   // taken here, so that no shortcut of the window fires
            e->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // A box that takes keys while its window waits (a list's search box) keeps what is typed.
            if (o->property(kTypesWhileWaiting).toBool())
                return false;
            if (m_keepKeys) {
                m_keys.push_back(KeptKey{o, std::unique_ptr<QEvent>(e->clone())});
                return true;
            }
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Shortcut:
            return true;
        default:
            return false;
        }
    }

private:
    // From the event loop, not inside the close event: whether the window is to close once the
    // answer came. An answer that came while the user was asked closes it now.
    void askClose()
    {
        if (m_asking || m_closeAsked)
            return;
        m_asking = true;
        QPointer<WaitingState> self(this);
        QPointer<QWidget> part = m_part;
        const QString text = closeWhileWaitingText(m_text);
        QTimer::singleShot(0, qApp, [self, part, text] {
            std::optional<msg::BoxOwnerScope> named;
            if (part)
                named.emplace(WaitingWindowName(part));
            const bool close = ui::question(msg::caption(), text);
            if (self && !self->m_ended) {
                self->m_asking = false;
                self->m_closeAsked = close;
            } else if (close && part) {
                part->close();
            }
        });
    }

    void showNote()
    {
        if (!m_part || m_ended)
            return;
        if (!m_note) {
            m_note = new QLabel;
            m_note->setObjectName(QStringLiteral("WaitingWriteNote"));
            m_note->setAlignment(Qt::AlignCenter);
            m_note->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_note->setStyleSheet(QStringLiteral("QLabel { background: #fffbe6; border: 1px solid #d4b106; "
                                                 "padding: 10px 18px; font-size: 14px; }"));
        }
        const qint64 seconds = m_clock.elapsed() / 1000;
        m_note->setText(QStringLiteral("%1 %2 秒").arg(m_text).arg(seconds));
        m_note->adjustSize();
        // Inside the part when it holds the note (a window, a tab); over a small part (a button) in
        // the nearest widget around it that does, so that it goes and comes with that one's page.
        QWidget *host = m_part;
        while (!host->isWindow() && host->parentWidget()
               && (host->width() < m_note->width() || host->height() < m_note->height()))
            host = host->parentWidget();
        if (m_note->parentWidget() != host)
            m_note->setParent(host);
        const QPoint centre = m_part->mapTo(host, m_part->rect().center());
        const int x = std::clamp(centre.x() - m_note->width() / 2, 0, std::max(0, host->width() - m_note->width()));
        const int y = std::clamp(centre.y() - m_note->height() / 2, 0, std::max(0, host->height() - m_note->height()));
        m_note->move(x, y);
        m_note->raise();
        m_note->show();
    }

    QPointer<QWidget> m_part;
    QString m_text;
    QString m_name;
    QElapsedTimer m_clock;
    QTimer *m_tick = nullptr;
    QPointer<QLabel> m_note;
    bool m_closeAsked = false;
    bool m_asking = false;
    bool m_ended = false;
    bool m_abandoned = false;
    bool m_keepKeys = false;
    std::vector<KeptKey> m_keys;
};

// The kept keys go to the controls they were typed into (a control gone since: to the window's
// focus), in order; a wait that one of them starts keeps the rest again.
void handOnKeys(QWidget *window, std::vector<KeptKey> keys)
{
    for (KeptKey &k : keys) {
        QObject *to = k.to ? k.to.data() : (window ? window->focusWidget() : nullptr);
        if (!to)
            continue;
        k.event->setAccepted(false);
        QCoreApplication::sendEvent(to, k.event.get());
    }
}

} // namespace

namespace {

struct WriteRun {
    std::atomic<bool> result{false};
    std::promise<void> ended;
    bool handled = false;
    QPointer<QWidget> owner;
    QPointer<WaitingState> waiting;
    std::function<bool(bool, bool)> done;
    bool answer = false;   // what done answered
};

// On the window thread, once: the window takes input again, then done.
void finishRun(const std::shared_ptr<WriteRun> &run)
{
    if (run->handled)
        return;
    run->handled = true;
    bool late = false, closeAfter = false;
    std::vector<KeptKey> keys;
    if (WaitingState *waiting = run->waiting) {
        if (waiting->abandoned()) {   // the program quits: nobody waits for the answer any more
            waiting->deleteLater();
            return;
        }
        late = true;
        closeAfter = waiting->closeAsked();
        keys = waiting->takeKeys();
        waiting->end();
        waiting->deleteLater();
    }
    if (!run->owner)
        return;   // the window went first: the answer is dropped
    QPointer<QWidget> window = run->owner->window();
    QPointer<QWidget> part = WaitingPart(run->owner);
    // The answer's boxes say which window waited for it (several may wait at once).
    const msg::BoxOwnerScope named(WaitingWindowName(run->owner));
    guarded("RunWaitingWrite done", [&] { run->answer = run->done(run->result.load(), late); });
    if (closeAfter && part)
        part->close();
    else if (!keys.empty() && window)
        handOnKeys(window, std::move(keys));
}

} // namespace

std::optional<bool> RunWaitingWrite(QWidget *owner, const QString &waitText, std::function<bool()> work,
                                    std::function<bool(bool, bool)> done)
{
    auto run = std::make_shared<WriteRun>();
    run->owner = owner;
    run->done = std::move(done);
    std::future<void> ended = run->ended.get_future();
    const QString press = WritePress::activeKey();
    // The write goes under a copy of the session as it is now: what the window thread sets
    // meanwhile does not reach it (a renewal's answer does, SessionRenewal.h).
    const bool posted = RunOnWriteThread([run, work = std::move(work), press, session = CurrentSession(), check = CurrentRenewalCheck(),
                      declines = SessionRenewalDeclines()] {
        {
            const SessionCopy copy(session);
            const RenewalCheckScope checked(check);
            const DeclinesSeenScope seen(declines);
            WritePress continued(press);
            bool ok = false;
            guarded("RunWaitingWrite", [&] { ok = work(); });
            run->result = ok;
        }
    }, [run] {
        // Once the thread is free again: a write that done starts takes it and its connection.
        run->ended.set_value();
        QMetaObject::invokeMethod(qApp, [run] { finishRun(run); }, Qt::QueuedConnection);
    });
    if (!posted) {   // the program ends: the write did not go, and done hears so now
        finishRun(run);
        return run->answer;
    }
    // The write may meet an ended session: its login in place opens here meanwhile.
    const QDeadlineTimer deadline(g_inlineMs.load());
    BlockingCall blocked("a press's answer", BlockingCall::Bounded);
    if (const int stall = waitedCallStallMs())   // a test build's fault: the window thread stands still
        std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    for (;;) {
        const qint64 slice = std::min<qint64>(deadline.remainingTime(), 5);
        if (ended.wait_for(std::chrono::milliseconds(std::max<qint64>(slice, 0))) == std::future_status::ready) {
            blocked.end();
            finishRun(run);
            return run->answer;
        }
        blocked.pause();
        const bool served = ServeSessionRenewals();
        blocked.resume();
        if (!served && deadline.hasExpired())
            break;
    }
    blocked.end();
    run->waiting = new WaitingState(WaitingPart(owner), waitText, WaitingWindowName(owner));
    return std::nullopt;
}

KeepKeysWhileWaiting::KeepKeysWhileWaiting() : m_before(std::exchange(g_keepKeys, true)) {}
KeepKeysWhileWaiting::~KeepKeysWhileWaiting() { g_keepKeys = m_before; }

void TypesWhileWaiting(QWidget *box)
{
    if (box)
        box->setProperty(kTypesWhileWaiting, true);
}

QString WaitingWindowName(const QWidget *owner)
{
    // A page embedded in the main window has a title of its own: the nearest one names it.
    for (const QWidget *w = owner; w; w = w->parentWidget())
        if (!w->windowTitle().trimmed().isEmpty())
            return w->windowTitle().trimmed();
    return QString();
}

QStringList WaitingWindowNames()
{
    QStringList names;
    for (const WaitingState *w : g_waits)
        if (!w->ended() && !w->name().isEmpty() && !names.contains(w->name()))
            names << w->name();
    return names;
}

void AbandonWaits()
{
    for (WaitingState *w : std::vector<WaitingState *>(g_waits))
        if (!w->ended())
            w->abandon();
}

void AsksItsOwnCloseWhileWaiting(QWidget *window, bool on)
{
    if (window)
        window->setProperty(kAsksOwnClose, on);
}

void SetWaitingWriteInlineMs(int ms) { g_inlineMs = ms; }
int WaitingWriteInlineMs() { return g_inlineMs.load(); }

void WaitsForItself(QWidget *part)
{
    if (part)
        part->setProperty(kWaitsForItself, true);
}

QWidget *WaitingPart(const QWidget *owner)
{
    const QWidget *w = owner;
    while (w && !w->isWindow() && !w->property(kWaitsForItself).toBool())
        w = w->parentWidget();
    return const_cast<QWidget *>(w ? w : owner);
}

namespace {

WaitingState *waitingStateOf(const QWidget *owner)
{
    const QWidget *part = WaitingPart(owner);
    if (!part)
        return nullptr;
    for (WaitingState *state : g_waits)
        if (state->part() == part && !state->ended())
            return state;
    return nullptr;
}

} // namespace

bool WaitingWriteRunning(const QWidget *owner)
{
    const QWidget *part = WaitingPart(owner);
    return part && part->property(kWaiting).toBool();
}

QWidget *WaitingWriteNote(const QWidget *owner)
{
    const WaitingState *state = owner ? waitingStateOf(owner) : nullptr;
    QLabel *note = state ? state->note() : nullptr;
    return note && !note->isHidden() ? note : nullptr;
}

} // namespace tavrin
