// The users window's delete and the rights window's save whose answer is lost: the user is told
// what became of the write, and it is stored once or not at all.
#include "AdminFixture.h"

#include "shell/uniModule.h"
#include "shell/uniUser.h"
#include "support/LostWriteTable.h"

#include <QTableWidget>
#include <QTreeWidget>

#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace lostuserwritetest {

using LostUserWriteTest = AdminTest;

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
    // Fund rights (module 14): 160110 granted to a clerk who holds none of them.
    const LostWrite rightsSave{
        "rights save",
        [&]() -> QWidget * {
            exec("delete from cq_UserPermission where FUserID=5\r\ndelete from cq_user where FUserID=5\r\n"
                 "insert into cq_user(FUserID,FUserName,FPassword,FValid,FIfAdmin) values(5,'小李','',1,0)");
            rights = std::make_unique<TfrmModule>();
            rights->l_UserID = "5";
            rights->l_UserName = "小李";
            rights->show();
            EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(rights.get()) && rights->tvproduct->topLevelItemCount() > 0));
            const QString funds = value("select FName from cq_Module where FModuleID=14");
            for (QTreeWidgetItemIterator it(rights->tvproduct); *it; ++it)
                if ((*it)->text(0) == funds)
                    rights->tvproduct->setCurrentItem(*it);
            EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(rights.get()) && rights->advgrid->rowCount() > 0));
            for (int r = 0; r < rights->advgrid->rowCount(); ++r)
                if (rights->advgrid->item(r, 0)->text() == "160110")
                    rights->advgrid->item(r, 1)->setCheckState(Qt::Checked);
            return rights.get();
        },
        [&] { rights->sbeditClick(); },
        [] { return count("select FUserID from cq_UserPermission where FUserID=5 and FPermissionID=160110"); },
        "select 5,160110 where not exists", "保存", {"权限分配成功。"}, [&] { rights.reset(); }};
    LostWriteTable(ui).run({userDelete, rightsSave});
}

} // namespace lostuserwritetest
