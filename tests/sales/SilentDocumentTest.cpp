// The document windows' own steps against a data server that takes every call and never answers, as
// the owner and as a clerk (his rights read in the step's call): the opening of a new delivery note
// and of a purchase bill, 编辑 of a stored note, 新增, and the balances a note shows again after its
// quick receipt. The window keeps its pulse, one box names the window, nothing is half-shown, and
// once the server answers again the same step goes through.
#include "SilentServerFixture.h"

#include "common/ui/WindowRegistry.h"
#include "common/ui/bill/CustomerBox.h"
#include "platform/ui/ModalSeam.h"
#include "purchasing/uniProcureBill.h"

#include <QComboBox>
#include <QDialog>
#include <QTest>
#include <QPointer>

#include <functional>
#include <utility>

using namespace tavrin;
using namespace tavrin::test;

namespace silentdocumenttest {

class SilentDocumentTest : public SilentServerTest {};

TEST_F(SilentDocumentTest, OpeningEditNewAndTheQuickReceiptsBalancesKeepTheWindowAnswering)
{
    ASSERT_TRUE(m_server->port() > 0);
    const QString stored = saveNote(103, cs, {{a, "1", "12.50"}});
    for (const bool clerk : {false, true}) {
        SCOPED_TRACE(clerk ? "a clerk" : "the owner");
        if (clerk)
            ASSERT_NO_FATAL_FAILURE(loginClerk());

        // The opening of a new note and of a new purchase bill: each waits, says so naming itself,
        // and closes rather than show a half-read document.
        const std::pair<const char *, std::function<QWidget *()>> openings[] = {
            {"delivery note", [] { return OpenDocument(QStringLiteral("TfrmSaleBill"), QStringLiteral("0")); }},
            {"purchase bill", [] {
                 auto *w = new TfrmProcureBill;
                 w->show();
                 return static_cast<QWidget *>(w);
             }},
        };
        for (const auto &[name, openNew] : openings) {
            SCOPED_TRACE(name);
            silent();
            ui.clear();
            QPointer<QWidget> w = openNew();
            const QString title = w ? w->windowTitle() : QString();
            ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(w, title));
            EXPECT_TRUE(TAVRIN_WAIT(!w || !w->isVisible())) << "a failed opening closes its window";
            delete w.data();
            // The server answers again: the same opening shows its new document.
            speaking();
            ui.clear();
            QPointer<QWidget> again = openNew();
            ASSERT_TRUE(again);
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(again)));
            auto *doc = qobject_cast<TfrmBillBase *>(again.data());
            ASSERT_TRUE(doc);
            EXPECT_TRUE(doc->isVisible());
            EXPECT_FALSE(doc->edBillNo->text().isEmpty());
            EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
            delete again.data();
        }

        TfrmSaleBill *note = open(stored);
        ASSERT_TRUE(note);
        ASSERT_EQ(note->state(), TfrmBillBase::BillState::View);

        // 编辑 of the stored note: its right and status are read off the window thread; the note
        // stays in view.
        silent();
        ui.clear();
        note->actEdit->trigger();
        ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(note, note->windowTitle()));
        EXPECT_EQ(note->state(), TfrmBillBase::BillState::View);
        speaking();
        ui.clear();
        note->actEdit->trigger();
        EXPECT_TRUE(TAVRIN_WAIT(note->state() == TfrmBillBase::BillState::Edit));
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();

        // 新增: the window keeps the stored note until the new one's right and number came.
        const QString shownNo = note->edBillNo->text();
        silent();
        ui.clear();
        note->actNew->trigger();
        ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(note, note->windowTitle()));
        EXPECT_EQ(note->l_InterID, stored);
        EXPECT_EQ(note->edBillNo->text(), shownNo);
        EXPECT_EQ(note->lines()->productId(0), a);
        speaking();
        ui.clear();
        note->actNew->trigger();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
        EXPECT_EQ(note->l_InterID, QStringLiteral("0"));
        EXPECT_FALSE(note->edBillNo->text().isEmpty());
        EXPECT_NE(note->edBillNo->text(), shownNo);
        EXPECT_EQ(note->lines()->lastNamedRow(), -1);
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();

        // The quick receipt of a stored note: it was saved (the mark stored), and the server falls
        // silent as its window closes; the note's mark and balance are read again off the window
        // thread, and show the stored ones once the server answers.
        TfrmSaleBill *paid = open(stored);
        ASSERT_TRUE(paid);
        const QString markBefore = paid->lSHFLAG->text();
        ASSERT_NE(markBefore, QStringLiteral("已收款"));
        {
            const ui::ScopedModalDriver driver([&](QDialog *) {
                exec("update cqStockBill set FSHFLAG='已收款' where FInterID=" + stored);
                silent();
                ui.clear();
                return int(QDialog::Accepted);
            });
            paid->btnquickshoukuanClick();
        }
        ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(paid, paid->windowTitle()));
        EXPECT_EQ(paid->lSHFLAG->text(), markBefore);
        speaking();
        ui.clear();
        {
            const ui::ScopedModalDriver driver([](QDialog *) { return int(QDialog::Accepted); });
            paid->btnquickshoukuanClick();
        }
        EXPECT_TRUE(TAVRIN_WAIT(paid->lSHFLAG->text() == QStringLiteral("已收款")));
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
        exec("update cqStockBill set FSHFLAG='" + markBefore + "' where FInterID=" + stored);
        paid->close();
        note->close();
    }
}

// A grid cell's list (the units) is read off the window thread as its editor opens: the editor
// shows at once, the window keeps its pulse and says the server did not answer, and once it
// answers the next edit start lists the units.
TEST_F(SilentDocumentTest, AGridCellsListIsReadWhileTheWindowKeepsAnswering)
{
    TfrmSaleBill *note = open();
    ASSERT_TRUE(note);
    const QModelIndex unit = note->lines()->index(0, col(note, "FUNIT"));
    ASSERT_TRUE(unit.isValid());
    auto editUnit = [&] {
        note->advgrid->setFocus();
        note->advgrid->setCurrentIndex(unit);
        note->advgrid->edit(unit);
        return qobject_cast<QComboBox *>(note->advgrid->indexWidget(unit));
    };
    silent();
    ui.clear();
    QPointer<QComboBox> box = editUnit();
    ASSERT_TRUE(box) << "the editor shows at once";
    ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(note, note->windowTitle()));
    EXPECT_EQ(box ? box->count() : -1, 0);
    speaking();
    ui.clear();
    ASSERT_TRUE(box);
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(TAVRIN_WAIT(!box));
    box = editUnit();
    ASSERT_TRUE(box);
    EXPECT_TRUE(TAVRIN_WAIT(box && box->count() > 0));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
}

} // namespace silentdocumenttest
