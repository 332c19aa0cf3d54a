// System settings: parameters saved in one batch reach memory after the server's yes and the next
// login's loader; company row; checks; document kinds; compaction behind the progress dialog.
#include "AdminFixture.h"

#include "common/Messages.h"
#include "common/uniLoader.h"
#include "common/uniPermission.h"
#include "shell/UNISYSSETTING.h"
#include "shell/uniBillInfoEdit.h"
#include "support/OtherComputer.h"
#include "support/SilentServer.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include <memory>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

class SysSettingTest : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        {
            const ::tavrin::test::FixtureCalls own;
            LoadSysParas();
        }
        ui.clear();
    }
    // Every stored parameter and the company row, as one text.
    static QString stored()
    {
        return value("select group_concat(fname||'='||coalesce(fparameter,''), '|') from "
                     "(select fname, fparameter from pisysparameter order by fname)")
            + "#"
            + value("select coalesce(FCName,'')||'|'||coalesce(FCAddress,'')||'|'||coalesce(FCPhone,'')||'|'||coalesce(FCMail,'')||'|'||coalesce(FBank,'') "
                    "from cqcompanyinfo where FItemID=1");
    }
};

} // namespace

TEST_F(SysSettingTest, SavedParameterActsAtOnceAndAfterTheNextLogin)
{
    TFRMSYSSETTING w;
    w.show();
    processEvents();
    EXPECT_EQ(w.control<QLineEdit>("edDefRowCount")->text(), "11");
    EXPECT_EQ(w.control<QComboBox>("cbBILLNOSTYLE")->currentIndex(), 5);
    EXPECT_EQ(w.edCName->text(), shopName());
    EXPECT_EQ(w.billgrid->rowCount(), 7);
    EXPECT_TRUE(w.billgrid->isColumnHidden(0));
    EXPECT_TRUE(w.control<QRadioButton>("edHANGYEFANWEI_PIFA")->isChecked());   // the data set's 批发

    w.control<QLineEdit>("edDefRowCount")->setText("20");
    w.control<QRadioButton>("edHANGYEFANWEI_LINGSHOU")->setChecked(true);
    w.control<QRadioButton>("AutoNewBill_yes")->setChecked(true);
    w.edCName->setText("新公司'名");
    w.control<QComboBox>("edPRINTERNAME")->setCurrentIndex(0);   // the blank item
    w.btnsaveClick();
    EXPECT_TRUE(w.l_IFOK) << ui.lastText().toStdString();
    EXPECT_EQ(gSysParas.text(SysPara::DefRowCount), "20");
    EXPECT_EQ(gSysParas.AutoNewBill().text(), "1");
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='默认打印机'"), "");
    EXPECT_EQ(value("select FCName from cqcompanyinfo where FItemID=1"), "新公司'名");
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='经营方式'"), "零售");
    // Reopened, the window shows what was saved.
    {
        TFRMSYSSETTING again;
        again.show();
        processEvents();
        EXPECT_TRUE(again.control<QRadioButton>("edHANGYEFANWEI_LINGSHOU")->isChecked());
        EXPECT_FALSE(again.control<QRadioButton>("edHANGYEFANWEI_PIFA")->isChecked());
    }

    // A new login reads the stored values.
    resetSessionState();
    gSqlDialect = 1;
    gDBName = dataSetName();
    gDBHost = "127.0.0.1";
    gDBPort = QString::number(ports().data);
    gSysParas.set(SysPara::ExePath, exePath());
    ASSERT_TRUE(loginSuperUser());
    {
        const ::tavrin::test::FixtureCalls own;
        LoadSysParas();
    }
    EXPECT_EQ(gSysParas.text(SysPara::DefRowCount), "20");
    EXPECT_EQ(gSysParas.AutoNewBill().text(), "1");
    TFRMSYSSETTING afterLogin;
    afterLogin.show();
    processEvents();
    EXPECT_TRUE(afterLogin.control<QRadioButton>("edHANGYEFANWEI_LINGSHOU")->isChecked());
}

// The opening reads and the save go on the waiting road: with a silent server the window keeps
// painting and one box says so (the save's, that its outcome is unknown); once it answers, the same
// step works (the save sent again under its key, stored once).
TEST_F(SysSettingTest, SilentServerKeepsTheWindowAnsweringAsItOpensAndSaves)
{
    SilentDataServer server(ports().data);
    ASSERT_GT(server.port(), 0);
    // A read says the server did not answer; the save, which the server took, that its outcome is
    // unknown.
    const auto waitOut = [&](QWidget *w, bool write = false) {
        EXPECT_TRUE(TAVRIN_WAIT(WaitingWriteRunning(w)));
        Pulse pulse(w);
        EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
        if (write)
            EXPECT_TRUE(UnknownAfterSilence(ui.lastText(), msg::UnknownOutcomeText("保存"))) << ui.lastText().toStdString();
        else
            EXPECT_EQ(SilentServerBoxes(ui.texts()), 1) << ui.texts().join(" / ").toStdString();
        ui.clear();
    };
    {   // opening
        server.silent();
        TFRMSYSSETTING w;
        w.show();
        waitOut(&w);
        EXPECT_EQ(w.billgrid->rowCount(), 0);
        server.speaking();
    }
    TFRMSYSSETTING w;
    w.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && w.billgrid->rowCount() == 7));
    EXPECT_EQ(w.edCName->text(), shopName());
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();

    // save
    w.control<QLineEdit>("edDefRowCount")->setText("20");
    server.silent();
    w.btnsaveClick();
    waitOut(&w, true);
    server.speaking();
    EXPECT_FALSE(w.l_IFOK);
    EXPECT_EQ(gSysParas.text(SysPara::DefRowCount), "11");
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='默认单据行数'"), "11");
    EXPECT_TRUE(w.btnsave->isEnabled());

    w.btnsaveClick();   // sends the kept save again, under its key
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && w.l_IFOK)) << ui.lastText().toStdString();
    EXPECT_EQ(gSysParas.text(SysPara::DefRowCount), "20");
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

// The window writes only what it read and the user changed: a window whose opening read failed
// says why in itself and saves nothing, and a save leaves another computer's newer values of the
// parameters and company fields this user did not touch as they are.
TEST_F(SysSettingTest, WritesOnlyWhatItReadAndTheUserChanged)
{
    {   // the opening read failed: the reason in the window, 确定 shut, nothing written
        const QString before = stored();
        ASSERT_FALSE(before.isEmpty());
        SilentDataServer server(ports().data);
        server.silent();
        TFRMSYSSETTING w;
        w.show();
        ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteRunning(&w)));
        {
            const Pulse pulse(&w);
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
            EXPECT_EQ(pulse.callsWaitedOut(), 0);
        }
        server.speaking();
        EXPECT_EQ(SilentServerBoxes(ui.texts()), 1) << ui.texts().join(" / ").toStdString();
        EXPECT_FALSE(w.openingRead());
        EXPECT_TRUE(w.lbReadFailure->isVisibleTo(&w));
        EXPECT_TRUE(w.lbReadFailure->text().contains("数据服务器没有应答")) << w.lbReadFailure->text().toStdString();
        EXPECT_FALSE(w.btnsave->isEnabled());
        EXPECT_TRUE(w.edCName->text().isEmpty());
        w.btnsaveClick();   // even pressed, it writes nothing
        processEvents();
        EXPECT_FALSE(w.l_IFOK);
        EXPECT_EQ(stored(), before);
        ui.clear();
    }

    // After this login another computer changes two parameters and the company's name.
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), superUser(), passwordHex()));
    ASSERT_TRUE(other.run("update pisysparameter set fparameter='25' where fname='默认单据行数'\r\n"
                          "update pisysparameter set fparameter='五金机械' where fname='行业范围'\r\n"
                          "update cqcompanyinfo set FCName='别处改的名' where FItemID=1"));
    ASSERT_EQ(gSysParas.text(SysPara::DefRowCount), "11");
    const QString theirs = stored();
    {   // shown as stored (this run's copy refreshed); 确定 untouched writes nothing
        TFRMSYSSETTING w;
        w.show();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && w.openingRead()));
        EXPECT_EQ(w.control<QLineEdit>("edDefRowCount")->text(), "25");
        EXPECT_EQ(w.control<QComboBox>("edHANGYEFANWEI")->currentText(), "五金机械");
        EXPECT_EQ(w.edCName->text(), "别处改的名");
        EXPECT_EQ(gSysParas.text(SysPara::DefRowCount), "25");
        EXPECT_FALSE(w.lbReadFailure->isVisibleTo(&w));
        EXPECT_TRUE(w.btnsave->isEnabled());
        EXPECT_TRUE(w.SaveStatements().isEmpty()) << w.SaveStatements().join(" / ").toStdString();
        w.btnsaveClick();
        EXPECT_TRUE(w.l_IFOK) << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(stored(), theirs);
    }

    // This window opened before the other computer's second change: its save writes the user's
    // own changes only, and the other computer's change stays.
    TFRMSYSSETTING w;
    w.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && w.openingRead()));
    ASSERT_TRUE(other.run("update pisysparameter set fparameter='30' where fname='默认单据行数'\r\n"
                          "update cqcompanyinfo set FCAddress='别处改的地址' where FItemID=1"));
    w.control<QLineEdit>("edTIAOMAINPUTQTY")->setText("2");
    w.edCPhone->setText(" 8888 ");
    w.btnsaveClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && w.l_IFOK)) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='条码自动输入数量'"), "2");
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='默认单据行数'"), "30");
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='行业范围'"), "五金机械");
    EXPECT_EQ(value("select FCName||'|'||FCAddress||'|'||FCPhone from cqcompanyinfo where FItemID=1"),
              "别处改的名|别处改的地址|8888");
    EXPECT_EQ(gSysParas.text(SysPara::TIAOMAINPUTQTY), "2");
}

TEST_F(SysSettingTest, EveryWindowParameterHasItsControlOnItsPage)
{
    // The parameter table drives the window: each row with a page names a control of that page
    // (its radio buttons inside it), and a value shown is the value saved.
    TFRMSYSSETTING w;
    w.show();
    processEvents();
    int rows = 0;
    for (const SysParaKey &k : SysParaKeys()) {
        if (k.page == SysParaPage::None)
            continue;
        ++rows;
        QWidget *c = w.findChild<QWidget *>(QString::fromLatin1(k.control));
        ASSERT_TRUE(c) << k.key;
        EXPECT_TRUE(w.pc->widget(int(k.page))->isAncestorOf(c)) << k.key;
        EXPECT_FALSE(SysParaLabel(k.key).isEmpty()) << k.key;
        for (const SysParaButton &b : k.buttons) {
            const QWidget *button = w.control<QRadioButton>(b.name);
            ASSERT_TRUE(button) << b.name;
            EXPECT_TRUE(c->isAncestorOf(button)) << b.name;
        }
    }
    EXPECT_EQ(rows, 30);
    const QList<TFRMSYSSETTING::ParaValue> values = w.ParameterValues();
    ASSERT_EQ(values.size(), 30);
    for (const auto &[key, shown] : values) {
        const SysParaKey *k = FindSysParaKey(key);
        ASSERT_TRUE(k);
        if (k->kind != SysParaKind::Printer) {   // the machine's printers decide what the box can show
            EXPECT_EQ(shown, SysParaValue(gSysParas, *k)) << k->key;
        }
    }
}

TEST_F(SysSettingTest, RefusedSaveLeavesMemoryAsItWas)
{
    TFRMSYSSETTING w;
    w.show();
    processEvents();
    w.control<QLineEdit>("edDefRowCount")->setText("30");
    breakSession();
    w.btnsaveClick();
    EXPECT_FALSE(w.l_IFOK);
    EXPECT_EQ(gSysParas.text(SysPara::DefRowCount), "11");
    EXPECT_FALSE(ui.lastText().isEmpty());
}

TEST_F(SysSettingTest, ChecksRefuseOnTheirPageAndBlanksTakeDefaults)
{
    struct Case {
        const char *field;
        const char *text;
        const char *digits;   // sequence digits beside it
        const char *refusal;  // empty: the save goes through
    };
    const Case cases[] = {
        {"edDefRowCount", "2", "4", "默认单据行数必须大于3，请更正!"},
        {"edDefRowCount", "3", "4", ""},
        {"edDefRowCount", "x", "4", "默认单据行数输入错误，请更正!"},
        {"edtiaomaqty", "2", "4", "条码最少位数必须大于3，请更正!"},
        {"edtiaomaqty", "3", "4", ""},
        {"edBILLNODECIMAL", "1", "", "流水编号位数必须大于2，请更正!"},
        {"edBEGINBILLNO", "10000000", "7", "起始单号设置过大，请重新设置!"},
        {"edADDBILLDATE", "1.5", "4", "开单日期增加天数输入错误，请更正!"},
        {"edTIAOMAINPUTQTY", "abc", "4", "“条码开单自动输入数量”输入错误，请更正!"},
        {"edGuigeToQtyFM", "", "4", ""},
        {"edADDBILLDATE", "", "4", ""},
        {"edBEGINBILLNO", "9999999", "7", ""},
    };
    for (const Case &c : cases) {
        TFRMSYSSETTING w;
        w.show();
        processEvents();
        ui.clear();
        if (*c.digits)
            w.control<QLineEdit>("edBILLNODECIMAL")->setText(QString::fromUtf8(c.digits));
        auto *e = w.findChild<QLineEdit *>(QString::fromLatin1(c.field));
        ASSERT_TRUE(e) << c.field;
        e->setText(QString::fromUtf8(c.text));
        w.btnsaveClick();
        if (*c.refusal) {
            EXPECT_FALSE(w.l_IFOK) << c.field << "=" << c.text;
            EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.refusal)) << c.field << "=" << c.text;
        } else {
            EXPECT_TRUE(w.l_IFOK) << c.field << "=" << c.text << " " << ui.lastText().toStdString();
        }
    }
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='推导计算数量后分母参数'"), "1");
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='发货单开单日期增加天数'"), "0");
}

TEST_F(SysSettingTest, UpDownArrowsStepTheNumberOfTheirTextBox)
{
    TFRMSYSSETTING w;
    w.show();
    processEvents();
    // The number shows once, in the text box; the arrows beside it step from what the box holds.
    auto *barcodeLength = w.control<QLineEdit>("edtiaomaqty"), *rows = w.control<QLineEdit>("edDefRowCount");
    auto *barcodeArrows = w.control<QSpinBox>("udtiaomaqty"), *rowArrows = w.control<QSpinBox>("udDefRowCount");
    for (QSpinBox *s : {barcodeArrows, rowArrows, w.control<QSpinBox>("udBILLNODECIMAL")}) {
        ASSERT_NE(s, nullptr);
        const QLineEdit *own = s->findChild<QLineEdit *>();
        ASSERT_NE(own, nullptr);
        EXPECT_FALSE(own->isVisible());
    }
    barcodeArrows->stepUp();
    EXPECT_EQ(barcodeLength->text(), "4");
    barcodeLength->setText("7");
    barcodeArrows->stepUp();
    EXPECT_EQ(barcodeLength->text(), "8");
    barcodeLength->setText("20");   // the upper bound holds
    barcodeArrows->stepUp();
    EXPECT_EQ(barcodeLength->text(), "20");
    rows->setText("3");
    rowArrows->stepDown();
    EXPECT_EQ(rows->text(), "3");
}

TEST_F(SysSettingTest, PrecisionSampleRefusesPatternsWithoutANumber)
{
    EXPECT_EQ(TFRMSYSSETTING::PrecisionSample("#,##0.00"), "1,234.56");
    EXPECT_EQ(TFRMSYSSETTING::PrecisionSample("#0"), "1235");
    EXPECT_TRUE(TFRMSYSSETTING::PrecisionSample("abc").isEmpty());
    TFRMSYSSETTING w;
    w.show();
    processEvents();
    w.control<QComboBox>("edqtyround")->setEditText("abc");
    EXPECT_FALSE(w.precisionExit(w.control<QComboBox>("edqtyround")));
    EXPECT_EQ(ui.lastText(), "数据精度格式设置错误！");
}

TEST_F(SysSettingTest, DocumentKindNameAndPrefixMustStayDistinct)
{
    TfrmBillInfoEdit d;
    d.TYPEID = "103";
    d.show();
    processEvents();
    EXPECT_EQ(d.edcaptionname->text(), "发货单");
    d.edcaptionname->setText("订货单");   // kind 102's name
    d.btnYESClick();
    EXPECT_EQ(ui.lastText(), "【显示名称】已经使用，请重新输入！");
    d.edcaptionname->setText("发货单");   // its own name
    d.edprefix->setText("DD");
    d.btnYESClick();
    EXPECT_EQ(ui.lastText(), "【编号前缀】已经使用，请重新输入！");
    d.edprefix->setText("FH");
    d.eddescription->setText("老板's 单据");
    d.btnYESClick();
    EXPECT_TRUE(d.l_IFOK);
    EXPECT_EQ(value("select FPrefix||'|'||FMemo from cqStockBillType where FTypeID=103"), "FH|老板's 单据");
}

TEST_F(SysSettingTest, DocumentKindCountThatFailsRefusesTheSave)
{
    TfrmBillInfoEdit d;
    d.TYPEID = "103";
    d.show();
    processEvents();
    breakSession();
    d.edprefix->setText("FH");
    d.btnYESClick();
    EXPECT_FALSE(d.l_IFOK);
    EXPECT_EQ(ui.lastText(), msg::kReadFailed);
}

TEST_F(SysSettingTest, EditedKindReloadsTheGrid)
{
    TFRMSYSSETTING w;
    w.show();
    processEvents();
    w.billgrid->setCurrentCell(1, 2);   // 103
    ModalScript script([](QDialog *d) {
        auto *e = static_cast<TfrmBillInfoEdit *>(d);
        e->edcaptionname->setText("销售单");
        e->btnYESClick();
        return e->result();
    });
    w.sbbilleditClick();
    EXPECT_EQ(w.billgrid->item(1, 2)->text(), "销售单");
}

// The kinds read again after one was edited, and the kind dialog's own read and save, go on the
// waiting road: with a silent server the window keeps painting, one box names it, the grid keeps
// the kinds on show; once the server answers the same step works, and the save stores once.
TEST_F(SysSettingTest, SilentServerKeepsTheKindsAndTheirDialogAnswering)
{
    SilentDataServer server(ports().data);
    ASSERT_GT(server.port(), 0);
    const auto waitOut = [&](QWidget *w, const QString &title) {
        EXPECT_EQ(SilentServerBoxes({ExpectOneNamedBoxAfterWaiting(w, ui, title).text}), 1);
        ui.clear();
    };
    TFRMSYSSETTING w;
    w.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && w.billgrid->rowCount() == 7));
    w.billgrid->setCurrentCell(1, 2);   // 103
    ASSERT_EQ(w.billgrid->item(1, 2)->text(), "发货单");
    auto editKind = [&](const QString &name, bool silentAfter) {
        ModalScript script([&](QDialog *d) {
            auto *e = static_cast<TfrmBillInfoEdit *>(d);
            EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(e) && !e->edcaptionname->text().isEmpty()));
            e->edcaptionname->setText(name);
            e->btnYESClick();
            EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(e) && e->l_IFOK)) << ui.texts().join(" / ").toStdString();
            if (silentAfter)
                server.silent();   // the kinds' read that follows meets the silent server
            return e->result();
        });
        w.sbbilleditClick();
    };
    // Read again after the edit: the grid keeps the kinds on show.
    editKind("销售单", true);
    waitOut(&w, "系统设置");
    EXPECT_EQ(w.billgrid->rowCount(), 7);
    EXPECT_EQ(w.billgrid->item(1, 2)->text(), "发货单");
    server.speaking();
    editKind("出货单", false);
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && w.billgrid->item(1, 2)->text() == "出货单"));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();

    // The dialog's read: nothing shown, and nothing typed over an unread row is saved.
    {
        server.silent();
        TfrmBillInfoEdit d;
        d.TYPEID = "103";
        d.show();
        waitOut(&d, "单据编号名称 - 编辑");
        EXPECT_TRUE(d.edcaptionname->text().isEmpty());
        server.speaking();
    }
    // The dialog's save: its checks meet the silent server, nothing is written; then it stores once.
    TfrmBillInfoEdit d;
    d.TYPEID = "103";
    d.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&d) && d.edcaptionname->text() == "出货单"));
    const QString prefix = value("select FPrefix from cqStockBillType where FTypeID=103");
    ASSERT_NE(prefix, "CH");
    d.edprefix->setText("CH");
    server.silent();
    d.btnYESClick();
    waitOut(&d, "单据编号名称 - 编辑");
    EXPECT_FALSE(d.l_IFOK);
    server.speaking();
    EXPECT_EQ(value("select FPrefix from cqStockBillType where FTypeID=103"), prefix);
    d.btnYESClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&d) && d.l_IFOK)) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(value("select FPrefix from cqStockBillType where FTypeID=103"), "CH");
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
}

TEST_F(SysSettingTest, CompactionRunsOnceBehindTheProgressDialog)
{
    TFRMSYSSETTING w;
    w.show();
    processEvents();
    ui.answer(ui::Yes);
    w.btnvacuumdatabaseClick();
    EXPECT_FALSE(w.btnvacuumdatabase->isEnabled());
    w.btnvacuumdatabaseClick();   // a second click while it runs starts nothing
    EXPECT_TRUE(TAVRIN_WAIT(ui.lastText() == "数据库整理成功。"));
    EXPECT_TRUE(w.btnvacuumdatabase->isEnabled());
    EXPECT_EQ(ui.texts().count("数据库整理成功。"), 1);

    gIfAdmin = "0";
    ui.clear();
    w.btnvacuumdatabaseClick();
    EXPECT_EQ(ui.lastText(), msg::kNoPermission);
}

// A compaction the server refuses for the disk shows its reason; one that failed without a reason
// shows nothing.
TEST_F(SysSettingTest, RefusedCompactionShowsTheServersReasonAlone)
{
    TFRMSYSSETTING w;
    w.show();
    processEvents();
    {
        StoreLimitsScope nearlyFull({.diskFreeSixteenths = 2});
        ui.answer(ui::Yes);
        w.btnvacuumdatabaseClick();
        ASSERT_TRUE(TAVRIN_WAIT(w.btnvacuumdatabase->isEnabled()));
    }
    EXPECT_EQ(ui.count(), 2);
    EXPECT_TRUE(ui.lastText().startsWith("服务器磁盘空间不足，不能压缩数据库")) << ui.lastText().toStdString();
    EXPECT_FALSE(ui.lastText().contains("disk is nearly full")) << "the English gloss is for the log";
    EXPECT_EQ(ui.last().icon, ui::Icon::Warning);

    ui.clear();
    breakSession();
    ui.answer(ui::Yes);
    w.btnvacuumdatabaseClick();
    ASSERT_TRUE(TAVRIN_WAIT(w.btnvacuumdatabase->isEnabled()));
    EXPECT_EQ(ui.count(), 1);   // the question only
}
