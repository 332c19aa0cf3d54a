// The master-data lists' deletes against a data server that takes every call and never answers, as
// the owner and as a clerk: the right and the usage (or a class's sub-classes and members) are read
// off the window thread, the window keeps painting, one box names the window, and once the server
// answers the next delete deletes once. Then the lost answer of such a delete: the user is told what
// became of it, never a failure for a delete that was done.
#include "MasterDataFixture.h"

#include "common/Messages.h"
#include "common/UnsettledWrites.h"
#include "common/ui/ClassTree.h"
#include "common/ui/WaitingWrite.h"
#include "masterdata/uniCustomer.h"
#include "masterdata/uniProduct.h"
#include "masterdata/uniUnitGL.h"
#include "support/SilentServer.h"
#include "support/ProxiedDataServer.h"

#include <QListWidget>
#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace silentlistdeletetest {

// A customer 甲商行 in class 1, an empty class 空类, a product 螺丝 in class 1.
void seed()
{
    exec("insert into picuslink(FItemID,FParentID,FCSNumber,FCSName,FCSType,FHide,FIndex) values"
         "(1,1,'1.1','甲商行','客户',0,1)\r\n"
         "insert into picuslinkclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) values"
         "(4,0,'4.','空类',3,0,1,0)\r\n"
         "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FCPXHGG,FCPUnit,FHide,FIndex) values"
         "(1,1,'1.1','螺丝','M4','个',0,1)");
}

QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &name)
{
    const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// One delete of a list: the window, how it is readied (a row ticked, a node selected), the press,
// and whether its target is still stored.
struct DeleteCase {
    const char *name;
    std::function<TfrmClassListBase *()> make;
    QString title;                                     // the window's caption
    std::function<void(TfrmClassListBase *)> ready;
    std::function<void(TfrmClassListBase *)> press;
    QString storedSql;                                 // count of the target (1 stored, 0 deleted)
    QString logOperation;                              // its log row
    QString deleteText;                                // the delete's statement starts so
};

QList<DeleteCase> deleteCases()
{
    auto tickFirst = [](TfrmClassListBase *w) {
        ASSERT_TRUE(w->GRDV()->Running());
        w->GR()->SetRecNo(0);
        emit w->GRDV()->ContentCellClick("CheckBox");
    };
    return {
        {"a customer", [] { return new TfrmCustomer; }, "商户资料", tickFirst,
         [](TfrmClassListBase *w) { w->sbDeleteMembersClick(); }, "select count(*) from picuslink where FItemID=1",
         "删除商户资料", "delete from picuslink where"},
        {"a product", [] { return new TfrmProduct; }, "商品管理", tickFirst,
         [](TfrmClassListBase *w) { w->sbDeleteMembersClick(); }, "select count(*) from cqproduct where FModelID=1",
         "删除商品资料", "delete from cqproduct where"},
        {"a customer class", [] { return new TfrmCustomer; }, "商户资料",
         [](TfrmClassListBase *w) { w->tvclass->setCurrentItem(findNode(w->tvclass, "空类")); },
         [](TfrmClassListBase *w) { w->sbdeleteClick(); }, "select count(*) from picuslinkclass where FClassID=4",
         "删除商户分类", "delete from picuslinkclass where"},
    };
}

using SilentListDeleteTest = WithSilentDataServer<MasterDataTest>;

TEST_F(SilentListDeleteTest, DeletesKeepTheWindowAnsweringAndDeleteOnceTheServerAnswers)
{
    ASSERT_GT(m_server->port(), 0);
    for (const bool clerk : {false, true}) {
        for (const DeleteCase &c : deleteCases()) {
            SCOPED_TRACE(std::string(clerk ? "a clerk / " : "the owner / ") + c.name);
            exec("delete from picuslink\r\ndelete from picuslinkclass where FClassID<>1\r\ndelete from cqproduct\r\n"
                 "delete from piOperation");
            seed();
            std::unique_ptr<TfrmClassListBase> w(c.make());
            if (clerk) {   // every right of the list (the rights read on the window thread's session)
                const int module = w->row().module;
                gIfAdmin = QStringLiteral("1");
                exec("delete from cq_UserPermission");
                ordinaryUserWith({module * 100 + 11, module * 100 + 12, module * 100 + 13});
            }
            w->show();
            processEvents();
            ASSERT_NO_FATAL_FAILURE(c.ready(w.get()));

            silent();
            ui.clear();
            const int pressedTimedOut = callsTimedOut();
            c.press(w.get());
            EXPECT_EQ(callsTimedOut(), pressedTimedOut) << "the press waited for the server";
            ASSERT_NO_FATAL_FAILURE(ExpectAnsweringAndToldOnce(w.get(), [this] { return ui.messages(); }, c.title));
            ASSERT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();

            // The server answers again: the next press deletes, once.
            speaking();
            ui.clear();
            c.press(w.get());
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get())));
            EXPECT_EQ(value(c.storedSql), "0") << ui.texts().join(" / ").toStdString();
            EXPECT_EQ(value("select count(*) from piOperation where FOperation='" + c.logOperation + "'"), "1");
            EXPECT_EQ(SilentServerBoxes(ui.texts()), 0) << ui.texts().join(" / ").toStdString();
            w.reset();
            gIfAdmin = QStringLiteral("1");
        }
    }
}

// The unit list's delete: the notice naming the unit, then the delete off the window thread under its
// write key: its answer lost, the user is told it is not known whether it was done; once the server
// answers, the next press sends the kept delete again, and it is done once.
TEST_F(SilentListDeleteTest, AUnitDeleteKeepsTheWindowAnswering)
{
    exec("delete from cqunit\r\ninsert into cqunit(FName) values('箱')");
    TfrmUnitGL w;
    w.show();
    processEvents();
    ASSERT_EQ(w.lbUNITS->count(), 1);
    w.lbUNITS->item(0)->setSelected(true);
    silent();
    ui.clear();
    w.sbDELETEClick();
    ASSERT_NO_FATAL_FAILURE(ExpectAnsweringAndToldUnknown(&w, ui));
    EXPECT_EQ(ui.texts().value(0), "箱");
    EXPECT_EQ(ui.count(), 2) << ui.texts().join(" / ").toStdString();
    speaking();
    ui.clear();
    if (w.lbUNITS->count() > 0)
        w.lbUNITS->item(0)->setSelected(true);
    w.sbDELETEClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
    EXPECT_EQ(value("select count(*) from cqunit"), "0");
    EXPECT_TRUE(TAVRIN_WAIT(w.lbUNITS->count() == 0));
    EXPECT_EQ(SilentServerBoxes(ui.texts()), 0) << ui.texts().join(" / ").toStdString();
}

// The reply of a delete is lost on its way back, or the line goes down before the delete reaches
// the server, or the server's front refuses it: the user is told what became of it.
class LostDeleteAnswerTest : public WithProxiedDataServer<MasterDataTest> {
protected:
    void TearDown() override
    {
        ui.onMessage = nullptr;
        WithProxiedDataServer<MasterDataTest>::TearDown();
    }
};

TEST_F(LostDeleteAnswerTest, TheUserIsToldTheTrueOutcome)
{
    enum class Line { Cut, CutThenDown, DownBefore, Refused };
    const struct {
        const char *name;
        Line line;
    } lines[] = {{"reply cut after the delete reached the server", Line::Cut},
                 {"reply cut after it reached the server, then the line down", Line::CutThenDown},
                 {"the line down before it reached the server", Line::DownBefore},
                 {"refused before it reached the server", Line::Refused}};
    const char *const kWrite = "/DATASRV_SET_COMPLEXDATA";
    const QList<DeleteCase> cases = deleteCases();
    for (const DeleteCase &d : {cases[0], cases[2]}) {
        for (const auto &c : lines) {
            SCOPED_TRACE(std::string(d.name) + " / " + c.name);
            exec("delete from picuslink\r\ndelete from picuslinkclass where FClassID<>1\r\ndelete from cqproduct\r\n"
                 "delete from piOperation");
            seed();
            TestProxy proxy(ports().data);
            through(proxy);
            std::unique_ptr<TfrmClassListBase> w(d.make());
            w->show();
            processEvents();
            ASSERT_NO_FATAL_FAILURE(d.ready(w.get()));
            const QString deleted = d.name == std::string("a customer") ? "成功删除了选择的商户。" : QString();
            const QStringList success = deleted.isEmpty() ? QStringList() : QStringList{deleted};
            switch (c.line) {
            case Line::Cut: proxy.arm(TestProxy::Fault::CutBeforeReply, kWrite); break;
            case Line::CutThenDown: proxy.arm(TestProxy::Fault::CutBeforeReply, kWrite, true); break;
            case Line::DownBefore:
                // The line goes as the user confirms: the reads came, the delete never reaches the server.
                ui.onMessage = [&proxy](const ui::Message &m) {
                    if (m.icon == ui::Icon::Question)
                        proxy.setDown(true);
                };
                break;
            case Line::Refused: proxy.failWhen(d.deleteText); break;
            }
            ui.clear();
            d.press(w.get());
            ui.onMessage = nullptr;
            const QStringList said = told();
            switch (c.line) {
            case Line::Cut:
                // Sent again under its key: done once, and nothing said but what success says.
                EXPECT_EQ(direct(d.storedSql, proxy), "0");
                EXPECT_EQ(said, success);
                break;
            case Line::Refused:
                EXPECT_EQ(direct(d.storedSql, proxy), "1");
                EXPECT_EQ(said.size(), 1) << said.join(" / ").toStdString();
                EXPECT_FALSE(said.join("/").contains("网络中断")) << said.join(" / ").toStdString();
                EXPECT_FALSE(said.join("/").contains(deleted.isEmpty() ? "成功" : deleted));
                break;
            case Line::CutThenDown:
            case Line::DownBefore: {
                // This computer cannot know: it says so and keeps the delete; the next press, the
                // line back, sends that delete again under its key, and it is done once.
                EXPECT_EQ(direct(d.storedSql, proxy), c.line == Line::CutThenDown ? "0" : "1");
                EXPECT_EQ(said, QStringList{msg::UnknownOutcomeText("删除")});
                proxy.setDown(false);
                proxy.arm(TestProxy::Fault::None, kWrite);
                ui.clear();
                d.press(w.get());
                EXPECT_EQ(proxy.matched(), 1) << "the kept delete sent again, nothing else";
                EXPECT_EQ(direct(d.storedSql, proxy), "0");
                // The list says the earlier delete is done, then what its success says.
                EXPECT_EQ(told(), QStringList{QStringLiteral("经确认，上次的删除已完成。")} + success);
                break;
            }
            }
            // Done once at most: one log row of the delete when it was done.
            EXPECT_EQ(direct("select count(*) from piOperation where FOperation='" + d.logOperation + "'", proxy),
                      c.line == Line::Refused ? "0" : "1");
            w.reset();
            straight();
            dropKeptConnections();
        }
    }
}

// A delete whose outcome stayed unknown (its reply cut after the server did it, then the line down),
// asked after as its list closes while the server is silent: the close waits off the window thread,
// one box naming the window says it is kept, and the window closes; the next login tells that it
// was done, once.
class SilentCloseAfterLostDeleteTest : public WithSilentDataServer<WithProxiedDataServer<MasterDataTest>> {};

TEST_F(SilentCloseAfterLostDeleteTest, TheKeptDeleteIsAskedAfterOffTheWindowThreadAndSettledAtTheNextLogin)
{
    const QList<DeleteCase> cases = deleteCases();
    for (const DeleteCase &d : {cases[0], cases[2]}) {
        SCOPED_TRACE(d.name);
        exec("delete from picuslink\r\ndelete from picuslinkclass where FClassID<>1\r\ndelete from cqproduct\r\n"
             "delete from piOperation");
        seed();
        TestProxy proxy(ports().data);
        through(proxy);
        std::unique_ptr<TfrmClassListBase> owned(d.make());
        QPointer<TfrmClassListBase> w = owned.get();
        w->show();
        processEvents();
        ASSERT_NO_FATAL_FAILURE(d.ready(w));
        proxy.arm(TestProxy::Fault::CutBeforeReply, "/DATASRV_SET_COMPLEXDATA", true);
        ui.clear();
        d.press(w);
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
        ASSERT_EQ(told(), QStringList{msg::UnknownOutcomeText("删除")});
        ASSERT_EQ(KeptWrites().size(), 1);
        const QString what = KeptWrites().front().what;

        silent();
        ui.clear();
        w->close();
        ASSERT_NO_FATAL_FAILURE(ExpectCloseWaitsThenTold(
            w.data(), ui, d.title, {"仍无法确认本单是否已删除；下次登录时系统将自动确认，并告诉您结果。"}));
        EXPECT_TRUE(!w || !w->isVisible()) << "closed once told";

        speaking();
        EXPECT_EQ(SettleKeptWrites(), QStringList{what + "：已完成。"});
        EXPECT_EQ(value(d.storedSql), "0");
        EXPECT_EQ(value("select count(*) from piOperation where FOperation='" + d.logOperation + "'"), "1")
            << "done once";
        owned.reset();
        dropKeptConnections();
    }
}

} // namespace silentlistdeletetest
