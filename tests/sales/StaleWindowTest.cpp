// A document window still open on a document that another computer deleted meanwhile (from its
// list, or by the carry-over followed by the data clearing), while new documents were made: the
// new ones never take the deleted one's id, and the stale window's save, audit and reversal are
// refused in their own words before anything is asked or sent; the new documents stay as stored.
// Also: a window showing an older state than the stored one shows the stored state before its
// box says so, and its reversal is refused before the question.
#include "SalesFixture.h"

#include "common/AuditEffects.h"
#include "common/BatchGuard.h"
#include "common/DocumentListSql.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/WaitingWrite.h"
#include "finance/uniSaleShoukuan.h"
#include "shell/AdminSql.h"
#include "support/OtherComputer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <iostream>
#include <memory>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace stalewindowtest {

enum class Gone { ListDelete, CarryOverAndClearing };

const char *goneName(Gone g) { return g == Gone::ListDelete ? "list delete" : "carry-over + clearing"; }

class StaleWindow : public LineTest, public ::testing::WithParamInterface<Gone> {
protected:
    void SetUp() override
    {
        LineTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_other.login(ports().data, dataSetName(), superUser(), passwordHex()));
    }
    void TearDown() override
    {
        for (auto &w : m_money)
            delete w.data();
        LineTest::TearDown();
    }

    // One kind of document as this test makes, opens and reads it.
    struct Kind {
        const char *name;
        int kind;
        QString table;
        std::function<QString(bool audited)> make;            // a stored document's id
        std::function<TfrmBillBase *(const QString &id)> openStored;
        std::function<void(TfrmBillBase *)> change;           // the stale window's edit before its save
        QString fingerprintSql;                                // of the document "%1"
    };

    TfrmSaleShoukuan *receiptWindow(const QString &id)
    {
        auto *w = new TfrmSaleShoukuan;
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->l_InterID = id;
        w->show();
        processEvents();
        EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
        m_money << w;
        return w;
    }

    Kind note()
    {
        return Kind{"delivery note", 103, "cqStockBill",
                    [this](bool audited) {
                        // A new note through its window, as a user makes one.
                        TfrmSaleBill *w = open();
                        setCustomer(w, cs, QStringLiteral("张三"));
                        EXPECT_TRUE(type(w, 0, "FBIANMA", QStringLiteral("A001")));
                        EXPECT_TRUE(type(w, 0, "FQTY", audited ? QStringLiteral("3") : QStringLiteral("2")));
                        ui.clear();
                        w->actSave->trigger();
                        EXPECT_EQ(ui.lastText(), QStringLiteral("发货单保存成功。"));
                        if (audited) {
                            w->spaudit->click();
                            EXPECT_EQ(ui.lastText(), QStringLiteral("本单已被成功审核。"));
                        }
                        const QString id = w->l_InterID;
                        w->close();
                        return id;
                    },
                    [this](const QString &id) -> TfrmBillBase * { return open(id); },
                    [](TfrmBillBase *w) {
                        w->actEdit->trigger();
                        auto *n = static_cast<TfrmSaleBill *>(w);
                        EXPECT_TRUE(type(n, 0, "FQTY", QStringLiteral("9")));
                    },
                    "select FBillNo||'/'||FBillStatus||'/'||FVersion||'/'||(select group_concat(FQTY) from "
                    "cqStockBillEntry e where e.FInterID=b.FInterID) from cqStockBill b where FInterID=%1"};
    }

    Kind receipt()
    {
        return Kind{"receipt", 104, "cqsaleshoukuan",
                    [this](bool audited) {
                        TfrmSaleShoukuan *w = receiptWindow(QStringLiteral("0"));
                        w->edcs->setText(QStringLiteral("张三"));
                        SetCustomerId(w->edcs, cs);
                        w->edaccount->setEditText(QStringLiteral("银行A"));
                        w->edamount->setText(audited ? QStringLiteral("30") : QStringLiteral("9"));
                        ui.clear();
                        w->spsavebill->click();
                        EXPECT_EQ(ui.lastText(), QStringLiteral("收款单保存成功。"));
                        if (audited) {
                            w->spaudit->click();
                            EXPECT_EQ(ui.lastText(), QStringLiteral("本单已被成功审核。"));
                        }
                        return w->l_InterID;
                    },
                    [this](const QString &id) -> TfrmBillBase * { return receiptWindow(id); },
                    [](TfrmBillBase *w) { static_cast<TfrmSaleShoukuan *>(w)->edamount->setText(QStringLiteral("77")); },
                    "select FBillNo||'/'||FBillStatus||'/'||FVersion||'/'||FAmount from cqsaleshoukuan where FInterID=%1"};
    }

    // The other computer makes the documents go: each deleted from its list (an audited one reversed
    // there first, as the list deletes only unaudited ones), or every document by the carry-over's
    // statements followed by the data clearing's.
    void goneElsewhere(Gone how, const Kind &k, const QStringList &ids)
    {
        if (how == Gone::ListDelete) {
            for (const QString &id : ids) {
                ASSERT_TRUE(m_other.run("update " + k.table + " set FBillStatus='未审核' where FInterID=" + id));
                ASSERT_TRUE(m_other.run(doclistsql::DocumentDeleteSQL(k.kind, id, QStringLiteral("单据"), id)));
            }
        } else {
            ASSERT_TRUE(m_other.run(JoinBatchLines(adminsql::CarryOverStatements())));
            ASSERT_TRUE(m_other.run(JoinBatchLines(adminsql::ClearStatements(true))));
        }
        ASSERT_EQ(m_other.count("select 1 from " + k.table + " where FInterID in (" + ids.join(',') + ")"), 0);
    }

    OtherComputer m_other;
    QList<QPointer<TfrmBillBase>> m_money;
};

TEST_P(StaleWindow, ADeletedDocumentsWindowIsRefusedAndWritesOverNothing)
{
    const Gone how = GetParam();
    for (const Kind &k : {note(), receipt()}) {
        SCOPED_TRACE(std::string(k.name) + ", " + goneName(how));
        const QString unaudited = k.make(false), audited = k.make(true);
        ASSERT_FALSE(unaudited.isEmpty() || audited.isEmpty());
        // Three windows of the other computer's documents: one being edited, one in view to be
        // audited, one of the audited document to be reversed.
        QPointer<TfrmBillBase> editing = k.openStored(unaudited), toAudit = k.openStored(unaudited),
                               toReverse = k.openStored(audited);
        k.change(editing);

        goneElsewhere(how, k, {unaudited, audited});
        // New documents made meanwhile: the ids given up are never given again.
        const QString made1 = k.make(false), made2 = k.make(true);
        for (const QString &made : {made1, made2})
            for (const QString &gone : {unaudited, audited})
                EXPECT_NE(made, gone) << "an id given up was given again";
        const QString before1 = value(k.fingerprintSql.arg(made1)), before2 = value(k.fingerprintSql.arg(made2));

        struct Press {
            const char *what;
            TfrmBillBase *window;
            std::function<void(TfrmBillBase *)> press;
            QString action;
        } presses[] = {
            {"保存", editing, [](TfrmBillBase *w) { w->actSave->trigger(); }, "保存"},
            {"审核", toAudit, [](TfrmBillBase *w) { w->actAudit->trigger(); }, "审核"},
            {"反审", toReverse, [](TfrmBillBase *w) { w->actReverse->trigger(); }, "反审"},
        };
        for (const Press &p : presses) {
            ASSERT_TRUE(p.window);
            ui.clear();
            ui.answer(ui::Yes);   // a question would be answered Yes: there must be none
            p.press(p.window);
            EXPECT_EQ(ui.texts(), QStringList{DeletedElsewhereText(p.action)}) << p.what;
            std::cout << k.name << ", " << goneName(how) << ", " << p.what << ": "
                      << ui.texts().join(" / ").toStdString() << "\n";
        }
        EXPECT_EQ(value(k.fingerprintSql.arg(made1)), before1) << "the new document stays as stored";
        EXPECT_EQ(value(k.fingerprintSql.arg(made2)), before2);
        EXPECT_EQ(value("select count(*) from " + k.table + " where FInterID in (" + unaudited + "," + audited + ")"), "0")
            << "nothing was written under the deleted ids";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, StaleWindow, ::testing::Values(Gone::ListDelete, Gone::CarryOverAndClearing));

// A batch composed before its document was deleted (the window's read saw it still stored) is
// refused by its guard in the same words; the new document under a fresh id is untouched.
TEST_F(StaleWindow, TheGuardRefusesADeletedDocumentsBatch)
{
    const QString id = saveNote(103, cs, {{a, "2", "12.50"}});
    QString guard;
    ASSERT_TRUE(BuildBillStatusGuardSQL(103, id, QStringLiteral("已审核"), QStringLiteral("locked"), guard, nullptr,
                                        QStringLiteral("保存")));
    const QString batch = guard + "\r\nupdate cqStockBill set FMemo='stale' where FInterID=" + id;
    ASSERT_TRUE(m_other.run(doclistsql::DocumentDeleteSQL(103, id, QStringLiteral("发货单"), id)));
    const QString made = saveNote(103, cs, {{b, "1", "3"}});
    EXPECT_GT(made.toLongLong(), id.toLongLong());
    QString hint;
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_FALSE(DATASRV_ExecBatch(batch, hint));
    }
    EXPECT_EQ(hint.remove('\r').remove('\n'), DeletedElsewhereText("保存").remove('\r').remove('\n'));
    // The mark is the data set's own: the client's SQL cannot lower it.
    QString refusal;
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_FALSE(DATASRV_ExecBatch("delete from cq_id_mark", refusal));
    }
    EXPECT_EQ(value("select FLastID from cq_id_mark where FTable='cqStockBill'"), id);
}

// A window showing an older state than the stored one (another computer saved the note since):
// its audit shows the stored note before its box says "窗口已显示其中保存的内容", and its reversal is
// refused so before any question.
TEST_F(StaleWindow, AnOlderWindowShowsTheStoredNoteBeforeItsBoxAndAsksNothing)
{
    const QString id = saveNote(103, cs, {{a, "1", "12.50"}});
    TfrmSaleBill *older = open(id);
    TfrmSaleBill *first = open(id);
    ASSERT_TRUE(older && first);
    first->actEdit->trigger();
    ASSERT_TRUE(type(first, 0, "FQTY", "5"));
    ui.clear();
    first->actSave->trigger();
    ASSERT_EQ(ui.lastText(), QStringLiteral("发货单保存成功。"));

    QStringList shownAtBox;
    ui.onMessage = [&](const ui::Message &) { shownAtBox << cellOf(older, 0, "FQTY"); };
    ui.clear();
    older->actAudit->trigger();
    EXPECT_EQ(ui.texts(), QStringList{msg::ChangedElsewhereOnPressText("审核")});
    EXPECT_EQ(shownAtBox, QStringList{"5.00"}) << "the stored note is on screen while the box is open";
    EXPECT_EQ(value("select FBillStatus from cqStockBill where FInterID=" + id), "未审核");

    // Audited now, then reversed, edited and audited again on the first computer: the older window
    // (showing the first audit) is refused before it asks its question.
    ui.onMessage = nullptr;
    older->actAudit->trigger();
    ASSERT_EQ(ui.lastText(), QStringLiteral("本单已被成功审核。"));
    ui.clear();
    ui.answer(ui::Yes);
    first->actReverse->trigger();
    ASSERT_EQ(ui.lastText(), QStringLiteral("本单反审核成功。"));
    first->actEdit->trigger();
    ASSERT_TRUE(type(first, 0, "FQTY", "6"));
    first->actSave->trigger();
    first->actAudit->trigger();
    ASSERT_EQ(ui.lastText(), QStringLiteral("本单已被成功审核。"));
    shownAtBox.clear();
    ui.onMessage = [&](const ui::Message &) { shownAtBox << cellOf(older, 0, "FQTY"); };
    ui.clear();
    ui.answer(ui::Yes);
    older->actReverse->trigger();
    EXPECT_EQ(ui.texts(), QStringList{msg::ChangedElsewhereOnPressText("反审")}) << "refused without the question";
    EXPECT_EQ(shownAtBox, QStringList{"6.00"});
    EXPECT_EQ(value("select FBillStatus from cqStockBill where FInterID=" + id), "已审核");
    ui.onMessage = nullptr;
}

} // namespace stalewindowtest
