// What SQLite and the request parser say reaches the client in Chinese words, with the Chinese
// names of the shop's own tables and columns in it: a table of statements, one for each class of
// SQLite's messages, run through the data server as a client runs them.
#include "CloudFixture.h"

#include "ChineseTexts.h"

#include <QJsonParseError>

using namespace cloudtest;

namespace refusaltexts {
// RefusalTextTest.cpp: Chinese words and no two English words in a row.
::testing::AssertionResult readsChinese(const QString &text);
} // namespace refusaltexts

namespace sqlitetexts {

class SqliteTexts : public DataSetTest {
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        QString hint;
        ASSERT_TRUE(batch(QStringLiteral("create table 客户表(编号 integer primary key, 名称 text unique not null, "
                                         "数量 integer constraint 数量为正 check(数量 > 0))\r\n"
                                         "create view 客户视图 as select 名称 from 客户表\r\n"
                                         "create table 严格表(数 integer) strict\r\n"
                                         "insert into 客户表(名称, 数量) values('甲', 1)"),
                          &hint))
            << hint.toStdString();
    }
    // What the client is told when the read fails.
    QString readError(const QString &sql) const
    {
        const Reply r = data("DATASRV_GET_DATASET_SIMPLE", {sql});
        EXPECT_EQ(r.status, 500) << sql.toStdString();
        return r.error();
    }
    // What the client is told when the batch is refused.
    QString batchHint(const QString &sql) const
    {
        QString hint;
        EXPECT_FALSE(batch(sql, &hint)) << sql.toStdString();
        return hint;
    }
};

QString repeated(const QString &part, int times, const QString &between = QString())
{
    QStringList parts;
    for (int i = 0; i < times; ++i)
        parts << part;
    return parts.join(between);
}

} // namespace sqlitetexts

using namespace sqlitetexts;

TEST_F(SqliteTexts, EveryClassOfMessageIsSaidInChineseWithItsNames)
{
    struct Case {
        const char *what;
        QString sql;
        bool write;
        QStringList shows;   // parts of the text: the Chinese words and the names
    };
    const Case cases[] = {
        {"no such table", "select * from 无此表", false, {"表不存在", "无此表"}},
        {"no such column", "select 无此列 from 客户表", false, {"列不存在", "无此列"}},
        {"ambiguous column", "select 名称 from 客户表 甲, 客户表 乙", false, {"不明确", "名称"}},
        {"no such function", "select 未知函数(1)", false, {"函数不存在", "未知函数"}},
        {"wrong number of arguments", "select substr(名称) from 客户表", false, {"参数个数不对", "substr"}},
        {"misuse of aggregate", "select 名称 from 客户表 where count(名称) > 1", false, {"用法不当", "count"}},
        {"sub-select columns", "select (select 名称, 数量 from 客户表)", false, {"子查询返回 2 列"}},
        {"syntax error", "selec 名称 from 客户表", false, {"语法错误", "selec"}},
        {"syntax error at a Chinese word", "select 名称 客户 表 from 客户表", false, {"语法错误", "表"}},
        {"incomplete input", "select 名称 from 客户表 where", false, {"语法错误", "不完整"}},
        {"unrecognized token", "select 名称 from 客户表 where 名称 = 'x", false, {"无法识别"}},
        {"ORDER BY term out of range", "select 名称 from 客户表 order by 3", false, {"ORDER BY", "第 1 项", "超出范围"}},
        {"compound column counts", "select 名称 from 客户表 union select 名称, 数量 from 客户表", false, {"UNION", "列数不同"}},
        {"parser stack overflow", "select " + repeated("(", 300) + "1" + repeated(")", 300), false, {"嵌套过深"}},
        {"too many terms in compound SELECT", repeated("select 名称 from 客户表", 501, " union all "), false,
         {"复合查询", "SELECT 过多"}},
        {"too many columns in result set", "select " + repeated("名称", 2001, ",") + " from 客户表", false, {"结果集的列过多"}},
        {"NATURAL join with ON", "select * from 客户表 甲 natural join 客户表 乙 on 甲.编号 = 乙.编号", false, {"NATURAL"}},
        {"UNIQUE", "insert into 客户表(名称, 数量) values('甲', 2)", true, {"数据重复", "客户表.名称"}},
        {"NOT NULL", "insert into 客户表(数量) values(1)", true, {"不能为空", "客户表.名称"}},
        {"CHECK", "insert into 客户表(名称, 数量) values('乙', -1)", true, {"检查约束", "数量为正"}},
        {"no column named", "insert into 客户表(名字) values(1)", true, {"客户表", "名字", "没有名为"}},
        {"values for columns", "insert into 客户表 values(1, '丙')", true, {"客户表", "有 3 列", "2 个值"}},
        {"already exists", "create table 客户表(甲)", true, {"同名", "客户表"}},
        {"duplicate column name", "create table 新表(甲, 甲)", true, {"列名重复", "甲"}},
        {"datatype mismatch", "insert into 客户表(编号, 名称, 数量) values('文字', '丙', 1)", true, {"数据类型不符"}},
        {"STRICT column type", "insert into 严格表 values('文字')", true, {"严格表.数", "INTEGER", "TEXT"}},
        {"a view is not modified", "update 客户视图 set 名称 = '丁'", true, {"客户视图", "视图"}},
        {"DROP VIEW on a table", "drop view 客户表", true, {"客户表", "DROP TABLE"}},
        {"prohibited in an index", "create index 随机索引 on 客户表(random())", true, {"索引表达式中不能使用"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString said = c.write ? batchHint(c.sql) : readError(c.sql);
        EXPECT_TRUE(refusaltexts::readsChinese(said));
        for (const QString &part : c.shows)
            EXPECT_TRUE(said.contains(part)) << said.toStdString() << " lacks " << part.toStdString();
    }
}

// Messages that no form puts in words get a general Chinese sentence with the names they quote; a
// text of the server's own stands as it is.
TEST(SqliteTextForms, UnknownMessagesGetAGeneralSentenceAndOursStand)
{
    using tavrin::cloud::chineseSqlError;
    for (const char *english : {"something odd happened", "no such vfs: \"x\"", "parser stack overflow here"}) {
        SCOPED_TRACE(english);
        EXPECT_TRUE(refusaltexts::readsChinese(chineseSqlError(QString::fromUtf8(english))));
    }
    EXPECT_TRUE(chineseSqlError(QStringLiteral("vtable constructor failed: \"客户\"")).contains(QStringLiteral("客户")));
    // SQLite's English around a Chinese name is not taken for ours.
    EXPECT_EQ(chineseSqlError(QStringLiteral("no such table: 客户表")), QStringLiteral("表不存在：客户表"));
    EXPECT_EQ(chineseSqlError(QStringLiteral("too many columns in index")), QStringLiteral("索引的列过多"));
    for (const QString &ours : {QStringLiteral("结果集过大（超过64 MiB），请缩小查询范围"),
                                QStringLiteral("本店同时使用的临时磁盘超过256 MB（temp-mb），已停止，请稍后再试或缩小查询范围"),
                                QStringLiteral("SQL语法错误：在“selec”附近")})
        EXPECT_EQ(chineseSqlError(ours), ours);
    // A text already put in Chinese words stands when it passes a second layer.
    for (const char *english : {"UNIQUE constraint failed: cqStockBill.FType, cqStockBill.FBillNo",
                                "NOT NULL constraint failed: w_unit.FName", "no such column: 名称"}) {
        SCOPED_TRACE(english);
        const QString once = chineseSqlError(QString::fromUtf8(english));
        EXPECT_EQ(chineseSqlError(once), once);
    }
    EXPECT_EQ(tavrin::cloud::chineseOr(QStringLiteral("std::bad_function_call"), QStringLiteral("服务器内部错误")),
              QStringLiteral("服务器内部错误"));
}

TEST(SqliteTextForms, ABodyThatIsNoJsonIsToldWhereAndWhyInChinese)
{
    for (const char *body : {"{\"params\":[1,", "{\"params\":\"x", "{\"params\" 1}", "{\"params\":[tru]}", "{} x"}) {
        SCOPED_TRACE(body);
        const Reply r = post(CloudEnv::ports().data, kDataClass, "DATASRV_GET_ONLYVALUE", QByteArray(body));
        EXPECT_EQ(r.status, 400);
        EXPECT_TRUE(refusaltexts::readsChinese(r.error()));
        EXPECT_TRUE(r.error().contains(QStringLiteral("JSON"))) << r.error().toStdString();
    }
}
