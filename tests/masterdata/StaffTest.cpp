// The staff list and the staff dialog: class refusals, a person saved in a class and refused as a
// duplicate, deletion without a usage test, print, the photo, a row that cannot be loaded.
#include "MasterDataFixture.h"
#include "common/Messages.h"
#include "common/ui/uniAddClass.h"
#include "common/ui/uniBillPrintSelect.h"
#include "common/ui/uniCombos.h"
#include "masterdata/uniLinker.h"
#include "masterdata/uniModLinker.h"
#include "platform/UiSeam.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Fixture for the staff tests: seeds one staff class with two people and opens the staff dialog
// with the fields it expects to be preset.
class StaffTest : public MasterDataTest {
protected:
    // 销售部 (2.) with 张三; 李四 in class 1.
    void seedStaff()
    {
        // Both inserts go through one exec call, separated by "\r\n". Class 2 ('2.', 销售部) holds
        // 张三, while 李四 sits in class 1, so a listing of 销售部 must show only 张三.
        exec("insert into piperlinkclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) values"
             "(2,0,'2.','销售部',2,0,1,0)\r\n"
             "insert into piperlink(FItemID,FParentID,FEMNumber,FEMName,FSex,FHide,FIndex) values"
             "(1,2,'2.1','张三','男',0,1),(2,1,'1.2','李四','女',0,1)");
    }
    static QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &name)
    {
        // The match is exact and recursive over the whole tree. If several nodes share the name,
        // the first one is returned; if none does, the result is null.
        const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    static void open(TfrmModLinker &d, bool isNew, int id)
    {
        // The class and item fields are set before show(). For a new person the item id is "0"
        // whatever id is passed, and the class is always 销售部.
        d.l_IFNEW = isNew;
        d.l_ItemID = QString::number(isNew ? 0 : id);
        d.l_ClassID = "2";
        d.l_ClassName = "销售部";
        d.l_ClassNumber = "2.";
        d.show();
        // Lets the work done on showing, such as loading the person or setting the title, finish
        // before the test asserts.
        processEvents();
    }
};

TEST_F(StaffTest, ClassRefusalsDeleteWithoutUsageTestAndPrint)
{
    seedStaff();
    exec("insert into cqStockBill(FInterID,FBillNo,FType,FYEWUYUAN) values(1,'FH1',103,'张三')");
    TfrmLinker w;
    w.show();
    processEvents();
    EXPECT_FALSE(w.spImport->isVisible()) << "staff have no import";

    // With no class selected, adding a person is refused with a message.
    w.tvclass->setCurrentItem(nullptr);
    ui.clear();
    w.sbaddmodelClick();
    EXPECT_EQ(ui.lastText(), "请先选择一个职员分类！");

    const struct {
        QString node, message;
    } cases[] = {{"销售部", "分类【销售部】下存在职员资料，不能删除该分类！"}};
    for (const auto &c : cases) {
        w.tvclass->setCurrentItem(findNode(w.tvclass, c.node));
        ui.clear();
        w.sbdeleteClick();
        EXPECT_EQ(ui.lastText(), c.message);
    }
    // The first top-level class is a fixed system class and is refused. The count stays at 2, so
    // neither refused class was removed.
    w.tvclass->setCurrentItem(w.tvclass->topLevelItem(0));
    ui.clear();
    w.sbdeleteClick();
    EXPECT_EQ(ui.lastText(), "本分类属于系统固定资料，不能删除该分类！");
    EXPECT_EQ(value("select count(*) from piperlinkclass"), "2");

    // The class 销售部 lists 张三; the search runs over the name, mobile, mail, QQ and sex.
    w.tvclass->setCurrentItem(findNode(w.tvclass, "销售部"));
    EXPECT_EQ(column(w.GR(), "FEMName"), QStringList{"张三"});

    // Print of the ticked rows as kind 1005.
    tick(w.GR(), w.GRDV(), {0});
    int kind = 0;
    QString sql;
    {
        // The script answers the print dialog that PrintClick opens and copies its kind and
        // statement. The braces end the script before the next step opens any dialog.
        ModalScript script([&](QDialog *d) {
            auto *p = static_cast<Tfrmbillprintselect *>(d);
            kind = p->l_GongnengID;
            sql = p->l_DATASQL;
            return 0;
        });
        w.PrintClick();
    }
    EXPECT_EQ(kind, 1005);
    // Only the ticked row 0 reaches the statement, so the list holds just FItemID 1 (张三).
    EXPECT_EQ(sql, " select * from piperlink where FItemID in(1)");

    // 张三 is the salesman of a delivery: deleted all the same, the delivery keeps his name.
    ui.clear();
    w.sbDeleteMembersClick();
    EXPECT_EQ(ui.texts(), (QStringList{"您确定要删除职员资料【张三】吗？", "成功删除了选择的职员。"}));
    EXPECT_EQ(value("select count(*) from piperlink where FItemID=1"), "0");
    // The staff deletion runs no usage test. The delivery row that names 张三 is left alone and
    // keeps the plain text name.
    EXPECT_EQ(value("select FYEWUYUAN from cqStockBill where FInterID=1"), "张三");
    EXPECT_EQ(value("select FMemo from piOperation where FOperation='删除职员资料'"), "张三");
    EXPECT_EQ(column(w.GR(), "FEMName"), QStringList{});

    // Now empty, the class can go.
    w.sbdeleteClick();
    // Once 张三 is gone the class is empty, and the same click that was refused before now deletes
    // it.
    EXPECT_EQ(value("select count(*) from piperlinkclass where FClassID=2"), "0");
}

TEST_F(StaffTest, SavedInItsClassUniqueNameAndSalesmanChoices)
{
    seedStaff();
    {
        TfrmModLinker d;
        open(d, true, 0);
        EXPECT_EQ(d.windowTitle(), "新增职员【分类:销售部】");
        ui.clear();
        d.btnSave->click();
        // An empty name is refused before anything is written.
        EXPECT_EQ(ui.lastText(), "请输入【姓名】！");
        d.fname->setText(" 王五 ");
        d.fsex->setEditText("男");
        d.fmobile->setText("13800138000");
        d.fmemo->setPlainText("老员工");
        d.btnSave->click();
        ASSERT_TRUE(d.l_IFOK);
        // The new person gets id 3, after the seeded ids 1 and 2.
        EXPECT_EQ(d.l_ItemID, "3");
    }
    // The stored row shows the trimmed name 王五. The number 2.3 is the class number '2.' followed
    // by id 3, and the index is 2, the next one after 张三's 1 in the class.
    EXPECT_EQ(value("select FParentID||'|'||FEMNumber||'|'||FEMName||'|'||FSex||'|'||FMobile||'|'||FEMMemo||'|'||FHide||'|'||FIndex"
                    " from piperlink where FItemID=3"),
              "2|2.3|王五|男|13800138000|老员工|0|2");
    EXPECT_EQ(value("select FOperation from piOperation where FMemo='王五'"), "新增职员【分类:销售部】-新增");

    QComboBox salesmen;
    {
        const ::tavrin::test::FixtureCalls own;
        FillSalesmanCombo(&salesmen, 103, 2);
    }
    EXPECT_GE(salesmen.findText("王五"), 0) << "the new name is among the salesman choices";

    {
        TfrmModLinker d;
        open(d, true, 0);
        d.fname->setText("王五");
        ui.clear();
        d.btnSave->click();
        // A second new person with the same name is refused, and l_IFOK stays false.
        EXPECT_EQ(ui.lastText(), "【姓名】已经使用，系统不允许有重复的姓名存在，请重新输入！");
        EXPECT_FALSE(d.l_IFOK);
    }
    {
        // An edit writes what changed; the same name on the same person is no duplicate.
        TfrmModLinker d;
        // Editing person 3 without changing the name must not count itself as a duplicate.
        open(d, false, 3);
        EXPECT_EQ(d.windowTitle(), "编辑职员【分类:销售部】");
        EXPECT_EQ(d.fsex->currentText(), "男");
        d.fsex->setEditText("女");
        d.btnSave->click();
        EXPECT_TRUE(d.l_IFOK);
    }
    // Only the sex changed; the name is kept as it was.
    EXPECT_EQ(value("select FSex||'|'||FEMName from piperlink where FItemID=3"), "女|王五");

    // A failed uniqueness count refuses with the read-failure text.
    {
        TfrmModLinker d;
        open(d, true, 0);
        d.fname->setText("赵六");
        // Renaming the table makes the uniqueness count fail. It is renamed back afterwards so the
        // later missing-row check and teardown find the table.
        alterSchema("alter table piperlink rename to piperlink_x");
        ui.clear();
        d.btnSave->click();
        EXPECT_EQ(ui.lastText(), msg::kReadFailed);
        EXPECT_FALSE(d.l_IFOK);
        alterSchema("alter table piperlink_x rename to piperlink");
    }
    // A person who cannot be read: the read-failure text, "保存" disabled.
    TfrmModLinker missing;
    ui.clear();
    // Id 99 does not exist. Loading it reports a read failure and disables saving, so nothing can
    // be written from a dialog that holds no data.
    open(missing, false, 99);
    EXPECT_EQ(ui.lastText(), msg::kReadFailed);
    EXPECT_FALSE(missing.btnSave->isEnabled());
}

TEST_F(StaffTest, Photo)
{
    seedStaff();
    {
        TfrmModLinker d;
        open(d, true, 0);
        ui.clear();
        d.sbaddphotoClick();
        // A person not yet saved has no id for the photo, so adding one is refused before any file
        // dialog is requested.
        EXPECT_EQ(ui.lastText(), "必须在编辑状态下才能添加照片，请先保存！");
        EXPECT_TRUE(ui.fileRequests().isEmpty()) << "no file dialog";
    }
    {
        TfrmModLinker d;
        open(d, false, 1);
        EXPECT_FALSE(d.hasPhoto());
        // 104448 bytes (102×1024) is over the limit and 102400 bytes (100×1024) is accepted, so a
        // file of exactly 100K passes.
        ui.answerFile(jpegOfSize(104448));
        d.sbaddphotoClick();
        EXPECT_EQ(ui.lastText(), "超过文件大小限制！文件大小须在100K以内！");
        ui.answerFile(jpegOfSize(102400));
        d.sbaddphotoClick();
        EXPECT_EQ(ui.lastText(), "添加职员照片成功。");
        EXPECT_TRUE(d.hasPhoto());
    }
    TfrmModLinker again;
    open(again, false, 1);
    EXPECT_TRUE(again.hasPhoto()) << "shown again on reopening";
    // Reopening writes the photo to the images folder to show it and deletes the file again
    // afterwards.
    EXPECT_FALSE(QFile::exists(exePath() + "images/职员照片-1.jpg")) << "the downloaded file is deleted once shown";
    again.sbclearphotoClick();
    EXPECT_EQ(ui.lastText(), "确定要清除职员照片吗？");
    EXPECT_FALSE(again.hasPhoto());
    // SQLite's quote() returns the text NULL only for a null column, so this tells a cleared photo
    // apart from an empty blob.
    EXPECT_EQ(value("select quote(FEMPhoto) from piperlink where FItemID=1"), "NULL");
    TfrmModLinker cleared;
    open(cleared, false, 1);
    EXPECT_FALSE(cleared.hasPhoto()) << "gone on the next opening";
}

} // namespace
