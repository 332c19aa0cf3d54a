// The statements and text rules of the SMS windows, without a window: the word groups, the number
// box, the signature, the settings batch and the history, and the statements run on a data set.
#include "MessagingFixture.h"

#include "common/DocumentSmsSql.h"
#include "common/RecordSql.h"
#include "common/SmsGateway.h"
#include "crm/SmsSql.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;
using namespace tavrin::test;

// WordGroups splits the text at whitespace and joins one parenthesised OR group per word with
// "and", testing every column with like '%word%'. Blank text still yields one group with an empty
// word.
TEST(SmsSqlTest, WordGroupsAndContactQueries)
{
    const QStringList cols{QStringLiteral("FName"), QStringLiteral("FPhone")};
    struct Case {
        const char *text;
        const char *expected;
    };
    // "O'Neil" shows the quote doubled inside the literal, so a word cannot end the string early.
    const Case cases[] = {
        {"", " (FName like '%%' or FPhone like '%%')"},   // one empty word
        {"   ", " (FName like '%%' or FPhone like '%%')"},
        {"王", " (FName like '%王%' or FPhone like '%王%')"},
        {"a  b", " (FName like '%a%' or FPhone like '%a%') and (FName like '%b%' or FPhone like '%b%')"},
        {"O'Neil", " (FName like '%O''Neil%' or FPhone like '%O''Neil%')"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(smssql::WordGroups(QString::fromUtf8(c.text), cols), QString::fromUtf8(c.expected)) << c.text;

    // GroupItemText and SplitGroupItem round-trip an id and a name. A name containing " : " still
    // comes back whole.
    const auto item = smssql::SplitGroupItem(smssql::GroupItemText(QStringLiteral("12"), QStringLiteral("A : B")));
    EXPECT_EQ(item.id, QStringLiteral("12"));
    EXPECT_EQ(item.name, QStringLiteral("A : B"));
    // An empty id list gives an empty batch, so there is nothing to run.
    EXPECT_TRUE(smssql::ContactsDeleteBatch({}).isEmpty());
}

TEST(SmsSqlTest, NumberBoxAndSignature)
{
    // NumberList trims each line, drops blank lines and joins the rest with commas. "\r\n", a lone
    // "\r" and "\n" all split lines, and all-blank input gives an empty string.
    EXPECT_EQ(smssql::NumberList(QStringLiteral("13800000001\n\n 13800000002 \n")), QStringLiteral("13800000001,13800000002"));
    EXPECT_EQ(smssql::NumberList(QStringLiteral("1\r\n2\r3")), QStringLiteral("1,2,3"));
    EXPECT_EQ(smssql::NumberList(QStringLiteral(" \n\t\n")), QString());
    // NumberLines goes the other way: numbers separated by runs of spaces come out one per line,
    // with the ends trimmed.
    EXPECT_EQ(smssql::NumberLines(QStringLiteral(" 1  2 3 ")), QStringLiteral("1\n2\n3"));
    EXPECT_EQ(smssql::NumberLines(QString()), QString());

    // The trimmed content 到货通知 (4) plus the signature 【茶行】 (4) gives 8, so the surrounding spaces
    // are not counted.
    EXPECT_EQ(smssql::CharacterCount(QStringLiteral(" 到货通知 "), QStringLiteral("【茶行】")), 8);
    // Every occurrence of the signature is removed, not only a leading one.
    EXPECT_EQ(smssql::WithoutSignature(QStringLiteral("【茶行】到货【茶行】通知"), QStringLiteral("【茶行】")),
              QStringLiteral("到货通知"));
    EXPECT_EQ(smssql::WithoutSignature(QStringLiteral("到货通知"), QString()), QStringLiteral("到货通知"));

    struct Sig {
        const char *text;
        bool ok;
    };
    // In these cases one character fails and two pass. Eight characters including the brackets
    // pass, nine fail, and empty text fails.
    for (const Sig &s : {Sig{"茶", false}, Sig{"茶行", true}, Sig{"【一二三四五六】", true}, Sig{"【一二三四五六七】", false},
                         Sig{"  茶行  ", true}, Sig{"", false}})
        EXPECT_EQ(smssql::SignatureLengthOk(QString::fromUtf8(s.text)), s.ok) << s.text;
}

// The settings batch and the history delete on the data set: the four parameters stored trimmed and
// quoted, then the log row; the delete takes the given ids only.
TEST_F(MessagingTest, SmsSettingsAndHistoryDeleteRunOnTheDataSet)
{
    // Reads the four named parameters back from pisysparameter and joins them with '|', so an
    // empty value shows as an empty slot.
    const auto settings = [&] {
        QStringList out;
        for (const char *name : {"短信平台账号", "短信平台密码", "短信末尾签名", "短信产品ID"})
            out << value(QStringLiteral("select fparameter from pisysparameter where fname='%1'").arg(QString::fromUtf8(name)));
        return out.join(QLatin1Char('|'));
    };
    // The four values are stored in the order of the names read back above, followed by the given
    // log statement. " acct " comes back trimmed and "p'w" keeps its quote.
    exec({smssql::SettingsBatch({QStringLiteral(" acct "), QStringLiteral("p'w"), QStringLiteral("【茶行】"),
                                 QStringLiteral("U1")},
                                QStringLiteral("insert into piOperation(FModule) values('x')"))});
    EXPECT_EQ(settings(), QStringLiteral("acct|p'w|【茶行】|U1"));
    EXPECT_EQ(value("select count(*) from piOperation where FModule='x'"), "1");
    // An empty list with no log statement leaves all four parameters reading back empty.
    exec({smssql::SettingsBatch({}, QString())});
    EXPECT_EQ(settings(), QStringLiteral("|||"));

    exec({QStringLiteral("insert into SMS_SendDuanxin(FItemID,FSendPhone) values(3,'a'),(4,'b'),(5,'c'),(8,'d')")});
    // Exactly ids 3, 5 and 8 go, leaving only 4.
    exec({smssql::HistoryDeleteBatch({3, 5, 8}, QString())});
    EXPECT_EQ(value("select group_concat(FItemID) from SMS_SendDuanxin"), "4");
}

TEST_F(MessagingTest, SmsStatementsRunOnTheDataSet)
{
    // Rows 1 and 2 of SMS_Linker have parent 0 and act as groups; rows 3 to 5 are contacts under
    // them. History rows lie on both edges of the range queried below and one day outside it on
    // each side.
    exec({QStringLiteral("insert into SMS_Linker(FItemID,FParentID,FName) values(1,0,'默认分组'),(2,0,'员工')"),
          QStringLiteral("insert into SMS_Linker(FItemID,FParentID,FName,FPhone,FCompany) values"
                         "(3,1,'O''Neil','13800000001','茶行'),(4,2,'李四','13800000002',null),(5,2,'王五',null,null)"),
          QStringLiteral("insert into SMS_SendDuanxin(FItemID,FSendDate,FSendPhone,FSendContent,FBillNo) values"
                         "(1,'2026-11-30','1','a',null),(2,'2026-12-01','2','b','XS-0007'),(3,'2026-12-31','3','c',null),"
                         "(4,'2027-01-01','4','d',null)")});
    // Keeps the rows in the order the statement returns them, so each statement's ordering is
    // checked as well.
    auto ids = [&](const QString &sql) {
        QStringList out;
        const DataSet ds = rows(sql);
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.textAt(r, QStringLiteral("FItemID"));
        return out;
    };
    // With no group and no words, only the contacts 3 to 5 come back, not the groups 1 and 2.
    EXPECT_EQ(ids(smssql::ContactsSQL(std::nullopt, QString())), (QStringList{"3", "4", "5"}));
    // Every word must match one of the searched columns: O'Neil matches the name and 茶 the
    // company.
    EXPECT_EQ(ids(smssql::ContactsSQL(std::nullopt, QStringLiteral("O'Neil 茶"))), QStringList{"3"});
    EXPECT_EQ(ids(smssql::ContactsSQL(2, QStringLiteral("O'Neil"))), (QStringList{"4", "5"}));   // a group ignores the words
    // With a group id the words are ignored and that group's contacts return, so group 1 gives 3
    // even for "x".
    EXPECT_EQ(ids(smssql::ContactsSQL(1, QStringLiteral("x"))), QStringList{"3"});
    // A group's name is compared among the groups only.
    const auto count = [&](const QString &key, const QString &name) {
        // Counts other rows bearing the same group name, leaving out the given key.
        // GroupNameExpression restricts the match to groups, so key "2" excludes the group's own
        // row.
        return rows(*recordsql::UniqueCountSql(smssql::kLinkerTable, smssql::kLinkerKey, key, smssql::GroupNameExpression(), name))
            .recordCount();
    };
    EXPECT_EQ(count(QStringLiteral("0"), QStringLiteral("员工")), 1);
    EXPECT_EQ(count(QStringLiteral("2"), QStringLiteral("员工")), 0);   // its own name
    EXPECT_EQ(count(QStringLiteral("0"), QStringLiteral("王五")), 0);   // a contact's name is no group

    // The history: the whole range, newest first; a word found only in a document number.
    EXPECT_EQ(ids(smssql::HistorySQL(QString(), QDate(2026, 12, 1), QDate(2026, 12, 31))), (QStringList{"3", "2"}));
    // A word found only in FBillNo still finds row 2.
    EXPECT_EQ(ids(smssql::HistorySQL(QStringLiteral("XS-0007"), QDate(2026, 1, 1), QDate(2027, 12, 31))), QStringList{"2"});
    QString hint;
    // A failed batch explains itself through hint, which is printed with the failure.
    ASSERT_TRUE(DATASRV_ExecBatch(smssql::HistoryDeleteBatch({1, 3}, QString()), hint)) << hint.toStdString();
    EXPECT_EQ(ids(QStringLiteral("select FItemID from SMS_SendDuanxin order by FItemID")), (QStringList{"2", "4"}));
    // A lone quote as the search text still runs and returns no rows.
    EXPECT_EQ(ids(smssql::MubanListSQL(QStringLiteral("'"))), QStringList{});

    // A new group keeps a quote in its name; deleting contacts takes exactly the ids given.
    exec({smssql::GroupInsertSQL(6, QStringLiteral("员'工"))});
    // The stored name keeps its quote, and a new group gets parent 0.
    EXPECT_EQ(value(QStringLiteral("select FName||'|'||FParentID from SMS_Linker where FItemID=6")), QStringLiteral("员'工|0"));
    ASSERT_TRUE(DATASRV_ExecBatch(smssql::ContactsDeleteBatch({4, 5}), hint)) << hint.toStdString();
    // Contacts 4 and 5 go, and the group 6 just inserted stays.
    EXPECT_EQ(ids(QStringLiteral("select FItemID from SMS_Linker order by FItemID")), (QStringList{"1", "2", "3", "6"}));
}

TEST_F(MessagingTest, DocumentSmsStatementsRunOnTheDataSet)
{
    // Template 2 is the valid default, 1 is valid but not the default, and 3 is invalid. The
    // kind-103 field maps include one invalid row, and one row belongs to another kind.
    exec({QStringLiteral("delete from sms_diy_template"), QStringLiteral("delete from sms_diy_fieldMAP"),
          QStringLiteral("insert into sms_diy_template(FItemID,FName,FBillType,FCONTENT,FDefault,FValid) values"
                         "(1,'a',103,'旧',0,1),(2,'b',102,'x',1,1),(3,'c',103,'y',0,0)"),
          QStringLiteral("insert into sms_diy_fieldMAP(FItemID,FBillType,FMAPName,FIndex,FValid) values"
                         "(1,103,'[单号]',2,1),(2,103,'[日期]',1,1),(3,103,'[停用]',0,0),(4,102,'[别的]',0,1)")});
    auto column = [&](const QString &sql, const QString &field) {
        QStringList out;
        const DataSet ds = rows(sql);
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.textAt(r, field);
        return out;
    };
    // Valid templates only, the default first; making another the default moves it.
    EXPECT_EQ(column(docsmssql::TemplatesSQL(), QStringLiteral("FItemID")), (QStringList{"2", "1"}));
    QString defaultId;
    // The id comes back through the out argument.
    SMS_GetDefaultTemplateID(defaultId);
    EXPECT_EQ(defaultId, QStringLiteral("2"));
    // After this, 1 is listed before 2.
    exec({docsmssql::DefaultTemplateBatch(QStringLiteral("1"))});
    EXPECT_EQ(column(docsmssql::TemplatesSQL(), QStringLiteral("FItemID")), (QStringList{"1", "2"}));
    // Without a default the first template is taken.
    exec({QStringLiteral("update sms_diy_template set FDefault=0"), QStringLiteral("update sms_diy_template set FItemID=4 where FItemID=1")});
    SMS_GetDefaultTemplateID(defaultId);
    EXPECT_EQ(defaultId, QStringLiteral("2"));
    // Restores id 1 and makes it the default again for the checks below.
    exec({QStringLiteral("update sms_diy_template set FItemID=1 where FItemID=4"), docsmssql::DefaultTemplateBatch(QStringLiteral("1"))});

    // Returns the template's FBillType.
    EXPECT_EQ(value(docsmssql::TemplateKindSQL(QStringLiteral("1"))), QStringLiteral("103"));
    // The update keeps the quote and the placeholder exactly as written.
    exec({docsmssql::ContentUpdateSQL(QStringLiteral("1"), QStringLiteral("王'五 [单号]"))});
    EXPECT_EQ(value(docsmssql::TemplateContentSQL(QStringLiteral("1"))), QStringLiteral("王'五 [单号]"));
    // Only valid maps of kind 103 come back, ordered by FIndex: [日期] (1) before [单号] (2).
    EXPECT_EQ(column(docsmssql::FieldMapSQL(QStringLiteral("103")), QStringLiteral("FMAPName")),
              (QStringList{"[日期]", "[单号]"}));
}
