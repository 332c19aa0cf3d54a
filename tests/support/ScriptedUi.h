#pragma once
// A message-box and file-dialog seam for tests: records every message and file request and answers
// from queues; with an empty queue a box answers its default button and a file dialog is cancelled.
// Installs itself on construction and restores the default seam on destruction. Thread-safe.
#include "platform/UiSeam.h"

#include <QList>

#include <functional>
#include <QMutex>
#include <QQueue>
#include <QString>

namespace tavrin::test {

class ScriptedUi : public tavrin::ui::Seam {
public:
    ScriptedUi() { tavrin::ui::setSeam(this); }
    ~ScriptedUi() override { tavrin::ui::setSeam(nullptr); }
    ScriptedUi(const ScriptedUi &) = delete;
    ScriptedUi &operator=(const ScriptedUi &) = delete;

    // Queue the answers of the next boxes / file dialogs.
    void answer(int button)
    {
        QMutexLocker l(&m_lock);
        m_answers.enqueue(button);
    }
    void answerFile(const QString &path)
    {
        QMutexLocker l(&m_lock);
        m_files.enqueue(path);
    }

    QList<tavrin::ui::Message> messages() const
    {
        QMutexLocker l(&m_lock);
        return m_messages;
    }
    QStringList texts() const
    {
        QMutexLocker l(&m_lock);
        QStringList t;
        for (const auto &m : m_messages)
            t << m.text;
        return t;
    }
    int count() const
    {
        QMutexLocker l(&m_lock);
        return int(m_messages.size());
    }
    tavrin::ui::Message last() const
    {
        QMutexLocker l(&m_lock);
        return m_messages.isEmpty() ? tavrin::ui::Message{} : m_messages.last();
    }
    QString lastText() const { return last().text; }
    QList<tavrin::ui::FileRequest> fileRequests() const
    {
        QMutexLocker l(&m_lock);
        return m_fileRequests;
    }
    void clear()
    {
        QMutexLocker l(&m_lock);
        m_messages.clear();
        m_fileRequests.clear();
        m_answers.clear();
        m_files.clear();
    }

    // Runs as each box opens, before it is answered (what the window shows while the box is open).
    std::function<void(const tavrin::ui::Message &)> onMessage;

    int message(const tavrin::ui::Message &m) override
    {
        if (onMessage)
            onMessage(m);
        QMutexLocker l(&m_lock);
        m_messages.append(m);
        return m_answers.isEmpty() ? m.defaultButton : m_answers.dequeue();
    }
    QString file(const tavrin::ui::FileRequest &r) override
    {
        QMutexLocker l(&m_lock);
        m_fileRequests.append(r);
        return m_files.isEmpty() ? QString() : m_files.dequeue();
    }

private:
    mutable QMutex m_lock;
    QList<tavrin::ui::Message> m_messages;
    QList<tavrin::ui::FileRequest> m_fileRequests;
    QQueue<int> m_answers;
    QQueue<QString> m_files;
};

} // namespace tavrin::test
