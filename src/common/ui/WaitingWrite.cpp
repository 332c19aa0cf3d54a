#include "common/ui/WaitingWrite.h"

#include "platform/Guarded.h"
#include "platform/TimerSeam.h"
#include "server/WritePress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>

namespace tavrin {

namespace {

const char *const kWaiting = "tavrinWaitingWrite";
std::atomic<int> g_inlineMs{150};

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
        if (m_note)
            m_note->deleteLater();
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

bool RunWaitingWrite(QWidget *owner, const QString &waitText, std::function<bool()> work,
                     std::function<void(bool, bool)> done)
{
    QWidget *window = owner->window();
    auto result = std::make_shared<std::atomic<bool>>(false);
    auto handled = std::make_shared<bool>(false);
    const QString press = WritePress::activeKey();
    QThread *thread = QThread::create([work = std::move(work), result, press] {
        WritePress continued(press);
        bool ok = false;
        guarded("RunWaitingWrite", [&] { ok = work(); });
        *result = ok;
    });
    QPointer<QWidget> guard(owner);
    auto finish = [guard, thread, result, handled, done](WaitingState *waiting) {
        if (*handled)
            return;
        *handled = true;
        thread->deleteLater();
        bool closeAfter = false;
        QPointer<QWidget> window = guard ? guard->window() : nullptr;
        if (waiting) {
            closeAfter = waiting->closeAsked();
            waiting->end();
            waiting->deleteLater();
        }
        if (guard)
            guarded("RunWaitingWrite done", [&] { done(result->load(), waiting != nullptr); });
        if (closeAfter && window)
            window->close();
    };
    thread->start();
    if (thread->wait(QDeadlineTimer(g_inlineMs.load()))) {
        finish(nullptr);
        return true;
    }
    auto *waiting = new WaitingState(window, waitText);
    QObject::connect(thread, &QThread::finished, waiting, [finish, waiting] { finish(waiting); });
    return false;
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
