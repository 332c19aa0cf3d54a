// The purchase bill window against the test cloud: the bill saved through the window (purchase price
// kept, one log row a line, no header discount, handler stored), audited, paid quickly from the
// window (payment, expense mirror, open amount, paid mark), the paid and unpaid marks, copy, the
// purchase rows of the save batch, and the quick payment's refusals.
#include "support/DocumentFixture.h"
#include "support/FixtureCalls.h"

#include "common/AuditEffects.h"
#include "common/Balance.h"
#include "common/Messages.h"
#include "common/bill/BillAudit.h"
#include "common/bill/BillLinesModel.h"
#include "common/ui/QuickMoneyWindows.h"
#include "common/ui/WindowRegistry.h"
#include "common/ui/bill/CustomerBox.h"
#include "common/ui/bill/TBillGrid.h"
#include "common/ui/bill/TBillTotals.h"
#include "common/ui/uniBillPrintSelect.h"
#include "platform/ui/ModalSeam.h"
#include "purchasing/ProcureBillSql.h"
#include "purchasing/RegisterPurchasingWindows.h"
#include "purchasing/uniProcureBill.h"
#include "support/LostWriteTable.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include "reportengine/Report.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace tavrin;
using namespace tavrin::test;

namespace procure_bill_test {

// Supplier 华东 (payable 0.00), product A (stock 20, purchase price 0), the cash account at 1,000.00.
class ProcureTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterPurchasingWindows();
        gSysParas.set(SysPara::AutoGetSaveJHPrice, QStringLiteral("1"));
        gSysParas.set(SysPara::jineround, QStringLiteral("#,##0.00"));
        exec("insert into picuslink(FItemID,FParentID,FCSNumber,FCSBianma,FCSName,FCSType,FSQIANKUAN,FHide) "
             "values(90,1,'1.90','HD','华东','供应商',0,0)");
        a = addProduct("A001", "螺丝", "M3", "12.50", "0", "6900001", "20");
        exec("update cqcwaccount set FBalance=1000 where FItemID=1");
    }
    void TearDown() override
    {
        for (auto &w : m_windows)
            delete w.data();
        DocumentTest::TearDown();
    }

    TfrmProcureBill *open(const QString &id = QStringLiteral("0"))
    {
        auto *w = qobject_cast<TfrmProcureBill *>(OpenDocument(QStringLiteral("TfrmProcureBill"), id));
        EXPECT_TRUE(w);
        if (w)
            m_windows << w;
        return w;
    }
    static bool type(TfrmProcureBill *w, int row, const char *field, const QString &text)
    {
        return w->advgrid->commitCell(row, w->lines()->column(QString::fromLatin1(field)), text);
    }
    // A new bill from 华东: A 100 x 8.00, saved through the window; its id.
    QString saveNewBill(TfrmProcureBill *w)
    {
        w->edcs->setText(QStringLiteral("华东"));
        SetCustomerId(w->edcs, QStringLiteral("90"));
        EXPECT_TRUE(type(w, 0, "FBIANMA", QStringLiteral("A001")));
        EXPECT_TRUE(type(w, 0, "FQTY", QStringLiteral("100")));
        EXPECT_TRUE(type(w, 0, "FPRICE", QStringLiteral("8")));
        w->spsavebill->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("进货单保存成功。"));
        return w->l_InterID;
    }
    // Audit or reversal through the window's own actions (the reversal's question answered Yes).
    void audit(TfrmProcureBill *w, bool reversal = false)
    {
        ui.clear();
        if (reversal) {
            ui.answer(ui::Yes);
            w->actReverse->trigger();
        } else {
            w->spaudit->click();
        }
        EXPECT_EQ(ui.lastText(), reversal ? QStringLiteral("本单反审核成功。") : QStringLiteral("本单已被成功审核。"));
    }
    // Stock of A | payable of 华东 | open amount of the bill | cash balance | paid mark.
    QString figures(const QString &billNo, const QString &id)
    {
        const ::tavrin::test::FixtureCalls own;
        QString payable, open;
        EXPECT_TRUE(GetSupplierArrears(QStringLiteral("90"), 5, QString(), payable));
        EXPECT_TRUE(GetSupplierArrears(billNo, 11, QString(), open));
        return value("select FStockQty from cqproduct where FModelID=" + QString::number(a)) + " | " + payable +
               " | " + open + " | " + value("select FBalance from cqcwaccount where FItemID=1") + " | " +
               value("select FSHFLAG from cqStockBill where FInterID=" + id);
    }
    // "快捷付款" on the window; each amount is one "新增一笔付款" in the history. The entries that closed.
    int pay(TfrmProcureBill *w, const QStringList &amounts, QString *title = nullptr, QString *header = nullptr)
    {
        int closed = 0;
        QString amount;
        ui::ScopedModalDriver driver([&](QDialog *d) {
            if (auto *e = qobject_cast<TfrmQuickMoneyEntry *>(d)) {
                e->edamount->setText(amount);
                e->spsavebill->click();
                closed += e->result() == QDialog::Accepted ? 1 : 0;
                return e->result();
            }
            auto *h = qobject_cast<TfrmQuickMoneyHistory *>(d);
            EXPECT_NE(h, nullptr);
            if (!h)
                return 0;
            for (const QString &t : amounts) {
                amount = t;
                h->btnsaveclauses->click();
            }
            if (title)
                *title = h->GR()->Title();
            if (header)
                *header = h->ltitle->text();
            return 0;
        });
        w->btnquickfukuan->click();
        return closed;
    }

    qint64 a = 0;

private:
    QList<QPointer<QWidget>> m_windows;
};

TEST_F(ProcureTest, NewBillSavedAuditedAndPaidQuickly)
{
    TfrmProcureBill *w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->pResult->text(), QStringLiteral(" 进货单 - 新增"));
    EXPECT_EQ(w->L2->text(), QStringLiteral("供方名称:"));
    EXPECT_TRUE(w->edBillNo->isReadOnly());
    EXPECT_FALSE(w->edBillNo->text().isEmpty());
    EXPECT_EQ(w->eddate->date(), gServerDate.date());
    EXPECT_EQ(w->lSHFLAG->text(), QStringLiteral("未付款"));
    EXPECT_FALSE(w->totals->edysje->isVisibleTo(w));
    EXPECT_FALSE(w->edorderno->isVisibleTo(w));
    w->edjingshou->setEditText(QStringLiteral("小王"));

    const QString id = saveNewBill(w);
    ASSERT_NE(id, "0");
    const QString no = w->storedBillNo();
    EXPECT_EQ(w->pResult->text(), QStringLiteral(" 进货单 - 查看"));
    EXPECT_EQ(value("select FTITLEZHEKOULV||'|'||FTITLEZHEHOUAMOUNT||'|'||FSHFLAG||'|'||FBillStatus||'|'||fjingshou "
                    "from cqStockBill where FInterID=" + id),
              "100|800|未付款|未审核|小王");
    EXPECT_EQ(value("select FInPrice from cqproduct where FModelID=" + QString::number(a)), "8");
    EXPECT_EQ(value("select count(*) from piOperation where FOperation='保存' and FMemo='" + no + "'"), "1");
    EXPECT_EQ(figures(no, id), "20 | 0.00 | 0.00 | 1000 | 未付款");

    // Audited (and reversed and audited again): stock and payable move by the bill.
    audit(w);
    EXPECT_EQ(figures(no, id), "120 | 800.00 | 800.00 | 1000 | 未付款");
    EXPECT_EQ(w->lBillStatus->text() + w->edAuditor->text(), QStringLiteral("已审核") + gUserName);
    EXPECT_EQ(w->lCSQK->text(), QStringLiteral("应付账款：￥800.00"));
    audit(w, true);
    EXPECT_EQ(figures(no, id), "20 | 0.00 | 0.00 | 1000 | 未付款");
    EXPECT_EQ(w->lCSQK->text(), QStringLiteral("应付账款：￥0.00"));
    // Two clients audit at once: both batches are built, the second one is refused.
    BillAuditInput in;
    in.kind = 112;
    in.interId = id;
    in.csId = QStringLiteral("90");
    in.billNo = no;
    in.userName = gUserName;
    const BillAuditBatch first = fixtureCall([&] { return BuildGoodsBillAuditBatch(in); });
    const BillAuditBatch second = fixtureCall([&] { return BuildGoodsBillAuditBatch(in); });
    ASSERT_TRUE(exec(first.text()));
    QString hint;
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_FALSE(DATASRV_ExecBatch(second.text(), hint));
    }
    EXPECT_EQ(hint, QStringLiteral("本单已在【已审核】状态，不能重复审核！"));

    TfrmProcureBill *v = open(id);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->lBillStatus->text(), QStringLiteral("已审核"));
    EXPECT_EQ(v->lCSQK->text(), QStringLiteral("应付账款：￥800.00"));
    EXPECT_EQ(v->edjingshou->currentText(), QStringLiteral("小王"));
    ui.clear();
    v->speditbill->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("本单在【已审核】状态，并被锁定！请先反审本单才能继续编辑！"));
    EXPECT_FALSE(v->b_IfEdit);

    // 300.00 from cash: payable 500, cash 700, an audited payment with the expense mirror.
    ui.clear();
    QString title, header;
    EXPECT_EQ(pay(v, {QStringLiteral("300")}, &title, &header), 1);
    EXPECT_TRUE(header.contains(QStringLiteral("  供应商名称："))) << header.toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("快捷付款成功。"));
    EXPECT_EQ(figures(no, id), "120 | 500.00 | 500.00 | 700 | 未付款");
    EXPECT_EQ(value("select count(*) from cqcgfukuan f join piperfinance p on p.FFUKUANID=f.FInterID "
                    "where f.FInStockNo='" + no + "' and f.FBillStatus='已审核' and p.FType=2 and "
                    "p.FStyle='采购支出' and p.FBillStatus='已审核'"),
              "1");
    EXPECT_EQ(v->lCSQK->text(), QStringLiteral("应付账款：￥500.00"));
    EXPECT_EQ(title, QStringLiteral("ZELMOR - 快捷付款(") + no + ")");

    // 600.00 asks; No stores nothing; then 500.00 settles the bill and marks it paid.
    ui.clear();
    ui.answer(ui::No);
    EXPECT_EQ(pay(v, {QStringLiteral("600.00")}), 0);
    EXPECT_EQ(ui.texts().value(0), QStringLiteral("本次付款金额：600.00，已经超出本单未付款金额：500.00，继续付款吗？"));
    EXPECT_EQ(figures(no, id), "120 | 500.00 | 500.00 | 700 | 未付款");
    EXPECT_EQ(pay(v, {QStringLiteral("500.00")}), 1);
    EXPECT_EQ(figures(no, id), "120 | 0.00 | 0.00 | 200 | 已付款");
    EXPECT_EQ(v->lSHFLAG->text(), QStringLiteral("已付款"));
}

TEST_F(ProcureTest, QuickPaymentRefusalsAndNegativeAmount)
{
    TfrmProcureBill *w = open();
    ASSERT_TRUE(w);
    const QString id = saveNewBill(w);
    const QString no = w->storedBillNo();
    struct Case {
        const char *amount;
        const char *message;
    } cases[] = {
        {"0", "【付款金额】不能为零！"},
        {"abc", "【付款金额】输入有误！"},
    };
    for (const Case &c : cases) {
        ui.clear();
        EXPECT_EQ(pay(w, {QString::fromUtf8(c.amount)}), 0) << c.amount;
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.message)) << c.amount;
    }
    // The bill is not audited: no question, commas are taken out, the flag stays.
    ui.clear();
    EXPECT_EQ(pay(w, {QStringLiteral("1,000.00")}), 1);
    EXPECT_EQ(ui.count(), 1);
    EXPECT_EQ(value("select FAmount from cqcgfukuan where FInStockNo='" + no + "'"), "1000");
    EXPECT_EQ(figures(no, id), "20 | -1,000.00 | -1,000.00 | 0 | 未付款");
    // A negative amount raises payable and balance.
    EXPECT_EQ(pay(w, {QStringLiteral("-200")}), 1);
    EXPECT_EQ(figures(no, id), "20 | -800.00 | -800.00 | 200 | 未付款");

    // Without a saved bill the button refuses.
    ui.clear();
    w->spnewbill->click();
    EXPECT_EQ(pay(w, {QStringLiteral("5")}), 0);
    EXPECT_EQ(ui.lastText(), QStringLiteral("单据还没有保存！单据保存后才能使用此功能！"));
}

TEST_F(ProcureTest, PaidMarksCopyAndRights)
{
    TfrmProcureBill *w = open();
    ASSERT_TRUE(w);
    ui.clear();
    w->NYIFUKUAN->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("单据还未有保存，不能设置为：已付款！"));
    const QString id = saveNewBill(w);
    const QString no = w->storedBillNo();
    auto mark = [&] { return value("select FSHFLAG from cqStockBill where FInterID=" + id); };

    // Unaudited and audited alike, each with its log row.
    for (bool audited : {false, true}) {
        if (audited)
            audit(w);
        w->NYIFUKUAN->trigger();
        EXPECT_EQ(mark(), "已付款") << audited;
        EXPECT_EQ(w->lSHFLAG->text(), "已付款");
        w->NWEIFUKUAN->trigger();
        EXPECT_EQ(mark(), "未付款") << audited;
        EXPECT_EQ(w->lSHFLAG->text(), "未付款");
    }
    EXPECT_EQ(value("select count(*) from piOperation where FOperation like '设置进货单标识：%' and FMemo='" + no + "'"),
              "4");

    // The audit right is needed.
    gIfAdmin = QStringLiteral("0");
    ui.clear();
    w->NYIFUKUAN->trigger();
    EXPECT_EQ(ui.lastText(), msg::kNoPermission);
    EXPECT_EQ(mark(), "未付款");
    gIfAdmin = QStringLiteral("1");

    // Copy of the audited, paid bill: a new unaudited, unpaid bill with the same lines.
    w->NYIFUKUAN->trigger();
    w->ncopy->trigger();
    EXPECT_EQ(w->l_InterID, "0");
    EXPECT_TRUE(w->b_IfEdit);
    EXPECT_EQ(w->lBillStatus->text(), QStringLiteral("未审核"));
    EXPECT_EQ(w->lSHFLAG->text(), QStringLiteral("未付款"));
    EXPECT_EQ(w->pResult->text(), QStringLiteral(" 进货单 - 新增"));
    ui.clear();
    w->spsavebill->click();
    ASSERT_EQ(ui.lastText(), QStringLiteral("进货单保存成功。"));
    EXPECT_NE(w->l_InterID, id);
    EXPECT_EQ(value("select FBillStatus||FSHFLAG||FTITLEZHEHOUAMOUNT from cqStockBill where FInterID=" + w->l_InterID),
              "未审核未付款800");
    EXPECT_EQ(value("select FBillStatus||FSHFLAG from cqStockBill where FInterID=" + id), "已审核已付款");
}

// A clerk holding 120242 previews audited bills only; the print window gets the purchase kind.
TEST_F(ProcureTest, PreviewOfAuditedBillsOnly)
{
    TfrmProcureBill *w = open();
    ASSERT_TRUE(w);
    const QString id = saveNewBill(w);
    exec("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) values(9,'009','小王','',1,0)");
    exec("insert into cq_UserPermission(FUserID,FPermissionID) values(9,120213),(9,120242)");
    gUserID = QStringLiteral("9");
    gUserName = QStringLiteral("小王");
    gIfAdmin = QStringLiteral("0");
    QList<int> kinds;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        if (auto *p = qobject_cast<Tfrmbillprintselect *>(d))
            kinds << p->l_GongnengID;
        return 0;
    });
    ui.clear();
    w->sppreviewbill->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("本单必须在【已审核】状态，才能打印！"));
    EXPECT_TRUE(kinds.isEmpty());
    exec("update cqStockBill set FBillStatus='已审核' where FInterID=" + id);
    w->sppreviewbill->click();
    EXPECT_EQ(kinds, QList<int>{112});
}

// The supplier box of the window: Enter goes on to the memo; a known supplier brings its payable and
// contact; an unknown one is added as a supplier with the header's contact boxes.
TEST_F(ProcureTest, SupplierBox)
{
    exec("update picuslink set FSQIANKUAN=88,FCSAddress='工业园' where FItemID=90");
    TfrmProcureBill *w = open();
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(TAVRIN_WAIT(w->isActiveWindow()));
    w->edcs->setFocus();
    ASSERT_TRUE(TAVRIN_WAIT(w->edcs->hasFocus()));
    w->edcs->setText(QStringLiteral("华东"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(w->edcs, &enter);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->edmemo->hasFocus());
    EXPECT_EQ(w->merchantId(), "90");
    EXPECT_EQ(w->lCSQK->text(), QStringLiteral("应付账款：￥88.00"));
    EXPECT_EQ(w->edcsaddress->text(), QStringLiteral("工业园"));

    w->edcs->setFocus();
    ASSERT_TRUE(TAVRIN_WAIT(w->edcs->hasFocus()));
    w->edcs->setText(QStringLiteral("新供方"));
    w->edcsaddress->setText(QStringLiteral("北门"));
    ui.clear();
    ui.answer(ui::Yes);
    w->edmemo->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.texts().value(0), QStringLiteral("此供方资料不存在，是否马上添加到资料库中？"));
    EXPECT_EQ(value("select FCSType||'|'||FCSAddress from picuslink where FCSName='新供方'"), "供应商|北门");
    EXPECT_EQ(w->merchantId(), value("select FItemID from picuslink where FCSName='新供方'"));
}

// Lines take the product's purchase price (FInPrice) by code and by barcode, only with the switch on.
TEST_F(ProcureTest, LinesTakeThePurchasePrice)
{
    exec("update cqproduct set FInPrice=7.5,FCBPrice=3 where FModelID=" + QString::number(a));
    for (const char *on : {"1", "0"}) {
        gSysParas.set(SysPara::AutoGetSaveJHPrice, QString::fromLatin1(on));
        TfrmProcureBill *w = open();
        ASSERT_TRUE(w);
        const QString price = *on == '1' ? QStringLiteral("7.50") : QString();
        ASSERT_TRUE(type(w, 0, "FBIANMA", QStringLiteral("A001")));
        EXPECT_EQ(w->lines()->productId(0), a);
        EXPECT_EQ(w->lines()->cell(0, QStringLiteral("FPRICE")), price) << on;
        ASSERT_TRUE(type(w, 0, "FQTY", QStringLiteral("2")));
        EXPECT_EQ(w->totals->edhjje->text(), *on == '1' ? QStringLiteral("15.00") : QStringLiteral("0.00"));
        w->edtiaoma->setText(QStringLiteral("6900001"));
        emit w->edtiaoma->returnPressed();
        ASSERT_TRUE(TAVRIN_WAIT(w->lines()->productId(1) == a));
        EXPECT_EQ(w->lines()->cell(1, QStringLiteral("FPRICE")), price) << on;
        EXPECT_TRUE(w->edtiaoma->text().isEmpty());
        w->close();
    }
}

// The purchase rows of the save batch: numeric cells bare ("0" when empty), the purchase price kept
// only with the switch on and a price that is not 0.
// The paid mark whose answer is lost: the user is told what became of it, and the mark and its log
// row are stored once or not at all.
TEST_F(ProcureTest, APaidMarkWhoseAnswerIsLostTellsTheTrueOutcome)
{
    TfrmProcureBill *w = nullptr;
    QString id, no;
    const LostWrite paidMark{
        "purchase paid mark",
        [&]() -> QWidget * {
            w = open();
            if (!w)
                return nullptr;
            id = saveNewBill(w);
            no = w->storedBillNo();
            return w;
        },
        [&] { w->NYIFUKUAN->trigger(); },
        [&] {
            const int logs =
                value("select count(*) from piOperation where FOperation like '设置进货单标识：%' and FMemo='" + no + "'").toInt();
            const bool marked = value("select FSHFLAG from cqStockBill where FInterID=" + id) == "已付款";
            return marked == (logs > 0) ? logs : -1;   // the mark and its log row go together
        },
        "update cqStockBill set FSHFLAG=", "标记", {}, {}};
    LostWriteTable(ui).run({paidMark});
}

TEST_F(ProcureTest, SaveBatchPurchaseRows)
{
    BillSaveInput in;
    in.kind = 112;
    in.interId = "5";
    in.stored = true;
    in.billNo = "JH-5";
    in.saveFields = {"FQTY", "FPRICE", "FAMOUNT", "FTDQTY1", "funit"};
    BillLineValues l1, l2;
    l1.modelId = 7;
    l1.cells = {{"FQTY", "1,000"}, {"FPRICE", "2.5"}, {"FAMOUNT", "2,500"}, {"FTDQTY1", ""}, {"FUNIT", " 个"}};
    l2.modelId = 8;
    l2.cells = {{"FQTY", "1"}, {"FPRICE", ""}, {"FAMOUNT", ""}, {"FTDQTY1", "3"}, {"FUNIT", "箱"}};
    in.lines = {l1, l2};
    in.logModule = "进货单";
    for (bool on : {true, false}) {
        in.priceHistory = on;
        const BillSaveBatch b = BuildBillSaveSQL(in);
        ASSERT_TRUE(b.ok()) << b.refusal.toStdString();
        const QString text = b.statements.join("\n");
        EXPECT_TRUE(text.contains(" )Values(5, 1, 7, 1000,2.5,2500,0,' 个')")) << text.toStdString();
        EXPECT_TRUE(text.contains(" )Values(5, 2, 8, 1,0,0,3,'箱')")) << text.toStdString();
        EXPECT_EQ(text.count("update cqproduct set FInPrice='2.5' where FModelID=7"), on ? 1 : 0);
        EXPECT_FALSE(text.contains("FModelID=8"));
        EXPECT_EQ(text.count("piOperation"), 2);
    }
    in.lines[1].cells["FPRICE"] = "x";
    in.priceHistory = true;
    EXPECT_EQ(BuildBillSaveSQL(in).refusedRow, 2);

    // The mark batch takes only the two marks and a whole id.
    EXPECT_FALSE(procuresql::ProcurePaymentFlagSQL("5", "未打印", "进货单", "JH-5"));
    EXPECT_FALSE(procuresql::ProcurePaymentFlagSQL("5 or 1=1", "已付款", "进货单", "JH-5"));
    EXPECT_FALSE(procuresql::ProcurePaymentFlagSQL("1,2", "已付款", "进货单", "JH-5"));   // not bill 12
    EXPECT_EQ(procuresql::ProcurePaymentFlagSQL("5", "已付款", "进货单", "JH-5")->value(0),
              "update cqStockBill set FSHFLAG='已付款' where FInterID=5");
}

} // namespace procure_bill_test
