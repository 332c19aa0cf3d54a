// The designer: reload, edit, post, dirty flag; the design window saves and reloads the file.
#include "reportengine/Report.h"
#include "reportengine/ReportDesignForm.h"
#include "reportengine/ReportDesigner.h"
#include "report/ReportFixtures.h"
#include "support/ScriptedUi.h"
#include "support/SourcePaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

TEST(ReportDesigner, EditPostSaveReload)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("7.grf"));
    {
        TGridppReport src;
        ASSERT_TRUE(src.LoadFromText(test::groupedSalesTemplate()));
        ASSERT_TRUE(src.SaveToFile(file));
    }
    const QByteArray original = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    TReportDesignForm form;
    form.l_FilePath = dir.path() + QLatin1Char('/');
    form.l_FileName = QStringLiteral("7.grf");
    form.l_TEMPNAME = QStringLiteral("销售明细");
    form.FormShow();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("模板设计-销售明细"));
    TGRDesigner *d = form.myGRDesigner;
    EXPECT_FALSE(d->Dirty());   // an untouched template is not dirty
    ASSERT_EQ(d->columnsGrid()->rowCount(), 7);
    ASSERT_EQ(d->itemsGrid()->rowCount(), 4);
    // Posting untouched forms gives back the same template.
    report::ReportTemplate same;
    ASSERT_TRUE(d->formsTemplate(same, nullptr));
    EXPECT_EQ(same.toJson(), form.myGridppReport->Template().toJson());

    // Change a caption: dirty; save through the window; reload: the change is there.
    d->columnsGrid()->item(3, 1)->setText(QStringLiteral("品名"));
    EXPECT_TRUE(d->Dirty());
    ASSERT_TRUE(form.btnSaveClick());
    EXPECT_FALSE(d->Dirty());
    TGridppReport back;
    ASSERT_TRUE(back.LoadFromFile(file)) << back.LastError().toStdString();
    EXPECT_EQ(back.Template().columns[3].caption, QStringLiteral("品名"));
    EXPECT_EQ(back.Template().groups.size(), 2);
    EXPECT_EQ(back.Template().grandTotal.totals.size(), 3);
    EXPECT_EQ(back.Template().computed.size(), 2);
    form.myGridppReport->LoadFromFile(file);
    d->Reload();
    EXPECT_FALSE(d->Dirty());
    EXPECT_EQ(d->columnsGrid()->item(3, 1)->text(), QStringLiteral("品名"));

    // A field no column knows: the post is refused with a clear error, the report unchanged.
    d->columnsGrid()->item(3, 2)->setText(QStringLiteral("FNoSuch"));
    EXPECT_FALSE(d->Post());
    EXPECT_TRUE(d->LastError().contains(QStringLiteral("FNoSuch")));
    EXPECT_EQ(form.myGridppReport->Template().columns[3].field, QStringLiteral("FCPName"));
    test::ScriptedUi ui;
    EXPECT_FALSE(form.btnSaveClick());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("打印模板【7.grf】保存失败！！！\r原因：")));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("FNoSuch"))) << ui.lastText().toStdString();
    // So is an expression that does not parse.
    d->columnsGrid()->item(3, 2)->setText(QStringLiteral("FCPName"));
    d->itemsGrid()->item(0, 6)->setText(QStringLiteral("[#Sum(FAmount#]"));
    EXPECT_FALSE(form.btnSaveClick());
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("报表头"))) << ui.lastText().toStdString();
    Q_UNUSED(original);
}

TEST(ReportDesigner, LivePreviewFollowsTheForms)
{
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    gr.SetDataSet(test::groupedSalesRows(30));
    TGRDesigner d;
    d.SetReport(&gr);
    d.Reload();
    QCoreApplication::processEvents();
    ASSERT_FALSE(d.previewLabel()->pixmap().isNull());
    const QImage before = d.previewLabel()->pixmap().toImage();
    d.itemsGrid()->item(0, 6)->setText(QStringLiteral("另一个标题"));
    QCoreApplication::processEvents();
    EXPECT_NE(d.previewLabel()->pixmap().toImage(), before);
    // The report itself changes only on Post.
    EXPECT_EQ(gr.Template().reportHeader.items[0].text, QStringLiteral("[#打印公司名称#] 销售明细"));
    ASSERT_TRUE(d.Post());
    EXPECT_EQ(gr.Template().reportHeader.items[0].text, QStringLiteral("另一个标题"));
    EXPECT_EQ(gr.RecordCount(), 30);   // records rebuilt under the new template
}

// Columns wider than the paper are an error in the designer (the template still prints), and so
// is a key the loader ignored; narrowing the columns clears the first.
TEST(ReportDesigner, ShowsWhatDoesNotFitThePaper)
{
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(R"({"title": "宽", "detail": {"columns": [
        {"name": "A", "caption": "甲", "field": "FA", "width": 120}, {"name": "B", "caption": "乙", "field": "FB", "width": 80, "wdith": 1}]}})"));
    TGRDesigner d;
    d.SetReport(&gr);
    d.Reload();
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.problemsLabel()->isHidden());
    EXPECT_TRUE(d.problemsLabel()->text().contains(QStringLiteral("明细列总宽 200 毫米，超出纸张的可打印宽度 190 毫米")))
        << d.problemsLabel()->text().toStdString();
    EXPECT_TRUE(d.problemsLabel()->text().contains(QStringLiteral("“wdith”")));
    EXPECT_FALSE(d.previewLabel()->pixmap().isNull());   // it still previews
    d.columnsGrid()->item(0, 3)->setText(QStringLiteral("110"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.problemsLabel()->text().contains(QStringLiteral("明细列总宽")));
    ASSERT_TRUE(d.Post());
    // A column that should not grow says so in its row; new text rows grow by default.
    EXPECT_TRUE(gr.Template().columns[0].canGrow);
    d.columnsGrid()->item(0, 7)->setText(QStringLiteral("0"));
    ASSERT_TRUE(d.Post());
    EXPECT_FALSE(gr.Template().columns[0].canGrow);
}

// A template that cannot print whole says why in the designer before anyone prints it: a page
// header and footer together as tall as the page leave no room for a row.
TEST(ReportDesigner, ShowsWhyATemplateCannotPrint)
{
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(R"({"title": "满页", "detail": {"columns": [{"name": "A", "caption": "甲", "field": "FA", "width": 50}]},
        "bands": {"pageHeader": {"height": 140}, "pageFooter": {"height": 140}}})"));
    DataSet ds;
    ds.addField(QStringLiteral("FA"));
    ds.appendRow({QStringLiteral("一行")});
    gr.SetDataSet(ds);
    TGRDesigner d;
    d.SetReport(&gr);
    d.Reload();
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.problemsLabel()->isHidden());
    EXPECT_TRUE(d.problemsLabel()->text().contains(QStringLiteral("放不下高 6.0 毫米的明细行"))) << d.problemsLabel()->text().toStdString();
    EXPECT_TRUE(d.previewLabel()->pixmap().isNull());
}

// Without rows the designer cannot tell a field from a misspelling and flags none: the shipped
// delivery note previews with no error.
TEST(ReportDesigner, WithoutRowsNoNameIsAnError)
{
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromFile(test::datasetSourceDir() + QStringLiteral("/templates/doc-2.grf"))) << gr.LastError().toStdString();
    TGRDesigner d;
    d.SetReport(&gr);
    d.Reload();
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.problemsLabel()->isHidden()) << d.problemsLabel()->text().toStdString();
    ASSERT_FALSE(d.previewTexts().isEmpty());
    EXPECT_FALSE(d.previewTexts().join(QString()).contains(QStringLiteral("【错误"))) << d.previewTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(d.unknownFields().isEmpty());
}

// Each place that reads a name the rows lack is named once, spelt as written; declared and computed
// fields, parameters and the title are known, and case does not matter.
TEST(ReportDesigner, UnknownFieldsAreNamedWhereTheyAreRead)
{
    report::ReportTemplate t;
    QString error;
    ASSERT_TRUE(report::ReportTemplate::fromJson(R"j({"title": "[#ReportTitle#]", "parameters": [{"name": "P", "type": "text"}],
        "computed": [{"name": "FNet", "expression": "FAmount - FDisc"}],
        "detail": {"columns": [{"name": "A", "caption": "甲", "field": "fa", "width": 50},
                               {"name": "N", "caption": "净", "field": "FNet", "width": 30},
                               {"name": "M", "caption": "注", "field": "FMemo", "width": 30}]},
        "sort": [{"field": "FSortX"}],
        "groups": [{"name": "客户", "by": "FCust", "header": "[#FCustName#]", "totals": [{"column": "A", "expression": "Sum(FAmount)"}]}],
        "grandTotal": {"text": "合计", "totals": [{"column": "N", "expression": "Sum(FNet) + Sum(fdisc)"}]},
        "bands": {"reportHeader": {"height": 10, "items": [{"type": "text", "x": 0, "y": 0, "width": 50, "height": 6,
                                                            "text": "[#P#] [#FBillNo#] [#FBilNo#] [#FBilNo#]"}]},
                  "reportFooter": {"height": 10, "items": [{"type": "field", "x": 0, "y": 0, "width": 50, "height": 6, "field": "FMemo"}]}}})j",
                                                 t, &error))
        << error.toStdString();
    const QStringList rows{QStringLiteral("FA"), QStringLiteral("FAMOUNT"), QStringLiteral("FCust"), QStringLiteral("FBillNo")};
    EXPECT_EQ(t.unknownFields(rows), (QStringList{QStringLiteral("报表头引用了未知字段“FBilNo”"),
                                                  QStringLiteral("计算字段“FNet”引用了未知字段“FDisc”"),
                                                  QStringLiteral("排序引用了未知字段“FSortX”"),
                                                  QStringLiteral("列“M”引用了未知字段“FMemo”"),
                                                  QStringLiteral("分组“客户”引用了未知字段“FCustName”"),
                                                  QStringLiteral("总计引用了未知字段“fdisc”"),
                                                  QStringLiteral("报表尾引用了未知字段“FMemo”")}));
    EXPECT_TRUE(t.unknownFields({}).isEmpty());
}
