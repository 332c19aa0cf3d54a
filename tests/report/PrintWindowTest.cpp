// The print window over a real data set: template list, print and preview, settings, the
// delivery note's printed flag, and its refusals.
#include "common/BillKinds.h"
#include "common/PrintTemplateCache.h"
#include "common/Settings.h"
#include "common/ui/uniBillPrintSelect.h"
#include "report/PdfText.h"
#include "report/ScriptedPrint.h"
#include "report/PrintFixture.h"
#include "report/XlsxReadBack.h"
#include "reportengine/Report.h"
#include "reportengine/ReportExport.h"
#include "reportengine/ReportLayout.h"
#include "reportengine/ReportDesignForm.h"
#include "reportengine/ReportDesigner.h"
#include "platform/ui/ModalSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "support/CloudFixture.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QProcess>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTemporaryDir>
#include <QUrl>
#include <QCheckBox>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "support/FixtureCalls.h"

using namespace tavrin;

namespace {

// Fixture for the print-window tests. Its helpers wrap the data-server calls with checks, and it
// holds the scripted printer and a scratch directory. Each test constructs its own fixture, so the
// scripted printer's counters and the temporary files start fresh in every test.
class PrintWindowTest : public test::PrintTest {
protected:
    // Stores a template file in the data set under the given id and name. A failed ASSERT here
    // ends only this helper, not the calling test, so later checks in the test still run and
    // report their own failures.
    void upload(int id, const QString &file, const QString &name)
    {
        // While this scoped object lives, the data call below counts as the fixture's own rather
        // than one made by the window under test.
        const ::tavrin::test::FixtureCalls own;
        QString hint;
        ASSERT_TRUE(DATASRV_UploadPrintTemplate(file, QString::number(id), name, hint)) << hint.toStdString();
    }
    // Runs one statement on the data set. On failure the message shows the server's hint followed
    // by the statement itself.
    void exec(const QString &sql)
    {
        const ::tavrin::test::FixtureCalls own;
        QString hint;
        ASSERT_TRUE(DATASRV_ExecSQL(sql, hint)) << hint.toStdString() << " " << sql.toStdString();
    }
    // Reads a single value. It uses EXPECT rather than ASSERT because it must return something, so
    // on failure it returns v as the call left it.
    QString value(const QString &sql)
    {
        const ::tavrin::test::FixtureCalls own;
        QString v;
        EXPECT_TRUE(DATASRV_GetValue(sql, v));
        return v;
    }
    // Reads a key from the PRINT section of setting.ini under the current ExePath. Switching
    // ExePath therefore also switches which settings file is read.
    QString ini(const QString &key) { return ReadIniString(gSysParas.ExePath() + QStringLiteral("setting.ini"), QStringLiteral("PRINT"), key); }
    // Scripted printer. It counts previews and printer dialogs, answers the printer dialog with
    // the file in pdf, and prints from the preview when previewPrints is set.
    test::ScriptedPrint print;
    // Scratch directory for PDFs, templates and exports; it is removed along with the fixture.
    QTemporaryDir tmp;
};

} // namespace

// Two notes of kind 103: 900 has no flag, and 901 starts as "未打印".
TEST_F(PrintWindowTest, DeliveryNotePrintMarksItPrinted)
{
    // The template comes from the data set's seed.
    exec(QStringLiteral("insert into cqStockBill (FInterID, FType, FBillNo, FDate) values (900, 103, 'XS900', '2024-05-01')"));
    // Note 901 starts as "未打印", so the check after previewing shows that a preview alone leaves
    // the flag untouched.
    exec(QStringLiteral("insert into cqStockBill (FInterID, FType, FBillNo, FDate, FSHFLAG) values (901, 103, 'XS901', '2024-05-01', '未打印')"));

    // Preview closed: the flag stays.
    auto *w = new Tfrmbillprintselect;
    // The QPointer becomes null once the window is deleted, which lets the test observe that
    // auto-close freed the window.
    QPointer<Tfrmbillprintselect> guard(w);
    // Constructing the window registers it in the global frmbillprintselect, and freeing it must
    // clear that global again, as checked further down.
    EXPECT_EQ(frmbillprintselect, w);
    w->l_GongnengID = 103;
    w->l_InterID = QStringLiteral("901");
    // 1 means preview; 0 (used below) means print through the printer dialog.
    w->l_IfPreview = 1;
    w->show();
    // The seed holds a single template of kind 103, so the list has exactly one row.
    ASSERT_EQ(w->grid->rowCount(), 1);
    EXPECT_EQ(w->selectedName(), QStringLiteral("发货单"));
    EXPECT_TRUE(w->cbautoclose->isChecked());   // settings default "1"
    EXPECT_TRUE(w->cbshowdialog->isChecked());
    // With preview on, this click only previews, so no printing happens and the note's flag must
    // not change.
    w->btnyesClick();
    EXPECT_EQ(print.previews, 1);
    EXPECT_EQ(value(QStringLiteral("select FSHFLAG from cqStockBill where FInterID=901")), QStringLiteral("未打印"));
    // Printing downloads the template into printtemplate/<id>.grf under ExePath; 2 is the seed
    // template's id.
    EXPECT_TRUE(QFileInfo::exists(gSysParas.ExePath() + QStringLiteral("printtemplate/2.grf")));
    // The name of the template last used is remembered in the settings.
    EXPECT_EQ(ini(QStringLiteral("TEMPLATENAME")), QStringLiteral("发货单"));
    EXPECT_FALSE(w->isVisible());   // auto-close: closed and freed
    // The window closes with a deferred delete. Flushing the posted DeferredDelete events runs
    // that deletion now, so the guard and the global pointer can be checked right away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(frmbillprintselect, nullptr);

    // Printed through the printer dialog to a PDF: the note becomes "已打印".
    w = new Tfrmbillprintselect;
    w->l_GongnengID = 103;
    w->l_InterID = QStringLiteral("900");
    w->l_IfPreview = 0;
    w->show();
    // Auto-close is turned off so the same window stays open for the later clicks. Its unchecked
    // state is written to AUTOCLOSE as "0".
    w->cbautoclose->setChecked(false);
    // The scripted printer dialog answers with this file, so the real print output lands in a PDF.
    print.pdf = tmp.filePath(QStringLiteral("note.pdf"));
    w->btnyesClick();
    // "Show dialog" is still checked, so printing goes through the printer dialog exactly once.
    EXPECT_EQ(print.dialogs, 1);
    EXPECT_TRUE(QFileInfo::exists(print.pdf));
    // A real print, unlike the preview above, sets the unmarked note to "已打印".
    EXPECT_EQ(value(QStringLiteral("select FSHFLAG from cqStockBill where FInterID=900")), QStringLiteral("已打印"));
    EXPECT_EQ(ini(QStringLiteral("AUTOCLOSE")), QStringLiteral("0"));
    EXPECT_EQ(ini(QStringLiteral("SHOWDIALOG")), QStringLiteral("1"));
    // A note already marked keeps its flag; an id that is not a number prints without rows and
    // changes nothing.
    exec(QStringLiteral("update cqStockBill set FSHFLAG='已收款' where FInterID=900"));
    // Second print of note 900. Its flag now holds another value, and it must keep that value.
    w->btnyesClick();
    EXPECT_EQ(value(QStringLiteral("select FSHFLAG from cqStockBill where FInterID=900")), QStringLiteral("已收款"));
    // This id is not a number. The window builds no data query for it at all, so nothing runs
    // against the data set.
    w->l_InterID = QStringLiteral("900 or 1=1");
    EXPECT_TRUE(w->dataQuery().isEmpty());
    // Closing the window ends the test; auto-close is off, so this is the one place the window
    // goes away.
    w->close();
}

// List kinds print the rows of the statement given in l_DATASQL rather than those of a single
// document.
TEST_F(PrintWindowTest, ListKindPrintsItsQueryRows)
{
    // One customer row, whose name and phone must appear in the printed PDF.
    exec(QStringLiteral("insert into picuslink (FItemID, FCSName, FCSType, FCSPhone) values (7001, '东方商贸', '客户', '13800000000')"));
    auto *w = new Tfrmbillprintselect;
    // 1003 is the kind of the seed's customer template, used here for a list print.
    w->l_GongnengID = 1003;
    w->l_DATASQL = QStringLiteral(" select * from picuslink where FItemID in(7001)");
    w->l_IfPreview = 1;
    w->show();
    // The user prints from the preview (through the printer dialog, answered with a PDF file).
    print.previewPrints = true;
    print.pdf = tmp.filePath(QStringLiteral("list.pdf"));
    w->btnyesClick();
    ASSERT_TRUE(QFileInfo::exists(print.pdf));
    // pdftotext without -raw. Only spaces are removed afterwards, so line breaks stay and each
    // checked string must sit on a single line of the page.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {print.pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).remove(QLatin1Char(' '));
    EXPECT_TRUE(text.contains(QStringLiteral("东方商贸")));
    // The company name set by PrintTest::SetUp reaches the page through the template's company
    // print field.
    EXPECT_TRUE(text.contains(QStringLiteral("示例商行")));   // company print field
    EXPECT_TRUE(text.contains(QStringLiteral("13800000000")));
}

// Three ways printing is refused: no template, a template row without a file, and a file the
// report engine cannot load.
TEST_F(PrintWindowTest, Refusals)
{
    // A kind without templates: one blank row, and the print button asks for a template.
    auto *w = new Tfrmbillprintselect;
    // No template exists for kind 9999. The list still shows one blank row, but nothing in it can
    // be printed.
    w->l_GongnengID = 9999;
    w->show();
    EXPECT_EQ(w->grid->rowCount(), 1);
    w->btnyesClick();
    // ui.texts() holds the messages the window showed while the test ran.
    EXPECT_TRUE(ui.texts().contains(QStringLiteral("请选择一个打印模板！")));
    w->close();

    // A template row without a file.
    exec(QStringLiteral("insert into cq_doc_template (FItemID, FName, FGongneng, FIndex, FDefault) values (60, '空模板', 9998, 1, '0')"));
    w = new Tfrmbillprintselect;
    w->l_GongnengID = 9998;
    w->show();
    w->btnyesClick();
    EXPECT_TRUE(ui.texts().contains(QStringLiteral("打印模板不存在，请重新下载此打印模板！")));
    w->close();

    // A file that is not a template: the engine error, the support page, nothing printed.
    exec(QStringLiteral("insert into cq_doc_template (FItemID, FName, FGongneng, FIndex, FDefault) values (61, '坏模板', 9997, 1, '0')"));
    // 2000 bytes of 'x'. This is not a template the engine can read, but it still counts as a
    // stored file.
    const QString bad = tmp.filePath(QStringLiteral("bad.grf"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2000, 'x'));
    }
    // Uploading the bad file lets the download succeed, so the refusal has to come from the engine
    // when it loads the file.
    upload(61, bad, QStringLiteral("坏模板"));
    QList<QUrl> opened;
    // openSupportPage is a static hook. It is swapped for a lambda that records each URL instead
    // of opening it.
    auto previous = Tfrmbillprintselect::openSupportPage;
    Tfrmbillprintselect::openSupportPage = [&](const QUrl &u) { opened << u; };
    w = new Tfrmbillprintselect;
    w->l_GongnengID = 9997;
    w->show();
    w->btnyesClick();
    // The old hook is restored right after the click, because the lambda captures the local list
    // by reference and must not outlive this block.
    Tfrmbillprintselect::openSupportPage = previous;
    bool engineText = false;
    // The message starts with the fixed engine text, and more follows after it, so only the start
    // is compared.
    for (const QString &t : ui.texts())
        engineText = engineText || t.startsWith(QStringLiteral("打印启动时产生异常，一般是由于COM组件注册失败造成！"));
    EXPECT_TRUE(engineText);
    EXPECT_EQ(opened.size(), 1);
    // The engine refused before previewing, so no preview was shown.
    EXPECT_EQ(print.previews, 0);
    w->close();
}

// Adds, rejects, renames, downloads and deletes templates for kind 103 through the window's
// management buttons.
TEST_F(PrintWindowTest, TemplateAdministration)
{
    // The shipped delivery template is found relative to this source file through __FILE__, so the
    // source tree must be present when the test runs.
    const QString src = QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../../cloud/dataset/templates/doc-2.grf"));
    auto *w = new Tfrmbillprintselect;
    w->l_GongnengID = 103;
    w->show();
    // Kind 103 starts with the seed's single template.
    ASSERT_EQ(w->grid->rowCount(), 1);

    // New template with its file: first in the list (lowest position), file stored.
    {
        // While the driver lives, each modal dialog the window opens is passed to this callback,
        // and the callback's return value becomes that dialog's result.
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *dlg = qobject_cast<TfrmAddPrintModule *>(d);
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("管理打印模板 - 新增"));
            dlg->edName->setText(QStringLiteral("发货单（窄）"));
            dlg->edpath->setText(src);
            dlg->edDescription->setText(QStringLiteral("O'Brien 的格式"));
            dlg->btnYES->click();
            // After YES accepts the dialog, its result reports the acceptance back to the window.
            return dlg->result();
        });
        // Opens the "new" dialog, which the driver above fills in and confirms.
        w->nnewClick();
    }
    ASSERT_EQ(w->grid->rowCount(), 2);
    // The new template is selected and listed first.
    EXPECT_EQ(w->selectedName(), QStringLiteral("发货单（窄）"));
    const QString newId = w->selectedId();
    // A new template takes one position below the kind's lowest, so it sorts before the seed
    // template.
    EXPECT_EQ(value(QStringLiteral("select FIndex from cq_doc_template where FItemID=") + newId), QStringLiteral("0"));
    // The quote in the description is stored as text, not treated as part of the statement.
    EXPECT_EQ(value(QStringLiteral("select FDescription from cq_doc_template where FItemID=") + newId), QStringLiteral("O'Brien 的格式"));
    // More than 1024 bytes of content show that the file itself was stored with the row.
    EXPECT_GT(value(QStringLiteral("select length(FContent) from cq_doc_template where FItemID=") + newId).toInt(), 1024);

    // A name in use (any kind) is refused and the dialog stays open.
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *dlg = qobject_cast<TfrmAddPrintModule *>(d);
            // "客户资料" belongs to kind 1003, not 103. The clash is refused even so, because names
            // are checked across every kind.
            dlg->edName->setText(QStringLiteral("客户资料"));
            // "No file" is ticked, so the name check is the only thing that can refuse the dialog.
            dlg->cbnofile->setChecked(true);
            dlg->btnYES->click();
            // A refused YES leaves the dialog open, so NO is needed to close it.
            EXPECT_TRUE(dlg->isVisible());
            dlg->btnNO->click();
            return dlg->result();
        });
        w->nnewClick();
    }
    EXPECT_TRUE(ui.texts().contains(QStringLiteral("【打印模板名称】已经使用，请重新输入！")));

    // Rename the selected one; the path box is disabled while editing.
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *dlg = qobject_cast<TfrmAddPrintModule *>(d);
            // While editing, the file cannot be changed; only the name and description can, and
            // the description comes prefilled.
            EXPECT_FALSE(dlg->edpath->isEnabled());
            EXPECT_EQ(dlg->edDescription->text(), QStringLiteral("O'Brien 的格式"));
            dlg->edName->setText(QStringLiteral("发货单（宽）"));
            dlg->btnYES->click();
            return dlg->result();
        });
        w->neditClick();
    }
    EXPECT_EQ(value(QStringLiteral("select FName from cq_doc_template where FItemID=") + newId), QStringLiteral("发货单（宽）"));

    // Download over an existing cache file asks first; then delete (the cache file stays).
    ui.answer(ui::Yes);
    // Row 0 holds the new template, because it has the lowest position.
    w->grid->selectRow(0);
    w->ndownloadClick();
    EXPECT_TRUE(ui.texts().contains(QStringLiteral("成功下载打印模板。")));
    ui.answer(ui::No);
    // With No queued, the second download stops at the overwrite question, so that question's text
    // is what gets checked.
    w->ndownloadClick();
    EXPECT_TRUE(ui.texts().contains(QStringLiteral("打印模板已存在，下载将覆盖原打印模板，继续吗？")));
    // A delete the data set refuses says why and keeps the template.
    ASSERT_TRUE(alterSchema(QStringLiteral("CREATE TRIGGER t_keep BEFORE DELETE ON cq_doc_template "
                                           "BEGIN SELECT RAISE(ABORT,'模板须保留'); END")));
    ui.answer(ui::Yes);
    w->ndeleteClick();
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("模板须保留"))) << ui.lastText().toStdString();
    EXPECT_EQ(w->grid->rowCount(), 2);
    // The trigger is dropped so the next delete can go through.
    ASSERT_TRUE(alterSchema(QStringLiteral("DROP TRIGGER t_keep")));
    ui.answer(ui::Yes);
    w->ndeleteClick();
    EXPECT_EQ(w->grid->rowCount(), 1);
    // The row is gone from the data set, not only from the grid.
    EXPECT_EQ(value(QStringLiteral("select count(*) from cq_doc_template where FItemID=") + newId), QStringLiteral("0"));
    // The id goes to the next new template: this computer's copy goes with the template.
    EXPECT_FALSE(QFileInfo::exists(printTemplatePath(newId)));
    // recorded returns an empty optional once the cache holds no entry for the id.
    EXPECT_FALSE(printcache::recorded(newId).has_value());
    w->close();
}

// Edits a template in the designer and checks that the saved layout went back to the data set.
TEST_F(PrintWindowTest, DesignEditsAndStoresTheTemplate)
{
    auto *w = new Tfrmbillprintselect;
    w->l_GongnengID = 1003;
    w->show();
    // 客户资料 is the seed template for kind 1003, with id 9 as used below.
    ASSERT_EQ(w->selectedName(), QStringLiteral("客户资料"));
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *form = qobject_cast<TReportDesignForm *>(d);
            EXPECT_NE(form, nullptr);
            if (!form)
                return 0;
            // The designer opens maximised: over the screen's free area.
            form->show();
            EXPECT_TRUE(form->isMaximized());
            EXPECT_EQ(form->frameGeometry(), form->screen()->availableGeometry());
            // Row 1 of the columns grid is the template's second column, and cell 1 holds its
            // caption. This is the caption read back below as columns[1].
            form->myGRDesigner->columnsGrid()->item(1, 1)->setText(QStringLiteral("客户名称"));
            // Saves and closes the designer, which ends the modal call.
            form->btnSaveClose->click();
            return form->result();
        });
        w->sbeditClick();
    }
    // The designed file went back to the data set: a forced download brings the new caption.
    QFile::remove(printTemplatePath(QStringLiteral("9")));
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(DATASRV_DownloadPrintTemplate(QStringLiteral("select FName,FContent from cq_doc_template where FItemID=9"),
                                                  QStringLiteral("9"), true));
    }
    // The downloaded file is loaded into the report engine to read the saved column caption.
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromFile(printTemplatePath(QStringLiteral("9"))));
    EXPECT_EQ(gr.Template().columns[1].caption, QStringLiteral("客户名称"));
    w->close();
}

// The designer knows the columns of the template's kind: the shipped delivery note previews a
// note with no error; a misspelt field is the one error, and saving names it (the owner may save).
TEST_F(PrintWindowTest, DesignerPreviewKnowsTheFieldsOfTheKind)
{
    // Product 1 and note 900 with a single row: 3 × 13.67 = 41.01. This gives the designer's
    // preview real data for kind 103.
    exec(QStringLiteral("insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FCPUnit) values(1,1,'1.1','螺丝刀','把')"));
    exec(QStringLiteral("insert into cqStockBill (FInterID, FType, FBillNo, FDate) values (900, 103, 'XS900', '2024-05-01')"));
    exec(QStringLiteral("insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT) values(900,1,1,3,13.67,41.01)"));
    auto *w = new Tfrmbillprintselect;
    w->l_GongnengID = 103;
    w->l_InterID = QStringLiteral("900");
    w->show();
    ASSERT_EQ(w->selectedName(), QStringLiteral("发货单"));
    // The cached file of the seed delivery template, id 2. The designer edits this file.
    const QString file = printTemplatePath(QStringLiteral("2"));
    // Returns the file's text, or an empty string when the file cannot be opened.
    auto fileText = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // Counts how many designer forms the driver saw; exactly one is expected.
    int designers = 0;
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *form = qobject_cast<TReportDesignForm *>(d);
            EXPECT_NE(form, nullptr);
            if (!form)
                return 0;
            ++designers;
            TGRDesigner *g = form->myGRDesigner;
            // Lets the designer handle its pending events, so the problems label and the preview
            // reflect the template before they are read.
            QCoreApplication::processEvents();
            EXPECT_TRUE(g->problemsLabel()->isHidden()) << g->problemsLabel()->text().toStdString();
            QString page = g->previewTexts().join(QLatin1Char('|'));
            EXPECT_FALSE(page.contains(QStringLiteral("【错误"))) << page.toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("单号：XS900"))) << page.toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("螺丝刀"))) << page.toStdString();

            // Finds the row in the items grid whose text, held in column 6, is the bill-number
            // caption. The loop stops at the first match.
            int row = -1;
            for (int r = 0; r < g->itemsGrid()->rowCount() && row < 0; ++r)
                if (g->itemsGrid()->item(r, 6)->text() == QStringLiteral("单号：[#FBillNo#]"))
                    row = r;
            EXPECT_GE(row, 0);
            if (row < 0)
                return 0;
            // Misspells the field, which should raise exactly one problem.
            g->itemsGrid()->item(row, 6)->setText(QStringLiteral("单号：[#FBilNo#]"));
            QCoreApplication::processEvents();
            const QString problem = QStringLiteral("报表头引用了未知字段“FBilNo”");
            EXPECT_EQ(g->problemsLabel()->text(), problem);
            page = g->previewTexts().join(QLatin1Char('|'));
            // Only the edited item shows an error marker; every other item still renders.
            EXPECT_EQ(page.count(QStringLiteral("【错误")), 1) << page.toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("单号：【错误：未知字段“FBilNo”】"))) << page.toStdString();

            // Saving names it; No keeps the file as it was, Yes saves it all the same.
            const QString before = fileText();
            // Clears the recorded messages so the count below covers only the two save attempts.
            ui.clear();
            ui.answer(ui::No);
            // With No queued, the save asks about the problem, returns false, and leaves the file
            // untouched.
            EXPECT_FALSE(form->btnSaveClick());
            EXPECT_TRUE(ui.lastText().contains(problem)) << ui.lastText().toStdString();
            EXPECT_EQ(fileText(), before);
            ui.answer(ui::Yes);
            // With Yes queued, the save goes ahead even though the problem is still there.
            EXPECT_TRUE(form->btnSaveClick());
            EXPECT_TRUE(fileText().contains(QStringLiteral("[#FBilNo#]")));
            // One question per save attempt, and nothing else was shown.
            EXPECT_EQ(ui.count(), 2);
            // Accepting the form ends the modal designer.
            form->accept();
            return form->result();
        });
        w->sbeditClick();
    }
    // The designer opened once: the driver callback ran a single time for the whole edit.
    EXPECT_EQ(designers, 1);
    // Stored as saved.
    QFile::remove(file);
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(DATASRV_DownloadPrintTemplate(QStringLiteral("select FName,FContent from cq_doc_template where FItemID=2"),
                                                  QStringLiteral("2"), true));
    }
    EXPECT_TRUE(fileText().contains(QStringLiteral("[#FBilNo#]")));
    w->close();
}

namespace {

// A shipped print template with a marker text in its report header, written to dir/name.
QString markedTemplate(const QString &shipped, const QString &marker, const QString &path)
{
    QFile in(QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../../cloud/dataset/templates/")
                                                                          + shipped));
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject doc = QJsonDocument::fromJson(in.readAll()).object();
    QJsonObject bands = doc.value(QStringLiteral("bands")).toObject();
    QJsonObject header = bands.value(QStringLiteral("reportHeader")).toObject();
    QJsonArray items = header.value(QStringLiteral("items")).toArray();
    items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("x"), 0},
                             {QStringLiteral("y"), 0}, {QStringLiteral("width"), 120}, {QStringLiteral("height"), 6},
                             {QStringLiteral("text"), marker}});
    // QJsonObject and QJsonArray are values, so each edited level has to be inserted back into its
    // parent, from the innermost level outwards.
    header.insert(QStringLiteral("items"), items);
    bands.insert(QStringLiteral("reportHeader"), header);
    doc.insert(QStringLiteral("bands"), bands);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write(QJsonDocument(doc).toJson());
    return path;
}

// Text of a printed PDF with its spaces removed but its line breaks kept. It returns an empty
// string if pdftotext does not finish within 30 seconds.
QString printedPdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QLatin1Char(' '));
}

} // namespace

// A template id reused after a delete must print the new layout, both here and on a second client
// whose cache still holds the old file.
TEST_F(PrintWindowTest, ReusedTemplateIdNeverPrintsTheDeletedLayout)
{
    exec(QStringLiteral("insert into cqStockBill (FInterID, FType, FBillNo, FDate) values (900, 103, 'XS900', '2024-05-01')"));
    exec(QStringLiteral("insert into cqsaleshoukuan (FInterID, FBillNo, FDate, FAmount) values (910, 'SK910', '2024-05-02', 12)"));
    // The marker texts reveal which of the two layouts actually printed.
    const QString deliveryFile = markedTemplate(QStringLiteral("doc-2.grf"), QStringLiteral("LAYOUTDELIVERYB"),
                                                tmp.filePath(QStringLiteral("delivery-b.grf")));
    const QString receiptFile = markedTemplate(QStringLiteral("doc-3.grf"), QStringLiteral("LAYOUTRECEIPTB"),
                                               tmp.filePath(QStringLiteral("receipt-b.grf")));
    ASSERT_FALSE(deliveryFile.isEmpty());
    ASSERT_FALSE(receiptFile.isEmpty());
    // Client A is the fixture's ExePath. Client B is a second directory, standing for another
    // computer with its own cache and settings.
    const QString clientA = gSysParas.ExePath();
    QTemporaryDir clientBDir;
    // A trailing slash is added because paths are built by appending names directly to ExePath.
    const QString clientB = clientBDir.path() + QLatin1Char('/');

    // Adds a template of the given kind through the "new" dialog and returns its id. The window
    // selects the new template, and that selection is what gets read.
    auto addTemplate = [&](int kind, const QString &name, const QString &file) {
        auto *w = new Tfrmbillprintselect;
        w->l_GongnengID = kind;
        w->show();
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *dlg = qobject_cast<TfrmAddPrintModule *>(d);
            dlg->edName->setText(name);
            dlg->edpath->setText(file);
            dlg->btnYES->click();
            return dlg->result();
        });
        w->nnewClick();
        const QString id = w->selectedId();
        EXPECT_EQ(w->selectedName(), name);
        w->close();
        return id;
    };
    // Previews the first template of the kind for the document and returns the printed text.
    auto preview = [&](int kind, const QString &interId, const QString &pdfName) {
        auto *w = new Tfrmbillprintselect;
        w->l_GongnengID = kind;
        w->l_InterID = interId;
        w->l_IfPreview = 1;
        w->show();
        // Row 0 is the template with the lowest position.
        w->grid->selectRow(0);
        print.previewPrints = true;
        print.pdf = tmp.filePath(pdfName);
        w->btnyesClick();
        w->close();
        return printedPdfText(print.pdf);
    };

    const QString n = addTemplate(103, QStringLiteral("发货单B"), deliveryFile);
    EXPECT_TRUE(preview(103, QStringLiteral("900"), QStringLiteral("a1.pdf")).contains(QStringLiteral("LAYOUTDELIVERYB")));
    // Switching ExePath switches the cache directory, so this preview downloads the template into
    // client B's cache.
    gSysParas.set(SysPara::ExePath, clientB);   // a second computer prints with it too
    EXPECT_TRUE(preview(103, QStringLiteral("900"), QStringLiteral("b1.pdf")).contains(QStringLiteral("LAYOUTDELIVERYB")));
    gSysParas.set(SysPara::ExePath, clientA);

    // Deleted on this computer; the next new template, of another kind, gets the same id.
    {
        auto *w = new Tfrmbillprintselect;
        w->l_GongnengID = 103;
        w->show();
        w->grid->selectRow(0);
        ASSERT_EQ(w->selectedId(), n);
        ui.answer(ui::Yes);
        w->ndeleteClick();
        w->close();
    }
    // The next template, of kind 104, receives the freed id n.
    EXPECT_EQ(addTemplate(104, QStringLiteral("收款单B"), receiptFile), n);

    // Client A prints the receipt layout and nothing of the deleted delivery layout.
    const QString here = preview(104, QStringLiteral("910"), QStringLiteral("a2.pdf"));
    EXPECT_TRUE(here.contains(QStringLiteral("LAYOUTRECEIPTB")));
    EXPECT_FALSE(here.contains(QStringLiteral("LAYOUTDELIVERYB")));
    gSysParas.set(SysPara::ExePath, clientB);
    // Client B still holds the old file under id n, and must print the receipt layout all the
    // same.
    const QString there = preview(104, QStringLiteral("910"), QStringLiteral("b2.pdf"));
    gSysParas.set(SysPara::ExePath, clientA);
    EXPECT_TRUE(there.contains(QStringLiteral("LAYOUTRECEIPTB")));
    EXPECT_FALSE(there.contains(QStringLiteral("LAYOUTDELIVERYB")));
}

// A cached file with no cache record must be replaced from the data set. A record that matches
// keeps the file as it is.
TEST_F(PrintWindowTest, CachedFileWithoutRecordIsFetchedAgain)
{
    // A file cached before the index existed (here: another layout under the seed's id 2).
    const QString file = printTemplatePath(QStringLiteral("2"));
    {
        // 4000 spaces is not a template the engine can read, which makes any fetch that replaces
        // it visible.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4000, ' '));
    }
    // An entry is a name and a kind; ensure compares the given entry against the entry recorded
    // for the id.
    const printcache::Entry note{QStringLiteral("发货单"), 103};
    {
        const ::tavrin::test::FixtureCalls own;
        // No entry is recorded for "2", so ensure fetches the row's content over the blank file
        // and records the entry.
        ASSERT_TRUE(printcache::ensure(QStringLiteral("2"), note));
    }
    TGridppReport gr;
    // The file loads now, which shows the seed's content replaced the spaces.
    EXPECT_TRUE(gr.LoadFromFile(file)) << gr.LastError().toStdString();
    ASSERT_TRUE(printcache::recorded(QStringLiteral("2")).has_value());
    EXPECT_EQ(*printcache::recorded(QStringLiteral("2")), note);

    // Recorded for this row: kept as it is, also when the data set is out of reach.
    {
        // Appending two spaces changes the file's size, so a second fetch would show up as a
        // changed size.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("  ");
    }
    const qint64 size = QFileInfo(file).size();
    {
        const ::tavrin::test::FixtureCalls own;
        // The recorded entry matches, so the file is kept and its size is unchanged.
        EXPECT_TRUE(printcache::ensure(QStringLiteral("2"), note));
    }
    EXPECT_EQ(QFileInfo(file).size(), size);
    // A stale file whose row cannot be fetched (no such row any more) is not used.
    ASSERT_TRUE(QFile::copy(file, printTemplatePath(QStringLiteral("77"))));
    printcache::record(QStringLiteral("77"), printcache::Entry{QStringLiteral("旧模板"), 103});
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_FALSE(printcache::ensure(QStringLiteral("77"), printcache::Entry{QStringLiteral("新模板"), 104}));
    }
}

namespace {

// The peak memory of this process since the last reset, in MB (the kernel's high-water mark).
void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Reads the VmHWM line, for example "VmHWM:   123456 kB": after the label, the first field 123456
// divided by 1024 gives 120 MB. It returns -1 when the file or the line is missing.
int peakMemoryMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return int(line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024);
    return -1;
}

// A delivery-note template over V_STOCKBILL with a computed "famount+famount", totals and the
// amount in words; `change` makes it hostile.
QByteArray noteTemplate(const std::function<void(QJsonObject &)> &change)
{
    // Each column takes its caption from its name and defaults to a text kind with no format.
    auto column = [](const char *name, const char *field, int width, const char *kind = "text", const char *format = "") {
        return QJsonObject{{"name", QString::fromUtf8(name)}, {"caption", QString::fromUtf8(name)},
                           {"field", QString::fromUtf8(field)}, {"width", width}, {"kind", kind}, {"format", format}};
    };
    QJsonObject t{
        {"format", "tavrin-report"}, {"version", 1}, {"title", QStringLiteral("发货单")},
        {"page", QJsonObject{{"paper", "A4"}, {"margins", QJsonObject{{"left", 10}, {"top", 10}, {"right", 10}, {"bottom", 10}}}}},
        {"computed", QJsonArray{QJsonObject{{"name", "FDouble"}, {"expression", "famount+famount"}}}},
        {"detail", QJsonObject{{"rowHeight", 6},
                               {"columns", QJsonArray{column("商品名称", "fcpname", 45), column("数量", "fqty", 20, "number", "#,##0.##"),
                                                      column("单价", "fprice", 25, "number", "#,##0.00"),
                                                      column("金额", "famount", 30, "number", "#,##0.00"),
                                                      column("双倍", "FDouble", 30, "number", "0.00")}}}},
        {"grandTotal", QJsonObject{{"text", QStringLiteral("合计")},
                                   {"totals", QJsonArray{QJsonObject{{"column", QStringLiteral("金额")}, {"expression", "Sum(famount)"}},
                                                         QJsonObject{{"column", QStringLiteral("双倍")}, {"expression", "Sum(famount+famount)"}}}}}},
        {"bands", QJsonObject{{"reportFooter", QJsonObject{{"height", 8}, {"items", QJsonArray{QJsonObject{
                                  {"type", "text"}, {"x", 0}, {"y", 0}, {"width", 190}, {"height", 6},
                                  {"text", QStringLiteral("大写：[#ChineseMoney(Sum(famount))#]")}}}}}}}},
        {"comment", QString(1200, QLatin1Char(' '))}};
    // The case's change runs last, so it can replace or add any key. The result is written as
    // compact JSON.
    change(t);
    return QJsonDocument(t).toJson(QJsonDocument::Compact);
}

} // namespace

// Templates a shop could store, printed through the print window from a note filled by the data
// server: what each prints, or the reason it is refused before anything is printed.
TEST_F(PrintWindowTest, HostileTemplatesPrintWholeOrAreRefused)
{
    // Three products, used by the note rows below.
    exec(QStringLiteral("insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FCPUnit) values"
                        "(1,1,'1.1','螺丝刀','把'),(2,1,'1.2','扳手','把'),(3,1,'1.3','电钻','台')"));
    // Amounts are the server's products of quantity and price: reals (41.01, 3212.55) and a whole 15.
    exec(QStringLiteral("insert into cqStockBill (FInterID, FType, FBillNo, FDate) values (900, 103, 'XS900', '2024-05-01')"));
    // Server-side amounts: 3 × 13.67 = 41.01, 2 × 7.5 = 15 and 1.5 × 2141.7 = 3212.55, for a total
    // of 3268.56. The doubled column gives 82.02, 30.00 and 6425.10, totalling 6537.12.
    exec(QStringLiteral("insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT) values"
                        "(900,1,1,3,13.67,3*13.67),(900,2,2,2,7.5,2*7.5),(900,3,3,1.5,2141.7,1.5*2141.7)"));

    // Builds a change that adds a report header of the given height, in millimetres, holding the
    // text "报表头".
    auto header = [](double height) {
        return [height](QJsonObject &t) {
            QJsonObject bands = t.value("bands").toObject();
            bands.insert("reportHeader", QJsonObject{{"height", height}, {"items", QJsonArray{QJsonObject{
                                             {"type", "text"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 8}, {"text", QStringLiteral("报表头")}}}}});
            t.insert("bands", bands);
        };
    };
    // One hostile template: how it changes the base template, and what printing it must produce or
    // refuse.
    struct Case {
        QString name;
        std::function<void(QJsonObject &)> change;
        QStringList printed;   // page by page, what each page holds; empty: refused
        QStringList absent;    // what no page holds
        QString refusal;       // part of the box's text when refused
        QStringList exported = {};  // rows of the report's .xlsx export (cells joined by "|"); empty: not exported
        int kind = 0;          // print kind; 0: a kind of its own. A delivery note's remembers what printed.
    };
    // Printed texts are written without white space, because pdfPageTexts strips all of it. The
    // absent "41.0141.01" makes sure the doubled column shows 82.02 rather than the amount
    // repeated.
    const QList<Case> cases = {
        {QStringLiteral("原样"), [](QJsonObject &) {},
         {QStringLiteral("螺丝刀313.6741.0182.02扳手27.5015.0030.00电钻1.52,141.703,212.556425.10合计3,268.566537.12"
                         "大写：叁仟贰佰陆拾捌元伍角陆分")},
         {QStringLiteral("41.0141.01")}, QString()},
        {QStringLiteral("二万分组"),
         [](QJsonObject &t) {
             // Twenty thousand groups, far above the limit of 16. The refusal must come before any
             // printing and within the memory limit.
             QJsonArray groups;
             for (int i = 0; i < 20000; ++i)
                 groups.append(QJsonObject{{"by", "FEntryID"}});
             t.insert("groups", groups);
         },
         {}, {}, QStringLiteral("模板有 20000 个分组，超过上限 16 个")},
        {QStringLiteral("报表头占满首页"), header(272),
         {QStringLiteral("报表头"), QStringLiteral("商品名称数量单价金额双倍螺丝刀313.6741.0182.02")},
         {}, QString()},
        {QStringLiteral("报表头高过纸张"), header(290), {}, {}, QStringLiteral("报表头高 290.0 毫米")},
        {QStringLiteral("页眉页脚占满纸张"),
         [](QJsonObject &t) {
             // Page header and footer of 140 mm each take 280 mm, more than the 277 mm printable
             // height of A4 with 10 mm margins. That leaves no room for a 6 mm row.
             QJsonObject bands = t.value("bands").toObject();
             bands.insert("pageHeader", QJsonObject{{"height", 140}, {"items", QJsonArray{}}});
             bands.insert("pageFooter", QJsonObject{{"height", 140}, {"items", QJsonArray{}}});
             t.insert("bands", bands);
         },
         {}, {}, QStringLiteral("放不下高 6.0 毫米的明细行")},
        {QStringLiteral("未知字段"),
         [](QJsonObject &t) {
             // Adds a column over a field the note does not have, and a total summing that field.
             // Each cell shows an error, and the total must not quietly print as 0.00.
             QJsonObject detail = t.value("detail").toObject();
             QJsonArray columns = detail.value("columns").toArray();
             columns.append(QJsonObject{{"name", "X"}, {"caption", "X"}, {"field", "FNOSUCH"}, {"width", 40}});
             detail.insert("columns", columns);
             t.insert("detail", detail);
             t.insert("grandTotal", QJsonObject{{"text", QStringLiteral("合计")},
                                                {"totals", QJsonArray{QJsonObject{{"column", QStringLiteral("金额")}, {"expression", "Sum(FNOSUCH)"}}}}});
         },
         {QStringLiteral("螺丝刀313.6741.0182.02【错误：未知字段“FNOSUCH”】")},
         {QStringLiteral("合计0.00")}, QString()},
        {QStringLiteral("页眉页脚高过纸张"),
         [header](QJsonObject &t) {
             // The header of 39 mm plus a page header and footer of 300 mm each go past the
             // printable height. The refusal names both heights and the 277 mm limit.
             header(39)(t);
             QJsonObject bands = t.value("bands").toObject();
             bands.insert("pageHeader", QJsonObject{{"height", 300}, {"items", QJsonArray{}}});
             bands.insert("pageFooter", QJsonObject{{"height", 300}, {"items", QJsonArray{}}});
             t.insert("bands", bands);
         },
         {}, {}, QStringLiteral("页眉高 300.0 毫米、页脚高 300.0 毫米，合起来超出了纸张的可打印高度 277.0 毫米，放不下报表头：请调低页眉、页脚")},
        {QStringLiteral("计算列除以零"),
         [](QJsonObject &t) {
             // fqty-fqty is 0 on every row, so each row's computed cell and its total show the
             // division error while the other columns print normally.
             t.insert("computed", QJsonArray{QJsonObject{{"name", "FDouble"}, {"expression", "famount/(fqty-fqty)"}}});
             t.insert("grandTotal", QJsonObject{{"text", QStringLiteral("合计")},
                                                {"totals", QJsonArray{QJsonObject{{"column", QStringLiteral("金额")}, {"expression", "Sum(famount)"}},
                                                                      QJsonObject{{"column", QStringLiteral("双倍")}, {"expression", "Sum(FDouble)"}}}}});
         },
         {QStringLiteral("螺丝刀313.6741.01【错误：除数为零】")
          + QStringLiteral("扳手27.5015.00【错误：除数为零】电钻1.52,141.703,212.55【错误：除数为零】合计3,268.56【错误：除数为零】")},
         {QStringLiteral("3,268.560.00")}, QString()},
        {QStringLiteral("导出的金额"),
         [](QJsonObject &t) {
             // Each row gets 0 + 66.01, so three rows sum to 198.03. The export must hold these
             // values as printed, without binary rounding noise.
             t.insert("computed", QJsonArray{QJsonObject{{"name", "FDouble"}, {"expression", "famount - famount + 66.01"}}});
             t.insert("grandTotal", QJsonObject{{"text", QStringLiteral("合计")},
                                                {"totals", QJsonArray{QJsonObject{{"column", QStringLiteral("金额")}, {"expression", "Sum(famount)"}},
                                                                      QJsonObject{{"column", QStringLiteral("双倍")}, {"expression", "Sum(FDouble)"}}}}});
         },
         {QStringLiteral("螺丝刀313.6741.0166.01")},
         {},
         QString(),
         {QStringLiteral("螺丝刀|3|13.67|41.01|66.01"), QStringLiteral("电钻|1.5|2141.7|3212.55|66.01"),
          QStringLiteral("合计|||3268.56|198.03")}},
        {QStringLiteral("除以零"),
         [](QJsonObject &t) {
             // Only the total divides by zero, so the rows print and the total shows the error.
             t.insert("grandTotal", QJsonObject{{"text", QStringLiteral("合计")},
                                                {"totals", QJsonArray{QJsonObject{{"column", QStringLiteral("金额")}, {"expression", "Sum(famount)/(fqty-fqty)"}}}}});
         },
         {QStringLiteral("合计【错误：除数为零】")}, {}, QString()},
        {QStringLiteral("报表头高过纸张的发货单"), header(290), {}, {}, QStringLiteral("290.0 毫米"), {}, billkind::Delivery},
    };
    // Rows ordered by entry, so they print in the order of the checks.
    const QString noteSql = QStringLiteral("select * from V_STOCKBILL where FInterID=900 order by FEntryID");
    // Each case gets its own template id from 70 upwards, and, unless kind is set, its own kind
    // 9000 + id with this single template.
    int id = 70;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The case's template is written here, then stored under the case's id.
        const QString file = tmp.filePath(QStringLiteral("t%1.grf").arg(id));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(noteTemplate(c.change));
        }
        // A case with no kind set gets a kind of its own, so its template is the only one in that
        // kind's list.
        const int kind = c.kind ? c.kind : 9000 + id;
        // The row is inserted first, then the upload stores the file into it.
        exec(QStringLiteral("insert into cq_doc_template (FItemID, FName, FGongneng, FIndex, FDefault) values (%1, '%2', %3, 1, '0')")
                 .arg(id).arg(c.name).arg(kind));
        upload(id, file, c.name);
        ui.clear();
        print.pdf = tmp.filePath(QStringLiteral("p%1.pdf").arg(id));
        // TEMPLATENAME is preset, so the check after printing can tell whether this print changed
        // the remembered name.
        WriteIniString(gSysParas.ExePath() + QStringLiteral("setting.ini"), QStringLiteral("PRINT"), QStringLiteral("TEMPLATENAME"),
                       QStringLiteral("发货单"));
        auto *w = new Tfrmbillprintselect;
        w->l_GongnengID = kind;
        w->l_InterID = QStringLiteral("900");
        w->l_DATASQL = noteSql;
        w->l_IfPreview = 0;
        w->show();
        // Selects the row whose name column (column 3) matches the case.
        for (int r = 0; r < w->grid->rowCount(); ++r)
            if (w->grid->item(r, 3) && w->grid->item(r, 3)->text() == c.name)
                w->grid->selectRow(r);
        ASSERT_EQ(w->selectedName(), c.name);
        w->cbautoclose->setChecked(false);
        // Peak memory is reset right before the click, so the 400 MB limit covers only this case's
        // print or refusal.
        resetPeakMemory();
        w->btnyesClick();
        EXPECT_LT(peakMemoryMb(), 400);
        w->close();
        // For a delivery note, the remembered name changes only when the template actually
        // printed.
        if (kind == billkind::Delivery) {
            EXPECT_EQ(ini(QStringLiteral("TEMPLATENAME")), c.printed.isEmpty() ? QStringLiteral("发货单") : c.name);
        }
        const QString said = ui.texts().join(QLatin1Char('\n'));
        // A refused case prints no file, shows the refusal, and names the template in quotes.
        if (c.printed.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(print.pdf)) << "refused before printing";
            EXPECT_TRUE(said.contains(c.refusal)) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("“%1”").arg(c.name))) << "names the template: " << said.toStdString();
        } else {
            // A case that prints must show no message at all.
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
            // One text per page, compared page by page with the expected list.
            const QStringList pages = test::pdfPageTexts(print.pdf);
            ASSERT_EQ(pages.size(), c.printed.size()) << pages.join(QLatin1Char('|')).toStdString();
            for (int p = 0; p < pages.size(); ++p)
                EXPECT_TRUE(pages[p].contains(c.printed[p])) << "page " << p + 1 << ": " << pages[p].toStdString();
            for (const QString &a : c.absent)
                EXPECT_FALSE(pages.join(QString()).contains(a)) << a.toStdString();
            // When the header fills the first page (272 of 277 mm, leaving 5 mm for a 6 mm row),
            // the first row must start on the next page.
            if (pages.size() > 1) {
                EXPECT_FALSE(pages[0].contains(QStringLiteral("螺丝刀"))) << "no row begins below the free room";
            }
        }
        // Export builds the report from the same file and data outside the window, then reads back
        // the .xlsx rows.
        if (!c.exported.isEmpty()) {
            // The same note exported: numbers as printed, without binary noise, and the sum of the
            // exported amounts is the printed total.
            TGridppReport gr;
            ASSERT_TRUE(gr.LoadFromFile(file)) << gr.LastError().toStdString();
            DataSet ds;
            {
                const ::tavrin::test::FixtureCalls own;
                ASSERT_TRUE(DATASRV_OpenDataSet(noteSql, ds));
            }
            gr.SetDataSet(ds);
            report::ReportLayout layout;
            layout.build(gr);
            const QString xlsx = tmp.filePath(QStringLiteral("e%1.xlsx").arg(id));
            QString err;
            ASSERT_TRUE(report::exportRows(nullptr, gr, layout, xlsx, true, &err)) << err.toStdString();
            QStringList rows;
            for (const QStringList &cells : test::readXlsx(xlsx))
                rows << cells.join(QLatin1Char('|'));
            for (const QString &row : c.exported)
                EXPECT_TRUE(rows.contains(row)) << row.toStdString() << " in " << rows.join(QLatin1Char('/')).toStdString();
            double sum = 0;
            // Sums column 3 (the amount) of every row except the first row (the header) and the
            // last row (the total). For example 41.01 + 15 + 3212.55 = 3268.56 must equal the
            // exported total.
            for (int r = 1; r + 1 < rows.size(); ++r)
                sum += rows[r].section(QLatin1Char('|'), 3, 3).toDouble();
            const QString total = rows.last().section(QLatin1Char('|'), 3, 3);
            ASSERT_FALSE(total.isEmpty());
            // Both sides are compared at two decimals, so tiny floating-point differences in the
            // sum cannot break the check.
            EXPECT_EQ(QString::number(sum, 'f', 2), QString::number(total.toDouble(), 'f', 2));
        }
        // The next case uses the next id, and with it the next file names and kind.
        ++id;
    }
}
