// The display-template designer against a data server that takes every call and never answers: its
// list, the fetch before a design, the store after it and a clerk's right go off the window thread;
// the window keeps its pulse and one box names it; nothing half-read is designed; a store whose
// outcome stayed unknown says so and goes again, as it was, under its key at the next press (stored
// once).
#include "common/Messages.h"
#include "common/UnsettledWrites.h"
#include "common/ui/PlainGrid.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportDesignForm.h"
#include "reportengine/ReportDesigner.h"
#include "reports/uniSHOW_TEMPLATE_DESIGN.h"
#include "server/Des.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "support/CloudFixture.h"
#include "support/DocumentFixture.h"
#include "support/SilentServer.h"
#include "support/Wait.h"

#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;
using Col = TfrmSHOW_TEMPLATE_DESIGN::Column;

namespace silenttemplatedesigntest {

class SilentTemplateDesignTest : public WithSilentDataServer<CloudTest> {
protected:
    // The writes kept for the next login go to this test's own folder (test programs run side by side).
    void SetUp() override
    {
        WithSilentDataServer<CloudTest>::SetUp();
        SetUnsettledWritesFolder(exePath());
    }
    void TearDown() override
    {
        SetUnsettledWritesFolder(QString());
        WithSilentDataServer<CloudTest>::TearDown();
    }
    QByteArray stored(int id)
    {
        const ::tavrin::test::FixtureCalls own;
        DataSet ds;
        EXPECT_TRUE(DATASRV_OpenDataSet("select FTemplate from cq_show_template where FItemID=" + QString::number(id), ds));
        ds.first();
        return ds.asBytes("FTemplate");
    }
    static QString caption(const QByteArray &file, int column)
    {
        TGridppReport gr;
        if (!gr.LoadFromText(file) || gr.Template().columns.size() <= column)
            return QString();
        return gr.Template().columns[column].caption;
    }
    static void press(TfrmSHOW_TEMPLATE_DESIGN &w, int id)
    {
        const int row = w.list()->rowOfId(QString::number(id));
        ASSERT_GE(row, 0);
        w.rowButton(Col::ColEdit, row)->click();
    }
};

TEST_F(SilentTemplateDesignTest, ListFetchAndStoreKeepTheWindowAnsweringAndStoreOnce)
{
    TfrmSHOW_TEMPLATE_DESIGN w;
    // The list: a silent server lists nothing and says so; the next showing reads it.
    silent();
    w.show();
    EXPECT_EQ(SilentServerBoxes({ExpectOneNamedBoxAfterWaiting(&w, ui, "界面显示设计").text}), 1);
    EXPECT_EQ(w.list()->recordCount(), 0);
    speaking();
    ui.clear();
    w.hide();
    w.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && w.list()->recordCount() > 20));

    int designers = 0;
    bool silentAfterSave = false;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *form = qobject_cast<TReportDesignForm *>(d);
        if (!form)
            return 0;
        ++designers;
        form->myGRDesigner->columnsGrid()->item(1, 1)->setText("操作人员");
        form->btnSaveClose->click();
        if (silentAfterSave)
            silent();   // the store meets the silent server
        return form->result();
    });

    // The fetch before a design: nothing opens.
    silent();
    ui.clear();
    ASSERT_NO_FATAL_FAILURE(press(w, 111));
    EXPECT_EQ(SilentServerBoxes({ExpectOneNamedBoxAfterWaiting(&w, ui, "界面显示设计").text}), 1);
    EXPECT_EQ(designers, 0) << "nothing half-read is designed";

    // The store after a design: its answer is lost and cannot be asked after, so its outcome is
    // unknown, and the user is told so (never that it failed).
    speaking();
    const QByteArray before = stored(111);
    silentAfterSave = true;
    ui.clear();
    ASSERT_NO_FATAL_FAILURE(press(w, 111));
    EXPECT_EQ(designers, 1);
    const ui::Message unknown = ExpectOneNamedBoxAfterWaiting(&w, ui, "界面显示设计");
    EXPECT_EQ(unknown.text, TfrmSHOW_TEMPLATE_DESIGN::unknownText("功能操作日志"));
    EXPECT_EQ(KeptWrites().size(), 1) << "kept for the next login should the program end";

    // The server answers again: the next press stores it, as it was, once; the press itself is
    // to be made again.
    speaking();
    silentAfterSave = false;
    EXPECT_EQ(stored(111), before);
    ui.clear();
    ASSERT_NO_FATAL_FAILURE(press(w, 111));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && ui.count() > 0));
    EXPECT_EQ(ui.texts(), QStringList{"显示模板【功能操作日志】已保存。\r\r本次编辑界面模板尚未进行，请再按一次编辑界面模板。"});
    EXPECT_EQ(caption(stored(111), 1), "操作人员");
    EXPECT_EQ(designers, 1);
    EXPECT_TRUE(KeptWrites().isEmpty());
    ui.clear();
    ASSERT_NO_FATAL_FAILURE(press(w, 111));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && designers == 2));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
}

// A store of unknown outcome asked after as the window closes, the server still silent: the close
// waits off the window thread, one box naming the window says it is kept, the window closes, and
// the next login tells what became of it.
TEST_F(SilentTemplateDesignTest, AStoreOfUnknownOutcomeIsAskedAfterOffTheWindowThreadAsTheWindowCloses)
{
    QPointer<TfrmSHOW_TEMPLATE_DESIGN> w = new TfrmSHOW_TEMPLATE_DESIGN;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w) && w->list()->recordCount() > 20));
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *form = qobject_cast<TReportDesignForm *>(d);
        if (!form)
            return 0;
        form->myGRDesigner->columnsGrid()->item(1, 1)->setText("操作人员");
        form->btnSaveClose->click();
        silent();   // the store meets the silent server
        return form->result();
    });
    ASSERT_NO_FATAL_FAILURE(press(*w, 111));
    EXPECT_EQ(ExpectOneNamedBoxAfterWaiting(w, ui, "界面显示设计").text, TfrmSHOW_TEMPLATE_DESIGN::unknownText("功能操作日志"));
    ASSERT_EQ(KeptWrites().size(), 1);
    const QString what = KeptWrites().front().what;

    ui.clear();
    w->close();
    ASSERT_NO_FATAL_FAILURE(ExpectCloseWaitsThenTold(
        w.data(), ui, "界面显示设计", {"仍无法确认本单是否已保存；下次登录时系统将自动确认，并告诉您结果。"}));
    EXPECT_TRUE(TAVRIN_WAIT(!w)) << "closed once told";

    speaking();
    EXPECT_EQ(SettleKeptWrites(), QStringList{what + "：未完成，数据未作任何改动，请重新操作。"});
}

// A clerk's press reads his right off the window thread; the answer refuses him.
TEST_F(SilentTemplateDesignTest, AClerksRightIsReadOffTheWindowThread)
{
    TfrmSHOW_TEMPLATE_DESIGN w;
    w.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && w.list()->recordCount() > 20));
    ASSERT_TRUE(LoginAsNewClerk());
    ui::ScopedModalDriver driver([](QDialog *) {
        ADD_FAILURE() << "a clerk designs no template";
        return 0;
    });
    silent();
    ui.clear();
    ASSERT_NO_FATAL_FAILURE(press(w, 111));
    EXPECT_EQ(SilentServerBoxes({ExpectOneNamedBoxAfterWaiting(&w, ui, "界面显示设计").text}), 1);
    speaking();
    ui.clear();
    ASSERT_NO_FATAL_FAILURE(press(w, 111));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && ui.count() > 0));
    EXPECT_EQ(ui.texts(), QStringList{msg::kNoPermission});
}

} // namespace silenttemplatedesigntest
