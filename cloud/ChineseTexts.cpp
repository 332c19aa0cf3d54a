/*
 * Turns SQLite's English messages, errno codes and Qt's JSON parse errors into Chinese sentences
 * for the server's clients. chineseSqlError tries an ordered table of patterns against the trimmed
 * message. It fills the first matching form's placeholders: names as they stand, words through a
 * small dictionary, and nested messages by calling itself. When no form fits, text that already
 * reads as Chinese stands as it is; any other text is logged and replaced by a general sentence
 * naming what it quoted. readsChinese also backs chineseOr, and every regex and the compiled form
 * list is built once, on first use.
 */
#include "ChineseTexts.h"

#include <QJsonParseError>
#include <QRegularExpression>
#include <QtDebug>

#include <optional>

#include <cerrno>
#include <cstring>

namespace tavrin::cloud {

namespace {

// Chinese words, and no two English words in a row outside the quoted names.
bool readsChinese(const QString &text)
{
    // Only the CJK Unified Ideographs block counts. A message without a character in U+4E00–U+9FFF
    // is never taken for Chinese, whatever else it holds.
    static const QRegularExpression cjk(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    // Spans in ASCII double or single quotes, Chinese curly quotes, 【】 or square brackets are
    // names. English inside them, such as a quoted column named in English words, does not count
    // against the text.
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|'[^']*'|“[^”]*”|【[^】]*】|\\[[^\\]]*\\]"));
    // A column named with its table (cqStockBill.FBillNo), as our own texts name them, is a name.
    static const QRegularExpression qualified(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*\\.[A-Za-z_][A-Za-z0-9_]*"));
    // SQL's keywords in capitals (ORDER BY, DROP TABLE) are names here, not English.
    static const QRegularExpression phrase(
        QStringLiteral("\\b(?=[A-Za-z]{2})[A-Za-z]*[a-z][A-Za-z]*\\b[ ,;:'/]+\\b(?=[A-Za-z]{2})[A-Za-z]*[a-z][A-Za-z]*\\b"));
    // Checked first, so a purely English message is refused before the replacements below are
    // made.
    if (!cjk.match(text).hasMatch())
        return false;
    QString bare = text;
    // Each name becomes “” rather than nothing, so the words on either side cannot meet as a
    // phrase. In 保存 foo 'x' bar, dropping 'x' would leave foo and bar joined by spaces, which the
    // phrase pattern matches. foo “” bar does not match, since the curly quote is not among the
    // phrase's separators.
    bare.replace(quoted, QStringLiteral("“”"));
    bare.replace(qualified, QStringLiteral("“”"));
    // A phrase is two words of two or more letters, each holding a lowercase letter, joined by
    // spaces or , ; : ' /. For example, 表不存在：no such table holds "no such" and is not Chinese. 订单
    // ORDER BY 出错 has only capitals and is Chinese. 这是 a test has a one-letter word, so it holds
    // no phrase and is Chinese.
    return !phrase.match(bare).hasMatch();
}

// The words SQLite puts into its messages in place of a %s, in Chinese.
std::optional<QString> word(const QString &english)
{
    // The lookup compares in lowercase, so each English key is written in lowercase. SQL keywords
    // map to themselves in capitals, so a keyword captured in any case reads the same way inside
    // the Chinese sentence.
    static const std::pair<const char *, const char16_t *> words[] = {
        {"result set", u"结果集"},
        {"index", u"索引"},
        {"table", u"表"},
        {"view", u"视图"},
        {"trigger", u"触发器"},
        {"aggregate", u"聚合"},
        {"window", u"窗口"},
        {"non-deterministic functions", u"结果不确定的函数"},
        {"subqueries", u"子查询"},
        {"parameters", u"参数"},
        {"check constraints", u"检查约束"},
        {"a check constraint", u"检查约束"},
        {"index expressions", u"索引表达式"},
        {"an index", u"索引"},
        {"partial index where clauses", u"部分索引的条件"},
        {"generated columns", u"生成列"},
        {"a generated column", u"生成列"},
        {"primary key", u"主键"},
        {"unique", u"唯一约束"},
        {"rename", u"改名"},
        {"drop column", u"删除列"},
        {"into", u"进入"},
        {"out of", u"退出"},
        {"partition by", u"PARTITION BY"},
        {"order by", u"ORDER BY"},
        {"group by", u"GROUP BY"},
        {"insert", u"INSERT"},
        {"update", u"UPDATE"},
        {"delete", u"DELETE"},
        {"integer", u"整数"},
        {"number", u"数"},
    };
    // Surrounding spaces and case are dropped before the lookup, so a captured "Order By " becomes
    // "order by" and then ORDER BY.
    const QString key = english.trimmed().toLower();
    // A linear search: the first entry equal to the key wins. This is why two English variants
    // such as "an index" and "index" each need their own entry.
    for (const auto &[en, zh] : words)
        if (key == QLatin1String(en))
            return QString::fromUtf16(zh);
    // No entry: fill() gives up on the whole form, and chineseSqlError goes on to its fallbacks.
    return std::nullopt;
}

// One entry of kForms: an SQLite message pattern and the Chinese sentence that replaces it when
// the message matches.
struct Form {
    const char *pattern;     // SQLite's message, whole (case as SQLite writes it)
    const char16_t *text;    // %N: the Nth captured part as it stands (a name); #N: put in Chinese
                             // words (word()); @N: a message of its own, put in Chinese as well
};

// Every message SQLite gives for client SQL, by class: constraints, syntax and limits of a
// statement, names, schema changes, functions and windows, values, the database and its file.
const Form kForms[] = {
    // Constraints.
    {R"~(UNIQUE constraint failed: (.+))~", u"数据重复：%1 的值已存在，不能重复"},
    {R"~(PRIMARY KEY must be unique)~", u"数据重复：主键的值已存在，不能重复"},
    {R"~(NOT NULL constraint failed: (.+))~", u"缺少数据：%1 不能为空"},
    {R"~(CHECK constraint failed: (.+))~", u"数据不符合要求：违反检查约束 %1"},
    {R"~(FOREIGN KEY constraint failed)~", u"数据仍被引用或引用的数据不存在，不能保存"},
    {R"~(foreign key mismatch - "(.+)" referencing "(.+)")~", u"外键定义有误：“%1”引用的“%2”的列不是其主键或唯一键"},
    {R"~(cannot store (\S+) value in (\S+) column (.+))~", u"数据类型不符：%3 列（%2）不能存放 %1 类型的值"},
    {R"~((?:\d+(?:st|nd|rd|th) )?ON CONFLICT clause does not match any PRIMARY KEY or UNIQUE constraint)~",
     u"ON CONFLICT 子句与表的主键或任何唯一约束都不对应"},
    {R"~(too many levels of trigger recursion)~", u"触发器递归的层数过多"},
    {R"~(RAISE\(\) may only be used within a trigger-program)~", u"RAISE() 只能在触发器中使用"},
    {R"~((?:.+ )?constraint failed)~", u"数据不符合数据库的约束，不能保存"},
    // Syntax and the limits of one statement.
    {R"~(near "(.*)": syntax error)~", u"SQL语法错误：在“%1”附近"},
    {R"~(incomplete input)~", u"SQL语法错误：语句不完整"},
    {R"~(unrecognized token: "?(.*?)"?)~", u"SQL语法错误：无法识别“%1”"},
    {R"~(syntax error after column name "(.*)")~", u"SQL语法错误：在列名“%1”之后"},
    {R"~(parser stack overflow)~", u"SQL语句嵌套过深，无法解析，请简化语句"},
    {R"~(too many terms in compound SELECT)~", u"复合查询（UNION 等）连接的 SELECT 过多，请分开查询"},
    {R"~(too many terms in (ORDER|GROUP) BY(?: clause)?)~", u"%1 BY 子句的项过多"},
    {R"~(Expression tree is too large \(maximum depth (\d+)\))~", u"表达式过于复杂（嵌套超过 %1 层），请简化语句"},
    {R"~(too many FROM clause terms, max: (\d+))~", u"FROM 子句中的表过多，最多 %1 个"},
    {R"~(at most (\d+) tables in a join)~", u"一次连接最多 %1 个表"},
    {R"~(too many arguments on (.+?)(?:\(\))? - max (\d+))~", u"函数 %1 的参数过多，最多 %2 个"},
    {R"~(too many arguments on function (.+))~", u"函数 %1 的参数过多"},
    {R"~(too many SQL variables)~", u"SQL参数过多"},
    {R"~(variable number must be between \?1 and \?(\d+))~", u"参数编号须在 ?1 到 ?%1 之间"},
    {R"~(too many columns in (.+))~", u"#1的列过多"},
    {R"~(too many columns on (.+))~", u"表 %1 的列过多"},
    {R"~(too many references to "(.+)": max (\d+))~", u"对“%1”的引用过多，最多 %2 处"},
    {R"~(more than (\d+) aggregate terms)~", u"聚合项超过 %1 个"},
    {R"~(hex literal too big: (.+))~", u"十六进制数过大：%1"},
    {R"~(statement too long)~", u"SQL语句过长"},
    {R"~(LIKE or GLOB pattern too complex)~", u"LIKE 或 GLOB 的模式过于复杂"},
    {R"~(empty statement)~", u"SQL语句为空"},
    {R"~((.+) clause should come after (.+) not before)~", u"%1 子句应在 %2 之后，不能在其前面"},
    {R"~(unknown table option: (.+))~", u"未知的表选项：%1"},
    {R"~(unknown (?:or unsupported )?join type: (.+))~", u"未知的连接类型：%1"},
    {R"~(a NATURAL join may not have an ON or USING clause)~", u"NATURAL 连接不能带 ON 或 USING 子句"},
    {R"~(cannot join using column (.+) - column not present in both tables)~", u"不能按列 %1 连接：两个表中并非都有此列"},
    {R"~(ambiguous reference to (.+) in USING\(\))~", u"USING() 中对 %1 的引用不明确"},
    {R"~(ON clause references tables to its right)~", u"ON 子句引用了它右边的表"},
    {R"~(a JOIN clause is required before (.+))~", u"%1 之前需要 JOIN 子句"},
    {R"~(no tables specified)~", u"没有指定表"},
    {R"~(SELECTs to the left and right of (.+) do not have the same number of result columns)~",
     u"%1 两边的 SELECT 的结果列数不同"},
    {R"~(all VALUES must have the same number of terms)~", u"VALUES 的各行值的个数必须相同"},
    {R"~((\d+)(?:st|nd|rd|th) (ORDER|GROUP) BY term out of range - should be between 1 and (\d+))~",
     u"%2 BY 的第 %1 项超出范围，应在 1 到 %3 之间"},
    {R"~((\d+)(?:st|nd|rd|th) ORDER BY term does not match any column in the result set)~",
     u"ORDER BY 的第 %1 项与结果集中的任何列都不对应"},
    {R"~(HAVING clause on a non-aggregate query)~", u"非聚合查询不能使用 HAVING 子句"},
    {R"~(a GROUP BY clause is required before HAVING)~", u"HAVING 之前需要 GROUP BY 子句"},
    {R"~(aggregate functions are not allowed in the GROUP BY clause)~", u"GROUP BY 子句中不能使用聚合函数"},
    {R"~(DISTINCT aggregates must have exactly one argument)~", u"带 DISTINCT 的聚合函数只能有一个参数"},
    {R"~(row value misused)~", u"行值（括号中的多个值）用法不当"},
    {R"~(IN\(\.\.\.\) element has (\d+) terms? - expected (\d+))~", u"IN(...) 的元素有 %1 项，应为 %2 项"},
    {R"~(sub-select returns (\d+) columns? - expected (\d+))~", u"子查询返回 %1 列，应为 %2 列"},
    {R"~((\d+) columns assigned (\d+) values)~", u"%1 列被赋予了 %2 个值"},
    {R"~((\d+) values for (\d+) columns)~", u"给出了 %1 个值，但有 %2 列"},
    {R"~(table (\S+) has (\d+) values for (\d+) columns)~", u"表 %1 给出了 %2 个值，但有 %3 列"},
    {R"~(expected (\d+) columns for '(.+)' but got (\d+))~", u"“%2”应有 %1 列，实际为 %3 列"},
    {R"~(circular reference: (.+))~", u"循环引用：%1"},
    {R"~((?:multiple recursive references|recursive reference in a subquery|multiple references to recursive table): (.+))~",
     u"递归查询 %1 的引用方式不当"},
    {R"~(duplicate WITH table name: (.+))~", u"WITH 中的表名重复：%1"},
    {R"~(cannot use window functions in recursive queries)~", u"递归查询中不能使用窗口函数"},
    {R"~(recursive aggregate queries not supported)~", u"不支持递归的聚合查询"},
    {R"~(target object/alias may not appear in FROM clause: (.+))~", u"被更新的表（或其别名）不能出现在 FROM 子句中：%1"},
    {R"~(no query solution)~", u"无法为此查询找到执行方法"},
    {R"~(unsupported use of NULLS (FIRST|LAST))~", u"不支持在此使用 NULLS %1"},
    // Names.
    {R"~(no such table: (.+))~", u"表不存在：%1"},
    {R"~(no such table column: (.+))~", u"列不存在：%1"},
    {R"~(no such column: "?(.+?)"?)~", u"列不存在：%1"},
    {R"~(no such function: (.+))~", u"函数不存在或不允许使用：%1"},
    {R"~(unknown function: (.+))~", u"函数不存在或不允许使用：%1"},
    {R"~(no such index: "?(.+?)"?)~", u"索引不存在：%1"},
    {R"~(no such view: (.+))~", u"视图不存在：%1"},
    {R"~(no such view)~", u"视图不存在"},
    {R"~(no such trigger: (.+))~", u"触发器不存在：%1"},
    {R"~(no such collation sequence: (.+))~", u"排序规则不存在：%1"},
    {R"~(no such window: (.+))~", u"窗口不存在：%1"},
    {R"~(no such module: (.+))~", u"不允许使用虚拟表：%1"},
    {R"~(no such savepoint: (.+))~", u"保存点不存在：%1"},
    {R"~((?:no such database|unknown database):? (.+))~", u"数据库不存在：%1"},
    {R"~(ambiguous column name: (.+))~", u"列名不明确：%1"},
    {R"~(table (\S+) has no column named (.+))~", u"表 %1 没有名为 %2 的列"},
    {R"~(table (\S+) has (\d+) columns but (\d+) values were supplied)~", u"表 %1 有 %2 列，但给出了 %3 个值"},
    {R"~((?:table|index|view|trigger) (.+) already exists)~", u"已存在同名的对象：%1"},
    {R"~(there is already (?:another table or index with this name|a table named|an index named):? (.+))~",
     u"已存在同名的对象：%1"},
    {R"~(duplicate column name: (.+))~", u"列名重复：%1"},
    {R"~(object name reserved for internal use: (.+))~", u"此名称为数据库保留，不能使用：%1"},
    // Schema changes.
    {R"~(table (.+) may not be modified)~", u"表 %1 不能修改"},
    {R"~(table (.+) may not be altered)~", u"表 %1 的结构不能更改"},
    {R"~(table (.+) may not be dropped)~", u"表 %1 不能删除"},
    {R"~(table (.+) may not be indexed)~", u"表 %1 不能建索引"},
    {R"~(view (.+) may not be altered)~", u"视图 %1 不能更改"},
    {R"~(views may not be indexed)~", u"视图不能建索引"},
    {R"~(virtual tables may not be (?:indexed|altered))~", u"虚拟表不能建索引或更改"},
    {R"~(cannot modify (.+) because it is a view)~", u"%1 是视图，不能直接修改"},
    {R"~(cannot UPSERT a view)~", u"视图不能使用 UPSERT"},
    {R"~(use DROP TABLE to delete table (.+))~", u"%1 是表，请用 DROP TABLE 删除"},
    {R"~(use DROP VIEW to delete view (.+))~", u"%1 是视图，请用 DROP VIEW 删除"},
    {R"~(index associated with UNIQUE or PRIMARY KEY constraint cannot be dropped)~", u"属于主键或唯一约束的索引不能删除"},
    {R"~(view (.+) is circularly defined)~", u"视图 %1 的定义循环引用了自己"},
    {R"~((?:view|trigger|index) (.+) cannot reference objects in database (.+))~", u"%1 不能引用数据库 %2 中的对象"},
    {R"~(table "(.+)" has more than one primary key)~", u"表“%1”有多个主键"},
    {R"~(AUTOINCREMENT is only allowed on an INTEGER PRIMARY KEY)~", u"AUTOINCREMENT 只能用于 INTEGER PRIMARY KEY 列"},
    {R"~(AUTOINCREMENT not allowed on WITHOUT ROWID tables)~", u"WITHOUT ROWID 表不能使用 AUTOINCREMENT"},
    {R"~(PRIMARY KEY missing on table (.+))~", u"表 %1 缺少主键"},
    {R"~(default value of column \[(.+)\] is not constant)~", u"列 %1 的默认值不是常量"},
    {R"~(expressions prohibited in PRIMARY KEY and UNIQUE constraints)~", u"主键和唯一约束中不能使用表达式"},
    {R"~(conflicting ON CONFLICT clauses specified)~", u"ON CONFLICT 子句相互冲突"},
    {R"~(unknown datatype for (.+): "(.+)")~", u"%1 的数据类型未知：%2"},
    {R"~(missing datatype for (.+))~", u"%1 缺少数据类型"},
    {R"~(must have at least one non-generated column)~", u"表至少要有一个非生成列"},
    {R"~(generated columns cannot be part of the PRIMARY KEY)~", u"生成列不能作为主键的一部分"},
    {R"~(cannot use DEFAULT on a generated column)~", u"生成列不能有默认值"},
    {R"~(generated column loop on "(.+)")~", u"生成列“%1”循环引用了自己"},
    {R"~(cannot INSERT into generated column "(.+)")~", u"生成列“%1”不能插入值"},
    {R"~(cannot UPDATE generated column "(.+)")~", u"生成列“%1”不能修改"},
    {R"~(error in generated column "(.+)")~", u"生成列“%1”的定义有误"},
    {R"~(parameters are not allowed in views)~", u"视图中不能使用参数"},
    {R"~((.+) cannot use variables)~", u"%1 中不能使用参数"},
    {R"~((?i)cannot add a (PRIMARY KEY|UNIQUE|STORED) column)~", u"不能添加 %1 列"},
    {R"~((?i)cannot add a column to a view)~", u"视图不能添加列"},
    {R"~((?i)cannot add a column with non-constant default)~", u"不能添加默认值不是常量的列"},
    {R"~((?i)cannot add a NOT NULL column with default value NULL)~", u"不能添加默认值为 NULL 的非空列"},
    {R"~((?i)cannot add a REFERENCES column with non-NULL default value)~", u"不能添加默认值不为 NULL 的外键列"},
    {R"~(cannot drop (PRIMARY KEY|UNIQUE) column: "(.+)")~", u"不能删除列“%2”：它属于 %1"},
    {R"~(cannot drop column "(.+)": no other columns exist)~", u"不能删除列“%1”：表中没有其他列"},
    {R"~(error in (table|view|trigger|index) (\S+) after (rename|drop column): (.+))~", u"#1 %2 在#3后出错：@4"},
    {R"~(error in (table|view|trigger|index) (\S+): (.+))~", u"#1 %2 出错：@3"},
    {R"~(foreign key on (.+) should reference only one column of table (.+))~", u"外键 %1 只能引用表 %2 的一列"},
    {R"~(number of columns in foreign key does not match the number of columns in the referenced table)~",
     u"外键的列数与被引用表的列数不同"},
    {R"~(unknown column "(.+)" in foreign key definition)~", u"外键定义中的列不存在：%1"},
    {R"~(temporary (?:table|trigger) (?:name must be unqualified|may not have qualified name))~", u"临时对象的名称不能带数据库名"},
    {R"~(cannot create a TEMP index on non-TEMP table "(.+)")~", u"不能在非临时表“%1”上创建临时索引"},
    {R"~(cannot create triggers on virtual tables)~", u"不能在虚拟表上创建触发器"},
    {R"~(cannot create trigger on system table)~", u"不能在系统表上创建触发器"},
    {R"~(cannot create (\S+) trigger on view: (.+))~", u"不能在视图 %2 上创建 %1 触发器"},
    {R"~(cannot create INSTEAD OF trigger on table: (.+))~", u"不能在表 %1 上创建 INSTEAD OF 触发器"},
    {R"~(trigger "(.+)" may not write to shadow table "(.+)")~", u"触发器“%1”不能写入内部表“%2”"},
    {R"~(qualified table names are not allowed on INSERT, UPDATE, and DELETE statements within triggers)~",
     u"触发器中的 INSERT、UPDATE 和 DELETE 语句不能使用带数据库名的表名"},
    {R"~(the (?:NOT INDEXED|INDEXED BY) clause is not allowed on UPDATE or DELETE statements within triggers)~",
     u"触发器中的 UPDATE 和 DELETE 语句不能使用 INDEXED BY 或 NOT INDEXED"},
    {R"~(cannot use RETURNING in a trigger)~", u"触发器中不能使用 RETURNING"},
    {R"~(RETURNING may not use "TABLE\.\*" wildcards)~", u"RETURNING 中不能使用“表名.*”"},
    {R"~(unable to identify the object to be reindexed)~", u"找不到要重建索引的对象"},
    // Functions and windows.
    {R"~(wrong number of arguments to function (.+))~", u"函数的参数个数不对：%1"},
    {R"~(misuse of (?:aggregate|window) function (.+))~", u"函数用法不当：%1"},
    {R"~(misuse of aggregate: (.+))~", u"聚合函数用法不当：%1"},
    {R"~(misuse of aliased (?:aggregate|window function) (.+))~", u"别名 %1 所指的函数用法不当"},
    {R"~((.+) may not be used as a window function)~", u"%1 不能用作窗口函数"},
    {R"~(FILTER may not be used with non-aggregate (.+))~", u"非聚合函数 %1 不能使用 FILTER"},
    {R"~(FILTER clause may only be used with aggregate window functions)~", u"FILTER 子句只能用于聚合窗口函数"},
    {R"~(DISTINCT is not supported for window functions)~", u"窗口函数不能使用 DISTINCT"},
    {R"~(second argument to nth_value must be a positive integer)~", u"nth_value 的第二个参数必须是正整数"},
    {R"~(argument of ntile must be a positive integer)~", u"ntile 的参数必须是正整数"},
    {R"~(frame (starting|ending) offset must be a non-negative (integer|number))~", u"窗口框架的偏移量必须是非负#2"},
    {R"~(unsupported frame spec\w+)~", u"不支持此窗口框架"},
    {R"~(cannot override (.+) of window: (.+))~", u"不能覆盖窗口 %2 的 %1"},
    {R"~(RANGE with offset PRECEDING/FOLLOWING requires one ORDER BY expression)~",
     u"带偏移量的 RANGE 窗口需要恰好一个 ORDER BY 表达式"},
    {R"~(writeanswer: only in a select of the batch)~", u"writeanswer() 只能在保存语句自己的查询（select）中使用，不能在检查约束、触发器或写入语句中使用"},
    {R"~(writeanswer: text too long, max (\d+) bytes)~", u"writeanswer() 的内容过长：最多 %1 字节，请缩短后再保存"},
    {R"~(unsafe use of virtual table "(.+)")~", u"不允许在此使用虚拟表“%1”"},
    {R"~(unsafe use of (.+))~", u"不允许在此使用：%1"},
    {R"~((.+) prohibited in (.+))~", u"#2中不能使用#1"},
    {R"~(non-deterministic use of (.+) in (.+))~", u"#2中不能使用结果不确定的 %1"},
    {R"~(not authorized to use function: (.+))~", u"无权使用函数：%1"},
    {R"~(not authorized|authorization denied)~", u"无权执行此语句"},
    {R"~(access to view "(.+)" prohibited)~", u"无权访问视图：%1"},
    {R"~(access to (.+) is prohibited)~", u"无权访问：%1"},
    {R"~(unable to use function (.+) in the requested context)~", u"不能在此处使用函数 %1"},
    {R"~(second argument to (.+) must be a constant between 0\.0 and 1\.0)~", u"函数 %1 的第二个参数必须是 0.0 到 1.0 之间的常量"},
    {R"~(illegal first argument to (.+))~", u"函数 %1 的第一个参数不合法"},
    {R"~(ESCAPE expression must be a single character)~", u"ESCAPE 表达式必须是单个字符"},
    {R"~(double-quoted string literal: "(.+)")~", u"双引号中的“%1”不能当作文本"},
    // Values.
    {R"~(datatype mismatch|argument type mismatch)~", u"数据类型不符"},
    {R"~(string or blob too big)~", u"文本或二进制数据过大"},
    {R"~(integer overflow)~", u"整数溢出"},
    {R"~(out of memory)~", u"服务器内存不足，请稍后再试"},
    {R"~(column index out of range)~", u"列的序号超出范围"},
    // The statement's run, the database and its file.
    {R"~(interrupted)~", u"语句已停止"},
    {R"~(query aborted|abort due to ROLLBACK)~", u"语句已中止，未做任何更改"},
    {R"~(database is locked|database is deadlocked)~", u"数据帐套正忙：另一个写操作尚未结束，请稍后再试"},
    {R"~(database table is locked: (.+))~", u"表 %1 正被另一语句使用，请稍后再试"},
    {R"~(database table is locked)~", u"表正被另一语句使用，请稍后再试"},
    {R"~(database schema is locked: (.+))~", u"数据库 %1 的结构正被使用，请稍后再试"},
    {R"~(database schema has changed)~", u"数据帐套的结构刚被更改，请再试一次"},
    {R"~(database or disk is full)~", u"服务器磁盘已满，写入失败"},
    {R"~(disk I/O error)~", u"服务器磁盘读写出错，请稍后再试或联系服务商"},
    {R"~(unable to open database file|cannot open file|unable to open database: .*)~", u"服务器无法打开数据帐套文件，请稍后再试或联系服务商"},
    {R"~(unable to open a temporary database file for storing temporary tables)~", u"服务器无法创建临时文件，请稍后再试"},
    {R"~(attempt to write a readonly database)~", u"数据帐套只读，不能写入"},
    {R"~(access permission denied)~", u"服务器无权访问数据帐套文件，请联系服务商"},
    {R"~(database disk image is malformed|file is not a database|database corruption|corrupt database|index corruption|malformed database schema.*|unsupported file format)~",
     u"数据帐套文件已损坏，请联系服务商"},
    {R"~(locking protocol)~", u"数据帐套加锁出错，请稍后再试"},
    {R"~(cannot (?:commit|rollback) - no transaction is active)~", u"没有进行中的事务"},
    {R"~(cannot start a transaction within a transaction)~", u"事务中不能再开始事务"},
    {R"~(cannot (?:commit transaction|rollback transaction|open savepoint|release savepoint|VACUUM) - SQL statements in progress)~",
     u"仍有语句在执行，不能结束事务，请稍后再试"},
    {R"~(cannot VACUUM from within a transaction)~", u"事务中不能整理数据库"},
    {R"~((?:temporary storage|Safety level) (?:cannot|may not) be changed (?:from within|inside) a transaction)~",
     u"事务中不能更改此设置"},
    {R"~(cannot change (into|out of) wal mode from within a transaction)~", u"事务中不能更改日志模式"},
    {R"~(too many attached databases - max (\d+))~", u"附加的数据库过多，最多 %1 个"},
    {R"~(SQL logic error)~", u"数据库不能执行此语句（语句有误或用法不当）"},
    {R"~(bad parameter or other API misuse)~", u"服务器调用数据库的方式有误，请联系服务商"},
    {R"~(unknown error|not an error|unknown operation)~", u"数据库发生未知错误，请稍后再试"},
};

// The form's text with the captured parts put in; none when a part has no Chinese words.
std::optional<QString> fill(const QString &form, const QRegularExpressionMatch &m)
{
    // Built as the form is read left to right. A placeholder is a marker followed by one digit
    // from 1 to 9, so a form can name at most nine captured parts.
    QString out;
    for (qsizetype i = 0; i < form.size(); ++i) {
        const QChar c = form.at(i);
        // A marker that is the form's last character, or that is followed by a non-digit, gives
        // -1. A marker followed by 0 gives 0. Both are copied as plain text by the branch below.
        const int n = i + 1 < form.size() && (c == QLatin1Char('%') || c == QLatin1Char('#') || c == QLatin1Char('@'))
                          ? form.at(i + 1).digitValue()
                          : -1;
        if (n < 1) {
            out += c;
            continue;
        }
        // Skips the digit that belongs to the placeholder.
        ++i;
        // A group number above the pattern's count, or a group that took no part in the match,
        // yields an empty part. % then adds nothing. # fails, because word() has no empty entry. @
        // gives chineseSqlError's sentence for an empty message.
        const QString part = n <= m.lastCapturedIndex() ? m.captured(n) : QString();
        if (c == QLatin1Char('%')) {
            out += part;
        } else if (c == QLatin1Char('@')) {
            // Recursion through the whole of chineseSqlError, fallbacks included. For example,
            // "error in view v1: no such table: t2" fills #1 %2 出错：@3 as 视图 v1 出错：表不存在：t2.
            out += chineseSqlError(part);
        } else if (const std::optional<QString> w = word(part)) {
            out += *w;
        } else {
            // One part with no Chinese word spoils the whole form. For example, "too many columns
            // in foo" cannot fill #1的列过多, so the caller stops there.
            return std::nullopt;
        }
    }
    return out;
}

// The names a message quotes, for the general sentence.
QStringList quotedNames(const QString &text)
{
    // Only ASCII double or single quotes with something inside them count; empty quotes are
    // skipped.
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\"|'([^']+)'"));
    QStringList names;
    for (auto it = quoted.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Only one of the two groups takes part in each match, so an empty first group means
        // single quotes. From near "x" and 'y' the list is x, y, in order, with duplicates kept.
        names << (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
    }
    return names;
}

} // namespace

QString chineseSqlError(const QString &message)
{
    // A form's pattern compiled once, paired with its Chinese text decoded from UTF-16.
    struct Compiled {
        QRegularExpression pattern;
        QString text;
    };
    // Built on the first call. The initialisation of a function-local static runs once, even when
    // several threads call at the same time.
    static const std::vector<Compiled> forms = [] {
        std::vector<Compiled> all;
        // Each pattern is wrapped in ^(?:...)$, so it must cover the whole trimmed message. An
        // alternation such as "interrupted|..." then cannot match just a part of a longer message,
        // and the anchors apply to every alternative alike.
        for (const Form &f : kForms)
            all.push_back({QRegularExpression(QStringLiteral("^(?:%1)$").arg(QString::fromUtf8(f.pattern))),
                           QString::fromUtf16(f.text)});
        return all;
    }();
    // Matching uses the trimmed text, so trailing newlines or spaces from SQLite or a trigger do
    // not defeat the anchors.
    const QString text = message.trimmed();
    // An empty or blank message gets the general sentence for a failed database operation. It is
    // not logged.
    if (text.isEmpty())
        return QStringLiteral("数据库操作失败");
    // Forms are tried in table order and the first match is used, so a specific pattern placed
    // before a wider one wins. "FOREIGN KEY constraint failed" matches both its own form and
    // "(?:.+ )?constraint failed", and it gets its own.
    for (const Compiled &f : forms) {
        const QRegularExpressionMatch m = f.pattern.match(text);
        if (!m.hasMatch())
            continue;
        if (const std::optional<QString> said = fill(f.text, m))
            return *said;
        // A matching form whose words cannot be filled ends the search. Later forms are not tried,
        // even if they would match, and the message falls through to the checks below.
        break;
    }
    // Ours (a refusal of the server's own, or a trigger's RAISE text in Chinese) stands as it is.
    if (readsChinese(text))
        return text;
    // Any other: a general sentence with the names it quoted; the English goes to the log.
    qWarning("a database message without a Chinese form: %s", qPrintable(text));
    // Only the English message reaches the log; the client sees the names it quoted. For example,
    // a message quoting "t1" and 'c2' gives …（涉及“t1”、“c2”）… with the names joined by 、.
    const QStringList names = quotedNames(text);
    return names.isEmpty() ? QStringLiteral("数据库不能执行此操作，请检查语句或稍后再试")
                           : QStringLiteral("数据库不能执行此操作（涉及“%1”），请检查语句或稍后再试")
                                 .arg(names.join(QStringLiteral("”、“")));
}

// Gives a short Chinese phrase for an errno value. Codes with the same meaning for a user, such as
// EACCES and EPERM, share one case.
QString chineseFileError(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("文件或文件夹不存在");
    case EACCES:
    case EPERM: return QStringLiteral("没有访问权限");
    case ENOTDIR: return QStringLiteral("路径中有一级不是文件夹");
    case EISDIR: return QStringLiteral("这是文件夹，不是文件");
    case ELOOP: return QStringLiteral("路径中的符号链接不被接受");
    case EEXIST: return QStringLiteral("已有同名的文件");
    case EROFS: return QStringLiteral("文件系统只读");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘已满");
    case EIO: return QStringLiteral("磁盘读写出错");
    case ENAMETOOLONG: return QStringLiteral("路径过长");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件过多");
    case ENOMEM: return QStringLiteral("内存不足");
    // Any other code gets the C library's own description, decoded with the local 8-bit codec,
    // followed by the numeric code so that the log and the client can still tell codes apart.
    default: return QStringLiteral("%1（错误码 %2）").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
    }
}

// Names the kind of Qt's JSON parse error in Chinese and says where the parser stopped.
QString chineseJsonError(const QJsonParseError &error)
{
    QString what;
    switch (error.error) {
    case QJsonParseError::UnterminatedObject: what = QStringLiteral("对象没有结束"); break;
    case QJsonParseError::MissingNameSeparator: what = QStringLiteral("名称后缺少冒号"); break;
    case QJsonParseError::UnterminatedArray: what = QStringLiteral("数组没有结束"); break;
    case QJsonParseError::MissingValueSeparator: what = QStringLiteral("值之间缺少逗号"); break;
    case QJsonParseError::IllegalValue: what = QStringLiteral("值不合法"); break;
    case QJsonParseError::TerminationByNumber: what = QStringLiteral("数字后内容意外结束"); break;
    case QJsonParseError::IllegalNumber: what = QStringLiteral("数字不合法"); break;
    case QJsonParseError::IllegalEscapeSequence: what = QStringLiteral("转义序列不合法"); break;
    case QJsonParseError::IllegalUTF8String: what = QStringLiteral("文本不是有效的UTF-8"); break;
    case QJsonParseError::UnterminatedString: what = QStringLiteral("文本没有结束"); break;
    case QJsonParseError::MissingObject: what = QStringLiteral("应为对象或数组"); break;
    case QJsonParseError::DeepNesting: what = QStringLiteral("嵌套过深"); break;
    case QJsonParseError::DocumentTooLarge: what = QStringLiteral("内容过大"); break;
    case QJsonParseError::GarbageAtEnd: what = QStringLiteral("结尾有多余的内容"); break;
    // Kinds not listed here, NoError among them, read as a general bad format rather than as an
    // empty phrase.
    default: what = QStringLiteral("格式不对"); break;
    }
    // error.offset is put in exactly as the Qt parser reports it, with no conversion.
    return QStringLiteral("请求格式错误：不是有效的JSON（第%1个字节处%2）").arg(error.offset).arg(what);
}

// Keeps text only when readsChinese accepts it: at least one Chinese character and no English
// phrase outside names. Otherwise it returns the caller's Chinese replacement. For example, 文件 not
// found gives the replacement, because "not found" is a phrase.
QString chineseOr(const QString &text, const QString &chinese) { return readsChinese(text) ? text : chinese; }

} // namespace tavrin::cloud
