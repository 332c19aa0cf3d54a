// The merchant list: class editing with its numbering and refusals, the ticked delete with the usage
// test, rights, and the merchant picker with the lists' "检索内容:" hook.
#include "MasterDataFixture.h"
#include "common/ui/ClassTree.h"
#include "common/ui/uniAddClass.h"
#include "common/ui/uniBillPrintSelect.h"
#include "masterdata/RegisterMasterDataWindows.h"
#include "masterdata/uniCustomer.h"
#include "masterdata/uniCustomerSelect.h"
#include "common/Messages.h"
#include "platform/UiSeam.h"

#include <QCheckBox>
#include <QTableWidget>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The refusal shown when a ticked action finds no ticked row; both the ticked delete and print
// expect it.
const QString kTickFirst = "请在列表中打勾选择！";

// Adds merchant seeding, a scripted class dialog and tree lookup to the master-data fixture.
class CustomerListTest : public MasterDataTest {
protected:
    // Three customers and a supplier in class 1.
    void seedMerchants()
    {
        // Four merchants, all filed in class 1. Rows 1 to 3 are customers and row 4 is a supplier,
        // and FIndex 1 to 4 fixes the list order that the tests assert.
        exec("insert into picuslink(FItemID,FParentID,FCSNumber,FCSBianma,FCSName,FCSPhone,FCSType,FHide,FIndex) values"
             "(1,1,'1.1','C001','甲商行','021-1','客户',0,1),"
             "(2,1,'1.2','C002','乙商行','021-2','客户',0,2),"
             "(3,1,'1.3','C003','丙商行','021-3','客户',0,3),"
             "(4,1,'1.4','S001','东方供应','0755-5','供应商',0,4)");
    }
    // Names a class through the class dialog; answers the dialog with OK.
    static ModalScript nameClass(const QString &name)
    {
        // The script runs when the modal class dialog opens. It types the name, presses OK and
        // hands back the dialog's own result as the result of the modal call.
        return ModalScript([name](QDialog *d) {
            auto *dlg = static_cast<TfrmAddClass *>(d);
            dlg->edClass->setText(name);
            dlg->btnYESClick();
            return dlg->result();
        });
    }
    static QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &name)
    {
        // MatchRecursive also finds nested classes. The first exact match is taken, and the result
        // is null when there is none, so callers can assert on it.
        const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    static void show(TfrmCustomer &w)
    {
        // processEvents lets the work done on show finish before a test reads the tree or the
        // grid.
        w.show();
        processEvents();
    }
};

TEST_F(CustomerListTest, ClassesAreNumberedByTheirParentsAndListTheirSubClasses)
{
    TfrmCustomer w;
    show(w);
    // A fresh database holds only the one fixed top class.
    ASSERT_EQ(w.tvclass->topLevelItemCount(), 1);
    {
        auto script = nameClass("华东");
        // The script lives only inside these braces. The dialog opened by this click is answered
        // by it, and later dialogs are not.
        w.sbaddclassClick();
    }
    // A new top class follows the fixed class 1: it gets number "2.", parent 0 and index 2, read
    // back joined with '|'.
    EXPECT_EQ(value("select FNumber||'|'||FParentID||'|'||FIndex from picuslinkclass where FName='华东'"), "2.|0|2");
    EXPECT_EQ(w.sbtvce->text(), "展开") << "a new top class collapses the tree";
    QTreeWidgetItem *east = findNode(w.tvclass, "华东");
    ASSERT_TRUE(east);
    EXPECT_EQ(w.tvclass->currentItem(), east);
    {
        auto script = nameClass("上海");
        w.sbaddmodelClick();
    }
    // A sub-class's number is its parent's number followed by its own id and a dot. Id 3 under
    // "2." gives "2.3.", with parent 2 and index 1 as the first child. Adding it leaves the tree
    // expanded.
    EXPECT_EQ(value("select FNumber||'|'||FParentID||'|'||FIndex from picuslinkclass where FName='上海'"), "2.3.|2|1");
    EXPECT_EQ(w.sbtvce->text(), "收起");
    QTreeWidgetItem *shanghai = findNode(w.tvclass, "上海");
    ASSERT_TRUE(shanghai);
    EXPECT_EQ(shanghai->parent(), east);
    EXPECT_EQ(NodeBase(shanghai).FNumber, "2.3.");
    // Each of the two adds writes its own log row to piOperation.
    EXPECT_EQ(value("select count(*) from piOperation where FModule='商户资料' and FOperation in('新增商户大类','新增商户分类')"), "2");

    // A merchant filed in 上海 is listed under 华东, not under class 1; 1. does not match 11.
    exec("insert into picuslinkclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) values"
         "(11,0,'11.','十一',3,0,1,0)\r\n"
         "insert into picuslink(FItemID,FParentID,FCSNumber,FCSName,FHide,FIndex) values"
         "(7,3,'2.3.7','申城商行',0,1),(8,11,'11.8','十一商行',0,1),(9,1,'1.9','一号商行',0,1)");
    // 华东 lists 申城商行, which is filed in its sub-class 上海. Class 1 lists only 一号商行: 十一商行 belongs to
    // class 11, whose number "11." also starts with "1", and it is still left out.
    w.tvclass->setCurrentItem(east);
    EXPECT_EQ(column(w.GR(), "FCSName"), QStringList{"申城商行"});
    w.tvclass->setCurrentItem(w.tvclass->topLevelItem(0));
    EXPECT_EQ(column(w.GR(), "FCSName"), QStringList{"一号商行"});

    // Rename.
    w.tvclass->setCurrentItem(shanghai);
    {
        auto script = nameClass("上海市");
        // A rename updates the stored name, the item's text and the node's data all at once.
        w.sbeditClick();
    }
    EXPECT_EQ(value("select FName from picuslinkclass where FClassID=3"), "上海市");
    EXPECT_EQ(shanghai->text(0), "上海市");
    EXPECT_EQ(NodeBase(shanghai).FName, "上海市");
}

// Classes are refused for deletion when they are the fixed class, have sub-classes, or hold
// merchants. An empty class is deleted only once the user confirms.
TEST_F(CustomerListTest, ClassDeleteRefusals)
{
    // 华东 has the child 上海, which holds a merchant; 空类 has neither children nor merchants.
    exec("insert into picuslinkclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) values"
         "(2,0,'2.','华东',2,0,1,0),(3,2,'2.3.','上海',1,0,1,0),(4,0,'4.','空类',3,0,1,0)\r\n"
         "insert into picuslink(FItemID,FParentID,FCSNumber,FCSName,FHide,FIndex) values(7,3,'2.3.7','申城商行',0,1)");
    TfrmCustomer w;
    show(w);
    struct Case {
        QString node, message;
    };
    // Each case selects a node and expects exactly its refusal text.
    const QList<Case> cases = {
        {"全部商户", "本分类属于系统固定资料，不能删除该分类！"},
        {"华东", "分类【华东】下存在子层分类，不能删除该分类！"},
        {"上海", "分类资料【上海】下存在商户资料，不能删除该分类！"},
    };
    EXPECT_TRUE(findNode(w.tvclass, "华东")->isExpanded()) << "the tree opens expanded";
    EXPECT_EQ(w.sbtvce->text(), "收起");
    for (const Case &c : cases) {
        w.tvclass->setCurrentItem(findNode(w.tvclass, c.node));
        ui.clear();
        w.sbdeleteClick();
        EXPECT_EQ(ui.lastText(), c.message) << c.node.toStdString();
    }
    // No refusal deleted anything: the fixed class and the three seeded classes are still there.
    EXPECT_EQ(value("select count(*) from picuslinkclass"), "4");

    // An empty class: the question, then the delete with its log row; Cancel keeps it.
    w.tvclass->setCurrentItem(findNode(w.tvclass, "空类"));
    // The Cancel answer is used up by the first question. The second delete gets the default
    // answer and goes ahead.
    ui.answer(ui::Cancel);
    w.sbdeleteClick();
    EXPECT_EQ(ui.lastText(), "您确定要删除分类【空类】吗？");
    EXPECT_EQ(value("select count(*) from picuslinkclass where FClassID=4"), "1");
    w.sbdeleteClick();
    EXPECT_EQ(value("select count(*) from picuslinkclass where FClassID=4"), "0");
    EXPECT_FALSE(findNode(w.tvclass, "空类"));
    EXPECT_EQ(value("select FMemo from piOperation where FOperation='删除商户分类'"), "空类");

    // A failed count refuses with the read-failure text.
    alterSchema("drop table picuslink");
    w.tvclass->setCurrentItem(findNode(w.tvclass, "上海"));
    ui.clear();
    w.sbdeleteClick();
    EXPECT_EQ(ui.lastText(), msg::kReadFailed);
    EXPECT_EQ(value("select count(*) from picuslinkclass where FClassID=3"), "1");
}

TEST_F(CustomerListTest, TickedDeleteStopsAtAMerchantInUse)
{
    seedMerchants();
    // A receipt pointing at FCSID 2 puts 乙商行 in use.
    exec("insert into cqsaleshoukuan(FInterID,FBillNo,FCSID) values(1,'SK1',2)");
    TfrmCustomer w;
    show(w);
    ASSERT_EQ(column(w.GR(), "FCSName"), (QStringList{"甲商行", "乙商行", "丙商行", "东方供应"}));

    // Nothing ticked.
    ui.clear();
    w.sbDeleteMembersClick();
    EXPECT_EQ(ui.lastText(), kTickFirst);

    // Three ticked, the second used by a receipt: that one is named and none is deleted.
    tick(w.GR(), w.GRDV(), {0, 1, 2});
    ui.clear();
    w.sbDeleteMembersClick();
    // A single used merchant stops the whole batch: it is named once, and the unused 甲 and 丙 are
    // kept too.
    EXPECT_EQ(ui.texts(), QStringList{"商户【乙商行】已经被使用，无法进行删除操作！"});
    EXPECT_EQ(value("select count(*) from picuslink"), "4");

    // The usage count failing at the server: the read-failure text, none deleted.
    alterSchema("drop table piCSJIFEN");
    ui.clear();
    w.sbDeleteMembersClick();
    EXPECT_EQ(ui.texts(), QStringList{msg::kReadFailed});
    EXPECT_EQ(value("select count(*) from picuslink"), "4");
    alterSchema("create table piCSJIFEN(FInterID integer primary key, FCSID integer)");

    // Two unused ticked: one question for both, one log row, the list shown again.
    tick(w.GR(), w.GRDV(), {1});   // untick 乙商行
    ui.clear();
    w.sbDeleteMembersClick();
    EXPECT_EQ(ui.texts(), (QStringList{"您确定要批量删除选中的商户吗？", "成功删除了选择的商户。"}));
    EXPECT_EQ(value("select group_concat(FCSName) from picuslink"), "乙商行,东方供应");
    EXPECT_EQ(value("select FMemo from piOperation where FOperation='删除商户资料'"), "批量删除商户资料");
    // After the delete the list is read again, so row 1 is now 东方供应.
    EXPECT_EQ(column(w.GR(), "FCSName"), (QStringList{"乙商行", "东方供应"}));

    // One ticked: its own question and its name in the log.
    tick(w.GR(), w.GRDV(), {1});
    ui.clear();
    w.sbDeleteMembersClick();
    EXPECT_EQ(ui.texts().value(0), "您确定要删除商户【东方供应】吗？");
    EXPECT_EQ(value("select count(*) from piOperation where FOperation='删除商户资料' and FMemo='东方供应'"), "1");
}

TEST_F(CustomerListTest, PrintOfTheTickedRows)
{
    seedMerchants();
    TfrmCustomer w;
    show(w);
    ui.clear();
    w.PrintClick();
    EXPECT_EQ(ui.lastText(), kTickFirst);
    // The rows are ticked in the order 2 then 0, yet the SQL lists ids 1 and 3 in record order.
    tick(w.GR(), w.GRDV(), {2, 0});
    int kind = 0;
    QString sql;
    {
        // The script records the print dialog's fields and returns 0, so nothing is printed.
        ModalScript script([&](QDialog *d) {
            auto *p = static_cast<Tfrmbillprintselect *>(d);
            kind = p->l_GongnengID;
            sql = p->l_DATASQL;
            EXPECT_TRUE(p->l_InterID.isEmpty());
            EXPECT_EQ(p->l_IfPreview, 1);
            return 0;
        });
        w.PrintClick();
    }
    EXPECT_EQ(kind, 1003);
    EXPECT_EQ(sql, " select * from picuslink where FItemID in(1,3)") << "record order";
}

TEST_F(CustomerListTest, RightsAndClassSelection)
{
    seedMerchants();
    TfrmCustomer w;
    show(w);
    // This user holds only right 100313. Adding a merchant or a class is refused, and the ticked
    // delete adds a third message.
    ordinaryUserWith({100313});
    ui.clear();
    w.sbAddClick();
    EXPECT_EQ(ui.lastText(), "您没有权限进行此操作！请咨询系统管理员。");
    w.sbaddclassClick();
    EXPECT_EQ(ui.lastText(), "您没有权限进行此操作！请咨询系统管理员。");
    w.sbDeleteMembersClick();
    EXPECT_EQ(ui.count(), 3);

    // The toolbar switch is behind 100313, which this user holds.
    const bool before = w.GRDV()->ShowToolbar();
    w.PTOOLSDblClick();
    EXPECT_NE(w.GRDV()->ShowToolbar(), before);

    // With gIfAdmin set to "1", rights no longer stop anything, so the next refusal comes from
    // having no class selected.
    gIfAdmin = QStringLiteral("1");
    w.tvclass->setCurrentItem(nullptr);
    ui.clear();
    w.sbaddmodelClick();
    EXPECT_EQ(ui.lastText(), "请先选择一个商户分类！");
    w.spImportClick();   // needs a class: nothing happens
    // The import gives no message without a class, so the count stays at the one message above.
    EXPECT_EQ(ui.count(), 1);
}

// ---- Merchant picker ---------------------------------------------------------------------------

// A document list with the merchant picker on its "检索内容:" label.
class PickerHost : public TfrmListBase {
public:
    // SearchBox and MerchantPicker give the host the edcs box and the Label3 hook that the picker
    // tests use.
    PickerHost()
    {
        setFeatures(SearchBox | MerchantPicker);
        addView(4, "test");
    }
};

// sendEvent is synchronous, so a modal picker opened by the double click is answered by the active
// script before this returns.
void doubleClick(QWidget *w)
{
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(w, &dbl);
}

TEST_F(CustomerListTest, PickerOpensSearchedAndReturnsTheDoubleClickedName)
{
    seedMerchants();
    // Registration lets the list's picker hook find and open the merchant picker.
    RegisterMasterDataWindows();
    PickerHost host;
    // The box's text becomes the picker's opening search.
    host.edcs->setEditText("东方");
    QStringList shown;
    QWidget *parent = nullptr;
    {
        ModalScript script([&](QDialog *d) {
            auto *p = static_cast<TfrmCustomerSelect *>(d);
            parent = p->parentWidget();
            shown = column(p->GR(), "FCSName");
            EXPECT_EQ(p->edcs->currentText(), "东方");
            // Selecting row 0 and emitting the double click does what a user's double click on the
            // name cell would do: the picker takes the name and closes.
            p->GR()->SetRecNo(0);
            emit p->GRDV()->ContentCellDblClick("FCSName");
            return p->result();
        });
        doubleClick(host.Label3);
    }
    // 东方供应 is a supplier, so the search with the box's text is not limited to customers.
    EXPECT_EQ(shown, QStringList{"东方供应"}) << "the box's text is searched over both types";
    EXPECT_EQ(parent, &host) << "parented to its caller";
    EXPECT_EQ(host.edcs->currentText(), "东方供应");

    // Esc leaves the box unchanged.
    host.edcs->setEditText("甲");
    {
        ModalScript script([&](QDialog *d) {
            // Esc closes the picker without a choice, and the caller's box keeps "甲".
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(d, &esc);
            return d->result();
        });
        doubleClick(host.Label3);
    }
    EXPECT_EQ(host.edcs->currentText(), "甲");
}

TEST_F(CustomerListTest, PickerListsTheTopClassAndKeepsOpenOnABlankName)
{
    seedMerchants();
    // A merchant whose name is only spaces.
    exec("insert into picuslink(FItemID,FParentID,FCSNumber,FCSName,FHide,FIndex) values(5,1,'1.5','  ',0,5)");
    TfrmCustomerSelect p;
    p.show();
    processEvents();
    // The top class holds the four seeded merchants plus the blank one.
    EXPECT_EQ(column(p.GR(), "FCSName").size(), 5) << "opens on the top class";
    EXPECT_EQ(p.GR()->FieldIndex("FCHECK"), -1) << "no tick column";
    // Row 4 is the blank-named merchant. Double-clicking it neither closes the picker nor sets a
    // name.
    p.GR()->SetRecNo(4);
    emit p.GRDV()->ContentCellDblClick("FCSName");
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(p.l_SelectName.isEmpty());
    // Words: first group without " and".
    p.edcs->setEditText("商行 021-3");
    p.sbsearchClick();
    EXPECT_EQ(column(p.GR(), "FCSName"), QStringList{"丙商行"});
    // The toolbar switch refuses silently.
    ordinaryUserWith({});
    ui.clear();
    p.PTOOLSDblClick();
    EXPECT_EQ(ui.count(), 0);
}

} // namespace
