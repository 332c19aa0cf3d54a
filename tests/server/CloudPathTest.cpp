// The whole client path against tavrin-cloud in the test process: sign-up, data-set creation,
// cloud login, data-set login, server list and adverts; transfers byte for byte; result sets,
// statements, batches and the master-data caches on a fresh copy of the test data set.
#include "support/CloudFixture.h"
#include "support/Wait.h"

#include "common/ui/DataServerCombo.h"
#include "server/CallPattern.h"
#include "server/Des.h"
#include "server/U_GETCTRLADDR_INTERFACE.h"
#include "server/WX_ServerMethodsClient.h"
#include "server/WritePress.h"
#include "server/uniComCtrlSrv.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <atomic>

using namespace tavrin;
using tavrin::test::CloudTest;

namespace {

// A file that is missing or cannot be opened reads as an empty array, so comparing it with
// expected non-empty bytes fails instead of throwing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the path joined from dir and name; the tests pass it straight to an upload call as the
// local source file.
QString writeTemp(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Each byte is drawn from 0..255, so the content includes NUL and high bytes, and the
// byte-for-byte comparisons cover values a text path could alter.
QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

// loginOnSetUp returns false here, because this test signs up, creates its data set and logs in
// itself.
class CloudPathSignUp : public CloudTest {
protected:
    bool loginOnSetUp() const override { return false; }
};

TEST_F(CloudPathSignUp, SignUpCreateLoginListAndAdverts)
{
    QComboBox combo;
    QString err;
    // Each combo item carries a TCombos: STR1 is the text shown in the combo, and STR2 is passed
    // to RegisterShop below as the chosen server.
    ASSERT_TRUE(CTRLSRV_GetDataServerList(&combo, err)) << err.toStdString();
    ASSERT_GT(combo.count(), 0);
    EXPECT_EQ(combo.currentIndex(), 0);
    const TCombos server = combo.currentData().value<TCombos>();
    EXPECT_FALSE(server.STR2.isEmpty());
    EXPECT_EQ(combo.currentText(), server.STR1);

    // The same DES-hex password is used for registration, database creation, cloud login and
    // data-set login, so each step must receive it in this encrypted form.
    const QString pwd = DesEncryptToHex("s3cret");
    const QString shop = "新店" + dataSetName();
    ASSERT_TRUE(CTRLSRV_RegisterShop("C" + dataSetName(), shop, "boss", server.STR2, "地址", "13800000000", "王",
                                     "new@example.com", pwd, "1.1", "PC", "123"));
    // A true return means only that the call completed. The verdict is in gRegSuccess and
    // gRegHint, and gRegDBHost, gRegDBPort and gRegDBName feed the database creation.
    ASSERT_TRUE(gRegSuccess) << gRegHint.toStdString();
    ASSERT_FALSE(gRegDBName.isEmpty());
    ASSERT_TRUE(DATASRV_CreateDatabase(gRegDBHost, gRegDBPort, gSqlDialect, gRegDBName, "boss", pwd, shop, "地址",
                                       "new@example.com"));

    // After cloud login, gDBName must match the name given at registration, and gDBHost, gDBPort
    // and gSqlDialect (1) address the data-set login that follows.
    ASSERT_TRUE(CTRLSRV_ShopLogin(shop, pwd, "1.1", "PC", "123", "boss", pwd));
    ASSERT_TRUE(gCSLoginSuccess) << gCSLoginHint.toStdString();
    EXPECT_EQ(gDBName, gRegDBName);
    EXPECT_EQ(gCSName, shop);
    EXPECT_EQ(gSqlDialect, 1);

    ASSERT_TRUE(DATASRV_UserLogin(gDBHost, gDBPort, gSqlDialect, gDBName, "boss", pwd, "PC", "127.0.0.1", gSpecialFlag));
    ASSERT_TRUE(gUserLoginSuccess) << gUserLoginHint.toStdString();
    EXPECT_EQ(gUserName, "boss");
    QString v;
    // Running "select 1+1" and getting "2" shows that the data-set session executes SQL after the
    // user login.
    ASSERT_TRUE(DATASRV_GetValue("select 1+1", v));
    EXPECT_EQ(v, "2");

    // A wrong cloud password: the call went through, the verdict is no.
    ASSERT_TRUE(CTRLSRV_ShopLogin(shop, DesEncryptToHex("wrong"), "1.1", "PC", "123", "", ""));
    EXPECT_FALSE(gCSLoginSuccess);
    EXPECT_FALSE(gCSLoginHint.isEmpty());
    ASSERT_TRUE(CTRLSRV_ShopLogin(shop, pwd, "1.1", "PC", "123", "boss", pwd));

    // The advert fetch reports completion through the callback, which sets an atomic flag that
    // TAVRIN_WAIT polls. Each picture is optional, but one that exists must be at least 512 bytes.
    std::atomic<bool> done{false};
    SNAP_ADVER_INFORMATEION([&] { done = true; });
    ASSERT_TRUE(TAVRIN_WAIT(done.load()));
    EXPECT_FALSE(gAdvValue1.get().isEmpty());
    for (int i = 1; i <= 3; ++i) {
        if (QFile::exists(advertPicturePath(i))) {
            EXPECT_GE(QFileInfo(advertPicturePath(i)).size(), 512);
        }
    }
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(CloudTest, TransfersComeBackByteForByte)
{
    QString hint;
    // The statements are separated by \r\n. Rows with id 9001 in the three tables give each upload
    // a record to attach to.
    ASSERT_TRUE(DATASRV_ExecBatch("insert into cq_show_template(FItemID,FName,FVALID) values(9001,'t',1)\r\n"
                                  "insert into cqproduct(FModelID,FCPName) values(9001,'p')\r\n"
                                  "insert into piperlink(FItemID,FEMName) values(9001,'e')",
                                  hint))
        << hint.toStdString();
    // The three uploads use 3000 bytes, 70000 bytes and the photo's first 600 bytes, so each
    // download is compared against its own content and length.
    const QByteArray tpl = randomBytes(3000);
    const QByteArray photo = randomBytes(70000);
    const QString src = exePath() + "src";
    QDir().mkpath(src);
    ASSERT_TRUE(DATASRV_UploadShowTemplate(writeTemp(src, "a.grf", tpl), "9001", "a.grf", hint)) << hint.toStdString();
    ASSERT_TRUE(DATASRV_UploadProductPhoto(writeTemp(src, "p.jpg", photo), "9001", "p.jpg", hint)) << hint.toStdString();
    ASSERT_TRUE(DATASRV_UploadEmployeePhoto(writeTemp(src, "e.jpg", photo.left(600)), "9001", "e.jpg", hint));
    // A missing local file fails the upload. Only the server's refusal of id 424242 is checked for
    // a message in hint.
    EXPECT_FALSE(DATASRV_UploadShowTemplate(src + "/missing.grf", "9001", "x", hint));
    // A record that does not exist: the server says no, with its message.
    EXPECT_FALSE(DATASRV_UploadShowTemplate(src + "/a.grf", "424242", "a.grf", hint));
    EXPECT_FALSE(hint.isEmpty());

    // The last argument is the force flag. With false, the first download still fetches because
    // nothing is cached yet, and the bytes land at showTemplatePath(id).
    ASSERT_TRUE(DATASRV_DownloadShowTemplate("select FName,FTemplate from cq_show_template where FItemID=9001", "9001",
                                             false));
    EXPECT_EQ(readAll(showTemplatePath("9001")), tpl);
    ASSERT_TRUE(DATASRV_DownloadProductPhoto("select FCPPHOTO from cqproduct where FModelID=9001", "9001", false));
    EXPECT_EQ(readAll(productPhotoPath("9001")), photo);
    ASSERT_TRUE(DATASRV_DownloadEmployeePhoto("select FEMPhoto from piperlink where FItemID=9001", "9001", false));
    EXPECT_EQ(readAll(employeePhotoPath("9001")), photo.left(600));
    // Cached and not forced: nothing fetched.
    EXPECT_FALSE(DATASRV_DownloadProductPhoto("select FCPPHOTO from cqproduct where FModelID=9001", "9001", false));
    // A read whose SQL fails is a failed call and writes nothing.
    EXPECT_FALSE(DATASRV_DownloadPrintTemplate("select FContent from no_such_table", "1", true));
    // Even when forced (true), a failing read creates no file at the print template path.
    EXPECT_FALSE(QFile::exists(printTemplatePath("1")));

    // Logo: stored and fetched; a picture under 512 bytes is removed again.
    const QByteArray logo = randomBytes(5000);
    // The 5000-byte logo comes back whole. The 100-byte one is stored, but downloading it deletes
    // the local picture; that download's return value is not what is checked.
    ASSERT_TRUE(DATASRV_UploadLogo(writeTemp(src, "logo.png", logo), "FRIGHTLOGO", hint)) << hint.toStdString();
    ASSERT_TRUE(DATASRV_DownloadLogo("FRIGHTLOGO"));
    EXPECT_EQ(readAll(logoPicturePath()), logo);
    ASSERT_TRUE(DATASRV_UploadLogo(writeTemp(src, "small.png", QByteArray(100, 'x')), "FRIGHTLOGO", hint));
    DATASRV_DownloadLogo("FRIGHTLOGO");
    EXPECT_FALSE(QFile::exists(logoPicturePath()));
}

TEST_F(CloudTest, StatementsResultSetsAndBatches)
{
    QString hint;
    ASSERT_TRUE(DATASRV_ExecSQL("create table if not exists t_probe(a integer, b text, c numeric)", hint)) << hint.toStdString();
    // A batch is all or nothing.
    EXPECT_FALSE(DATASRV_ExecBatch("insert into t_probe values(1,'x',1.5)\r\ninsert into no_table values(1)", hint));
    EXPECT_FALSE(hint.isEmpty());
    // n starts at -1 so that a call which leaves it untouched cannot pass as zero rows.
    int n = -1;
    ASSERT_TRUE(DATASRV_GetRecordCount("select * from t_probe", n));
    EXPECT_EQ(n, 0);
    ASSERT_TRUE(DATASRV_ExecBatch("insert into t_probe values(1,'x',1.5)\r\ninsert into t_probe values(2,'y',NULL)", hint));
    ASSERT_TRUE(DATASRV_GetRecordCount("select * from t_probe", n));
    EXPECT_EQ(n, 2);

    DataSet first;
    ASSERT_TRUE(DATASRV_OpenDataSet("select a,b,c from t_probe order by a", first));
    ASSERT_EQ(first.recordCount(), 2);
    // The field is found as "B" although the column is b, because names are matched without regard
    // to case.
    EXPECT_EQ(first.text("B"), "x");
    EXPECT_EQ(first.asFloat("c"), 1.5);
    // A second read into the same dataset replaces its rows and fields.
    ASSERT_TRUE(DATASRV_OpenDataSet("select b from t_probe where a=2", first));
    EXPECT_EQ(first.recordCount(), 1);
    EXPECT_EQ(first.text("b"), "y");
    EXPECT_FALSE(first.hasField("a"));
    // No rows: true, an empty open dataset.
    DataSet second;
    ASSERT_TRUE(DATASRV_OpenDataSet("select a from t_probe where a=99", second));
    EXPECT_TRUE(second.isEmpty());
    EXPECT_TRUE(second.eof());
    // A failing read is a failed call, not "no rows".
    QString v = "x";
    EXPECT_FALSE(DATASRV_GetValue("select nope from t_probe", v));
    EXPECT_EQ(v, "");
    // The chart read hands back a pointer to frmData's DS_CDS_GETCHART rather than a new dataset.
    DataSet *chart = nullptr;
    ASSERT_TRUE(DATASRV_OpenChartDataSet("select count(*) as N from t_probe", chart));
    EXPECT_EQ(chart, &frmData->DS_CDS_GETCHART);
    EXPECT_EQ(chart->asInt("N"), 2);
    // The backup is named after this data set with "(bk)" added, and cloud() confirms it exists. A
    // name of only spaces is refused.
    ASSERT_TRUE(DATASRV_BackupUserData(dataSetName() + "(bk)"));
    EXPECT_TRUE(cloud().dataSetExists(dataSetName() + "(bk)"));
    EXPECT_FALSE(DATASRV_BackupUserData("  "));
}

// A keyed batch's outcome is what asking after its key gives: a batch the database refused gives
// its reason (not "it never came"), and a batch whose reads fail after it ran is reported written,
// without rows, and stored once.
TEST_F(CloudTest, AKeyedBatchAnswersItsOutcomeWhateverFollows)
{
    // Worked count: case 1's batch is refused whole, so row 1 is not kept, and only case 3 writes
    // row 7. Resending under the same key runs nothing again, so the table ends with exactly 1
    // row.
    QString hint;
    ASSERT_TRUE(DATASRV_ExecSQL("create table if not exists t_probe(a integer primary key, b text)", hint)) << hint.toStdString();
    const QStringList failingRead{QStringLiteral("select nope from t_probe")};
    struct Case {
        const char *name;
        QString batch;
        QStringList reads;
        bool written;
    } cases[] = {
        {"refused, alone", QStringLiteral("insert into t_probe values(1,'a')\r\ninsert into no_table values(1)"), {}, false},
        {"refused, reads fail", QStringLiteral("insert into no_table values(1)"), failingRead, false},
        {"written, reads fail", QStringLiteral("insert into t_probe values(7,'z')"), failingRead, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WritePress press;
        // Sent with an empty key, the answer carries a.key, which the ask-after and the resend
        // below use.
        const KeyedBatchAnswer a = DATASRV_ExecKeyedBatch(c.batch, QString(), c.reads);
        EXPECT_EQ(a.written, c.written) << a.hint.toStdString();
        EXPECT_FALSE(a.unknown);
        EXPECT_TRUE(a.rows.isEmpty());
        // The hint is empty exactly when the batch was written: a refusal always carries its
        // reason.
        EXPECT_EQ(a.hint.isEmpty(), c.written) << a.hint.toStdString();
        QString asked;
        // The ask-after must give a known outcome equal to written, and must give the same hint
        // the first answer carried.
        EXPECT_EQ(DATASRV_AskAfterWrite(a.key, asked), std::optional<bool>(c.written));
        EXPECT_EQ(asked, a.hint);
        // Sent again under its key, the same answer; nothing runs twice.
        const KeyedBatchAnswer again = DATASRV_ExecKeyedBatch(c.batch, a.key, c.reads);
        EXPECT_EQ(again.written, c.written);
        EXPECT_EQ(again.hint, a.hint);
    }
    int n = -1;
    ASSERT_TRUE(DATASRV_GetRecordCount("select * from t_probe", n));
    EXPECT_EQ(n, 1);
}

TEST_F(CloudTest, CachesLoadUnlessSwitchedOff)
{
    // gProductCache is pointed at a local placeholder first, so the check below shows the load
    // replaced it with frmData's DS_CDS_MODEL_NOUSE.
    DataSet placeholder;
    gProductCache = &placeholder;
    gSysParas.set(SysPara::DOWNLOADZILIAO, "1");
    DATASRV_LoadProductCache();
    ASSERT_EQ(gProductCache, &frmData->DS_CDS_MODEL_NOUSE);
    EXPECT_TRUE(gProductCache->isActive());
    // The loaded product cache must carry the FCPNAME_QUANPIN column.
    EXPECT_TRUE(gProductCache->hasField("FCPNAME_QUANPIN"));
    // Each remaining loader is called once; afterwards each global cache pointer must be set and
    // its dataset active.
    for (auto load : {DATASRV_LoadProductClassCache, DATASRV_LoadCSCache, DATASRV_LoadCSClassCache,
                      DATASRV_LoadEmployeeCache, DATASRV_LoadEmployeeClassCache})
        load();
    for (DataSet *c : {gProductClassCache, gCSCache, gCSClassCache, gEmployeeCache, gEmployeeClassCache}) {
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isActive());
    }
    // With DOWNLOADZILIAO at "0", loading leaves the product cache inactive.
    gSysParas.set(SysPara::DOWNLOADZILIAO, "0");
    DATASRV_LoadProductCache();
    EXPECT_FALSE(gProductCache->isActive());
}

} // namespace

namespace {

using tavrin::test::CloudTest;

// The WeChat and address servers are called by their users through the per-call pattern.
TEST_F(CloudTest, WeChatTokenAndControlAddressThroughTheirProxies)
{
    QString err;
    // The cloud gets customer id 555001 with its token, interval and service. The data set's
    // CUSTOMERID is set to the same id, so the request for 555001 comes from the shop that owns
    // it.
    ASSERT_TRUE(cloud().setWeChatAccount("555001", "TOKEN-XYZ", 7200000, "gh_service", dataSetName(), &err))
        << err.toStdString();
    ASSERT_TRUE(DATASRV_ExecSQL("update pisysparameter set fparameter='555001' where fname='CUSTOMERID'", err))
        << err.toStdString();
    QString token, service, u1, u2;
    int interval = 0, u3 = 0;
    bool ok = false;
    // runCall takes the TfrmData connection member and a lambda that receives the proxy.
    // Outcome::Ok means the call went through, and the method's own result is kept in ok.
    ASSERT_EQ(runCall<TQZ_ServerMethodsClient>(&TfrmData::WX_SQLCONN,
                                               [&](TQZ_ServerMethodsClient &p) {
                                                   ok = p.WX_GET_SERVER_ACCESS_TOKEN_20160708(
                                                       "555001", "2026-12-13", token, interval, service, u1, u2, u3);
                                               }),
              Outcome::Ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(token, "TOKEN-XYZ");
    EXPECT_EQ(interval, 7200000);
    EXPECT_EQ(service, "gh_service");
    // A session the servers no longer know is renewed through the data server once; another
    // shop's customer id is refused for good.
    gDataSessionToken = QStringLiteral("expired.session");
    token.clear();
    ASSERT_EQ(runCall<TQZ_ServerMethodsClient>(&TfrmData::WX_SQLCONN,
                                               [&](TQZ_ServerMethodsClient &p) {
                                                   ok = p.WX_GET_SERVER_ACCESS_TOKEN_20160708(
                                                       "555001", "2026-12-13", token, interval, service, u1, u2, u3);
                                               }),
              Outcome::Ok);
    EXPECT_EQ(token, "TOKEN-XYZ");
    EXPECT_NE(gDataSessionToken.get(), QStringLiteral("expired.session"));
    // Customer 555002 belongs to no shop here, so the outcome is CallFailed rather than Ok with a
    // false result.
    EXPECT_EQ(runCall<TQZ_ServerMethodsClient>(&TfrmData::WX_SQLCONN,
                                               [&](TQZ_ServerMethodsClient &p) {
                                                   p.WX_GET_SERVER_ACCESS_TOKEN_20160708("555002", "2026-12-13", token,
                                                                                         interval, service, u1, u2, u3);
                                               }),
              Outcome::CallFailed);
    // openId starts as "x" so that the empty result is seen to overwrite it.
    QString openId = "x";
    ASSERT_EQ(runCall<TQZ_ServerMethodsClient>(
                  &TfrmData::WX_SQLCONN, [&](TQZ_ServerMethodsClient &p) { ok = p.WX_GET_LASTEST_OPENID("gh_service", openId); }),
              Outcome::Ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(openId, "");

    QString ip, port, ping;
    ASSERT_EQ(runCall<TUSERVER_ServerMethodsClient>(
                  &TfrmData::HZ_GETCTRLADDRESS,
                  [&](TUSERVER_ServerMethodsClient &p) { p.ZELMOR_GET_CTRL_SERVER("CLIENT", ip, port, ping); }),
              Outcome::Ok);
    // The control server's ip and port come back DES-hex-encrypted; the decrypted port must equal
    // the fixture's control port.
    EXPECT_EQ(DesDecryptFromHex(port), QString::number(ports().control));
    EXPECT_FALSE(DesDecryptFromHex(ip).isEmpty());
    EXPECT_FALSE(ping.isEmpty());
}

} // namespace
