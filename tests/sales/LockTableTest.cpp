// Every action of a document window while the outcome of its write is unknown (its reply lost and
// the line down): each button, menu entry and key is shut but those that send the kept write
// again (保存, 编辑, 审核, 反审) and 关闭; an action reached all the same (a kind calling its slot)
// sends the kept write again first and says to press again, doing nothing else. Once the outcome is
// known every action is back as it was. The table of actions goes to the test's output.
#include "SalesFixture.h"

#include "common/Messages.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/QuickMoneyWindows.h"
#include "finance/uniSaleShoukuan.h"
#include "platform/ui/ModalSeam.h"
#include "sales/uniSaleQuickShoukuan.h"
#include "server/RpcTransport.h"
#include "support/TestProxy.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <iostream>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace locktabletest {

using Fault = TestProxy::Fault;
const std::string kBatch = "/DATASRV_SET_COMPLEXDATA";

// What a control is called in the table: its text, else its object name.
QString nameOf(QObject *o)
{
    QString text;
    if (auto *a = qobject_cast<QAction *>(o))
        text = a->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(o))
        text = b->text();
    return text.isEmpty() ? o->objectName() : text;
}

class LockTable : public LineTest {
protected:
    // The window's write lost and the line down: kept.
    void loseTheWrite(const std::function<void()> &press, const QString &action)
    {
        ui.clear();
        m_proxy->arm(Fault::CutBeforeReply, kBatch, true);
        press();
        ASSERT_TRUE(m_proxy->faulted());
        ASSERT_EQ(ui.lastText(), msg::UnknownOutcomeText(action));
    }
    void lineBack()
    {
        m_proxy->setDown(false);
        m_proxy->arm(Fault::None, std::string());
    }

    // Every action and button of the window: shut while kept, but those named open. The enabled
    // states before, for the check once the outcome is known.
    static QHash<QObject *, bool> enabledStates(QWidget *w)
    {
        QHash<QObject *, bool> states;
        for (QAction *a : w->findChildren<QAction *>())
            states.insert(a, a->isEnabled());
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            states.insert(b, b->isEnabled());
        return states;
    }
    static void expectShut(QWidget *w, const QList<QObject *> &open, const char *window)
    {
        std::cout << "\n" << window << " while its write is unknown:\n| action | state |\n";
        const QHash<QObject *, bool> states = enabledStates(w);
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            const QString name = nameOf(it.key());
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
                continue;
            const bool enabled = it.value();
            if (open.contains(it.key()))
                EXPECT_TRUE(enabled) << name.toStdString() << " sends the kept write again";
            else
                EXPECT_FALSE(enabled) << name.toStdString() << " is shut";
            std::cout << "| " << name.toStdString() << " | " << (enabled ? "open" : "shut") << " |\n";
        }
    }

};

// The new note whose save is unknown: its actions are shut and its keys do nothing; once the line is
// back the kept save is still kept until a press sends it again.
TEST_F(LockTable, TheNoteWindowIsShutWhileItsSaveIsUnknown)
{
    TfrmSaleBill *note = filledNote();
    ASSERT_TRUE(note);
    const QHash<QObject *, bool> before = enabledStates(note);
    loseTheWrite([note] { note->actSave->trigger(); }, QStringLiteral("保存"));
    const QString number = note->edBillNo->text(), title = note->pResult->text();

    expectShut(note,
               {note->actSave, note->actEdit, note->actAudit, note->actReverse, note->actClose, note->spsavebill,
                note->speditbill, note->spaudit, note->spmore, note->spclose},
               "delivery note");
    if (const QString shot = qEnvironmentVariable("TAVRIN_LOCK_SHOT"); !shot.isEmpty())
        note->grab().save(shot);
    // Keys: F2, F7 and "{" start nothing.
    lineBack();
    ui.clear();
    for (int key : {int(Qt::Key_F2), int(Qt::Key_F7)})
        QTest::keyClick(note->edBillNo, Qt::Key(key));
    QTest::keyClicks(note->edBillNo, QStringLiteral("{"));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(note->edBillNo->text(), number);
    EXPECT_EQ(note->pResult->text(), title);
    EXPECT_TRUE(note->unsettledNote()->isVisible());

    ui.clear();
    note->actSave->trigger();
    EXPECT_EQ(ui.texts(), QStringList{"发货单保存成功。"});
    const QHash<QObject *, bool> after = enabledStates(note);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << nameOf(it.key()).toStdString() << " is back";
    // 新增 now starts a new note with a number of its own; with the line down it says so and the
    // window keeps the note it shows (never half a new one).
    note->actNew->trigger();
    EXPECT_NE(note->edBillNo->text(), number);
    EXPECT_EQ(note->pResult->text(), note->titleText(TfrmBillBase::BillState::New));
    const QString shown = note->edBillNo->text();
    m_proxy->setDown(true);
    ui.clear();
    note->actNew->trigger();
    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
    EXPECT_EQ(note->edBillNo->text(), shown);
    EXPECT_FALSE(ui.texts().isEmpty());
    m_proxy->setDown(false);
}

// An action of the note reached all the same while its save is kept (a kind calling its slot):
// the kept save goes first, then the user is told to press again; the action itself does nothing
// (no picker, no mark, no new document, no copy): the data set holds the note once, as typed.
TEST_F(LockTable, AnActionReachedWhileKeptSendsTheKeptSaveFirst)
{
    int dialogs = 0;
    ui::ScopedModalDriver driver([&dialogs](QDialog *) {
        ++dialogs;
        return 0;
    });
    struct Reached {
        const char *what;
        QString word;
        std::function<void(TfrmSaleBill *)> call;
    } reached[] = {
        {"引入", "引入", [](TfrmSaleBill *n) { n->spImportClick(); }},
        {"标记本单为已收款", "标记", [](TfrmSaleBill *n) { n->nshoukuanClick(); }},
        {"新增F2", "新增", [](TfrmSaleBill *n) { n->spnewbillClick(); }},
        {"拷贝", "拷贝", [](TfrmSaleBill *n) { n->ncopyClick(); }},
        {"快捷收款", "快捷收款", [](TfrmSaleBill *n) { n->btnquickshoukuanClick(); }},
        {"预览F7", "预览", [](TfrmSaleBill *n) { n->sppreviewbillClick(); }},
    };
    int stored = 0;
    std::cout << "\n| reached while kept | window says |\n";
    for (const Reached &r : reached) {
        SCOPED_TRACE(r.what);
        TfrmSaleBill *note = filledNote();
        ASSERT_TRUE(note);
        loseTheWrite([note] { note->actSave->trigger(); }, QStringLiteral("保存"));
        EXPECT_EQ(note->edBillNo->text(), "新单") << "no number until the answer names the one drawn";
        lineBack();
        ui.clear();
        r.call(note);
        EXPECT_EQ(ui.texts(), QStringList({"发货单保存成功。", KeyedWriteRoad::pressAgainText(r.word)}));
        std::cout << "| " << r.what << " | " << ui.texts().join(" / ").toStdString() << " |\n";
        EXPECT_EQ(dialogs, 0);
        const QString number = direct("select FBillNo from cqStockBill where FInterID=" + note->l_InterID);
        EXPECT_EQ(note->edBillNo->text(), number);
        EXPECT_EQ(note->storedBillNo(), number);
        EXPECT_EQ(cellOf(note, 0, "FQTY"), "2.00");
        EXPECT_FALSE(note->unsettledNote()->isVisible());
        ++stored;
        EXPECT_EQ(direct("select count(*)||'/'||sum(e.FQTY)||'/'||sum(IfNull(b.FSHFLAG,'')='已收款') from cqStockBill b "
                         "join cqStockBillEntry e on e.FInterID=b.FInterID where b.FType=103"),
                  QString("%1/%2/0").arg(stored).arg(2 * stored))
            << "each note stored once, as typed, none marked";
        note->close();
    }
}

// A stored note whose edit's save is unknown: the paid mark writes nothing until the save is known.
TEST_F(LockTable, ThePaidMarkOfALockedEditWaitsForTheKeptSave)
{
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
    const QString id = saveNote(103, cs, {{a, "2", "12.50"}});
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_proxy->port()));
    TfrmSaleBill *note = open(id);
    ASSERT_TRUE(note);
    note->actEdit->trigger();
    ASSERT_TRUE(type(note, 0, "FQTY", QStringLiteral("5")));
    loseTheWrite([note] { note->actSave->trigger(); }, QStringLiteral("保存"));
    EXPECT_FALSE(note->nshoukuan->isEnabled());
    lineBack();
    ui.clear();
    note->nshoukuanClick();
    EXPECT_EQ(ui.texts(), QStringList({"发货单保存成功。", KeyedWriteRoad::pressAgainText("标记")}));
    EXPECT_EQ(direct("select IfNull(FSHFLAG,'')||'/'||FVersion from cqStockBill where FInterID=" + id), "/1")
        << "saved once, not marked";
    EXPECT_TRUE(note->nshoukuan->isEnabled());
}

// The receipt whose save is unknown: shut the same way (its account administration too).
TEST_F(LockTable, TheReceiptWindowIsShutWhileItsSaveIsUnknown)
{
    std::unique_ptr<TfrmSaleShoukuan> receipt(filledReceipt());
    loseTheWrite([&receipt] { receipt->spsavebill->click(); }, QStringLiteral("保存"));
    TfrmSaleShoukuan *r = receipt.get();
    expectShut(r,
               {r->actSave, r->actEdit, r->actAudit, r->actReverse, r->actClose, r->spsavebill, r->speditbill, r->spaudit,
                r->spmore, r->spclose},
               "receipt");
    EXPECT_FALSE(r->sbACCOUNTmanagement->isEnabled());
    EXPECT_TRUE(r->edamount->isReadOnly() || !r->edamount->isEnabled());
    ui.clear();
    QTest::keyClick(r->edamount, Qt::Key_F2);
    QTest::keyClick(r->edamount, Qt::Key_F7);
    EXPECT_TRUE(ui.texts().isEmpty());
    EXPECT_EQ(r->edBillNo->text(), "新单") << "no number until the answer names the one drawn";

    lineBack();
    ui.clear();
    r->spnewbillClick();   // reached all the same: the kept save first, then press again
    EXPECT_EQ(ui.texts(), QStringList({"收款单保存成功。", KeyedWriteRoad::pressAgainText("新增")}));
    EXPECT_EQ(direct("select count(*)||'/'||sum(FAmount) from cqsaleshoukuan"), "1/2");
    EXPECT_TRUE(r->actNew->isEnabled());
    EXPECT_TRUE(r->sbACCOUNTmanagement->isEnabled()) << "the saved receipt stays editable";
}

// The quick receipt's entry whose 保存并审核 is unknown: only 保存并审核 (sending it again) and 关闭 are
// open, its boxes take no input.
TEST_F(LockTable, TheQuickReceiptEntryIsShutWhileItsBatchIsUnknown)
{
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
    const QString id = saveNote(103, cs, {{a, "2", "12.50"}});
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_proxy->port()));
    TfrmSaleBill *note = open(id);
    ASSERT_TRUE(note);
    ui.clear();
    note->spaudit->click();
    ASSERT_EQ(ui.lastText(), QStringLiteral("本单已被成功审核。"));
    auto quick = std::make_unique<TfrmSaleQuickShoukuan>();
    quick->l_SaleInterID = note->l_InterID;
    quick->l_CSID = cs;
    quick->l_CSName = QStringLiteral("张三");
    quick->l_BillNo = note->storedBillNo();
    quick->show();
    bool checked = false;
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *e = qobject_cast<TfrmQuickMoneyEntry *>(d);
            if (!e)
                return 0;
            e->edamount->setText(QStringLiteral("5"));
            loseTheWrite([e] { e->spsavebill->click(); }, QStringLiteral("保存"));
            std::cout << "\nquick receipt entry while its batch is unknown:\n";
            for (QAbstractButton *b : e->findChildren<QAbstractButton *>()) {
                std::cout << "| " << nameOf(b).toStdString() << " | " << (b->isEnabled() ? "open" : "shut") << " |\n";
                EXPECT_TRUE(b == e->spsavebill || b == e->spclose || !b->isEnabled() || !b->isVisible())
                    << nameOf(b).toStdString();
            }
            EXPECT_TRUE(e->edamount->isReadOnly());
            EXPECT_TRUE(e->edmemo->isReadOnly());
            EXPECT_FALSE(e->edaccount->isEnabled());
            EXPECT_FALSE(e->edstyle->isEnabled());
            EXPECT_FALSE(e->eddate->isEnabled());
            EXPECT_TRUE(e->lUnsettled->isVisible());
            lineBack();
            ui.clear();
            e->spsavebill->click();
            EXPECT_EQ(ui.texts(), QStringList{"快捷收款成功。"});
            checked = true;
            return e->result();
        });
        quick->btnsaveclauses->click();
    }
    EXPECT_TRUE(checked);
    EXPECT_EQ(direct("select count(*) from cqsaleshoukuan"), "1");
}

} // namespace locktabletest
