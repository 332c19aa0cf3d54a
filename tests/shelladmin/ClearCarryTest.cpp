// Data clearing and the year-end carry-over against a data set with documents.
#include "AdminFixture.h"

#include "common/Settings.h"
#include "common/ui/WaitingWrite.h"
#include "server/Des.h"
#include "server/SessionRenewal.h"
#include "shell/SessionRenewalPrompt.h"
#include "shell/uniClearData.h"
#include "shell/uniJIEZHUAN.h"
#include "support/OtherComputer.h"
#include "support/ReLoginScript.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include <functional>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class ClearDataTest : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        addDocuments();
    }
    // Runs the clearing with the keep box as given and waits for the compaction.
    void clear(bool keep)
    {
        TfrmClearData w;
        w.show();
        processEvents();
        w.cbbaoliujichu->setChecked(keep);
        w.sbQINGCHUClick();
        EXPECT_EQ(ui.lastText(), "请先阅读清空帐套数据注意事项！");
        w.cbimknown->setChecked(true);
        ui.answer(ui::Yes);
        w.sbQINGCHUClick();
        EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
        EXPECT_TRUE(ui.texts().contains("成功清空帐套数据。请关闭软件重新登录。"));
        EXPECT_TRUE(w.compacting());
        w.sbQINGCHUClick();   // a second click while the compaction runs starts nothing
        EXPECT_TRUE(TAVRIN_WAIT(!w.compacting()));
        EXPECT_EQ(ui.texts().count("成功清空帐套数据。请关闭软件重新登录。"), 1);
    }
    int rows(const char *table) { return count(QStringLiteral("select * from ") + QString::fromLatin1(table)); }
    // Presses the carry-over with its notes read and confirmed (before runs just before the
    // press); its outcome once it has finished.
    int carryOver(const std::function<void()> &before = {})
    {
        TfrmJIEZHUAN w;
        w.show();
        processEvents();
        w.cbimknown->setChecked(true);
        ui.answer(ui::Yes);
        int outcome = -1;
        QObject::connect(&w, &TfrmJIEZHUAN::carryOverFinished, [&](int o) { outcome = o; });
        if (before)
            before();
        w.sbJIEZHUANClick();
        EXPECT_TRUE(TAVRIN_WAIT(outcome >= 0));
        m_lastBackup = w.lastBackupName();
        return outcome;
    }
    QString m_lastBackup;
};

} // namespace

TEST_F(ClearDataTest, KeepingMasterDataZeroesItsFiguresAndEmptiesTheBusiness)
{
    clear(true);
    for (const char *t : {"cqStockBill", "cqStockBillEntry", "cqOrderBill", "cqOrderBillEntry", "cqsaleshoukuan", "piperfinance",
                          "piCSJIFEN", "cqPRICE", "piOperation", "R_CHART_TEMP"})
        EXPECT_EQ(rows(t), 0) << t;
    EXPECT_EQ(rows("cqproduct"), 2);
    EXPECT_EQ(rows("picuslink"), 2);
    EXPECT_EQ(rows("piperlink"), 1);
    EXPECT_EQ(rows("cqproductclass"), 2);
    EXPECT_EQ(value("select sum(FStockQty)+sum(FINIStockQty) from cqproduct"), "0");
    EXPECT_EQ(value("select sum(FCQIANKUAN)+sum(FCINIQIANKUAN)+sum(FSQIANKUAN)+sum(FSINIQIANKUAN)+sum(FCSJIFEN) from picuslink"),
              "0");
    EXPECT_EQ(value("select FBalance+FINIBalance from cqcwaccount where FItemID=1"), "0");
    EXPECT_EQ(rows("cq_user"), 1);
    EXPECT_GT(rows("cq_ModulePermission"), 0);
    EXPECT_GT(rows("pisysparameter"), 0);
}

TEST_F(ClearDataTest, WithoutKeepingOnlyTheRootClassesStay)
{
    clear(false);
    for (const char *t : {"cqproduct", "picuslink", "piperlink", "cqStockBill"})
        EXPECT_EQ(rows(t), 0) << t;
    for (const char *t : {"cqproductclass", "picuslinkclass", "piperlinkclass"})
        EXPECT_EQ(value(QStringLiteral("select group_concat(FClassID) from ") + QString::fromLatin1(t)), "1") << t;
}

TEST_F(ClearDataTest, FailedBatchSendsNoCompaction)
{
    TfrmClearData w;
    w.show();
    processEvents();
    w.cbimknown->setChecked(true);
    breakSession();
    ui.answer(ui::Yes);
    w.sbQINGCHUClick();
    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
    EXPECT_FALSE(w.compacting());
    EXPECT_FALSE(ui.texts().contains("成功清空帐套数据。请关闭软件重新登录。"));
    EXPECT_TRUE(w.sbQINGCHU->isEnabled());
}

// The data is cleared with the disk at its reserve; the compaction that follows gives the room
// back, so it goes on however full the disk is (a shop always compacts its way back to writing).
TEST_F(ClearDataTest, ClearingAtTheReserveStillCompacts)
{
    StoreLimitsScope nearlyFull({.diskAtReserve = true});
    clear(true);
    EXPECT_EQ(rows("cqStockBill"), 0);
    EXPECT_FALSE(ui.texts().join('|').contains("服务器磁盘空间不足")) << ui.texts().join('|').toStdString();
    EXPECT_TRUE(ui.texts().contains("成功清空帐套数据。请关闭软件重新登录。"));
}

TEST_F(ClearDataTest, SixthDoubleClickResetsTheInitialParameters)
{
    ASSERT_TRUE(exec("update pisysparameter set fparameter='1' where fname in('微信总开关','下载资料到本地')\r\n"
                     "update pisysparameter set fparameter='acc' where fname='短信平台账号'"));
    WriteSetting("CTRLSERVER", "CSNAME", "SHOP");
    QFile tpl(exePath() + "showtemplate/1.grf");
    ASSERT_TRUE(tpl.open(QIODevice::WriteOnly));
    tpl.write("x");
    tpl.close();
    gSysParas.WX_SWITCH = "1";
    gSysParas.set(SysPara::DOWNLOADZILIAO, "1");

    TfrmClearData w;
    w.show();
    processEvents();
    for (int i = 0; i < 5; ++i)
        w.lclearDblClick();
    EXPECT_EQ(ui.count(), 0);
    ui.answer(ui::No);
    w.lclearDblClick();
    EXPECT_EQ(ui.lastText(), "确认要重置系统初始参数吗？");
    EXPECT_EQ(ReadSetting("CTRLSERVER", "CSNAME"), "SHOP");
    ui.answer(ui::Yes);
    w.lclearDblClick();   // the count goes on: asks again
    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
    EXPECT_EQ(ui.lastText(), "成功重置【系统初始参数】");
    EXPECT_EQ(w.l_Count, 0);
    EXPECT_EQ(ReadSetting("CTRLSERVER", "CSNAME", "missing"), "");
    EXPECT_EQ(ReadSetting("DATASERVER", "DATAUSERNAME"), "老板");
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='微信总开关'"), "0");
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='短信平台账号'"), "");
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='操作日志保留天数'"), "30");
    EXPECT_EQ(gSysParas.WX_SWITCH.get(), "0");
    EXPECT_EQ(gSysParas.DOWNLOADZILIAO().text(), "0");
    EXPECT_FALSE(QFile::exists(exePath() + "showtemplate/1.grf"));
}

// ---- Carry-over -----------------------------------------------------------------------------

TEST_F(ClearDataTest, CarryOverBacksUpThenTurnsBalancesIntoOpenings)
{
    TfrmJIEZHUAN w;
    w.show();
    processEvents();
    w.sbJIEZHUANClick();
    EXPECT_EQ(ui.lastText(), "请先阅读帐套结转注意事项！");
    w.cbimknown->setChecked(true);
    ui.answer(ui::Yes);
    int outcome = -1;
    QObject::connect(&w, &TfrmJIEZHUAN::carryOverFinished, [&](int o) { outcome = o; });
    w.sbJIEZHUANClick();
    EXPECT_TRUE(w.running());
    w.sbJIEZHUANClick();   // a second click while it runs starts nothing
    ASSERT_TRUE(TAVRIN_WAIT(outcome >= 0));
    EXPECT_EQ(outcome, 2);
    EXPECT_EQ(ui.lastText(), "帐套数据结转成功，请退出软件重新登录。");

    // Balances became openings; documents and logs are gone; points, prices and master data stay.
    EXPECT_EQ(value("select FCINIQIANKUAN||'|'||FSINIQIANKUAN from picuslink where FItemID=1"), "300|0");
    EXPECT_EQ(value("select FSINIQIANKUAN from picuslink where FItemID=2"), "250");
    EXPECT_EQ(value("select FINISTOCKQTY from cqproduct where FModelID=1"), "40");
    EXPECT_EQ(value("select FINIBalance from cqcwaccount where FItemID=1"), "880");
    for (const char *t : {"cqStockBill", "cqStockBillEntry", "cqOrderBill", "cqOrderBillEntry", "cqsaleshoukuan", "piperfinance",
                          "piOperation"})
        EXPECT_EQ(rows(t), 0) << t;
    EXPECT_EQ(rows("piCSJIFEN"), 1);
    EXPECT_EQ(rows("cqPRICE"), 1);
    EXPECT_EQ(rows("R_CHART_TEMP"), 1);

    // The backup data set opens and holds the old documents.
    const QString backup = w.lastBackupName();
    ASSERT_TRUE(backup.startsWith(dataSetName() + "("));
    ASSERT_TRUE(backup.endsWith("-结转备份)"));
    EXPECT_EQ(backup.size(), dataSetName().size() + 1 + 14 + 6);
    EXPECT_TRUE(cloud().dataSetExists(backup));
    gDBName = backup;
    ASSERT_TRUE(loginSuperUser());
    EXPECT_EQ(rows("cqStockBill"), 2);
    EXPECT_EQ(value("select FCINIQIANKUAN from picuslink where FItemID=1"), "100");
}

TEST_F(ClearDataTest, FailedBackupChangesNothing)
{
    const QString real = gDBName;
    EXPECT_EQ(carryOver([&] { breakSession(); }), 0);
    EXPECT_EQ(ui.lastText(), "暂时不可以结转！请稍后再试试！");
    gDBName = real;
    EXPECT_EQ(rows("cqStockBill"), 2);
    EXPECT_EQ(value("select FCINIQIANKUAN from picuslink where FItemID=1"), "100");
}

// A shop at its space quota cannot back up: the carry-over stops before it clears anything, and
// its box gives the server's reason on a line below its own text.
TEST_F(ClearDataTest, CarryOverAtTheShopsQuotaShowsTheServersReason)
{
    StoreLimitsScope quota({.shopBytes = 1 << 20});   // less than the data set takes already
    EXPECT_EQ(carryOver(), 0);
    const QString text = ui.lastText();
    EXPECT_TRUE(text.startsWith("暂时不可以结转！请稍后再试试！\n本店数据")) << text.toStdString();
    EXPECT_TRUE(text.contains("不能备份")) << text.toStdString();
    EXPECT_FALSE(text.contains("at its quota")) << "the English gloss is for the log";
    EXPECT_EQ(ui.last().icon, ui::Icon::Warning);
    EXPECT_FALSE(cloud().dataSetExists(m_lastBackup));
    EXPECT_EQ(rows("cqStockBill"), 2);
}

TEST(CarryOverNames, BackupNameHasTheSecondItStarted)
{
    EXPECT_EQ(TfrmJIEZHUAN::BackupName("shop", "20261213093000"), "shop(20261213093000-结转备份)");
}

// The carry-over meets a session another computer ended (the user's password changed there): the
// login in place opens over it. Declined, the box names why; pressed again, the login is offered
// anew, and once the user logged in the backup and the carry-over go on under the renewed session.
TEST_F(ClearDataTest, CarryOverMeetingAnEndedSessionOffersTheLoginAndGoesOn)
{
    const SessionRenewalPrompt previous = SetSessionRenewalPrompt({});
    InstallSessionRenewalPrompt();
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), superUser(), passwordHex()));
    ASSERT_TRUE(other.changePassword(superUser(), DesEncryptToHex("n3w pass")));
    const ReLoginScript relogin{{QString(), QStringLiteral("n3w pass")}};   // 取消, then the new password
    const int &asked = *relogin.asked;
    ModalScript script(relogin);
    EXPECT_EQ(carryOver(), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ui.lastText().startsWith("暂时不可以结转！请稍后再试试！\n本次登录已失效")) << ui.lastText().toStdString();
    EXPECT_EQ(rows("cqStockBill"), 2);
    EXPECT_EQ(carryOver(), 2);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ui.lastText(), "帐套数据结转成功，请退出软件重新登录。");
    EXPECT_TRUE(cloud().dataSetExists(m_lastBackup));
    SetSessionRenewalPrompt(previous);
}
