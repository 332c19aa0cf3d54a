#include "common/ui/WaitingWrite.h"

#include "common/Messages.h"
#include "platform/Guarded.h"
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

namespace tavrin {

namespace {

const char *const kWaiting = "tavrinWaitingWrite";
const char *const kTypesWhileWaiting = "tavrinTypesWhileWaiting";
std::atomic<int> g_inlineMs{80};

// While the write waits: the owner window's busy cursor, its note and the input it does not take.
class WaitingState : public QObject {
public:
    WaitingState(QWidget *window, const QString &text) : QObject(window), m_window(window), m_text(text)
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

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (!o->isWidgetType() || static_cast<QWidget *>(o)->window() != m_window)
            return false;
        switch (e->type()) {
        case QEvent::Close:
            if (o == m_window) {   // closes once the answer came
                m_closeAsked = true;
                e->ignore();
                return true;
            }
            return false;
        case QEvent::ShortcutOverride:   // taken here, so that no shortcut of the window fires
            e->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // A box that takes keys while its window waits (a list's search box) keeps what is typed.
            return !o->property(kTypesWhileWaiting).toBool();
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
    bool m_ended = false;
};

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
    if (WaitingState *waiting = run->waiting) {
        late = true;
        closeAfter = waiting->closeAsked();
        waiting->end();
        waiting->deleteLater();
    }
    if (!run->owner)
        return;   // the window went first: the answer is dropped
    QPointer<QWidget> window = run->owner->window();
    // A late answer's boxes say which window waited for it (several may wait at once).
    std::optional<msg::BoxOwnerScope> named;
    if (late)
        named.emplace(WaitingWindowName(run->owner));
    guarded("RunWaitingWrite done", [&] { run->answer = run->done(run->result.load(), late); });
    if (closeAfter && window)
        window->close();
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
    RunOnWriteThread([run, work = std::move(work), press, session = CurrentSession(), check = CurrentRenewalCheck()] {
        {
            const SessionCopy copy(session);
            const RenewalCheckScope checked(check);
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
    // The write may meet an ended session: its login in place opens here meanwhile.
    const QDeadlineTimer deadline(g_inlineMs.load());
    for (;;) {
        const qint64 slice = std::min<qint64>(deadline.remainingTime(), 5);
        if (ended.wait_for(std::chrono::milliseconds(std::max<qint64>(slice, 0))) == std::future_status::ready) {
            finishRun(run);
            return run->answer;
        }
        if (!ServeSessionRenewals() && deadline.hasExpired())
            break;
    }
    run->waiting = new WaitingState(owner->window(), waitText);
    return std::nullopt;
}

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
