#include "common/ui/LongCall.h"

#include "server/SessionRenewal.h"

#include "common/Messages.h"
#include "common/SessionWork.h"
#include "common/ui/FormKit.h"

#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QCloseEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <limits>

namespace tavrin {

namespace {

// The progress dialog of a call. Qt's dialog starts a timer of its own when it is made that shows
// it four seconds later, even after the call has ended; the call opens and hides it itself, so
// that timer is stopped. Escape (and closing the dialog) acts as 取消 when the call offers it and
// otherwise does nothing: the dialog stays while the work runs.
class CallProgress : public QProgressDialog {
public:
    explicit CallProgress(QWidget *owner) : QProgressDialog(owner)
    {
        // The dialog shows when start() opens it, never by its own timer: reset() stops that
        // timer (a minimum duration alone does not, while the bar has no value yet).
        setMinimumDuration(std::numeric_limits<int>::max());
        setAutoClose(false);
        setAutoReset(false);
        reset();
    }
    bool cancellable = false;

    void reject() override
    {
        if (cancellable)
            emit canceled();
    }

protected:
    void closeEvent(QCloseEvent *e) override
    {
        e->ignore();
        reject();
    }
};

} // namespace

LongCall::LongCall(QWidget *owner) : QObject(owner), m_owner(owner) {}

LongCall::~LongCall()
{
    // The owner is going away while a call runs: let the call end first (its result is dropped);
    // a cancellable one is asked to stop.
    if (m_thread) {
        m_cancel = true;
        m_thread->disconnect(this);
        m_thread->wait();
        delete m_thread;
    }
}

void LongCall::setText(const QString &text)
{
    QMetaObject::invokeMethod(this, [this, text] {
        if (m_progress)
            m_progress->setLabelText(text);
    }, Qt::QueuedConnection);
}

bool LongCall::start(const QString &text, std::function<int()> work, std::function<void(int)> done)
{
    return start(
        text, [work = std::move(work)](const Step &) { return work ? work() : 0; }, std::move(done));
}

bool LongCall::start(const QString &text, std::function<int(const Step &step)> work, std::function<void(int)> done,
                     const Options &options)
{
    if (m_running)
        return false;
    m_running = true;
    m_cancel = false;
    ++m_call;
    if (!m_progress) {
        m_progress = new CallProgress(m_owner);
        m_progress->setObjectName(QStringLiteral("LongCallProgress"));
        m_progress->setWindowTitle(msg::caption());
        connect(m_progress, &QProgressDialog::canceled, this, [this] {
            if (m_running && m_cancellable)
                m_cancel = true;
        });
        // The dialog's own setValue() processes events while it is modal; the bar is set directly.
        m_bar = new QProgressBar(m_progress);
        m_progress->setBar(m_bar);
        m_progress->setWindowModality(Qt::WindowModal);
    }
    m_cancellable = options.cancellable;
    static_cast<CallProgress *>(m_progress)->cancellable = m_cancellable;
    if (m_cancellable) {
        auto *cancel = new QPushButton(QStringLiteral("取消"), m_progress);
        cancel->setObjectName(QStringLiteral("LongCallCancel"));
        m_progress->setCancelButton(cancel);
    } else {
        m_progress->setCancelButton(nullptr);
    }
    // Qt's dialog adds an Escape shortcut with every cancel button it is given and keeps the
    // earlier ones: two make Escape ambiguous, and it would do nothing. reject() answers Escape.
    for (QShortcut *shortcut : m_progress->findChildren<QShortcut *>())
        shortcut->setEnabled(false);
    m_bar->setRange(0, 0);
    m_bar->setValue(0);
    m_stepDone = 0;
    m_stepTotal = 0;
    m_progress->setLabelText(text);
    if (options.showAfterMs <= 0) {
        m_progress->open();
    } else {
        QTimer::singleShot(options.showAfterMs, this, [this, call = m_call] {
            if (m_running && m_call == call && m_progress)
                m_progress->open();
        });
    }

    // Called on the worker thread: keeps the latest figures and queues one repaint at a time.
    Step step = [this](int stepDone, int total) {
        m_stepDone = stepDone;
        m_stepTotal = total;
        if (!m_stepQueued.exchange(true))
            QMetaObject::invokeMethod(this, &LongCall::showStep, Qt::QueuedConnection);
    };
    auto result = std::make_shared<int>(0);
    // The worker goes under the session as it is now, whatever a login in place changes meanwhile.
    // A call of it that meets the ended session offers the login in place and goes on under it.
    QThread *thread = QThread::create(InStartersSession([work = std::move(work), step = std::move(step), result] {
        const RenewalAskingScope asking;
        if (!formkit::guarded("long call", [&] { *result = work ? work(step) : 0; }))
            *result = 0;
    }));
    m_thread = thread;
    connect(thread, &QThread::finished, this, [this, thread, result, done = std::move(done)] {
        thread->deleteLater();
        m_thread = nullptr;
        if (m_progress)
            m_progress->hide();
        m_running = false;
        formkit::guarded("long call completion", [&] {
            if (done)
                done(*result);
        });
        emit finished(*result);
    });
    thread->start();
    return true;
}

void LongCall::cancel()
{
    if (m_running && m_cancellable)
        m_cancel = true;
}

void LongCall::showStep()
{
    m_stepQueued = false;
    if (!m_bar || !m_running)
        return;
    const int total = qMax(0, m_stepTotal.load());
    m_bar->setRange(0, total);
    m_bar->setValue(qBound(0, m_stepDone.load(), total));
}

} // namespace tavrin
