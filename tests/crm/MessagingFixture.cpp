/*
 * Each messaging test gets the temporary data folder before the cloud setup, and teardown waits
 * for WeChat notices and token fetches. The SQL helpers join statements with CR LF and send them
 * through the data server in one batch while a FixtureCalls object is alive. The delivery-note
 * fixture adds a customer whose name holds both quote kinds and a line break, a note with two
 * lines, and a product. Together these exercise text quoting and amount rounding.
 */
#include "MessagingFixture.h"
#include "support/FixtureCalls.h"

#include "common/SqlText.h"
#include "common/uniWXNotice.h"
#include "common/uniWXToken.h"
#include "sales/uniSaleBill.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QCoreApplication>

namespace tavrin::test {

void MessagingTest::SetUp()
{
    // This runs before CloudTest::SetUp, so whatever that setup reads or writes uses the temporary
    // folder.
    useTemporaryDataFolder();
    CloudTest::SetUp();
}

void MessagingTest::TearDown()
{
    // Nothing started by a test may outlive its data module.
    EXPECT_TRUE(WX_WaitForNotices(20000));
    // Both waits run even if the first fails, because EXPECT does not abort; each waits up to
    // 20000 ms.
    EXPECT_TRUE(WX_WaitForTokenFetch(20000));
    CloudTest::TearDown();
}

bool MessagingTest::useSmsGateway(FakeSmsGateway &gateway)
{
    // When the fake gateway fails to start, nothing in the settings is changed.
    if (!gateway.start())
        return false;
    gateway.setAccount(QStringLiteral("U1"), QStringLiteral("acct"), QStringLiteral("secret"));
    setConfig(QStringLiteral("SMSGATEWAY"), gateway.url());
    // These are the same three values given to the fake gateway's account, so the session's sends
    // match it.
    gSysParas.set(SysPara::SMS_PRODUCTID, QStringLiteral("U1"));
    gSysParas.set(SysPara::SMS_ACCOUNT, QStringLiteral("acct"));
    gSysParas.set(SysPara::SMS_PASSWORD, QStringLiteral("secret"));
    // Stored as well: the settings window shows what is stored.
    return storeParameters({{QStringLiteral("短信产品ID"), QStringLiteral("U1")},
                            {QStringLiteral("短信平台账号"), QStringLiteral("acct")},
                            {QStringLiteral("短信平台密码"), QStringLiteral("secret")}});
}

bool MessagingTest::storeParameters(const QList<QPair<QString, QString>> &values)
{
    QStringList lines;
    // The code builds one UPDATE for each pair and quotes both the value and the name with
    // SqlQuote.
    for (const auto &[key, value] : values)
        lines << QStringLiteral("update pisysparameter set fparameter=") + SqlQuote(value) + QStringLiteral(" where fname=")
                     + SqlQuote(key);
    QString hint;
    const test::FixtureCalls own;
    return DATASRV_ExecBatch(lines.join(QStringLiteral("\r\n")), hint);
}

void MessagingTest::exec(const QStringList &statements)
{
    const ::tavrin::test::FixtureCalls own;
    QString hint;
    // An ASSERT inside a void helper returns only from this helper, so the calling test keeps
    // running unless it checks for fatal failures.
    ASSERT_TRUE(DATASRV_ExecBatch(statements.join(QStringLiteral("\r\n")), hint)) << hint.toStdString();
}

DataSet MessagingTest::rows(const QString &sql)
{
    const ::tavrin::test::FixtureCalls own;
    DataSet ds;
    // If the query fails, the test is marked failed and the default-constructed DataSet is still
    // returned.
    EXPECT_TRUE(DATASRV_OpenDataSet(sql, ds)) << sql.toStdString();
    return ds;
}

QString MessagingTest::value(const QString &sql)
{
    const ::tavrin::test::FixtureCalls own;
    QString v;
    EXPECT_TRUE(DATASRV_GetValue(sql, v)) << sql.toStdString();
    return v;
}

QString MessagingTest::customerName()
{
    // The double quote, single quote and CR LF test quoting in SQL, in the SMS text and in the
    // display.
    return QStringLiteral("王\"五'店\r\n二部");
}

QString MessagingTest::noteMemo()
{
    return QStringLiteral("请\"尽快\"送到\n后门");
}

void MessagingTest::insertDeliveryNote(const QString &status)
{
    // The second line is worth 0.2 and the first is 1.5 × 0.0666666666666667 ≈ 0.1, so the note
    // totals 0.3 for 3.5 pieces. A careless float sum would give 0.30000000000000004.
    exec({QStringLiteral("insert into picuslink(FItemID,FCSName,FCSType,FCQIANKUAN,FHide) values(5,") + SqlQuote(customerName())
              + QStringLiteral(",'客户',12.5,0)"),
          QStringLiteral("insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FZhidan,FBillStatus,FSHFLAG,"
                         "FTITLEZHEKOULV,FTITLEZHEHOUAMOUNT,FMemo) values(7,103,'XS-0007','2026-12-01',5,'老板',")
              + SqlQuote(status) + QStringLiteral(",'未打印',100,0.3,") + SqlQuote(noteMemo()) + QStringLiteral(")"),
          QStringLiteral("insert into cqproduct(FModelID,FCPName) values(70,'通知商品')"),
          QStringLiteral("insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT) "
                         "values(7,1,70,1.5,0.0666666666666667,0.1,0)"),
          QStringLiteral("insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT) "
                         "values(7,2,70,2,0.1,0.2,0)")});
}

void MessagingTest::auditNoteInWindow()
{
    TfrmSaleBill note;
    note.l_InterID = QStringLiteral("7");
    note.show();
    QCoreApplication::processEvents();
    // The messages are cleared after show(), so lastText() reflects only the audit's message.
    ui.clear();
    note.spaudit->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("本单已被成功审核。"));
    // This is an ASSERT, so the test stops if the notices the audit sends do not finish within
    // 20000 ms.
    ASSERT_TRUE(WX_WaitForNotices(20000));
}

} // namespace tavrin::test
