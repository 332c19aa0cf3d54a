#pragma once
// The lost answer of a window's write, as a table over the line the write meets: its reply cut
// after the server stored it (asked after by its key), its reply cut and the line down at once (the
// outcome cannot be learnt: the user is told so, and the next press sends it again under its key),
// and the call refused before it reached the server. The user is told the true outcome, and the
// write is there once or not at all.
#include "support/CloudFixture.h"
#include "support/TestProxy.h"
#include "support/Wait.h"

#include "common/Messages.h"
#include "common/ui/WaitingWrite.h"
#include "platform/UiSeam.h"
#include "server/RpcTransport.h"
#include "server/uniData.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace tavrin::test {

struct LostWrite {
    const char *name;
    // Opens the window the write is pressed in, its data fresh (before each line).
    std::function<QWidget *()> open;
    // The press, its questions answered Yes.
    std::function<void()> press;
    // How many times the write is in the data set (0: not at all), read from the server directly.
    std::function<int()> stored;
    QString refusedText;        // a text of the write's request alone: the refused line fails it
    QString action;             // the write's action in the unknown-outcome text (删除, 保存, 标记)
    QStringList toldWhenDone;   // what the window says of a write that was done
    std::function<void()> close;   // the window goes, once the line is done
};

class LostWriteTable {
public:
    explicit LostWriteTable(ScriptedUi &ui) : m_ui(ui) {}

    void run(const std::vector<LostWrite> &writes)
    {
        enum class Line { Cut, CutThenDown, Refused };
        const struct {
            const char *name;
            Line line;
        } lines[] = {{"reply cut after it was stored", Line::Cut},
                     {"reply cut, then the line down", Line::CutThenDown},
                     {"refused before it reached the server", Line::Refused}};
        const char *const kWrite = "/DATASRV_SET_COMPLEXDATA";
        for (const LostWrite &w : writes) {
            for (const auto &l : lines) {
                SCOPED_TRACE(std::string(w.name) + " / " + l.name);
                TestProxy proxy(dataPort());
                ASSERT_TRUE(proxy.listening());
                const QPointer<QWidget> window = w.open();
                ASSERT_TRUE(window);
                through(proxy);
                if (l.line == Line::Refused)
                    proxy.failWhen(w.refusedText);
                else
                    proxy.arm(TestProxy::Fault::CutBeforeReply, kWrite, l.line == Line::CutThenDown);
                const int before = stored(w, proxy);
                press(w, window);
                switch (l.line) {
                case Line::Cut:
                    EXPECT_EQ(stored(w, proxy), before + 1);
                    EXPECT_EQ(told(), w.toldWhenDone);
                    break;
                case Line::Refused:
                    EXPECT_EQ(stored(w, proxy), before);
                    EXPECT_EQ(told().size(), 1) << told().join(" / ").toStdString();
                    EXPECT_FALSE(told().join("/").contains("网络中断")) << told().join(" / ").toStdString();
                    break;
                case Line::CutThenDown:
                    // The server stored it; this computer cannot know, and says so.
                    EXPECT_EQ(told(), QStringList{msg::UnknownOutcomeText(w.action)});
                    proxy.setDown(false);
                    proxy.arm(TestProxy::Fault::None, kWrite);
                    press(w, window);   // sends the kept write again, under its key
                    EXPECT_EQ(proxy.matched(), 1) << "the kept write sent again, nothing else";
                    EXPECT_EQ(stored(w, proxy), before + 1) << "stored once";
                    EXPECT_EQ(told(), w.toldWhenDone);
                    break;
                }
                direct();
                dropKeptConnections();
                if (w.close)
                    w.close();
            }
        }
    }

private:
    static int dataPort() { return CloudEnvironment::instance().ports().data; }
    static void through(const TestProxy &proxy)
    {
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    }
    static void direct() { frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(dataPort())); }
    // Read past the proxy, whose line may be down.
    static int stored(const LostWrite &w, const TestProxy &proxy)
    {
        direct();
        const int n = w.stored();
        through(proxy);
        return n;
    }
    void press(const LostWrite &w, QWidget *window)
    {
        m_ui.clear();
        m_ui.answer(ui::Yes);
        m_ui.answer(ui::Yes);
        w.press();
        EXPECT_TRUE(TAVRIN_WAIT(!window || !WaitingWriteRunning(window)));
    }
    // What the user was told (the press's questions aside).
    QStringList told() const
    {
        QStringList out;
        for (const ui::Message &m : m_ui.messages())
            if (m.icon != ui::Icon::Question)
                out << m.text;
        return out;
    }

    ScriptedUi &m_ui;
};

} // namespace tavrin::test
