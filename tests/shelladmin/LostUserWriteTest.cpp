// The users window's delete and the rights window's save and 生成 whose answer is lost: the user is told
// what became of the write, and it is stored once or not at all.
#include "AdminFixture.h"

#include "shell/uniModule.h"
#include "common/ui/KeyedWriteRoad.h"
#include "shell/uniUser.h"
#include "support/LostWriteTable.h"

#include <QTableWidget>
#include <QTreeWidget>

#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace lostuserwritetest {

class LostUserWriteTest : public AdminTest {
protected:
    // The rights window of a clerk (5, 小李) who holds no right, showing the fund rights (module 14).
    std::unique_ptr<TfrmModule> openRights()
    {
        exec("delete from cq_UserPermission where FUserID=5\r\ndelete from cq_user where FUserID=5\r\n"
             "insert into cq_user(FUserID,FUserName,FPassword,FValid,FIfAdmin) values(5,'小李','',1,0)");
        auto rights = std::make_unique<TfrmModule>();
        rights->l_UserID = "5";
        rights->l_UserName = "小李";
        rights->show();
        EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(rights.get()) && rights->tvproduct->topLevelItemCount() > 0));
        const QString funds = value("select FName from cq_Module where FModuleID=14");
        for (QTreeWidgetItemIterator it(rights->tvproduct); *it; ++it)
            if ((*it)->text(0) == funds)
                rights->tvproduct->setCurrentItem(*it);
        EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(rights.get()) && rights->advgrid->rowCount() > 0));
        return rights;
    }
    static void tick(TfrmModule &rights, const QString &code, bool on = true)
    {
        for (int r = 0; r < rights.advgrid->rowCount(); ++r)
            if (rights.advgrid->item(r, 0)->text() == code)
                rights.advgrid->item(r, 1)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    static int granted(const QString &code)
    {
        return count("select FUserID from cq_UserPermission where FUserID=5 and FPermissionID=" + code);
    }
};

TEST_F(LostUserWriteTest, TheUsersDeleteAndTheRightsSaveTellTheTrueOutcome)
{
    std::unique_ptr<TfrmUser> users;
    std::unique_ptr<TfrmModule> rights;
    const LostWrite userDelete{
        "users delete",
        [&]() -> QWidget * {
            exec("delete from cq_UserPermission where FUserID=6\r\ndelete from cq_user where FUserID=6\r\n"
                 "insert into cq_user(FUserID,FUserName,FPassword,FValid,FIfAdmin) values(6,'店员','',1,0)\r\n"
                 "insert into cq_UserPermission values(6,110210)");
            users = std::make_unique<TfrmUser>();
            users->show();
            EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(users.get()) && users->selectUser("店员")));
            return users.get();
        },
        [&] { users->sbdeleteClick(); },
        [] { return 1 - count("select FUserID from cq_user where FUserID=6"); },
        "delete from cq_User where FUserID=6", "删除", {}, [&] { users.reset(); }};
    const LostWrite rightsSave{
        "rights save",
        [&]() -> QWidget * {
            rights = openRights();
            tick(*rights, "160110");
            return rights.get();
        },
        [&] { rights->sbeditClick(); }, [] { return granted("160110"); }, "select 5,160110 where not exists", "保存",
        {"权限分配成功。"}, [&] { rights.reset(); }};
    // 生成 of the fund rights with one right of its own text (another each line): stored() counts it.
    int line = 0;
    QString ownRight;
    const LostWrite rightsGenerate{
        "rights generate",
        [&]() -> QWidget * {
            rights = openRights();
            ownRight = QStringLiteral("gen%1").arg(++line);
            rights->P[4]->setChecked(true);
            rights->E[4]->setText(ownRight);
            return rights.get();
        },
        [&] { rights->sbgenerate->click(); },
        [&] { return count("select FName from cq_ModulePermission where FModuleID=14 and FName like '%-" + ownRight + "'"); },
        "-gen", "生成", {"插入或者更新成功提示。"}, [&] { rights.reset(); }};
    LostWriteTable(ui).run({userDelete, rightsSave, rightsGenerate});
}

// The rights save writes only the ticks the user changed: a right another computer granted or
// removed after the window showed it stays as that computer left it.
TEST_F(LostUserWriteTest, RightsSaveWritesOnlyTheTicksChanged)
{
    std::unique_ptr<TfrmModule> rights = openRights();
    ASSERT_TRUE(exec("insert into cq_UserPermission(FUserID,FPermissionID) values(5,160010)"));
    tick(*rights, "160110");
    ui.clear();
    rights->sbeditClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(rights.get())));
    EXPECT_EQ(ui.texts(), QStringList{"权限分配成功。"});
    EXPECT_EQ(granted("160110"), 1);
    EXPECT_EQ(granted("160010"), 1) << "another computer's grant was taken back";

    // Saved again untouched after the other computer removed the right this user granted: it stays removed.
    ASSERT_TRUE(exec("delete from cq_UserPermission where FUserID=5 and FPermissionID=160110"));
    ui.clear();
    rights->sbeditClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(rights.get())));
    EXPECT_EQ(ui.texts(), QStringList{"权限分配成功。"});
    EXPECT_EQ(granted("160110"), 0);
    EXPECT_EQ(granted("160010"), 1);
}

// A save of other rights while the first save's outcome is unknown: the first goes again under its
// key and is stored once, then the second goes in the same press (none has to be made again); while
// the line is still down, the second is not done, and the user is told so with the outcome still unknown.
TEST_F(LostUserWriteTest, AnotherSaveWhileTheOutcomeIsUnknownSendsTheKeptOneFirst)
{
    TestProxy proxy(ports().data);
    std::unique_ptr<TfrmModule> rights = openRights();
    tick(*rights, "160110");
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    proxy.arm(TestProxy::Fault::CutBeforeReply, "/DATASRV_SET_COMPLEXDATA", true);
    ui.clear();
    rights->sbeditClick();
    EXPECT_EQ(ui.texts(), QStringList{msg::UnknownOutcomeText("保存")});

    tick(*rights, "160010");
    ui.clear();
    rights->sbeditClick();   // the line still down: nothing is done, and the box says so
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(rights.get())));
    EXPECT_EQ(ui.texts(), QStringList{msg::StillUnknownOutcomeText("保存") + "\n" + KeyedWriteRoad::notDoneText("保存")});

    proxy.setDown(false);
    ui.clear();
    rights->sbeditClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(rights.get())));
    EXPECT_EQ(ui.texts(), QStringList({"权限分配成功。", "权限分配成功。"})) << "the kept save, then this press's";
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
    EXPECT_EQ(granted("160110"), 1);
    EXPECT_EQ(granted("160010"), 1) << "the second save was done by the same press";
    rights.reset();
    dropKeptConnections();
}

} // namespace lostuserwritetest
