// Grid columns from pigridsetting: build, order, save, find, sum, and the .xlsx export read back.
#include "ListsFixture.h"
#include "common/ui/GridColumns.h"
#include "common/uniGridSetting.h"
#include "platform/SpreadsheetReader.h"
#include "report/XlsxReadBack.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QFile>
#include <QHeaderView>
#include <QTableWidget>
#include <QTcpServer>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;
using namespace tavrin::test;

namespace {

// The grid's own table reads in findex order 行号, 数量, 金额. Only FROWID has FIsSave=1, and 隐藏 is
// hidden.
class GridColumnsTest : public ListsTest {
protected:
    void SetUp() override
    {
        ListsTest::SetUp();
        // A table of our own: findex 3, 1, 2 and one hidden row.
        exec("insert into pigridsetting(FItemID,FCOLID,findex,ftablename,fshowname,ffieldname,fwidth,FIsSave,fhide) values"
             "(901,1,3,'t_grid','金额','FAMOUNT',80,0,0),"
             "(902,2,1,'t_grid','行号','FROWID',40,1,0),"
             "(903,3,2,'t_grid','数量','FQTY',70,0,0),"
             "(904,4,4,'t_grid','隐藏','FHIDDEN',50,0,1)");
    }
    // Column 0 is not a settings column (a failed read leaves exactly one column), so headers are
    // read from column 1 onward.
    static QStringList headers(const QTableWidget &g)
    {
        QStringList out;
        for (int c = 1; c < g.columnCount(); ++c)
            out << g.horizontalHeaderItem(c)->text();
        return out;
    }
};

TEST_F(GridColumnsTest, BuildsColumnsInIndexOrderWithoutHiddenRows)
{
    QTableWidget g;
    // Asking for 11 rows gives a row count of 10, and the columns follow findex. Column 3 (金额)
    // takes its fwidth of 80, and GridCols(2) returns the setting of 数量, item 903.
    LoadGridSetting(&g, "t_grid", 11);
    EXPECT_EQ(g.rowCount(), 10) << "RowCount counts the header row";
    EXPECT_EQ(headers(g), (QStringList{"行号", "数量", "金额"}));
    EXPECT_EQ(g.columnWidth(3), 80);
    ASSERT_TRUE(GridCols(&g, 2).has_value());
    EXPECT_EQ(GridCols(&g, 2)->FItemID, 903);
    // Field lookup ignores case. It returns 0 when the field is missing, which is safe to use as
    // "not found" because column 0 never holds a field.
    EXPECT_EQ(GetColIndexByFieldName(&g, "famount"), 3);
    EXPECT_EQ(GetColIndexByFieldName(&g, "FNONE"), 0);
    // The list keeps column order and leaves out FROWID even though its FIsSave is 1.
    EXPECT_EQ(GetSaveFieldList(&g), (QStringList{"FQTY", "FAMOUNT"}));

    // The seeded delivery-note grid.
    QTableWidget sale;
    LoadGridSetting(&sale, "cqsalebill", 5);
    EXPECT_GT(GetColIndexByFieldName(&sale, "FQTY"), 0);
    EXPECT_GT(GetColIndexByFieldName(&sale, "FNAME_QUANPIN"), 0);
    EXPECT_TRUE(GetSaveFieldList(&sale).contains("FPRICE"));
    EXPECT_FALSE(GetSaveFieldList(&sale).contains("FROWID"));
}

TEST_F(GridColumnsTest, NegativeRowCountKeepsTheDataRows)
{
    QTableWidget g;
    LoadGridSetting(&g, "t_grid", 3);
    g.setItem(0, 2, new QTableWidgetItem("5"));
    exec("update pigridsetting set fshowname='件数' where FItemID=903");
    // A negative row count rebuilds only the columns: the two rows and their cell stay, and the
    // headers are read again, picking up 件数.
    LoadGridSetting(&g, "t_grid", -1);
    EXPECT_EQ(g.rowCount(), 2);
    ASSERT_NE(g.item(0, 2), nullptr);
    EXPECT_EQ(g.item(0, 2)->text(), "5");
    EXPECT_EQ(headers(g), (QStringList{"行号", "件数", "金额"}));
}

TEST_F(GridColumnsTest, SavesDraggedOrderAndWidthsButNeverTheRowNumber)
{
    QTableWidget g;
    LoadGridSetting(&g, "t_grid", 3);
    g.horizontalHeader()->setSectionsMovable(true);
    // After the move, the visual order is column 0, 金额, 行号, 数量. Saving stores visual positions as
    // findex, so 金额 gets 1 with its new width 120, and 数量 gets 3 with its width of 70 unchanged.
    g.horizontalHeader()->moveSection(3, 1);   // 金额 first
    g.setColumnWidth(3, 120);
    SaveGridSetting(&g);
    EXPECT_EQ(ui.lastText(), "表格的宽度和列顺序保存成功。");
    EXPECT_EQ(value("select findex||'/'||fwidth from pigridsetting where FItemID=901"), "1/120");
    EXPECT_EQ(value("select findex||'/'||fwidth from pigridsetting where FItemID=903"), "3/70");
    EXPECT_EQ(value("select findex from pigridsetting where FItemID=902"), "1") << "FROWID is never stored";
    QTableWidget again;
    // After a reload the saved order holds, with 金额 first.
    LoadGridSetting(&again, "t_grid", 3);
    EXPECT_EQ(headers(again).first(), "金额");

    ui.clear();
    QTableWidget empty;
    // A grid with no settings columns stores nothing and shows no message.
    SaveGridSetting(&empty);
    EXPECT_EQ(ui.count(), 0) << "nothing to store: nothing sent, nothing shown";
}

TEST_F(GridColumnsTest, FailedReadLeavesNoSettingsColumns)
{
    QTableWidget g;
    LoadGridSetting(&g, "t_grid", 3);
    // Listening on port 0 picks a free port; closing it straight away leaves a port where the
    // connection is refused.
    QTcpServer closed;   // a port nobody listens on: the read fails
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(port));
    LoadGridSetting(&g, "t_grid", 3);
    // The failed read removes the settings columns and keeps only column 0, and the standard
    // notice is shown.
    EXPECT_EQ(g.columnCount(), 1);
    EXPECT_EQ(ui.lastText(), QString::fromUtf8("小二开小差了！未能及时显示数据！\r\r提示：尝试重新打开本功能或刷新试试吧！"));
}

TEST_F(GridColumnsTest, MaterialColumnAndColumnSums)
{
    QTableWidget g;
    LoadGridSetting(&g, "t_grid", 5);
    // The grid has no FUNIT column, so the unit setting falls back to the FQTY column, index 2,
    // which is also where the quantity setting points.
    gSysParas.set(SysPara::MATERIALTOCOLUMN, "计量单位列");   // no FUNIT column: the FQTY column
    EXPECT_EQ(GetMaterialToColumn(&g), 2);
    gSysParas.set(SysPara::MATERIALTOCOLUMN, "数量列");
    EXPECT_EQ(GetMaterialToColumn(&g), 2);

    gSysParas.set(SysPara::jineround, "0.00");
    struct Case {
        QStringList cells;
        bool footer;
        QString sum;
    };
    // Cells are summed after their thousands separators are removed: 1200.50 + 3 = 1203.50. A
    // single cell that is not a number makes the sum 0.00. With the floating footer on, the last
    // row (100) is left out: 1 + 2 + 3 = 6.00. Each case overwrites all four rows.
    const QList<Case> cases = {
        {{"1,200.50", "", "3", ""}, false, "1203.50"},
        {{"1,200.50", "abc", "3", ""}, false, "0.00"},
        {{"1", "2", "3", "100"}, true, "6.00"},   // the floating footer's row is left out
    };
    for (const Case &c : cases) {
        g.setProperty("floatingFooter", c.footer);
        for (int r = 0; r < c.cells.size(); ++r)
            g.setItem(r, 3, new QTableWidgetItem(c.cells.at(r)));
        EXPECT_EQ(SumGridColumn(&g, 3, 3), c.sum) << c.cells.join('|').toStdString();
    }
}

TEST_F(GridColumnsTest, ExportWritesXlsxThatReadsBack)
{
    QTableWidget g;
    LoadGridSetting(&g, "t_grid", 3);
    // A column of width 0 is not exported, so the sheet starts with 行号.
    g.setColumnWidth(0, 0);   // the document grids hide column 0
    g.setItem(0, 1, new QTableWidgetItem("1"));
    g.setItem(0, 2, new QTableWidgetItem("12.50"));
    g.setItem(0, 3, new QTableWidgetItem("客户'甲"));
    // The export enables the grid again when it finishes.
    g.setEnabled(false);

    // Cancelled dialog: false, nothing written.
    TSAVEGRID sg{QString(), "发货单"};
    EXPECT_FALSE(SaveGridToExcel(&g, sg));
    ASSERT_EQ(ui.fileRequests().size(), 1);
    EXPECT_EQ(ui.fileRequests().first().caption, "保存");

    const QString base = exePath() + "导出";
    // The answered path has no ending; the export adds .xlsx and names the sheet after the second
    // field.
    ui.answerFile(base);
    EXPECT_TRUE(SaveGridToExcel(&g, sg));
    EXPECT_TRUE(g.isEnabled());
    QString sheet;
    const auto cells = readXlsx(base + ".xlsx", &sheet);
    EXPECT_EQ(sheet, "发货单");
    // The empty second data row writes no cells, so only the header and first data row are
    // certain.
    ASSERT_GE(cells.size(), 2);   // the empty second data row has no cells
    EXPECT_EQ(cells.at(0), (QStringList{"行号", "数量", "金额"}));
    EXPECT_EQ(cells.at(1), (QStringList{"1", "12.50", "客户'甲"}));

    // Numbers go out as numbers where the grid shows numbers (its settings say so), shown the same
    // way; codes and other texts as text, leading zeros kept.
    exec("insert into pigridsetting(FItemID,FCOLID,findex,ftablename,fshowname,ffieldname,fwidth,FIsSave,fhide,"
         "falign,FEDITORTYPE) values"
         "(911,1,1,'t_export','商品编码','FBIANMA',80,0,0,-1,'edEditBtn'),"
         "(912,2,2,'t_export','数量','FQTY',70,0,0,1,'edFloat'),"
         "(913,3,3,'t_export','金额','FAMOUNT',80,0,0,1,'edFloat'),"
         "(914,4,4,'t_export','库存','FSTOCKQTY',60,0,0,1,'')");
    QTableWidget e;
    LoadGridSetting(&e, "t_export", 4);
    e.setColumnWidth(0, 0);
    // In the expected cells, 12.50 becomes a number formatted 0.00, 0.5 gets 0.0, 1,200.50 gets
    // #,##0.00 and 3,000 gets #,##0. The codes 007 and 0012, abc, and the 16-digit value stay
    // text. The empty cell is not checked.
    const char *cells3[3][4] = {{"007", "12.50", "1,200.50", "-3"},
                                {"0012", "0.5", "abc", "1234567890123456"},
                                {"A-01", "", "0", "3,000"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            e.setItem(r, c + 1, new QTableWidgetItem(QString::fromUtf8(cells3[r][c])));
    const QString numbers = exePath() + "numbers.xlsx";
    EXPECT_TRUE(SaveGridToExcel(&e, TSAVEGRID{numbers, "s"}));
    const auto typed = readXlsxCells(numbers);
    // Four rows: the header and the three data rows.
    ASSERT_EQ(typed.size(), 4);
    struct Expect {
        int row, col;
        const char *text;
        bool number;
        const char *format;
    } expects[] = {
        {1, 0, "007", false, ""},      {1, 1, "12.5", true, "0.00"}, {1, 2, "1200.5", true, "#,##0.00"},
        {1, 3, "-3", true, "0"},       {2, 0, "0012", false, ""},   {2, 1, "0.5", true, "0.0"},
        {2, 2, "abc", false, ""},      {2, 3, "1234567890123456", false, ""},
        {3, 0, "A-01", false, ""},     {3, 2, "0", true, "0"},      {3, 3, "3000", true, "#,##0"},
    };
    for (const Expect &x : expects) {
        const XlsxCell cell = typed[x.row].value(x.col);
        EXPECT_EQ(cell.text, QString::fromUtf8(x.text)) << x.row << "," << x.col;
        EXPECT_EQ(cell.number, x.number) << x.text;
        EXPECT_EQ(cell.format, QString::fromUtf8(x.format)) << x.text;
    }
    EXPECT_FALSE(typed[0][1].number);   // the header row stays text
    // The program's own reader sees the values, not the shown texts, of the number cells.
    const auto reread = ReadSheetCells(numbers, "s");
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->value(1), (QStringList{"007", "12.5", "1200.5", "-3"}));
    EXPECT_EQ(reread->value(2), (QStringList{"0012", "0.5", "abc", "1234567890123456"}));

    // A name with the ending (any case) stays; an existing file is kept when the question says no.
    const QString named = exePath() + "b.XLSX";
    // A name that already ends in .XLSX, in any case, gets no second ending.
    EXPECT_TRUE(SaveGridToExcel(&g, TSAVEGRID{named, "s"}));
    EXPECT_TRUE(QFile::exists(named));
    const qint64 before = QFileInfo(named).size();
    g.setItem(1, 3, new QTableWidgetItem("更多内容更多内容"));
    ui.answer(ui::No);
    // When the overwrite question is answered No, the export still returns true, shows a message
    // starting "File ", and leaves the file at its old size.
    EXPECT_TRUE(SaveGridToExcel(&g, TSAVEGRID{named, "s"}));
    EXPECT_TRUE(ui.lastText().startsWith("File "));
    EXPECT_EQ(QFileInfo(named).size(), before);
}

} // namespace
