// The print window while the data server takes every call and never answers: its opening, its
// print and preview presses and the delivery note's printed mark run off the window thread (a
// 20 ms pulse keeps firing), the window shows that it waits, one box names it and says the server
// did not answer, nothing half-read is printed; once the server answers again, the step works once.
#include "common/BillKinds.h"
#include "common/PrintTemplateCache.h"
#include "common/ui/uniBillPrintSelect.h"
#include "common/ui/WaitingWrite.h"
#include "report/PrintFixture.h"
#include "report/ScriptedPrint.h"
#include "server/uniComDataSrv.h"
#include "support/SilentServer.h"
#include "support/Wait.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <functional>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace silentprinttest {

// A printer dialog that lets the server fall silent as the print goes out (the printed mark then
// meets the silence).
class PrintThen : public ScriptedPrint {
public:
    std::function<void()> onPrint;
    bool choosePrinter(QPrinter &printer) override
    {
        const bool chosen = ScriptedPrint::choosePrinter(printer);
        if (chosen && onPrint)
            onPrint();
        return chosen;
    }
};

class SilentPrintTest : public WithSilentDataServer<PrintTest> {
protected:
    void SetUp() override
    {
        WithSilentDataServer<PrintTest>::SetUp();
        if (HasFatalFailure())
            return;
        exec("insert into cqStockBill (FInterID, FType, FBillNo, FDate, FSHFLAG) values (900, 103, 'XS900', "
             "'2024-05-01', '未打印')");
    }
    void exec(const QString &sql)
    {
        const ::tavrin::test::FixtureCalls own;
        QString hint;
        ASSERT_TRUE(DATASRV_ExecSQL(sql, hint)) << hint.toStdString();
    }
    QString value(const QString &sql)
    {
        const ::tavrin::test::FixtureCalls own;
        QString v;
        EXPECT_TRUE(DATASRV_GetValue(sql, v));
        return v;
    }
    // The chooser of the delivery note 900, opened while the server answers.
    Tfrmbillprintselect *chooser(int preview)
    {
        auto *w = new Tfrmbillprintselect;
        w->l_GongnengID = billkind::Delivery;
        w->l_InterID = QStringLiteral("900");
        w->l_IfPreview = preview;
        return w;
    }
    // The window waits for the silent server: it shows so, keeps its pulse, and once the silence
    // ended the call one box names the window and says the server did not answer.
    // boxes: what the step shows in all (a question before the wait counts).
    // unknown: a write went under its key and its answer was lost, which the last box says instead.
    void waitsAndSaysSo(QWidget *window, int boxes = 1, bool unknown = false)
    {
        ExpectWaitedAndToldOnce(window, ui, QStringLiteral("单据打印格式"), boxes, unknown);
    }
    QString flag() { return value(QStringLiteral("select IfNull(FSHFLAG,'') from cqStockBill where FInterID=900")); }

    PrintThen print;
    QTemporaryDir tmp;
};

TEST_F(SilentPrintTest, AFailedOpeningShowsWhyWithItsButtonsShut)
{
    ASSERT_GT(m_server->port(), 0);
    silent();
    QPointer<Tfrmbillprintselect> w = chooser(1);
    w->show();
    ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(w));
    EXPECT_FALSE(w->btnyes->isEnabled());
    EXPECT_FALSE(w->sbedit->isEnabled());
    EXPECT_TRUE(w->sbclose->isEnabled());
    EXPECT_TRUE(w->selectedName().isEmpty());
    w->btnyes->click();   // shut
    EXPECT_EQ(print.previews, 0);
    EXPECT_EQ(ui.count(), 1);
    w->close();

    speaking();
    ui.clear();
    w = chooser(1);
    w->show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(w->selectedName(), QStringLiteral("发货单"));
    EXPECT_TRUE(w->btnyes->isEnabled());
    w->close();
}

// The press reads the template's file (none on this computer yet) and the rows in one call: a
// silent server prints nothing and says so; once it answers, the same press prints once and the
// note is marked printed.
TEST_F(SilentPrintTest, APrintAndAPreviewWhoseReadsMetTheSilenceShowNothing)
{
    for (const int preview : {0, 1}) {
        SCOPED_TRACE(preview ? "preview" : "print");
        for (const bool cached : {false, true}) {
            SCOPED_TRACE(cached ? "template cached" : "template fetched");
            exec("update cqStockBill set FSHFLAG='未打印' where FInterID=900");
            if (!cached)
                printcache::forget(QStringLiteral("2"));
            print.dialogs = print.previews = 0;
            print.pdf = tmp.filePath(QStringLiteral("note.pdf"));
            QFile::remove(print.pdf);
            ui.clear();
            QPointer<Tfrmbillprintselect> w = chooser(preview);
            w->show();
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
            w->cbautoclose->setChecked(false);
            ASSERT_EQ(w->selectedName(), QStringLiteral("发货单"));
            ASSERT_EQ(printcache::needsFetch(QStringLiteral("2"), w->selectedEntry()), !cached);

            silent();
            w->btnyes->click();
            ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(w));
            EXPECT_EQ(print.dialogs + print.previews, 0) << "printed without its rows";
            EXPECT_FALSE(QFileInfo::exists(print.pdf));

            speaking();
            EXPECT_EQ(flag(), QStringLiteral("未打印"));
            ui.clear();
            w->btnyes->click();
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
            EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
            EXPECT_EQ(preview ? print.previews : print.dialogs, 1);
            EXPECT_EQ(flag(), preview ? QStringLiteral("未打印") : QStringLiteral("已打印"));
            w->close();
        }
    }
}

// The print went out and the server fell silent: the printed mark waits off the window thread under
// its write key, one box says its outcome is unknown, and the window stays open; once the server
// answers, the next 打印 sends the kept mark again (it prints nothing more): marked, once.
TEST_F(SilentPrintTest, APrintedMarkThatMetTheSilenceIsWrittenByTheNextPrint)
{
    print.pdf = tmp.filePath(QStringLiteral("note.pdf"));
    QPointer<Tfrmbillprintselect> w = chooser(0);
    w->show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
    ASSERT_TRUE(w->cbautoclose->isChecked());
    print.onPrint = [this] { silent(); };
    w->btnyes->click();
    EXPECT_EQ(print.dialogs, 1);
    ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(w, 1, true));
    EXPECT_TRUE(w && w->isVisible()) << "closed before its mark was written";

    print.onPrint = nullptr;
    speaking();
    EXPECT_EQ(flag(), QStringLiteral("未打印"));
    ui.clear();
    w->btnyes->click();
    ASSERT_TRUE(TAVRIN_WAIT(!w || !WaitingWriteRunning(w)));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(print.dialogs, 1);
    EXPECT_EQ(flag(), QStringLiteral("已打印"));
    EXPECT_TRUE(TAVRIN_WAIT(!w || !w->isVisible())) << "auto-close after the mark";
}

// Template administration: the record dialog's save (its name check and the write) and a delete
// wait off the window thread; a silent server changes nothing and says so once; once it answers,
// the same press stores once.
TEST_F(SilentPrintTest, TemplateAdministrationKeepsTheWindowAnswering)
{
    exec("insert into cq_doc_template (FItemID, FName, FGongneng, FIndex, FDefault) values (70, '旧名', 103, 5, '0')");
    QPointer<Tfrmbillprintselect> w = chooser(1);
    w->show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
    ASSERT_EQ(w->grid->rowCount(), 2);
    const auto rowOf = [&](const QString &name) {
        for (int r = 0; r < w->grid->rowCount(); ++r)
            if (w->grid->item(r, 3) && w->grid->item(r, 3)->text().trimmed() == name)
                return r;
        return -1;
    };
    const auto nameOf70 = [&] { return value(QStringLiteral("select FName from cq_doc_template where FItemID=70")); };

    // The rename: the dialog waits, one box names it, it stays open; the next 确定 stores once.
    TfrmAddPrintModule dlg(w);
    dlg.l_IFNEW = false;
    dlg.l_ItemID = QStringLiteral("70");
    dlg.l_GongnengID = QStringLiteral("103");
    dlg.l_ModuleName = QStringLiteral("旧名");
    dlg.show();
    dlg.edName->setText(QStringLiteral("新名"));
    ui.clear();
    silent();
    dlg.btnYES->click();
    ASSERT_TRUE(WaitingWriteRunning(&dlg));
    processEvents(1);
    Pulse pulse(&dlg);
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&dlg)));
    EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
    EXPECT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
    ASSERT_EQ(SilentServerBoxes(ui.texts()), 1) << ui.texts().join(" / ").toStdString();
    EXPECT_TRUE(ui.messages().first().caption.contains(QStringLiteral(" - 管理打印模板")))
        << ui.messages().first().caption.toStdString();
    EXPECT_FALSE(dlg.l_IFOK);
    speaking();
    EXPECT_EQ(nameOf70(), QStringLiteral("旧名"));
    ui.clear();
    dlg.btnYES->click();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&dlg)));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
    EXPECT_TRUE(dlg.l_IFOK);
    EXPECT_EQ(nameOf70(), QStringLiteral("新名"));

    // The delete.
    w->grid->selectRow(rowOf(QStringLiteral("旧名")) >= 0 ? rowOf(QStringLiteral("旧名")) : 0);
    ASSERT_EQ(w->selectedId(), QStringLiteral("70"));
    ui.clear();
    ui.answer(ui::Yes);
    silent();
    w->ndeleteClick();
    ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(w, 2, true));
    speaking();
    EXPECT_EQ(value(QStringLiteral("select count(*) from cq_doc_template where FItemID=70")), QStringLiteral("1"));
    ui.clear();
    ui.answer(ui::Yes);
    w->ndeleteClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
    EXPECT_EQ(value(QStringLiteral("select count(*) from cq_doc_template where FItemID=70")), QStringLiteral("0"));
    EXPECT_EQ(w->grid->rowCount(), 1);
    w->close();
}

} // namespace silentprinttest
