// The data server through real HTTP: result sets, values, counts, writes and batches, uploads,
// sessions, names, the authorizer, local dates, concurrency and bad input.
#include "CloudFixture.h"

#include "DataSetStore.h"
#include "Rpc.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <thread>

using namespace cloudtest;
using tavrin::cloud::DataSetStore;

namespace {
// Takes the "rows" array of a result set; each row is an array of cells in column order, and a
// result set without the key gives an empty array.
QJsonArray rowsOf(const QJsonObject &rs) { return rs.value("rows").toArray(); }
QJsonArray columnsOf(const QJsonObject &rs) { return rs.value("columns").toArray(); }
} // namespace

using DataServer = DataSetTest;

// Column names come from the select's aliases or, lacking one, the expression text as written.
// Types come from declared types, or from the first row's value when there is none: NUMERIC reads
// as float, and FAny, declared with no type, reads as integer from its first value 7.
TEST_F(DataServer, SelectNamesAndTypesColumnsAndFormatsCells)
{
    // Three statements sent as one batch, separated by CRLF. The second row stores 0.1+0.2 as a
    // real and leaves FName and FPic NULL, so the null cases below have a row to read.
    ASSERT_TRUE(batch("create table w(FID INTEGER PRIMARY KEY, FQty NUMERIC, FName TEXT, FPic BLOB, FAny)\r\n"
                      "insert into w values(1, 5.0, '甲', x'00ff', 7)\r\n"
                      "insert into w values(2, 0.1+0.2, NULL, NULL, 'x')"));
    const QJsonObject rs = select("select FID as Id, FQty, FName, FPic, FAny, FQty/2.0 from w order by FID");
    const QJsonArray cols = columnsOf(rs);
    ASSERT_EQ(cols.size(), 6);
    const QStringList names{"Id", "FQty", "FName", "FPic", "FAny", "FQty/2.0"};
    const QStringList types{"integer", "float", "text", "blob", "integer", "float"};   // last: from its first value
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cols[i].toObject().value("name").toString(), names[i]);
        EXPECT_EQ(cols[i].toObject().value("type").toString(), types[i]) << i;
    }
    const QJsonArray rows = rowsOf(rs);
    ASSERT_EQ(rows.size(), 2);
    // NUMERIC keeps 5.0 as the integer 5; a real reaches the client as text at 15 digits.
    EXPECT_EQ(rows[0].toArray()[1].toInteger(), 5);
    EXPECT_EQ(rows[1].toArray()[1].toString(), "0.3");
    // A blob cell is an object whose "b64" key holds the bytes in base64; here that is the two
    // bytes 00 and ff.
    EXPECT_EQ(rows[1].toArray()[5].toString(), "0.15");
    EXPECT_EQ(rows[0].toArray()[2].toString(), "甲");
    EXPECT_TRUE(rows[1].toArray()[2].isNull());
    // A value read with a single result uses the same 15-digit text form: the real 5.0 comes back
    // as "5", with no trailing ".0".
    EXPECT_EQ(rows[0].toArray()[3].toObject().value("b64").toString(), QString::fromLatin1(QByteArray("\x00\xff", 2).toBase64()));
    EXPECT_EQ(value("select 5.0*1.0"), "5");
    EXPECT_EQ(value("select 0.1+0.2"), "0.3");
    // A NULL read through the value call answers an empty string, the same as a value with no row.
    EXPECT_EQ(value("select FName from w where FID=1"), "甲");
    EXPECT_EQ(value("select FName from w where FID=2"), "");
    // Double-quoted texts are texts (DQS on).
    EXPECT_EQ(value("select IfNull(NULL,\"空\")"), "空");
}

// The same select asked again runs on a statement the connection keeps: it still sees rows written
// since, a column added (select *), a table dropped and made again with other columns.
TEST_F(DataServer, RepeatedSelectFollowsRowsAndSchemaChanges)
{
    // One row to start, so every count below follows from what each step adds or removes.
    ASSERT_TRUE(batch("create table k(FID INTEGER PRIMARY KEY, FName TEXT)\r\ninsert into k values(1, '甲')"));
    const char *all = "select * from k order by FID";
    // The same text asked three times; only the first has to prepare a statement, and each still
    // sees the single row.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(rowsOf(select(all)).size(), 1);
    ASSERT_TRUE(batch("insert into k values(2, '乙')"));
    EXPECT_EQ(rowsOf(select(all)).size(), 2);
    ASSERT_TRUE(batch("alter table k add column FQty NUMERIC default 3"));
    QJsonObject rs = select(all);
    ASSERT_EQ(columnsOf(rs).size(), 3);
    // The row written before the column was added takes the column's default 3.
    EXPECT_EQ(rowsOf(rs)[1].toArray()[2].toInteger(), 3);
    EXPECT_EQ(value("select count(*) from k"), "2");
    ASSERT_TRUE(batch("drop table k"));
    // Once the table is dropped, the kept statement must not answer from the old table: both the
    // select and the count fail.
    Reply r = data("DATASRV_GET_DATASET_SIMPLE", {QString::fromLatin1(all)});
    EXPECT_NE(r.status, 200);
    EXPECT_NE(data("DATASRV_GET_ONLYVALUE", {"select count(*) from k"}).status, 200);
    // Made again with a single column, so a statement prepared for the old three columns would
    // give the wrong shape.
    ASSERT_TRUE(batch("create table k(FID INTEGER PRIMARY KEY)\r\ninsert into k values(7)"));
    rs = select(all);
    ASSERT_EQ(columnsOf(rs).size(), 1);
    EXPECT_EQ(rowsOf(rs)[0].toArray()[0].toInteger(), 7);
    EXPECT_EQ(value("select count(*) from k"), "1");
}

// A value call whose select finds no row still answers 200, with result false and an empty first
// out.
TEST_F(DataServer, ValueWithoutRowAndCountWithAnyTail)
{
    Reply r = data("DATASRV_GET_ONLYVALUE", {"select FUserName from cq_user where FUserID=-1"});
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.result().toBool());
    EXPECT_EQ(r.outs().at(0).toString(), "");

    // Three units, so a count of the whole table is 3.
    ASSERT_TRUE(batch("insert into w_unit(FName) values('个')\r\ninsert into w_unit(FName) values('箱')\r\n"
                      "insert into w_unit(FName) values('件')"));
    // The count is of the rows the select itself returns, whatever its tail: a trailing semicolon,
    // an order by, a limit with offset, or a where that matches nothing.
    for (const char *sql : {"select * from w_unit", "select * from w_unit order by FName desc;",
                            "select FName from w_unit limit 2 offset 1", "select FName from w_unit where 1=0"}) {
        r = data("DATASRV_GET_RECORDCOUNT", {sql});
        // Worked from the text: "limit 2 offset 1" over 3 rows leaves 2, "1=0" leaves 0, and any
        // other tail counts all 3.
        ASSERT_EQ(r.status, 200) << sql;
        const int expected = QByteArray(sql).contains("limit") ? 2 : QByteArray(sql).contains("1=0") ? 0 : 3;
        EXPECT_EQ(r.result().toInteger(), expected) << sql;
    }
}

// Every read method, the file download included, answers a failing SQL with status 500. The error
// names the missing table, and blank SQL gets its own message.
TEST_F(DataServer, ReadsThatFailAnswerErrorsAndWritesAnswerFalseWithTheMessage)
{
    for (const char *method : {"DATASRV_GET_DATASET_SIMPLE", "DATASRV_GET_ONLYVALUE", "DATASRV_GET_RECORDCOUNT",
                               "DownLoadFiels"}) {
        const Reply r = data(method, {"select nope from nowhere"});
        EXPECT_EQ(r.status, 500) << method;
        EXPECT_TRUE(r.error().contains("表不存在：nowhere")) << r.error().toStdString();
        const Reply e = data(method, {"   "});
        EXPECT_EQ(e.status, 500) << method;
        EXPECT_TRUE(e.error().contains("SQL语句为空")) << e.error().toStdString();
    }
    Reply r = data("DATASRV_SET_SIMPLEVALUE", {"update nowhere set x=1"});
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.result().toBool());
    EXPECT_TRUE(r.outs().at(0).toString().contains("表不存在：nowhere"));
    r = data("DATASRV_SET_SIMPLEVALUE", {"insert into w_unit(FName) values('包')"});
    EXPECT_TRUE(r.result().toBool());
    // An empty write text is bad input rather than a failed write, so it answers 500.
    EXPECT_EQ(value("select count(*) from w_unit where FName='包'"), "1");
    r = data("DATASRV_SET_SIMPLEVALUE", {""});
    EXPECT_EQ(r.status, 500);
}

// Several reads in one call: one result set per text, as a read of its own would answer it; a batch
// that goes with them runs first in its own transaction and, refused, only gives its hint.
TEST_F(DataServer, SeveralReadsInOneCallAnswerOneResultSetEach)
{
    // Two units stored before the reads, so the first text counts 2 rows and, once the batch below
    // adds one, 3.
    ASSERT_TRUE(batch("insert into w_unit(FName) values('个')\r\ninsert into w_unit(FName) values('箱')"));
    // Three texts: a plain select, two statements in one text, and a select with no rows. The
    // second param is left out, so no batch runs.
    Reply r = data("DATASRV_GET_DATASETS", {QJsonArray{"select FName from w_unit order by FName",
                                                      "select 1 as a; select 2 as b", "select FName from w_unit where 1=0"}});
    ASSERT_EQ(r.status, 200) << r.error().toStdString();
    const QJsonArray sets = r.result().toArray();
    ASSERT_EQ(sets.size(), 3);
    EXPECT_EQ(rowsOf(sets[0].toObject()).size(), 2);
    EXPECT_EQ(columnsOf(sets[1].toObject())[0].toObject().value("name").toString(), "b");   // the last statement's
    EXPECT_EQ(rowsOf(sets[1].toObject())[0].toArray()[0].toInteger(), 2);
    // A result set with no rows still carries its one column.
    EXPECT_EQ(rowsOf(sets[2].toObject()).size(), 0);
    EXPECT_EQ(columnsOf(sets[2].toObject()).size(), 1);
    EXPECT_EQ(r.outs().at(0).toString(), "");

    r = data("DATASRV_GET_DATASETS", {QJsonArray{"select count(*) from w_unit"}, "insert into w_unit(FName) values('包')"});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(rowsOf(r.result().toArray()[0].toObject())[0].toArray()[0].toInteger(), 3);
    EXPECT_EQ(r.outs().at(0).toString(), "");
    // The first insert of this batch succeeds but the second names a missing table, so the whole
    // batch rolls back. The count stays 3 and the hint names the table.
    r = data("DATASRV_GET_DATASETS", {QJsonArray{"select count(*) from w_unit"},
                                      "insert into w_unit(FName) values('桶')\r\ninsert into nowhere values(1)"});
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.outs().at(0).toString().contains("表不存在：nowhere"));
    EXPECT_EQ(rowsOf(r.result().toArray()[0].toObject())[0].toArray()[0].toInteger(), 3);

    // Bad input and a failing read fail the call; the statements of all texts count against the
    // bound of one read.
    for (const QJsonArray &params : {QJsonArray{QJsonArray{}}, QJsonArray{QJsonArray{"select 1", " "}},
                                     QJsonArray{QJsonArray{"select 1", 2}}, QJsonArray{"select 1"},
                                     QJsonArray{QJsonArray{"select 1", "select nope from nowhere"}}})
        EXPECT_EQ(data("DATASRV_GET_DATASETS", params).status, 500);
    // Sixty statements in one text, each a select of its own number.
    QString sixty;
    for (int i = 0; i < 60; ++i)
        sixty += QStringLiteral("select %1;").arg(i);
    // Two such texts make 120 statements, counted together against the bound of one read, and are
    // refused as too many.
    r = data("DATASRV_GET_DATASETS", {QJsonArray{sixty, sixty}});
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(r.error().contains("语句过多")) << r.error().toStdString();
    // Sixty plus one, 61 in all, is within the bound, so the bound lies from 61 to 119.
    EXPECT_EQ(data("DATASRV_GET_DATASETS", {QJsonArray{sixty, "select 1"}}).status, 200);
}

// The third insert repeats FName '个' of the first, which w_unit refuses as a duplicate. The whole
// batch rolls back and leaves 0 rows, and the hint names the table and column.
TEST_F(DataServer, BatchIsAllOrNothingAndSplitsOnlyAtCrLf)
{
    QString hint;
    EXPECT_FALSE(batch("insert into w_unit(FItemID,FName) values(1,'个')\r\n"
                       "insert into w_unit(FItemID,FName) values(2,'箱')\r\n"
                       "insert into w_unit(FItemID,FName) values(3,'个')\r\n"
                       "insert into w_unit(FItemID,FName) values(4,'件')",
                       &hint));
    EXPECT_EQ(hint, "数据重复：w_unit.FName 的值已存在，不能重复");
    EXPECT_EQ(value("select count(*) from w_unit"), "0");

    // A lone CR or LF stays inside its statement; empty lines are skipped.
    ASSERT_TRUE(batch("insert into w_text(FItemID,FContent) values(1,'第一行\r第二行\n第三行')\r\n\r\n  \r\n"
                      "insert into w_text(FItemID,FContent) values(2,'x')\r\n",
                      &hint))
        << hint.toStdString();
    const QJsonArray rows = rowsOf(select("select FContent from w_text order by FItemID"));
    // The first row's text keeps its lone CR and LF, and the blank lines between statements added
    // no rows.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toArray()[0].toString(), "第一行\r第二行\n第三行");
    // A batch of nothing but blank lines is bad input and answers 500.
    EXPECT_EQ(data("DATASRV_SET_COMPLEXDATA", {"\r\n \r\n"}).status, 500);
}

TEST_F(DataServer, UploadsDownloadsAndTheNamedPictureKeepEveryByte)
{
    // 70000 bytes of i*7 taken mod 256, so every byte value, zero included, appears many times,
    // and the base64 is long enough to show truncation.
    QByteArray bytes;
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i * 7));
    const QString b64 = QString::fromLatin1(bytes.toBase64());
    // Each upload writes into an existing record, so the four records are made first. Insert or
    // replace lets the test run over rows that are already there.
    ASSERT_TRUE(batch("insert or replace into cqproduct(FModelID,FCPName) values(7,'笔')\r\n"
                      "insert or replace into piperlink(FItemID,FEMName) values(3,'张三')\r\n"
                      "insert or replace into cq_show_template(FItemID,FName) values(9011,'测试')\r\n"
                      "insert or replace into cq_doc_template(FItemID,FName) values(9002,'测试模板')"));
    // Each upload method is paired with a select whose last column holds the file it stores.
    struct Case { const char *method, *select; } cases[] = {
        {"UpLoadProductPhoto", "select FCPPHOTO from cqproduct where FModelID=7"},
        {"UpLoadEmployeePhoto", "select FEMPhoto from piperlink where FItemID=3"},
        {"UpLoadShowTemplateFile", "select FName,FTemplate from cq_show_template where FItemID=9011"},
        {"UpLoadPrintTemplateFile", "select FName,FContent from cq_doc_template where FItemID=9002"},
    };
    const QString ids[] = {"7", "3", "9011", "9002"};
    for (int i = 0; i < 4; ++i) {
        // Params are the record id, a file name and the file's bytes in base64.
        Reply r = data(cases[i].method, {ids[i], "f.bin", b64});
        ASSERT_EQ(r.status, 200) << cases[i].method;
        EXPECT_TRUE(r.result().toBool()) << r.outs().at(0).toString().toStdString();
        r = data("DownLoadFiels", {cases[i].select});
        ASSERT_EQ(r.status, 200);
        // The download answers a result set; its first row's last cell must hold every uploaded
        // byte.
        const QJsonArray row = rowsOf(r.result().toObject()).at(0).toArray();
        EXPECT_EQ(row.last().toObject().value("b64").toString(), b64) << cases[i].method;
        // A record that is not there is a refused write, not a success.
        r = data(cases[i].method, {"99999", "f.bin", b64});
        EXPECT_FALSE(r.result().toBool());
        EXPECT_FALSE(r.outs().at(0).toString().isEmpty());
    }
    // The named picture is stored under its name and read back with the bytes in the second
    // column.
    Reply r = data("DATASRV_SET_PHOTO", {"FRIGHTLOGO", b64});
    ASSERT_TRUE(r.result().toBool());
    r = data("DATASRV_GET_PHOTO", {"FRIGHTLOGO"});
    ASSERT_EQ(r.status, 200);
    const QJsonArray row = rowsOf(r.result().toObject()).at(0).toArray();
    EXPECT_EQ(row[1].toObject().value("b64").toString(), b64);
    // A name never stored answers an empty result set, not an error.
    EXPECT_EQ(rowsOf(data("DATASRV_GET_PHOTO", {"NONE"}).result().toObject()).size(), 0);
    // Text that is not base64 is refused with 500 rather than stored as something else.
    EXPECT_EQ(data("UpLoadProductPhoto", {"7", "f.bin", "%%not base64%%"}).status, 500);
}

TEST_F(DataServer, CallsNeedTheSessionOfTheirDataSet)
{
    // No token, a token that is not one, and a real token with a character added are each refused
    // with 403.
    EXPECT_EQ(dataWith(QString(), "DATASRV_GET_ONLYVALUE", {"select 1"}).status, 403);
    EXPECT_EQ(dataWith("garbage", "DATASRV_GET_ONLYVALUE", {"select 1"}).status, 403);
    EXPECT_EQ(dataWith(session + "x", "DATASRV_GET_ONLYVALUE", {"select 1"}).status, 403);
    // A valid session for the data set "base" does not open this data set, even for a write, and
    // the refusal carries a message.
    const QString other = CloudEnv::host().issueSessionToken("base", 1);
    const Reply r = dataWith(other, "DATASRV_SET_COMPLEXDATA", {"delete from cq_user"});
    EXPECT_EQ(r.status, 403);
    EXPECT_FALSE(r.error().isEmpty());
    // A creation ticket is no session.
    EXPECT_EQ(dataWith(CloudEnv::host().issueCreationTicket(name), "DATASRV_GET_ONLYVALUE", {"select 1"}).status, 403);
    EXPECT_EQ(data("DATASRV_GET_ONLYVALUE", {"select 1"}).status, 200);

    // The login refuses a wrong password or an unknown user, with a hint and no session.
    for (const auto &[user, pwd] : {std::pair<QString, QString>{"老板", hexOf("wrong")}, {"nobody", hexOf("807293")}}) {
        // Login params are a number, the data set name, the user, the password as hex, then three
        // more fields. A refusal answers 200 with result false, out 6 false and a hint in out 5.
        const Reply l = call(CloudEnv::ports().data, kDataClass, "DATASRV_GET_LOGIN", {1, name, user, pwd, "pc", "ip", false});
        ASSERT_EQ(l.status, 200);
        EXPECT_FALSE(l.result().toBool());
        EXPECT_FALSE(l.outs().at(6).toBool());
        EXPECT_FALSE(l.outs().at(5).toString().isEmpty());
        // A refused login carries no session anywhere in its body.
        EXPECT_FALSE(l.body.contains("session"));
    }
    // The right password gives user id "1" in out 0, the user name in out 2, the password hex
    // echoed in out 3, "1" in out 4 and true in out 6.
    const Reply ok = call(CloudEnv::ports().data, kDataClass, "DATASRV_GET_LOGIN", {1, name, "老板", hexOf("807293"), "pc", "ip", false});
    const QJsonArray outs = ok.outs();
    EXPECT_EQ(outs[0].toString(), "1");
    EXPECT_EQ(outs[2].toString(), "老板");
    EXPECT_EQ(outs[3].toString(), hexOf("807293"));
    EXPECT_EQ(outs[4].toString(), "1");
    EXPECT_TRUE(outs[6].toBool());
}

TEST_F(DataServer, NamesStayInsideTheDataFolderAndBackupsNeverOverwrite)
{
    // Refused names include path parts, a leading dot, a backslash, a tab, a space and the empty
    // name, and 101 characters is refused for length.
    for (const char *bad : {"../x", "a/b", "..", ".hidden", "a\\b", "tab\tname", "", "a b"})
        EXPECT_FALSE(DataSetStore::validName(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(DataSetStore::validName(QString(101, 'a')));
    // Parentheses, Chinese text, digits, underscores and hyphens are all allowed.
    for (const char *good : {"店(20261231235959-结转备份)", "CS000001", "shop_1-2"})
        EXPECT_TRUE(DataSetStore::validName(QString::fromUtf8(good))) << good;

    // A carry-over backup name: the data set's name followed by the parenthesised suffix.
    const QString backup = name + "(20261231235959-结转备份)";
    Reply r = call(CloudEnv::ports().data, kDataClass, "DATASRV_BACKUP_USERDATA", {name, backup},
                   {{"X-Session", session.toStdString()}});
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.result().toBool());
    EXPECT_TRUE(CloudEnv::host().dataSetExists(backup));
    // Never over an existing data set, never outside the folder.
    for (const QString &target : {backup, QStringLiteral("../escape"), QStringLiteral("base")}) {
        r = call(CloudEnv::ports().data, kDataClass, "DATASRV_BACKUP_USERDATA", {name, target},
                 {{"X-Session", session.toStdString()}});
        ASSERT_EQ(r.status, 200);
        EXPECT_FALSE(r.result().toBool()) << target.toStdString();
    }
    // The climbing name left no file beside the data folder.
    EXPECT_FALSE(QFile::exists(CloudEnv::host().options().dataDir + "/escape.db"));
    // Calls that name a bad data set are refused before anything runs.
    EXPECT_EQ(call(CloudEnv::ports().data, kDataClass, "DATASRV_GET_ONLYVALUE", {1, "../x", "select 1"},
                   {{"X-Session", session.toStdString()}})
                  .status,
              403);
}

TEST_F(DataServer, AuthorizerRefusesAttachAndWritingPragmasWhileCompactionWorks)
{
    QString hint;
    const QString other = CloudEnv::host().dataSetPath("base");
    // An attach of another data set's file is refused by the authorizer, with a hint saying the
    // statement is not permitted.
    EXPECT_FALSE(batch("attach database '" + other + "' as o", &hint));
    EXPECT_TRUE(hint.contains("无权执行此语句")) << hint.toStdString();
    EXPECT_FALSE(batch("PRAGMA journal_mode=DELETE", &hint));
    EXPECT_FALSE(batch("PRAGMA writable_schema=1", &hint));
    EXPECT_FALSE(batch("VACUUM", &hint));
    EXPECT_EQ(data("DATASRV_GET_ONLYVALUE", {"select load_extension('x')"}).status, 500);
    EXPECT_EQ(value("PRAGMA user_version"), "0");
    EXPECT_EQ(rowsOf(select("PRAGMA table_info(cq_user)")).size(), 7);

    ASSERT_TRUE(batch("insert into w_unit(FName) values('个')\r\ndelete from w_unit"));
    // Compaction goes through its own method, which succeeds where a VACUUM batch was refused, and
    // the journal mode is still WAL afterwards.
    const Reply r = data("VacuumDataBase", {});
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.result().toBool());
    EXPECT_EQ(value("PRAGMA journal_mode"), "wal");
}

TEST_F(DataServer, DatesAreLocal)
{
    // Today as the test machine's local calendar sees it, so date() and datetime() must match
    // local time, not UTC.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_EQ(value("select date()"), today);
    EXPECT_TRUE(value("select datetime()").startsWith(today + " "));
    EXPECT_EQ(value("select date('2026-01-02','+1 day')"), "2026-01-03");
    // The double-quoted "老板" is stored as text, and FDateTime is filled in by the table itself
    // with a local date.
    ASSERT_TRUE(batch("insert into piOperation(FUserName) values(\"老板\")"));
    EXPECT_TRUE(value("select FDateTime from piOperation order by FItemID desc limit 1").startsWith(today));
}

TEST_F(DataServer, ConcurrentBatchesOnOneDataSetAllSucceed)
{
    // Refused batches between them (a broken key, a COMMIT of their own) let the next writer in.
    auto worker = [this](int base, int *ok) {
        // Fifteen batches per worker. Each inserts a row and updates that same row, so a batch
        // that loses its row to another writer would still be counted.
        for (int i = 0; i < 15; ++i) {
            const QString b = QStringLiteral("insert into w_text(FContent) values('%1')\r\n"
                                             "update w_text set FContent=FContent||'.' where FContent='%1'")
                                  .arg(base + i);
            const Reply r = data("DATASRV_SET_COMPLEXDATA", {b});
            if (r.status == 200 && r.result().toBool())
                ++*ok;
            // A refused batch after each good one. Odd rounds insert FItemID twice, which breaks
            // the key; even rounds end with a COMMIT of their own, which a batch may not run.
            const QString refused = i % 2 ? QStringLiteral("insert into w_unit(FItemID,FName) values(%1,'a')\r\n"
                                                           "insert into w_unit(FItemID,FName) values(%1,'b')")
                                                .arg(base + i)
                                          : QStringLiteral("insert into w_unit(FName) values('c%1')\r\ncommit")
                                                .arg(base + i);
            EXPECT_FALSE(batch(refused));
        }
    };
    int a = 0, b = 0;
    // Two workers on id ranges starting at 1000 and 2000, so their texts never collide.
    std::thread t1(worker, 1000, &a), t2(worker, 2000, &b);
    t1.join();
    t2.join();
    // All 15 good batches of each worker succeed, 30 rows in all, even though refused batches are
    // interleaved with them.
    EXPECT_EQ(a, 15);
    EXPECT_EQ(b, 15);
    EXPECT_EQ(value("select count(*) from w_text"), "30");
    // No row of a refused batch survives, including the first insert of each duplicate-key pair.
    EXPECT_EQ(value("select count(*) from w_unit where FName like 'a%' or FName like 'b%'"), "0");
}

TEST_F(DataServer, BadInputGetsClearErrors)
{
    const int port = CloudEnv::ports().data;
    const std::map<std::string, std::string> h{{"X-Session", session.toStdString()}};
    // A body cut off mid-JSON answers 400 with an error message.
    Reply r = post(port, kDataClass, "DATASRV_GET_ONLYVALUE", "{\"params\":[1,", h);
    EXPECT_EQ(r.status, 400);
    EXPECT_FALSE(r.error().isEmpty());
    // A JSON array as the whole body, rather than an object, is also 400.
    EXPECT_EQ(post(port, kDataClass, "DATASRV_GET_ONLYVALUE", "[1,2]", h).status, 400);
    // An unknown method answers 500 and names the method.
    r = data("NO_SUCH_METHOD", {});
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(r.error().contains("NO_SUCH_METHOD"));
    // An unknown class answers 404 before any method is looked up.
    EXPECT_EQ(post(port, "NoSuchClass", "DATASRV_GET_ONLYVALUE", "{\"params\":[]}", h).status, 404);
    // Two params where three are needed, text where the number goes, and an object where the SQL
    // goes each answer 500.
    r = call(port, kDataClass, "DATASRV_GET_ONLYVALUE", {1, name}, h);   // too few parameters
    EXPECT_EQ(r.status, 500);
    r = call(port, kDataClass, "DATASRV_GET_ONLYVALUE", {"one", name, "select 1"}, h);
    EXPECT_EQ(r.status, 500);
    r = call(port, kDataClass, "DATASRV_GET_ONLYVALUE", {1, name, QJsonObject{}}, h);
    EXPECT_EQ(r.status, 500);
    // The server still answers.
    EXPECT_EQ(value("select 1"), "1");
}

TEST_F(DataServer, CreationNeedsATicketForThatDataSet)
{
    const int port = CloudEnv::ports().data;
    const QJsonArray params{1, "newshop", "老板", hexOf("123456"), "新店", "地址", "m@x.cn"};
    // No ticket, a ticket issued for another name, and this data set's session are each refused
    // with 403, and nothing is created.
    EXPECT_EQ(call(port, kDataClass, "DATASRV_CREATE_DATABASE", params).status, 403);
    EXPECT_EQ(call(port, kDataClass, "DATASRV_CREATE_DATABASE", params,
                   {{"X-Ticket", CloudEnv::host().issueCreationTicket("other").toStdString()}})
                  .status,
              403);
    EXPECT_EQ(call(port, kDataClass, "DATASRV_CREATE_DATABASE", params, {{"X-Ticket", session.toStdString()}}).status, 403);
    EXPECT_FALSE(CloudEnv::host().dataSetExists("newshop"));
    const std::map<std::string, std::string> t{{"X-Ticket", CloudEnv::host().issueCreationTicket("newshop").toStdString()}};
    // Creation with its own ticket succeeds. The same ticket used again answers 200 with result
    // false, since the data set exists.
    Reply r = call(port, kDataClass, "DATASRV_CREATE_DATABASE", params, t);
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.result().toBool());
    // Never over an existing data set.
    r = call(port, kDataClass, "DATASRV_CREATE_DATABASE", params, t);
    EXPECT_FALSE(r.result().toBool());
    // The new data set's super user can log in at once with the password given at creation.
    r = call(port, kDataClass, "DATASRV_GET_LOGIN", {1, "newshop", "老板", hexOf("123456"), "pc", "ip", false});
    EXPECT_TRUE(r.result().toBool());

    // Even a signed ticket cannot name a data set outside the folder; a carry-over name is fine.
    for (const auto &[dsName, ok] : {std::pair<QString, bool>{"../x", false}, {"店(20261231235959-结转备份)", true}}) {
        // Only the name param is changed, and each name gets a ticket issued for itself, so only
        // the name rule decides the outcome.
        QJsonArray p = params;
        p[1] = dsName;
        r = call(port, kDataClass, "DATASRV_CREATE_DATABASE", p,
                 {{"X-Ticket", CloudEnv::host().issueCreationTicket(dsName).toStdString()}});
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.result().toBool(), ok) << dsName.toStdString();
    }
    // The refused "../x" left no file in the data folder.
    EXPECT_FALSE(QFile::exists(CloudEnv::host().options().dataDir + "/x.db"));
}

TEST_F(DataServer, SchemaHoldsEveryTableWithTheSuperUserAndCompany)
{
    const QStringList tables{
        "pisysparameter", "cqStockBillType", "cqcompanyinfo", "pigridsetting", "cq_Module", "cq_ModulePermission",
        "cq_user", "cq_UserPermission", "piOperation", "cq_photo", "cqproductclass", "picuslinkclass",
        "piperlinkclass", "picuslink", "piperlink", "cqproduct", "w_unit", "cqPRICE", "cqStockBill",
        "cqStockBillEntry", "cqOrderBill", "cqOrderBillEntry", "cqsaleshoukuan", "cqcgfukuan", "piperfinance",
        "cqcwaccount", "cqcwszitem", "R_CHART_TEMP", "R_YSK_TOTAL", "R_YFK_TOTAL", "R_YSK_DETAIL", "R_YFK_DETAIL",
        "R_ZHTJ_TOTAL", "R_ZHTJ_DETAIL", "R_ZIJINLIU", "R_SHOUFACUN_TOTAL", "R_SHOUFACUN_DETAIL",
        "R_CALCLIRUN_TOTAL", "R_SALE_STATEMENT", "R_PROCURE_STATEMENT", "cq_show_template", "cq_doc_template",
        "piCSDENGJI", "piCSJIFEN", "SMS_Linker", "w_text", "SMS_SendDuanxin", "sms_diy_template",
        "sms_diy_fieldMAP", "WX_fieldMAP", "wx_user_list", "wx_template_list", "wx_BillPos_User",
        "wx_BillPos_Template", "wx_POSTMSGRecord"};
    // Each shipped table is looked up by its exact name, so a difference in case would fail here.
    for (const QString &t : tables)
        EXPECT_EQ(value("select count(*) from sqlite_master where type='table' and name='" + t + "'"), "1")
            << t.toStdString();
    // A new data set holds user 1 as "老板", an admin and valid, plus the company row from the
    // fixture's creation.
    EXPECT_EQ(value("select FUserName||'/'||FIfAdmin||'/'||FValid from cq_user where FUserID=1"), "老板/1/1");
    EXPECT_EQ(value("select FCName||'/'||FCAddress||'/'||FCMail from cqcompanyinfo where FItemID=1"), "测试商铺/测试地址/a@b.cn");
    // Typed columns: a quoted number compares equal to a bare one; FHide defaults to 0.
    ASSERT_TRUE(batch("insert into picuslink(FItemID,FCSName,FCQIANKUAN) values('5','甲','12.50')"));
    EXPECT_EQ(value("select count(*) from picuslink where FItemID=5 and FHide=0 and FCQIANKUAN=12.5"), "1");
}

TEST(RpcServer, RefusesBodiesOverItsCapAndKeepsServing)
{
    // A server whose body cap is 1024 bytes, far below the default cap.
    tavrin::cloud::RpcServer server("Cls", 1024);
    server.add("Echo", [](const tavrin::cloud::RpcRequest &req) {
        tavrin::cloud::RpcReply r;
        r.result = req.args.text(0);
        return r;
    });
    QString error;
    // Port 0 lets the system pick a free port, which port() then reports.
    ASSERT_TRUE(server.bind("127.0.0.1", 0, &error)) << error.toStdString();
    server.listen();
    // A 2048-byte string alone passes the 1024-byte cap, so the request is refused with 413 and a
    // "request too large" message.
    Reply r = post(server.port(), "Cls", "Echo", "{\"params\":[\"" + QByteArray(2048, 'a') + "\"]}");
    EXPECT_EQ(r.status, 413);
    EXPECT_TRUE(r.error().contains("请求过大")) << r.error().toStdString();
    // The refused body does not leave the server broken: the next call is echoed.
    r = call(server.port(), "Cls", "Echo", {"ok"});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.result().toString(), "ok");
    EXPECT_EQ(tavrin::cloud::RpcServer::kMaxBody, 64u * 1024u * 1024u);
    server.stop();
}

TEST_F(DataServer, RunawayQueriesEndWithAnErrorInsteadOfExhaustingTheServer)
{
    // A 200,000,000-byte zeroblob is refused with 500 and a "too large" message, without being
    // returned.
    const Reply r = data("DATASRV_GET_DATASET_SIMPLE", {"select zeroblob(200000000)"});
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(r.error().contains("过大")) << r.error().toStdString();

    QTemporaryDir dir;
    auto db = tavrin::cloud::Db::open(dir.filePath("x.db"), tavrin::cloud::DbRole::Client, true);
    // A time limit of 50 on a plain connection opened outside the server.
    db->setTimeLimit(50);
    try {
        // A recursive count with no end condition runs until the time limit stops it. It must end
        // in an SqlError whose message says it was stopped.
        db->row("with recursive n(i) as (select 1 union all select i+1 from n) select count(*) from n");
        FAIL() << "no interruption";
    } catch (const tavrin::cloud::SqlError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("已停止"))) << e.message().toStdString();
    }
}

// A data set written by an earlier version (no guard table, columns, views, an index, a template
// and a right fewer) gets what this version ships when a server opens it, and keeps what the shop
// wrote: its rows, its own template text, and the duplicates that keep a unique index out.
TEST(DataSetCatchUp, AnOlderDataSetGetsWhatIsShippedAndKeepsItsRows)
{
    using tavrin::cloud::Db;
    using tavrin::cloud::DbRole;
    QTemporaryDir dir;
    // The highest shipped template id, kept so the catch-up can be checked to restore exactly that
    // template.
    qint64 lastTemplate = 0;
    {
        DataSetStore store;
        ASSERT_TRUE(store.open(dir.path()));
        QString error;
        ASSERT_TRUE(store.create({"old", "老板", hexOf("807293"), "店", "", ""}, &error)) << error.toStdString();
        auto db = Db::open(store.path("old"), DbRole::Admin);
        lastTemplate = db->row("select max(FItemID) from cq_show_template").value(0).toLongLong();
        // Turns the new data set into an older one. It drops the guard table and trigger, a
        // column, two views, an index, a template, a right, the id-mark table and its five
        // triggers, and adds rows the catch-up must keep.
        db->execScript("DROP TRIGGER cqbatchguard_check; DROP TABLE cqbatchguard;"
                       "ALTER TABLE cqcwaccount DROP COLUMN FINIBalance;"
                       "DROP VIEW PNT_STOCKBILL; DROP INDEX cqStockBill_FType_FBillNo;"
                       "DROP VIEW V_SHOUKUAN; ALTER TABLE cqsaleshoukuan DROP COLUMN FVersion;"
                       "INSERT INTO cqsaleshoukuan(FInterID,FBillNo) VALUES(7,'SK7');"
                       "INSERT INTO cqStockBill(FInterID,FType,FBillNo) VALUES(901,103,'XS1'),(902,103,'XS1');"
                       "DELETE FROM cq_show_template WHERE FItemID=" + QString::number(lastTemplate) + ";"
                       "UPDATE cq_show_template SET FName='我的样式' WHERE FItemID=1;"
                       "DELETE FROM cq_ModulePermission WHERE FPerssionID=440311;"
                       "DROP TRIGGER cqStockBill_id_mark; DROP TRIGGER cqOrderBill_id_mark;"
                       "DROP TRIGGER cqsaleshoukuan_id_mark; DROP TRIGGER cqcgfukuan_id_mark;"
                       "DROP TRIGGER piperfinance_id_mark; DROP TABLE cq_id_mark;");
    }
    for (int run = 0; run < 2; ++run) {   // the second server finds nothing to do
        DataSetStore store;
        ASSERT_TRUE(store.open(dir.path()));
        auto db = store.connect("old", DbRole::Admin);
        auto count = [&](const QString &sql) { return db->row(sql).value(0).toLongLong(); };
        // The guard table, its trigger and the stock-bill view are all back: 3 objects.
        EXPECT_EQ(count("select count(*) from sqlite_master where name in ('cqbatchguard','cqbatchguard_check','PNT_STOCKBILL')"), 3);
        EXPECT_EQ(count("select count(*) from pragma_table_info('cqcwaccount') where name='FINIBalance'"), 1);
        EXPECT_EQ(count("select count(*) from cqcwaccount where FItemID=1 and FName='现金'"), 1);
        // Both duplicate bills survive, which is why the index stays absent below.
        EXPECT_EQ(count("select count(*) from cqStockBill where FBillNo='XS1'"), 2);
        // A stored receipt counts its saves from 0, through the view its window reads.
        EXPECT_EQ(count("select count(*) from V_SHOUKUAN where FInterID=7 and FVersion=0"), 1);
        EXPECT_EQ(count("select count(*) from sqlite_master where name='cqStockBill_FType_FBillNo'"), 0);
        EXPECT_EQ(count("select count(*) from cq_show_template where FItemID=" + QString::number(lastTemplate)), 1);
        EXPECT_EQ(count("select count(*) from cq_show_template where FItemID=1 and FName='我的样式'"), 1);
        // A right shipped since can be granted.
        EXPECT_EQ(count("select count(*) from cq_ModulePermission where FPerssionID=440311 and FModuleID=4403"), 1);
        // Six names ending in id_mark: the table and its five triggers.
        EXPECT_EQ(count("select count(*) from sqlite_master where name like '%id_mark'"), 6);
    }
    // From now on the ids its documents give up are kept.
    DataSetStore store;
    ASSERT_TRUE(store.open(dir.path()));
    auto db = store.connect("old", DbRole::Admin);
    // Bills 902 and 901 are given up in that order. The mark keeps the highest id given up, 902,
    // not the last one deleted.
    db->execScript("DELETE FROM cqStockBill WHERE FInterID=902; DELETE FROM cqStockBill WHERE FInterID=901;");
    EXPECT_EQ(db->row("select FLastID from cq_id_mark where FTable='cqStockBill'").value(0).toLongLong(), 902);
}

// When SQL memory is past its mark, a call's start closes the idle pooled connections of the shop
// holding most, never those of a shop holding little (its next call would open them again).
TEST(DataSetStore, TightSqlMemoryClosesThePooledConnectionsOfTheShopHoldingMostOnly)
{
    namespace c = tavrin::cloud;
    // Turns on the accounting of SQL memory that the per-shop charges below rely on.
    ASSERT_TRUE(c::installSqliteMemory());
    QTemporaryDir dir;
    DataSetStore store;
    ASSERT_TRUE(store.open(dir.path()));
    QString error;
    for (const char *name : {"poolheavy", "poollight"})
        ASSERT_TRUE(store.create({name, "老板", hexOf("807293"), "店", "", ""}, &error)) << error.toStdString();
    { auto a = store.connect("poolheavy", c::DbRole::Client), b = store.connect("poolheavy", c::DbRole::Client); }
    { auto l = store.connect("poollight", c::DbRole::Client); }
    ASSERT_EQ(store.pooledCount(), 3);
    // The heavy shop holds far more than the rest of the process besides.
    const qint64 heavyMb = std::max<qint64>(20, 2 * (c::sqliteMemoryUsed() >> 20) + 16);
    std::unique_ptr<c::Db> hog;
    {
        // Memory made while this is in scope is charged to poolheavy's account.
        c::SqlMemoryShop charge(c::sqlMemoryAccount("poolheavy"));
        hog = c::Db::open(":memory:", c::DbRole::Admin, true);
        // Inserts heavyMb blobs of 1,000,000 random bytes each. The in-memory database stays open
        // through hog, so the charge stays held.
        hog->execScript(QStringLiteral("create table t(b); insert into t with recursive n(i) as (select 1 union all "
                                       "select i+1 from n where i<%1) select randomblob(1000000) from n")
                            .arg(heavyMb));
    }
    // A limit of 1.5 times what is in use puts use at two thirds of the limit, past the mark but
    // short of tight. For example, 60 MB in use gives a limit of 90 MB.
    c::setSqliteMemoryLimit(c::sqliteMemoryUsed() * 3 / 2);   // past the mark, short of tight
    {
        // Starting a call closes the heavy shop's two idle pooled connections and leaves the light
        // shop's one.
        auto db = store.connect("poolheavy", c::DbRole::Admin);   // a call starts
        EXPECT_EQ(store.pooledCount(), 1);                         // the light shop's is still there
    }
    // 0 puts the limit back as no limit set, the same value HeavyTurnMemory restores.
    c::setSqliteMemoryLimit(0);
    auto light = store.connect("poollight", c::DbRole::Client);
    // The light shop takes its pooled connection out; the one left in the pool is the heavy shop's
    // admin connection, returned at the brace above.
    EXPECT_EQ(store.pooledCount(), 1);   // it took its pooled one (the heavy shop's admin one is left)
}

// Data-set connections get a page cache for reports (SQLite's default is 2 MB, with which a
// report's update over years of documents rereads pages from disk): an equal share of the
// server's budget among the open connections, from 2 MiB to 64 MiB.
TEST(DataSetStore, ConnectionsGetAShareOfTheCacheBudget)
{
    using tavrin::cloud::Db;
    using tavrin::cloud::DbRole;
    constexpr qint64 MiB = 1024 * 1024;
    // The budget split equally among open connections, clamped from 2 MiB to 64 MiB. For example
    // 256/8 gives 32, 256/1000 is raised to 2, and 8/2 gives 4.
    struct Case {
        qint64 budget;
        int open;
        qint64 share;
    } const cases[] = {{256 * MiB, 1, 64 * MiB}, {256 * MiB, 4, 64 * MiB}, {256 * MiB, 8, 32 * MiB},
                       {256 * MiB, 1000, 2 * MiB}, {8 * MiB, 2, 4 * MiB}, {256 * MiB, 0, 64 * MiB}};
    for (const Case &c : cases)
        EXPECT_EQ(DataSetStore::cacheShare(c.budget, c.open), c.share) << c.budget << " " << c.open;

    QTemporaryDir dir;
    DataSetStore store;
    ASSERT_TRUE(store.open(dir.path()));
    QString error;
    ASSERT_TRUE(store.create({"shop", "老板", hexOf("807293"), "店", "", ""}, &error)) << error.toStdString();
    DataSetStore::Limits limits;
    // A 16 MiB budget, small enough that the share depends on how many connections are open.
    limits.cacheBytes = 16 * MiB;
    store.setLimits(limits);
    for (const DbRole role : {DbRole::Client, DbRole::Admin}) {
        auto db = store.connect("shop", role);
        // The share expected from the number of connections open at this moment, this one
        // included.
        const qint64 want = DataSetStore::cacheShare(limits.cacheBytes, Db::openCount());
        Db::Trusted trusted(*db);
        // A negative cache_size is in KiB, so a 4 MiB share reads as -4096.
        EXPECT_EQ(db->row("PRAGMA cache_size").value(0).toLongLong(), -want / 1024);
    }
}
