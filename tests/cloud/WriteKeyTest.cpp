// Writes that take effect once: a write sent again with its key answers its first answer and
// stores nothing twice, also after the cloud was killed (kill -9) right after the commit; a write
// asked after by its key before it ran is refused from then on.
#include "CloudFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <future>

using namespace cloudtest;

namespace writekeytest {

std::map<std::string, std::string> keyed(const QString &session, const QString &key)
{
    return {{"X-Session", session.toStdString()}, {"X-Write-Key", key.toStdString()}};
}

} // namespace writekeytest

using writekeytest::keyed;

class WriteKeys : public DataSetTest {
protected:
    Reply write(const QString &method, QJsonArray params, const QString &key) const
    {
        params.prepend(name);
        params.prepend(1);
        return call(CloudEnv::ports().data, kDataClass, method, params, keyed(session, key));
    }
    QString units() const { return value("select count(*) from w_unit where FName like 'wk%'"); }
};

// Each kind of write, sent twice with one key: stored once, the second answer the first.
TEST_F(WriteKeys, EveryWriteSentTwiceWithItsKeyIsStoredOnce)
{
    ASSERT_TRUE(batch("insert into cqproduct(FModelID,FCPNumber,FCPName) values(9001,'WK1','键')"));
    const QByteArray photo(300, 'p');
    struct Case {
        const char *method;
        QJsonArray params;
        QString stored;   // what counts the effect
        QString once;
    } cases[] = {
        {"DATASRV_SET_COMPLEXDATA", {"insert into w_unit(FName) values('wk1')\r\ninsert into w_unit(FName) values('wk2')"},
         "select count(*) from w_unit where FName in ('wk1','wk2')", "2"},
        {"DATASRV_SET_SIMPLEVALUE", {"update cqproduct set FCPName=FCPName||'+' where FModelID=9001"},
         "select FCPName from cqproduct where FModelID=9001", "键+"},
        {"UpLoadProductPhoto", {"9001", "p.jpg", QString::fromLatin1(photo.toBase64())},
         "select length(FCPPHOTO) from cqproduct where FModelID=9001", "300"},
        {"DATASRV_GET_DATASETS", {QJsonArray{"select 1"}, "insert into w_unit(FName) values('wk3')"},
         "select count(*) from w_unit where FName='wk3'", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const QString key = QStringLiteral("press-%1").arg(QString::fromLatin1(c.method));
        const Reply first = write(c.method, c.params, key);
        const Reply again = write(c.method, c.params, key);
        ASSERT_EQ(first.status, 200) << first.error().toStdString();
        ASSERT_EQ(again.status, 200) << again.error().toStdString();
        EXPECT_EQ(first.outs().at(0), again.outs().at(0));
        if (QString::fromLatin1(c.method) != "DATASRV_GET_DATASETS") {
            EXPECT_TRUE(again.result().toBool());
        }
        EXPECT_EQ(value(c.stored), c.once);
    }
    // Without a key the same write runs again, as before.
    EXPECT_TRUE(batch("update cqproduct set FCPName=FCPName||'+' where FModelID=9001"));
    EXPECT_EQ(value("select FCPName from cqproduct where FModelID=9001"), "键++");
}

// A refused write applied nothing and keeps its refusal under its key: sent again it is answered the
// same without running, asked after it gives that reason, and another write under the key is refused.
TEST_F(WriteKeys, ARefusedWriteKeepsItsRefusal)
{
    const QString bad = "insert into w_unit(FName) values('wk1')\r\ninsert into no_such_table values(1)";
    Reply r = write("DATASRV_SET_COMPLEXDATA", {bad}, "k-refused");
    EXPECT_FALSE(r.result().toBool());
    const QString reason = r.outs().at(0).toString();
    EXPECT_TRUE(reason.contains("no_such_table"));
    for (const char *method : {"DATASRV_SET_COMPLEXDATA", "DATASRV_GET_WRITESTATE"}) {
        SCOPED_TRACE(method);
        const bool asked = QString::fromLatin1(method) == "DATASRV_GET_WRITESTATE";
        r = write(method, asked ? QJsonArray{} : QJsonArray{bad}, "k-refused");
        ASSERT_EQ(r.status, 200) << r.error().toStdString();
        EXPECT_FALSE(r.result().toBool());
        EXPECT_EQ(r.outs().at(0).toString(), reason);
    }
    r = write("DATASRV_SET_COMPLEXDATA", {"insert into w_unit(FName) values('wk1')"}, "k-refused");
    EXPECT_FALSE(r.result().toBool());
    EXPECT_TRUE(r.outs().at(0).toString().contains("已用于另一笔")) << r.outs().at(0).toString().toStdString();
    EXPECT_EQ(units(), "0");
}

// Asked after by its key: the first answer of a write that ran; a write that never ran is refused
// under its key from then on, so that it cannot run after its client was told it did not.
TEST_F(WriteKeys, AskingAfterAKeyAnswersTheFirstAnswerOrFencesTheWrite)
{
    const QString insert = "insert into w_unit(FName) values('wk1')";
    ASSERT_TRUE(write("DATASRV_SET_COMPLEXDATA", {insert}, "k-ran").result().toBool());
    Reply r = write("DATASRV_GET_WRITESTATE", {}, "k-ran");
    ASSERT_EQ(r.status, 200) << r.error().toStdString();
    EXPECT_TRUE(r.result().toBool());

    r = write("DATASRV_GET_WRITESTATE", {}, "k-late");
    EXPECT_FALSE(r.result().toBool());
    EXPECT_TRUE(r.outs().at(0).toString().contains("未作任何改动"));
    r = write("DATASRV_SET_COMPLEXDATA", {insert}, "k-late");   // arrives after all
    EXPECT_FALSE(r.result().toBool());
    EXPECT_TRUE(r.outs().at(0).toString().contains("未作任何改动"));
    EXPECT_EQ(units(), "1");

    EXPECT_EQ(write("DATASRV_GET_WRITESTATE", {}, "").status, 500);   // nothing to ask after
    EXPECT_EQ(write("DATASRV_SET_COMPLEXDATA", {insert}, QString(81, 'k')).status, 400);
}

// A batch's own answer (writeanswer()): given back as its hint when it ran, kept under its key (sent
// again or asked after, the same answer), not given with reads (whose hint tells a refusal), gone
// with a refused batch, and callable only by the client's own statements, up to its length.
TEST_F(WriteKeys, ABatchsAnswerIsGivenBackAndKeptUnderItsKey)
{
    const QString named = "insert into w_unit(FName) values('wk1')\r\n"
                          "select writeanswer(FItemID||' '||FName) from w_unit where FName='wk1'";
    Reply r = write("DATASRV_SET_COMPLEXDATA", {named}, "k-answer");
    ASSERT_EQ(r.status, 200) << r.error().toStdString();
    ASSERT_TRUE(r.result().toBool());
    const QString answer = r.outs().at(0).toString();
    EXPECT_TRUE(answer.endsWith(" wk1")) << answer.toStdString();
    r = write("DATASRV_SET_COMPLEXDATA", {named}, "k-answer");
    EXPECT_EQ(r.outs().at(0).toString(), answer);
    r = write("DATASRV_GET_WRITESTATE", {}, "k-answer");
    EXPECT_TRUE(r.result().toBool());
    EXPECT_EQ(r.outs().at(0).toString(), answer);
    EXPECT_EQ(units(), "1");

    // With reads, no answer: its hint stays empty.
    r = write("DATASRV_GET_DATASETS", {QJsonArray{"select 1"}, "select writeanswer('x')"}, "k-reads");
    ASSERT_EQ(r.status, 200) << r.error().toStdString();
    EXPECT_EQ(r.outs().at(0).toString(), "");
    // A refused batch answers its refusal.
    QString hint;
    EXPECT_FALSE(batch("select writeanswer('x')\r\ninsert into no_such_table values(1)", &hint));
    EXPECT_NE(hint, "x");
    // Not from the schema (a view calling it is refused), nor longer than it keeps.
    EXPECT_FALSE(batch("create view wk_answer as select writeanswer('x') as a", &hint)
                 && batch("select * from wk_answer", &hint));
    EXPECT_FALSE(batch("select writeanswer('" + QString(1001, 'a') + "')", &hint));
    EXPECT_EQ(hint, "writeanswer() 的内容过长：最多 1000 字节，请缩短后再保存");
}

// A table of the shop whose CHECK constraint calls writeanswer() cannot put its text in the place of
// a write's answer: a keyed write into it is refused with the reason and stores nothing, and the
// answer of a later batch is its own.
TEST_F(WriteKeys, AnAnswerCannotComeFromACheckConstraint)
{
    QString hint;
    ASSERT_TRUE(batch("create table wk_forge(a check(writeanswer('forged') is not null))", &hint)) << hint.toStdString();
    Reply r = write("DATASRV_SET_COMPLEXDATA",
                    {"insert into w_unit(FName) values('wk1')\r\ninsert into wk_forge(a) values(1)\r\nselect writeanswer('own')"},
                    "k-forge");
    ASSERT_EQ(r.status, 200) << r.error().toStdString();
    EXPECT_FALSE(r.result().toBool());
    EXPECT_EQ(r.outs().at(0).toString(),
              "writeanswer() 只能在保存语句自己的查询（select）中使用，不能在检查约束、触发器或写入语句中使用");
    EXPECT_EQ(units(), "0");
    r = write("DATASRV_SET_COMPLEXDATA", {"insert into w_unit(FName) values('wk2')\r\nselect writeanswer('own')"}, "k-own");
    ASSERT_TRUE(r.result().toBool()) << r.outs().at(0).toString().toStdString();
    EXPECT_EQ(r.outs().at(0).toString(), "own");
}

// A key is tied to its write: another batch, or another method, under a key already used is
// refused with a reason and stores nothing; the first write sent again still answers its answer.
TEST_F(WriteKeys, AnotherWriteUnderAUsedKeyIsRefused)
{
    const QString first = "insert into w_unit(FName) values('wk1')";
    ASSERT_TRUE(write("DATASRV_SET_COMPLEXDATA", {first}, "k-tied").result().toBool());
    const struct {
        const char *method;
        QString sql;
    } others[] = {
        {"DATASRV_SET_COMPLEXDATA", "insert into w_unit(FName) values('wk2')"},
        {"DATASRV_SET_SIMPLEVALUE", first},
    };
    for (const auto &o : others) {
        SCOPED_TRACE(o.method);
        const Reply r = write(o.method, {o.sql}, "k-tied");
        ASSERT_EQ(r.status, 200) << r.error().toStdString();
        EXPECT_FALSE(r.result().toBool());
        EXPECT_TRUE(r.outs().at(0).toString().contains("已用于另一笔")) << r.outs().at(0).toString().toStdString();
    }
    EXPECT_TRUE(write("DATASRV_SET_COMPLEXDATA", {first}, "k-tied").result().toBool());
    EXPECT_EQ(units(), "1");
}

// The same write sent twice at once (the first still running when the second arrives): one runs,
// the other waits for it and answers its answer.
TEST_F(WriteKeys, TheSameKeyTwiceAtOnceRunsOnce)
{
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("insert into w_unit(FName) values('wk%1')").arg(i);
    const QString big = lines.join("\r\n");
    auto send = [&] { return write("DATASRV_SET_COMPLEXDATA", {big}, "k-twice"); };
    auto a = std::async(std::launch::async, send);
    auto b = std::async(std::launch::async, send);
    const Reply ra = a.get(), rb = b.get();
    EXPECT_TRUE(ra.result().toBool()) << ra.error().toStdString() << ra.outs().at(0).toString().toStdString();
    EXPECT_TRUE(rb.result().toBool()) << rb.error().toStdString() << rb.outs().at(0).toString().toStdString();
    EXPECT_EQ(units(), "2000");
}

// The client's SQL neither reads nor writes the server's keys.
TEST_F(WriteKeys, TheKeysAreTheServersOwn)
{
    ASSERT_TRUE(write("DATASRV_SET_COMPLEXDATA", {"insert into w_unit(FName) values('wk1')"}, "k-own").result().toBool());
    EXPECT_EQ(data("DATASRV_GET_ONLYVALUE", {"select count(*) from cq_write_key"}).status, 500);
    for (const char *sql : {"delete from cq_write_key", "update cq_write_key set FResult=0",
                            "insert into cq_write_key(FKey,FTime,FResult) values('x',0,1)", "drop table cq_write_key"}) {
        QString hint;
        EXPECT_FALSE(batch(sql, &hint)) << sql;
    }
    EXPECT_TRUE(write("DATASRV_SET_COMPLEXDATA", {"insert into w_unit(FName) values('wk1')"}, "k-own").result().toBool());
    EXPECT_EQ(units(), "1");
}

namespace writekeytest {

// tavrin-cloud as a child process over dir: its data port, or 0 when it did not start.
int startCloud(QProcess &p, const QString &dir)
{
    p.start(QCoreApplication::applicationDirPath() + "/tavrin-cloud",
            {"--data", dir, "--data-port", "0", "--control-port", "0", "--wechat-port", "0", "--address-port", "0", "--demo"});
    if (!p.waitForStarted(10000))
        return 0;
    QByteArray line;
    for (int i = 0; i < 150 && !line.contains('\n'); ++i)
        if (p.waitForReadyRead(200))
            line += p.readAllStandardOutput();
    const auto m = QRegularExpression("^data=(\\d+) control=(\\d+)").match(QString::fromLatin1(line));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace writekeytest

// The cloud killed (SIGKILL) right after a write committed, its reply never read, and started again
// on the same folder: the same write with its key stores nothing twice.
TEST(WriteKeysKill, AWriteCommittedBeforeAKillIsStoredOnce)
{
    if (!QFileInfo(QCoreApplication::applicationDirPath() + "/tavrin-cloud").isExecutable())
        GTEST_SKIP() << "tavrin-cloud is not built beside the tests";
    QTemporaryDir dir;
    QProcess cloud;
    int port = writekeytest::startCloud(cloud, dir.path());
    ASSERT_GT(port, 0);
    const QString db = "JQLKHL";
    auto login = [&] {
        const Reply r = call(port, kDataClass, "DATASRV_GET_LOGIN", {1, db, "老板", hexOf("807293"), "pc", "ip", false});
        return r.body.value("session").toString();
    };
    QString session = login();
    ASSERT_FALSE(session.isEmpty());
    ASSERT_TRUE(call(port, kDataClass, "DATASRV_SET_COMPLEXDATA", {1, db, "create table w_unit(FName TEXT)"},
                     {{"X-Session", session.toStdString()}})
                    .result()
                    .toBool());
    const QJsonArray params{1, db, "insert into w_unit(FName) values('wk-kill')"};
    const Reply first = call(port, kDataClass, "DATASRV_SET_COMPLEXDATA", params, keyed(session, "k-kill"));
    ASSERT_TRUE(first.result().toBool()) << first.error().toStdString();
    cloud.kill();   // SIGKILL: no orderly close of the data set
    ASSERT_TRUE(cloud.waitForFinished(10000));

    QProcess again;
    port = writekeytest::startCloud(again, dir.path());
    ASSERT_GT(port, 0);
    session = login();
    const Reply resent = call(port, kDataClass, "DATASRV_SET_COMPLEXDATA", params, keyed(session, "k-kill"));
    EXPECT_TRUE(resent.result().toBool()) << resent.error().toStdString();
    const Reply count = call(port, kDataClass, "DATASRV_GET_ONLYVALUE",
                             {1, db, "select count(*) from w_unit where FName='wk-kill'"}, {{"X-Session", session.toStdString()}});
    EXPECT_EQ(count.outs().at(0).toString(), "1");
    again.terminate();
    again.waitForFinished(10000);
}
