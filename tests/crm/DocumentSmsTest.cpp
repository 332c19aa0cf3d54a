// Document SMS against the data set: send records of the gateway outcomes, the per-document
// count, the default template, and the marker filling of document templates.
#include "MessagingFixture.h"

#include "common/SmsGateway.h"
#include "common/SqlText.h"
#include "common/uniMarkerFill.h"
#include "server/uniType.h"

#include <QDate>
#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;
using namespace tavrin::test;

namespace {

// Adds a fake SMS gateway to the messaging fixture. If the gateway cannot be put in use, the
// ASSERT in SetUp ends the test before its body runs.
class DocumentSmsTest : public MessagingTest {
protected:
    void SetUp() override
    {
        MessagingTest::SetUp();
        ASSERT_TRUE(useSmsGateway(gateway));
    }
    FakeSmsGateway gateway;
};

} // namespace

TEST_F(DocumentSmsTest, GatewayOutcomesAreReportedAndRecorded)
{
    const QString text = QStringLiteral("【小店】王'五您好\r\n单据XS-0007已发货");
    const SmsSendReport sent = SMS_SendAndRecord(SMS_SessionAccount(), QStringLiteral("13800000001"), text,
                                                 QStringLiteral("XS-0007"), QStringLiteral("模板发送-单据"));
    // The gateway's starting outcome counts as Sent, and the send is recorded.
    EXPECT_EQ(sent.outcome, SmsOutcome::Sent);
    EXPECT_TRUE(sent.recorded);

    // The fake reads its outcome under the mutex when it answers, so this change applies to the
    // next send.
    gateway.setSendOutcome(QStringLiteral("Success"), QStringLiteral("内容含敏感词"));
    const SmsSendReport refused = SMS_SendAndRecord(SMS_SessionAccount(), QStringLiteral("13800000001"),
                                                    QStringLiteral("x"), QStringLiteral("XS-0007"),
                                                    QStringLiteral("模板发送-单据"));
    EXPECT_EQ(refused.outcome, SmsOutcome::Refused);   // "Success" without "ok" is a failure
    EXPECT_EQ(refused.message, QStringLiteral("内容含敏感词"));
    EXPECT_TRUE(refused.recorded);

    // The gateway address now points at a port with nothing listening, so the send is Unreachable
    // and no record is written, which leaves two log rows.
    setConfig(QStringLiteral("SMSGATEWAY"), QStringLiteral("http://") + closedHostPort());
    const SmsSendReport lost = SMS_SendAndRecord(SMS_SessionAccount(), QStringLiteral("13800000001"),
                                                 QStringLiteral("y"), QStringLiteral("XS-0007"),
                                                 QStringLiteral("模板发送-单据"));
    EXPECT_EQ(lost.outcome, SmsOutcome::Unreachable);
    EXPECT_FALSE(lost.recorded);

    // Rows are ordered by FItemID, so row 0 is the first send and row 1 the refused one.
    const DataSet log = rows(QStringLiteral(
        "select FSendTime,FSendDate,FSendPhone,FSendContent,FSendResult,FJINGSHOU,FBILLNO,FMEMO from SMS_SendDuanxin "
        "order by FItemID"));
    ASSERT_EQ(log.recordCount(), 2);
    EXPECT_EQ(log.textAt(0, "FSendContent"), text);
    EXPECT_EQ(log.textAt(0, "FSendResult"), QStringLiteral("短信提交成功"));
    EXPECT_EQ(log.textAt(0, "FSendPhone"), QStringLiteral("13800000001"));
    EXPECT_EQ(log.textAt(0, "FJINGSHOU"), gUserName);
    EXPECT_FALSE(gUserName.isEmpty());
    EXPECT_EQ(log.textAt(0, "FBILLNO"), QStringLiteral("XS-0007"));
    EXPECT_EQ(log.textAt(0, "FMEMO"), QStringLiteral("模板发送-单据"));
    EXPECT_EQ(log.textAt(0, "FSendDate"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // The send time starts with the send date and a space.
    EXPECT_TRUE(log.textAt(0, "FSendTime").startsWith(log.textAt(0, "FSendDate") + QLatin1Char(' ')));
    EXPECT_EQ(log.textAt(1, "FSendResult"), QStringLiteral("发送失败：内容含敏感词"));

    // The count includes the refused send because it was recorded, so XS-0007 gives 2.
    EXPECT_EQ(SMS_GetBillSendCount(QStringLiteral("XS-0007")), 2);
    EXPECT_EQ(SMS_GetBillSendCount(QStringLiteral("XS-0008")), 0);
    // A bill number full of quotes matches no rows, so it is compared as a value and not run as
    // SQL.
    EXPECT_EQ(SMS_GetBillSendCount(QStringLiteral("x' or '1'='1")), 0);
}

TEST_F(DocumentSmsTest, DefaultTemplateFallsBackToTheLowestIdThenZero)
{
    // The steps run in order on the same table, each changing what the previous step left.
    struct Step {
        const char *name;
        QStringList sql;
        const char *id;
    };
    const Step steps[] = {
        {"seeded default", {}, "1"},
        {"another default", {"update sms_diy_template set FDefault=0", "update sms_diy_template set FDefault=1 where FItemID=3"}, "3"},
        {"no default: lowest id, valid or not", {"update sms_diy_template set FDefault=0", "update sms_diy_template set FValid=null where FItemID=1"}, "1"},
        {"no template at all", {"delete from sms_diy_template"}, "0"},
    };
    for (const Step &s : steps) {
        if (!s.sql.isEmpty())
            exec(s.sql);
        // The "stale" value shows the call always writes its output, "0" included, when it finds
        // no template.
        QString id = QStringLiteral("stale");
        SMS_GetDefaultTemplateID(id);
        EXPECT_EQ(id, QString::fromUtf8(s.id)) << s.name;
    }
}

TEST_F(DocumentSmsTest, TemplatesAreFilledFromTheDocument)
{
    insertDeliveryNote();
    // Adds templates that cannot be filled: one with blank text, one for a document kind with no
    // marker rules, and one naming a view that does not exist.
    exec({QStringLiteral("insert into sms_diy_template(FItemID,FName,FBillType,FTableName,FCONTENT,FDefault,FValid) "
                         "values(10,'空模板',103,'V_STOCKBILL','  ',0,1)"),
          QStringLiteral("insert into sms_diy_template(FItemID,FName,FBillType,FTableName,FCONTENT,FDefault,FValid) "
                         "values(11,'无规则',150,'V_STOCKBILL','单据[#单据编号#]',0,1)"),
          QStringLiteral("insert into sms_diy_template(FItemID,FName,FBillType,FTableName,FCONTENT,FDefault,FValid) "
                         "values(12,'坏视图',103,'V_NO_SUCH_VIEW','单据[#单据编号#]',0,1)")});
    // The customer name keeps its quote, double quote and CRLF unescaped in the filled text.
    const QString full = QStringLiteral("王\"五'店\r\n二部您好：您的发货单XS-0007已于2026-12-01发出，共3.5件，金额0.3元，目前欠款12.5元。");
    // Without a usable customer id, only the debt marker is left empty.
    const QString noCustomer = QStringLiteral("王\"五'店\r\n二部您好：您的发货单XS-0007已于2026-12-01发出，共3.5件，金额0.3元，目前欠款元。");
    // When the document has no rows its markers are empty, but the customer's debt is still filled
    // in.
    const QString noDocument = QStringLiteral("您好：您的发货单已于发出，共件，金额元，目前欠款12.5元。");
    struct Case {
        const char *name;
        QString templateId, csid, where, expected;
    };
    // Every template that cannot be filled, or whose id is not a number, leaves the content empty,
    // replacing "stale".
    const Case cases[] = {
        {"delivery note", "1", "5", " FInterID=7", full},
        {"no customer id", "1", "", " FInterID=7", noCustomer},
        {"customer id that is not a number", "1", "5 or 1=1", " FInterID=7", noCustomer},
        {"document without rows", "1", "5", " FInterID=999", noDocument},
        {"missing template", "99", "5", " FInterID=7", ""},
        {"template id that is not a number", "1;delete from picuslink", "5", " FInterID=7", ""},
        {"template without text", "10", "5", " FInterID=7", ""},
        {"kind without rules", "11", "5", " FInterID=7", ""},
        {"view that fails", "12", "5", " FInterID=7", ""},
    };
    for (const Case &c : cases) {
        QString content = QStringLiteral("stale");
        SMS_BuildDiyContent(c.templateId, QStringLiteral("7"), c.csid, c.where, content);
        EXPECT_EQ(content, c.expected) << c.name;
    }
    // picuslink still has its single row, so the template id "1;delete from picuslink" was not run
    // as SQL.
    EXPECT_EQ(value(QStringLiteral("select count(*) from picuslink")), QStringLiteral("1"));
}
