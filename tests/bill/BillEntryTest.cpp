// The entry steps on the real path: the grid over the data set's grid settings, the product
// look-ups (cache and server), adding products by event, barcode and picker, the permission, and
// failed reads.
#include "BillFixture.h"

#include "common/Messages.h"
#include "common/bill/BillLinesModel.h"
#include "common/ui/AddProductEvent.h"
#include "masterdata/uniProductSelect.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The cells a filled row shows for product 1.
void expectProduct1(BillGridHost &h, int row)
{
    EXPECT_EQ(h.grid->lines()->productId(row), 1);
    EXPECT_EQ(h.cell(row, "FTIAOMA"), "6901");
    EXPECT_EQ(h.cell(row, "FNAME"), "螺丝");
    EXPECT_EQ(h.cell(row, "FXHGG"), "M3");
    EXPECT_EQ(h.cell(row, "FUNIT"), "个");
    EXPECT_EQ(h.cell(row, "FLINKPROPERTY1"), "不锈钢");
    EXPECT_EQ(h.cell(row, "FNAME_QUANPIN"), "luosi");
    EXPECT_EQ(h.cell(row, "FSTOCKQTY"), "100");
    EXPECT_EQ(h.cell(row, "FCBPRICE"), "7");
    EXPECT_EQ(h.cell(row, "FPRICE"), "12.50");
}

} // namespace

TEST_F(BillTest, CodeOfOneProductFillsTheRowFromCacheAndServer)
{
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cache" : "server");
        useCache(cached);
        BillGridHost &h = open(103);
        int refreshed = 0;
        QObject::connect(h.grid, &TBillGrid::linesChanged, h.grid, [&refreshed] { ++refreshed; });
        type(0, "FQTY", QStringLiteral("2"));
        ASSERT_TRUE(type(0, "FBIANMA", QStringLiteral(" P001 ")));
        expectProduct1(h, 0);
        EXPECT_EQ(h.cell(0, "FBIANMA"), " P001 ");   // the code keeps what was typed
        EXPECT_EQ(h.cell(0, "FAMOUNT"), "25.00");
        EXPECT_EQ(h.totals->edhjje->text(), "25.00");
        EXPECT_EQ(refreshed, 2);
        processEvents();
        EXPECT_EQ(h.grid->currentIndex().column(), h.column("FQTY"));

        // A code of two products changes nothing but the totals; a cleared code does nothing.
        ASSERT_TRUE(type(1, "FBIANMA", QStringLiteral("DUP")));
        EXPECT_EQ(h.grid->lines()->productId(1), 0);
        EXPECT_EQ(h.cell(1, "FNAME"), "");
        EXPECT_EQ(refreshed, 3);
        type(0, "FBIANMA", QString());
        EXPECT_EQ(refreshed, 3);
        EXPECT_EQ(h.grid->lines()->productId(0), 1);
        EXPECT_EQ(ui.count(), 0);
    }
}

TEST_F(BillTest, NameAndGuigeLookUp)
{
    BillGridHost &h = open(102);
    type(0, "FQTY", QStringLiteral("3"));
    type(0, "FNAME", QStringLiteral("螺母"));   // no model text (规格) yet: no product
    EXPECT_EQ(h.grid->lines()->productId(0), 0);
    EXPECT_EQ(h.cell(0, "FPRICE"), "0.00");
    type(0, "FXHGG", QStringLiteral("M3"));
    EXPECT_EQ(h.grid->lines()->productId(0), 2);
    EXPECT_EQ(h.cell(0, "FBIANMA"), "P002");
    EXPECT_EQ(h.cell(0, "FSTOCKQTY"), "0");   // no stock: "0"
    EXPECT_EQ(h.cell(0, "FPRICE"), "3.00");
    EXPECT_EQ(h.cell(0, "FAMOUNT"), "9.00");
    // An empty model text (规格) and a name that holds a quote.
    type(1, "FNAME", QStringLiteral("扳手"));
    EXPECT_EQ(h.grid->lines()->productId(1), 5);
    type(2, "FNAME", QStringLiteral("O'Brien"));
    EXPECT_EQ(h.grid->lines()->productId(2), 0);
    EXPECT_EQ(ui.count(), 0);
}

TEST_F(BillTest, AFailedLookUpKeepsTheProductAndSaysSo)
{
    BillGridHost &h = open(103);
    ASSERT_TRUE(type(0, "FBIANMA", QStringLiteral("P001")));
    ASSERT_TRUE(type(1, "FNAME", QStringLiteral("扳手")));
    alterSchema(QStringLiteral("alter table cqproduct rename to cqproduct_gone"));
    ui.clear();

    type(0, "FBIANMA", QStringLiteral("P002"));
    type(1, "FNAME", QStringLiteral("螺母"));
    processEvents();
    EXPECT_EQ(h.grid->lines()->productId(0), 1);
    EXPECT_EQ(h.grid->lines()->productId(1), 5);
    EXPECT_EQ(h.cell(0, "FNAME"), "螺丝");
    EXPECT_EQ(ui.texts(), QStringList({msg::kReadFailed, msg::kReadFailed}));

    // An added product whose read fails adds no row.
    ui.clear();
    h.grid->addProductRow(2);
    EXPECT_EQ(h.grid->lines()->lastNamedRow(), 1);
    EXPECT_EQ(ui.lastText(), msg::kReadFailed);
}

TEST_F(BillTest, NumberCellsRefuseTextBeforeAnythingChanges)
{
    BillGridHost &h = open(103);
    type(0, "FBIANMA", QStringLiteral("P001"));
    type(0, "FQTY", QStringLiteral("4"));
    int refreshed = 0;
    QObject::connect(h.grid, &TBillGrid::linesChanged, h.grid, [&refreshed] { ++refreshed; });
    EXPECT_FALSE(type(0, "FQTY", QStringLiteral("abc")));
    processEvents();
    EXPECT_EQ(ui.lastText(), "【数量】输入错误！");
    EXPECT_EQ(h.cell(0, "FQTY"), "4.00");
    EXPECT_EQ(h.cell(0, "FAMOUNT"), "50.00");
    EXPECT_EQ(refreshed, 0);
    EXPECT_EQ(h.grid->currentIndex().column(), h.column("FQTY"));

    // The amount over the quantity gives the price.
    EXPECT_TRUE(type(0, "FAMOUNT", QStringLiteral("100")));
    EXPECT_EQ(h.cell(0, "FPRICE"), "25.00");
    EXPECT_EQ(h.cell(0, "FAMOUNT"), "100.00");
    EXPECT_EQ(h.totals->edhjje->text(), "100.00");
}

TEST_F(BillTest, AddedProductGoesAfterTheLastNamedRow)
{
    gSysParas.set(SysPara::TIAOMAINPUTQTY, QStringLiteral("1"));
    BillGridHost &h = open(103, 4);   // three data rows
    h.grid->lines()->setCell(0, QStringLiteral("FNAME"), QStringLiteral("手写"));
    h.grid->lines()->setCell(2, QStringLiteral("FXHGG"), QStringLiteral("写规格"));
    h.grid->setCurrentIndex(h.grid->lines()->index(1, 1));

    ASSERT_TRUE(PostAddProduct(h.grid->document(), 1));
    ASSERT_TRUE(TAVRIN_WAIT(h.addProductEvents() == 1));
    ASSERT_EQ(h.grid->lines()->rowCount(), 4);
    expectProduct1(h, 3);
    EXPECT_EQ(h.cell(3, "FQTY"), "1.00");
    EXPECT_EQ(h.cell(3, "FAMOUNT"), "12.50");
    EXPECT_EQ(h.cell(3, "FZHEKOUAMOUNT"), "0.00");
    EXPECT_EQ(h.cell(1, "FNAME"), "");
    EXPECT_EQ(h.cell(3, "FROWID"), "4");
    EXPECT_EQ(h.totals->edhjqty->text(), "1.00");
    EXPECT_EQ(h.totals->edysje->text(), "12.50");
    // The current row stays, the cursor takes the quantity column.
    EXPECT_EQ(h.grid->currentIndex().row(), 1);
    EXPECT_EQ(h.grid->currentIndex().column(), h.column("FQTY"));

    // A product the data set lacks: the row keeps the id, empty cells and stock "0".
    h.grid->addProductRow(99);
    EXPECT_EQ(h.grid->lines()->productId(4), 99);
    EXPECT_EQ(h.cell(4, "FNAME"), "");
    EXPECT_EQ(h.cell(4, "FSTOCKQTY"), "0");

    // An empty grid takes the product into row 1.
    open(103, 1);
    ASSERT_EQ(host->grid->lines()->rowCount(), 0);
    host->grid->addProductRow(2);
    EXPECT_EQ(host->grid->lines()->rowCount(), 1);
    EXPECT_EQ(host->cell(0, "FBIANMA"), "P002");
}

TEST_F(BillTest, BarcodeBoxAddsTheProductAndWaitsForTheNextScan)
{
    BillGridHost &h = open(103);
    h.edtiaoma->setFocus();
    h.edtiaoma->setText(QStringLiteral(" 6902 "));
    h.edmemo->setFocus();   // the box is left
    // The row is there at once with its price, the box empty and back in the focus, no editor
    // opened in the grid.
    EXPECT_EQ(h.grid->lines()->productId(0), 2);
    EXPECT_EQ(h.cell(0, "FNAME"), "螺母");
    EXPECT_EQ(h.cell(0, "FPRICE"), "3.00");
    EXPECT_EQ(h.edtiaoma->text(), "");
    EXPECT_TRUE(h.edtiaoma->hasFocus());
    EXPECT_FALSE(h.grid->isEditing());
    EXPECT_EQ(h.grid->currentIndex(), h.grid->lines()->index(0, h.column("FQTY")));

    // A hidden product is found too; a barcode of no product stays in its box.
    EXPECT_TRUE(h.grid->AddRowByBarcode(QStringLiteral("6906")));
    EXPECT_EQ(h.grid->lines()->productId(1), 6);
    h.edtiaoma->setText(QStringLiteral("0000"));
    h.edmemo->setFocus();
    processEvents();
    EXPECT_EQ(h.edtiaoma->text(), "0000");
    EXPECT_EQ(h.grid->lines()->productId(2), 0);
    EXPECT_EQ(ui.count(), 0);
    EXPECT_EQ(h.addProductEvents(), 0);

    // Off in view state and when barcodes are off.
    h.setEditState(false);
    h.edtiaoma->setText(QStringLiteral("6901"));
    h.edtiaoma->setFocus();
    h.edmemo->setFocus();
    processEvents();
    EXPECT_EQ(h.edtiaoma->text(), "6901");
    EXPECT_EQ(h.grid->lines()->productId(2), 0);
}

TEST_F(BillTest, WithoutTheRightBarcodeAndPickerAreRefused)
{
    BillGridHost &h = open(103);
    int picked = 0;
    TBillGrid::setProductPicker([&picked](QWidget *, const QString &) { ++picked; });
    gIfAdmin = QStringLiteral("0");

    h.edtiaoma->setFocus();
    h.edmemo->setFocus();   // an empty box left: the refusal all the same
    h.grid->ellipsisClicked(h.column("FBIANMA"));
    processEvents();
    EXPECT_EQ(ui.texts(), QStringList({msg::kNoPermission, msg::kNoPermission}));
    EXPECT_EQ(picked, 0);

    // With 110211 the picker opens.
    exec(QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(") + gUserID + ",110211)");
    h.grid->ellipsisClicked(h.column("FBIANMA"));
    processEvents();
    EXPECT_EQ(picked, 1);
    // Another column's button does nothing further.
    h.grid->ellipsisClicked(h.column("FNAME"));
    processEvents();
    EXPECT_EQ(picked, 1);
    TBillGrid::setProductPicker({});
}

TEST_F(BillTest, PickerPostsArriveInOrderWhileItIsOpen)
{
    // Two classes, so that the picker lists the top class when it opens.
    exec(QStringLiteral("insert into cqproductclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,"
                        "FHide) values(2,1,'1.2.','五金',2,0,1,0)"));
    TfrmProductSelect::InstallProductPicker();
    BillGridHost &h = open(103);
    h.setCustomer(QStringLiteral("0"), QStringLiteral("  华东贸易 "));
    QObject *parentSeen = nullptr;
    QString customerSeen;
    int rowsWhileOpen = -1;
    bool openAfterDoubleClicks = false;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *p = qobject_cast<TfrmProductSelect *>(d);
        if (!p)
            return int(QDialog::Rejected);
        parentSeen = p->parent();
        customerSeen = p->l_CSNAME;
        TGridppReport *r = p->GR();
        const auto record = [r](qint64 id) {
            const int f = r->FieldIndex(QStringLiteral("FModelID"));
            for (int i = 0; i < r->RecordCount(); ++i)
                if (r->RecordValue(i, f).toLongLong() == id)
                    return i;
            return -1;
        };
        for (qint64 id : {2, 1}) {
            r->SetRecNo(record(id));
            emit p->GRDV()->ContentCellDblClick(QStringLiteral("FCPName"));
        }
        processEvents();
        rowsWhileOpen = h.grid->lines()->lastNamedRow() + 1;
        openAfterDoubleClicks = p->isVisible();
        for (int rec : {record(5), record(3)}) {   // ticked in this order, taken in list order
            r->SetRecNo(rec);
            emit p->GRDV()->ContentCellClick(QStringLiteral("CheckBox"));
        }
        p->spbatchselectClick();
        return int(QDialog::Accepted);
    });
    h.grid->ellipsisClicked(h.column("FBIANMA"));
    ASSERT_TRUE(TAVRIN_WAIT(h.addProductEvents() == 4));
    EXPECT_EQ(parentSeen, &h);
    EXPECT_EQ(customerSeen, "华东贸易");
    EXPECT_EQ(rowsWhileOpen, 2);
    EXPECT_TRUE(openAfterDoubleClicks);
    QList<qint64> ids;
    for (int row = 0; row < 4; ++row)
        ids << h.grid->lines()->productId(row);
    EXPECT_EQ(ids, (QList<qint64>{2, 1, 3, 5}));
    TBillGrid::setProductPicker({});
}

TEST_F(BillTest, PurchasePolicyTakesThePurchasePriceAndNoDiscount)
{
    BillGridHost &h = open(112);
    type(0, "FQTY", QStringLiteral("3"));
    type(0, "FBIANMA", QStringLiteral("P001"));
    EXPECT_EQ(h.cell(0, "FPRICE"), "8.00");
    EXPECT_EQ(h.cell(0, "FAMOUNT"), "24.00");
    EXPECT_EQ(h.column("FCBPRICE"), 0);
    EXPECT_EQ(h.grid->lines()->text(0, 0), "");   // nothing written into the hidden column
    h.grid->addProductRow(2);
    EXPECT_EQ(h.cell(1, "FPRICE"), "2.00");
    EXPECT_EQ(h.grid->lines()->text(1, 0), "");
    EXPECT_EQ(h.totals->edhjqty->text(), "3.00");
    EXPECT_EQ(h.totals->edhjje->text(), "24.00");
    EXPECT_FALSE(h.totals->edtitlezhekoulv->isVisibleTo(h.totals));
    EXPECT_FALSE(h.totals->edysje->isVisibleTo(h.totals));

    // The switch of the purchase price is its own.
    gSysParas.set(SysPara::AutoGetSaveJHPrice, QStringLiteral("0"));
    type(2, "FBIANMA", QStringLiteral("P005"));
    EXPECT_EQ(h.cell(2, "FPRICE"), "");
}

TEST_F(BillTest, SettingsThatCannotBeReadLeaveNoEntry)
{
    alterSchema(QStringLiteral("alter table pigridsetting rename to pigridsetting_gone"));
    host = std::make_unique<BillGridHost>(103);
    host->show();
    EXPECT_FALSE(host->start(11));
    EXPECT_EQ(ui.lastText(), msg::kReadFailed);
    EXPECT_EQ(host->grid->lines()->columnCount(), 1);
    EXPECT_EQ(host->grid->lines()->rowCount(), 10);
    EXPECT_FALSE(host->grid->commitCell(0, 0, QStringLiteral("x")));
}

TEST_F(BillTest, ComboListsAreBuiltAtEachEditStart)
{
    for (const bool cached : {false, true}) {
        // The lists built here by the test itself (the editor reads them on the waiting road).
        const ::tavrin::test::FixtureCalls own;
        SCOPED_TRACE(cached ? "cache" : "server");
        useCache(cached);
        BillGridHost &h = open(103);
        BillLinesModel &m = *h.grid->lines();
        const QStringList names = LineComboItems(m, 0, h.column("FNAME"));
        EXPECT_TRUE(names.contains("螺丝") && names.contains("垫片"));
        EXPECT_EQ(names.count("垫片"), 1);
        m.setCell(0, QStringLiteral("FNAME"), QStringLiteral("垫片"));
        QStringList specs = LineComboItems(m, 0, h.column("FXHGG"));
        specs.sort();
        EXPECT_EQ(specs, QStringList({"大", "小"}));
        EXPECT_FALSE(LineComboItems(m, 0, h.column("FUNIT")).isEmpty());
        EXPECT_TRUE(LineComboItems(m, 0, h.column("FQTY")).isEmpty());
    }
}
