#pragma once
// Bounded waits for tests: process events until a condition holds (never a plain sleep).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace tavrin::test {

// Processes events until cond() is true or timeoutMs passed; returns cond()'s last value.
inline bool waitFor(const std::function<bool()> &cond, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return cond();
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Processes the events that are pending now (and those they post), for a short bounded time.
inline void processEvents(int rounds = 3)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace tavrin::test

// gtest-style: EXPECT_TRUE(TAVRIN_WAIT(cond)) waits up to a minute: a loaded machine may take long,
// and only a fault takes that long.
#define TAVRIN_WAIT(cond) ::tavrin::test::waitFor([&] { return bool(cond); })
