// The delivery note's audit, reversal, preview, paid mark and quick receipt as a user drives them in
// TfrmSaleBill against a fresh data set.
#include "common/AuditEffects.h"
#include "common/ui/uniBillPrintSelect.h"
#include "common/uniLoader.h"
#include "platform/ui/ModalSeam.h"
#include "report/ScriptedPrint.h"
#include "sales/uniSaleBill.h"
#include "sales/uniSaleQuickShoukuan.h"
#include "sales/uniSaleQuickShoukuanEDIT.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "support/DocumentFixture.h"
#include "support/SilentServer.h"
#include "support/Wait.h"
#include "common/ui/WaitingWrite.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::DocumentTest;

namespace sale_bill_audit_window_test {

using tavrin::test::exec;
using tavrin::test::value;

// The delivery note XS-7 of the document fixture (205.00, line A 4 made from order line 3.1);
// points by amount (10 a point).
class SaleBillAudit : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        addDeliveryNoteWithPoints();
    }

    // The note opened in a delivery-note window (view state).
    TfrmSaleBill *openNote()
    {
        auto *w = new TfrmSaleBill;
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        m_windows.emplace_back(w);
        w->l_InterID = "7";
        w->show();
        QCoreApplication::processEvents();
        return w;
    }

    // A user who is no administrator and holds the given rights.
    void loginAsClerk(const QList<int> &rights)
    {
        QStringList s{"insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) values(9,'009','小王','',1,0)"};
        for (int r : rights)
            s << QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(9,%1)").arg(r);
        ASSERT_TRUE(exec(s));
        gUserID = "9";
        gUserName = "小王";
        gIfAdmin = "0";
    }

    QString figures()
    {
        return value("select group_concat(FModelID||':'||FStockQty,' ') from (select * from cqproduct order by FModelID)")
            + " | " + value("select FCQIANKUAN||'/'||FCSJIFEN from picuslink where FItemID=1") + " | "
            + value("select count(*) from piCSJIFEN") + " | "
            + value("select FOUTQTY||'/'||FNOOUTQTY from cqOrderBillEntry where FInterID=3") + " | "
            + value("select FBillStatus from cqStockBill where FInterID=7");
    }

    void TearDown() override
    {
        m_windows.clear();
        DocumentTest::TearDown();
    }

    std::vector<std::unique_ptr<TfrmSaleBill>> m_windows;
};

TEST_F(SaleBillAudit, AuditReverseAndAuditAgain)
{
    TfrmSaleBill *w = openNote();
    ASSERT_EQ(w->state(), TfrmBillBase::BillState::View);
    const QString before = figures();
    ASSERT_EQ(before, "1:100 2:50 | 0/0 | 0 | 0/10 | 未审核");

    w->spaudit->click();
    EXPECT_EQ(ui.lastText().toStdString(), "本单已被成功审核。");
    EXPECT_EQ(figures().toStdString(), "1:90 2:46 | 205/20 | 1 | 4/6 | 已审核");
    EXPECT_EQ(w->lBillStatus->text(), "已审核");
    EXPECT_EQ(w->edAuditor->text(), "老板");
    EXPECT_EQ(w->lCSQK->text().toStdString(), "应收账款：￥205.00");
    EXPECT_EQ(value("select FOperation||'|'||FMemo from piOperation order by rowid desc limit 1"), "审核|XS-7");

    // Audit again from this window: refused by the stored status.
    w->spaudit->click();
    EXPECT_EQ(ui.lastText().toStdString(), "本单已在【已审核】状态，不能重复审核！");

    // Reversal: No keeps everything; Yes puts every figure back.
    ui.clear();
    ui.answer(ui::No);
    w->actReverse->trigger();
    EXPECT_EQ(ui.lastText().toStdString(), "确实要将本单反审到【未审核】状态吗？");
    EXPECT_EQ(figures().toStdString(), "1:90 2:46 | 205/20 | 1 | 4/6 | 已审核");
    ui.answer(ui::Yes);
    w->actReverse->trigger();
    EXPECT_EQ(ui.lastText().toStdString(), "本单反审核成功。");
    EXPECT_EQ(figures(), before);
    EXPECT_EQ(w->lBillStatus->text(), "未审核");
    EXPECT_TRUE(w->edAuditor->text().isEmpty());
    EXPECT_EQ(w->lCSQK->text().toStdString(), "应收账款：￥0.00");

    w->spaudit->click();
    EXPECT_EQ(figures().toStdString(), "1:90 2:46 | 205/20 | 1 | 4/6 | 已审核");
}

TEST_F(SaleBillAudit, TwoWindowsOnOneNote)
{
    TfrmSaleBill *a = openNote();
    TfrmSaleBill *b = openNote();
    // b starts editing while the note is unaudited; a audits; b's save is refused and moves nothing.
    b->speditbill->click();
    ASSERT_EQ(b->state(), TfrmBillBase::BillState::Edit);
    a->spaudit->click();
    ASSERT_EQ(ui.lastText().toStdString(), "本单已被成功审核。");
    const QString audited = figures();
    b->spsavebill->click();
    EXPECT_EQ(ui.lastText().toStdString(), "本单在【已审核】状态，并被锁定！请先反审本单才能继续编辑并保存！");
    EXPECT_EQ(figures(), audited);
    EXPECT_EQ(value("select FBillStatus from cqStockBill where FInterID=7"), "已审核");
    // b's audit is refused as well: stock fell by 10 once.
    b->spaudit->click();
    EXPECT_EQ(value("select FStockQty from cqproduct where FModelID=1"), "90");
}

TEST_F(SaleBillAudit, PreviewPrintsAndLogs)
{
    test::ScriptedPrint print;
    QTemporaryDir tmp;
    TfrmSaleBill *w = openNote();
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *p = qobject_cast<Tfrmbillprintselect *>(d);
        EXPECT_NE(p, nullptr);
        if (!p)
            return 0;
        EXPECT_EQ(p->l_GongnengID, 103);
        EXPECT_EQ(p->l_InterID, "7");
        EXPECT_EQ(p->l_IfPreview, 1);
        p->grid->selectRow(0);
        print.previewPrints = !print.pdf.isEmpty();
        p->btnyesClick();
        p->close();
        return 1;
    });
    // Preview closed without printing: the flag stays, the log row is written all the same.
    w->sppreviewbill->click();
    EXPECT_EQ(print.previews, 1);
    EXPECT_EQ(w->lSHFLAG->text(), "未打印");
    // The log row goes on a write thread: the window does not wait for it.
    EXPECT_TRUE(TAVRIN_WAIT(value("select count(*) from piOperation where FOperation='打印' and FMemo='XS-7'") == "1"));

    // Printed from the preview to a PDF: number, customer and lines are on it; the flag turns.
    print.pdf = tmp.filePath("note.pdf");
    w->sppreviewbill->click();
    EXPECT_EQ(w->lSHFLAG->text(), "已打印");
    EXPECT_TRUE(TAVRIN_WAIT(value("select count(*) from piOperation where FOperation='打印'") == "2"));
    QProcess p;
    p.start("pdftotext", {print.pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char *s : {"XS-7", "张三", "12.50", "20.00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
}

TEST_F(SaleBillAudit, RestrictionsOfAClerk)
{
    // 110242: print only audited notes. 110240: reverse only own audits.
    loginAsClerk({110213, 110214, 110230, 110242, 110240});
    TfrmSaleBill *w = openNote();
    int opened = 0;
    ui::ScopedModalDriver driver([&](QDialog *) {
        ++opened;
        return 0;
    });
    w->sppreviewbill->click();
    EXPECT_EQ(ui.lastText().toStdString(), "本单必须在【已审核】状态，才能打印！");
    EXPECT_EQ(opened, 0);

    ASSERT_TRUE(exec(QStringList{"update cqStockBill set FBillStatus='已审核',FAuditor='老板' where FInterID=7"}));
    w->actReverse->trigger();
    EXPECT_EQ(ui.lastText().toStdString(), "此单由【老板】审核，您没有权限反审！");
    EXPECT_EQ(value("select FBillStatus from cqStockBill where FInterID=7"), "已审核");
    w->sppreviewbill->click();
    EXPECT_EQ(opened, 1);

    // His own audit he may reverse.
    ASSERT_TRUE(exec(QStringList{"update cqStockBill set FAuditor='小王' where FInterID=7"}));
    ui.answer(ui::Yes);
    w->actReverse->trigger();
    EXPECT_EQ(value("select FBillStatus from cqStockBill where FInterID=7"), "未审核");
}

// A clerk's preview reads his print right, the restriction "audited documents only" and the status
// in one call off the window thread: with a silent server the window keeps its pulse, one box names
// it and says the server did not answer, no print window opens; once it answers, the press opens it
// once.
using SilentPreview = test::WithSilentDataServer<SaleBillAudit>;

TEST_F(SilentPreview, AClerksPreviewKeepsTheWindowAnswering)
{
    loginAsClerk({110213, 110242});
    ASSERT_TRUE(exec(QStringList{"update cqStockBill set FBillStatus='已审核',FAuditor='老板' where FInterID=7"}));
    TfrmSaleBill *w = openNote();
    int opened = 0;
    ui::ScopedModalDriver driver([&](QDialog *) {
        ++opened;
        return 0;
    });
    ui.clear();
    silent();
    w->sppreviewbill->click();
    ASSERT_TRUE(WaitingWriteRunning(w)) << "the window thread waited for the reads";
    ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteNote(w) || !WaitingWriteRunning(w)));
    EXPECT_NE(WaitingWriteNote(w), nullptr);
    test::processEvents(1);
    test::Pulse pulse(w);
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
    EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
    EXPECT_GE(pulse.ticks(), 10);
    EXPECT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
    ASSERT_EQ(test::SilentServerBoxes(ui.texts()), 1) << ui.texts().join(" / ").toStdString();
    EXPECT_TRUE(ui.messages().first().caption.endsWith(" - " + WaitingWindowName(w)))
        << ui.messages().first().caption.toStdString();
    EXPECT_EQ(opened, 0);

    speaking();
    ui.clear();
    w->sppreviewbill->click();
    ASSERT_TRUE(TAVRIN_WAIT(opened == 1 && !WaitingWriteRunning(w)));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(opened, 1);
}

TEST_F(SaleBillAudit, PaidMarkAndQuickReceipt)
{
    // The paid mark on a new note: the unsaved test comes before the right.
    loginAsClerk({});
    auto *fresh = new TfrmSaleBill;
    fresh->setAttribute(Qt::WA_DeleteOnClose, false);
    m_windows.emplace_back(fresh);
    fresh->show();
    fresh->nshoukuan->trigger();
    EXPECT_EQ(ui.lastText().toStdString(), "单据还未有保存，不能设置为：已收款！");
    fresh->btnquickshoukuan->click();
    EXPECT_EQ(ui.lastText().toStdString(), "您没有权限进行此操作！请咨询系统管理员。");

    gUserName = "老板";
    gIfAdmin = "1";
    TfrmSaleBill *w = openNote();
    w->spaudit->click();
    // The quick receipt of 100.00 from the note: history, entry, figures; the flag stays.
    QString title;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        if (auto *h = qobject_cast<TfrmSaleQuickShoukuan *>(d)) {
            title = h->ltitle->text();
            h->btnsaveclauses->click();
            return 0;
        }
        auto *e = qobject_cast<TfrmSaleQuickShoukuanEDIT *>(d);
        EXPECT_NE(e, nullptr);
        if (!e)
            return 0;
        e->edamount->setText("100.00");
        e->spsavebill->click();
        return e->result();
    });
    w->btnquickshoukuan->click();
    EXPECT_EQ(title.toStdString(), "  单号：XS-7  客户名称：张三");
    EXPECT_EQ(value("select FCQIANKUAN from picuslink where FItemID=1"), "105");
    EXPECT_EQ(value("select FBalance from cqcwaccount where FItemID=1"), "100");
    EXPECT_EQ(w->lCSQK->text().toStdString(), "应收账款：￥105.00");
    EXPECT_EQ(w->lSHFLAG->text(), "未打印");

    w->nshoukuan->trigger();
    EXPECT_EQ(w->lSHFLAG->text(), "已收款");
    EXPECT_EQ(value("select FSHFLAG from cqStockBill where FInterID=7"), "已收款");
    EXPECT_EQ(value("select FOperation from piOperation order by rowid desc limit 1"), "设置发货单标识：已收款");
}

} // namespace sale_bill_audit_window_test
