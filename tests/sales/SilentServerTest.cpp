// A data server that takes each connection and never answers (its socket listens; nothing reads
// it): every call the user waits for outside a document's press runs off the window thread. The
// window thread's event loop keeps running on time (a 20 ms timer never misses by a
// whole time-out), the window shows that it waits, a second click starts nothing, and the call ends after
// the read time-out with a box that says the server did not answer.
#include "SilentServerFixture.h"

#include "common/Messages.h"
#include "common/ui/WaitingWrite.h"
#include "platform/TimerSeam.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "sales/unifahuobillmanagement.h"
#include "shell/uniModule.h"
#include "shell/uniUser.h"
#include "shell/uniUserEdit.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;

namespace silentservertest {

TEST_F(SilentServerTest, EveryWaitedCallKeepsTheWindowAnsweringAndNamesTheSilentServer)
{
    ASSERT_TRUE(m_silent.port() > 0);
    const QString stored = saveNote(103, cs, {{a, "1", "12.50"}});
    // What each case acts on, opened while the server still answers.
    Tfrmfahuobillmanagement list;
    list.show();
    list.sbsearchClick();
    ASSERT_TRUE(list.GRDV()->Running());
    ASSERT_TRUE(list.GR()->SetRecNo(0));
    TfrmSaleBill *note = open(stored);
    ASSERT_TRUE(note);
    TfrmUserEdit edit;
    edit.l_UserID = gUserID;
    edit.show();
    processEvents();
    ASSERT_FALSE(edit.edusername->text().isEmpty()) << "the user's row was read";
    edit.edMEMO->setText(QStringLiteral("柜台"));

    const QString paidMark = value("select IfNull(FSHFLAG,'') from cqStockBill where FInterID=" + stored);
    QPointer<TfrmSaleBill> opened;
    std::unique_ptr<TfrmUser> users;
    std::unique_ptr<TfrmModule> rights;
    struct Case {
        const char *name;
        std::function<QWidget *()> act;   // the press; gives the window that waits
        QString note;                     // its waiting note's start (one of several, split by |)
        std::function<void()> again;      // a second press meanwhile (none: not pressed again)
    } cases[] = {
        {"open of a document from the list", [&]() -> QWidget * {
             list.GRDVContentCellDblClick();
             waitFor([&] {
                 for (QWidget *w : QApplication::topLevelWidgets())
                     if (auto *b = qobject_cast<TfrmSaleBill *>(w); b && b != note && b->l_InterID == stored)
                         opened = b;
                 return bool(opened);
             });
             return opened;
         }, "正在打开…", {}},
        {"list delete", [&]() -> QWidget * { list.sbdelete->click(); return &list; }, "正在读取…",
         [&] { QTest::mouseClick(list.sbdelete, Qt::LeftButton); }},
        {"list search", [&]() -> QWidget * { list.sbsearchClick(); return &list; }, "正在查询…",
         [&] {
             list.sbsearchClick();
             QTest::mouseClick(list.sbsearch, Qt::LeftButton);
         }},
        // Its right is read first: on a loaded machine that read may outlast the inline wait.
        {"paid mark of the note", [&]() -> QWidget * { note->nshoukuan->trigger(); return note; }, "正在标记…|正在读取…", {}},
        {"edit dialog save", [&]() -> QWidget * { edit.btnYES->click(); return &edit; }, "正在保存…",
         [&] {
             edit.saveClick();
             QTest::mouseClick(edit.btnYES, Qt::LeftButton);
         }},
        {"users window", [&]() -> QWidget * {
             users = std::make_unique<TfrmUser>();
             users->show();
             return users.get();
         }, "正在读取…", {}},
        {"rights window", [&]() -> QWidget * {
             rights = std::make_unique<TfrmModule>();
             rights->l_UserID = gUserID;
             rights->show();
             return rights.get();
         }, "正在读取…", {}},
    };
    silent();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        QElapsedTimer pressed;
        pressed.start();
        QPointer<QWidget> window = c.act();
        // The press returned before the server's silence (a second) ended any call, and the window
        // shows that it waits (its note) and takes no click.
        EXPECT_LT(pressed.elapsed(), 900);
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
        if (c.again)
            c.again();   // starts nothing: one box below
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(window)));
        ASSERT_TRUE(TAVRIN_WAIT(silentBoxes() > 0));
        // A window thread that waited for the call would stand still for the whole time-out (1 s); the
        // bound leaves a loaded machine its scheduling delays.
        EXPECT_LE(pulse.longestGapMs(), 400) << "the window thread stopped answering (at " << pulse.at() << " ms)";
        EXPECT_GE(pulse.ticks(), 10) << "the window waited for the server";
        const QString said = ui.texts().join(" / ");
        EXPECT_FALSE(said.contains(QStringLiteral("小二开小差"))) << said.toStdString();
        EXPECT_EQ(silentBoxes(), 1) << said.toStdString();
    }
    speaking();
    EXPECT_EQ(value("select count(*) from cqStockBill where FInterID=" + stored), "1") << "nothing deleted";
    EXPECT_EQ(value("select IfNull(FSHFLAG,'') from cqStockBill where FInterID=" + stored), paidMark);
    EXPECT_NE(note->lSHFLAG->text(), QStringLiteral("已收款"));
    delete opened.data();
}

} // namespace silentservertest
