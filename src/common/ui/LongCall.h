#pragma once
// Long server calls (compaction, backup, carry-over, imports, start-up pre-reads) on a worker thread
// behind a window-modal progress dialog, so the window thread never blocks on the network.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>

class QProgressBar;
class QProgressDialog;
class QThread;
class QWidget;

namespace tavrin {

// One long call at a time per owner: work() runs on a worker thread while a window-modal progress
// dialog (no cancel button) covers the owner; done(result) then runs on the main thread. The worker
// goes under a copy of the session of the thread that called start() (common/SessionWork.h); the
// parameters it needs are captured in work, not read from the globals. No event
// loop is nested: the caller returns at once and continues in done(). start() refuses (false, and
// nothing runs) while a call of this runner is still going, so a second click starts nothing.
//
// The dialog's bar runs as a busy bar unless the work reports its steps: the form of start() with
// a step report hands work a function step(done, total) that it may call from the worker thread
// (any number of times; only the latest figures are shown, the window repaints meanwhile):
//
//   m_call->start(text, [rows](const LongCall::Step &step) {
//       for (int i = 0; i < rows.size(); ++i) { ...; step(i + 1, rows.size()); }
//       return 1;
//   }, [this](int ok) { ... });
//
// A call may offer 取消 and show its dialog only once it runs a while (Options): the work then
// polls cancelFlag() and returns early; done() follows as always.
struct LongCallOptions {
    bool cancellable = false;   // the dialog has a 取消 button, which sets cancelFlag()
    int showAfterMs = 0;        // the dialog appears only when the work runs this long
};

class LongCall : public QObject {
    Q_OBJECT
public:
    using Step = std::function<void(int done, int total)>;
    using Options = LongCallOptions;

    explicit LongCall(QWidget *owner);
    ~LongCall() override;

    bool start(const QString &text, std::function<int()> work, std::function<void(int)> done);
    bool start(const QString &text, std::function<int(const Step &step)> work, std::function<void(int)> done,
               const Options &options = {});
    bool running() const { return m_running; }
    // Set once 取消 was pressed (or the owner goes away) during a cancellable call; cleared by start().
    const std::atomic<bool> *cancelFlag() const { return &m_cancel; }
    // Asks a cancellable call to stop, as 取消 does (Escape in the dialog does the same); nothing
    // for a call without 取消.
    void cancel();
    // The progress dialog while it is shown; for tests.
    QProgressDialog *progressDialog() const { return m_progress; }
    // Changes the progress text; callable from the worker (the text is set on the main thread).
    void setText(const QString &text);

    // The dialog's bar (range 0..0 while busy without steps); for tests.
    const QProgressBar *progressBar() const { return m_bar; }

signals:
    void finished(int result);

private:
    void showStep();

    QPointer<QWidget> m_owner;
    QProgressDialog *m_progress = nullptr;
    QProgressBar *m_bar = nullptr;
    QThread *m_thread = nullptr;
    bool m_running = false;
    std::atomic<bool> m_cancel{false};
    bool m_cancellable = false;
    quint64 m_call = 0;   // counts the calls, so that a late show timer knows its own
    // The latest step of the worker and whether a repaint of the bar is already queued.
    std::atomic<int> m_stepDone{0};
    std::atomic<int> m_stepTotal{0};
    std::atomic<bool> m_stepQueued{false};
};

} // namespace tavrin
