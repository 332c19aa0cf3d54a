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

// While the write waits: the owner window's busy cursor, its note and the input it does not take.
class WaitingState : public QObject {
public:
    WaitingState(QWidget *window, const QString &text)
        : QObject(window), m_window(window), m_text(text), m_keepKeys(g_keepKeys)
    {
        m_window->setProperty(kWaiting, true);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        qApp->installEventFilter(this);
        m_clock.start();
        m_tick = new QTimer(this);
        connect(m_tick, &QTimer::timeout, this, &WaitingState::showNote);
        QTimer::singleShot(timers::interval(QStringLiteral("writenote"), 1000), this, [this] {
            showNote();
            m_tick->start(1000);
        });
    }
    ~WaitingState() override { end(); }
    // The window takes input again; the note goes.
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_tick->stop();
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
        if (m_note) {
            m_note->hide();   // gone now, not at the next turn of the event loop
            m_note->deleteLater();
        }
        if (m_window)
            m_window->setProperty(kWaiting, false);
    }
    QLabel *note() const { return m_note; }
    bool closeAsked() const { return m_closeAsked; }
    std::vector<KeptKey> takeKeys() { return std::exchange(m_keys, {}); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (!o->isWidgetType() || static_cast<QWidget *>(o)->window() != m_window)
            return false;
        switch (e->type()) {
        case QEvent::Close:
            if (o == m_window) {   // asked first; then it closes once the answer came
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
        QPointer<QWidget> window = m_window;
        const QString text = closeWhileWaitingText(m_text);
        QTimer::singleShot(0, qApp, [self, window, text] {
            std::optional<msg::BoxOwnerScope> named;
            if (window)
                named.emplace(WaitingWindowName(window));
            const bool close = ui::question(msg::caption(), text);
            if (self && !self->m_ended) {
                self->m_asking = false;
                self->m_closeAsked = close;
            } else if (close && window) {
                window->close();
            }
        });
    }

    void showNote()
    {
        if (!m_window || m_ended)
            return;
        if (!m_note) {
            m_note = new QLabel(m_window);
            m_note->setObjectName(QStringLiteral("WaitingWriteNote"));
            m_note->setAlignment(Qt::AlignCenter);
            m_note->setStyleSheet(QStringLiteral("QLabel { background: #fffbe6; border: 1px solid #d4b106; "
                                                 "padding: 10px 18px; font-size: 14px; }"));
        }
        const qint64 seconds = m_clock.elapsed() / 1000;
        m_note->setText(QStringLiteral("%1 %2 秒").arg(m_text).arg(seconds));
        m_note->adjustSize();
        m_note->move((m_window->width() - m_note->width()) / 2, (m_window->height() - m_note->height()) / 2);
        m_note->raise();
        m_note->show();
    }

    QPointer<QWidget> m_window;
    QString m_text;
    QElapsedTimer m_clock;
    QTimer *m_tick = nullptr;
    QLabel *m_note = nullptr;
    bool m_closeAsked = false;
    bool m_asking = false;
    bool m_ended = false;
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
        late = true;
        closeAfter = waiting->closeAsked();
        keys = waiting->takeKeys();
        waiting->end();
        waiting->deleteLater();
    }
    if (!run->owner)
        return;   // the window went first: the answer is dropped
    QPointer<QWidget> window = run->owner->window();
    // The answer's boxes say which window waited for it (several may wait at once).
    const msg::BoxOwnerScope named(WaitingWindowName(run->owner));
    guarded("RunWaitingWrite done", [&] { run->answer = run->done(run->result.load(), late); });
    if (closeAfter && window)
        window->close();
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
    run->waiting = new WaitingState(owner->window(), waitText);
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

void SetWaitingWriteInlineMs(int ms) { g_inlineMs = ms; }
int WaitingWriteInlineMs() { return g_inlineMs.load(); }

bool WaitingWriteRunning(const QWidget *owner)
{
    return owner && owner->window()->property(kWaiting).toBool();
}

QWidget *WaitingWriteNote(const QWidget *owner)
{
    if (!owner)
        return nullptr;
    auto *note = owner->window()->findChild<QLabel *>(QStringLiteral("WaitingWriteNote"));
    return note && note->isVisible() ? note : nullptr;
}

} // namespace tavrin
