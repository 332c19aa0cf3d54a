// Class trees from the server or the class caches, the class-number rule, and the class dialog.
#include "ListsFixture.h"
#include "support/FixtureCalls.h"
#include "common/SharedWindowSql.h"
#include "common/ui/ClassTree.h"
#include "common/ui/uniAddClass.h"
#include "common/uniLookup.h"
#include "platform/ui/ModalSeam.h"
#include "server/uniType.h"

#include <QLineEdit>
#include <QTreeWidget>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Flattens an item and all its descendants depth-first into one string per node, each level of
// nesting adding two leading spaces, so a whole tree can be compared as one list.
QStringList shape(QTreeWidgetItem *item)
{
    QStringList out{item->text(0)};
    for (int i = 0; i < item->childCount(); ++i)
        for (const QString &s : shape(item->child(i)))
            out << "  " + s;
    return out;
}

// Joins the shapes of the top-level items in order; a tree with no items gives an empty list.
QStringList shape(QTreeWidget &t)
{
    QStringList out;
    for (int i = 0; i < t.topLevelItemCount(); ++i)
        out << shape(t.topLevelItem(i));
    return out;
}

// Seeds the employee class table with rows that a tree loader has to handle: normal parents and
// children, a hidden class, a class whose parent does not exist, and a class that is its own
// parent.
class ClassTreeTest : public ListsTest {
protected:
    void SetUp() override
    {
        // The expected shape in the hierarchy test lists only 销售部, 一组 and 仓库 under the root, so
        // the orphan (parent 99) and the self-loop (class 6) end up nowhere in the tree.
        ListsTest::SetUp();
        // Parents 0, 1, 1, 2 in FIndex order (the root 1 is seeded), an orphan, and a self-loop.
        exec("insert into piperlinkclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) values"
             "(2,1,'1.2.','销售部',2,0,1,0),(3,1,'1.3.','仓库',3,0,1,0),(4,2,'1.2.4.','一组',4,0,1,0),"
             "(5,99,'99.5.','孤儿',5,0,1,0),(6,6,'6.','自环',6,0,1,0),(7,1,'1.7.','隐藏',7,0,1,1)");
    }
    // FHide=0 keeps class 7 out of every load, and ordering by FIndex reads each parent before its
    // children.
    const QString sql = " select * from piperlinkclass where FHide=0 order by FIndex ";
};

TEST_F(ClassTreeTest, BuildsTheHierarchyFromTheServer)
{
    QTreeWidget t;
    TBases last;
    {
        const ::tavrin::test::FixtureCalls own;
        // The fixture's calls object is scoped around each load, so only that load runs under it.
        LoadClassTree(sql, "piperlinkclass", &t, 3, 0, last);
    }
    EXPECT_EQ(shape(t), (QStringList{"全部职员", "  销售部", "    一组", "  仓库"}));
    // 一组 is child 0 of 销售部, which is child 0 of the root, and NodeBase reads back the record
    // stored on that item.
    const TBases b = NodeBase(t.topLevelItem(0)->child(0)->child(0));
    EXPECT_EQ(b.FClassID, 4);
    EXPECT_EQ(b.FParentID, 2);
    EXPECT_EQ(b.FNumber, "1.2.4.");
    EXPECT_EQ(b.TableName, "piperlinkclass");
    EXPECT_EQ(last.FClassID, 4) << "the last record made";

    {
        const ::tavrin::test::FixtureCalls own;
        // With the fifth argument set to 1, each caption gets its class number in parentheses, so
        // the root reads (1.)全部职员.
        LoadClassTree(sql, "piperlinkclass", &t, 3, 1, last);
    }
    EXPECT_EQ(t.topLevelItem(0)->text(0), "(1.)全部职员");
    {
        const ::tavrin::test::FixtureCalls own;
        // The widget still holds the previous tree; with 4 in place of 3 it ends up with no
        // top-level items, so this load also empties it.
        LoadClassTree(sql, "piperlinkclass", &t, 4, 0, last);
    }
    EXPECT_EQ(t.topLevelItemCount(), 0);
}

TEST_F(ClassTreeTest, StaffTreeComesFromItsCacheAndLeavesItUnfiltered)
{
    // With this parameter on, loading the employee class cache makes UseCache true for that cache,
    // while the product class cache stays unused, as the two assertions check.
    gSysParas.set(SysPara::DOWNLOADZILIAO, "1");
    {
        const ::tavrin::test::FixtureCalls own;
        DATASRV_LoadEmployeeClassCache();
    }
    ASSERT_TRUE(UseCache(gEmployeeClassCache));
    ASSERT_FALSE(UseCache(gProductClassCache));
    // A change after the cache was read shows that the tree came from the cache.
    exec("update piperlinkclass set FName='改名' where FClassID=3");
    QTreeWidget t;
    TBases last;
    {
        const ::tavrin::test::FixtureCalls own;
        // The query text cannot return the class rows, and 仓库 still shows its old name after the
        // rename, so the tree can only have come from the cache.
        LoadClassTree("select nothing", "piperlinkclass", &t, 3, 0, last);
    }
    EXPECT_EQ(shape(t), (QStringList{"全部职员", "  销售部", "    一组", "  仓库"}));
    EXPECT_FALSE(gEmployeeClassCache->isFiltered());

    // The product classes come from the server, their cache being closed.
    exec("insert into cqproductclass(FClassID,FParentID,FNumber,FName,FIndex,FHide) values(2,1,'1.2.','五金',2,0)");
    {
        const ::tavrin::test::FixtureCalls own;
        // With its cache unused, the product tree is read with this query, so the class inserted
        // just above shows up.
        LoadClassTree(" select * from cqproductclass where FHide=0 order by FIndex ", "cqproductclass", &t, 1, 0, last);
    }
    EXPECT_EQ(shape(t), (QStringList{"全部商品", "  五金"}));
}

TEST_F(ClassTreeTest, ClassNumberRule)
{
    // A class number is its parent's number plus the id and a dot; a member number adds the code
    // with no trailing dot.
    EXPECT_EQ(ClassNumber("1.", 5), "1.5.");
    EXPECT_EQ(ClassNumber(ClassNumber("1.", 5), 9), "1.5.9.");
    EXPECT_EQ(MemberNumber("1.5.", "12"), "1.5.12");
    // The class 1. lists its sub-classes' items; the class 11. is not inside 1.
    exec("insert into picuslink(FItemID,FCSNumber,FCSName,FHide) values"
         "(1,'1.5.9.3','甲',0),(2,'1.7','乙',0),(3,'11.4','丙',0)");
    EXPECT_EQ(value("select count(*) from picuslink where 1=1" + ClassNumberCondition("FCSNumber", "1.")), "2");
    EXPECT_EQ(value("select count(*) from picuslink where 1=1" + ClassNumberCondition("FCSNumber", "1.5.")), "1");
}

TEST_F(ClassTreeTest, ModuleTree)
{
    exec("insert into cq_Module(FModuleID,FParentID,FName,FIndex,FICON1,FICON2,FHide) values"
         "(9001,0,'测试模块',9001,0,1,0),(9002,9001,'子功能',1,2,2,0)");
    DataSet rows;
    {
        const ::tavrin::test::FixtureCalls own;
        // The module rows are read first and then passed to LoadModuleTree, which builds the tree
        // from the data set without a query of its own.
        ASSERT_TRUE(DATASRV_OpenDataSet(sharedsql::ModuleTreeSQL(), rows));
    }
    QTreeWidget t;
    LoadModuleTree(&t, rows);
    QTreeWidgetItem *node = nullptr;
    // Other seeded modules may sit at the top level, so the test module is found by its caption
    // rather than by its position.
    for (int i = 0; i < t.topLevelItemCount(); ++i)
        if (t.topLevelItem(i)->text(0) == "测试模块")
            node = t.topLevelItem(i);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(NodeBase(node).TableName, "cq_Module");
    ASSERT_EQ(node->childCount(), 1);
    EXPECT_EQ(node->child(0)->text(0), "子功能");
    EXPECT_EQ(NodeBase(node->child(0)).FClassID, 9002);
}

// Runs the dialog: types text, presses 确定, returns what the dialog decided.
struct DialogRun {
    bool ok;
    QString name;
    QString caption;
};

// The modal driver runs the lambda in place of a real modal loop. The lambda records the title,
// types the name, presses 确定 and returns the dialog's result; the outcome is then read from l_IFOK
// and l_Name.
DialogRun runDialog(bool isNew, const QString &classId, const QString &current, const QString &typed)
{
    TfrmAddClass dlg;
    dlg.l_IFNEW = isNew;
    dlg.l_ClassID = classId;
    dlg.l_Caption = "职员分类";
    dlg.l_Table = " piperlinkclass ";
    dlg.l_Name = current;
    QString caption;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        caption = d->windowTitle();
        auto *dl = static_cast<TfrmAddClass *>(d);
        dl->edClass->setText(typed);
        dl->btnYESClick();
        return d->result();
    });
    ui::execModal(&dlg);
    return {dlg.l_IFOK, dlg.l_Name, caption};
}

TEST_F(ClassTreeTest, ClassDialogChecksTheName)
{
    // The name is compared without its surrounding spaces, so "  仓库 " collides with the existing
    // class 3.
    DialogRun r = runDialog(true, "0", "", "  仓库 ");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(ui.lastText(), "请注意：【大类名称】已存在！");
    EXPECT_EQ(r.caption, "职员分类 - 新增");

    // When editing, the duplicate check leaves out the class being edited, so class 3 may keep the
    // name 仓库.
    r = runDialog(false, "3", "仓库", "仓库");
    EXPECT_TRUE(r.ok) << "its own name is accepted when editing";
    EXPECT_EQ(r.caption, "职员分类 - 编辑");

    r = runDialog(true, "0", "", "  新部门 ");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.name, "  新部门 ") << "handed back as typed";

    ui.clear();
    // Text made only of spaces counts as no name, and the dialog says so.
    r = runDialog(true, "0", "", "   ");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(ui.lastText(), "必须输入【分类名称】！");

    // A name containing a single quote passes the check.
    r = runDialog(true, "0", "", "O'Brien 组");
    EXPECT_TRUE(r.ok) << "a quote in the name is only a character";

    // A check that cannot be read refuses the name.
    TfrmAddClass dlg;
    // A table name that carries a second statement makes the duplicate query fail, and a failed
    // check refuses the name.
    dlg.l_Table = "piperlinkclass; drop table x";
    dlg.l_ClassID = "0";
    dlg.edClass->setText("某名");
    // The dialog is never shown: pressing 确定 directly runs the same check.
    dlg.btnYESClick();
    EXPECT_FALSE(dlg.l_IFOK);
    EXPECT_TRUE(ui.lastText().startsWith("小二开小差了"));
}

} // namespace
