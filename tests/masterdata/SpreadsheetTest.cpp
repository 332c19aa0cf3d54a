// Spreadsheet reading: the sample workbooks and CSV files saved by other programs, workbooks
// written here with the cell kinds a user's file holds, and the CSV rules.
#include "common/QtPrint.h"
#include "platform/Gbk.h"
#include "platform/SpreadsheetReader.h"
#include "support/SourcePaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace tavrin;
using tavrin::test::testDataFile;

namespace {

QString samplePath(const char *name) { return testDataFile(QStringLiteral("import/") + QLatin1String(name)); }

std::string show(const SheetCells &cells)
{
    std::string out;
    for (const QStringList &r : cells)
        out += r.join(QLatin1Char('|')).toStdString() + "\n";
    return out;
}

// The cells of a file: the first sheet of a workbook, or the CSV file.
SheetCells readAny(const QString &path)
{
    QString error;
    if (path.endsWith(QLatin1String(".csv"))) {
        const auto cells = ReadCsvCells(path, &error);
        EXPECT_TRUE(cells.has_value()) << error.toStdString();
        return cells.value_or(SheetCells());
    }
    const auto names = ReadSheetNames(path, &error);
    EXPECT_TRUE(names && !names->isEmpty()) << error.toStdString();
    if (!names || names->isEmpty())
        return {};
    const auto cells = ReadSheetCells(path, names->first(), &error);
    EXPECT_TRUE(cells.has_value()) << error.toStdString();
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
    QString error;
    const auto names = ReadSheetNames(path, &error);
    ASSERT_TRUE(names.has_value()) << error.toStdString();
    EXPECT_EQ(*names, QStringList({"客户资料", "格式"}));
    const auto cells = ReadSheetCells(path, QStringLiteral("客户资料"), &error);
    ASSERT_TRUE(cells.has_value()) << error.toStdString();
    const SheetCells expected{
        {"", "商户名称", "商户编号", "类型", "折扣", "信用度"},
        {"1", "王五商行", "", "客户", "0.9", "3000"},
        {"2", "赵六超市", "", "供应商", "", "100"},
        {"3", "钱七五金", "C-007", "客户", "1.25", "6000"},
    };
    EXPECT_EQ(*cells, expected) << show(*cells);
    const auto kinds = ReadSheetCells(path, QStringLiteral("格式"), &error);
    ASSERT_TRUE(kinds.has_value()) << error.toStdString();
    ASSERT_EQ(kinds->size(), 3) << show(*kinds);
    EXPECT_EQ(kinds->at(0), QStringList({"2024-03-05", "#DIV/0!", "0.3", "-1234.5", "6901234567890"}));
    EXPECT_EQ(kinds->at(1).value(0), QString(5000, QChar(u'长')) + QStringLiteral("尾"));
    EXPECT_EQ(kinds->at(2), QStringList({"末行"}));
}

TEST(SpreadsheetTest, FilesThatCannotBeReadGiveNoCellsAndSayWhy)
{
    QString error;
    EXPECT_FALSE(ReadSheetNames(QStringLiteral("/nonexistent/x.xlsx"), &error).has_value());
    EXPECT_EQ(error, "文件不存在或无法打开");
    // A CSV file is not a workbook; a workbook has no sheet of another name.
    EXPECT_FALSE(ReadSheetNames(samplePath("customers-gbk.csv")).has_value());
    EXPECT_FALSE(ReadSheetCells(samplePath("customers.xlsx"), QStringLiteral("无此表"), &error).has_value());
    EXPECT_EQ(error, "工作簿中没有名为【无此表】的表格");
    EXPECT_FALSE(ReadSheetCells(samplePath("customers.xls"), QStringLiteral("无此表"), &error).has_value());
    EXPECT_EQ(error, "工作簿中没有名为【无此表】的表格");
    EXPECT_FALSE(ReadCsvCells(QStringLiteral("/nonexistent/x.csv")).has_value());

    QTemporaryDir dir;
    const auto bytesOf = [](const char *sample) {
        QFile f(samplePath(sample));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray xlsx = bytesOf("customers.xlsx");
    const QByteArray xls = bytesOf("customers-empty-text.xls");
    const QString damaged = QStringLiteral("文件不完整或已损坏");
    const QString notWorkbook = QStringLiteral("文件不是Excel工作簿，可能是改了扩展名的其他文件");
    const struct {
        const char *name;
        QByteArray bytes;
        QString why;
    } cases[] = {
        {"truncated.xlsx", xlsx.left(xlsx.size() / 2), damaged},
        {"head.xlsx", xlsx.left(600), damaged},
        {"truncated.xls", xls.left(xls.size() / 2), damaged},
        {"header-only.xls", xls.left(512), damaged},
        {"text.xlsx", QByteArray("序号,名称\r\n1,甲\r\n"), notWorkbook},
        {"text.xls", QByteArray("just text"), notWorkbook},
        {"empty.xlsx", QByteArray(), QStringLiteral("文件是空的")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        error.clear();
        EXPECT_FALSE(ReadSheetNames(path, &error).has_value());
        EXPECT_EQ(error, c.why);
        error.clear();
        EXPECT_FALSE(ReadSheetCells(path, QStringLiteral("客户资料"), &error).has_value());
        EXPECT_EQ(error, c.why);
    }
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
        {1.0 / 3.0, "0.333333333333333"},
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
        {"\"open,end", {{"open,end"}}},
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
