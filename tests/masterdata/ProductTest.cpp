// Products: units, the product dialog (checks, stock moved by a difference, photo), the product list
// and the product picker with the "add product" event.
#include "MasterDataFixture.h"
#include "support/FixtureCalls.h"
#include "common/Messages.h"
#include "common/Settings.h"
#include "common/ui/AddProductEvent.h"
#include "common/ui/ClassTree.h"
#include "common/ui/uniBillPrintSelect.h"
#include "masterdata/uniAddGuige.h"
#include "masterdata/uniProduct.h"
#include "masterdata/uniProductPhoto.h"
#include "masterdata/uniProductSelect.h"
#include "masterdata/uniUnitGL.h"
#include "platform/UiSeam.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A document window that records the products it is asked to add.
class StubDocument : public QWidget {
public:
    // Model IDs of each add-product event, in the order they arrived; the picker tests compare it
    // with lists such as {2, 1}.
    QList<qint64> added;

protected:
    // Takes only the add-product event type and returns true so QWidget never handles it; every
    // other event goes on to QWidget::event.
    bool event(QEvent *e) override
    {
        if (e->type() == TAddProductEvent::eventType()) {
            added << static_cast<TAddProductEvent *>(e)->FModelID;
            return true;
        }
        return QWidget::event(e);
    }
};

// Fixture for the product tests: seedProducts fills the class tree and products, and newProduct
// and editProduct set a TfrmAddGuige's state fields before show() and processEvents(), so the
// dialog opens already in the mode under test.
class ProductTest : public MasterDataTest {
protected:
    // Classes 1. > 1.5. and a top class 11.; products in each and one in a hidden class 12.
    void seedProducts()
    {
        // Seeds class 5 (1.5.) under class 1, a top class 11 and a hidden class 12 (FHide=1).
        // Products: 1 in class 1, 2 and 3 in class 5 (2 has stock 10, 3 has FIndex 2), 4 in class
        // 11 and 6 in the hidden class.
        exec("insert into cqproductclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) values"
             "(5,1,'1.5.','饮料',1,0,1,0),(11,0,'11.','十一类',2,0,1,0),(12,0,'12.','隐藏类',3,0,1,1)\r\n"
             "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FCPXHGG,FCPUnit,FCPTiaoma,FStockQty,FHide,FIndex) values"
             "(1,1,'1.1','螺丝','M3','个','690001',100,0,1),(2,5,'1.5.2','可乐','500ml','瓶','690002',10,0,1),"
             "(3,5,'1.5.3','雪碧','500ml','瓶','690003',5,0,2),(4,11,'11.4','十一货','','个','690004',0,0,1),"
             "(6,12,'12.6','藏货','','个','690006',0,0,1)");
    }
    // Opens the dialog for a new product, with l_ModelID "0". The class name stays 饮料 even when
    // another classId is passed.
    static void newProduct(TfrmAddGuige &d, const QString &classId = "5", const QString &number = "1.5.")
    {
        d.l_IFNEW = true;
        d.l_ModelID = "0";
        d.l_ClassID = classId;
        d.l_ClassName = "饮料";
        d.l_ClassNumber = number;
        d.show();
        processEvents();
    }
    // Opens product id for editing, always in class 5 (1.5.).
    static void editProduct(TfrmAddGuige &d, int id)
    {
        d.l_IFNEW = false;
        d.l_ModelID = QString::number(id);
        d.l_ClassID = "5";
        d.l_ClassName = "饮料";
        d.l_ClassNumber = "1.5.";
        d.show();
        processEvents();
    }
};

TEST_F(ProductTest, Units)
{
    exec("insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FCPUnit,FHide,FIndex) values(1,1,'1.1','纸','箱',0,1)");
    TfrmUnitGL w;
    w.show();
    processEvents();
    // Counts are taken relative to this, since the list may already hold units from the fixture.
    const int before = w.lbUNITS->count();
    // The padded name is stored as 箱 (see the count below), while the box keeps its padding.
    w.edNAME->setText(" 箱 ");
    w.sbADDClick();
    EXPECT_EQ(value("select count(*) from cqunit where FName='箱'"), "1");
    EXPECT_EQ(w.lbUNITS->count(), before + 1);
    EXPECT_EQ(w.edNAME->text(), " 箱 ") << "the name box keeps its text";
    // Same name again: refused as a duplicate.
    w.edNAME->setText("箱");
    w.sbADDClick();
    EXPECT_EQ(ui.lastText(), "计量单位已存在！");
    // A name of spaces only counts as empty.
    w.edNAME->setText("  ");
    w.sbADDClick();
    EXPECT_EQ(ui.lastText(), "必须录入计量单位名称！");

    // "删除" without a selection does nothing; with one: a notice naming it, then the delete.
    ui.clear();
    // With no selection, delete shows nothing, so ui.count() stays 0.
    w.lbUNITS->clearSelection();
    w.sbDELETEClick();
    EXPECT_EQ(ui.count(), 0);
    // Deleting a unit leaves product 1's FCPUnit at 箱 and writes nothing to piOperation.
    w.lbUNITS->findItems("箱", Qt::MatchExactly).first()->setSelected(true);
    w.sbDELETEClick();
    EXPECT_EQ(ui.lastText(), "箱");
    EXPECT_EQ(value("select count(*) from cqunit where FName='箱'"), "0");
    EXPECT_EQ(w.lbUNITS->count(), before);
    EXPECT_EQ(value("select FCPUnit from cqproduct where FModelID=1"), "箱");
    EXPECT_EQ(value("select count(*) from piOperation"), "0") << "no log rows";
}

TEST_F(ProductTest, NewProductChecksAndStorage)
{
    seedProducts();
    // With the lowest-price control off, the dialog shows the hint checked below.
    gSysParas.set(SysPara::CON_LOWESTPRICE, "0");
    TfrmAddGuige d;
    newProduct(d);
    EXPECT_EQ(d.windowTitle(), "新增商品【分类:饮料】");
    EXPECT_EQ(d.edStockQty->text(), "0.00");
    EXPECT_TRUE(d.edINIStockQty->isEnabled());
    EXPECT_EQ(d.height(), TfrmAddGuige::kShortHeight);
    EXPECT_EQ(d.lblLowestPrice->text(), "提示:可到系统设置中启用最低售价控制");
    // Each row should fail one check. Row 4 repeats product 2's name and spec 可乐/500ml, and row 5
    // reuses product 2's barcode 690002.
    struct Case {
        QString name, spec, unit, retail, barcode, code, message;
    };
    const QList<Case> cases = {
        {"", "", "瓶", "", "", "", "【商品名称】和 【规格】必须录入一个！"},
        {"可乐", "500ml", "", "", "", "", "必须输入【计量单位】！"},
        {"可乐", "500ml", "瓶", "abc", "", "", "【零售价】输入错误！"},
        {"可乐", "500ml", "瓶", "", "", "", "【商品名称+规格】已经使用，系统不允许有重复的商品名称+型号规格存在，请重新输入！"},
        {"可乐", "1L", "瓶", "", "690002", "", "【条形码】已经使用，系统不允许有重复的条形码存在，请重新输入！"},
    };
    // One dialog is reused. Each case overwrites all six boxes, so nothing carries over from the
    // case before, and l_IFOK must stay false after each refused save.
    for (const Case &c : cases) {
        d.edname->setText(c.name);
        d.edXHGG->setText(c.spec);
        d.edUnit->setEditText(c.unit);
        d.edRetailPrice->setText(c.retail);
        d.edtiaoma->setText(c.barcode);
        d.edBianma->setText(c.code);
        ui.clear();
        d.btnSaveClick();
        EXPECT_EQ(ui.lastText(), c.message);
        EXPECT_FALSE(d.l_IFOK);
    }
    // The boxes still hold the last case (可乐, 瓶, empty retail), so only the spec, a new barcode
    // and a code are set. Typing 10 in the stock box copies it into the initial stock box.
    d.edXHGG->setText("1L");
    d.edtiaoma->setText("6901234567890");
    d.edBianma->setText("P001");
    d.edStockQty->setText("10");
    EXPECT_EQ(d.edINIStockQty->text(), "10");
    d.btnSaveClick();
    ASSERT_TRUE(d.l_IFOK) << ui.lastText().toStdString();
    // FCPNumber is the class number 1.5. followed by the new ID. The empty prices are stored as 0.
    // FIndex is 3 because class 5 already holds products with FIndex 1 and 2.
    EXPECT_EQ(value("select FCPName||'|'||FCPXHGG||'|'||FCPUnit||'|'||FCPNumber||'|'||FClassID||'|'||FRetailPrice||'|'||"
                    "FWholesalePrice||'|'||FInPrice||'|'||FCBPrice||'|'||FStockQty||'|'||FINIStockQty||'|'||FHide||'|'||FIndex "
                    "from cqproduct where FModelID=" + d.l_ModelID),
              "可乐|1L|瓶|1.5." + d.l_ModelID + "|5|0|0|0|0|10|10|0|3");
    // One log row: the window title with -新增, and name-spec as the memo.
    EXPECT_EQ(value("select FOperation||'|'||FMemo from piOperation"), "新增商品【分类:饮料】-新增|可乐-1L");

    // The code is unique too; name A with spec B-C clashes with A-B and C.
    exec("insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FCPXHGG,FHide,FIndex) values(70,5,'1.5.70','A','B-C',0,9)");
    // Name A-B with spec C against the stored A with B-C: both join to A-B-C, so the name+spec
    // check refuses it.
    TfrmAddGuige e;
    newProduct(e);
    e.edname->setText("A-B");
    e.edXHGG->setText("C");
    e.edUnit->setEditText("瓶");
    e.btnSaveClick();
    EXPECT_EQ(ui.lastText(), "【商品名称+规格】已经使用，系统不允许有重复的商品名称+型号规格存在，请重新输入！");
    // With the spec cleared the name is new, but code P001 was taken by the first save, so the
    // code check fires.
    e.edname->setText("芬达");
    e.edXHGG->setText("");
    e.edBianma->setText("P001");
    e.btnSaveClick();
    EXPECT_EQ(ui.lastText(), "【商品编码】已经使用，系统不允许有重复的商品编码存在，请重新输入！");
}

TEST_F(ProductTest, AnEditMovesTheStockByTheDifferenceTyped)
{
    seedProducts();
    exec("update cqproduct set FINIStockQty=4 where FModelID=2");
    {
        TfrmAddGuige d;
        editProduct(d, 2);
        EXPECT_EQ(d.windowTitle(), "编辑商品【分类:饮料】");
        // The box shows the stock as read when the dialog opened.
        EXPECT_EQ(d.edStockQty->text(), "10");
        EXPECT_TRUE(d.edStockQty->isEnabled());
        EXPECT_FALSE(d.edINIStockQty->isEnabled());
        // The stock changes to 7 after opening while the box still says 10. The typed difference
        // is 0, so the save leaves 7, and FINIStockQty stays 4 (checked below).
        exec("update cqproduct set FStockQty=7 where FModelID=2");   // an audit meanwhile
        d.edRetailPrice->setText("3.5");
        d.btnSaveClick();
        ASSERT_TRUE(d.l_IFOK);
    }
    EXPECT_EQ(value("select FStockQty||'|'||FINIStockQty||'|'||FRetailPrice from cqproduct where FModelID=2"), "7|4|3.5");
    {
        // Opened at 10, changed to 7 meanwhile, typed 12: the +2 difference lands on 7, giving 9,
        // and moves the initial stock from 4 to 6.
        exec("update cqproduct set FStockQty=10 where FModelID=2");
        TfrmAddGuige d;
        editProduct(d, 2);
        exec("update cqproduct set FStockQty=7 where FModelID=2");
        d.edStockQty->setText("12");
        d.btnSaveClick();
        ASSERT_TRUE(d.l_IFOK);
    }
    EXPECT_EQ(value("select FStockQty||'|'||FINIStockQty from cqproduct where FModelID=2"), "9|6");

    // Anyone else: both stock boxes locked, never written.
    gIfAdmin = "0";
    // Not an administrator: the typed 100 is ignored (stock stays 9|6), while other fields such as
    // FLinkProperty1 are still saved.
    TfrmAddGuige d;
    editProduct(d, 2);
    EXPECT_FALSE(d.edStockQty->isEnabled());
    EXPECT_FALSE(d.edINIStockQty->isEnabled());
    d.edStockQty->setText("100");
    d.edLinkProperty[0]->setText("红色");
    d.btnSaveClick();
    ASSERT_TRUE(d.l_IFOK);
    EXPECT_EQ(value("select FStockQty||'|'||FINIStockQty||'|'||FLinkProperty1 from cqproduct where FModelID=2"), "9|6|红色");
    // The unit management is for administrators.
    ui.clear();
    TfrmAddGuige e;
    editProduct(e, 2);
    // A non-administrator gets the no-permission box from unit management.
    e.sbunitmanagementClick();
    EXPECT_EQ(ui.lastText(), msg::kNoPermission);
}

TEST_F(ProductTest, PhotoAndExpansion)
{
    seedProducts();
    {
        TfrmAddGuige d;
        newProduct(d);
        // An unsaved product cannot take a photo, and no file dialog is requested.
        d.sbaddphotoClick();
        EXPECT_EQ(ui.lastText(), "必须在编辑状态下才能添加图片，请先保存！");
        EXPECT_TRUE(ui.fileRequests().isEmpty()) << "no file dialog";
    }
    {
        TfrmAddGuige d;
        editProduct(d, 2);
        EXPECT_FALSE(d.hasPhoto());
        // 104448 bytes is 102 × 1024 and is refused. 102400 is exactly 100 × 1024 and is accepted,
        // so the limit is 100K inclusive.
        ui.answerFile(jpegOfSize(104448));
        d.sbaddphotoClick();
        EXPECT_EQ(ui.lastText(), "超过文件大小限制！文件大小须在100K以内！");
        ui.answerFile(jpegOfSize(102400));
        d.sbaddphotoClick();
        EXPECT_EQ(ui.lastText(), "添加商品图片成功。");
        EXPECT_TRUE(d.hasPhoto());
        // The toggle keeps its height in setting.ini.
        d.sbmore2Click();
        EXPECT_EQ(d.height(), TfrmAddGuige::kTallHeight);
        EXPECT_EQ(ReadSetting("FORMSHOW", "PRODUCTEXPAND"), "2");
    }
    // A fresh dialog after the first one is destroyed: the photo is read back, its temporary file
    // under images/ is removed once shown, and the saved height is used.
    TfrmAddGuige again;
    editProduct(again, 2);
    EXPECT_TRUE(again.hasPhoto()) << "shown again on reopening";
    EXPECT_FALSE(QFile::exists(exePath() + "images/商品图片-2.jpg")) << "the downloaded file is deleted once shown";
    EXPECT_EQ(again.height(), TfrmAddGuige::kTallHeight);
    // After the confirmation text, the photo is gone and FCPPHOTO is SQL NULL rather than empty.
    again.sbclearphotoClick();
    EXPECT_EQ(ui.lastText(), "确定要清除商品图片吗？");
    EXPECT_FALSE(again.hasPhoto());
    EXPECT_EQ(value("select quote(FCPPHOTO) from cqproduct where FModelID=2"), "NULL");
}

TEST_F(ProductTest, ListAndTickedDelete)
{
    seedProducts();
    // An order line now refers to product 2, so product 2 counts as in use.
    exec("insert into cqOrderBillEntry(FInterID,FEntryID,FModelID) values(1,1,2)");
    TfrmProduct w;
    w.show();
    processEvents();
    ASSERT_GT(w.tvclass->topLevelItemCount(), 0);
    EXPECT_EQ(w.tvclass->currentItem(), w.tvclass->topLevelItem(0));
    // Class 1 lists its own products and those of subclass 1.5., and leaves out class 11., whose
    // number also starts with 1.
    EXPECT_EQ(column(w.GR(), "FCPName"), (QStringList{"螺丝", "可乐", "雪碧"})) << "1.5. but not 11.";
    // Rows 0–2 are 螺丝, 可乐 and 雪碧. One used product stops the whole batch: a single message, no
    // confirmation, and all 5 products stay.
    tick(w.GR(), w.GRDV(), {0, 1, 2});
    ui.clear();
    w.sbDeleteMembersClick();
    EXPECT_EQ(ui.texts(), QStringList{"商品【可乐-500ml】已经被使用，无法进行删除操作！"});
    EXPECT_EQ(value("select count(*) from cqproduct"), "5");
    // Ticking row 1 again clears it, leaving rows 0 and 2. After confirming, products 1 and 3 go,
    // leaving 2, 4 and 6.
    tick(w.GR(), w.GRDV(), {1});
    ui.clear();
    w.sbDeleteMembersClick();
    EXPECT_EQ(ui.texts(), (QStringList{"您确定要批量删除选中的商品资料吗？", "成功删除了选择的商品。"}));
    EXPECT_EQ(value("select group_concat(FModelID) from cqproduct"), "2,4,6");
    EXPECT_EQ(column(w.GR(), "FCPName"), QStringList{"可乐"});

    // The ticked rows print as kind 1000.
    tick(w.GR(), w.GRDV(), {0});
    int kind = 0;
    QString sql;
    {
        // Answers the modal print-select dialog with 0 after copying its kind and data SQL.
        ModalScript script([&](QDialog *d) {
            kind = static_cast<Tfrmbillprintselect *>(d)->l_GongnengID;
            sql = static_cast<Tfrmbillprintselect *>(d)->l_DATASQL;
            return 0;
        });
        w.PrintClick();
    }
    EXPECT_EQ(kind, 1000);
    EXPECT_EQ(sql, " select * from cqproduct where FModelID in(2)");

    // A class with products is kept; the search ignores the class.
    w.tvclass->expandAll();
    // MatchRecursive finds the nested class, and value(0) gives null if nothing matches.
    w.tvclass->setCurrentItem(w.tvclass->findItems("饮料", Qt::MatchExactly | Qt::MatchRecursive).value(0));
    ui.clear();
    w.sbdeleteClick();
    EXPECT_EQ(ui.lastText(), "分类【饮料】下存在商品资料，不能删除该分类！");
    // The search matches product 4 in class 11 although 饮料 is still the current class.
    w.edcs->setEditText("十一");
    w.sbsearchClick();
    EXPECT_EQ(column(w.GR(), "FCPName"), QStringList{"十一货"});
}

TEST_F(ProductTest, PickerPostsProductsToItsDocument)
{
    seedProducts();
    StubDocument doc;
    // The QPointer turns null if the picker deletes itself, so the later checks stay valid whether
    // it is hidden or deleted.
    QPointer<TfrmProductSelect> p = new TfrmProductSelect(&doc);
    // The document that receives the add-product events.
    p->l_BILLHANDLE = &doc;
    p->show();
    processEvents();
    EXPECT_EQ(p->tvclass->currentItem(), p->tvclass->topLevelItem(0)) << "PRODUCTSELECTED 0: the top class";
    ASSERT_EQ(column(p->GR(), "FCPName"), (QStringList{"螺丝", "可乐", "雪碧"}));
    // The hidden class 12 is not in the tree.
    EXPECT_TRUE(p->tvclass->findItems("隐藏类", Qt::MatchExactly).isEmpty());

    // Two double-clicks: two events, in order, the picker stays open.
    for (int rec : {1, 0}) {
        // Row 1 is 可乐 (ID 2) and row 0 is 螺丝 (ID 1), hence {2, 1}.
        p->GR()->SetRecNo(rec);
        emit p->GRDV()->ContentCellDblClick("FCPName");
    }
    // The events are posted, so they reach doc only here.
    processEvents();
    EXPECT_EQ(doc.added, (QList<qint64>{2, 1}));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isVisible());

    // "批量选择" with no tick: it stays, silently.
    ui.clear();
    // No tick: no box, and the picker stays visible.
    p->spbatchselectClick();
    EXPECT_TRUE(p && p->isVisible());
    EXPECT_EQ(ui.count(), 0);
    // Three ticked rows: three events in row order, and it closes.
    doc.added.clear();
    // Ticked in the order 2, 0, 1, yet the events follow row order, giving IDs 1, 2, 3.
    tick(p->GR(), p->GRDV(), {2, 0, 1});
    p->spbatchselectClick();
    processEvents();
    EXPECT_EQ(doc.added, (QList<qint64>{1, 2, 3}));
    EXPECT_TRUE(!p || !p->isVisible());
}

TEST_F(ProductTest, PickerPreselection)
{
    StubDocument doc;
    {
        // One class only: nothing selected, the viewer empty.
        QPointer<TfrmProductSelect> p = new TfrmProductSelect(&doc);
        // Before seeding there is one class: nothing is current and the viewer is not running.
        p->show();
        processEvents();
        EXPECT_EQ(p->tvclass->currentItem(), nullptr);
        EXPECT_FALSE(p->GRDV()->Running());
        p->close();
    }
    seedProducts();
    struct Case {
        QString setting;
        int selClass;
        QString selected;   // empty: none
    };
    // Setting 0 falls back to l_SelClassID 5 (饮料). 11 selects that class. The hidden 12, the
    // missing 99 and the non-numeric x select nothing.
    const QList<Case> cases = {{"0", 5, "饮料"}, {"11", 0, "十一类"}, {"12", 0, ""}, {"99", 0, ""}, {"x", 0, ""}};
    for (const Case &c : cases) {
        WriteSetting("MATERIALSELECTED", "PRODUCTSELECTED", c.setting);
        QPointer<TfrmProductSelect> p = new TfrmProductSelect(&doc);
        p->l_SelClassID = c.selClass;
        p->show();
        processEvents();
        QTreeWidgetItem *cur = p->tvclass->currentItem();
        // A null current item compares as an empty string.
        EXPECT_EQ(cur ? cur->text(0) : QString(), c.selected) << c.setting.toStdString();
        p->close();
    }
    // A search text runs at once, with no class selected.
    QPointer<TfrmProductSelect> p = new TfrmProductSelect(&doc);
    // Both words must match: 可乐 has 500ml and 可, while 雪碧 has 500ml but no 可.
    p->l_SQLSTR = "500ml 可";
    p->show();
    processEvents();
    EXPECT_EQ(column(p->GR(), "FCPName"), QStringList{"可乐"});
    p->close();
}

// Pixels of the picture's colour (the test photos are plain red).
int redPixels(QWidget *w)
{
    // grab() renders the widget. A pixel counts when red > 200 and green and blue are < 80, and
    // each comparison result adds 0 or 1.
    const QImage img = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            n += qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80;
        }
    return n;
}

// Gives the company fields of a cached template a value of its own.
void setTemplateCompanyName(const QString &path, const QString &name)
{
    // Reads the template JSON, sets value on every parameter named 打印公司名称, then truncates and
    // rewrites the file. A failed open ends the function through ASSERT_TRUE.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    QJsonArray params = doc.value("parameters").toArray();
    for (int i = 0; i < params.size(); ++i) {
        QJsonObject p = params.at(i).toObject();
        if (p.value("name").toString() == "打印公司名称")
            p.insert("value", name);
        params[i] = p;
    }
    doc.insert("parameters", params);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(doc).toJson());
}

TEST_F(ProductTest, PhotoBrowserFromTheProductList)
{
    seedProducts();
    QString hint;
    {
        const ::tavrin::test::FixtureCalls own;
        // Stores a 3000-byte photo for product 2. hint carries the reason if the upload fails.
        ASSERT_TRUE(DATASRV_UploadProductPhoto(jpegOfSize(3000), "2", "可乐.jpg", hint)) << hint.toStdString();
    }
    TfrmProduct list;
    list.show();
    processEvents();
    // Set after the list opens, with no rights, to show that the photo entry needs none.
    ordinaryUserWith({});   // the entry asks for no right
    // Cleared only inside the photo dialog, so the final check fails if the action never opened
    // it.
    QString problem = "not opened";
    {
        ModalScript script([&](QDialog *d) {
            auto *w = qobject_cast<TfrmProductPhoto *>(d);
            // Any other modal dialog is answered 0 and skipped.
            if (!w)
                return 0;
            problem.clear();
            // A size large enough for the photo rows to be drawn.
            w->resize(1000, 600);
            processEvents();
            // The top class lists its products with and without a photo.
            EXPECT_EQ(column(w->GR(), "FCPName"), (QStringList{"螺丝", "可乐", "雪碧"}));
            EXPECT_EQ(w->sbsearch->text(), "查询");
            // The report keeps the template's own company fields.
            setTemplateCompanyName(w->TemplatePath(), "模板公司");
            w->edcs->setEditText("雪碧");
            w->sbsearchClick();
            processEvents();
            EXPECT_EQ(column(w->GR(), "FCPName"), QStringList{"雪碧"});
            EXPECT_EQ(w->GR()->ParameterByName("打印公司名称").AsString(), "模板公司");
            // 雪碧 has no photo, so no red pixel is drawn.
            EXPECT_EQ(redPixels(w->GRDV()), 0) << "no photo, no picture";
            // Enter in the search box searches (typed keys arrive at the combo).
            w->edcs->setEditText("500ml 可");
            // Return is sent to the combo itself, where typed keys arrive.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(w->edcs, &enter);
            processEvents();
            EXPECT_EQ(column(w->GR(), "FCPName"), QStringList{"可乐"});
            // Drawn in its row large enough to recognise the product (at least 60 x 45 pixels).
            EXPECT_GT(redPixels(w->GRDV()), 60 * 45) << "the uploaded picture is drawn in its row";
            w->close();
            return 0;
        });
        // Opens the photo dialog modally, and the script above runs inside it.
        list.NPhotos->trigger();
    }
    EXPECT_EQ(problem, QString());
}

TEST_F(ProductTest, AClosedReceiverGetsNothing)
{
    auto *doc = new StubDocument;
    QPointer<QWidget> receiver = doc;
    // A live receiver accepts the post. After the delete the QPointer is null, and the second post
    // reports false.
    EXPECT_TRUE(PostAddProduct(receiver, 5));
    delete doc;
    processEvents();
    EXPECT_FALSE(PostAddProduct(receiver, 6));
    // Fixes the registered type at 3026, above QEvent::User (1000).
    EXPECT_EQ(TAddProductEvent::eventType(), QEvent::Type(3026));
}

} // namespace
