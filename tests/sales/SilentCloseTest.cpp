// A write whose outcome is unknown (its answer lost after the server stored it) asked after as its
// window closes, against a data server that takes every call and never answers: the close is put
// off while the asking waits off the window thread (the window keeps its pulse and shows its note),
// one box names the window, and the write is stored once. Kept in the data folder, the window
// closes and the next login tells what became of it; when it cannot be kept there the user may keep
// the window, and its next close, once the server answers, tells the true outcome and closes it.
#include "SalesFixture.h"

#include "common/Settings.h"
#include "common/UnsettledWrites.h"
#include "common/ui/QuickMoneyWindows.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "sales/uniOrderBatchUpdateFLAG.h"
#include "server/WriteThreads.h"
#include "support/SilentServer.h"
#include "support/TestProxy.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace tavrin;
using namespace tavrin::test;

namespace silentclosetest {

QString keptForNextLogin(const QString &action)
{
    return QStringLiteral("仍无法确认本单是否已%1；下次登录时系统将自动确认，并告诉您结果。").arg(action);
}

// The line's proxy (LineTest) carries the write whose answer is lost; the silent server takes the
// asking after it.
class SilentClose : public WithSilentDataServer<LineTest> {
protected:
    void TearDown() override
    {
        SetUnsettledWritesFolder(QString());
        for (const QPointer<QWidget> &w : m_owned)
            delete w.data();
        WithSilentDataServer<LineTest>::TearDown();
    }

    // A window of each kind with a write of its own.
    struct Kind {
        const char *name;
        std::function<QWidget *()> open;          // shown, its opening read
        std::function<void(QWidget *)> press;     // sends the write
        std::function<void(QWidget *)> close;     // as the user closes the window
        std::function<QString()> stored;          // how many times the write is stored
        std::function<void(QWidget *)> meanwhile = {};   // while the asking waits
        QString action = QStringLiteral("保存");   // the write as the boxes name it
        int answer = ui::Ok;                       // to the press's question, if it asks one
        std::string request = "/DATASRV_SET_COMPLEXDATA";   // a text of the write's request alone
    };

    // A window of the kind whose write's answer is lost after the server stored it, and so is the
    // question after its key: the user is told its outcome is unknown, and the window keeps it.
    void withKeptWrite(const Kind &k, QPointer<QWidget> &w)
    {
        m_proxy->setDown(false);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_proxy->port()));
        w = k.open();
        ASSERT_TRUE(w);
        m_proxy->arm(TestProxy::Fault::CutBeforeReply, k.request, true);
        ui.clear();
        ui.answer(k.answer);
        k.press(w);
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
        EXPECT_TRUE(ui.lastText().contains(QStringLiteral("无法确认"))) << ui.texts().join(" / ").toStdString();
        speaking();
        EXPECT_EQ(k.stored(), "1") << "the server stored it";
    }
    // What the one write kept in the data folder is, as the user reads it.
    // What the next login says of a kept write that was done: a new document's names the number its
    // batch drew.
    static QString doneLine(const QString &what)
    {
        const QString table = what.startsWith(QStringLiteral("发货单 新单")) ? QStringLiteral("cqStockBill")
                            : what.startsWith(QStringLiteral("快捷收款 新单")) ? QStringLiteral("cqsaleshoukuan")
                                                                           : QString();
        if (table.isEmpty())
            return what + QStringLiteral("：已完成。");
        return what + QStringLiteral("：已完成，单号 ")
             + value("select FBillNo from " + table + " order by FInterID desc limit 1") + QStringLiteral("。");
    }

    static QString keptWhat()
    {
        const QList<KeptWrite> kept = KeptWrites();
        EXPECT_EQ(kept.size(), 1);
        return kept.isEmpty() ? QString() : kept.front().what;
    }

    // The window closed while the server is silent: the close waits for the asking off the window
    // thread, then one box naming the window says what became of the write.
    // answer: the answer to a question the close asks (none: no question).
    void closeWhileSilent(const Kind &k, QPointer<QWidget> w, const QString &told, std::optional<int> answer = {})
    {
        silent();
        const QString title = w->windowTitle().trimmed();
        ui.clear();
        if (answer)
            ui.answer(*answer);
        k.close(w);
        ExpectCloseWaitsThenTold(w, ui, title, {told}, [&] {
            if (k.meanwhile && w)
                k.meanwhile(w);
        });
    }

    std::vector<Kind> kinds()
    {
        const QString noteId = saveNote(103, cs, {{a, "2", "12.50"}});
        const QString noteNo = value("select FBillNo from cqStockBill where FInterID=" + noteId);
        return {
            {"a delivery note's save",
             [this]() -> QWidget * { return filledNote(); },
             [](QWidget *w) { qobject_cast<TfrmSaleBill *>(w)->actSave->trigger(); },
             [](QWidget *w) { w->close(); },
             [noteId] { return value("select count(*) from cqStockBill where FInterID<>" + noteId); }},
            {"a quick receipt's save",
             [this, noteId, noteNo]() -> QWidget * {
                 auto *e = new TfrmQuickMoneyEntry(104);
                 m_owned.emplace_back(e);
                 e->l_NOTEBILLID = noteId;
                 e->l_CSID = cs;
                 e->l_CSName = QStringLiteral("张三");
                 e->l_NOTEBillNo = noteNo;
                 e->show();
                 EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(e)));
                 e->edamount->setText(QStringLiteral("10"));
                 return e;
             },
             [](QWidget *w) { qobject_cast<TfrmQuickMoneyEntry *>(w)->spsavebill->click(); },
             [](QWidget *w) { qobject_cast<TfrmQuickMoneyEntry *>(w)->spclose->click(); },
             [] { return value("select count(*) from cqsaleshoukuan"); },
             // Ended again while it asks (no close event the waiting window could refuse): no
             // second asking starts.
             [](QWidget *w) { qobject_cast<TfrmQuickMoneyEntry *>(w)->reject(); }},
            {"a window's write on the waiting road",
             [this]() -> QWidget * {
                 auto *w = new QWidget;
                 m_owned.emplace_back(w);
                 w->setWindowTitle(QStringLiteral("收支帐户"));
                 w->resize(400, 300);
                 w->show();
                 return w;
             },
             [](QWidget *w) {
                 SendWaitingBatch(w, QStringLiteral("正在保存…"),
                                  "insert into cqcwaccount(FItemID,FName,FAccount,FBalance,FINIBalance) "
                                  "values(7,'银行B','6223',0,0)",
                                  {});
             },
             [](QWidget *w) { w->close(); },
             [] { return value("select count(*) from cqcwaccount where FName='银行B'"); }},
            {"the orders' completion flag",
             [this]() -> QWidget * {
                 const QString order = saveNote(102, cs, {{a, "3", "12"}});
                 exec("update cqOrderBill set FBillStatus='已审核' where FInterID=" + order);
                 auto *flags = new TfrmOrderBatchUpdateFLAG;
                 m_owned.emplace_back(flags);
                 flags->show();
                 flags->sbsearchClick();
                 EXPECT_TRUE(TAVRIN_WAIT(flags->GRDV()->Running() && flags->GR()->RecordCount() == 1));
                 flags->GR()->SetRecNo(0);
                 flags->GRDVContentCellClick(QStringLiteral("CheckBox"));
                 return flags;
             },
             [](QWidget *w) { qobject_cast<TfrmOrderBatchUpdateFLAG *>(w)->sbbatchqianhuiClick(); },
             [](QWidget *w) { w->close(); },
             [] { return value("select count(*) from cqOrderBill where FCLOSED=1"); },
             {},
             QStringLiteral("更改")},
            {"a merchant's quick add in a note",
             [this]() -> QWidget * { return open(); },
             [](QWidget *w) {
                 auto *note = qobject_cast<TfrmSaleBill *>(w);
                 note->edcs->setFocus();
                 note->edcs->setText(QStringLiteral("新客户丁"));
                 QTest::keyClick(note->edcs, Qt::Key_Return);
             },
             [](QWidget *w) { w->close(); },
             [] { return value("select count(*) from picuslink where FCSName='新客户丁'"); },
             {},
             QStringLiteral("添加"),
             ui::Yes,
             "insert into picuslink("},
        };
    }

    std::vector<QPointer<QWidget>> m_owned;   // deleted after the test, if still there
};

// Kept in the data folder: the window closes once the user is told; the next login says the write
// was done, and it is there once.
TEST_F(SilentClose, AKeptWriteIsAskedAfterOffTheWindowThreadAndSettledAtTheNextLogin)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        QPointer<QWidget> w;
        ASSERT_NO_FATAL_FAILURE(withKeptWrite(k, w));
        const QString what = keptWhat();
        ASSERT_NO_FATAL_FAILURE(closeWhileSilent(k, w, keptForNextLogin(k.action)));
        EXPECT_TRUE(!w || !w->isVisible()) << "closed once told";
        ASSERT_EQ(KeptWrites().size(), 1);

        speaking();
        EXPECT_EQ(SettleKeptWrites(), QStringList{doneLine(what)});
        EXPECT_TRUE(KeptWrites().isEmpty());
        EXPECT_EQ(k.stored(), "1") << "stored once";
    }
}

// The data folder no longer holds the kept write at the close (it cannot be written there any
// more): nothing promises a check at the next login; asked whether to close all the same, the
// user keeps the window. Once the server answers, the next close asks after the write once, tells
// that it was done and closes.
TEST_F(SilentClose, AWriteThatCannotBeKeptKeepsItsWindowUntilTheNextCloseLearnsItsOutcome)
{
    QTemporaryDir tmp;
    QFile blocker(tmp.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        QPointer<QWidget> w;
        ASSERT_NO_FATAL_FAILURE(withKeptWrite(k, w));
        SetUnsettledWritesFolder(tmp.filePath("blocker/folder"));
        ASSERT_NO_FATAL_FAILURE(closeWhileSilent(k, w, StillUnknownNotKeptQuestion(k.action), ui::No));
        EXPECT_TRUE(w && w->isVisible()) << "the user kept the window";

        speaking();
        ui.clear();
        k.close(w);
        ASSERT_TRUE(TAVRIN_WAIT(!w || !WaitingWriteRunning(w)));
        EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("经确认，本单已%1。").arg(k.action)});
        EXPECT_TRUE(!w || !w->isVisible()) << "closed once told";
        EXPECT_EQ(k.stored(), "1") << "stored once";
        SetUnsettledWritesFolder(QString());
        QFile::remove(DataFolder() + QStringLiteral("unsettled-writes.json"));   // kept where it went first
    }
}

// The window deleted while the asking at its close is on its way: its answer touches nothing and
// shows nothing; the write stays in the data folder and the next login tells what became of it.
TEST_F(SilentClose, AWindowDeletedWhileItsWriteIsAskedAfterLeavesItForTheNextLogin)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        QPointer<QWidget> w;
        ASSERT_NO_FATAL_FAILURE(withKeptWrite(k, w));
        const QString what = keptWhat();
        silent();
        ui.clear();
        k.close(w);
        ASSERT_TRUE(w && WaitingWriteRunning(w));
        delete w.data();
        // The window is gone while its call waits: the silence ends.
        ASSERT_TRUE(TAVRIN_WAIT((EndSilentCalls(), WriteThreadsIdle())));
        processEvents();
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();

        speaking();
        EXPECT_EQ(SettleKeptWrites(), QStringList{doneLine(what)});
        EXPECT_EQ(k.stored(), "1") << "stored once";
    }
}

} // namespace silentclosetest
