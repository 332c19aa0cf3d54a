#pragma once
// Long server calls (compaction, backup, carry-over, imports, start-up pre-reads) on a worker thread
// behind a window-modal progress dialog, so the window thread never blocks on the network.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QProgressDialog;
class QThread;
class QWidget;

namespace tavrin {

// One long call at a time per owner: work() runs on a worker thread while a window-modal progress
// dialog (no cancel button) covers the owner; done(result) then runs on the main thread. No event
// loop is nested: the caller returns at once and continues in done(). start() refuses (false, and
// nothing runs) while a call of this runner is still going, so a second click starts nothing.
class LongCall : public QObject {
    Q_OBJECT
public:
    explicit LongCall(QWidget *owner);
    ~LongCall() override;

    bool start(const QString &text, std::function<int()> work, std::function<void(int)> done);
    bool running() const { return m_running; }

signals:
    void finished(int result);

private:
    QPointer<QWidget> m_owner;
    QProgressDialog *m_progress = nullptr;
    QThread *m_thread = nullptr;
    bool m_running = false;
};

} // namespace tavrin
