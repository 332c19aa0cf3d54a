// The receipt, payment, income and expense windows: states, refusals, save, audit, reversal, the
// mirror row's refusal, the account administration button and the registry.
#include "FinanceFixture.h"
#include "support/DataSetFile.h"
#include "support/TestProxy.h"

#include "common/BatchGuard.h"
#include "common/Messages.h"
#include "common/ui/WindowRegistry.h"
#include "common/ui/uniBillPrintSelect.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/TitleBarClose.h"
#include "server/uniData.h"
#include "platform/ui/WidgetSeam.h"
#include "finance/RegisterFinanceWindows.h"
#include "finance/uniACCOUNTGL.h"
#include "finance/uniProcureFukuan.h"
#include "finance/uniSaleShoukuan.h"
#include "finance/uniShouRuDan.h"
#include "finance/uniZhiChuDan.h"
#include "common/Messages.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QAbstractEventDispatcher>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class MoneyWindowTest : public SeededFinanceTest {
protected:
    static double balance() { return number("select FBalance from cqcwaccount where FItemID=5"); }
};

TEST_F(MoneyWindowTest, ReceiptSavesAuditsAndReversesFromTheWindow)
{
    auto *w = new TfrmSaleShoukuan;
    w->show();
    processEvents();
    EXPECT_EQ(w->pResult->text(), " 收款单 - 新增");
    EXPECT_TRUE(w->edBillNo->text().startsWith("SK"));
    EXPECT_TRUE(w->edaccount->findText("银行A") >= 0);

    w->edcs->setText("张三");
    w->edaccount->setEditText("银行A");
    struct Case {
        QString amount, text;
    };
    for (const Case &c : QList<Case>{{"abc", "【收款金额】输入有误！"}, {"0", "【收款金额】不能为零！"}}) {
        ui.clear();
        w->edamount->setText(c.amount);
        w->spsavebill->click();
        EXPECT_EQ(ui.lastText(), c.text);
        EXPECT_EQ(w->l_InterID, "0");
    }
    ui.clear();
    w->edamount->setText("100");
    w->spsavebill->click();
    EXPECT_EQ(ui.lastText(), "收款单保存成功。");
    ASSERT_NE(w->l_InterID, "0");
    EXPECT_EQ(w->pResult->text(), " 收款单 - 编辑") << "a saved receipt stays editable";
    EXPECT_EQ(w->lBillStatus->text(), "未审核");
    EXPECT_EQ(value("select FCSID from cqsaleshoukuan"), "1");

    // An unsaved edit is not what the audit posts.
    w->edamount->setText("999");
    ui.clear();
    w->spaudit->click();
    EXPECT_EQ(ui.lastText(), "本单已被成功审核。");
    EXPECT_EQ(w->pResult->text(), " 收款单 - 查看");
    EXPECT_FALSE(w->edamount->isEnabled());
    EXPECT_DOUBLE_EQ(balance(), 100);
    EXPECT_EQ(w->edAuditor->text(), gUserName);
    EXPECT_EQ(w->lCSQK->text(), "应收账款：￥400.00");
    ui.clear();
    w->spsavebill->click();
    EXPECT_EQ(ui.lastText(), LockedText()) << "an audited document is refused with the audit lock's words";

    ui.clear();
    ui.answer(ui::Yes);
    w->actReverse->trigger();
    EXPECT_EQ(ui.texts(), QStringList({"确实要将本单反审到【未审核】状态吗？", "本单反审核成功。"}));
    EXPECT_DOUBLE_EQ(balance(), 0);
    EXPECT_EQ(w->pResult->text(), " 收款单 - 查看") << "the window stays in view mode";
    EXPECT_EQ(w->lCSQK->text(), "应收账款：￥500.00");
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(w->lCSQK, &dbl);
    EXPECT_EQ(w->edamount->text(), "500.00") << "the receivable goes into the amount";

    // Print: the print window gets the kind and the id; the log row follows.
    int printed = 0;
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *p = qobject_cast<Tfrmbillprintselect *>(d);
            printed += p && p->l_GongnengID == 104 && p->l_InterID == w->l_InterID;
            return 0;
        });
        w->sppreviewbill->click();
        EXPECT_EQ(printed, 1);
        // The log row goes on a write thread: the window does not wait for it.
        EXPECT_TRUE(TAVRIN_WAIT(count("select * from piOperation where FOperation='打印'") == 1));
        // Bound to print audited documents only: refused while unaudited.
        ordinaryUserWith({110413, 110442});
        ui.clear();
        w->sppreviewbill->click();
        EXPECT_EQ(ui.lastText(), "本单必须在【已审核】状态，才能打印！");
        EXPECT_EQ(printed, 1);
        gIfAdmin = "1";
    }

    // Reopened, the unaudited receipt is editable.
    const QString id = w->l_InterID;
    w->close();
    auto *again = new TfrmSaleShoukuan;
    again->l_InterID = id;
    again->show();
    processEvents();
    EXPECT_EQ(again->pResult->text(), " 收款单 - 编辑");
    EXPECT_EQ(again->edcs->text(), "张三");
    EXPECT_EQ(again->edamount->text(), "100");
    again->close();
}

TEST_F(MoneyWindowTest, IncomeWindowRefusesMirrorRowAndEditsAgainAfterReversal)
{
    // A receipt audited elsewhere wrote its mirror row.
    MoneyBillEntry e;
    e.date = "2026-12-13";
    e.csId = "1";
    e.account = "银行A";
    e.amount = "100";
    const QString id = saveMoney(104, "0", e).id;
    ASSERT_TRUE(auditMoney(104, id).ok);
    const QString mirror = value("select FItemID from piperfinance where FSHOUKUANID=" + id);

    auto *m = new TfrmShouRuDan;
    m->l_InterID = mirror;
    m->show();
    processEvents();
    EXPECT_EQ(m->pResult->text(), " 收入单 - 查看");
    ui.clear();
    m->actReverse->trigger();
    EXPECT_EQ(ui.lastText(), "此单由销售收款单自动生成，不能反审！\r\r提示：可反审对应的销售收款单，本单会自动删除。");
    EXPECT_EQ(count("select * from piperfinance"), 1);
    m->close();

    auto *w = new TfrmShouRuDan;
    w->show();
    processEvents();
    EXPECT_TRUE(w->edcs->isHidden());
    // Enter moves on to the next control.
    w->activateWindow();
    w->edamount->setFocus();
    processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w->edamount);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w->edamount, &enter);
    processEvents();
    EXPECT_NE(QApplication::focusWidget(), w->edamount);
    w->edaccount->setEditText("银行A");
    w->edamount->setText("500");
    ui.clear();
    w->spsavebill->click();
    EXPECT_EQ(ui.lastText(), "必须输入【收入项目】！");
    w->edstyle->setEditText("房租收入");
    w->spsavebill->click();
    EXPECT_EQ(ui.lastText(), "收入单保存成功。");
    w->spaudit->click();
    EXPECT_DOUBLE_EQ(balance(), 600);
    ui.answer(ui::Yes);
    w->actReverse->trigger();
    EXPECT_DOUBLE_EQ(balance(), 100);
    EXPECT_EQ(w->pResult->text(), " 收入单 - 编辑");
    EXPECT_TRUE(w->edamount->isEnabled());

    // Audited again, its account deleted: the reversal goes through and names the lost account.
    w->spaudit->click();
    exec("delete from cqcwaccount where FItemID=5");
    ui.clear();
    ui.answer(ui::Yes);
    w->actReverse->trigger();
    EXPECT_EQ(ui.lastText(), "本单反审核成功。\r\r" + MissingAccountText("银行A"));
    EXPECT_EQ(w->lBillStatus->text(), "未审核");
    EXPECT_EQ(w->pResult->text(), " 收入单 - 编辑");
    w->close();
}

// Two computers save a new money document at the same instant: the number and id this one read are
// taken when its batch arrives. Its batch draws the next ones as it runs: both documents are stored,
// and this window shows the id and number its document is stored under.
TEST_F(MoneyWindowTest, DocumentsSavedAtTheSameInstantBothStore)
{
    struct Case {
        const char *name;
        std::function<TfrmMoneyBillBase *()> make;
        QString table, idField, merchant, style, type;
    };
    const QList<Case> cases{
        {"receipt", [] { return new TfrmSaleShoukuan; }, "cqsaleshoukuan", "FInterID", "张三", "", ""},
        {"payment", [] { return new TfrmProcureFukuan; }, "cqcgfukuan", "FInterID", "华东", "", ""},
        {"income", [] { return new TfrmShouRuDan; }, "piperfinance", "FItemID", "", "房租收入", "1"},
        {"expense", [] { return new TfrmZhiChuDan; }, "piperfinance", "FItemID", "", "办公费用", "2"},
    };
    TestProxy proxy(ports().data);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    const QString file = cloud().dataSetPath(dataSetName());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = count("select * from " + c.table);
        TfrmMoneyBillBase *w = c.make();
        w->show();
        processEvents();
        const QString drawn = w->edBillNo->text();
        ASSERT_FALSE(drawn.isEmpty());
        if (!c.merchant.isEmpty())
            w->edcs->setText(c.merchant);
        if (auto *j = qobject_cast<TfrmJournalBill *>(w))
            j->edstyle->setEditText(c.style);
        w->edaccount->setEditText("银行A");
        w->edamount->setText("100");
        // The other computer stores its document under the number and id this one drew, just
        // before this one's batch arrives.
        int other = -1;
        proxy.beforeForwarding("insert into " + c.table, [&] {
            const QString type = c.type.isEmpty() ? QString() : ",FType";
            other = ExecOnDataSetFile(file, QString("insert into %1(%2,FBillNo,FMemo%3) select IfNull(max(%2),0)+1,'%4',"
                                                    "'OTHER-%5'%6 from %1")
                                                .arg(c.table, c.idField, type, drawn, c.name,
                                                     c.type.isEmpty() ? QString() : "," + c.type));
        });
        ui.clear();
        w->spsavebill->click();
        ASSERT_EQ(other, 0);
        EXPECT_EQ(ui.texts(), QStringList{w->kindName() + "保存成功。"});
        EXPECT_NE(w->edBillNo->text(), drawn) << "the next number is drawn";
        EXPECT_NE(w->l_InterID, "0");
        EXPECT_EQ(count("select * from " + c.table), before + 2);
        EXPECT_EQ(value("select FAmount from " + c.table + " where " + c.idField + "=" + w->l_InterID), "100");
        EXPECT_EQ(count("select * from " + c.table + " where FMemo='OTHER-" + c.name + "'"), 1);
        EXPECT_EQ(value("select FBillNo from " + c.table + " where " + c.idField + "=" + w->l_InterID), w->edBillNo->text());
        w->close();
    }
}

// One stored money document edited on two computers, each window with its own read of it. The
// first save goes through; the second is refused in words that say what to do, keeps what its user
// typed on screen, and writes nothing; nothing of the first save is lost. An audit and its reversal
// by a third computer meanwhile are no save: the first computer saves again, and the document
// opened again saves the second computer's change.
TEST_F(MoneyWindowTest, AStoredDocumentEditedOnTwoComputersRefusesTheSecondSave)
{
    struct Case {
        const char *name;
        std::function<TfrmMoneyBillBase *()> make;
        QString table, idField, merchant, style;
    };
    const QList<Case> cases{
        {"receipt", [] { return new TfrmSaleShoukuan; }, "cqsaleshoukuan", "FInterID", "张三", ""},
        {"payment", [] { return new TfrmProcureFukuan; }, "cqcgfukuan", "FInterID", "华东", ""},
        {"income", [] { return new TfrmShouRuDan; }, "piperfinance", "FItemID", "", "房租收入"},
        {"expense", [] { return new TfrmZhiChuDan; }, "piperfinance", "FItemID", "", "办公费用"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = count("select * from " + c.table);
        auto open = [&](const QString &id) {
            TfrmMoneyBillBase *w = c.make();
            w->l_InterID = id;
            w->show();
            processEvents();
            return w;
        };
        auto stored = [&](const QString &id, const QString &column) {
            return value("select " + column + " from " + c.table + " where " + c.idField + "=" + id);
        };
        auto save = [&](TfrmMoneyBillBase *w, const QString &amount, const QString &memo) {
            w->edamount->setText(amount);
            w->edmemo->setText(memo);
            ui.clear();
            w->spsavebill->click();
            return ui.texts();
        };
        // The first computer makes the document; the second opens it.
        TfrmMoneyBillBase *first = open("0");
        const QStringList savedText{first->kindName() + "保存成功。"};
        if (!c.merchant.isEmpty())
            first->edcs->setText(c.merchant);
        if (auto *j = qobject_cast<TfrmJournalBill *>(first))
            j->edstyle->setEditText(c.style);
        first->edaccount->setEditText("银行A");
        ASSERT_EQ(save(first, "100", "new"), savedText);
        const QString id = first->l_InterID;
        const QString billNo = first->edBillNo->text();
        TfrmMoneyBillBase *second = open(id);
        ASSERT_TRUE(second->pResult->text().endsWith("编辑"));
        ASSERT_EQ(second->edamount->text(), "100");
        TfrmMoneyBillBase *old = open(id);   // a third computer, showing the same state

        EXPECT_EQ(save(first, "200", "first"), savedText);
        EXPECT_EQ(save(second, "300", "second"), QStringList{ChangedElsewhereText()});
        EXPECT_TRUE(second->pResult->text().endsWith("编辑")) << "the refused document stays on screen";
        EXPECT_EQ(second->edamount->text(), "300");
        EXPECT_EQ(second->l_InterID, id);
        EXPECT_EQ(stored(id, "FAmount||'/'||FMemo||'/'||FVersion"), "200/first/1");
        // Refused again while it is not opened anew.
        EXPECT_EQ(save(second, "300", "second"), QStringList{ChangedElsewhereText()});
        // Nor do its audit and reversal run on what it shows: refused in their own words, nothing
        // posted, and the window then shows the stored document.
        const double posted = balance();
        ui.clear();
        second->spaudit->click();
        EXPECT_EQ(ui.texts(), QStringList{msg::ChangedElsewhereOnPressText("审核")});
        EXPECT_EQ(stored(id, "FBillStatus"), "未审核");
        EXPECT_DOUBLE_EQ(balance(), posted);
        EXPECT_EQ(second->edamount->text() + "/" + second->edmemo->text(), "200/first") << "the stored document";

        // Another computer audits and reverses it (the third computer's reversal refused between):
        // the first computer's next save is no conflict.
        ASSERT_TRUE(auditMoney(second->kind(), id).ok);
        const double audited = balance();
        ui.clear();
        ui.answer(ui::Yes);
        old->actReverse->trigger();
        EXPECT_EQ(ui.texts(), QStringList{msg::ChangedElsewhereOnPressText("反审")}) << "refused before it is asked";
        EXPECT_EQ(stored(id, "FBillStatus"), "已审核");
        EXPECT_DOUBLE_EQ(balance(), audited);
        EXPECT_EQ(old->edamount->text() + "/" + old->lBillStatus->text(), "200/已审核") << "the stored document";
        ASSERT_TRUE(reverseMoney(second->kind(), id).ok);
        EXPECT_EQ(save(first, "250", "first again"), savedText);
        EXPECT_EQ(stored(id, "FAmount||'/'||FMemo||'/'||FBillStatus||'/'||FVersion"), "250/first again/未审核/2");

        // Opened again, the second computer's change saves.
        TfrmMoneyBillBase *again = open(id);
        EXPECT_EQ(again->edamount->text(), "250");
        EXPECT_EQ(save(again, "300", "second"), savedText);
        EXPECT_EQ(stored(id, "FAmount||'/'||FMemo||'/'||FBillNo||'/'||FVersion"), "300/second/" + billNo + "/3");
        EXPECT_EQ(count("select * from " + c.table), before + 1) << "one row, nothing doubled";
        EXPECT_EQ(count("select * from piOperation where FOperation='保存' and FMemo='" + billNo + "'"), 4)
            << "a log row for each save that went through, none for the refused";
        EXPECT_DOUBLE_EQ(balance(), 0) << "the reversal took back what the audit posted";
        for (TfrmMoneyBillBase *w : {first, second, old, again})
            w->close();
    }
}

// The window is closed while one of its message boxes is still open, with the real boxes and their
// own event loop: by its 关闭 (close()), and by the title bar's close as the window manager sends it
// (the X11 client message, which Qt itself drops for a window a box blocks). Nothing is freed under
// the box or the step that showed it, the window closes once the box is answered, and opens again.
TEST_F(MoneyWindowTest, ClosedWhileItsBoxIsOpenItClosesOnceTheBoxIsAnswered)
{
    struct RealBoxes {
        ui::WidgetSeam boxes;
        ui::Seam *scripted;
        explicit RealBoxes(ui::Seam *s) : scripted(s) { ui::setSeam(&boxes); }
        ~RealBoxes() { ui::setSeam(scripted); }
    } real(&ui);
    constexpr quint32 kProtocols = 901, kDeleteWindow = 902;
    ui::SetTitleBarCloseAtomsForTest(kProtocols, kDeleteWindow);
    auto titleBarClose = [&](QWidget *w) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = quint32(w->winId());
        ev.type = kProtocols;
        ev.data.data32[0] = kDeleteWindow;
        qintptr result = 0;
        // What Qt's X11 platform does with the message first: hand it to the application's filters.
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &ev, &result);
    };
    struct Case {
        const char *how;
        bool titleBar;
    };
    for (const Case &c : {Case{"关闭", false}, Case{"title bar", true}, Case{"关闭 again", false}, Case{"title bar again", true}}) {
        SCOPED_TRACE(c.how);
        QPointer<TfrmShouRuDan> w = new TfrmShouRuDan;
        w->show();
        w->activateWindow();
        ASSERT_TRUE(TAVRIN_WAIT(w->isActiveWindow()));
        w->edaccount->setEditText("银行A");
        w->edstyle->setEditText("房租收入");
        w->edamount->setText("abc");
        QString shown;
        bool openAfterClose = false;
        QTimer::singleShot(0, w, [&] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_TRUE(box);
            if (auto *m = qobject_cast<QMessageBox *>(box))
                shown = m->text();
            if (c.titleBar)
                titleBarClose(w);
            else
                w->close();
            processEvents();   // a deferred deletion would run here, under the box
            openAfterClose = w && w->isVisible();
            QTimer::singleShot(0, box, [box] { box->close(); });
        });
        w->spsavebill->click();   // "【收入金额】输入有误！" in a box of the window
        EXPECT_EQ(shown, "【收入金额】输入有误！");
        EXPECT_TRUE(openAfterClose);
        EXPECT_TRUE(TAVRIN_WAIT(!w));
    }
}

TEST_F(MoneyWindowTest, PaymentWidthAccountsButtonAndRegistry)
{
    auto *w = new TfrmProcureFukuan;
    w->show();
    processEvents();
    w->resize(500, 400);
    processEvents();
    EXPECT_GE(w->width(), 794);

    // The account administration opens modally for administrators only.
    int opened = 0;
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            opened += qobject_cast<TfrmACCOUNTGL *>(d) != nullptr;
            return 0;
        });
        w->sbACCOUNTmanagement->click();
        ordinaryUserWith({});
        ui.clear();
        w->sbACCOUNTmanagement->click();
    }
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(ui.lastText(), "您没有权限进行此操作！请咨询系统管理员。");
    w->close();

    RegisterFinanceWindows();
    for (const char *cls : {"TfrmSaleShoukuan", "TfrmProcureFukuan", "TfrmShouRuDan", "TfrmZhiChuDan"}) {
        EXPECT_TRUE(IsModuleWindowRegistered(cls)) << cls;
        EXPECT_TRUE(IsDocumentOpenerRegistered(cls)) << cls;
    }
}

} // namespace
