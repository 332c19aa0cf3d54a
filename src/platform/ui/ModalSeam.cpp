/*
 * Holds one process-wide modal driver behind a mutex. When a driver is set, execModal shows the
 * dialog and lets the driver pick the result instead of running exec's nested loop.
 */
#include "platform/ui/ModalSeam.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMutex>
#include <QPointer>

namespace tavrin::ui {

namespace {
QMutex g_lock;
ModalDriver g_driver;
} // namespace

ModalDriver setModalDriver(ModalDriver driver)
{
    QMutexLocker l(&g_lock);
    ModalDriver previous = std::move(g_driver);
    g_driver = std::move(driver);
    return previous;
}

int execModal(QDialog *dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    ModalDriver driver;
    {
        QMutexLocker l(&g_lock);
        // Only copied under the lock, not called: a driver that calls setModalDriver would
        // otherwise block on the same non-recursive mutex.
        driver = g_driver;
    }
    if (!driver)
        return dialog->exec();
    QPointer<QDialog> guard(dialog);
    dialog->setResult(0);
    dialog->show();
    QCoreApplication::processEvents();
    const int result = driver(dialog);
    // The driver may delete the dialog; the QPointer is then null and the result is only returned.
    if (guard) {
        if (guard->isVisible())
            guard->done(result);
        guard->setResult(result);
    }
    return result;
}

} // namespace tavrin::ui
