// The merchant dialog: new merchants with mirrored arrears and pinyin, the checks in their order,
// arrears moved by a difference on edit, rights, WeChat slots, a row that cannot be loaded.
#include "MasterDataFixture.h"
#include "common/Spell.h"
#include "common/ui/uniWX_User_Select.h"
#include "masterdata/uniCustomer.h"
#include "masterdata/uniModCustomer.h"
#include "common/Messages.h"
#include "platform/UiSeam.h"

#include <QCheckBox>
#include <QTableWidget>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

using namespace tavrin;
using namespace tavrin::test;

namespace {


// Helpers open the merchant dialog in new or edit mode before each check.
class ModCustomerTest : public MasterDataTest {
protected:
    // A class 上海 (2.3.) under 华东 (2.).
    void seedClasses()
    {
        exec("insert into picuslinkclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) values"
             "(2,0,'2.','华东',2,0,1,0),(3,2,'2.3.','上海',1,0,1,0)");
    }
    // Sets mode and target class before show(); the title checked right after is built from the
    // class name set here.
    static void newIn(TfrmModCustomer &d, const QString &classId, const QString &name, const QString &number)
    {
        d.l_IFNEW = true;
        d.l_ItemID = "0";
        d.l_ClassID = classId;
        d.l_ClassName = name;
        d.l_ClassNumber = number;
        d.show();
        processEvents();
    }
    // Always files the edit under class 1, so every edit title reads 全部商户.
    static void edit(TfrmModCustomer &d, int id)
    {
        d.l_IFNEW = false;
        d.l_ItemID = QString::number(id);
        d.l_ClassID = "1";
        d.l_ClassName = "全部商户";
        d.l_ClassNumber = "1.";
        d.show();
        processEvents();
    }
};

TEST_F(ModCustomerTest, NewCustomerMirrorsItsArrearsAndIsFiledInItsClass)
{
    seedClasses();
    TfrmModCustomer d;
    newIn(d, "3", "上海", "2.3.");
    EXPECT_EQ(d.windowTitle(), "新增商户【分类:上海】");
    EXPECT_TRUE(d.rbcustomer->isChecked());
    EXPECT_TRUE(d.edCQIANKUAN->isVisibleTo(&d));
    EXPECT_FALSE(d.edSQIANKUAN->isVisibleTo(&d));
    // Leading and trailing spaces are trimmed; the stored name is "张三商行".
    d.fname->setText("  张三商行 ");
    d.edCQIANKUAN->setText("100");
    // In a new merchant, typing the current receivable fills the initial one with the same value.
    EXPECT_EQ(d.edCINIQIANKUAN->text(), "100");
    // In the memo Enter does nothing and Ctrl+Enter breaks the line.
    d.fmemo->setPlainText("老客户");
    d.fmemo->moveCursor(QTextCursor::End);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key at once, so the text can be checked on the next line.
    QCoreApplication::sendEvent(d.fmemo, &enter);
    EXPECT_EQ(d.fmemo->toPlainText(), "老客户");
    QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::sendEvent(d.fmemo, &ctrlEnter);
    d.fmemo->insertPlainText("月结");
    EXPECT_EQ(d.fmemo->toPlainText(), "老客户\n月结");
    d.btnSaveClick();
    ASSERT_TRUE(d.l_IFOK) << ui.lastText().toStdString();
    const QString id = d.l_ItemID;
    // FCSNumber is the class number plus the new id ("2.3." + id), and FParentID is the class id
    // 3. The short name holds the pinyin initials of the trimmed name.
    EXPECT_EQ(value("select FCSName||'|'||FCSNAME_JIANPIN||'|'||FCSNumber||'|'||FParentID||'|'||FCSType||'|'||FCQIANKUAN||'|'||"
                    "FCINIQIANKUAN||'|'||FCSMemo||'|'||fhide from picuslink where FItemID=" + id),
              "张三商行|" + GetPinyinInitials("张三商行") + "|2.3." + id + "|3|客户|100|100|老客户\n月结|0");
    // The operation log's module is the dialog title, and its memo is the merchant name.
    EXPECT_EQ(value("select FOperation||'|'||FMemo from piOperation where FModule='新增商户【分类:上海】'"),
              "新增商户【分类:上海】-新增|张三商行");

    // A second merchant of that name is refused; blank codes never collide; a quote is stored as typed.
    TfrmModCustomer again;
    // A different class still collides: merchant names must be unique across all classes.
    newIn(again, "1", "全部商户", "1.");
    again.fname->setText("张三商行");
    again.btnSaveClick();
    EXPECT_EQ(ui.lastText(), "商户名称【张三商行】已经使用，系统不允许有重复的商户名称存在，请重新输入！");
    EXPECT_FALSE(again.l_IFOK);
    again.fname->setText("O'Neil五金");
    again.rbsupplier->setChecked(true);
    // "1,234.50" is read with its thousands separator as 1234.5 and mirrored into the initial
    // payable. The receivable of a supplier stays null.
    again.edSQIANKUAN->setText("1,234.50");
    again.btnSaveClick();
    ASSERT_TRUE(again.l_IFOK);
    EXPECT_EQ(value("select FCSName||'|'||FCSType||'|'||FSQIANKUAN||'|'||FSINIQIANKUAN||'|'||IfNull(FCQIANKUAN,'null') "
                    "from picuslink where FItemID=" + again.l_ItemID),
              "O'Neil五金|供应商|1234.5|1234.5|null");
}

TEST_F(ModCustomerTest, ChecksInTheirOrder)
{
    exec("insert into picuslink(FItemID,FParentID,FCSNumber,FCSBianma,FCSName,FCSType,FHide,FIndex) values"
         "(1,1,'1.1','C001','甲商行','客户',0,1)");
    TfrmModCustomer d;
    newIn(d, "1", "全部商户", "1.");
    struct Case {
        QString name, code, current, message;
    };
    // Each case clears the fault of the one before. A blank name (spaces only) is reported before
    // a malformed amount ("1OO" with letters), and that before a duplicate code.
    const QList<Case> cases = {
        {"  ", "", "0", "请输入【商户名称】。"},
        {"乙", "", "1OO", "【当前应收款】输入错误！"},
        {"乙", "C001", "5", "商户编号【C001】已经使用，系统不允许有重复的商户编号存在，请重新输入！"},
    };
    // (The two receivables mirror each other in a new merchant; a copied pair that differs is
    // refused in CopyWeChatSlotsAndAnUnreadableRow.)
    for (const Case &c : cases) {
        d.pages->setCurrentIndex(2);
        d.fname->setText(c.name);
        d.fbianma->setText(c.code);
        d.edCQIANKUAN->setText(c.current);
        ui.clear();
        d.btnSaveClick();
        EXPECT_EQ(ui.lastText(), c.message);
        EXPECT_FALSE(d.l_IFOK);
    }
    // No refused save wrote a row; only the seeded merchant exists.
    EXPECT_EQ(value("select count(*) from picuslink"), "1");
    // Two merchants without a code.
    d.fbianma->setText("");
    d.edCQIANKUAN->setText("");
    d.btnSaveClick();
    // An empty code and empty amount are accepted for a name not yet used.
    ASSERT_TRUE(d.l_IFOK);
    TfrmModCustomer e;
    newIn(e, "1", "全部商户", "1.");
    e.fname->setText("丙");
    e.btnSaveClick();
    EXPECT_TRUE(e.l_IFOK) << ui.lastText().toStdString();
    // Blank codes are not checked for duplicates: both code-less merchants are stored.
    EXPECT_EQ(value("select count(*) from picuslink where IfNull(FCSBianma,'')=''"), "2");
}

TEST_F(ModCustomerTest, AnEditMovesTheArrearsByTheDifferenceTyped)
{
    exec("insert into picuslink(FItemID,FParentID,FCSNumber,FCSName,FCSPhone,FCSType,FCQIANKUAN,FCINIQIANKUAN,"
         "FSQIANKUAN,FSINIQIANKUAN,FHide,FIndex) values(5,1,'1.5','甲商行','111','客户',100,40,7,7,0,1)");
    {
        TfrmModCustomer d;
        edit(d, 5);
        EXPECT_EQ(d.windowTitle(), "编辑商户【分类:全部商户】");
        EXPECT_EQ(d.edCQIANKUAN->text(), "100");
        EXPECT_TRUE(d.edCQIANKUAN->isEnabled()) << "an administrator may change the current value";
        EXPECT_FALSE(d.edCINIQIANKUAN->isEnabled());
        // A receipt audited while the dialog is open lowers the receivable to 70.
        exec("update picuslink set FCQIANKUAN=70 where FItemID=5");
        d.fphone->setText("222");
        d.btnSaveClick();
        ASSERT_TRUE(d.l_IFOK);
    }
    // The amount was left untouched, so the typed difference is 0 and the stored 70 stays. Only
    // the phone changes.
    EXPECT_EQ(value("select FCSPhone||'|'||FCQIANKUAN||'|'||FCINIQIANKUAN||'|'||FSQIANKUAN from picuslink where FItemID=5"),
              "222|70|40|7");
    {
        exec("update picuslink set FCQIANKUAN=100 where FItemID=5");
        TfrmModCustomer d;
        edit(d, 5);
        exec("update picuslink set FCQIANKUAN=70 where FItemID=5");
        // Typed 150 against a loaded 100 gives +50, applied to the stored 70 and the initial 40:
        // 120 and 90.
        d.edCQIANKUAN->setText("150");
        EXPECT_EQ(d.edCINIQIANKUAN->text(), "40") << "no mirroring when editing";
        d.btnSaveClick();
        ASSERT_TRUE(d.l_IFOK);
    }
    EXPECT_EQ(value("select FCQIANKUAN||'|'||FCINIQIANKUAN from picuslink where FItemID=5"), "120|90");

    // Anyone else: the four values are locked and never change.
    gIfAdmin = "0";
    TfrmModCustomer d;
    edit(d, 5);
    for (QLineEdit *box : {d.edCQIANKUAN, d.edCINIQIANKUAN, d.edSQIANKUAN, d.edSINIQIANKUAN})
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    exec("update picuslink set FCQIANKUAN=60 where FItemID=5");
    d.edCQIANKUAN->setText("1000");
    d.femail->setText("a@b.c");
    d.btnSaveClick();
    ASSERT_TRUE(d.l_IFOK);
    // The typed 1000 is ignored and the concurrent 60 is kept; only the email is written.
    EXPECT_EQ(value("select FCSEmail||'|'||FCQIANKUAN||'|'||FCINIQIANKUAN from picuslink where FItemID=5"), "a@b.c|60|90");
}

TEST_F(ModCustomerTest, CopyWeChatSlotsAndAnUnreadableRow)
{
    // Current payable 10 differs from initial 4; that difference is what the copy check refuses
    // later. Two valid WeChat users are seeded.
    exec("insert into picuslink(FItemID,FParentID,FCSNumber,FCSName,FCSType,FSQIANKUAN,FSINIQIANKUAN,FWX_AUTOMSG,FHide,FIndex)"
         " values(5,1,'1.5','东方供应','供应商',10,4,'1',0,1)\r\n"
         "insert into wx_user_list(FItemID,FName,FOpenID,FValid) values(1,'张三','o1',1),(2,'李四','o2',1)");
    TfrmModCustomer d;
    edit(d, 5);
    EXPECT_TRUE(d.rbsupplier->isChecked());
    EXPECT_TRUE(d.edSQIANKUAN->isVisibleTo(&d));
    EXPECT_TRUE(d.cbWX_AUTOMSG->isChecked());

    // The WeChat picker: the box takes the chosen user's name; cancelling leaves it.
    {
        ModalScript script([](QDialog *dlg) {
            auto *p = static_cast<TfrmWX_User_Select *>(dlg);
            // Double-clicks the row whose column 1 holds "2", the user 李四.
            for (int r = 0; r < p->advgrid_AllUser->rowCount(); ++r)
                if (p->advgrid_AllUser->item(r, 1) && p->advgrid_AllUser->item(r, 1)->text() == "2")
                    p->advgrid_AllUserDblClick(r);
            return p->result();
        });
        d.WXUserClick(0);
    }
    EXPECT_EQ(d.edWX_OPENID[0]->text(), "李四");
    {
        // Cancelling returns 0 and the box keeps its earlier pick.
        ModalScript script([](QDialog *dlg) { dlg->reject(); return 0; });
        d.WXUserClick(0);
    }
    EXPECT_EQ(d.edWX_OPENID[0]->text(), "李四");

    // "复制并新增": new mode with the values kept; the copy is a new row.
    d.spCOPYandNEWClick();
    EXPECT_EQ(ui.lastText(), "现在已处在新增状态，请输入资料并保存！");
    EXPECT_EQ(d.windowTitle(), "新增商户【分类:全部商户】");
    d.fname->setText("东方供应二");
    d.btnSaveClick();
    // The copy kept the payable pair 10 and 4, which must be equal in a new merchant. Typing 12
    // below mirrors it into both.
    EXPECT_EQ(ui.lastText(), "【当前应付款】与【初始应付款】必须相等！") << "the copied pair differs";
    d.edSQIANKUAN->setText("12");
    EXPECT_EQ(d.edSINIQIANKUAN->text(), "12");
    d.btnSaveClick();
    ASSERT_TRUE(d.l_IFOK);
    EXPECT_NE(d.l_ItemID, "5");
    // The copy carries the WeChat pick and auto-message flag into the new row.
    EXPECT_EQ(value("select FWX_OPENID1||'|'||FWX_AUTOMSG||'|'||FSQIANKUAN from picuslink where FCSName='东方供应二'"),
              "李四|1|12");
    // The pick was only made in the dialog and never saved on row 5, so the original's slot stays
    // empty.
    EXPECT_EQ(value("select IfNull(FWX_OPENID1,'') from picuslink where FItemID=5"), "");

    // A merchant that cannot be read: the read-failure text, "保存" stays disabled.
    ui.clear();
    TfrmModCustomer missing;
    // No merchant 99 exists, so loading fails.
    edit(missing, 99);
    EXPECT_EQ(ui.lastText(), msg::kReadFailed);
    EXPECT_FALSE(missing.btnSave->isEnabled());
}

TEST_F(ModCustomerTest, NewFromTheListIsListedUnderTheParentClass)
{
    seedClasses();
    TfrmCustomer w;
    w.show();
    processEvents();
    w.tvclass->expandAll();
    // The selected class decides where the new merchant is filed.
    w.tvclass->setCurrentItem(w.tvclass->findItems("上海", Qt::MatchExactly | Qt::MatchRecursive).value(0));
    {
        ModalScript script([](QDialog *dlg) {
            auto *d = static_cast<TfrmModCustomer *>(dlg);
            d->fname->setText("申城商行");
            d->btnSaveClick();
            return d->result();
        });
        w.sbAddClick();
    }
    // Class number "2.3." plus the new row's id 1 gives "2.3.1".
    EXPECT_EQ(value("select FCSNumber from picuslink where FCSName='申城商行'"), "2.3.1");
    EXPECT_EQ(column(w.GR(), "FCSName"), QStringList{"申城商行"}) << "the class is listed again";
    // The parent class lists merchants of its subclasses as well.
    w.tvclass->setCurrentItem(w.tvclass->findItems("华东", Qt::MatchExactly).value(0));
    EXPECT_EQ(column(w.GR(), "FCSName"), QStringList{"申城商行"});
    w.tvclass->setCurrentItem(w.tvclass->topLevelItem(0));
    EXPECT_TRUE(column(w.GR(), "FCSName").isEmpty());

    // A double-click on the row edits it.
    w.tvclass->setCurrentItem(w.tvclass->findItems("华东", Qt::MatchExactly).value(0));
    QString loaded;
    {
        ModalScript script([&](QDialog *dlg) {
            loaded = static_cast<TfrmModCustomer *>(dlg)->fname->text();
            // Records the loaded name and closes without saving.
            return 0;
        });
        // Selects the first record so the double-click signal edits that row.
        w.GR()->SetRecNo(0);
        emit w.GRDV()->ContentCellDblClick("FCSName");
    }
    EXPECT_EQ(loaded, "申城商行");
}

} // namespace
