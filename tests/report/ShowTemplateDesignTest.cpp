// Display-template administration over a real data set: the list, design with the refetch before
// and the upload after, the file upload with its limits and its check, the columns of a template's
// query, and the administrators-only rule.
#include "common/ui/PlainGrid.h"
#include "common/ui/uniListBase.h"
#include "common/uniOperationLog.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportDesignForm.h"
#include "reportengine/ReportDesigner.h"
#include "reports/uniSHOW_TEMPLATE_DESIGN.h"
#include "server/WriteThreads.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "shell/uniOperationRecord.h"
#include "support/CloudFixture.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include "support/FixtureCalls.h"

using namespace tavrin;
using Col = TfrmSHOW_TEMPLATE_DESIGN::Column;

namespace {

// Fixture for the display-template tests: each helper runs its data-server call with a
// FixtureCalls guard held for that call only, reads the window's list by row, or builds files in
// the temporary directory that lives as long as the fixture.
class ShowTemplateDesignTest : public test::CloudTest {
protected:
    // Because ASSERT_TRUE is used inside a helper, a failed statement ends only this helper, after
    // reporting the server's hint together with the SQL; the calling test keeps running.
    void exec(const QString &sql)
    {
        const ::tavrin::test::FixtureCalls own;
        QString hint;
        ASSERT_TRUE(DATASRV_ExecSQL(sql, hint)) << hint.toStdString() << " " << sql.toStdString();
    }
    // Returns an empty string when the query fails, recording a non-fatal failure that names the
    // SQL.
    QString value(const QString &sql)
    {
        const ::tavrin::test::FixtureCalls own;
        QString v;
        EXPECT_TRUE(DATASRV_GetValue(sql, v)) << sql.toStdString();
        return v;
    }
    // Walks the records in their displayed order, so after a header sort the list it returns is
    // the sorted one.
    QStringList column(const TfrmSHOW_TEMPLATE_DESIGN &w, int c)
    {
        QStringList out;
        for (int r = 0; r < w.list()->recordCount(); ++r)
            out << w.list()->text(r, c);
        return out;
    }
    // The row of a template id changes when the list is sorted, so tests look it up again after
    // each reorder.
    int rowOf(const TfrmSHOW_TEMPLATE_DESIGN &w, int id) { return w.list()->rowOfId(QString::number(id)); }
    // The stored file of a display template.
    QByteArray stored(int id)
    {
        const ::tavrin::test::FixtureCalls own;
        DataSet ds;
        EXPECT_TRUE(DATASRV_OpenDataSet(QStringLiteral("select FTemplate from cq_show_template where FItemID=")
                                            + QString::number(id),
                                        ds));
        // Moves to the one row the id selects before the FTemplate bytes are read.
        ds.first();
        return ds.asBytes(QStringLiteral("FTemplate"));
    }
    // The caption of a template's column in a file.
    static QString caption(const QString &file, int column)
    {
        // Returns an empty string when the file does not load or has too few columns, which lets
        // callers assert non-empty before comparing.
        TGridppReport gr;
        if (!gr.LoadFromFile(file) || gr.Template().columns.size() <= column)
            return QString();
        return gr.Template().columns[column].caption;
    }
    // The stored template 111 padded (with spaces inside its JSON) to exactly n bytes.
    QString paddedTemplate(qint64 n, const QString &name)
    {
        QByteArray bytes = stored(111);
        // Spaces go in just before the last closing brace, so the JSON stays readable while the
        // file grows; for example, a stored file of 3000 bytes padded to 512511 gets 509511
        // spaces.
        const int brace = bytes.lastIndexOf('}');
        // A stored file with no brace, or one already larger than n, cannot be padded down, so the
        // empty path tells the caller to fail.
        if (brace < 0 || bytes.size() > n)
            return QString();
        bytes.insert(brace, QByteArray(n - bytes.size(), ' '));
        const QString path = tmp.filePath(name);
        QFile f(path);
        // The write must report exactly n bytes, or the size limits tested with this file would be
        // off.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != n)
            return QString();
        return path;
    }
    QTemporaryDir tmp;
};

} // namespace

TEST_F(ShowTemplateDesignTest, ListsTheValidTemplatesAndSortsWithNumbers)
{
    // Marking template 126 invalid checks that the list keeps only templates with FVALID=1.
    exec(QStringLiteral("update cq_show_template set FVALID=0 where FItemID=126"));
    TfrmSHOW_TEMPLATE_DESIGN w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("界面显示设计"));
    // Every valid template of the data set in number order (each report issue ships more of them).
    const QStringList ids = column(w, Col::ColId);
    // Only the first 25 ids are fixed here; the full list is compared against the FVALID=1 query
    // further down.
    EXPECT_EQ(ids.mid(0, 25), (QStringList{"1", "2", "3", "4", "5", "6", "8", "9", "11", "16", "21", "51", "56", "61", "66",
                                           "71", "76", "81", "86", "101", "106", "111", "116", "121", "201"}));
    EXPECT_FALSE(ids.contains("126"));
    QStringList valid;
    DataSet ds;
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(DATASRV_OpenDataSet(QStringLiteral("select FItemID from cq_show_template where FVALID=1 order by FItemID"), ds));
    }
    for (ds.first(); !ds.eof(); ds.next())
        valid << ds.text(QStringLiteral("FItemID"));
    EXPECT_EQ(ids, valid);
    EXPECT_TRUE(w.grid->isColumnHidden(Col::ColId));
    EXPECT_TRUE(w.grid->isColumnHidden(Col::ColSql));
    EXPECT_EQ(w.grid->horizontalHeaderItem(Col::ColEdit)->text(), QStringLiteral("编辑↓"));
    ASSERT_NE(w.rowButton(Col::ColEdit, 0), nullptr);
    EXPECT_EQ(w.rowButton(Col::ColEdit, 0)->text(), QStringLiteral("编辑界面模板"));
    EXPECT_EQ(w.rowButton(Col::ColLoad, 0)->text(), QStringLiteral("加载界面模板"));

    // Sorting by the name renumbers column 0; a row's button still works on its own row.
    w.grid->horizontalHeader()->sectionClicked(Col::ColName);
    QStringList names = column(w, Col::ColName);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    QStringList numbers;
    // After the sort, column 0 must read 1..n again in the new order.
    for (int i = 1; i <= names.size(); ++i)
        numbers << QString::number(i);
    EXPECT_EQ(column(w, Col::ColNo), numbers);
    const int row = rowOf(w, 111);
    // The content does not matter, because the overwrite question is answered No; the question
    // naming 功能操作日志 shows the button worked on the row of template 111.
    const QString file = tmp.filePath(QStringLiteral("any.grf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    ui.answerFile(file);
    ui.answer(ui::No);
    w.rowButton(Col::ColLoad, row)->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("注意：上传将覆盖原有显示模板文件。\r\r是否上传显示模板【功能操作日志】？"));
    // Pressing a row's button also makes that row current.
    EXPECT_EQ(w.grid->currentRow(), row);
}

TEST_F(ShowTemplateDesignTest, DesignRefetchesThenStoresTheDesign)
{
    const QString file = showTemplatePath(QStringLiteral("111"));
    // A second computer with its own data folder has cached the stored template.
    const QString clientA = gSysParas.ExePath();
    QTemporaryDir clientBDir;
    const QString clientB = clientBDir.path() + QLatin1Char('/');
    gSysParas.set(SysPara::ExePath, clientB);
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(DATASRV_DownloadShowTemplate(QStringLiteral("select FName,FTemplate from cq_show_template where FItemID=111"),
                                                 QStringLiteral("111"), false));
    }
    // Column 1's caption as the second computer cached it, before any edit.
    const QString oldCaption = caption(showTemplatePath(QStringLiteral("111")), 1);
    ASSERT_FALSE(oldCaption.isEmpty());
    gSysParas.set(SysPara::ExePath, clientA);

    // This computer's copy is damaged (10 bytes).
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A 10-byte file cannot be the template, so the size above 1000 checked in the designer
        // proves it was fetched again.
        f.write("0123456789");
    }
    TfrmSHOW_TEMPLATE_DESIGN w;
    w.show();
    const int row = rowOf(w, 111);
    ASSERT_GE(row, 0);
    int designers = 0;
    {
        // The driver receives the dialog that opens modally and returns its result code as the
        // exec result.
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *form = qobject_cast<TReportDesignForm *>(d);
            EXPECT_NE(form, nullptr);
            if (!form)
                return 0;
            ++designers;
            EXPECT_EQ(form->windowTitle(), QStringLiteral("模板设计-功能操作日志"));
            EXPECT_EQ(form->l_FileName, QStringLiteral("111.grf"));
            EXPECT_GT(QFileInfo(file).size(), 1000);   // fetched again before the designer opened
            EXPECT_EQ(form->myGRDesigner->columnsGrid()->item(1, 1)->text(), oldCaption);
            // Column 1's caption is changed in the designer's grid, then Save and Close stores it.
            form->myGRDesigner->columnsGrid()->item(1, 1)->setText(QStringLiteral("操作人员"));
            form->btnSaveClose->click();
            return form->result();
        });
        w.rowButton(Col::ColEdit, row)->click();
    }
    EXPECT_EQ(designers, 1);
    // A design that saves cleanly shows no message box.
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
    // Stored, and this computer's lists show it at once.
    const QString check = tmp.filePath(QStringLiteral("stored.grf"));
    {
        QFile f(check);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The stored bytes are written out so caption() can parse them.
        f.write(stored(111));
    }
    EXPECT_EQ(caption(check, 1), QStringLiteral("操作人员"));
    // The log entry gives the operation record window a row to show; it is written on a write
    // thread, so the test waits for those threads to go idle.
    AddOperationLog(QStringLiteral("显示设计"), QStringLiteral("进入功能"), QString());
    FlushDeferredOperationLog();
    ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));   // log rows go on a write thread
    {
        TfrmOperationRecord log;
        log.show();
        log.sbsearchClick();
        ASSERT_TRUE(log.GR(0)->Template().columns.size() > 1);
        EXPECT_EQ(log.GR(0)->Template().columns[1].caption, QStringLiteral("操作人员"));
    }
    // The second computer keeps its copy until its refresh menu.
    gSysParas.set(SysPara::ExePath, clientB);
    {
        TfrmOperationRecord log;
        log.show();
        log.sbsearchClick();
        ASSERT_TRUE(log.GR(0)->Template().columns.size() > 1);
        EXPECT_EQ(log.GR(0)->Template().columns[1].caption, oldCaption);
        log.N2Click();
        log.sbsearchClick();
        EXPECT_EQ(log.GR(0)->Template().columns[1].caption, QStringLiteral("操作人员"));
    }
    gSysParas.set(SysPara::ExePath, clientA);

    // Closed without saving: the unchanged file is stored all the same.
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            // While the designer is open, the stored file is replaced by a one-byte value; the
            // size match below proves the unchanged local file was uploaded even though the
            // designer was rejected.
            exec(QStringLiteral("update cq_show_template set FTemplate=X'41' where FItemID=111"));
            d->reject();
            return int(QDialog::Rejected);
        });
        w.rowButton(Col::ColEdit, row)->click();
    }
    EXPECT_EQ(stored(111).size(), QFileInfo(file).size());
    EXPECT_EQ(caption(file, 1), QStringLiteral("操作人员"));
}

// A stored file the engine cannot read opens the designer on the shipped layout, saying so; closed
// unsaved the stored file stays as it was, saved it is repaired.
TEST_F(ShowTemplateDesignTest, StoredFileTheEngineCannotReadOpensTheShippedLayout)
{
    // 1200 bytes the engine cannot read, sent to the server as a hex SQL literal.
    const QByteArray broken(1200, 'x');
    exec(QStringLiteral("update cq_show_template set FTemplate=X'") + QString::fromLatin1(broken.toHex())
         + QStringLiteral("' where FItemID=51"));
    TGridppReport shipped;
    ASSERT_TRUE(shipped.LoadFromFile(TfrmListBase::shippedShowTemplatePath(51)));
    TfrmSHOW_TEMPLATE_DESIGN w;
    w.show();
    int designers = 0;
    // The unsaved round runs first, so the saved round starts from the same broken file.
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved" : "closed unsaved");
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *form = qobject_cast<TReportDesignForm *>(d);
            EXPECT_NE(form, nullptr);
            if (!form)
                return 0;
            ++designers;
            // Lets queued events run before the note's visibility is checked.
            QCoreApplication::processEvents();
            EXPECT_FALSE(form->lNote->isHidden());
            EXPECT_TRUE(form->lNote->text().startsWith(QStringLiteral("显示模板【客户订货单查询】无法加载（")))
                << form->lNote->text().toStdString();
            EXPECT_TRUE(form->lNote->text().contains(QStringLiteral("系统自带的模板")));
            TGRDesigner *g = form->myGRDesigner;
            EXPECT_EQ(g->columnsGrid()->rowCount(), shipped.Template().columns.size());
            // The template's query gives the names: the shipped layout shows no error.
            EXPECT_TRUE(g->problemsLabel()->isHidden()) << g->problemsLabel()->text().toStdString();
            if (save)
                form->btnSaveClose->click();
            else
                form->reject();
            return form->result();
        });
        w.rowButton(Col::ColEdit, rowOf(w, 51))->click();
        // Saving must store text that loads with the shipped column count; closing unsaved must
        // leave the broken bytes exactly as they were.
        if (save) {
            TGridppReport back;
            EXPECT_TRUE(back.LoadFromText(stored(51))) << back.LastError().toStdString();
            EXPECT_EQ(back.Template().columns.size(), shipped.Template().columns.size());
        } else {
            EXPECT_EQ(stored(51), broken);
        }
    }
    EXPECT_EQ(designers, 2);

    // A row whose file is missing: the download fails.
    exec(QStringLiteral("update cq_show_template set FTemplate=null where FItemID=81"));
    w.rowButton(Col::ColEdit, rowOf(w, 81))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("加载显示模板文件失败，请检查！"));
    EXPECT_EQ(designers, 2);
}

TEST_F(ShowTemplateDesignTest, UploadKeepsTheLimitAndRefusesFilesThatAreNoTemplate)
{
    TfrmSHOW_TEMPLATE_DESIGN w;
    w.show();
    const int row = rowOf(w, 111);
    const QByteArray before = stored(111);

    // The two sizes are one byte apart, so the limit lies between them: 512511 is accepted and
    // 512512 refused.
    const QString fits = paddedTemplate(512511, QStringLiteral("fits.grf"));
    const QString over = paddedTemplate(512512, QStringLiteral("over.grf"));
    ASSERT_FALSE(fits.isEmpty());
    ASSERT_FALSE(over.isEmpty());
    const QString text = tmp.filePath(QStringLiteral("notes.grf"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 200 lines of plain text under a .grf name, which the template check must refuse.
        f.write(QByteArray("这不是模板文件。\n").repeated(200));
    }

    struct Case {
        QString file;
        QString expected;
        bool stored;
    };
    // The accepted file comes last, so the two refused cases can still compare against the size
    // before any upload.
    const Case cases[] = {
        {over, QStringLiteral("超过文件上传限制！文件大小须在500K以内！"), false},
        {text, QStringLiteral("加载显示模板文件失败，请检查！\r原因："), false},
        {fits, QStringLiteral("上传显示模板文件成功！"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ui.clear();
        ui.answerFile(c.file);
        ui.answer(ui::Yes);
        w.rowButton(Col::ColLoad, row)->click();
        // Each press shows two boxes: the overwrite question, then the outcome.
        ASSERT_EQ(ui.count(), 2);
        EXPECT_EQ(ui.messages()[0].text, QStringLiteral("注意：上传将覆盖原有显示模板文件。\r\r是否上传显示模板【功能操作日志】？"));
        EXPECT_TRUE(ui.lastText().startsWith(c.expected)) << ui.lastText().toStdString();
        EXPECT_EQ(stored(111).size(), c.stored ? 512511 : before.size());
    }
    EXPECT_EQ(ui.fileRequests().last().filter, QStringLiteral("显示模板文件 (*.grf *.GRF)"));

    // No answers Yes: nothing happens after the question.
    ui.clear();
    ui.answerFile(text);
    ui.answer(ui::No);
    // Answering No stops after the question, with no outcome box.
    w.rowButton(Col::ColLoad, row)->click();
    EXPECT_EQ(ui.count(), 1);
}

TEST_F(ShowTemplateDesignTest, ListsTheColumnsOfTheTemplatesQuery)
{
    TfrmSHOW_TEMPLATE_DESIGN w;
    w.show();
    // Every shipped template has its query, and it runs: its columns are listed, also without rows.
    for (int r = 0; r < w.list()->recordCount(); ++r) {
        SCOPED_TRACE(w.list()->text(r, Col::ColName).toStdString());
        w.grid->setCurrentCell(r, Col::ColName);
        ui.clear();
        w.sbFIELDSLIST->click();
        EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
        EXPECT_FALSE(w.MFIELDS->toPlainText().isEmpty());
    }

    w.grid->setCurrentCell(rowOf(w, 51), Col::ColName);
    w.sbFIELDSLIST->click();
    EXPECT_EQ(w.sbFIELDSLIST->text(), QStringLiteral("显示可用字段【模板: 客户订货单查询】"));
    DataSet ds;
    {
        const ::tavrin::test::FixtureCalls own;
        // The template's own FSQL is run directly to get the expected column names.
        ASSERT_TRUE(DATASRV_OpenDataSet(value(QStringLiteral("select FSQL from cq_show_template where FItemID=51")), ds));
    }
    QStringList expected;
    for (const Field &f : ds.fields())
        expected << f.name;
    // One field name per line, in the query's column order, with the cursor left at the start.
    EXPECT_EQ(w.MFIELDS->toPlainText().split(QLatin1Char('\n')), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("FBillNo"), Qt::CaseInsensitive));
    EXPECT_EQ(w.MFIELDS->textCursor().position(), 0);

    // A template without a query.
    exec(QStringLiteral("update cq_show_template set FSQL='' where FItemID=111"));
    w.LoadTemplates();
    w.grid->setCurrentCell(rowOf(w, 111), Col::ColName);
    w.sbFIELDSLIST->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先选择一个显示模板文件！"));
}

TEST_F(ShowTemplateDesignTest, EveryButtonIsForAdministratorsOnly)
{
    // Even with this permission row for user 77, a user who is not an administrator is refused.
    exec(QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(77,200010)"));
    TfrmSHOW_TEMPLATE_DESIGN w;
    w.show();
    const QByteArray before = stored(111);
    gIfAdmin = QStringLiteral("0");
    gUserID = QStringLiteral("77");
    int designers = 0;
    // Counts any modal dialog that opens; none may.
    ui::ScopedModalDriver driver([&](QDialog *) {
        ++designers;
        return 0;
    });
    // A file answer is prepared, yet no file request may be made.
    ui.answerFile(showTemplatePath(QStringLiteral("111")));
    const int row = rowOf(w, 111);
    w.grid->setCurrentCell(row, Col::ColName);
    w.rowButton(Col::ColEdit, row)->click();
    w.rowButton(Col::ColLoad, row)->click();
    w.sbFIELDSLIST->click();
    // One identical refusal for each of the three buttons, and the stored file stays unchanged.
    EXPECT_EQ(ui.texts(), QStringList(3, QStringLiteral("您没有权限进行此操作！请咨询系统管理员。")));
    EXPECT_EQ(designers, 0);
    EXPECT_TRUE(ui.fileRequests().isEmpty());
    EXPECT_EQ(stored(111), before);
}
