// A list's display templates against a data server that takes every call and never answers: the
// refresh of its templates (更新列表内容显示样式) and the name read of a template that cannot be used
// go off the window thread, the window keeps its pulse, one box names the window, a failed refresh
// leaves the template on show as it was, and once the server answers the same step works.
#include "ListsFixture.h"
#include "support/FixtureCalls.h"
#include "support/SilentServer.h"
#include "support/Wait.h"

#include "common/Messages.h"
#include "common/ui/uniListBase.h"
#include "platform/UiSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tavrin;
using namespace tavrin::test;

namespace silenttemplatestest {

class Customers : public TfrmListBase {
public:
    Customers()
    {
        setWindowTitle("商户资料");
        setFeatures(SearchBox);
        setSearchColumns({"fCSname"});
        addView(3, "ZELMOR - 商户管理");
    }
    // Rows read while the server answered, shown once it is silent (the show step's own reads).
    bool showRead(DataSet &rows) { return ShowRows(kSql, 0, &rows); }
    static inline const QString kSql = " select NULL as FCHECK,* from picuslink where IfNull(FHide,0)=0 ";

protected:
    QString SearchQuery(const SearchParts &p) override { return kSql + p.text; }
};

class SilentTemplatesTest : public WithSilentDataServer<ListsTest> {
protected:
    void SetUp() override
    {
        WithSilentDataServer<ListsTest>::SetUp();
        if (!HasFatalFailure())
            seedMasterData();
    }
    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray stored(int id)
    {
        const ::tavrin::test::FixtureCalls own;
        DataSet ds;
        EXPECT_TRUE(DATASRV_OpenDataSet("select FTemplate from cq_show_template where FItemID=" + QString::number(id), ds));
        ds.first();
        return ds.asBytes("FTemplate");
    }
};

TEST_F(SilentTemplatesTest, RefreshOfTheTemplatesKeepsTheWindowAnsweringAndTheOldTemplate)
{
    Customers w;
    w.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && TfrmListBase::TemplatePresent(w.TemplatePath())));
    w.edcs->setEditText("五金");
    w.sbsearchClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && w.GRDV()->Running()));
    const QByteArray before = bytes(w.TemplatePath());

    // A stored template changed meanwhile: the silent server's refresh writes nothing.
    QJsonObject t = QJsonDocument::fromJson(stored(3)).object();
    ASSERT_FALSE(t.isEmpty());
    t.insert("title", "商户（新样式）");
    const QByteArray changed = QJsonDocument(t).toJson();
    ASSERT_TRUE(exec("update cq_show_template set FTemplate=X'" + QString::fromLatin1(changed.toHex()) + "' where FItemID=3"));

    silent();
    ui.clear();
    w.N2Click();
    const ui::Message box = ExpectOneNamedBoxAfterWaiting(&w, ui, w.windowTitle());
    EXPECT_EQ(SilentServerBoxes({box.text}), 1) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("列表仍以原来的显示样式显示")) << box.text.toStdString();
    EXPECT_EQ(bytes(w.TemplatePath()), before);
    EXPECT_TRUE(w.GRDV()->Running()) << "the rows on show stay";

    speaking();
    ui.clear();
    w.N2Click();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && ui.count() > 0));
    EXPECT_EQ(ui.texts(), QStringList{msg::kTemplateRefreshed});
    EXPECT_EQ(bytes(w.TemplatePath()), changed);
}

TEST_F(SilentTemplatesTest, BrokenTemplateNamedOffTheWindowThread)
{
    {
        Customers opened;   // fetches the template into this computer's cache
        opened.show();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&opened) && TfrmListBase::TemplatePresent(opened.TemplatePath())));
    }
    const auto breakCachedTemplate = [](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2000, 'x'));   // "present", but no template
    };

    Customers w;
    w.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
    ASSERT_NO_FATAL_FAILURE(breakCachedTemplate(w.TemplatePath()));
    DataSet rows;
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(DATASRV_OpenDataSet(Customers::kSql, rows));
    }
    silent();
    ui.clear();
    EXPECT_TRUE(w.showRead(rows)) << "shown with the shipped template";
    const ui::Message box = ExpectOneNamedBoxAfterWaiting(&w, ui, w.windowTitle());
    EXPECT_TRUE(box.text.startsWith("显示模板（编号 3）有误，无法使用：")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("列表暂以系统自带的模板显示"));
    EXPECT_TRUE(w.GRDV()->Running());
    EXPECT_EQ(w.GR()->RecordCount(), 4);

    // The server answers again: a window meeting the broken template names it.
    speaking();
    Customers again;
    again.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&again)));
    ui.clear();
    again.edcs->setEditText("五金");
    again.sbsearchClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&again) && ui.count() > 0));
    EXPECT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
    EXPECT_TRUE(ui.lastText().startsWith("显示模板“商户资料列表”（编号 3）有误，无法使用：")) << ui.lastText().toStdString();
    EXPECT_EQ(again.GR()->RecordCount(), 2);
}

} // namespace silenttemplatestest
