#include "reportengine/ReportJob.h"

#include "platform/Guarded.h"
#include "reportengine/PrintSeam.h"

#include <QApplication>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <memory>

namespace tavrin::report {
QString cancelledText() { return QStringLiteral("已取消"); }

bool runJob(QWidget *parent, const QString &label, int size, int threshold,
            const std::function<bool(JobProgress &)> &work)
{
    auto progress = std::make_shared<JobProgress>();
    progress->setTotal(size);
    if (size < threshold) {
        bool done = false;
        guarded("report job", [&] { done = work(*progress); });
        return done;
    }
    progress->observer = [](JobProgress &p) { printSeam().jobStepped(p); };
    auto result = std::make_shared<std::atomic<bool>>(false);
    QThread *thread = QThread::create([work, progress, result] {
        guarded("report job thread", [&] { *result = work(*progress); });
    });
    QProgressDialog dialog(label, QStringLiteral("取消"), 0, qMax(1, size), parent ? parent : QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("ReportJobProgress"));
    dialog.setWindowTitle(label);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [progress] { progress->cancel(); });
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&dialog, progress] {
        dialog.setMaximum(qMax(1, progress->total()));
        dialog.setValue(qMin(progress->done(), dialog.maximum()));
    });
    QObject::connect(thread, &QThread::finished, &dialog, [&dialog] {
        if (dialog.isVisible())
            dialog.accept();
    }, Qt::QueuedConnection);
    poll.start();
    // The work starts once the dialog runs, so that a cancel before that runs none of it.
    QTimer starter;
    starter.setSingleShot(true);
    QObject::connect(&starter, &QTimer::timeout, &dialog, [thread] { thread->start(); });
    starter.start(0);
    const int answer = printSeam().runProgress(&dialog);
    starter.stop();
    // The dialog closed before the work ended: the user cancelled.
    if (answer != QDialog::Accepted && !thread->isFinished())
        progress->cancel();
    if (!progress->cancelled() && !thread->isRunning() && !thread->isFinished())
        thread->start();   // a seam that closed the dialog at once, accepting it
    thread->wait();
    delete thread;
    poll.stop();
    // What the work answered: it stops with false when it sees the cancel.
    return *result;
}

} // namespace tavrin::report
