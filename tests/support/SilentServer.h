#pragma once
// A server that takes every call and never answers, and the window thread's pulse while a window
// waits for it: what the silent-server tests of the areas share.
#include "common/ui/WaitingWrite.h"
#include "platform/BlockingCall.h"
#include "platform/TimerSeam.h"
#include "platform/UiSeam.h"
#include "server/ReadDeadline.h"
#include "server/RpcTransport.h"
#include "server/uniData.h"
#include "support/ScriptedUi.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrin::test {

// The read time-out while a server is silent. The window thread's pulse ends the calls long before
// it; only a call the window thread stood still for waits it out (and fails the test), so it is long
// enough that a loaded machine's slow ticks never race it.
constexpr int kSilentReadMs = 10000;

// The longest time the window thread may stand still in one blocking call while a server is
// silent: a press's bounded wait for its answer (20 ms while silent) and a login's are far below it;
// time counted is the window thread's own blocked time (BlockingCall.h), so a loaded machine does
// not raise it, and a window thread that stands still 300 ms anywhere fails.
constexpr int kSilentBlockLimitMs = 150;

// The window thread's blocking calls since the silence began (none watched: not running).
inline std::optional<WindowThreadBlocks> &SilenceBlocks()
{
    static std::optional<WindowThreadBlocks> blocks;
    return blocks;
}

// From now on the window thread's blocking calls are watched.
inline void WatchSilenceBlocks()
{
    if (SilenceBlocks())
        SilenceBlocks()->restart();
    else
        SilenceBlocks().emplace();
}

// The window thread never stood still for long since the silence began (or the last check); stop:
// watch no more.
inline void ExpectWindowThreadNeverStoodStill(bool stop = false)
{
    auto &blocks = SilenceBlocks();
    if (!blocks)
        return;
    EXPECT_LT(blocks->longestMs(), kSilentBlockLimitMs)
        << "the window thread stood still " << blocks->longestMs() << " ms in one blocking call ("
        << blocks->longestWhat().toStdString() << "), " << blocks->totalMs() << " ms in " << blocks->calls()
        << " calls while the server was silent";
    if (stop)
        blocks.reset();
    else
        blocks->restart();
}

// The ports of the silent servers alive now (the window thread's pulse ends their calls' waits).
inline std::vector<int> &SilentPorts()
{
    static std::vector<int> ports;
    return ports;
}

// Ends the wait of every call to a silent server that is on its way now: each fails at once as if
// its read had run into its time-out. Returns how many it ended.
inline int EndSilentCalls()
{
    int ended = 0;
    for (const int port : SilentPorts())
        ended += endReadWaits(port);
    return ended;
}

// A socket on 127.0.0.1 that listens and is never read: connections complete, requests go into its
// buffers, and no answer ever comes. A call to it waits until its read time-out, or until the test
// ends the wait (EndSilentCalls(), the window thread's Pulse). While it lives the window thread's
// blocking calls are watched (ExpectWindowThreadNeverStoodStill, as it goes).
class SilentServer {
public:
    // watch: the silence begins now (a silent data server's begins at its silent()).
    explicit SilentServer(bool watch = true) : m_watch(watch)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(m_fd, 128) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        SilentPorts().push_back(m_port);
        if (m_watch)
            WatchSilenceBlocks();
    }
    ~SilentServer()
    {
        if (m_watch)
            ExpectWindowThreadNeverStoodStill(true);
        auto &ports = SilentPorts();
        ports.erase(std::remove(ports.begin(), ports.end(), m_port), ports.end());
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;
    int port() const { return m_port; }

private:
    bool m_watch;
    int m_fd = -1;
    int m_port = 0;
};

// The data server the program calls, silent or answering: silent(), it takes every call and never
// answers (its silence ends a call once the test has seen the window answer while it waited), and
// the window thread waits for no call;
// speaking(), the server that answers at answeringPort, with the time-outs as they were (also when
// it goes), the calls still on their way to the silent one ended. A waiting window's note shows at
// once.
class SilentDataServer {
public:
    explicit SilentDataServer(int answeringPort)
        : m_answering(answeringPort), m_readMs(frmData->DS_DATA_SQLCONN.readTimeoutMs()), m_inline(WaitingWriteInlineMs())
    {
        timers::setOverride(QStringLiteral("writenote"), 0);
    }
    ~SilentDataServer() { speaking(); }
    SilentDataServer(const SilentDataServer &) = delete;
    SilentDataServer &operator=(const SilentDataServer &) = delete;
    int port() const { return m_silent.port(); }
    void silent()
    {
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), kSilentReadMs);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_silent.port()));
        SetWaitingWriteInlineMs(20);
        WatchSilenceBlocks();
    }
    void speaking()
    {
        ExpectWindowThreadNeverStoodStill(true);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_answering));
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), m_readMs);
        SetWaitingWriteInlineMs(m_inline);
        // The calls still on their way to the silent server end as their time-out would.
        EndSilentCalls();
    }

private:
    SilentServer m_silent{false};
    int m_answering = 0, m_readMs = 0, m_inline = 0;
};

// An area's fixture (Base: a cloud test, giving ports()) with the data server that can fall silent.
template <class Base>
class WithSilentDataServer : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        m_server = std::make_unique<SilentDataServer>(Base::ports().data);
    }
    void TearDown() override
    {
        m_server.reset();
        timers::clearOverrides();
        Base::TearDown();
    }
    // From now on the data server takes every call and never answers, until the test ends the
    // silence (the window thread's Pulse). The window thread waits for no call.
    void silent() { m_server->silent(); }
    void speaking() { m_server->speaking(); }

    std::unique_ptr<SilentDataServer> m_server;
};

// How many of texts say that the data server did not answer (whatever time they name: the time the
// call waited, which is twice the read time-out for a write asked after by its key).
inline int SilentServerBoxes(const QStringList &texts)
{
    return int(std::count_if(texts.begin(), texts.end(),
                             [](const QString &t) { return t.startsWith(QStringLiteral("数据服务器没有应答（已等待")); }));
}

// Whether text is the box of a write whose outcome stayed unknown while the data server was silent:
// unknownText (msg::UnknownOutcomeText), then the seconds it was waited for.
inline bool UnknownAfterSilence(const QString &text, const QString &unknownText)
{
    return text.startsWith(unknownText + QLatin1Char('\n') + QStringLiteral("数据服务器没有应答（已等待"));
}

// The boxes of messages that say the data server did not answer.
inline QList<ui::Message> SilentServerMessages(const QList<ui::Message> &messages)
{
    QList<ui::Message> out;
    for (const ui::Message &m : messages)
        if (m.text.startsWith(QStringLiteral("数据服务器没有应答（已等待")))
            out << m;
    return out;
}

// The window thread's pulse while a window waits: a 20 ms timer, its ticks while the window still
// waited (the answer's own work, its box, comes after), or while waiting() holds, for a window that
// waits in its own way. Once it ticked kTicks times while the window waited, each tick while it
// still waits ends the silent servers' calls on their way (the silence ends when the test has seen
// the window answer while it waited). So a call ends before its read time-out only by the window thread's own tick:
// a call that waited its time-out out (callsWaitedOut()) means the window thread stood still for it.
// As it ends, it checks that the window thread stood still in no blocking call for long since the
// silence began (SilentDataServer::silent(), else the pulse's start): what its own clock says, not
// the gaps between ticks, so the machine's load does not decide it.
class Pulse {
public:
    static constexpr int kTicks = 10;

    explicit Pulse(QWidget *window)
        : Pulse([w = QPointer<QWidget>(window)] { return w && WaitingWriteRunning(w); })
    {
    }
    explicit Pulse(std::function<bool()> waiting) : m_waiting(std::move(waiting)), m_timedOut(callsTimedOut())
    {
        // A silence that began without a silent data server is watched from here.
        m_ownWatch = !SilenceBlocks();
        if (m_ownWatch)
            WatchSilenceBlocks();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_waiting() && ++m_ticks >= kTicks) {
                EndSilentCalls();
                if (m_alsoEnd)
                    m_alsoEnd();
            }
        });
        m_timer.start();
    }
    // The window thread stood still in no blocking call for long since the silence began.
    ~Pulse() { ExpectWindowThreadNeverStoodStill(m_ownWatch); }
    Pulse(const Pulse &) = delete;
    Pulse &operator=(const Pulse &) = delete;
    // What else ends a silence along with the silent servers' calls (a proxy's held reply).
    void alsoEnd(std::function<void()> end) { m_alsoEnd = std::move(end); }
    int ticks() const { return m_ticks; }
    // The calls (of any thread) that ran into their time-out since the pulse began.
    int callsWaitedOut() const { return callsTimedOut() - m_timedOut; }

private:
    std::function<bool()> m_waiting;
    std::function<void()> m_alsoEnd;
    QTimer m_timer;
    int m_ticks = 0;
    int m_timedOut = 0;
    bool m_ownWatch = false;
};

// A step that made window wait for the silent server: the window waits while the window thread
// keeps its pulse, then shows one box whose caption names the window (title). Returns that box.
inline ui::Message ExpectOneNamedBoxAfterWaiting(QWidget *window, const ScriptedUi &ui, const QString &title)
{
    EXPECT_TRUE(waitFor([&] { return WaitingWriteRunning(window) || ui.count() > 0; }));
    EXPECT_TRUE(WaitingWriteRunning(window)) << "the window thread waited for the call";
    processEvents(1);
    Pulse pulse(window);
    EXPECT_TRUE(waitFor([&] { return !WaitingWriteRunning(window); }));
    EXPECT_TRUE(waitFor([&] { return ui.count() > 0; }));
    EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
    EXPECT_GE(pulse.ticks(), 10);
    EXPECT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
    const ui::Message box = ui.last();
    EXPECT_TRUE(box.caption.endsWith(" - " + title)) << box.caption.toStdString();
    return box;
}

// A step made window wait for the silent server: it shows its note while the window thread keeps its
// pulse, and once the silence ended the call, boxes boxes in all were shown (a question before the
// wait counts), the last saying the server did not answer (unknown: that the outcome of a write sent
// under its key is not known), its caption naming the window by title.
inline void ExpectWaitedAndToldOnce(QWidget *window, const ScriptedUi &ui, const QString &title, int boxes = 1,
                                    bool unknown = false)
{
    ASSERT_TRUE(WaitingWriteRunning(window)) << "the window thread waited for the call";
    ASSERT_TRUE(waitFor([&] { return WaitingWriteNote(window) || !WaitingWriteRunning(window); }));
    EXPECT_NE(WaitingWriteNote(window), nullptr);
    processEvents(1);
    Pulse pulse(window);
    ASSERT_TRUE(waitFor([&] { return !WaitingWriteRunning(window); }));
    EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
    EXPECT_GE(pulse.ticks(), 10);
    const QString said = ui.texts().join(QStringLiteral(" / "));
    ASSERT_EQ(ui.count(), boxes) << said.toStdString();
    if (unknown)
        ASSERT_TRUE(ui.lastText().startsWith(QStringLiteral("网络中断，无法确认"))) << said.toStdString();
    else
        ASSERT_EQ(SilentServerBoxes(ui.texts()), 1) << said.toStdString();
    EXPECT_TRUE(ui.messages().last().caption.endsWith(" - " + title)) << ui.messages().last().caption.toStdString();
}

// A press made window wait for the silent server: its window thread keeps the pulse until the answer
// (no call waited out its time-out), and then one box (of messages(), the boxes shown so far) says the server
// did not answer, naming the window by title in its caption.
inline void ExpectAnsweringAndToldOnce(QWidget *window, const std::function<QList<ui::Message>()> &messages,
                                       const QString &title)
{
    ASSERT_TRUE(WaitingWriteRunning(window)) << "the window thread waited for the call";
    processEvents(1);
    {
        Pulse pulse(window);
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(window)));
        ASSERT_TRUE(TAVRIN_WAIT(!SilentServerMessages(messages()).isEmpty()));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10) << "the window waited for the server";
    }
    processEvents();
    const QList<ui::Message> said = SilentServerMessages(messages());
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().caption.endsWith(" - " + title)) << said.first().caption.toStdString();
}

// A write the window sent under its write key met the silent server: the window thread keeps its
// pulse while the write and the asking after it wait (no call waited out its time-out), then the last box says
// that it is not known whether the write was done.
inline void ExpectAnsweringAndToldUnknown(QWidget *window, const ScriptedUi &ui)
{
    ASSERT_TRUE(WaitingWriteRunning(window)) << "the window thread waited for the call";
    processEvents(1);
    {
        Pulse pulse(window);
        ASSERT_TRUE(waitFor([&] { return !WaitingWriteRunning(window); }, 15000));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10) << "the window waited for the server";
    }
    processEvents();
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("网络中断，无法确认"))) << ui.texts().join(" / ").toStdString();
}

// A close that asks after a write of unknown outcome while the server is silent (close made it):
// the window stays while the asking waits (its note "正在确认…", the window thread's pulse holding;
// meanwhile runs then), and once the silence ended the call the user is told told, the last box
// naming the window by title.
inline void ExpectCloseWaitsThenTold(QPointer<QWidget> window, const ScriptedUi &ui, const QString &title,
                                     const QStringList &told, const std::function<void()> &meanwhile = {})
{
    ASSERT_TRUE(window && window->isVisible()) << "the close waits for the answer";
    ASSERT_TRUE(WaitingWriteRunning(window)) << "the window thread waited for the asking";
    ASSERT_TRUE(waitFor([&] { return WaitingWriteNote(window) || !WaitingWriteRunning(window); }));
    const QWidget *note = WaitingWriteNote(window);
    ASSERT_TRUE(note) << "the asking ended before its note showed";
    EXPECT_TRUE(note->property("text").toString().startsWith(QStringLiteral("正在确认…")))
        << note->property("text").toString().toStdString();
    processEvents(1);
    {
        Pulse pulse(window);
        if (meanwhile)
            meanwhile();
        ASSERT_TRUE(waitFor([&] { return !window || !WaitingWriteRunning(window); }));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10);
    }
    ASSERT_EQ(ui.texts(), told);
    EXPECT_TRUE(ui.last().caption.endsWith(" - " + title)) << ui.last().caption.toStdString();
}

} // namespace tavrin::test
