#pragma once
// The sales windows against a data server that takes every call and never answers.
#include "SalesFixture.h"
#include "support/SilentServer.h"

#include "common/Messages.h"
#include "common/ui/WaitingWrite.h"
#include "platform/TimerSeam.h"
#include "server/Des.h"
#include "server/uniComDataSrv.h"

#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>

namespace tavrin::test {

class SilentServerTest : public WithSilentDataServer<SalesTest> {
protected:
    // The boxes that say the server did not answer (whatever time they name: the time waited).
    QList<ui::Message> silentMessages() const { return SilentServerMessages(ui.messages()); }
    int silentBoxes() const { return int(silentMessages().size()); }

    // A clerk who holds every right but the restrictions (he sees every user's rows).
    void loginClerk()
    {
        ASSERT_TRUE(LoginAsNewClerk("select 94,FPerssionID from cq_ModulePermission where FPerssionID%100 not in (40,42)"));
    }

    // The press made window wait: it shows that it waits while the window thread keeps its pulse,
    // and once the server's silence ended the call one box says so, naming the window, and no false
    // reason. A failed opening closes its window meanwhile (once its box was answered).
    void waitsAndSaysSo(QPointer<QWidget> window, const QString &title)
    {
        ASSERT_TRUE(window);
        ASSERT_TRUE(WaitingWriteRunning(window)) << "the window thread waited for the call";
        processEvents(1);
        Pulse pulse(window);
        ASSERT_TRUE(TAVRIN_WAIT(!window || !WaitingWriteRunning(window)));
        ASSERT_TRUE(TAVRIN_WAIT(silentBoxes() > 0));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10);
        const QList<ui::Message> said = silentMessages();
        ASSERT_EQ(said.size(), 1) << ui.texts().join(" / ").toStdString();
        EXPECT_TRUE(said.first().caption.endsWith(" - " + title)) << said.first().caption.toStdString();
        const QString all = ui.texts().join(" / ");
        EXPECT_FALSE(all.contains(msg::kNoTemplate)) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("小二开小差"))) << all.toStdString();
    }

    // A press that waits for the silent server: act presses (and gives the window that waits),
    // meanwhile runs while it waits (a second press, keys typed).
    struct Case {
        const char *name;
        std::function<QWidget *()> act;
        QString note;                      // its waiting note's start (one of several, split by |)
        std::function<void()> meanwhile;   // none: nothing
        // A write the server took (its action): the box says its outcome is unknown instead.
        QString write = {};
    };
    // The press returns before the server's silence ended any call; the window shows that
    // it waits (its note) and keeps its pulse until the answer; then one box says the server did not
    // answer (a write's, that its outcome is unknown).
    void expectAnsweringWhileItWaits(const Case &c)
    {
        ui.clear();
        const int pressedTimedOut = callsTimedOut();
        QPointer<QWidget> window = c.act();
        EXPECT_EQ(callsTimedOut(), pressedTimedOut);
        ASSERT_TRUE(window) << "nothing opened";
        ASSERT_TRUE(WaitingWriteRunning(window));
        ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteNote(window) || !WaitingWriteRunning(window)));
        auto *shown = qobject_cast<QLabel *>(WaitingWriteNote(window));
        ASSERT_TRUE(shown) << "the call ended before its note showed";
        const QStringList notes = c.note.split(QLatin1Char('|'));
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const QString &n) { return shown->text().startsWith(n); }))
            << shown->text().toStdString();
        // From here until the answer the window thread keeps its pulse (building and painting the
        // window and its note is no wait for the server).
        processEvents(1);
        Pulse pulse(window);
        if (c.meanwhile)
            c.meanwhile();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(window)));
        // A write's box: its outcome unknown, with the seconds the silent server was waited for.
        const auto boxes = [&] {
            if (c.write.isEmpty())
                return silentBoxes();
            const QStringList texts = ui.texts();
            return int(std::count_if(texts.begin(), texts.end(), [&](const QString &t) {
                return UnknownAfterSilence(t, msg::UnknownOutcomeText(c.write));
            }));
        };
        ASSERT_TRUE(TAVRIN_WAIT(boxes() > 0));
        // Only the window thread's own ticks end the silence: a window thread that waited for the
        // call would have waited out its time-out.
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10) << "the window waited for the server";
        const QString said = ui.texts().join(" / ");
        EXPECT_FALSE(said.contains(QStringLiteral("小二开小差"))) << said.toStdString();
        EXPECT_EQ(boxes(), 1) << said.toStdString();
    }
};

} // namespace tavrin::test
