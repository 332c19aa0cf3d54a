// The list and report windows against a data server that takes every call and never answers, as the
// owner and as a clerk: their openings, searches and drill-downs run off the window thread, each
// waiting window says whose its box is, a list whose opening failed says so in itself and reads
// again at the next search, and keys typed into a search box meanwhile stay there. Then the lost
// answer of a list's delete and an edit dialog's save: the user is told the true outcome.
#include "SilentServerFixture.h"

#include "common/uniOperationLog.h"
#include "common/uniPublic.h"
#include "finance/MoneyDocumentLists.h"
#include "masterdata/uniModCustomer.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/uniRPT_4301.h"
#include "sales/unifahuobillmanagement.h"
#include "server/Des.h"
#include "server/ReadDeadline.h"
#include "server/WriteThreads.h"
#include "server/uniComDataSrv.h"
#include "support/ProxiedDataServer.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace silentliststest {

class SilentListsTest : public SilentServerTest {
protected:
    // The cached display templates of the windows go: their openings read them from the data set.
    static void dropCachedTemplates(const QList<TfrmListBase *> &windows)
    {
        for (TfrmListBase *w : windows)
            for (int v = 0; v < w->viewCount(); ++v)
                QFile::remove(w->TemplatePath(v));
    }
};

TEST_F(SilentListsTest, OpeningsSearchesAndDrillDownsKeepTheWindowsAnswering)
{
    ASSERT_TRUE(m_server->port() > 0);
    for (const bool clerk : {false, true}) {
        SCOPED_TRACE(clerk ? "a clerk" : "the owner");
        if (clerk)
            ASSERT_NO_FATAL_FAILURE(loginClerk());
        auto receipts = std::make_unique<Tfrmshoukuanmanagement>();
        auto payments = std::make_unique<Tfrmfukuanmanagement>();
        auto arrears = std::make_unique<TfrmRPT_4301>();
        const QList<TfrmListBase *> windows{receipts.get(), payments.get(), arrears.get()};
        dropCachedTemplates(windows);

        // Three windows opened at once: each paints and waits on its own, and each box names its
        // window; each window says in itself that its opening was not read.
        silent();
        ui.clear();
        const int openedTimedOut = callsTimedOut();
        for (TfrmListBase *w : windows)
            w->show();
        EXPECT_EQ(callsTimedOut(), openedTimedOut) << "the openings waited for the server";
        for (TfrmListBase *w : windows)
            ASSERT_TRUE(WaitingWriteRunning(w)) << w->windowTitle().toStdString();
        {
            const auto anyWaits = [&] {
                return std::any_of(windows.begin(), windows.end(), [](TfrmListBase *w) { return WaitingWriteRunning(w); });
            };
            Pulse pulse(anyWaits);
            ASSERT_TRUE(TAVRIN_WAIT(!anyWaits()));
            EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        }
        ASSERT_TRUE(TAVRIN_WAIT(silentBoxes() == 3)) << ui.texts().join(" / ").toStdString();
        QStringList captions;
        for (const ui::Message &m : silentMessages())
            captions << m.caption.section(" - ", 1);
        captions.sort();
        EXPECT_EQ(captions, (QStringList{"付款单查询", "应收账款统计表", "收款单查询"}));
        for (TfrmListBase *w : windows) {
            ASSERT_TRUE(w->openingNote()) << w->windowTitle().toStdString();
            EXPECT_TRUE(w->openingNote()->text().contains("数据服务器没有应答")) << w->openingNote()->text().toStdString();
        }

        // A search of a list whose opening failed reads the opening again (still silent: said once).
        ui.clear();
        receipts->sbsearchClick();
        ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(receipts.get(), "收款单查询"));

        // The server is back: the next search reads the opening, then the rows.
        speaking();
        ui.clear();
        for (TfrmListBase *w : windows) {
            w->sbsearchClick();
            EXPECT_FALSE(w->openingNote()) << w->windowTitle().toStdString();
            for (int v = 0; v < w->viewCount(); ++v)
                EXPECT_TRUE(TfrmListBase::TemplatePresent(w->TemplatePath(v)));
        }
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
        ASSERT_TRUE(arrears->GRDV(TfrmReportBase::kTotal)->Running()) << "the customer's arrears";

        // A report's search (its work table rebuilt) and its drill-down against the silent server.
        silent();
        ui.clear();
        arrears->sbsearchClick();
        ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(arrears.get(), "应收账款统计表"));
        speaking();
        arrears->sbsearchClick();
        ASSERT_TRUE(arrears->GRDV(TfrmReportBase::kTotal)->Running());
        ASSERT_TRUE(arrears->GR(TfrmReportBase::kTotal)->SetRecNo(0));
        silent();
        ui.clear();
        arrears->TotalDblClick();
        ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(arrears.get(), "应收账款统计表"));
        speaking();
        ui.clear();
        arrears->TotalDblClick();
        EXPECT_TRUE(arrears->GRDV(TfrmReportBase::kDetail)->Running());
        EXPECT_TRUE(arrears->PDETAIL_TITLE->text().contains("张三")) << arrears->PDETAIL_TITLE->text().toStdString();
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
        if (clerk)
            ASSERT_TRUE(loginSuperUser());
    }
}

// Two list buttons, then a note's 保存, while the server is silent: each window shows its note from
// its press, and every call (the two lists' openings, the note's press and the buttons' log rows)
// is on its way at once, so none waits behind another or behind the rows; once the silence ends,
// each window's box names the seconds waited since its press.
TEST_F(SilentListsTest, NoWaitHidesBehindAnotherOrBehindTheLogRows)
{
    ASSERT_TRUE(m_server->port() > 0);
    TfrmSaleBill *note = open();
    ASSERT_TRUE(note);
    setCustomer(note, cs, QStringLiteral("张三"));
    ASSERT_TRUE(type(note, 0, "FBIANMA", QStringLiteral("A001")));
    ASSERT_TRUE(type(note, 0, "FQTY", QStringLiteral("2")));
    auto receipts = std::make_unique<Tfrmshoukuanmanagement>();
    auto payments = std::make_unique<Tfrmfukuanmanagement>();
    dropCachedTemplates({receipts.get(), payments.get()});

    silent();
    ui.clear();
    struct Waited {
        QPointer<QWidget> window;
        std::function<void()> press;
        QElapsedTimer pressed;
        bool noted = false;
        qint64 boxAt = -1;
        QString box;
    };
    const auto listButton = [](TfrmListBase *list) {
        return [list] {
            DeferOperationLog(list->windowTitle(), QStringLiteral("进入功能"), QString());   // as its button does
            list->show();
        };
    };
    Waited waited[] = {{receipts.get(), listButton(receipts.get())},
                       {payments.get(), listButton(payments.get())},
                       {note, [note] { note->actSave->trigger(); }}};
    // Pressed one after the other (the buttons' rows go in one background write).
    for (Waited &w : waited) {
        w.pressed.start();
        w.press();
        ASSERT_TRUE(WaitingWriteRunning(w.window)) << w.window->windowTitle().toStdString();
    }
    // The three waited calls and the rows' write are all on their way together: a call queued
    // behind another would not be until that one ended, which only the read time-out would do.
    const int timedOut = callsTimedOut();
    ASSERT_TRUE(waitFor(
        [&] {
            for (Waited &w : waited)
                w.noted = w.noted || WaitingWriteNote(w.window);
            return callsOnTheirWay(m_server->port()) >= 4;
        },
        kSilentReadMs / 2))
        << callsOnTheirWay(m_server->port()) << " calls on their way";
    ASSERT_TRUE(waitFor(
        [&] {
            EndSilentCalls();
            bool all = true;
            for (Waited &w : waited) {
                w.noted = w.noted || WaitingWriteNote(w.window);
                for (const ui::Message &m : silentMessages())
                    if (w.boxAt < 0 && m.caption.endsWith(" - " + w.window->windowTitle())) {
                        w.boxAt = w.pressed.elapsed();
                        w.box = m.text;
                    }
                all = all && w.boxAt >= 0;
            }
            return all;
        },
        kSilentReadMs / 2))
        << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(callsTimedOut(), timedOut) << "a call waited its time-out out";
    const QRegularExpression seconds(QStringLiteral("（已等待(\\d+)秒）"));
    for (const Waited &w : waited) {
        SCOPED_TRACE(w.window->windowTitle().toStdString());
        EXPECT_TRUE(w.noted) << "no note while it waited";
        const QRegularExpressionMatch named = seconds.match(w.box);
        ASSERT_TRUE(named.hasMatch()) << w.box.toStdString();
        const qint64 said = named.captured(1).toLongLong();
        EXPECT_LE(said, std::max<qint64>(1, w.boxAt / 1000)) << "more than it waited (the text says 1 at least)";
        EXPECT_GE(said, w.boxAt / 1000 - 1) << "less than it waited (" << w.boxAt << " ms)";
    }
    EXPECT_EQ(silentBoxes(), 3) << ui.texts().join(" / ").toStdString();
    EXPECT_FALSE(note->isStored());
    // The rows' write and the save's asking after end as their waits are ended.
    EXPECT_TRUE(waitFor([] { return (EndSilentCalls(), WriteThreadsIdle()); }, kSilentReadMs / 2));
    speaking();
}

// Keys typed into the search box while the list's opening or its search is on its way all land
// there, and Enter meanwhile starts no second search.
TEST_F(SilentListsTest, KeysTypedWhileTheOpeningOrASearchIsOnItsWayAreKept)
{
    saveNote(103, cs, {{a, "1", "12.50"}});
    for (const bool opening : {true, false}) {
        SCOPED_TRACE(opening ? "the opening" : "a search");
        Tfrmfahuobillmanagement list;
        if (opening)
            silent();
        ui.clear();
        list.show();
        if (!opening) {
            processEvents();
            silent();
            list.sbsearchClick();
        }
        ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteRunning(&list)));
        QTest::keyClicks(list.edcs->lineEdit(), "2026");
        QTest::keyClick(list.edcs->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(list.edcs->currentText(), "2026");
        // The keys landed while the list waited: the silence ends.
        ASSERT_TRUE(TAVRIN_WAIT((EndSilentCalls(), !WaitingWriteRunning(&list))));
        processEvents();
        EXPECT_EQ(list.edcs->currentText(), "2026");
        EXPECT_EQ(silentBoxes(), 1) << ui.texts().join(" / ").toStdString();
        speaking();
    }
}

// The reply of a list's delete or an edit dialog's save is lost on the way back: the user is told
// what became of the write, never a failure for a write that was done.
using LostAnswerTest = WithProxiedDataServer<SalesTest>;

TEST_F(LostAnswerTest, AListDeleteAndADialogSaveTellTheTrueOutcome)
{
    enum class Line { Cut, CutThenDown, SilentThenDown, Refused };
    struct Case {
        const char *name;
        Line line;
    } lines[] = {{"reply cut", Line::Cut},
                 {"reply cut, then the line down", Line::CutThenDown},
                 {"server silent past the time-out, then the line down", Line::SilentThenDown},
                 {"call refused", Line::Refused}};
    const char *const kWrite = "/DATASRV_SET_COMPLEXDATA";
    for (const bool save : {false, true}) {
        for (const Case &c : lines) {
            SCOPED_TRACE(std::string(save ? "dialog save / " : "list delete / ") + c.name);
            exec(QStringList{"delete from cqStockBillEntry", "delete from cqStockBill", "delete from piOperation",
                             "delete from picuslink where FCSName='李四商行'"});
            TestProxy proxy(ports().data);
            through(proxy);
            const QString note = save ? QString() : saveNote(103, cs, {{a, "1", "12.50"}});
            std::unique_ptr<Tfrmfahuobillmanagement> list;
            std::unique_ptr<TfrmModCustomer> dialog;
            if (save) {
                dialog = std::make_unique<TfrmModCustomer>();
                dialog->l_IFNEW = true;
                dialog->l_ClassID = "1";
                dialog->l_ClassName = "全部商户";
                dialog->l_ClassNumber = "1.";
                dialog->show();
                processEvents();
                dialog->fname->setText("李四商行");
            } else {
                list = std::make_unique<Tfrmfahuobillmanagement>();
                list->show();
                list->sbsearchClick();
                ASSERT_TRUE(list->GRDV()->Running());
                ASSERT_TRUE(list->GR()->SetRecNo(0));
            }
            auto press = [&] {
                ui.answer(ui::Yes);   // the delete's question
                if (save)
                    dialog->btnSaveClick();
                else
                    list->sbdeleteClick();
            };
            auto stored = [&] {
                return save ? direct("select count(*) from picuslink where FCSName='李四商行'", proxy)
                            : direct("select 1-count(*) from cqStockBill where FInterID=" + note, proxy);
            };
            if (c.line == Line::Refused)
                proxy.failWhen(save ? "insert into picuslink(" : "delete from cqStockBill");
            else if (c.line == Line::SilentThenDown)
                proxy.arm(TestProxy::Fault::Hold, kWrite, true);   // its wait ended as its time-out would
            else
                proxy.arm(TestProxy::Fault::CutBeforeReply, kWrite, c.line == Line::CutThenDown);
            proxy.endHeldWaits(c.line == Line::SilentThenDown);
            ui.clear();
            QElapsedTimer pressed;
            pressed.start();
            press();
            const qint64 waited = pressed.elapsed();
            proxy.endHeldWaits(false);
            const QStringList said = told();
            switch (c.line) {
            case Line::Cut:
                // Sent again under its key: done once, and nothing said but what success says.
                EXPECT_EQ(stored(), "1");
                EXPECT_TRUE(said.isEmpty()) << said.join(" / ").toStdString();
                if (save)
                    EXPECT_TRUE(dialog->l_IFOK);
                break;
            case Line::Refused:
                EXPECT_EQ(stored(), "0");
                EXPECT_EQ(said.size(), 1) << said.join(" / ").toStdString();
                EXPECT_FALSE(said.join("/").contains("网络中断")) << said.join(" / ").toStdString();
                if (save)
                    EXPECT_FALSE(dialog->l_IFOK);
                break;
            case Line::CutThenDown:
            case Line::SilentThenDown: {
                // The server did it; this computer cannot know: it says so, keeps the write, and the
                // dialog's fields take nothing meanwhile. A silent server's box names the seconds
                // waited, as the other waiting boxes do.
                ASSERT_EQ(said.size(), 1) << said.join(" / ").toStdString();
                EXPECT_TRUE(said.first().startsWith(msg::UnknownOutcomeText(save ? "保存" : "删除")))
                    << said.first().toStdString();
                const QRegularExpressionMatch seconds =
                    QRegularExpression(QStringLiteral("数据服务器没有应答（已等待(\\d+)秒）")).match(said.first());
                EXPECT_EQ(seconds.hasMatch(), c.line == Line::SilentThenDown) << said.first().toStdString();
                if (seconds.hasMatch()) {
                    EXPECT_GE(seconds.captured(1).toLongLong(), 1);
                    EXPECT_LE(seconds.captured(1).toLongLong(), std::max<qint64>(1, waited / 1000));
                }
                proxy.release();
                if (save) {
                    EXPECT_FALSE(dialog->l_IFOK);
                    EXPECT_FALSE(dialog->fname->isEnabled());
                }
                proxy.setDown(false);
                proxy.arm(TestProxy::Fault::None, kWrite);
                ui.clear();
                press();   // sends the kept write again, under its key
                EXPECT_EQ(proxy.matched(), 1) << "the kept write sent again, nothing else";
                EXPECT_EQ(stored(), "1");
                if (save) {
                    EXPECT_TRUE(dialog->l_IFOK);
                    EXPECT_TRUE(dialog->fname->isEnabled());
                }
                // The list says the earlier delete was done (the row went then).
                EXPECT_EQ(told(), save ? QStringList() : QStringList{QStringLiteral("经确认，上次的删除已完成。")});
                break;
            }
            }
            // Stored once: one row, one log row of the write.
            if (save)
                EXPECT_EQ(direct("select count(*) from piOperation where FMemo='李四商行'", proxy), stored());
            else
                EXPECT_EQ(direct("select count(*) from piOperation where FOperation like '%删除%'", proxy), stored());
            list.reset();
            dialog.reset();
            straight();
            dropKeptConnections();
        }
    }
}

// A delete pressed on another note while the first delete's outcome is unknown: the kept delete goes
// again first, then this press's own delete, in the same press (no further press is asked for).
TEST_F(LostAnswerTest, ADeleteOfAnotherRowWhileOneIsKeptIsDoneByTheSamePress)
{
    TestProxy proxy(ports().data);
    through(proxy);
    saveNote(103, cs, {{a, "1", "12.50"}});
    saveNote(103, cs, {{a, "2", "12.50"}});
    Tfrmfahuobillmanagement list;
    list.show();
    list.sbsearchClick();
    ASSERT_TRUE(list.GRDV()->Running());
    ASSERT_EQ(list.GR()->RecordCount(), 2);
    ASSERT_TRUE(list.GR()->SetRecNo(0));
    proxy.arm(TestProxy::Fault::CutBeforeReply, "/DATASRV_SET_COMPLEXDATA", true);
    ui.clear();
    ui.answer(ui::Yes);
    list.sbdeleteClick();
    EXPECT_EQ(told(), QStringList{msg::UnknownOutcomeText("删除")});

    proxy.setDown(false);
    proxy.arm(TestProxy::Fault::None, "/DATASRV_SET_COMPLEXDATA");
    ASSERT_TRUE(list.GR()->SetRecNo(1));   // the other note (the list was not searched again)
    ui.clear();
    ui.answer(ui::Yes);
    list.sbdeleteClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&list)));
    EXPECT_EQ(told(), QStringList{QStringLiteral("经确认，上次的删除已完成。")});
    EXPECT_EQ(ui.messages().size(), 2) << "this press's question, asked once the kept delete was settled";
    EXPECT_EQ(direct("select count(*) from cqStockBill", proxy), "0") << "both deleted, each once";
    EXPECT_EQ(direct("select count(*) from piOperation where FOperation like '%删除%'", proxy), "2");
    straight();
    dropKeptConnections();
}

} // namespace silentliststest
