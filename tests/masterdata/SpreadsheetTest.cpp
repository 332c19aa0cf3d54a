// Spreadsheet reading: the sample workbooks and CSV files saved by other programs, workbooks
// written here with the cell kinds a user's file holds, crafted hostile files, and the CSV rules.
#include "common/QtPrint.h"
#include "platform/Gbk.h"
#include "platform/SpreadsheetReader.h"
#include "support/CraftedWorkbooks.h"
#include "support/SourcePaths.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace tavrin;
using namespace tavrin::test;
using Kind = SheetError::Kind;

namespace tavrin {
// gtest prints a reader's error as its kind and reason.
void PrintTo(const SheetError &e, std::ostream *out) { *out << int(e.kind) << " " << e.reason.toStdString(); }
} // namespace tavrin

namespace {

QString samplePath(const char *name) { return testDataFile(QStringLiteral("import/") + QLatin1String(name)); }

std::string show(const SheetCells &cells)
{
    std::string out;
    for (const QStringList &r : cells)
        out += r.join(QLatin1Char('|')).toStdString() + "\n";
    return out;
}

// The crafted hostile files, made once, and one of them by name.
const QList<HostileFile> &hostileFiles()
{
    static const QList<HostileFile> files = HostileWorkbooks();
    return files;
}

HostileFile hostileFile(const char *name)
{
    for (const HostileFile &f : hostileFiles())
        if (f.name == QLatin1String(name))
            return f;
    return {};
}

std::string said(const QString &path, const SheetError &error) { return SheetErrorText(path, error).toStdString(); }

// The cells of a file: the first sheet of a workbook, or the CSV file.
SheetCells readAny(const QString &path)
{
    SheetError error;
    if (path.endsWith(QLatin1String(".csv"))) {
        const auto cells = ReadCsvCells(path, &error);
        EXPECT_TRUE(cells.has_value()) << said(path, error);
        return cells.value_or(SheetCells());
    }
    const auto names = ReadSheetNames(path, &error);
    EXPECT_TRUE(names && !names->isEmpty()) << said(path, error);
    if (!names || names->isEmpty())
        return {};
    const auto cells = ReadSheetCells(path, names->first(), &error);
    EXPECT_TRUE(cells.has_value()) << said(path, error);
    return cells.value_or(SheetCells());
}

TEST(SpreadsheetTest, SampleCustomersReadAlikeFromEveryFormat)
{
    const SheetCells expected{
        {"序号", "商户名称", "商户编号", "类型", "折扣", "信用度"},
        {"1", "张三商行", "00123", "客户", "0.95", "5000"},
        {"2", "华东五金\"大\"店", "", "供应商"},
        {"3", "李四\n便利店", "C-003", "批发", "1,250", "0"},
        {"4", "O'Neil五金", "C-004", "客户", "1", "100000"},
    };
    for (const char *file : {"customers.xlsx", "customers.xls", "customers-gbk.csv", "customers-utf8-bom.csv"}) {
        SCOPED_TRACE(file);
        const SheetCells cells = readAny(samplePath(file));
        EXPECT_EQ(cells, expected) << show(cells);
    }
}

TEST(SpreadsheetTest, SampleProductsKeepBarcodesAndTextsAsTyped)
{
    for (const char *file : {"products.xlsx", "products.xls", "products-gbk.csv", "products-utf8-bom.csv"}) {
        SCOPED_TRACE(file);
        const SheetCells cells = readAny(samplePath(file));
        ASSERT_EQ(cells.size(), 6) << show(cells);
        EXPECT_EQ(cells[1].mid(0, 7), QStringList({"1", "P001", "6901234567890", "可乐", "500ml", "瓶", "1.2"}));
        EXPECT_EQ(cells[3].value(2), "");   // no barcode
        EXPECT_EQ(cells[4].value(1), "00456");
        EXPECT_EQ(cells[4].value(4), "红烧牛肉\n五连包");
        EXPECT_EQ(cells[5].value(6), "1,234.50");
        EXPECT_EQ(cells[1].value(15), "");   // empty 最高库存
        EXPECT_EQ(cells[1].value(21), "0.02");
    }
}

TEST(SpreadsheetTest, WorkbookSheetNamesInOrder)
{
    for (const char *file : {"customers.xlsx", "customers.xls"}) {
        SCOPED_TRACE(file);
        const auto names = ReadSheetNames(samplePath(file));
        ASSERT_TRUE(names.has_value());
        EXPECT_EQ(*names, QStringList({"客户资料", "说明"}));
        const auto second = ReadSheetCells(samplePath(file), QStringLiteral("说明"));
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(second->value(0).value(0), "说明");
    }
}

// An .xls saved by LibreOffice with empty text cells (A1, C3) and a formula ="" (C2): freexl 1.0.6
// gives up on its shared-string table's empty string. The second sheet holds the other cell
// kinds and a text long enough to be split over CONTINUE records.
TEST(SpreadsheetTest, LibreOfficeXlsWithEmptyTextCells)
{
    const QString path = samplePath("customers-empty-text.xls");
    SheetError error;
    const auto names = ReadSheetNames(path, &error);
    ASSERT_TRUE(names.has_value()) << said(path, error);
    EXPECT_EQ(*names, QStringList({"客户资料", "格式"}));
    const auto cells = ReadSheetCells(path, QStringLiteral("客户资料"), &error);
    ASSERT_TRUE(cells.has_value()) << said(path, error);
    const SheetCells expected{
        {"", "商户名称", "商户编号", "类型", "折扣", "信用度"},
        {"1", "王五商行", "", "客户", "0.9", "3000"},
        {"2", "赵六超市", "", "供应商", "", "100"},
        {"3", "钱七五金", "C-007", "客户", "1.25", "6000"},
    };
    EXPECT_EQ(*cells, expected) << show(*cells);
    const auto kinds = ReadSheetCells(path, QStringLiteral("格式"), &error);
    ASSERT_TRUE(kinds.has_value()) << said(path, error);
    ASSERT_EQ(kinds->size(), 3) << show(*kinds);
    EXPECT_EQ(kinds->at(0), QStringList({"2024-03-05", "#DIV/0!", "0.3", "-1234.5", "6901234567890"}));
    EXPECT_EQ(kinds->at(1).value(0), QString(5000, QChar(u'长')) + QStringLiteral("尾"));
    EXPECT_EQ(kinds->at(2), QStringList({"末行"}));
}

TEST(SpreadsheetTest, FilesThatCannotBeReadGiveNoCellsAndSayWhy)
{
    SheetError error;
    EXPECT_FALSE(ReadSheetNames(QStringLiteral("/nonexistent/x.xlsx"), &error).has_value());
    EXPECT_EQ(error, (SheetError{Kind::Missing, "文件不存在或无法打开"}));
    EXPECT_EQ(SheetErrorText(QStringLiteral("/nonexistent/x.xlsx"), error), "文件【x.xlsx】无法读取：文件不存在或无法打开");
    // A CSV file is not a workbook; a workbook has no sheet of another name.
    EXPECT_FALSE(ReadSheetNames(samplePath("customers-gbk.csv")).has_value());
    EXPECT_FALSE(ReadSheetCells(samplePath("customers.xlsx"), QStringLiteral("无此表"), &error).has_value());
    EXPECT_EQ(error, (SheetError{Kind::NoSheet, "工作簿中没有名为【无此表】的表格"}));
    EXPECT_FALSE(ReadSheetCells(samplePath("customers.xls"), QStringLiteral("无此表"), &error).has_value());
    EXPECT_EQ(error, (SheetError{Kind::NoSheet, "工作簿中没有名为【无此表】的表格"}));
    EXPECT_FALSE(ReadCsvCells(QStringLiteral("/nonexistent/x.csv")).has_value());

    QTemporaryDir dir;
    const auto bytesOf = [](const char *sample) {
        QFile f(samplePath(sample));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray xlsx = bytesOf("customers.xlsx");
    const QByteArray xls = bytesOf("customers-empty-text.xls");
    const SheetError noDirectory{Kind::Damaged, "zip目录缺失或不完整"};
    const SheetError notWorkbook{Kind::NotWorkbook, "文件不是Excel工作簿，可能是改了扩展名的其他文件"};
    const struct {
        const char *name;
        QByteArray bytes;
        SheetError why;
    } cases[] = {
        {"truncated.xlsx", xlsx.left(xlsx.size() / 2), noDirectory},
        {"head.xlsx", xlsx.left(600), noDirectory},
        {"truncated.xls", xls.left(xls.size() / 2), {Kind::Damaged, "复合文档的目录或扇区表已损坏"}},
        {"header-only.xls", xls.left(512), {Kind::Damaged, "复合文档的目录或扇区表已损坏"}},
        {"text.xlsx", QByteArray("序号,名称\r\n1,甲\r\n"), notWorkbook},
        {"text.xls", QByteArray("just text"), notWorkbook},
        {"excel4.xls", QByteArray::fromHex("0904060000001000"), {Kind::OldFormat, "文件是不支持的早期Excel格式（Excel 4.0或更早）"}},
        {"empty.xlsx", QByteArray(), {Kind::Empty, "文件是空的"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        error = {};
        EXPECT_FALSE(ReadSheetNames(path, &error).has_value());
        EXPECT_EQ(error, c.why) << said(path, error);
        error = {};
        EXPECT_FALSE(ReadSheetCells(path, QStringLiteral("客户资料"), &error).has_value());
        EXPECT_EQ(error, c.why) << said(path, error);
    }
}

// Files that once froze the program or imported wrong data: each is read within its limits or
// refused at once, whole, with its reason.
TEST(SpreadsheetTest, HostileFilesAreReadWithinLimitsOrRefusedWithTheirReason)
{
    const SheetCells header{{"序号", "名称", "编号"}};
    const struct {
        const char *name;
        SheetError why;     // Kind::None: it reads
        SheetCells cells;   // what it reads, within four columns
    } cases[] = {
        // Far cells cost nothing: they are right of the columns read.
        {"far-cells.xlsx", {}, {{"序号", "名称", "编号"}, {"1", "张三商行", "C-001", "2024-03-15"}}},
        {"far-cells.xls", {}, {{"序号", "名称", "编号"}, {"1", "张三商行"}}},
        {"far-row.xlsx", {Kind::TooLarge, "第1048576行B列有内容，超过了可读取的100000行"}, {}},
        // Bombs: refused from the zip's directory, or when they outgrow what it lists.
        {"sheet-bomb.xlsx", {Kind::TooLarge, "xl/worksheets/sheet1.xml解压后有400 MB，是文件大小（1015 KB）的403倍，不是正常的工作簿"}, {}},
        {"strings-bomb.xlsx", {Kind::TooLarge, "xl/sharedStrings.xml解压后有300 MB，是文件大小（757 KB）的405倍，不是正常的工作簿"}, {}},
        {"lying-bomb.xlsx", {Kind::Damaged, "xl/worksheets/sheet1.xml的校验和不符"}, {}},
        // A damaged part refuses the whole file: no dates taken as numbers, no names left blank.
        {"cut-styles.xlsx", {Kind::Damaged, "xl/styles.xml的数据已损坏，无法解压"}, {}},
        {"bad-crc-styles.xlsx", {Kind::Damaged, "xl/styles.xml的校验和不符"}, {}},
        {"cut-strings.xlsx", {Kind::Damaged, "xl/sharedStrings.xml不完整（在第2行第257列中断）"}, {}},
        {"missing-styles.xlsx", {Kind::Damaged, "缺少xl/styles.xml"}, {}},
        {"missing-string.xlsx", {Kind::Damaged, "单元格C2引用的共享字符串不存在"}, {}},
        {"bad-xml.xlsx", {Kind::Damaged, "xl/worksheets/sheet1.xml的XML有误（第2行第267列）"}, {}},
        {"dtd.xlsx", {Kind::Damaged, "xl/worksheets/sheet1.xml的XML有误（第2行第77列）"}, {}},
        // .xls records out of step, an end record in the middle, a cell beyond its sheet's bounds.
        {"out-of-step.xls", {Kind::Damaged, "表格【数据】的记录不连贯（位置1289）"}, {}},
        {"early-end.xls", {Kind::Damaged, "表格【数据】的记录不连贯（位置1303）"}, {}},
        {"outside-dimensions.xls", {Kind::Damaged, "表格【数据】的单元格A11超出了表格的范围（DIMENSIONS）"}, {}},
        // Excel 95: texts in GBK, a date through its format, a small number written out.
        {"excel95-gbk.xls", {}, {{"序号", "名称", "编号"}, {"1", "张三商行", "编号-甲"}, {"2", "华东五金“大”店", "0.0000123456789"},
                                 {"3", "O'Neil", "2024-03-15"}}},
        // A shared text goes on in a CONTINUE record between two characters, or (not adding up)
        // inside one.
        {"continued-text.xls", {}, {{"序号", "名称", "编号"}, {"1", "中文名称"}}},
        {"split-character.xls", {Kind::Damaged, "共享字符串表（SST）的第4个文字被CONTINUE记录从一个字符中间分开（位置66）"}, {}},
        // Sheets and zip entries beyond what a workbook holds: refused from the directory.
        {"many-sheets.xls", {Kind::TooLarge, "工作簿的表格超过了可读取的1000张，不是正常的工作簿"}, {}},
        {"many-sheets.xlsx", {Kind::TooLarge, "工作簿的表格超过了可读取的1000张，不是正常的工作簿"}, {}},
        {"many-parts.xlsx", {Kind::TooLarge, "zip中的部件超过了可读取的10000个，不是正常的工作簿"}, {}},
        // A quote left open to the end of the file, in the last column of row 3.
        {"open-quote.csv", {Kind::Damaged, "第3行C列的引号直到文件末尾都没有结束"}, {}},
    };
    // Files whose sheet names cannot be listed either.
    const QSet<QString> refusedWhole{"many-sheets.xls", "many-sheets.xlsx", "many-parts.xlsx"};
    ASSERT_EQ(hostileFiles().size(), qsizetype(std::size(cases)));
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HostileFile file = hostileFile(c.name);
        ASSERT_FALSE(file.bytes.isEmpty());
        const QString path = dir.filePath(file.name);
        ASSERT_TRUE(WriteBytes(path, file.bytes));
        EXPECT_LT(file.bytes.size(), 1100 * 1024) << "crafted files stay small";
        SheetError error;
        SheetReadOptions options;
        options.columns = 4;
        const bool csv = file.name.endsWith(QLatin1String(".csv"));
        const auto cells = csv ? ReadCsvCells(path, &error, options) : ReadSheetCells(path, file.sheet, &error, options);
        EXPECT_EQ(error, c.why) << said(path, error);
        if (c.why.kind == Kind::None) {
            EXPECT_EQ(cells.value_or(SheetCells()), c.cells) << show(cells.value_or(SheetCells()));
        }
        if (csv)
            continue;
        // The sheet names come from the workbook's directory alone and read for every one of them
        // that the directory itself does not refuse.
        error = {};
        const auto names = ReadSheetNames(path, &error);
        if (refusedWhole.contains(file.name)) {
            EXPECT_FALSE(names.has_value());
            EXPECT_EQ(error, c.why) << said(path, error);
        } else {
            EXPECT_TRUE(names && names->contains(file.sheet)) << said(path, error);
        }
    }
    EXPECT_EQ(SheetErrorText(QStringLiteral("/tmp/a/坏.xlsx"), {Kind::Damaged, "xl/styles.xml的校验和不符"}),
              "文件【坏.xlsx】已损坏或不完整：xl/styles.xml的校验和不符");
    EXPECT_EQ(SheetErrorText(QStringLiteral("炸弹.xlsx"), {Kind::TooLarge, "原因"}), "文件【炸弹.xlsx】无法读取：原因");
}

// Without a column limit an .xls sheet's 256 columns are read; far .xlsx cells (XFD) stay out all
// the same, the read reports its progress to the end, and a cancel stops it.
TEST(SpreadsheetTest, FarCellsWithoutAColumnLimitAndCancelledReads)
{
    QTemporaryDir dir;
    const HostileFile f = hostileFile("far-cells.xlsx");
    const QString path = dir.filePath(f.name);
    ASSERT_TRUE(WriteBytes(path, f.bytes));
    qint64 lastDone = 0, lastTotal = -1;
    SheetReadOptions options;
    options.progress = [&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
    };
    const auto cells = ReadSheetCells(path, f.sheet, nullptr, options);
    ASSERT_TRUE(cells.has_value());
    EXPECT_EQ(cells->size(), 2);
    EXPECT_EQ(cells->value(1).size(), 4);
    EXPECT_EQ(lastDone, lastTotal) << "the progress ends at its total";

    std::atomic<bool> cancel{true};
    options.cancel = &cancel;
    SheetError error;
    EXPECT_FALSE(ReadSheetCells(path, f.sheet, &error, options).has_value());
    EXPECT_EQ(error, (SheetError{Kind::Cancelled, "读取已取消"}));
}

TEST(SpreadsheetTest, WorkbookNamesAskForASheet)
{
    EXPECT_TRUE(IsWorkbookFileName(QStringLiteral(" 资料.XLSX ")));
    EXPECT_TRUE(IsWorkbookFileName(QStringLiteral("a.xls")));
    EXPECT_FALSE(IsWorkbookFileName(QStringLiteral("a.csv")));
    EXPECT_FALSE(IsWorkbookFileName(QStringLiteral("a.xlsm")));
}

// A workbook with the cell kinds of a user's file, through libxlsxwriter: shared strings in the
// default mode, inline strings in the constant-memory mode.
QString writeKinds(const QString &path, bool inlineStrings)
{
    lxw_workbook_options options{};
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "数据");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy\\-mm\\-dd");
    lxw_format *cnDate = workbook_add_format(wb);
    format_set_num_format(cnDate, "yyyy\"年\"m\"月\"d\"日\"");
    lxw_format *stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "yyyy/m/d h:mm");
    lxw_format *clock = workbook_add_format(wb);
    format_set_num_format(clock, "h:mm:ss");
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00 \"元\"");
    lxw_format *weekday = workbook_add_format(wb);
    format_set_num_format(weekday, "[$-804]aaaa");
    lxw_datetime d{2024, 3, 5, 0, 0, 0};
    lxw_datetime dt{2024, 3, 5, 14, 30, 0};
    lxw_datetime t{0, 0, 0, 8, 15, 30};
    worksheet_write_string(ws, 0, 0, "文本", nullptr);
    worksheet_write_string(ws, 0, 1, "两行\n文字", nullptr);
    worksheet_write_number(ws, 0, 2, 6901234567890.0, nullptr);
    worksheet_write_number(ws, 0, 3, 0.1 + 0.2, nullptr);
    worksheet_write_number(ws, 0, 4, -1234.5, money);
    worksheet_write_boolean(ws, 1, 0, 1, nullptr);
    worksheet_write_boolean(ws, 1, 1, 0, nullptr);
    worksheet_write_formula_num(ws, 1, 2, "=C1*2", nullptr, 13802469135780.0);
    worksheet_write_formula_str(ws, 1, 3, "=A1&\"!\"", nullptr, "文本!");
    // Row 3 (index 2) stays empty.
    worksheet_write_datetime(ws, 3, 0, &d, date);
    worksheet_write_datetime(ws, 3, 1, &d, cnDate);
    worksheet_write_datetime(ws, 3, 2, &dt, stamp);
    worksheet_write_datetime(ws, 3, 3, &t, clock);
    worksheet_write_number(ws, 3, 5, 1e20, nullptr);
    worksheet_write_datetime(ws, 4, 0, &d, weekday);
    worksheet_write_number(ws, 4, 1, 0.0000123456789, nullptr);
    // A chart sheet between the worksheets holds no cells: it is not listed.
    lxw_chart *chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
    chart_add_series(chart, nullptr, "=数据!$C$1:$D$1");
    chartsheet_set_chart(workbook_add_chartsheet(wb, "图表"), chart);
    workbook_add_worksheet(wb, "空表");
    const lxw_error rc = workbook_close(wb);
    return rc == LXW_NO_ERROR ? QString() : QString::fromUtf8(lxw_strerror(rc));
}

TEST(SpreadsheetTest, XlsxCellKindsAsText)
{
    QTemporaryDir dir;
    for (const bool inlineStrings : {false, true}) {
        SCOPED_TRACE(inlineStrings ? "inline strings" : "shared strings");
        const QString path = dir.filePath(inlineStrings ? QStringLiteral("inline.xlsx") : QStringLiteral("shared.xlsx"));
        ASSERT_EQ(writeKinds(path, inlineStrings), QString());
        EXPECT_EQ(ReadSheetNames(path).value_or(QStringList()), QStringList({"数据", "空表"}));
        const auto cells = ReadSheetCells(path, QStringLiteral("数据"));
        ASSERT_TRUE(cells.has_value());
        const SheetCells expected{
            {"文本", "两行\n文字", "6901234567890", "0.3", "-1234.5"},
            {"TRUE", "FALSE", "13802469135780", "文本!"},
            {},
            {"2024-03-05", "2024-03-05", "2024-03-05 14:30:00", "08:15:30", "", "1e+20"},
            {"星期二", "0.0000123456789"},
        };
        EXPECT_EQ(*cells, expected) << show(*cells);
        const auto empty = ReadSheetCells(path, QStringLiteral("空表"));
        ASSERT_TRUE(empty.has_value());
        EXPECT_TRUE(empty->isEmpty());
    }
}

TEST(SpreadsheetTest, NumberTexts)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {6901234567890.0, "6901234567890"}, {0.95, "0.95"},   {100000.0, "100000"},  {-0.0, "0"},
        {0.1 + 0.2, "0.3"},                 {1234.5, "1234.5"}, {1e15, "1e+15"},      {-3.0, "-3"},
        {1.0 / 3.0, "0.333333333333333"},   {0.0000123456789, "0.0000123456789"},     {-1.5e-5, "-0.000015"},
        {1.0 / 3e7, "0.0000000333333333333333"},                 {1e-25, "1e-25"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SheetNumberText(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(SpreadsheetTest, CsvFieldsRecordsAndQuotes)
{
    const struct {
        const char *text;
        SheetCells cells;
    } cases[] = {
        {"a,b,c\r\n1,2,3\r\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"\"x,y\",\"say \"\"hi\"\"\"\n", {{"x,y", "say \"hi\""}}},
        {"\"two\nlines\",z\r\n\"crlf\r\ninside\",w\r\n", {{"two\nlines", "z"}, {"crlf\r\ninside", "w"}}},
        {"a,,c\n\n,\nb\n\n\n", {{"a", "", "c"}, {}, {}, {"b"}}},
        {"\"\",x\n", {{"", "x"}}},
        {"5\"inch,mid\"quote\n", {{"5\"inch", "mid\"quote"}}},
        // A quote left open takes nothing of its record (the reader refuses such a file).
        {"a,b\n\"open,end", {{"a", "b"}}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseCsv(QString::fromUtf8(c.text)), c.cells) << show(ParseCsv(QString::fromUtf8(c.text)));
    }
}

TEST(SpreadsheetTest, CsvEncodings)
{
    const QString text = QStringLiteral("名称,金额\r\n张三,1\r\n");
    EXPECT_EQ(DecodeCsvBytes(QByteArray("\xEF\xBB\xBF") + text.toUtf8()), text);
    EXPECT_EQ(DecodeCsvBytes(text.toUtf8()), text);
    EXPECT_EQ(DecodeCsvBytes(ToGbk(text)), text);
}

} // namespace
