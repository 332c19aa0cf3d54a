#include "common/ui/LongCall.h"

#include "common/Messages.h"

#include <QProgressDialog>
#include <QThread>
#include <QWidget>

namespace tavrin {

LongCall::LongCall(QWidget *owner) : QObject(owner), m_owner(owner) {}

LongCall::~LongCall()
{
    // The owner is going away while a call runs: let the call end first (its result is dropped).
    if (m_thread) {
        m_thread->disconnect(this);
        m_thread->wait();
        delete m_thread;
    }
}

bool LongCall::start(const QString &text, std::function<int()> work, std::function<void(int)> done)
{
    if (m_running)
        return false;
    m_running = true;
    if (!m_progress) {
        m_progress = new QProgressDialog(m_owner);
        m_progress->setObjectName(QStringLiteral("LongCallProgress"));
        m_progress->setWindowTitle(msg::caption());
        m_progress->setCancelButton(nullptr);
        m_progress->setRange(0, 0);
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setWindowModality(Qt::WindowModal);
    }
    m_progress->setLabelText(text);
    m_progress->open();

    auto result = std::make_shared<int>(0);
    QThread *thread = QThread::create([work = std::move(work), result] {
        try {
            *result = work();
        } catch (...) {
            *result = 0;
        }
    });
    m_thread = thread;
    connect(thread, &QThread::finished, this, [this, thread, result, done = std::move(done)] {
        thread->deleteLater();
        m_thread = nullptr;
        if (m_progress)
            m_progress->hide();
        m_running = false;
        try {
            if (done)
                done(*result);
        } catch (...) {
        }
        emit finished(*result);
    });
    thread->start();
    return true;
}

} // namespace tavrin
