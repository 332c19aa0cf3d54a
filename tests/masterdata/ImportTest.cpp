// Customer and product imports without their windows, against the real cloud: the grid settings
// and columns of the data set, files read into the grid, the checks in their order, one batch
// for all rows, and the save's progress behind LongCall.
#include "common/Messages.h"
#include "support/FixtureCalls.h"
#include "common/QtPrint.h"
#include "common/Spell.h"
#include "common/ui/LongCall.h"
#include "common/uniGridSetting.h"
#include "masterdata/ImportRules.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "support/CloudFixture.h"
#include "support/SourcePaths.h"
#include "support/Wait.h"

#include <QProgressBar>
#include <QSemaphore>
#include <QWidget>
#include <gtest/gtest.h>

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;
using namespace tavrin::test;

namespace {

using Result = ImportOutcome::Result;

// Paths are resolved under the import/ folder of the test data.
QString importSample(const char *name) { return testDataFile(QStringLiteral("import/") + QLatin1String(name)); }

// Runs the statements as one batch with the test's own calls. A failure is reported with the
// server's hint and the SQL, and the result is still returned so callers can go on.
bool run(const QString &sql)
{
    const ::tavrin::test::FixtureCalls own;
    QString hint;
    const bool ok = DATASRV_ExecBatch(sql, hint);
    EXPECT_TRUE(ok) << hint.toStdString() << "\n" << sql.toStdString();
    return ok;
}

// Returns an empty string when the read fails, and records the failure.
QString valueOf(const QString &sql)
{
    const ::tavrin::test::FixtureCalls own;
    QString v;
    EXPECT_TRUE(DATASRV_GetValue(sql, v)) << sql.toStdString();
    return v;
}

// Every row of a query as "a|b|c".
QStringList linesOf(const QString &sql)
{
    const ::tavrin::test::FixtureCalls own;
    DataSet ds;
    EXPECT_TRUE(DATASRV_OpenDataSet(sql, ds)) << sql.toStdString();
    QStringList out;
    for (int r = 0; r < ds.rawRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ds.fieldCount(); ++c)
            cells << (ds.rawValue(r, c).isNull() ? QStringLiteral("NULL") : DataSet::valueToText(ds.rawValue(r, c)));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Tests the import's rules without its windows. SetUp loads each kind's grid columns once; table
// and fromFile build grids from them, and check runs only the checks.
class ImportTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        // m_cols is indexed by int(kind). A kind whose settings fail to load stops the test in
        // SetUp.
        for (const importsql::ImportKind kind : {importsql::ImportKind::Customers, importsql::ImportKind::Products}) {
            const auto cols = LoadGridCols(importsql::ImportTableName(kind));
            ASSERT_TRUE(cols.has_value());
            m_cols[int(kind)] = *cols;
        }
    }

    // A grid of the kind's settings holding these data rows (cells from column 1; column 0 is
    // numbered).
    ImportTable table(importsql::ImportKind kind, const QList<QStringList> &cells) const
    {
        // Each data row gets an empty column 0 followed by its cells, and is padded to the column
        // count plus one. With the five customer columns, {"甲"} becomes "", "甲" and four empty
        // cells, and renumbering then sets column 0 to "1". Longer rows are kept as they are.
        ImportTable t{m_cols[int(kind)], {}};
        for (const QStringList &c : cells) {
            QStringList row{QString()};
            row << c;
            while (row.size() < t.cols.size() + 1)
                row << QString();
            t.rows << row;
        }
        RenumberImportRows(t.rows);
        return t;
    }

    // Workbooks are read from their first sheet; CSV files pass no sheet. If the read fails, the
    // failure is recorded with its reason and the grid has no rows.
    ImportTable fromFile(importsql::ImportKind kind, const QString &path) const
    {
        ImportTable t{m_cols[int(kind)], {}};
        SheetError why;
        const bool workbook = IsWorkbookFileName(path);
        const auto rows = LoadImportRows({path, workbook ? ReadSheetNames(path)->value(0) : QString(), workbook},
                                         int(t.cols.size()), &why);
        EXPECT_TRUE(rows.has_value()) << why.reason.toStdString();
        t.rows = rows.value_or(QList<QStringList>());
        return t;
    }

    // The checks alone, against what the data set holds.
    ImportOutcome check(importsql::ImportKind kind, ImportTable &t)
    {
        ImportExistingValues existing;
        return CheckImportRows(kind, t, existing);
    }

    QList<TCols> m_cols[2];
};

TEST_F(ImportTest, GridSettingsHoldTheRolesAndEverySavedRoleHasAColumn)
{
    const auto roles = [](const QList<TCols> &cols) {
        QStringList out;
        for (const TCols &c : cols)
            out << c.ffieldname + QLatin1Char('=') + c.fshowname;
        return out;
    };
    EXPECT_EQ(roles(m_cols[int(importsql::ImportKind::Customers)]),
              QStringList({"FNAME=商户名称", "FBIANMA=商户编号", "FTYPE=类型", "FZHEKOU=折扣", "FXINYONGDU=信用度"}));
    EXPECT_EQ(roles(m_cols[int(importsql::ImportKind::Products)]),
              QStringList({"FBIANMA=产品编码", "FTIAOMA=条形码", "FNAME=产品名称", "FXINGHAO=规格型号", "FUNIT=计量单位",
                           "FFactoryPrice=出厂价", "FCBPrice=成本价", "FSalePrice1=销售价1", "FSalePrice2=销售价2",
                           "FSalePrice3=销售价3", "FSalePrice4=销售价4", "FSalePrice5=销售价5",
                           "FJianQty=每件数量（件数规格）", "FWeight=产品单重", "FMaxStock=最高库存", "FMinStock=最小库存",
                           "FProcurePrice=采购进货价", "FStockPrice=存货价格", "FLOWESTPRICE=最低价格", "FTCJE=提成金额",
                           "FTCL=提成率"}));
    for (const importsql::ImportKind kind : {importsql::ImportKind::Customers, importsql::ImportKind::Products}) {
        QStringList columns;
        for (const TCols &c : m_cols[int(kind)]) {
            // No grid column of either kind is marked as saved.
            EXPECT_EQ(c.FIsSave, 0) << c.ffieldname.toStdString();
            // Each role is mapped to its table column. The "where 0" query returns no rows, but it
            // fails if any mapped column does not exist.
            columns << importsql::ImportColumnOfRole(kind, c.ffieldname);
        }
        DataSet ds;
        {
            const ::tavrin::test::FixtureCalls own;
            EXPECT_TRUE(DATASRV_OpenDataSet(QStringLiteral("select ") + columns.join(QLatin1Char(',')) +
                                                QStringLiteral(" from ") + importsql::ImportTableName(kind) + QStringLiteral(" where 0"),
                                            ds))
                << columns.join(QLatin1Char(',')).toStdString();
        }
    }
}

TEST_F(ImportTest, GridRowsFromAFileAndRowDeletion)
{
    // The header row is skipped, rows are cut or padded to the grid, column 0 renumbered.
    const SheetCells cells{{"序号", "名称"}, {"9", "甲", "x", "cut"}, {}, {"7", "乙"}};
    // Width 2 means each row has column 0 plus two data cells. The header is dropped, "cut" is cut
    // off, the empty row is padded, and column 0 becomes 1 to 3 whatever the sheet numbered it.
    EXPECT_EQ(ImportRowsFromSheet(cells, 2),
              QList<QStringList>({{"1", "甲", "x"}, {"2", "", ""}, {"3", "乙", ""}}));
    // A sheet with only a header still gives one blank numbered row.
    EXPECT_EQ(ImportRowsFromSheet({{"序号", "名称"}}, 2), QList<QStringList>({{"1", "", ""}}));

    const QList<QStringList> rows{{"1", "a"}, {"2", "b"}, {"3", "c"}};
    // Removing index 1 renumbers the rows that remain. Removing every row still leaves one blank
    // row, one data cell wide.
    EXPECT_EQ(RemoveImportRows(rows, {1}, 1), QList<QStringList>({{"1", "a"}, {"2", "c"}}));
    EXPECT_EQ(RemoveImportRows(rows, {0, 1, 2}, 1), QList<QStringList>({{"1", ""}}));
    EXPECT_EQ(RemoveImportRows({{"1", "a"}}, {}, 1), QList<QStringList>({{"1", ""}}));
}

TEST_F(ImportTest, HeaderRowAgainstTheGridsCaptions)
{
    using M = ImportHeaderMismatch;
    const QList<TCols> &customers = m_cols[int(importsql::ImportKind::Customers)];
    const struct {
        const char *what;
        SheetCells cells;
        QList<M> mismatches;
    } cases[] = {
        {"the grid's own header, column A and cells right of it not compared",
         {QStringList{"", "商户名称", "商户编号", "类型", "折扣", "信用度", "备注"}, {"1", "甲"}}, {}},
        {"spaces, case and field names", {{"No.", " 商户 名称 ", "fbianma", "类型", "FZheKou", "信用度"}}, {}},
        {"shifted by an inserted column",
         {{"序号", "商户编号", "商户名称", "类型", "折扣", "信用度"}},
         {M{1, "商户编号", "商户名称"}, M{2, "商户名称", "商户编号"}}},
        {"renamed and empty columns", {{"序号", "客户名称", "商户编号", "", "折扣", "信用度"}},
         {M{1, "客户名称", "商户名称"}, M{3, "", "类型"}}},
        {"a file that ends before the grid's last columns", {{"序号", "商户名称", "商户编号"}, {"1", "甲", "C-1"}}, {}},
        {"an empty header over data", {{"序号", "商户名称"}, {"1", "甲", "C-1", "客户"}},
         {M{2, "", "商户编号"}, M{3, "", "类型"}}},
        {"a first row of data", {{"1", "张三商行", "00123", "客户", "0.95", "5000"}},
         {M{1, "张三商行", "商户名称"}, M{2, "00123", "商户编号"}, M{3, "客户", "类型"}, M{4, "0.95", "折扣"},
          M{5, "5000", "信用度"}}},
        {"an empty file", {}, {}},
    };
    // M holds the column index, the text found and the caption expected. Index 1 is column B, so
    // column A and cells past the grid's last column are never compared.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ImportHeaderMismatches(c.cells, customers), c.mismatches);
    }
    // A caption's closing note may be left out: the product sample's "每件数量".
    const auto products = ReadImportCells({importSample("products-gbk.csv"), QString(), false});
    ASSERT_TRUE(products.has_value());
    // Column 13 reads "每件数量" while the caption is "每件数量（件数规格）"; leaving out the bracketed note
    // does not count as a mismatch.
    EXPECT_EQ(products->first().value(13), "每件数量");
    EXPECT_TRUE(ImportHeaderMismatches(*products, m_cols[int(importsql::ImportKind::Products)]).isEmpty());

    // Each mismatch is turned into its column letter: index 1 gives B列 and index 3 gives D列, and
    // an empty cell is written as 为空.
    EXPECT_EQ(ImportHeaderQuestion({M{1, "商户编号", "商户名称"}, M{3, "", "类型"}}),
              "文件第一行的列名与导入表格的列不一致：\nB列为[商户编号]，应为[商户名称]\nD列为空，应为[类型]\n\n"
              "表格按列的位置读取，列名不一致的列会读到别的内容。仍要读取吗？");
    QList<M> many;
    // Thirty mismatches at indices 1 to 30. Only the first six, B to G, are listed, and the rest
    // are replaced by an ellipsis.
    for (int i = 1; i <= 30; ++i)
        many << M{i, QString(), QStringLiteral("列")};
    const QString text = ImportHeaderQuestion(many);
    EXPECT_TRUE(text.contains(QStringLiteral("\nG列为空"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("\nH列"))) << "six columns at most";
    EXPECT_TRUE(text.contains(QStringLiteral("……")));
}

TEST_F(ImportTest, CustomersFromAWorkbookLandInTheirClassAsTyped)
{
    // Class 2 has number "1.2." under class 1, and the import files its rows there.
    run(QStringLiteral("insert into picuslinkclass(FClassID,FParentID,FNumber,FName,FIndex,FHide) "
                       "values(2,1,'1.2.','批发客户',1,0)"));
    ImportTable t = fromFile(importsql::ImportKind::Customers, importSample("customers.xlsx"));
    const ImportOutcome o = RunImport(importsql::ImportKind::Customers, t, 2);
    ASSERT_EQ(o.result, Result::Imported) << o.message.toStdString();
    EXPECT_EQ(o.count, 4);
    // The grid's row 2 held the type 批发; the import rewrote it in place as 客户.
    EXPECT_EQ(t.text(2, QStringLiteral("FTYPE")), "客户");   // 批发 became 客户 in the grid
    EXPECT_EQ(ImportSuccessText(QStringLiteral("批发客户"), o.count), "在分类【批发客户】下成功导入了【4】个资料！");

    // Every FCSNumber equals "1.2." followed by the row's id. Codes are stored as text, so "00123"
    // keeps its zeros. Discount and credit left empty are stored as 0, and quotes, line breaks and
    // apostrophes survive.
    EXPECT_EQ(linesOf(QStringLiteral("select FCSName,FCSBianma,typeof(FCSBianma),FCSType,FZHEKOU,FXINYONGDU,FParentID,"
                                     "FCSNumber=('1.2.'||FItemID),FHide from picuslink order by FItemID")),
              QStringList({"张三商行|00123|text|客户|0.95|5000|2|1|0", "华东五金\"大\"店||text|供应商|0|0|2|1|0",
                           "李四\n便利店|C-003|text|客户|1250|0|2|1|0", "O'Neil五金|C-004|text|客户|1|100000|2|1|0"}));
    // FIndex follows the sheet order, starting from 1.
    EXPECT_EQ(linesOf(QStringLiteral("select FIndex from picuslink order by FItemID")),
              QStringList({"1", "2", "3", "4"}));
    // Found by pinyin as the dialogs write it.
    const QString name = QStringLiteral("张三商行");
    // The full and initial pinyin columns are filled the same way the dialogs fill them.
    EXPECT_EQ(valueOf(QStringLiteral("select FCSNAME_QUANPIN||'/'||FCSNAME_JIANPIN from picuslink where FCSBianma='00123'")),
              GetPYM(name, 1, 255) + QLatin1Char('/') + GetPinyinInitials(name));
    EXPECT_EQ(valueOf(QStringLiteral("select count(*) from picuslink where FCSNAME_QUANPIN like '%zhangsan%'")), "1");

    // The same customers from the other files are refused as duplicates now.
    for (const char *file : {"customers.xls", "customers-gbk.csv", "customers-utf8-bom.csv", "customers.xlsx"}) {
        SCOPED_TRACE(file);
        ImportTable again = fromFile(importsql::ImportKind::Customers, importSample(file));
        const ImportOutcome r = RunImport(importsql::ImportKind::Customers, again, 2);
        EXPECT_EQ(r.result, Result::Refused);
        EXPECT_EQ(r.message, "第[ 1 ] 行商户名称已经存在系统资料库；系统导入不允许重复，请检查！");
    }
    EXPECT_EQ(valueOf(QStringLiteral("select count(*) from picuslink")), "4");
}

TEST_F(ImportTest, CustomerChecksInOrder)
{
    // One existing customer, 老客户 with code OLD1, for the existing-value cases.
    run(QStringLiteral("insert into picuslink(FItemID,FParentID,FCSName,FCSBianma) values(1,1,'老客户','OLD1')"));
    const QStringList blank;
    // Blank rows, including all-space ones, are dropped and the rows numbered again before any
    // check. In the first case 甲, 乙, 丙, 丁, 乙 become rows 1 to 5, so the repeated 乙 is reported as
    // rows 2 and 5. Names are compared trimmed, a discount of "1,250" passes while "九折" does not,
    // and a sheet with only blank rows is refused as having no data.
    const struct {
        const char *name;
        QList<QStringList> rows;
        const char *message;   // empty: every row passes
    } cases[] = {
        {"blank rows go first", {{"甲"}, blank, {"乙"}, {"丙"}, {" ", " "}, {"丁"}, {"乙"}},
         "第[ 2 ] 行与第[ 5 ] 行商户名称相同；系统导入不允许重复，请检查！"},
        {"blank name", {{"甲"}, {"乙"}, {"", "X-3"}}, "第[ 3 ] 行商户名称不能为空，请检查！"},
        {"existing name", {{" 老客户 "}, {"乙"}}, "第[ 1 ] 行商户名称已经存在系统资料库；系统导入不允许重复，请检查！"},
        {"same code", {{"甲", "K1"}, {"乙", "K1"}}, "第[ 1 ] 行与第[ 2 ] 行商户编码相同；系统导入不允许重复，请检查！"},
        {"existing code", {{"甲", "K1"}, {"乙", "OLD1"}},
         "第[ 2 ] 行商户编码已经存在系统资料库；系统导入不允许重复，请检查！"},
        {"blank codes are not compared", {{"甲", ""}, {"乙", ""}}, ""},
        {"discount", {{"甲", "", "", "1,250"}, {"乙", "", "", "九折"}}, "第[ 2 ] 行折扣输入不正确，请检查！"},
        {"credit", {{"甲", "", "", "", "1,2x"}}, "第[ 1 ] 行信用度输入不正确，请检查！"},
        {"no data", {blank, {" "}}, "还没有数据读取到表格，请先读取表格！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportTable t = table(importsql::ImportKind::Customers, c.rows);
        const ImportOutcome o = check(importsql::ImportKind::Customers, t);
        // An empty message marks a case in which every row passes.
        if (*c.message) {
            EXPECT_EQ(o.result, Result::Refused);
            EXPECT_EQ(o.message, QString::fromUtf8(c.message));
        } else {
            EXPECT_EQ(o.result, Result::Imported) << o.message.toStdString();
        }
    }

    // 批发 becomes 客户 in the grid even when a later row is refused; 供应商 stays.
    ImportTable t = table(importsql::ImportKind::Customers, {{"甲", "", "批发"}, {"乙", "", "供应商"}, {"乙"}});
    EXPECT_EQ(check(importsql::ImportKind::Customers, t).message, "第[ 2 ] 行与第[ 3 ] 行商户名称相同；系统导入不允许重复，请检查！");
    EXPECT_EQ(t.text(0, QStringLiteral("FTYPE")), "客户");
    EXPECT_EQ(t.text(1, QStringLiteral("FTYPE")), "供应商");
}

TEST_F(ImportTest, ExistingValuesAreReadOncePerKindAndAFailedReadRefuses)
{
    int reads = 0;
    // Counts every existing-value read but still reads from the server.
    ImportExistingValues::Reader counting = [&reads](const QString &sql) {
        ++reads;
        return ImportExistingValues::readFromServer(sql);
    };
    QList<QStringList> many;
    for (int i = 0; i < 200; ++i)
        many << QStringList{QStringLiteral("客户%1").arg(i), QStringLiteral("C%1").arg(i)};
    ImportTable t = table(importsql::ImportKind::Customers, many);
    ImportExistingValues existing(counting);
    EXPECT_EQ(CheckImportRows(importsql::ImportKind::Customers, t, existing).result, Result::Imported);
    // Two hundred rows need only two reads, one for names and one for codes, not one per row.
    EXPECT_EQ(reads, 2);   // names and codes

    // A refusal within the sheet comes before any read.
    reads = 0;
    // A duplicate within the sheet is refused before any existing value is read.
    ImportTable dup = table(importsql::ImportKind::Customers, {{"甲"}, {"甲"}});
    ImportExistingValues fresh(counting);
    EXPECT_EQ(CheckImportRows(importsql::ImportKind::Customers, dup, fresh).result, Result::Refused);
    EXPECT_EQ(reads, 0);

    // Products: codes, barcodes and name/spec/unit, once each.
    reads = 0;
    QList<QStringList> products;
    for (int i = 0; i < 200; ++i)
        products << QStringList{QStringLiteral("P%1").arg(i), QStringLiteral("69%1").arg(i), QStringLiteral("品%1").arg(i),
                                QString(), QStringLiteral("个")};
    ImportTable p = table(importsql::ImportKind::Products, products);
    ImportExistingValues forProducts(counting);
    EXPECT_EQ(CheckImportRows(importsql::ImportKind::Products, p, forProducts).result, Result::Imported);
    EXPECT_EQ(reads, 3);

    for (const importsql::ImportKind kind : {importsql::ImportKind::Customers, importsql::ImportKind::Products}) {
        // A reader that returns no value makes either kind fail with ReadFailed. The single row
        // fits both kinds; as a product it has code 甲, barcode K, name 名 and unit 个.
        ImportExistingValues failing([](const QString &) { return std::optional<QStringList>(); });
        ImportTable one = table(kind, {{"甲", "K", "名", "", "个"}});
        EXPECT_EQ(CheckImportRows(kind, one, failing).result, Result::ReadFailed);
    }
}

// As with customers, blank rows are dropped first: in the first case the codes P1, P2, P3, P4, P2
// become rows 1 to 5, and the clash is rows 2 and 5. Name and spec are compared as separate
// fields, so 可乐5 with 00ml is not the same as 可乐 with 500ml. Price cells refuse thousands
// separators, the pieces cell at index 12 refuses "x", and the rate cell at index 20 refuses "2%".
TEST_F(ImportTest, ProductChecksInOrder)
{
    run(QStringLiteral("insert into cqproduct(FModelID,FClassID,FCPBianma,FCPTiaoma,FCPName,FCPXHGG,FCPUnit) "
                       "values(1,1,'P-OLD','690OLD','老货','规格','个')"));
    const QStringList blank;
    // Columns: code, barcode, name, spec, unit, 出厂价, 成本价, 销售价1..5, 每件数量 ...
    const struct {
        const char *name;
        QList<QStringList> rows;
        const char *message;
    } cases[] = {
        {"same code", {{"P1", "", "甲", "", "个"}, blank, {"P2", "", "乙", "", "个"}, {"P3", "", "丙", "", "个"}, blank,
                       {"P4", "", "丁", "", "个"}, {"P2", "", "戊", "", "个"}},
         "第[ 2 ] 行与第[ 5 ] 行产品编码相同；系统导入不允许重复，请检查！"},
        {"existing code", {{"P1", "", "甲", "", "个"}, {"P-OLD", "", "乙", "", "个"}},
         "第[ 2 ] 行产品编码已经存在系统资料库；系统导入不允许重复，请检查！"},
        {"same barcode", {{"", "6901", "甲", "", "个"}, {"", "6901", "乙", "", "个"}},
         "第[ 1 ] 行与第[ 2 ] 行条形码相同；系统导入不允许重复，请检查！"},
        {"existing barcode", {{"", "690OLD", "甲", "", "个"}}, "第[ 1 ] 行条形码已经存在系统资料库；系统导入不允许重复，请检查！"},
        {"no name nor spec", {{"P1", "", "", "", "个"}}, "第[ 1 ] 行[产品名称]+[规格]不能为空，请检查！"},
        {"same product", {{"", "", "甲", "大", "个"}, {"", "", "甲", "大", "个"}},
         "第[ 1 ] 行与第[ 2 ] 行产品资料完全相同；系统导入不允许重复，请检查！"},
        {"name and spec are not run together", {{"", "", "可乐5", "00ml", "瓶"}, {"", "", "可乐", "500ml", "瓶"}}, ""},
        {"existing product", {{"", "", "甲", "", "个"}, {"", "", "老货", "规格", "个"}},
         "第[ 2 ] 行产品资料已经存在系统资料库；系统导入不允许重复，请检查！"},
        {"unit", {{"", "", "甲", "", "个"}, {"", "", "乙", "", "个"}, {"", "", "丙", "", "个"}, {"", "", "丁", "", ""}},
         "第[ 4 ] 行单位不能为空，请检查！"},
        {"factory price", {{"", "", "甲", "", "个", "1"}, {"", "", "乙", "", "个", ""}, {"", "", "丙", "", "个", "一元"}},
         "第[ 3 ] 行出厂价输入不正确，请检查！"},
        {"thousands separators are no number",
         {{"", "", "甲", "", "个", "1,234.50"}}, "第[ 1 ] 行出厂价输入不正确，请检查！"},
        {"pieces", {{"", "", "甲", "", "个", "", "", "", "", "", "", "", "x"}},
         "第[ 1 ] 行每件数量（件数规格）输入不正确，请检查！"},
        {"rate", {{"", "", "甲", "", "个", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "2%"}},
         "第[ 1 ] 行提成率输入不正确，请检查！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportTable t = table(importsql::ImportKind::Products, c.rows);
        const ImportOutcome o = check(importsql::ImportKind::Products, t);
        if (*c.message) {
            EXPECT_EQ(o.result, Result::Refused);
            EXPECT_EQ(o.message, QString::fromUtf8(c.message));
        } else {
            EXPECT_EQ(o.result, Result::Imported) << o.message.toStdString();
        }
    }
}

TEST_F(ImportTest, ProductsFromAWorkbook)
{
    ImportTable t = fromFile(importsql::ImportKind::Products, importSample("products.xlsx"));
    // The sample's 出厂价 "1,234.50" of row 5 is no number.
    ImportOutcome o = RunImport(importsql::ImportKind::Products, t, 1);
    EXPECT_EQ(o.result, Result::Refused);
    EXPECT_EQ(o.message, "第[ 5 ] 行出厂价输入不正确，请检查！");
    EXPECT_EQ(valueOf(QStringLiteral("select count(*) from cqproduct")), "0");

    // Row index 4 is the fifth row; with its price written without the separator, all five rows
    // pass.
    t.setText(4, QStringLiteral("FFactoryPrice"), QStringLiteral("1234.50"));
    o = RunImport(importsql::ImportKind::Products, t, 1);
    ASSERT_EQ(o.result, Result::Imported) << o.message.toStdString();
    EXPECT_EQ(o.count, 5);
    // Each FCPNumber equals "1." followed by the row's id, and FIndex runs 1 to 5. Barcodes are
    // stored as text, an empty barcode included, and the empty 销售价4 column shows as an empty cell.
    EXPECT_EQ(linesOf(QStringLiteral(
                  "select FCPNumber=('1.'||FModelID),FIndex,FCPBianma,FCPTiaoma,typeof(FCPTiaoma),FCPName,FCPXHGG,FCPUnit,"
                  "FFactoryPrice,FCBPrice,FRetailPrice,FWholesalePrice,FSalePrice3,FSalePrice4,FJianQty,FWeight,"
                  "FMaxStock,FMinStock,FInPrice,FStockPrice,FLOWESTPRICE,FTCJE,FTCL,FStockQty,FINIStockQty,FHide "
                  "from cqproduct order by FModelID")),
              QStringList({
                  "1|1|P001|6901234567890|text|可乐|500ml|瓶|1.2|1.5|3|2.8|2.6||24|0.5|0|10|1.6|1.5|2.5|0.1|0.02|0|0|0",
                  "1|2|P002|6901234567891|text|雪碧|500ml|瓶|1.2|1.5|3|2.8|2.6||24|0.5|200|10|1.6|1.5|2.5|0.1|0.02|0|0|0",
                  "1|3|P003||text|矿泉水|550ml|瓶|0.6|0.8|2|1.8|1.6||24|0.55|500|20|0.9|0.8|1.5|0|0|0|0|0",
                  "1|4|00456|6920000000004|text|方便面|红烧牛肉\n五连包|袋|8|9.5|15|14|13||6|0.6|100|5|10|9.5|12|0.5|0.05|0|0|0",
                  "1|5|P005|6920000000005|text|酱油|1.9L|桶|1234.5|1300|1500|1450|1400||4|2.1|50|2|1320|1300|1400|10|0.01|0|0|0",
              }));
    // An empty price cell (销售价4) is stored as an empty text, not NULL.
    EXPECT_EQ(valueOf(QStringLiteral("select group_concat(quote(FSalePrice4)) from cqproduct")), "'','','','',''");
    const QString name = QStringLiteral("可乐");
    EXPECT_EQ(valueOf(QStringLiteral("select FCPNAME_QUANPIN||'/'||FCPNAME_JIANPIN from cqproduct where FCPBianma='P001'")),
              GetPYM(name, 1, 255) + QLatin1Char('/') + GetPinyinInitials(name));

    // The .xls file holds the same products: refused at the first code.
    ImportTable again = fromFile(importsql::ImportKind::Products, importSample("products.xls"));
    // The .xls file's first product code is already stored, so the whole file is refused.
    EXPECT_EQ(RunImport(importsql::ImportKind::Products, again, 1).message,
              "第[ 1 ] 行产品编码已经存在系统资料库；系统导入不允许重复，请检查！");
}

TEST_F(ImportTest, ABatchTheServerRefusesImportsNothing)
{
    ImportTable t = table(importsql::ImportKind::Customers, {{"甲"}, {"乙"}});
    // Another computer takes the next id after the ids were read.
    const ImportStep step = [&](int done, int total) {
        if (done == total / 2 + 1)
            run(QStringLiteral("insert into picuslink(FItemID,FParentID,FCSName) "
                               "select IfNull(max(FItemID),0)+1,1,'别处' from picuslink"));
    };
    const ImportOutcome o = RunImport(importsql::ImportKind::Customers, t, 1, step);
    EXPECT_EQ(o.result, Result::WriteFailed);
    // The server refuses the whole batch: only 别处 is stored, and the grid still holds both rows.
    EXPECT_TRUE(o.message.contains(QStringLiteral("数据重复：picuslink.FItemID"))) << o.message.toStdString();
    EXPECT_EQ(linesOf(QStringLiteral("select FCSName from picuslink")), QStringList({"别处"}));
    EXPECT_EQ(t.rows.size(), 2);
}

TEST_F(ImportTest, NoIdNoBatch)
{
    // A stored index that is no number gives GetMaxPlusOne no value: nothing is sent.
    run(QStringLiteral("insert into picuslink(FItemID,FParentID,FCSName,FIndex) values(7,1,'旧','x')"));
    ImportTable t = table(importsql::ImportKind::Customers, {{"甲"}});
    const ImportOutcome o = RunImport(importsql::ImportKind::Customers, t, 1);
    EXPECT_EQ(o.result, Result::WriteFailed);
    EXPECT_EQ(o.message, QString());
    EXPECT_EQ(valueOf(QStringLiteral("select count(*) from picuslink")), "1");

    // A class that does not exist takes no rows either.
    ImportTable p = table(importsql::ImportKind::Products, {{"", "", "甲", "", "个"}});
    // Class 99 does not exist, so this import is also WriteFailed and adds no product.
    EXPECT_EQ(RunImport(importsql::ImportKind::Products, p, 99).result, Result::WriteFailed);
    EXPECT_EQ(valueOf(QStringLiteral("select count(*) from cqproduct")), "0");
}

TEST_F(ImportTest, InsertStatements)
{
    const importsql::ImportRowHead head{12, 3, 4, QStringLiteral("1.3.")};
    // Texts are quoted (a line break cannot split the batch); the number role keeps its digits.
    const auto sql = importsql::BuildImportInsert(importsql::ImportKind::Customers, head,
                                       {{"FNAME", " O'Neil\r\n店 "}, {"FTYPE", ""}, {"FZHEKOU", "1,250"},
                                        {"FXINYONGDU", ""}, {"FNumber", "x"}});
    ASSERT_TRUE(sql.has_value());
    EXPECT_FALSE(sql->contains(QStringLiteral("\r\n")));
    EXPECT_TRUE(sql->contains(QStringLiteral("'O''Neil'||char(13,10)||'店'"))) << sql->toStdString();
    EXPECT_TRUE(sql->contains(QStringLiteral(",'客户',1250,0)"))) << sql->toStdString();
    // The FNumber role's "x" is not written as a column of its own; FCSNumber appears only once.
    EXPECT_EQ(sql->count(QStringLiteral("FCSNumber")), 1);   // the FNumber role is the number column

    // A role name that is not a known column gives no statement, and neither does a product price
    // of "1x".
    EXPECT_FALSE(importsql::BuildImportInsert(importsql::ImportKind::Customers, head, {{"FNAME);drop table x;--", "a"}}).has_value());
    EXPECT_FALSE(importsql::BuildImportInsert(importsql::ImportKind::Products, head, {{"FCBPrice", "1x"}}).has_value());
}

TEST_F(ImportTest, SaveStepsTheBarOneRowAtATime)
{
    QWidget owner;
    owner.show();
    // The LongCall is parented to a shown widget so that its progress bar can be read.
    LongCall call(&owner);

    // Steps arrive while the work still runs.
    QSemaphore release;
    bool done = false;
    ASSERT_TRUE(call.start(
        QStringLiteral("导入"),
        [&release](const LongCall::Step &step) {
            for (int i = 1; i <= 3; ++i)
                step(i, 10);
            release.acquire();
            return 1;
        },
        [&done](int) { done = true; }));
    EXPECT_TRUE(TAVRIN_WAIT(call.progressBar()->maximum() == 10 && call.progressBar()->value() == 3));
    EXPECT_FALSE(done);
    release.release();
    ASSERT_TRUE(TAVRIN_WAIT(done));

    // The import's steps: each row through the checks and through its statement.
    QList<QStringList> rows;
    for (int i = 0; i < 30; ++i)
        rows << QStringList{QStringLiteral("客户%1").arg(i)};
    // The table and the outcome are shared pointers copied into the work, so they outlive this
    // scope for as long as the work runs.
    auto job = std::make_shared<ImportTable>(table(importsql::ImportKind::Customers, rows));
    auto out = std::make_shared<ImportOutcome>();
    done = false;
    ASSERT_TRUE(call.start(
        QStringLiteral("导入"),
        [job, out](const LongCall::Step &step) {
            *out = RunImport(importsql::ImportKind::Customers, *job, 1, step);
            return 1;
        },
        [&done](int) { done = true; }));
    ASSERT_TRUE(TAVRIN_WAIT(done));
    EXPECT_EQ(out->result, Result::Imported) << out->message.toStdString();
    processEvents();
    // Thirty rows give 60 steps: each row is stepped once in the checks and once for its
    // statement.
    EXPECT_EQ(call.progressBar()->maximum(), 60);
    EXPECT_EQ(call.progressBar()->value(), 60);
    EXPECT_EQ(valueOf(QStringLiteral("select count(*) from picuslink")), "30");
}

} // namespace
