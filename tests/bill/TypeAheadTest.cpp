// The type-ahead lists, the merchant box and its choice, and the entry grid's keys and row
// commands, driven on the test host as a user types.
#include "BillFixture.h"
#include "support/FixtureCalls.h"

#include "common/Messages.h"
#include "common/bill/BillLinesModel.h"
#include "common/bill/TypeAheadRows.h"
#include "common/ui/bill/CustomerBox.h"
#include "common/ui/bill/TypeAheadList.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include "support/Keys.h"

#include <QApplication>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class TypeAheadTest : public BillTest {
protected:
    void SetUp() override
    {
        BillTest::SetUp();
        // Listed by pinyin: 安知素 (code holds ZS), 张三 (initials ZS), 赵小六; the suppliers 周盛
        // (initials ZS) and 钱七; a hidden customer.
        exec(QStringLiteral(
            "insert into picuslink(FItemID,FParentID,FCSNumber,FCSBianma,FCSName,FCSNAME_JIANPIN,FCSNAME_QUANPIN,"
            "FCSAddress,FCSPhone,FCSFax,FCSLinker,FCSSMSNUMBER,FCSYeWuYuan,FCSType,FCQIANKUAN,FSQIANKUAN,"
            "FCSDENGJIID,FHide) values"
            "(11,1,'1.11','A-ZS-1','安知素','AZS','anzhisu','','','','','','','客户',0,0,null,0),"
            "(12,1,'1.12','C01','张三','ZS','zhangsan','北京路1号','0571-1','0571-2','小张','13900000001','李业务',"
            "'客户',120.5,0,1,0),"
            "(13,1,'1.13','C02','赵小六','ZXL','zhaoxiaoliu','','','','','','','客户',0,0,null,0),"
            "(21,1,'1.21','S01','周盛','ZS','zhousheng','工业园','','','','','','供应商',0,88,null,0),"
            "(22,1,'1.22','S02','钱七','QQ','qianqi','','','','','','','供应商',0,0,null,0),"
            "(31,1,'1.31','H01','隐藏客户','YC','yincang','','','','','','','客户',0,0,null,1)\r\n"
            "insert or replace into piCSDENGJI(FItemID,FDJNAME,FDJZHEKOULV) values(1,'金卡','95')\r\n"
            "update cqproduct set FCPNAME_JIANPIN='LS' where FModelID=1\r\n"
            "update cqproduct set FCPNAME_JIANPIN='LM' where FModelID=2\r\n"
            "update cqproduct set FCPNAME_JIANPIN='DP' where FModelID in (3,4)\r\n"
            "update cqproduct set FCPNAME_JIANPIN='BS' where FModelID=5"));
        gSysParas.set(SysPara::CON_CUSTOMER_TYPE, QStringLiteral("1"));
        gSysParas.set(SysPara::IFJIFENGUANLI, QStringLiteral("0"));
        gSysParas.set(SysPara::USECP_PYM, QStringLiteral("1"));
        gSysParas.set(SysPara::ENTERTOCOLUMN, QStringLiteral("拼音码列"));
        gSysParas.set(SysPara::CON_AFTER_QTY_NEWLINE, QStringLiteral("1"));
    }

    QStringList listedNames(const TypeAheadList *list) const
    {
        QStringList names;
        for (int r = 0; r < list->rows().rowCount(); ++r)
            names << list->rows().text(r, 3);
        return names;
    }

    // Types into the merchant box as a user does (the box has the focus).
    void typeIntoBox(const QString &text)
    {
        host->activateWindow();
        ASSERT_TRUE(TAVRIN_WAIT(host->isActiveWindow()));
        host->edcs->setFocus();
        ASSERT_TRUE(TAVRIN_WAIT(host->edcs->hasFocus()));
        host->edcs->clear();
        keyClicks(host->edcs, text);
    }

    // Types a name into the box and leaves it for the memo box.
    void leaveBoxWith(const QString &text)
    {
        typeIntoBox(text);
        host->edmemo->setFocus();
        processEvents();
    }

    void giveRight(int code)
    {
        exec(QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(") + gUserID + ","
             + QString::number(code) + ")");
    }

    QModelIndex current() const { return host->grid->currentIndex(); }
};

TEST(TypeAheadRowsTest, LocatesEqualCellsBeforeContainingOnesColumnByColumn)
{
    TypeAheadRows rows(8);
    // FItemID, code, name, phone, address, pinyin, initials
    rows.appendRow({"1", "A-ZS-1", "安知素", "", "", "anzhisu", "AZS"});
    rows.appendRow({"2", "C01", "张三", "", "", "zhangsan", " zs "});
    rows.appendRow({"3", "X", "赵小六", "0571", "zs路", "zhaoxiaoliu", "ZXL"});
    const struct {
        const char *typed;
        int row;
    } cases[] = {
        {"zs", 1},       // equal initials (trimmed, any case) beat codes that contain it
        {" ZS ", 1},     // the typed text is trimmed too
        {"zh", 0},       // nothing equal: the first containing cell, column by column (pinyin)
        {"0571", 2},     // phone
        {"赵小", 2},
        {"x", 2},        // equal code beats containing pinyin of earlier rows
        {"qq", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows.locate(QString::fromUtf8(c.typed)), c.row) << c.typed;
    EXPECT_EQ(rows.text(1, 0), "2");   // column 0 numbers the rows
    EXPECT_EQ(UpperLatin(u"zs张ä"), QStringLiteral("ZS张ä"));
}

TEST_F(TypeAheadTest, TypingSelectsAndEnterResolvesTheListedCustomer)
{
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cache" : "server");
        useCache(cached);
        if (cached) {
            {
                const ::tavrin::test::FixtureCalls own;
                DATASRV_LoadCSCache();
            }
            ASSERT_TRUE(gCSCache && gCSCache->isActive());
        }
        BillGridHost &h = open(103);
        TypeAheadList *list = h.merchant->list();
        // Customers only, hidden ones left out, in pinyin order.
        EXPECT_EQ(listedNames(list), QStringList({"安知素", "张三", "赵小六"}));

        typeIntoBox(QStringLiteral("zs"));
        EXPECT_TRUE(list->isVisible());
        EXPECT_EQ(list->currentText(3), "张三");
        // Down and Up wrap around, the box taking the names.
        keyClick(h.edcs, Qt::Key_Down);
        EXPECT_EQ(h.edcs->text(), "赵小六");
        keyClick(h.edcs, Qt::Key_Down);
        EXPECT_EQ(h.edcs->text(), "安知素");
        keyClick(h.edcs, Qt::Key_Up);
        EXPECT_EQ(h.edcs->text(), "赵小六");
        keyClick(h.edcs, Qt::Key_Up);
        EXPECT_EQ(h.edcs->text(), "张三");

        // No match hides the list.
        keyClicks(h.edcs, QStringLiteral("qqq"));
        EXPECT_FALSE(list->isVisible());

        // Enter with the list showing: the listed name, then the choice, with no question.
        typeIntoBox(QStringLiteral("zs"));
        keyClick(h.edcs, Qt::Key_Return);
        processEvents();
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
        EXPECT_EQ(h.edcs->text(), "张三");
        EXPECT_EQ(h.merchant->merchantId(), "12");
        EXPECT_EQ(CustomerIdOf(h.edcs), "12");
        EXPECT_TRUE(h.edcsaddress->hasFocus());
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(h.edcsaddress->text(), "北京路1号");
        EXPECT_EQ(h.edcsphone->text(), "0571-1");
        EXPECT_EQ(h.edcsfax->text(), "0571-2");
        EXPECT_EQ(h.edcslinker->text(), "小张");
        EXPECT_EQ(h.edSMSNUMBER->text(), "13900000001");
        EXPECT_EQ(h.edyewuyuan->currentText(), "李业务");
        EXPECT_TRUE(h.lCSQK->isVisible());
        EXPECT_EQ(h.lCSQK->text(), "应收账款：￥120.50");
    }
}

TEST_F(TypeAheadTest, ClickingAListRowTakesItsNameAndTheTimerHidesTheList)
{
    BillGridHost &h = open(103);
    typeIntoBox(QStringLiteral("zx"));
    TypeAheadList *list = h.merchant->list();
    ASSERT_TRUE(list->isVisible());
    const QRect r = list->visualRect(list->listModel()->index(0, 3));
    mouseClick(list->viewport(), r.center());
    EXPECT_EQ(h.edcs->text(), "安知素");
    EXPECT_TRUE(h.edcs->hasFocus());
    EXPECT_FALSE(list->isVisible());

    // The list follows the focus: away from the box, the timer hides it.
    typeIntoBox(QStringLiteral("zs"));
    ASSERT_TRUE(list->isVisible());
    h.grid->setFocus();
    EXPECT_TRUE(TAVRIN_WAIT(!list->isVisible()));
}

TEST_F(TypeAheadTest, LeavingTheBoxResolvesCodesAndHandlesUnknownNames)
{
    BillGridHost &h = open(103);
    // A customer's code resolves the customer and fills the contact boxes.
    leaveBoxWith(QStringLiteral("C01"));
    EXPECT_EQ(h.merchant->merchantId(), "12");
    EXPECT_EQ(h.edcsaddress->text(), "北京路1号");

    // Unknown name without 100311: the refusal, box empty, id "0".
    gIfAdmin = QStringLiteral("0");
    leaveBoxWith(QStringLiteral("新客户'甲"));
    EXPECT_EQ(ui.texts(), QStringList{"此客户资料不存在，请先在资料库中添加！"});
    EXPECT_EQ(ui.last().icon, ui::Icon::Critical);
    EXPECT_EQ(h.edcs->text(), "");
    EXPECT_EQ(h.merchant->merchantId(), "0");

    // With it: No empties the box and drops the earlier choice.
    giveRight(100311);
    leaveBoxWith(QStringLiteral("张三"));
    ASSERT_EQ(h.merchant->merchantId(), "12");
    ui.answer(ui::No);
    leaveBoxWith(QStringLiteral("新客户甲"));
    EXPECT_EQ(ui.lastText(), "此客户资料不存在，是否马上添加到资料库中？");
    EXPECT_EQ(h.edcs->text(), "");
    EXPECT_EQ(h.merchant->merchantId(), "0");

    // Yes adds a customer of class 1 with the header's address.
    h.edcsaddress->setText(QStringLiteral("新村5号"));
    ui.answer(ui::Yes);
    leaveBoxWith(QStringLiteral("新客户'甲"));
    const QString id = h.merchant->merchantId();
    ASSERT_NE(id, "0");
    QString row;
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(DATASRV_GetValue(QStringLiteral("select FCSType||'/'||FParentID||'/'||FCSAddress from picuslink "
                                                    "where FItemID=") + id, row));
    }
    EXPECT_EQ(row, "客户/1/新村5号");
    EXPECT_EQ(h.edcs->text(), "新客户'甲");
    // Leaving again finds the new customer by its name.
    leaveBoxWith(QStringLiteral("新客户'甲"));
    EXPECT_EQ(h.merchant->merchantId(), id);
}

TEST_F(TypeAheadTest, AFailedLookUpKeepsTheNameAndNeverOffersTheQuickAdd)
{
    BillGridHost &h = open(103);
    leaveBoxWith(QStringLiteral("张三"));
    ASSERT_TRUE(h.lCSQK->isVisible());
    alterSchema(QStringLiteral("alter table picuslink rename to picuslink_gone"));
    ui.answer(ui::Yes);   // would add a merchant, were the question asked
    leaveBoxWith(QStringLiteral("张三"));
    EXPECT_EQ(ui.texts(), QStringList{msg::kReadFailed});
    EXPECT_EQ(h.edcs->text(), "张三");
    EXPECT_EQ(h.merchant->merchantId(), "12") << "the name chosen before keeps its merchant";
    ui.clear();
    leaveBoxWith(QStringLiteral("李四"));
    EXPECT_EQ(ui.texts(), QStringList{msg::kReadFailed});
    EXPECT_EQ(h.edcs->text(), "李四");
    EXPECT_EQ(h.merchant->merchantId(), "0") << "another name is no proof of any merchant";
    // A balance that cannot be read shows no figure.
    EXPECT_FALSE(h.lCSQK->isVisible());
    h.merchant->setMerchant(QStringLiteral("12"), QStringLiteral("张三"));
    {
        const ::tavrin::test::FixtureCalls own;
        h.merchant->refreshBalance();
    }
    EXPECT_FALSE(h.lCSQK->isVisible());
    alterSchema(QStringLiteral("alter table picuslink_gone rename to picuslink"));
}

TEST_F(TypeAheadTest, TheGradeRateAppliesWithMemberManagementOnly)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        gSysParas.set(SysPara::IFJIFENGUANLI, on ? QStringLiteral("1") : QStringLiteral("0"));
        BillGridHost &h = open(103);
        type(0, "FBIANMA", QStringLiteral("P001"));
        type(0, "FQTY", QStringLiteral("8"));   // 100.00
        ASSERT_EQ(h.totals->edhjje->text(), "100.00");
        leaveBoxWith(QStringLiteral("张三"));
        EXPECT_EQ(h.totals->edtitlezhekoulv->text().toDouble(), on ? 95.0 : 100.0);
        EXPECT_EQ(h.LHUIYUANTYPE->isVisible(), on);
        EXPECT_EQ(h.LHUIYUANTYPE->text(), on ? "[金卡]" : "");
        EXPECT_EQ(h.totals->edysje->text(), on ? "95.00" : "100.00");
        EXPECT_EQ(h.cell(0, "FZHEKOUAMOUNT").toDouble(), on ? 5.0 : 0.0);
    }
}

TEST_F(TypeAheadTest, TheSupplierPolicyListsSuppliersWithTheirPayable)
{
    BillGridHost &h = open(112);
    EXPECT_EQ(listedNames(h.merchant->list()), QStringList({"钱七", "周盛"}));
    typeIntoBox(QStringLiteral("zs"));
    EXPECT_EQ(h.merchant->list()->currentText(3), "周盛");
    keyClick(h.edcs, Qt::Key_Return);
    processEvents();
    EXPECT_TRUE(h.edmemo->hasFocus());
    EXPECT_EQ(h.merchant->merchantId(), "21");
    EXPECT_EQ(h.lCSQK->text(), "应付账款：￥88.00");
    EXPECT_EQ(h.edcsaddress->text(), "工业园");

    ui.answer(ui::No);
    leaveBoxWith(QStringLiteral("无名供方"));
    EXPECT_EQ(ui.lastText(), "此供方资料不存在，是否马上添加到资料库中？");

    // With CON_CUSTOMER_TYPE "0" every merchant is listed.
    gSysParas.set(SysPara::CON_CUSTOMER_TYPE, QStringLiteral("0"));
    {
        const ::tavrin::test::FixtureCalls own;
        h.merchant->fill();
    }
    EXPECT_EQ(h.merchant->list()->rows().rowCount(), 5);
}

// The picker is modal: while it shows, the document window is not active, and it becomes active
// again only after the picker has closed. The pick is taken up at once all the same (customer and
// supplier box alike), and the focus arriving later does not choose it a second time.
TEST_F(TypeAheadTest, APickIsTakenUpAtOnceThoughTheWindowIsNotActiveYet)
{
    const struct {
        int kind;
        const char *picked;
        const char *id;
        const char *address;
    } cases[] = {{103, "张三", "12", "北京路1号"}, {112, "周盛", "21", "工业园"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        BillGridHost &h = open(c.kind);
        QString searched;
        QWidget picker;   // stands in for the modal picker: the active window while it runs
        TMerchantBox::setPicker([&](QWidget *, const QString &text) {
            searched = text;
            picker.show();
            picker.activateWindow();
            EXPECT_TRUE(TAVRIN_WAIT(picker.isActiveWindow()));
            return QString::fromUtf8(c.picked);
        });
        typeIntoBox(QStringLiteral(" 张 "));
        int choices = 0;
        QObject::connect(h.merchant, &TMerchantBox::chosen, &picker, [&choices] { ++choices; });
        mouseDClick(h.L2);
        processEvents();
        EXPECT_EQ(searched, "张");
        EXPECT_EQ(h.edcs->text(), QString::fromUtf8(c.picked));
        EXPECT_EQ(h.merchant->merchantId(), c.id);
        EXPECT_EQ(h.edcsaddress->text(), QString::fromUtf8(c.address));
        EXPECT_EQ(choices, 1);

        // The window comes back with the focus past the box: no second choice.
        picker.hide();
        h.activateWindow();
        ASSERT_TRUE(TAVRIN_WAIT(h.isActiveWindow()));
        processEvents();
        EXPECT_FALSE(h.edcs->hasFocus());
        EXPECT_EQ(choices, 1);
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();

        // In view state nothing opens.
        searched.clear();
        h.setEditState(false);
        mouseDClick(h.edcs);
        EXPECT_TRUE(searched.isEmpty());
        TMerchantBox::setPicker({});
    }
}

TEST_F(TypeAheadTest, InitialsDownTwiceAndEnterFillTheRowFromTheProductList)
{
    exec(QStringLiteral("update pigridsetting set FSTR2='100' where ffieldname='FDESCRIPTION'"));
    // The proposed price of each product: the retail price on sales, the purchase price on purchases.
    const QHash<qint64, QPair<QString, QString>> prices{
        {1, {"12.50", "8.00"}}, {2, {"3.00", "2.00"}}, {3, {"1.00", "1.00"}}, {4, {"2.00", "2.00"}}, {5, {"30.00", "20.00"}}};
    for (int kind : {103, 112}) {
        SCOPED_TRACE(kind);
        BillGridHost &h = open(kind);
        h.grid->lines()->setCell(0, QStringLiteral("FDESCRIPTION"), QStringLiteral("留着"));
        h.grid->lines()->setCell(0, QStringLiteral("FUNIT"), QStringLiteral("旧"));
        const QModelIndex pinyin = h.grid->lines()->index(0, h.column("FNAME_QUANPIN"));
        h.grid->setFocus();
        h.grid->setCurrentIndex(pinyin);
        h.grid->edit(pinyin);
        processEvents();
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        keyClicks(editor, QStringLiteral("lm"));
        TypeAheadList *list = h.grid->productList();
        ASSERT_TRUE(list->isVisible());
        const int hit = list->currentRowIndex();
        EXPECT_EQ(list->currentText(6), "LM");
        const int chosen = (hit + 2) % list->rows().rowCount();
        keyClick(editor, Qt::Key_Down);
        keyClick(editor, Qt::Key_Down);
        EXPECT_EQ(list->currentRowIndex(), chosen);
        EXPECT_EQ(editor->text(), list->rows().text(chosen, 6));   // the initials are written
        EXPECT_EQ(current().row(), 0);
        keyClick(editor, Qt::Key_Return);
        processEvents();

        const qint64 id = list->rows().text(chosen, 1).toLongLong();
        EXPECT_EQ(h.cell(0, "FNAME"), list->rows().text(chosen, 3));
        EXPECT_EQ(h.grid->lines()->productId(0), id);
        EXPECT_EQ(h.cell(0, "FDESCRIPTION"), "留着");
        EXPECT_NE(h.cell(0, "FUNIT"), "旧");
        EXPECT_EQ(h.cell(0, "FQTY"), "");
        EXPECT_EQ(h.cell(0, "FAMOUNT"), "0.00");
        EXPECT_EQ(h.cell(0, "FPRICE"), kind == 103 ? prices[id].first : prices[id].second);
        EXPECT_EQ(current(), h.grid->lines()->index(0, h.column("FQTY")));
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(h.cell(0, "FROWID"), "1");
    }
}

TEST_F(TypeAheadTest, WithoutPinyinEntryTheColumnIsHiddenAndNoListIsMade)
{
    gSysParas.set(SysPara::USECP_PYM, QStringLiteral("0"));
    BillGridHost &h = open(103);
    EXPECT_TRUE(h.grid->isColumnHidden(h.column("FNAME_QUANPIN")));
    EXPECT_EQ(h.grid->productList(), nullptr);
    // Enter to the next row skips the hidden target to the next shown column.
    h.grid->setCurrentIndex(h.grid->lines()->index(0, h.column("FQUOTEBILLNO")));
    h.grid->enterKey();
    EXPECT_EQ(current(), h.grid->lines()->index(1, h.column("FUNIT")));
}

TEST_F(TypeAheadTest, EnterWalksTheRowsAndAppendsPastTheLast)
{
    BillGridHost &h = open(103, 4);   // three data rows
    BillLinesModel *lines = h.grid->lines();
    const int qty = h.column("FQTY");
    const int last = lines->columnCount() - 1;
    lines->setCell(0, QStringLiteral("FPRICE"), QStringLiteral("8.00"));
    lines->setCell(2, QStringLiteral("FPRICE"), QStringLiteral("8.00"));
    const struct {
        const char *what;
        const char *enterTo;
        int row, column;
        int toRow;
        const char *toField;
    } cases[] = {
        {"quantity with a price jumps", "拼音码列", 0, qty, 1, "FNAME_QUANPIN"},
        {"quantity with price 0 goes right", "拼音码列", 1, qty, 1, "FPRICE"},
        {"never jumps on the last row", "拼音码列", 2, qty, 2, "FPRICE"},
        {"hidden columns are skipped", "拼音码列", 0, h.column("FSTOCKQTY"), 0, "FLINKPROPERTY1"},
        {"last column to the code column", "商品编码列", 0, last, 1, "FBIANMA"},
        {"last shown column to the name column", "商品名称列", 1, h.column("FQUOTEBILLNO"), 2, "FNAME"},
    };
    for (const auto &c : cases) {
        gSysParas.set(SysPara::ENTERTOCOLUMN, QString::fromUtf8(c.enterTo));
        h.grid->setCurrentIndex(lines->index(c.row, c.column));
        h.grid->enterKey();
        EXPECT_EQ(current(), lines->index(c.toRow, h.column(c.toField))) << c.what;
    }
    EXPECT_EQ(lines->rowCount(), 3);
    // Columns dragged into another order are walked as shown: price before quantity.
    QHeaderView *header = h.grid->horizontalHeader();
    header->moveSection(header->visualIndex(h.column("FPRICE")), header->visualIndex(qty));
    h.grid->setCurrentIndex(lines->index(1, h.column("FUNIT")));
    h.grid->enterKey();
    EXPECT_EQ(current(), lines->index(1, h.column("FPRICE")));
    h.grid->enterKey();
    EXPECT_EQ(current(), lines->index(1, qty));
    header->moveSection(header->visualIndex(h.column("FPRICE")), header->visualIndex(qty));

    // Enter in the last column of the last row appends a row, in view state too.
    gSysParas.set(SysPara::ENTERTOCOLUMN, QStringLiteral("拼音码列"));
    h.setEditState(false);
    h.grid->setFocus();
    h.grid->setCurrentIndex(lines->index(2, last));
    keyClick(h.grid, Qt::Key_Return);
    EXPECT_EQ(lines->rowCount(), 4);
    EXPECT_EQ(current(), lines->index(3, h.column("FNAME_QUANPIN")));
    EXPECT_EQ(h.cell(3, "FROWID"), "4");

    // Down on the last row appends one in edit state only, also from an open editor.
    keyClick(h.grid, Qt::Key_Down);
    EXPECT_EQ(lines->rowCount(), 4);
    h.setEditState(true);
    keyClick(h.grid, Qt::Key_Down);
    EXPECT_EQ(lines->rowCount(), 5);
    EXPECT_EQ(current().row(), 4);
    const QModelIndex memo = lines->index(4, h.column("FDESCRIPTION"));
    h.grid->setCurrentIndex(memo);
    h.grid->edit(memo);
    processEvents();
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, h.grid);
    keyClick(editor, Qt::Key_Down);
    processEvents();
    EXPECT_EQ(lines->rowCount(), 6);
    EXPECT_EQ(current().row(), 5);
}

TEST_F(TypeAheadTest, RowCommandsDeleteMoveAndRefuseWithoutTheRight)
{
    BillGridHost &h = open(103, 2);   // one data row
    BillLinesModel *lines = h.grid->lines();
    type(0, "FBIANMA", QStringLiteral("P001"));
    type(0, "FQTY", QStringLiteral("2"));
    h.grid->setCurrentIndex(lines->index(0, h.column("FQTY")));
    h.grid->ndeleterow->trigger();
    EXPECT_EQ(lines->rowCount(), 1);   // the only row is emptied and kept
    EXPECT_EQ(h.cell(0, "FNAME"), "");
    EXPECT_EQ(lines->productId(0), 0);
    EXPECT_EQ(h.totals->edhjje->text(), "0.00");

    h.grid->naddrow->trigger();
    h.grid->naddrow->trigger();
    h.grid->naddrow->trigger();
    ASSERT_EQ(lines->rowCount(), 4);
    for (int r = 0; r < 4; ++r)
        lines->setCell(r, QStringLiteral("FNAME"), QString::number(r + 1));
    // Rows 2 to 3 up: rows 1 to 2 selected, the old row 1 now third.
    h.grid->selectionModel()->select(QItemSelection(lines->index(1, 1), lines->index(2, 3)),
                                     QItemSelectionModel::ClearAndSelect);
    h.grid->nmoveup->trigger();
    EXPECT_EQ(lines->columnTexts(h.column("FNAME")), QStringList({"2", "3", "1", "4"}));
    EXPECT_EQ(lines->columnTexts(h.column("FROWID")), QStringList({"1", "2", "3", "4"}));
    QList<int> rows;
    for (const QModelIndex &i : h.grid->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, QList<int>({0, 1}));
    h.grid->nmoveup->trigger();   // from row 1: nothing
    EXPECT_EQ(lines->columnTexts(h.column("FNAME")), QStringList({"2", "3", "1", "4"}));
    h.grid->nmovedown->trigger();
    EXPECT_EQ(lines->columnTexts(h.column("FNAME")), QStringList({"1", "2", "3", "4"}));

    // Without 110211 each command is refused; in view state nothing happens at all.
    gIfAdmin = QStringLiteral("0");
    for (QAction *a : {h.grid->naddrow, h.grid->ndeleterow, h.grid->nmoveup, h.grid->nmovedown})
        a->trigger();
    EXPECT_EQ(ui.texts(), QStringList(4, msg::kNoPermission));
    h.setEditState(false);
    for (QAction *a : {h.grid->naddrow, h.grid->ndeleterow, h.grid->nmoveup, h.grid->nmovedown})
        a->trigger();
    EXPECT_EQ(ui.count(), 4);
    EXPECT_EQ(lines->rowCount(), 4);
}

} // namespace
