// The quick receipt windows of a delivery note against a fresh data set: the history's figures,
// the entry's checks, the over-payment question and the paid mark.
#include "common/AuditEffects.h"
#include "common/BillKinds.h"
#include "common/BillNo.h"
#include "common/Balance.h"
#include "common/bill/BillAudit.h"
#include "common/uniLoader.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "sales/uniSaleQuickShoukuan.h"
#include "sales/uniSaleQuickShoukuanEDIT.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "support/DocumentFixture.h"
#include "support/DataSetFile.h"
#include "support/TestProxy.h"
#include "common/Messages.h"
#include "server/uniData.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

using namespace tavrin;
using tavrin::test::DocumentTest;

namespace quick_receipt_window_test {

using tavrin::test::exec;
using tavrin::test::value;

// 张三 owes 205.00 for the audited note XS-7 (flag "未打印"); the cash account holds 0.00.
class QuickReceiptWindow : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        gUserName = QStringLiteral("老板");
        gSysParas.set(SysPara::jineround, QStringLiteral("#,##0.00"));
        gSysParas.set(SysPara::IFJIFENGUANLI, QStringLiteral("0"));
        ASSERT_TRUE(exec(QStringList{
            "insert into picuslink(FItemID,FCSName,FCSType,FCQIANKUAN) values(1,'张三','客户',0)",
            "insert into cqproduct(FModelID,FCPName,FStockQty) values(1,'A',100)",
            "insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus,FSHFLAG) "
            "values(7,103,'XS-7','2026-12-13',1,'未审核','未打印')",
            "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FAMOUNT,FZHEKOUAMOUNT) values(7,1,1,10,205,0)",
        }));
    }

    void audit()
    {
        const ::tavrin::test::FixtureCalls own;
        BillAuditInput in;
        in.interId = "7";
        in.csId = "1";
        in.billNo = "XS-7";
        in.userName = gUserName;
        const BillAuditBatch b = BuildGoodsBillAuditBatch(in);
        ASSERT_TRUE(b.ok()) << b.refusal.toStdString();
        ASSERT_TRUE(exec(b.statements));
    }

    // Opens the history of XS-7 and adds one receipt with the amount typed; `more` may change the
    // entry before "保存并审核". Returns whether the entry closed (saved).
    bool addReceipt(TfrmSaleQuickShoukuan &w, const QString &amount,
                    const std::function<void(TfrmSaleQuickShoukuanEDIT &)> &more = {}, QString *numberAfter = nullptr)
    {
        bool closed = false;
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *e = qobject_cast<TfrmQuickMoneyEntry *>(d);
            EXPECT_NE(e, nullptr);
            if (!e)
                return 0;
            e->edamount->setText(amount);
            if (more)
                more(*static_cast<TfrmSaleQuickShoukuanEDIT *>(e));
            e->spsavebill->click();
            closed = e->result() == QDialog::Accepted;
            if (numberAfter)
                *numberAfter = e->edBillNo->text();
            return e->result();
        });
        w.btnsaveclauses->click();
        return closed;
    }

    void open(TfrmSaleQuickShoukuan &w)
    {
        w.l_SaleInterID = "7";
        w.l_CSID = "1";
        w.l_CSName = "张三";
        w.l_BillNo = "XS-7";
        w.l_YWY = "小李";
        w.show();
    }

    QString figures()
    {
        QString a, open;
        {
            const ::tavrin::test::FixtureCalls own;
            EXPECT_TRUE(GetCustomerArrears("1", 5, "", a));
        }
        {
            const ::tavrin::test::FixtureCalls own;
            EXPECT_TRUE(GetCustomerArrears("XS-7", 11, "", open));
        }
        return a + " | " + open + " | " + value("select FBalance from cqcwaccount where FItemID=1") + " | "
            + value("select FSHFLAG from cqStockBill where FInterID=7");
    }
};

TEST_F(QuickReceiptWindow, ReceiptsAgainstAnAuditedNote)
{
    audit();
    TfrmSaleQuickShoukuan w;
    open(w);
    EXPECT_EQ(w.windowTitle(), "发货单快捷收款");
    EXPECT_EQ(w.ltitle->text(), "  单号：XS-7  客户名称：张三");
    EXPECT_EQ(w.pCSQK->text(), "本单未收款：205.00；此客户共欠款205.00");
    EXPECT_FALSE(w.GRDV()->Running());   // no receipt yet

    // The entry opens with the open amount, the seeded account and the note's labels.
    QString shownAmount, shownAccount, shownNote;
    ASSERT_TRUE(addReceipt(w, "100.00", [&](TfrmSaleQuickShoukuanEDIT &e) {
        shownAccount = e.edaccount->currentText();
        shownNote = e.ednoteno->text();
        EXPECT_EQ(e.pResult->text(), " 快捷收款单 - 新增");
        EXPECT_EQ(e.edmemo->text(), "快捷收款");
        EXPECT_EQ(e.edcs->text(), "张三");
    }));
    EXPECT_EQ(shownAccount, "现金");
    EXPECT_EQ(shownNote, "XS-7");
    EXPECT_EQ(ui.lastText(), "快捷收款成功。");
    EXPECT_EQ(figures(), "105.00 | 105.00 | 100 | 未打印");
    EXPECT_EQ(value("select count(*) from piperfinance p join cqsaleshoukuan s on p.FSHOUKUANID=s.FInterID "
                    "where s.FBillStatus='已审核' and p.FType=1"),
              "1");
    EXPECT_EQ(w.pCSQK->text(), "本单未收款：105.00；此客户共欠款105.00");
    ASSERT_TRUE(w.GRDV()->Running());
    EXPECT_EQ(w.GR()->RecordCount(), 1);
    EXPECT_EQ(w.GR()->Title().toStdString(), "ZELMOR - 快捷收款(XS-7)");

    // 120.00 exceeds the open 105.00: No keeps the entry open with nothing stored; Yes saves and
    // marks the note paid.
    ui.clear();
    ui.answer(ui::No);
    EXPECT_FALSE(addReceipt(w, "120.00")) << ui.texts().join("/").toStdString();
    EXPECT_EQ(ui.texts().value(0), "本次收款金额：120.00，已经超出本单未收款金额：105.00，继续收款吗？");
    EXPECT_EQ(figures(), "105.00 | 105.00 | 100 | 未打印");
    ui.clear();
    ui.answer(ui::Yes);
    ASSERT_TRUE(addReceipt(w, "120.00"));
    EXPECT_EQ(figures(), "-15.00 | -15.00 | 220 | 已收款");
    EXPECT_EQ(w.GR()->RecordCount(), 2);
}

// Another computer stores a receipt under the id and number this entry read, at the same instant:
// this entry's batch draws the next ones as it runs, and both receipts are stored.
TEST_F(QuickReceiptWindow, ReceiptSavedAtTheSameInstantBothStore)
{
    audit();
    QString taken;
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(GetBillNo(billkind::Receipt, QString(), taken));
    }
    tavrin::test::TestProxy proxy(ports().data);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    int other = -1;
    proxy.beforeForwarding("insert into cqsaleshoukuan(FInterID", [&] {
        other = tavrin::test::ExecOnDataSetFile(cloud().dataSetPath(dataSetName()),
                                                QStringLiteral("insert into cqsaleshoukuan(FInterID,FBillNo,FCSID,FAmount) "
                                                               "select IfNull(max(FInterID),0)+1,'%1',1,0 from cqsaleshoukuan")
                                                    .arg(taken));
    });
    TfrmSaleQuickShoukuan w;
    open(w);
    QString shown;
    ui.clear();
    ASSERT_TRUE(addReceipt(w, "100.00", {}, &shown));
    ASSERT_EQ(other, 0);
    EXPECT_EQ(ui.lastText(), "快捷收款成功。");
    EXPECT_NE(shown, taken) << "系统单号 shows the number the receipt is stored under";
    EXPECT_EQ(value("select FInterID from cqsaleshoukuan where FBillNo='" + shown + "'"), "2");
    EXPECT_EQ(figures(), "105.00 | 105.00 | 100 | 未打印");
    EXPECT_EQ(value("select count(*) from cqsaleshoukuan"), "2");
    EXPECT_EQ(value("select FSHOUKUANID from piperfinance"), "2");
}

TEST_F(QuickReceiptWindow, EntryRefusalsAndUnauditedNote)
{
    TfrmSaleQuickShoukuan w;
    open(w);
    struct Case {
        const char *amount;
        const char *message;
    } cases[] = {
        {"0", "【收款金额】不能为零！"},
        {"abc", "【收款金额】输入有误！"},
        {"", "必须输入【收款金额】！"},
    };
    for (const Case &c : cases) {
        ui.clear();
        EXPECT_FALSE(addReceipt(w, c.amount)) << c.amount;
        EXPECT_EQ(ui.lastText(), c.message) << c.amount;
    }
    // An account name that no account has: the batch is refused, no figure moves.
    ui.clear();
    EXPECT_FALSE(addReceipt(w, "50", [](TfrmSaleQuickShoukuanEDIT &e) { e.edaccount->setEditText("银行"); }));
    EXPECT_EQ(ui.lastText(), "结算账户【银行】不存在！");
    EXPECT_EQ(figures(), "0.00 | 0.00 | 0 | 未打印");

    // The note is not audited: no question, the arrears fall at once, the flag stays.
    ui.clear();
    ASSERT_TRUE(addReceipt(w, "1,250.50"));
    EXPECT_EQ(ui.count(), 1);   // only the success
    EXPECT_EQ(value("select FAmount from cqsaleshoukuan"), "1250.5");
    // The open amount counts only an audited note, less the receipts against it.
    EXPECT_EQ(figures().toStdString(), "-1,250.50 | -1,250.50 | 1250.5 | 未打印");
}

} // namespace quick_receipt_window_test
