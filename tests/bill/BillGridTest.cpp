// The entry grid and the foot as a user meets them: editors by column, edit state, read-only
// columns, the column layout and its save, the header discount typed into the foot and its exit
// steps, which run on focus moves inside the window only.
#include "BillFixture.h"
#include "support/FixtureCalls.h"

#include "common/bill/BillLinesModel.h"
#include "common/ui/bill/TBillGridDelegate.h"
#include "support/Keys.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class BillGridTest : public BillTest {
protected:
    // Rows of 600.00 (P001 x 48) and 400.00 (P002, 100 at 4.00).
    BillGridHost &twoLines(int kind)
    {
        BillGridHost &h = open(kind);
        type(0, "FBIANMA", QStringLiteral("P001"));
        type(0, "FQTY", QStringLiteral("48"));
        type(1, "FBIANMA", QStringLiteral("P002"));
        type(1, "FQTY", QStringLiteral("100"));
        type(1, "FAMOUNT", QStringLiteral("400"));
        EXPECT_EQ(h.totals->edhjje->text(), "1000.00");
        return h;
    }

    // Types into a foot box as a user does (over its whole text) and leaves it for the memo box.
    void leave(QLineEdit *box, const QString &text)
    {
        typeInto(box, text);
        host->edmemo->setFocus();
        processEvents();
    }

    void typeInto(QLineEdit *box, const QString &text)
    {
        processEvents();   // the grid's cursor move after the last cell entry
        host->activateWindow();
        EXPECT_TRUE(TAVRIN_WAIT(host->isActiveWindow()));
        box->setFocus();
        box->selectAll();
        if (text.isEmpty())
            keyClick(box, Qt::Key_Backspace);
        else
            keyClicks(box, text);
    }

    QStringList discounts() const
    {
        return {host->cell(0, "FZHEKOUAMOUNT"), host->cell(1, "FZHEKOUAMOUNT")};
    }

    QWidget *openEditor(int row, const char *field)
    {
        const QModelIndex i = host->grid->lines()->index(row, host->column(field));
        host->grid->setCurrentIndex(i);
        host->grid->edit(i);
        processEvents();
        return openEditors().value(0);
    }

    QList<QWidget *> openEditors() const
    {
        QList<QWidget *> out;
        for (QWidget *w : host->grid->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                out << w;
        return out;
    }
};

} // namespace

TEST_F(BillGridTest, HeaderDiscountTypedIntoTheFoot)
{
    BillGridHost &h = twoLines(103);
    EXPECT_EQ(h.totals->edtitlezhekoulv->text(), "100.00");
    EXPECT_EQ(h.totals->edysje->text(), "1000.00");

    leave(h.totals->edtitlezhekoulv, QStringLiteral("90"));
    EXPECT_EQ(h.totals->edysje->text(), "900.00");
    EXPECT_EQ(discounts(), QStringList({"60.00", "40.00"}));
    EXPECT_EQ(h.cell(1, "FZHEKOULV"), "90");

    leave(h.totals->edysje, QStringLiteral(" 850 "));
    EXPECT_EQ(h.totals->edtitlezhekoulv->text(), "85.000000");
    EXPECT_EQ(h.totals->edysje->text(), "850.00");
    EXPECT_EQ(discounts(), QStringList({"90.00", "60.00"}));

    // The rate stays while lines change.
    type(1, "FAMOUNT", QStringLiteral("200"));
    EXPECT_EQ(h.totals->edysje->text(), "680.00");
    EXPECT_EQ(discounts(), QStringList({"90.00", "30.00"}));

    leave(h.totals->edysje, QString());
    EXPECT_EQ(h.totals->edysje->text(), "800.00");
    EXPECT_EQ(h.totals->edtitlezhekoulv->text(), "100.000000");
    EXPECT_EQ(discounts(), QStringList({"0.00", "0.00"}));
    leave(h.totals->edtitlezhekoulv, QString());
    EXPECT_EQ(h.totals->edtitlezhekoulv->text(), "100.00");
    EXPECT_EQ(ui.count(), 0);
}

TEST_F(BillGridTest, ATypedRateStaysWhenTabPassesThroughTheDiscountedTotal)
{
    // 600.00 + 301.00 at 93.5 %: the discounted total shows 842.44. Worked out again from that, the
    // rate would read 93.500555 and the second row's discount 19.56 in place of 19.57.
    BillGridHost &h = twoLines(103);
    type(1, "FAMOUNT", QStringLiteral("301"));
    typeInto(h.totals->edtitlezhekoulv, QStringLiteral("93.5"));
    keyClick(h.totals->edtitlezhekoulv, Qt::Key_Tab);
    processEvents();
    ASSERT_TRUE(h.totals->edysje->hasFocus());
    keyClick(h.totals->edysje, Qt::Key_Tab);
    processEvents();
    ASSERT_FALSE(h.totals->edysje->hasFocus());
    EXPECT_EQ(h.totals->edtitlezhekoulv->text(), "93.5");
    EXPECT_EQ(h.totals->edysje->text(), "842.44");
    EXPECT_EQ(discounts(), QStringList({"39.00", "19.57"}));
    EXPECT_EQ(h.cell(0, "FZHEKOULV"), "93.5");
    EXPECT_EQ(h.cell(1, "FZHEKOULV"), "93.5");

    // Typing the discounted total still sets the rate, and a refused one is checked again at the
    // next exit although it was not typed again.
    leave(h.totals->edysje, QStringLiteral("810.9"));
    EXPECT_EQ(h.totals->edtitlezhekoulv->text(), "90.000000");
    leave(h.totals->edysje, QStringLiteral("8x"));
    EXPECT_TRUE(TAVRIN_WAIT(h.totals->edysje->hasFocus()));
    h.edmemo->setFocus();
    processEvents();
    EXPECT_EQ(ui.texts(), QStringList({"【折后金额】录入错误！", "【折后金额】录入错误！"}));
}

TEST_F(BillGridTest, ARefusedRateKeepsTheFocusAndABoxDoesNotRunTheStepAgain)
{
    BillGridHost &h = twoLines(103);
    leave(h.totals->edtitlezhekoulv, QStringLiteral("abc"));
    EXPECT_EQ(ui.texts(), QStringList({"【折扣率】录入错误！"}));
    EXPECT_TRUE(TAVRIN_WAIT(h.totals->edtitlezhekoulv->hasFocus()));
    EXPECT_EQ(h.totals->edysje->text(), "1000.00");
    EXPECT_EQ(discounts(), QStringList({"0.00", "0.00"}));

    // The focus going to another window (as a message box takes it) runs nothing.
    QLineEdit other;
    other.show();
    other.activateWindow();
    other.setFocus();
    processEvents();
    EXPECT_EQ(ui.count(), 1);

    h.totals->edtitlezhekoulv->setText(QStringLiteral("90"));
    leave(h.totals->edysje, QStringLiteral("1,0x"));
    EXPECT_EQ(ui.lastText(), "【折后金额】录入错误！");
    EXPECT_EQ(ui.count(), 2);
    EXPECT_TRUE(TAVRIN_WAIT(h.totals->edysje->hasFocus()));
}

TEST_F(BillGridTest, DiscountBoxesInViewState)
{
    // The delivery note locks them; the order leaves them writable but their exits do nothing.
    twoLines(103);
    host->setEditState(false);
    EXPECT_TRUE(host->totals->edtitlezhekoulv->isReadOnly());
    EXPECT_TRUE(host->totals->edysje->isReadOnly());

    BillGridHost &h = twoLines(102);
    h.setEditState(false);
    EXPECT_FALSE(h.totals->edtitlezhekoulv->isReadOnly());
    leave(h.totals->edtitlezhekoulv, QStringLiteral("50"));
    EXPECT_EQ(h.totals->edysje->text(), "1000.00");
    EXPECT_EQ(discounts(), QStringList({"0.00", "0.00"}));
    EXPECT_EQ(ui.count(), 0);
    // No cell is edited in view state.
    EXPECT_FALSE(h.grid->commitCell(0, h.column("FQTY"), QStringLiteral("1")));
    EXPECT_EQ(h.cell(0, "FQTY"), "48.00");
}

TEST_F(BillGridTest, EditorsByColumnAndOnlyInEditState)
{
    BillGridHost &h = open(103);
    QWidget *e = openEditor(0, "FBIANMA");
    ASSERT_NE(qobject_cast<QLineEdit *>(e), nullptr);
    EXPECT_NE(e->findChild<QToolButton *>(QStringLiteral("ellipsisButton")), nullptr);

    // Typed into the editor and left: the code is validated.
    qobject_cast<QLineEdit *>(e)->setText(QStringLiteral("P001"));
    h.grid->setCurrentIndex(h.grid->lines()->index(0, h.column("FNAME")));
    processEvents();
    EXPECT_EQ(h.grid->lines()->productId(0), 1);
    EXPECT_EQ(h.cell(0, "FPRICE"), "12.50");

    auto *combo = qobject_cast<QComboBox *>(openEditor(1, "FNAME"));
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    EXPECT_GE(combo->findText(QStringLiteral("扳手")), 0);
    h.grid->setCurrentIndex(h.grid->lines()->index(1, h.column("FQTY")));
    processEvents();
    // A product added meanwhile is in the list at the next edit start.
    exec(QStringLiteral("insert into cqproduct(FModelID,FCPBianma,FCPName,FCPXHGG,FHide) values(9,'P009','卷尺','5m',0)"));
    combo = qobject_cast<QComboBox *>(openEditor(1, "FNAME"));
    ASSERT_NE(combo, nullptr);
    EXPECT_GE(combo->findText(QStringLiteral("卷尺")), 0);

    auto *qty = qobject_cast<QLineEdit *>(openEditor(1, "FQTY"));
    ASSERT_NE(qty, nullptr);
    ASSERT_NE(qty->validator(), nullptr);
    int pos = 0;
    QString letters = QStringLiteral("abc");
    EXPECT_EQ(qty->validator()->validate(letters, pos), QValidator::Invalid);

    // Read-only columns and view state open no editor.
    const QModelIndex rowId = h.grid->lines()->index(1, h.column("FROWID"));
    EXPECT_FALSE(h.grid->lines()->flags(rowId) & Qt::ItemIsEditable);
    h.setEditState(false);
    processEvents();
    EXPECT_EQ(h.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(openEditors().isEmpty());
    EXPECT_EQ(openEditor(2, "FQTY"), nullptr);
}

TEST_F(BillGridTest, ColumnLayoutColoursAndItsSave)
{
    BillGridHost &h = open(103);
    BillLinesModel &m = *h.grid->lines();
    QHeaderView *header = h.grid->horizontalHeader();
    // Column 0 and the zero-width factor columns are hidden and cannot be resized.
    EXPECT_TRUE(h.grid->isColumnHidden(0));
    EXPECT_TRUE(h.grid->isColumnHidden(h.column("FTDQTY1")));
    EXPECT_EQ(header->sectionResizeMode(h.column("FTDQTY1")), QHeaderView::Fixed);
    EXPECT_EQ(header->sectionResizeMode(h.column("FNAME")), QHeaderView::Interactive);
    EXPECT_EQ(h.grid->columnWidth(h.column("FNAME")), 160);
    EXPECT_EQ(m.headerData(h.column("FQTY"), Qt::Horizontal).toString(), "数量");
    EXPECT_EQ(m.data(m.index(0, h.column("FQTY")), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(m.data(m.index(0, h.column("FROWID")), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

    // Read-only cells are painted in their colour, editable ones are not (read beside a cell's left
    // edge: the row number stands in the middle of its cell).
    const QImage shot = h.grid->viewport()->grab().toImage();
    const auto colourAt = [&](const char *field) {
        const QRect r = h.grid->visualRect(m.index(1, h.column(field)));
        return QColor(shot.pixel(r.left() + 2, r.center().y()));
    };
    EXPECT_EQ(colourAt("FROWID"), TBillGridDelegate::readOnlyColor());
    EXPECT_EQ(colourAt("FZHEKOUAMOUNT"), TBillGridDelegate::readOnlyColor());
    EXPECT_NE(colourAt("FBIANMA"), TBillGridDelegate::readOnlyColor());

    // Dragged columns are saved in the order shown; FROWID never.
    header->moveSection(header->visualIndex(h.column("FQTY")), header->visualIndex(h.column("FBIANMA")));
    h.grid->setColumnWidth(h.column("FNAME"), 200);
    EXPECT_EQ(GetSaveFieldList(h.grid).mid(0, 2), QStringList({"FQTY", "FUNIT"}));
    EXPECT_EQ(GetSaveFieldList(&m).mid(0, 2), QStringList({"FUNIT", "FQTY"}));
    SaveGridSetting(h.grid);
    EXPECT_EQ(ui.lastText(), "表格的宽度和列顺序保存成功。");
    DataSet ds;
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(DATASRV_OpenDataSet(QStringLiteral("select ffieldname,findex,fwidth from pigridsetting where "
                                                       "ftablename='cqsalebill' order by findex"),
                                        ds));
    }
    QStringList order;
    for (ds.first(); !ds.eof(); ds.next())
        order << ds.text(QStringLiteral("ffieldname"));
    EXPECT_EQ(order.mid(0, 4), QStringList({"FROWID", "FQTY", "FBIANMA", "FTIAOMA"}));
    EXPECT_EQ(ds.textAt(3, QStringLiteral("fwidth")), "110");

    // A new grid of the kind takes the stored layout.
    open(103);
    EXPECT_EQ(host->grid->lines()->field(2), "FQTY");
    EXPECT_EQ(host->grid->columnWidth(host->column("FNAME")), 200);
}
