// The stock query: its statement from the filters, and the window (defaults, searches, the one-off
// class filter, the tree toggle kept in setting.ini, the toolbar right, Enter and the completion
// switch of its boxes).
#include "MasterDataFixture.h"
#include "support/FixtureCalls.h"
#include "common/Messages.h"
#include "common/Settings.h"
#include "masterdata/StockQuerySql.h"
#include "masterdata/uniQueryStock.h"
#include "platform/UiSeam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

using namespace tavrin;
using namespace tavrin::masterdatasql;
using namespace tavrin::test;

namespace {

// Fixture for the stock query: seeds products across two classes and wraps the search button, the
// row limit and the grid ids.
class StockQueryTest : public MasterDataTest {
protected:
    // Classes 1.5. (饮料) and 11. (十一类). In stock: 110 bulk rows in class 1, and 1, 2, 7 (可乐),
    // 4 (no name), 5 (empty name), 6 (O'Neil); 3 (雪碧) has none.
    void seed()
    {
        // The recursive CTE yields n = 100..209, which is 110 bulk rows each with stock 1. Adding
        // ids 1, 2, 4, 5, 6 and 7 gives the 116 non-zero rows; id 6 with stock -7 counts as
        // non-zero. Adding id 3 at stock 0 gives 117.
        exec("insert into cqproductclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) values"
             "(5,1,'1.5.','饮料',1,0,1,0),(11,0,'11.','十一类',2,0,1,0)\r\n"
             "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FCPXHGG,FCPTiaoma,FStockQty,FHide,FIndex) values"
             "(1,5,'1.5.1','可乐','500ml','690001',10,0,1),(2,5,'1.5.2','可乐','330ml','690002',3,0,2),"
             "(3,5,'1.5.3','雪碧','500ml','690003',0,0,3),(4,11,'11.4',NULL,'X1','690004',2,0,1),"
             "(5,11,'11.5','','X2','690005',1,0,2),(6,11,'11.6','O''Neil 扳手','M8','690006',-7,0,3),"
             "(7,1,'1.7','可乐','330ml','690007',4,0,4)\r\n"
             "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FCPXHGG,FStockQty,FHide,FIndex) "
             "with recursive s(n) as (select 100 union all select n+1 from s where n<209) "
             "select n,1,'1.'||n,'批量件'||n,'B',1,0,n from s");
    }
    static QStringList ids(Tfrmquerystock &w) { return column(w.GR(), "FModelID"); }
    static void search(Tfrmquerystock &w)
    {
        // processEvents lets the grid fill before its ids are read.
        w.sbsearch->click();
        processEvents();
    }
    static void all(Tfrmquerystock &w) { w.edfanhuirow->setCurrentText("全部"); }
};

TEST_F(StockQueryTest, TheStatementAppliesEachFilter)
{
    seed();
    // Runs the built statement straight through the data service, without the window, and returns
    // the FModelID values in order.
    const auto ids = [](const StockQueryFilter &f) {
        const ::tavrin::test::FixtureCalls own;
        DataSet ds;
        EXPECT_TRUE(DATASRV_OpenDataSet(StockQuerySQL(f), ds));
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.textAt(r, "FModelID");
        return out;
    };
    const auto filter = [](const char *name, const char *guige, const char *words, const char *cls) {
        StockQueryFilter f;
        f.name = QString::fromUtf8(name);
        f.spec = QString::fromUtf8(guige);
        f.words = QString::fromUtf8(words);
        f.classNumber = QString::fromUtf8(cls);
        // "全部" means no row limit, so each case sees every matching row.
        f.rowLimit = "全部";
        return f;
    };
    // Name, then 规格, then id; texts are trimmed and quoted.
    EXPECT_EQ(ids(filter(" 可乐 ", "", "", "")), (QStringList{"2", "7", "1"}));
    // Class 1.5. leaves out id 7, which sits in class 1, and "33" matches 330ml by part.
    EXPECT_EQ(ids(filter("可乐", "33", "", "1.5.")), QStringList{"2"});
    // The words are split on the double space. "O'Neil" matches the name and "69" matches the
    // barcode 690006; with "70" the second word matches nothing, so no row is returned.
    EXPECT_EQ(ids(filter("", "", "O'Neil  69", "")), QStringList{"6"});   // every word must match
    EXPECT_EQ(ids(filter("", "", "O'Neil  70", "")), QStringList{});
    EXPECT_EQ(ids(filter("雪碧", "", "", "")), QStringList{}) << "no zero stock";

    StockQueryFilter f = filter("雪碧", "", "", "");
    f.hideZeroStock = false;
    EXPECT_EQ(ids(f), QStringList{"3"});
    f = filter("可", "", "", "");
    // With fuzzy matching off, the name must match exactly, so "可" finds nothing. "a'b" shows a
    // quote in the name runs without breaking the statement.
    f.fuzzyName = false;
    EXPECT_EQ(ids(f), QStringList{});
    f.name = "a'b";
    EXPECT_EQ(ids(f), QStringList{});
    f.name = "可乐";
    EXPECT_EQ(ids(f), (QStringList{"2", "7", "1"}));

    // Only a whole number limits the rows.
    f = filter("", "", "", "");
    f.rowLimit = "100";
    EXPECT_EQ(ids(f).size(), 100);
    // Each of these is not a whole number, so none of them caps the rows and all 116 come back.
    for (const char *limit : {"全部", "", "1e3", "10,5", "1;drop table cqproduct"}) {
        f.rowLimit = QString::fromUtf8(limit);
        EXPECT_EQ(ids(f).size(), 116) << limit;
    }
}

TEST_F(StockQueryTest, OpensEmptyAndSearchesWithItsDefaults)
{
    seed();
    Tfrmquerystock w;
    w.show();
    processEvents();
    // The grid runs no query when the window opens.
    EXPECT_FALSE(w.GRDV()->Running()) << "nothing is listed on opening";
    EXPECT_EQ(w.edfanhuirow->currentText(), "100");
    EXPECT_EQ(w.edfanhuirow->count(), 6);
    EXPECT_FALSE(w.edfanhuirow->isEditable()) << "the row limit only from its list";
    EXPECT_TRUE(w.cbCPNAMEMOHU->isChecked());
    EXPECT_TRUE(w.cb21->isChecked());
    EXPECT_EQ(w.tvclass->currentItem(), nullptr);
    EXPECT_GT(w.tvclass->topLevelItemCount(), 0);
    // Both boxes are filled with the existing names and 规格 values as choices, but their text
    // starts empty.
    EXPECT_TRUE(w.edcpname->findText("可乐") >= 0 && w.edcpname->currentText().isEmpty());
    EXPECT_TRUE(w.edcpxhgg->findText("330ml") >= 0 && w.edcpxhgg->currentText().isEmpty());

    search(w);
    // The default limit of 100 caps the 116 matching rows.
    EXPECT_EQ(w.GR()->RecordCount(), 100);
    EXPECT_FALSE(ids(w).contains("3")) << "no zero stock";
    all(w);
    search(w);
    EXPECT_EQ(w.GR()->RecordCount(), 116);
    w.cb21->setChecked(false);
    search(w);
    // With cb21 unticked, the zero-stock row 3 is listed too, giving 117.
    EXPECT_EQ(w.GR()->RecordCount(), 117);
    w.cb21->setChecked(true);

    // Name, then 规格, then id.
    w.edcpname->setEditText("可乐");
    search(w);
    EXPECT_EQ(ids(w), (QStringList{"2", "7", "1"}));
    // The 规格 matches by part.
    w.edcpxhgg->setEditText("50");
    search(w);
    EXPECT_EQ(ids(w), QStringList{"1"});
}

TEST_F(StockQueryTest, ExactNameWordsAndTheOneOffClassFilter)
{
    seed();
    Tfrmquerystock w;
    w.show();
    processEvents();
    all(w);
    // Unticked "模糊" with an empty name: the products without a name; the model text still by part.
    w.cbCPNAMEMOHU->setChecked(false);
    search(w);
    EXPECT_EQ(ids(w), (QStringList{"4", "5"}));
    w.edcpxhgg->setEditText("1");
    search(w);
    EXPECT_EQ(ids(w), QStringList{"4"});
    w.cbCPNAMEMOHU->setChecked(true);
    w.edcpxhgg->setEditText("");

    struct Case {
        QString words;
        QStringList ids;
    };
    // "可乐 330" needs both words, which leaves 2 and 7. "1.5." matches by product number, so 7
    // ('1.7') drops out and 3 is hidden at zero stock.
    for (const Case &c : QList<Case>{{"O'Neil", {"6"}}, {"可乐 330", {"2", "7"}}, {"690001", {"1"}}, {"1.5.", {"2", "1"}}}) {
        w.edsearchcontent->setEditText(c.words);
        search(w);
        EXPECT_EQ(ids(w), c.ids) << c.words.toStdString();
    }
    w.edsearchcontent->setEditText("");

    // A class narrows one search, with the other filters as they stand; the next search spans all.
    w.cb21->setChecked(false);
    w.tvclass->expandAll();
    // Choosing a class runs the listing at once without the search button. With cb21 unticked, id
    // 3 (雪碧) is listed after the two 可乐 rows.
    w.tvclass->setCurrentItem(w.tvclass->findItems("饮料", Qt::MatchExactly | Qt::MatchRecursive).value(0));
    processEvents();
    EXPECT_EQ(ids(w), (QStringList{"2", "1", "3"}));
    search(w);
    // The class filter applied only to that one listing; the next search spans all 117 rows.
    EXPECT_EQ(w.GR()->RecordCount(), 117);
}

TEST_F(StockQueryTest, TreeToggleIsKeptAndTheToolbarNeedsItsRight)
{
    {
        Tfrmquerystock w;
        w.show();
        processEvents();
        EXPECT_TRUE(w.tvclass->isVisible());
        const bool toolbar = w.GRDV()->ShowToolbar();
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        // A double click on the caption hides the tree and stores "0", without touching the grid
        // toolbar.
        QCoreApplication::sendEvent(w.ltitle, &dbl);
        EXPECT_FALSE(w.tvclass->isVisible());
        EXPECT_EQ(ReadSetting("TREE", "TREE4INVENTORYPRODUCT"), "0");
        EXPECT_EQ(w.GRDV()->ShowToolbar(), toolbar) << "the caption does not switch the toolbar";
    }
    Tfrmquerystock again;
    again.show();
    processEvents();
    // The new window reads the stored "0" and opens with the tree hidden.
    EXPECT_FALSE(again.tvclass->isVisible()) << "hidden again on the next opening";
    again.ltoolcaptionDblClick();
    EXPECT_TRUE(again.tvclass->isVisible());
    EXPECT_EQ(ReadSetting("TREE", "TREE4INVENTORYPRODUCT"), "1");

    // The toolbar switch on the tool panel: refused without 130713, switched with it.
    const bool before = again.GRDV()->ShowToolbar();
    ordinaryUserWith({});
    ui.clear();
    // A user without rights is refused with exactly one message, and the toolbar state does not
    // change.
    again.PTOOLSDblClick();
    EXPECT_EQ(ui.texts(), QStringList{msg::kNoPermission});
    EXPECT_EQ(again.GRDV()->ShowToolbar(), before);
    ordinaryUserWith({130713});
    again.PTOOLSDblClick();
    // With right 130713 granted, the same double click switches the toolbar.
    EXPECT_NE(again.GRDV()->ShowToolbar(), before);
}

TEST_F(StockQueryTest, EnterMovesOnAndADoubleClickSwitchesCompletion)
{
    seed();
    QWidget page;   // a tab page, as the main window places the window
    // The parent page together with Qt::Widget makes the window a child widget, as it is when
    // placed on a tab page.
    auto &w = *new Tfrmquerystock(&page);
    w.setWindowFlags(Qt::Widget);
    page.show();
    w.show();
    w.activateWindow();
    processEvents();
    w.edcpname->setEditText("可乐");
    w.edcpname->lineEdit()->setFocus();
    processEvents();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter is sent first to the box where typed keys arrive and then to the window, so both
    // handlers are exercised.
    QCoreApplication::sendEvent(w.edcpname, &enter);   // where typed keys arrive
    QCoreApplication::sendEvent(&w, &enter);
    processEvents();
    EXPECT_FALSE(w.GRDV()->Running()) << "Enter never searches";
    EXPECT_EQ(w.edcpname->currentText(), "可乐");
    // Esc leaves the tab page in place.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Esc must not hide the window while it is embedded in a page.
    QCoreApplication::sendEvent(&w, &esc);
    EXPECT_TRUE(w.isVisible());

    // A double click on a box's line edit switches its completion, and a second double click
    // switches it back.
    for (QComboBox *box : {w.edsearchcontent, w.edcpname, w.edcpxhgg}) {
        EXPECT_TRUE(Tfrmquerystock::CompletionOn(box));
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(box->lineEdit(), &dbl);
        EXPECT_FALSE(Tfrmquerystock::CompletionOn(box)) << box->objectName().toStdString();
        QCoreApplication::sendEvent(box->lineEdit(), &dbl);
        EXPECT_TRUE(Tfrmquerystock::CompletionOn(box)) << box->objectName().toStdString();
    }
}

} // namespace
