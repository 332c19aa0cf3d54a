#include "server/WritePress.h"

#include <QUuid>

#include <utility>

namespace tavrin {

struct WritePress::State {
    QString key;
    int writes = 0;
    QString again;     // the next write's key, when it is one sent again
    QString last;      // the last write's key
    QString unknown;   // a write whose outcome could not be learned
    bool noAnswer = false;   // a read of the press waited out its time-out
};

namespace {

WritePress::State *&activePress()
{
    thread_local WritePress::State *active = nullptr;
    return active;
}

QString newKey() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

WritePress::WritePress()
{
    if (activePress())
        return;
    m_state = new State{newKey(), 0, {}, {}, {}, false};
    activePress() = m_state;
}

WritePress::WritePress(const QString &key)
{
    if (activePress())
        return;
    // The writes here count apart from those the press made on its own thread.
    const QString part = newKey().left(8);
    m_state = new State{key.isEmpty() ? newKey() : key + QLatin1Char('.') + part, 0, {}, {}, {}, false};
    activePress() = m_state;
}

WritePress::~WritePress()
{
    if (!m_state)
        return;
    if (activePress() == m_state)
        activePress() = nullptr;
    delete m_state;
}

QString WritePress::key() const
{
    const State *s = m_state ? m_state : activePress();
    return s ? s->key : QString();
}

QString WritePress::activeKey()
{
    const State *s = activePress();
    return s ? s->key : QString();
}

QString WritePress::nextWriteKey()
{
    State *s = activePress();
    if (!s)
        return newKey() + QStringLiteral("-1");
    if (!s->again.isEmpty())
        s->last = std::exchange(s->again, QString());
    else
        s->last = s->key + QLatin1Char('-') + QString::number(++s->writes);
    return s->last;
}

void WritePress::sendNextAs(const QString &writeKey)
{
    if (State *s = activePress())
        s->again = writeKey;
}

QString WritePress::lastWriteKey()
{
    const State *s = activePress();
    return s ? s->last : QString();
}

void WritePress::markUnknown(const QString &writeKey)
{
    if (State *s = activePress())
        s->unknown = writeKey;
}

QString WritePress::unknownWrite()
{
    const State *s = activePress();
    return s ? s->unknown : QString();
}

void WritePress::markNoAnswer()
{
    if (State *s = activePress())
        s->noAnswer = true;
}

bool WritePress::noAnswer()
{
    const State *s = activePress();
    return s && s->noAnswer;
}

} // namespace tavrin
