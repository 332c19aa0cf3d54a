// Users, modules and permissions, and the password change, as a new administrator would use them.
#include "AdminFixture.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "common/ui/WaitingWrite.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "platform/UiSeam.h"
#include "server/Des.h"
#include "server/uniComDataSrv.h"
#include "shell/UserSql.h"
#include "shell/uniModPWD.h"
#include "shell/uniModule.h"
#include "shell/uniPermissionCopy.h"
#include "shell/uniUser.h"
#include "shell/uniUserEdit.h"
#include "support/SilentServer.h"
#include "support/Wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Fixture on top of AdminTest with helpers that drive the users window and the permission window
// through their modal dialogs, so each test reaches the database the way the screens do.
class UserTest : public AdminTest {
protected:
    // Adds a user through the users window; the driver fills the dialog.
    void addUser(TfrmUser &w, const QString &name, const QString &password, bool admin = false)
    {
        // The lambda returns e->result() rather than a fixed code, so a refused entry passes on
        // whatever outcome the OK click reached instead of pretending to accept.
        ModalScript script([&](QDialog *d) {
            auto *e = static_cast<TfrmUserEdit *>(d);
            e->edusername->setText(name);
            // The code is made from the name, for example "Tom" gives "Tom-code", so users added
            // here with different names also get different codes.
            e->edusercode->setText(name + "-code");
            // Both password boxes get the same text so the mismatch check passes; the text goes in
            // as given, blanks included.
            e->edpw1->setText(password);
            e->edpw2->setText(password);
            // Only administrators touch the type box; an ordinary user keeps the box's default,
            // which the first test expects to be the ordinary-user type.
            if (admin)
                e->cbtype->setCurrentText("系统管理员");
            e->btnYESClick();
            return e->result();
        });
        // The click opens the edit dialog modally, so the script must already exist when it is
        // made.
        w.snnewClick();
    }
    // Finds a module's node by comparing each item's first column with the module's name read from
    // cq_Module, one query per visited item; returns null when no name matches, and the first
    // match in walk order if two modules share a name.
    QTreeWidgetItem *moduleNode(QTreeWidget *tree, int moduleId)
    {
        // The iterator walks every item depth-first, collapsed children included.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == value(QStringLiteral("select FName from cq_Module where FModuleID=%1").arg(moduleId)))
                return *it;
        return nullptr;
    }
    // Ticks the codes of one module in the permission window and grants them.
    void grant(TfrmModule &m, int moduleId, const QList<int> &codes)
    {
        QTreeWidgetItem *node = moduleNode(m.tvproduct, moduleId);
        // An ASSERT inside a void helper only leaves the helper; the calling test goes on.
        ASSERT_TRUE(node) << moduleId;
        // Making the node current is what fills advgrid with that module's codes, as the later
        // test comparing rowCount with cq_ModulePermission relies on.
        m.tvproduct->setCurrentItem(node);
        // Column 0 holds the code and column 1 its tick box; rows not listed keep their state, so
        // this helper only adds ticks.
        for (int r = 0; r < m.advgrid->rowCount(); ++r)
            if (codes.contains(m.advgrid->item(r, 0)->text().toInt()))
                m.advgrid->item(r, 1)->setCheckState(Qt::Checked);
        // Saving writes the ticked codes for the window's user and reports success in a box.
        m.sbeditClick();
        EXPECT_EQ(ui.lastText(), "权限分配成功。");
    }
};

} // namespace

TEST_F(UserTest, NewUserGetsTwoModulesLogsInAndIsRefusedTheRest)
{
    TfrmUser w;
    w.show();
    processEvents();
    // The first user's whole row is chosen from the start.
    EXPECT_TRUE(w.advgrid->selectionModel()->isRowSelected(0, QModelIndex()));
    EXPECT_EQ(w.advgrid->currentRow(), 0);
    // The leading blank is kept on purpose: the login with "abc" below fails, showing passwords
    // are neither trimmed on saving nor on login.
    addUser(w, "张三", " abc");   // the password as typed, its blank included
    ASSERT_TRUE(w.selectUser("张三"));
    EXPECT_EQ(w.advgrid->item(w.advgrid->currentRow(), TfrmUser::ColType)->text(), "普通用户");
    // The two columns are concatenated: "01" means not an administrator and valid.
    EXPECT_EQ(value("select FIfAdmin||FValid from cq_user where FUserName='张三'"), "01");

    // Both grants run in one opening of the permission window, each choosing its own module node
    // first.
    ModalScript script([&](QDialog *d) {
        auto *m = static_cast<TfrmModule *>(d);
        EXPECT_EQ(m->windowTitle(), "权限设置 - 【张三】");
        grant(*m, 1102, {110210, 110211});
        grant(*m, 1202, {120210});
        return 1;
    });
    w.nfenpeiperClick();
    // The table held no rows before, so all three rows are the codes granted above: 110210, 110211
    // and 120210.
    EXPECT_EQ(count("select FPermissionID from cq_UserPermission"), 3);

    EXPECT_FALSE(loginAs("张三", "abc"));
    ASSERT_TRUE(loginAs("张三", " abc"));
    EXPECT_EQ(gIfAdmin, "0");
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_TRUE(CheckPermission(110210, 0));
        EXPECT_TRUE(CheckPermission(120210, 0));
        EXPECT_FALSE(CheckPermission(110410, 0));
        // 110212 belongs to the same module as the granted codes but was not ticked, so rights are
        // held per code, not per module.
        EXPECT_FALSE(CheckPermission(110212, 0));
        EXPECT_FALSE(CheckPermission(0, 0));
    }
}

TEST_F(UserTest, AUserDisabledOrDeletedWhileLoggedInIsToldHisUserIsNoLongerValid)
{
    TfrmUser w;
    w.show();
    processEvents();
    addUser(w, "张三", "abc");
    const QString id = value("select FUserID from cq_user where FUserName='张三'");
    // The same steps run first for disabling and then for deleting; each pass logs in as the super
    // user to make the row valid again before logging in as the user.
    for (const QString change : {"update cq_user set FValid=0 where FUserID=", "delete from cq_user where FUserID="}) {
        SCOPED_TRACE(change.toStdString());
        ASSERT_TRUE(loginSuperUser());
        // In the first pass this changes nothing; in the second it undoes the disabling from the
        // first pass so the user can log in.
        exec("update cq_user set FValid=1 where FUserID=" + id);
        ASSERT_TRUE(loginAs("张三", "abc"));
        // Another computer (here: his own session) disables or deletes him; his next actions fail
        // with the reason instead of the standard failure texts.
        ASSERT_TRUE(exec(change + id));
        DataSet ds;
        {
            const ::tavrin::test::FixtureCalls own;
            // The read fails because the session's user is no longer valid; every failure box
            // shown after it carries the notice below.
            EXPECT_FALSE(DATASRV_OpenDataSet("select 1", ds));
        }
        const QString notice = "您的用户【张三】已被禁用或删除，不再有效！\r\r提示：请联系系统管理员，或以有效的用户重新登录。";
        ui.clear();
        msg::showReadFailure();
        msg::showWriteFailure();
        // Even a direct warning with the read-failure text is replaced, so the swap happens where
        // boxes are shown and not only in the msg helpers.
        ui::warning(msg::caption(), msg::kReadFailed);
        EXPECT_EQ(ui.texts(), (QStringList{notice, notice, notice}));
        // Other texts stay as they are.
        ui.clear();
        msg::showNoPermission();
        EXPECT_EQ(ui.lastText(), msg::kNoPermission);
    }
    // A valid login again: the standard texts return.
    ASSERT_TRUE(loginSuperUser());
    ui.clear();
    msg::showReadFailure();
    EXPECT_EQ(ui.lastText(), msg::kReadFailed);
}

// The rights window's module tree is read in one call off the window thread: with the server
// silent the window keeps painting, its tree stays empty and one box names the window; once the
// server answers, the window opened anew shows every visible top module with its visible children.
TEST_F(UserTest, TheModuleTreeIsReadOffTheWindowThread)
{
    SilentDataServer server(ports().data);
    // A port of zero would mean the silent server could not listen.
    ASSERT_GT(server.port(), 0);
    {
        server.silent();
        ui.clear();
        TfrmModule m;
        m.l_UserID = gUserID;
        m.l_UserName = "老板";
        m.show();
        // The load is already running right after show, so showing the window did not wait for the
        // answer.
        ASSERT_TRUE(WaitingWriteRunning(&m)) << "the window thread waited for the call";
        processEvents(1);
        // Pulse counts ticks of the window thread while the call is pending; at least ten ticks
        // and no call waited out prove the thread kept running.
        Pulse pulse(&m);
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&m)));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10);
        EXPECT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(SilentServerBoxes(ui.texts()), 1) << ui.texts().join(" / ").toStdString();
        // The caption ends with " - " and the window title, which is how the single box names the
        // window.
        EXPECT_TRUE(ui.messages().value(0).caption.endsWith(" - " + m.windowTitle()))
            << ui.messages().value(0).caption.toStdString();
        EXPECT_EQ(m.tvproduct->topLevelItemCount(), 0);
        // The server answers again before the window is destroyed at the end of the block and
        // before the next window opens.
        server.speaking();
    }
    // One visible top module 9001 with visible children 9003 (FIndex 1) and 9002 (FIndex 2), a
    // hidden child 9004, and 9005 under the hidden one.
    ASSERT_TRUE(exec("insert into cq_Module(FModuleID,FParentID,FName,FIndex,FICON1,FICON2,FHide) values"
                     "(9001,0,'测试模块',9001,0,1,0),(9002,9001,'子二',2,2,2,0),(9003,9001,'子一',1,2,2,0),"
                     "(9004,9001,'隐藏',0,2,2,1),(9005,9004,'隐藏之下',0,2,2,0)"));
    ui.clear();
    TfrmModule m;
    m.l_UserID = gUserID;
    m.show();
    // The wait ends only when the load finished and the tree has nodes.
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&m) && m.tvproduct->topLevelItemCount() > 0));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
    const QString visible = "IfNull(FHide,0)=0";
    EXPECT_EQ(m.tvproduct->topLevelItemCount(), count("select FModuleID from cq_Module where FParentID=0 and " + visible));
    int nodes = 0;
    for (QTreeWidgetItemIterator it(m.tvproduct); *it; ++it)
        ++nodes;
    // The join counts visible modules that are either top level or children of a visible top level
    // module, so grandchildren such as 9005 are not expected in the tree.
    EXPECT_EQ(nodes, count("select c.FModuleID from cq_Module c left join cq_Module p on p.FModuleID=c.FParentID "
                           "where IfNull(c.FHide,0)=0 and (c.FParentID=0 or (p.FParentID=0 and IfNull(p.FHide,0)=0))"));
    QTreeWidgetItem *node = moduleNode(m.tvproduct, 9001);
    ASSERT_TRUE(node);
    ASSERT_EQ(node->childCount(), 2);
    // Children are ordered by FIndex, not by id: 9003 with FIndex 1 comes before 9002 with FIndex
    // 2.
    EXPECT_EQ(node->child(0)->text(0), "子一");
    EXPECT_EQ(node->child(1)->text(0), "子二");
    EXPECT_TRUE(node->isExpanded());
}

TEST_F(UserTest, TopLevelModuleGrantsAllItsChildrenAndRevokes)
{
    // "\r\n" separates two statements sent in one call.
    ASSERT_TRUE(exec("insert into cq_user(FUserID,FUserName,FPassword,FValid,FIfAdmin) values(5,'小李','',1,0)\r\n"
                     "insert into cq_UserPermission(FUserID,FPermissionID) values(5,160010)"));
    TfrmModule m;
    m.l_UserID = "5";
    m.l_UserName = "小李";
    m.show();
    processEvents();
    ASSERT_GT(m.tvproduct->topLevelItemCount(), 0);
    QTreeWidgetItem *funds = moduleNode(m.tvproduct, 14);
    ASSERT_TRUE(funds);
    m.tvproduct->setCurrentItem(funds);
    // Choosing top module 14 lists the codes of modules 1600 and 1601 together in one grid.
    EXPECT_EQ(m.advgrid->rowCount(), count("select FPerssionID from cq_ModulePermission where FModuleID in(1600,1601)"));
    for (int r = 0; r < m.advgrid->rowCount(); ++r) {
        const int code = m.advgrid->item(r, 0)->text().toInt();
        // The code granted beforehand shows ticked on its own row only.
        EXPECT_EQ(m.advgrid->item(r, 1)->checkState() == Qt::Checked, code == 160010);
        m.advgrid->item(r, 1)->setCheckState(code == 160110 ? Qt::Checked : Qt::Unchecked);
    }
    // Only 160110 remains after saving, so saving replaces the user's codes for every listed
    // module, removing 160010 as well as adding.
    m.sbeditClick();
    EXPECT_EQ(value("select group_concat(FPermissionID) from cq_UserPermission where FUserID=5"), "160110");
}

TEST_F(UserTest, CopiedPermissionsReplaceTheTargetsOwn)
{
    // 甲 and 乙 are ordinary users with their own codes; 丙 is an administrator.
    ASSERT_TRUE(exec("insert into cq_user(FUserID,FUserName,FPassword,FValid,FIfAdmin) values(5,'甲','',1,0)\r\n"
                     "insert into cq_user(FUserID,FUserName,FPassword,FValid,FIfAdmin) values(6,'乙','',1,0)\r\n"
                     "insert into cq_user(FUserID,FUserName,FPassword,FValid,FIfAdmin) values(7,'丙','',1,1)\r\n"
                     "insert into cq_UserPermission values(5,110210)\r\ninsert into cq_UserPermission values(5,120210)\r\n"
                     "insert into cq_UserPermission values(6,170010)"));
    TfrmUser w;
    w.show();
    processEvents();
    ASSERT_TRUE(w.selectUser("甲"));
    ModalScript script([&](QDialog *d) {
        auto *c = static_cast<TfrmPermissionCopy *>(d);
        EXPECT_EQ(c->lHINT->text(), "将用户【甲】的权限复制到:");
        QStringList names;
        for (int i = 0; i < c->LB->count(); ++i)
            names << c->LB->item(i)->text();
        // Neither the source 甲 nor the administrator 丙 is offered as a target.
        EXPECT_EQ(names, QStringList{"乙"});   // ordinary users other than the source
        // Row -1 leaves no user chosen, so OK must refuse.
        c->LB->setCurrentRow(-1);
        c->btnYESClick();
        EXPECT_EQ(ui.lastText(), "请选择一个用户！");
        // The keyboard focus on a user without choosing it is no choice.
        c->LB->selectionModel()->setCurrentIndex(c->LB->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        EXPECT_NE(c->LB->currentItem(), nullptr);
        ui.clear();
        c->btnYESClick();
        EXPECT_EQ(ui.lastText(), "请选择一个用户！");
        c->LB->setCurrentRow(0);
        // The answer is queued before the click so the confirmation box gets Yes.
        ui.answer(ui::Yes);
        c->btnYESClick();
        return c->result();
    });
    w.ncopyperClick();
    EXPECT_EQ(ui.lastText(), "权限复制成功。");
    // The inner order by fixes the order group_concat sees; 乙's own 170010 is gone, replaced by
    // 甲's two codes.
    EXPECT_EQ(value("select group_concat(FPermissionID) from (select FPermissionID from cq_UserPermission where FUserID=6 "
                    "order by 1)"),
              "110210,120210");

    ASSERT_TRUE(w.selectUser("丙"));
    ui.clear();
    w.ncopyperClick();
    EXPECT_EQ(ui.lastText(), "系统管理员权限不允许复制！");
    w.nfenpeiperClick();
    EXPECT_EQ(ui.lastText(), "系统管理员无须分配权限。");
}

TEST_F(UserTest, UserNamesAreUniqueWithoutRegardToCase)
{
    TfrmUser w;
    w.show();
    processEvents();
    // An empty password is accepted when both boxes are empty.
    addUser(w, "Tom", "");
    ui.clear();
    ModalScript script([&](QDialog *d) {
        auto *e = static_cast<TfrmUserEdit *>(d);
        // "TOM" collides with "Tom", so the name check ignores case.
        e->edusername->setText("TOM");
        e->btnYESClick();
        EXPECT_EQ(ui.lastText(), "【用户名称】已经使用，请重新输入！");
        e->edusername->setText("Jerry");
        e->edpw1->setText("1");
        e->edpw2->setText("2");
        e->btnYESClick();
        EXPECT_EQ(ui.lastText(), "两次输入的密码不相同，请重新输入。");
        // With the session broken, the corrected password lets the click reach the name lookup,
        // whose read then fails.
        breakSession();
        e->edpw2->setText("1");
        e->btnYESClick();   // the name check cannot be read: refused
        EXPECT_EQ(ui.lastText(), msg::kReadFailed);
        return e->result();
    });
    w.snnewClick();
}

// At the shop's space quota a new user is refused with the server's reason in the dialog's
// failure box, and the dialog stays open with what was typed.
TEST_F(UserTest, NewUserAtTheShopsQuotaShowsTheServersReason)
{
    TfrmUser w;
    w.show();
    processEvents();
    // The quota scope holds for the rest of the test, including the dialog below.
    StoreLimitsScope quota({.shopFull = true});
    // Little users until one needs a new page: the user table has no room left.
    int filled = 0;
    // Disabled filler users are inserted until an insert fails, capped at 500 tries.
    while (filled < 500 && exec(QStringLiteral("insert into cq_user(FUserName,FValid) values('f%1',0)").arg(filled)))
        ++filled;
    // Staying below the cap proves an insert really failed, so the table has no room left for the
    // new user.
    ASSERT_LT(filled, 500);
    bool open = false;
    ModalScript script([&](QDialog *d) {
        auto *e = static_cast<TfrmUserEdit *>(d);
        e->edusername->setText("张三");
        e->edpw1->setText("abc");
        e->edpw2->setText("abc");
        e->btnYESClick();
        // Read inside the script right after the click, while the dialog can still be seen.
        open = e->isVisible();
        return e->result();
    });
    w.snnewClick();
    EXPECT_TRUE(ui.lastText().contains("已达到空间上限")) << ui.lastText().toStdString();
    EXPECT_TRUE(open);
    EXPECT_EQ(count("select * from cq_user where FUserName='张三'"), 0);
}

TEST_F(UserTest, SuperUserAndOnlyUserStayValidAdministrators)
{
    TfrmUserEdit e;
    e.l_UserID = "1";
    // Editing user 1, the super user, opens the dialog in edit mode.
    e.l_UserName = superUser();
    e.show();
    processEvents();
    EXPECT_EQ(e.windowTitle(), "编辑用户");
    EXPECT_FALSE(e.edpw1->isEnabled());
    EXPECT_EQ(e.edpw1->text(), "如需更改,请使用清空密码功能");
    // The type and valid changes are offered but not saved: the row reads "boss11", meaning the
    // new name, administrator and valid.
    e.cbtype->setCurrentText("普通用户");
    e.cbvalid->setChecked(false);
    e.edusername->setText("boss");
    e.btnYESClick();
    EXPECT_EQ(value("select FUserName||FIfAdmin||FValid from cq_user where FUserID=1"), "boss11");
}

TEST_F(UserTest, DeleteRefusals)
{
    ASSERT_TRUE(exec("insert into cq_user(FUserID,FUserName,FPassword,FValid,FIfAdmin) values(5,'经理','',1,1)\r\n"
                     "insert into cq_user(FUserID,FUserName,FPassword,FValid,FIfAdmin) values(6,'店员','',1,0)\r\n"
                     "insert into cq_UserPermission values(6,110210)"));
    TfrmUser w;
    w.show();
    processEvents();
    struct Case {
        const char *user;
        const char *refusal;
    };
    // Each case selects a user, asks to delete and expects the refusal box.
    const Case cases[] = {
        {"ADMIN", "当前登录用户不能删除！"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(w.selectUser(c.user));
        w.sbdeleteClick();
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.refusal));
    }
    // Logged in as the other administrator, the super user (id 1) cannot go.
    gUserName = "经理";
    ASSERT_TRUE(w.selectUser(superUser()));
    w.sbdeleteClick();
    EXPECT_EQ(ui.lastText(), "超级用户不能删除！");

    // An ordinary user goes with his permissions, after the question.
    ASSERT_TRUE(w.selectUser("店员"));
    ui.answer(ui::Yes);
    w.sbdeleteClick();
    // The question is the last box shown, so a successful delete shows no further box.
    EXPECT_EQ(ui.lastText(), "确实要删除用户【店员】吗？");
    EXPECT_EQ(count("select FUserID from cq_user where FUserID=6"), 0);
    EXPECT_EQ(count("select FUserID from cq_UserPermission where FUserID=6"), 0);

    // The last administrator other than this one cannot go; neither when the count fails.
    ASSERT_TRUE(exec("update cq_user set FIfAdmin=0 where FUserID=1"));
    ASSERT_TRUE(w.selectUser("经理"));
    // Back as the super user, so the refusal comes from the administrator count and not from
    // deleting oneself.
    gUserName = superUser();
    w.sbdeleteClick();
    EXPECT_EQ(ui.lastText(), "必须保留至少一个系统管理员用户！");
    breakSession();
    // The count cannot be read on a broken session, and the delete is refused with the
    // read-failure text.
    w.sbdeleteClick();
    EXPECT_EQ(ui.lastText(), msg::kReadFailed);
}

TEST_F(UserTest, ClearingAnotherUsersPasswordKeepsOurOwnInMemory)
{
    ASSERT_TRUE(exec("insert into cq_user(FUserID,FUserName,FPassword,FValid,FIfAdmin) values(5,'店员','"
                     + DesEncryptToHex("pw") + "',1,0)"));
    TfrmUser w;
    w.show();
    processEvents();
    const QString own = gUserPwd;
    ASSERT_TRUE(w.selectUser("店员"));
    ui.answer(ui::Yes);
    w.N4Click();
    EXPECT_EQ(gUserPwd, own);
    // A cleared password is stored as the encryption of an empty string, not as an empty column.
    EXPECT_EQ(value("select IfNull(FPassword,'') from cq_user where FUserID=5"), DesEncryptToHex(QString()));
    EXPECT_TRUE(loginAs("店员", ""));

    // Clearing our own: memory and our remembered login follow.
    const QString dsec = QString::fromLatin1(ini::DATASERVER);
    WriteSetting(dsec, QString::fromLatin1(ini::DATAUSERNAME), superUser());
    WriteSetting(dsec, QString::fromLatin1(ini::DATAPASSWORD), DesEncryptToHex(password()));
    WriteSetting(dsec, QString::fromLatin1(ini::REMEMBER), QStringLiteral("1"));
    EXPECT_EQ(ReadSetting(dsec, QString::fromLatin1(ini::DATAPASSWORD)), DesEncryptToHex(password()));
    ASSERT_TRUE(loginSuperUser());
    // The grid is reloaded after the new login before choosing the super user.
    w.LoadUsers();
    ASSERT_TRUE(w.selectUser(superUser()));
    ui.answer(ui::Yes);
    w.N4Click();
    EXPECT_EQ(gUserPwd, DesEncryptToHex(QString()));
    EXPECT_EQ(ReadSetting(dsec, QString::fromLatin1(ini::DATAPASSWORD)), DesEncryptToHex(QString()));
}

TEST_F(UserTest, EnableAndDisable)
{
    ASSERT_TRUE(exec("insert into cq_user(FUserID,FUserName,FPassword,FValid,FIfAdmin) values(5,'店员','',1,0)"));
    TfrmUser w;
    w.show();
    processEvents();
    ASSERT_TRUE(w.selectUser("店员"));
    ui.answer(ui::Yes);
    // N7Click turns the user's valid flag off after the question is answered Yes.
    w.N7Click();
    EXPECT_EQ(value("select FValid from cq_user where FUserID=5"), "0");
    EXPECT_FALSE(loginAs("店员", ""));
    ASSERT_TRUE(loginSuperUser());
    ASSERT_TRUE(w.selectUser(superUser()));
    w.N7Click();
    // The super user is refused with a box; no question is asked.
    EXPECT_EQ(ui.lastText(), "超级管理员不允许进行此设置！");
}

TEST_F(UserTest, PasswordChangeThenLoginWithTheNewOne)
{
    // This user's login is remembered on this computer.
    const QString dsec = QString::fromLatin1(ini::DATASERVER);
    WriteSetting(dsec, QString::fromLatin1(ini::DATAUSERNAME), superUser());
    WriteSetting(dsec, QString::fromLatin1(ini::DATAPASSWORD), DesEncryptToHex(password()));
    WriteSetting(dsec, QString::fromLatin1(ini::REMEMBER), QStringLiteral("1"));
    TfrmModPWD d;
    d.show();
    processEvents();
    EXPECT_EQ(d.edusername->text(), superUser());
    d.foldpw->setText("wrong");
    d.btnYESClick();
    EXPECT_EQ(ui.lastText(), "原密码有误，请正确输入原来的密码。");
    d.foldpw->setText(password());
    d.edpw1->setText("n3w");
    d.edpw2->setText("n3x");
    d.btnYESClick();
    EXPECT_EQ(ui.lastText(), "两次输入的密码不相同，请重新输入。");
    // A trailing blank makes "n3w " differ from "n3w", so blanks are compared as typed.
    d.edpw2->setText("n3w ");   // blanks count
    d.btnYESClick();
    EXPECT_EQ(ui.lastText(), "两次输入的密码不相同，请重新输入。");
    d.edpw1->setText("n3w ");
    ui.clear();
    d.btnYESClick();
    // The save runs as a waiting write off the window thread; the checks below wait for it to end.
    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&d)));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(ui.count(), 0) << "the dialog closes without a box";
    EXPECT_EQ(gUserPwd, DesEncryptToHex("n3w "));
    // The remembered login follows, so the next start logs in.
    EXPECT_EQ(ReadSetting(dsec, QString::fromLatin1(ini::DATAPASSWORD)), DesEncryptToHex("n3w "));
    EXPECT_EQ(gLoginUserPwd, DesEncryptToHex("n3w "));
    // The next test finds no row for this module after a missed change, so this entry comes from
    // the successful change, not from opening the dialog.
    EXPECT_EQ(count("select FItemID from piOperation where FModule='修改密码' and FOperation='进入功能'"), 1);
    EXPECT_FALSE(loginAs(superUser(), password()));
    EXPECT_FALSE(loginAs(superUser(), "n3w"));
    EXPECT_TRUE(loginAs(superUser(), "n3w "));

    // The old password is checked as typed too.
    TfrmModPWD again;
    again.show();
    processEvents();
    // "n3w" without the trailing blank no longer matches the stored "n3w ".
    again.foldpw->setText("n3w");
    again.btnYESClick();
    EXPECT_EQ(ui.lastText(), "原密码有误，请正确输入原来的密码。");
}

// The user was renamed on another computer while logged in here: his change matches no row, and
// he is told so; nothing changed, the dialog stays open.
TEST_F(UserTest, PasswordChangeThatMatchesNoRowSaysSo)
{
    TfrmModPWD d;
    d.show();
    processEvents();
    const QString old = gUserPwd;
    const QString stored = value("select FPassword from cq_user where FUserName='" + superUser() + "'");
    // The rename leaves the logged-in name pointing at no row.
    exec("update cq_user set FUserName='老板2' where FUserName='" + superUser() + "'");
    d.foldpw->setText(password());
    d.edpw1->setText("n3w");
    d.edpw2->setText("n3w");
    ui.clear();
    d.btnYESClick();
    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&d)));
    // The only box is the text made from the old name.
    EXPECT_EQ(ui.texts(), QStringList{usersql::OwnPasswordMissedText(superUser())});
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(gUserPwd, old);
    EXPECT_EQ(value("select FPassword from cq_user where FUserName='老板2'"), stored);
    EXPECT_EQ(count("select FItemID from piOperation where FModule='修改密码'"), 0);
}

TEST_F(UserTest, PasswordChangeFailureKeepsTheOldPasswordInMemory)
{
    TfrmModPWD d;
    d.show();
    processEvents();
    const QString old = gUserPwd;
    d.foldpw->setText(password());
    // Breaking the session after the old password is typed makes the save fail rather than the
    // checks.
    breakSession();
    d.btnYESClick();   // both new boxes empty: an empty password is allowed
    EXPECT_EQ(gUserPwd, old);
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(UserTest, GeneratorWritesTheCodesOfAModule)
{
    TfrmModule m;
    m.l_UserID = "1";
    m.show();
    processEvents();
    EXPECT_TRUE(m.pgenerate->isHidden());
    // The code panel stays hidden until the title is double-clicked.
    m.ltitleDblClick();
    EXPECT_FALSE(m.pgenerate->isHidden());
    for (int i : {0, 3, 4, 5})
        m.P[i]->setChecked(true);
    m.E[4]->setText("批量");
    // For the ticked box i the code is the module id times 100 plus 10 plus i: 1307 gives 130710
    // for box 0 and 130714 for box 4, named after the module, a hyphen and the box's text.
    const QStringList list = m.GenerateStatements(1307, "存货查询");
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0], " delete from cq_ModulePermission where FModuleID=1307");
    EXPECT_EQ(list[1], " Insert into cq_ModulePermission(FPerssionID,FModuleID,FName,FIndex)Values(130710,1307,'存货查询-查看',10)");
    EXPECT_EQ(list[3], " Insert into cq_ModulePermission(FPerssionID,FModuleID,FName,FIndex)Values(130714,1307,'存货查询-批量',14)");
}
