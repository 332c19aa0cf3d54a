// The grid-column settings window, the operation-log viewer over template 111, the about box and
// the rows every new data set is seeded with for them: the module tree (cq_Module), the permission
// codes of each module (cq_ModulePermission) and the operation log's display template (111).
#include "AdminFixture.h"

#include "common/ui/unigridsetting.h"
#include "common/uniOperationLog.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reportengine/Template.h"
#include "server/WriteThreads.h"
#include "shell/UNIABOUT.h"
#include "shell/uniModPWD.h"
#include "shell/uniModuleTable.h"
#include "shell/OperationLogSql.h"
#include "shell/uniOperationRecord.h"
#include "support/DocumentFixture.h"
#include "support/SilentServer.h"
#include "support/SourcePaths.h"
#include "support/Wait.h"
#include "common/Messages.h"
#include "common/ui/WaitingWrite.h"
#include "platform/ui/ModalSeam.h"
#include "server/uniComDataSrv.h"
#include "server/Des.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Seeds three columns of table cqtest. 9003 has fsethide 1 and is never offered. By findex the
// grid lists 9002 before 9001.
class GridSettingTest : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        ASSERT_TRUE(exec(
            "insert into pigridsetting(FItemID,ftablename,fshowname,ffieldname,fwidth,falign,FReadOnly,FNULL,FEDITORTYPE,FStr1,"
            "FCOLID,findex,fsethide) values(9001,'cqtest','编码','FBIANMA',80,-1,-1,0,'edEditBtn','编码',1,2,0)\r\n"
            "insert into pigridsetting(FItemID,ftablename,fshowname,ffieldname,fwidth,falign,FReadOnly,FNULL,FEDITORTYPE,FStr1,"
            "FCOLID,findex,fsethide) values(9002,'cqtest','数量','FQTY',60,7,0,-1,'edFloat','数量',2,1,0)\r\n"
            "insert into pigridsetting(FItemID,ftablename,fshowname,ffieldname,fwidth,falign,FReadOnly,FNULL,FEDITORTYPE,FStr1,"
            "FCOLID,findex,fsethide) values(9003,'cqtest','行号','FROWID',30,0,0,0,'','行号',3,0,1)"));
    }
};

} // namespace

TEST_F(GridSettingTest, LoadsOfferedColumnsAndSavesTheirSettings)
{
    Tfrmgridsetting w;
    w.l_tn = "cqtest";
    w.show();
    processEvents();
    ASSERT_EQ(w.grid->rowCount(), 2);   // fsethide 1 is not offered
    // 9002 has findex 1 and 9001 has findex 2, so 9002 is row 0 and 9001 is row 1.
    EXPECT_EQ(w.grid->item(0, Tfrmgridsetting::ColID)->text(), "9002");   // by findex
    EXPECT_TRUE(w.grid->isColumnHidden(Tfrmgridsetting::ColEditor));
    // 9002's stored FReadOnly is 0, yet it shows checked. The box and the stored value are
    // inverted.
    EXPECT_EQ(w.grid->item(0, Tfrmgridsetting::ColReadOnly)->checkState(), Qt::Checked);
    EXPECT_EQ(w.grid->item(0, Tfrmgridsetting::ColAlign)->text(), "");   // 7 is no alignment
    // Stored falign -1 shows as 靠左. A value with no matching alignment, like 7, shows as blank.
    EXPECT_EQ(w.grid->item(1, Tfrmgridsetting::ColAlign)->text(), "靠左");
    EXPECT_EQ(w.grid->item(1, Tfrmgridsetting::ColNull)->checkState(), Qt::Unchecked);
    w.showDetailColumns();
    // showDetailColumns widens the original-caption column to 100.
    EXPECT_EQ(w.grid->columnWidth(Tfrmgridsetting::ColOriginal), 100);

    w.grid->item(0, Tfrmgridsetting::ColName)->setText("");           // caption kept
    w.grid->item(1, Tfrmgridsetting::ColName)->setText("商品'编码");
    w.grid->item(1, Tfrmgridsetting::ColWidth)->setText("0");          // width 0: read-only
    w.grid->item(1, Tfrmgridsetting::ColAlign)->setText("靠右");
    w.grid->item(1, Tfrmgridsetting::ColNull)->setCheckState(Qt::Checked);
    w.btnsaveClick();
    EXPECT_EQ(ui.lastText(), "保存成功！重新打开本窗口才能看到效果。");
    // 9002 was only given a blank caption, so its stored name 数量 and its other values stay as they
    // were.
    EXPECT_EQ(value("select fshowname||'|'||fwidth||'|'||FReadOnly||'|'||falign||'|'||FNULL from pigridsetting where "
                    "FItemID=9002"),
              "数量|60|0|7|-1");
    // Worked example for 9001: the quote in the name is stored literally, the width is 0, and
    // FReadOnly is 0 (a width of 0 gives read-only). 靠右 is stored as falign 1, and the checked
    // null box as FNULL -1.
    EXPECT_EQ(value("select fshowname||'|'||fwidth||'|'||FReadOnly||'|'||falign||'|'||FNULL from pigridsetting where "
                    "FItemID=9001"),
              "商品'编码|0|0|1|-1");
    // The unoffered row is never touched by the save.
    EXPECT_EQ(value("select fshowname from pigridsetting where FItemID=9003"), "行号");
}

// A save writes only the values the user changed: another computer's newer change of a column
// this window showed stays, and a save untouched writes nothing.
TEST_F(GridSettingTest, SaveWritesOnlyTheValuesChanged)
{
    // Joins all three cqtest rows in FItemID order into one string, so one compare covers the
    // whole table.
    const QString rows = "select group_concat(fshowname||'|'||fwidth||'|'||FReadOnly||'|'||falign||'|'||FNULL, ';') from "
                         "(select * from pigridsetting where ftablename='cqtest' order by FItemID)";
    Tfrmgridsetting w;
    w.l_tn = "cqtest";
    w.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && w.grid->rowCount() == 2));
    // Meanwhile another computer renames and widens 数量 (9002) and makes 编码 (9001) required.
    ASSERT_TRUE(exec("update pigridsetting set fshowname='件数',fwidth=90 where FItemID=9002\r\n"
                     "update pigridsetting set FNULL=-1 where FItemID=9001"));
    const QString theirs = value(rows);
    // With nothing edited there is nothing to send, even though the stored rows changed meanwhile.
    EXPECT_TRUE(w.SaveStatements().isEmpty()) << w.SaveStatements().join(" / ").toStdString();

    w.grid->item(1, Tfrmgridsetting::ColWidth)->setText("95");   // 9001's width only
    w.btnsaveClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && w.result() == QDialog::Accepted));
    // Only 9001's width of 95 came from this window. The name 件数, the width 90 and 9001's FNULL -1
    // are the other computer's values and survive.
    EXPECT_EQ(value(rows), "编码|95|-1|-1|-1;件数|90|0|7|-1;行号|30|0|0|0");
    EXPECT_NE(value(rows), theirs);

    // Untouched: closes, writing nothing.
    Tfrmgridsetting again;
    again.l_tn = "cqtest";
    again.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&again) && again.grid->rowCount() == 2));
    // Another width change behind this window. The untouched save must leave it, accept the
    // window, and show no box.
    ASSERT_TRUE(exec("update pigridsetting set fwidth=66 where FItemID=9001"));
    const QString before = value(rows);
    ui.clear();
    again.btnsaveClick();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(value(rows), before);
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(GridSettingTest, OpenedFromADocumentForAdministratorsOnly)
{
    QString caption;
    int rows = -1;
    // Stands in for the modal run. It records the title and row count, then closes the window with
    // result 0.
    ModalScript script([&](QDialog *d) {
        caption = d->windowTitle();
        rows = static_cast<Tfrmgridsetting *>(d)->grid->rowCount();
        return 0;
    });
    QWidget document;
    // OpenFor returns true although the script returned 0. The value tells whether the window was
    // opened, not whether it was accepted.
    EXPECT_TRUE(Tfrmgridsetting::OpenFor(&document, "cqtest", "发货单"));
    EXPECT_EQ(caption, "表格属性设置-发货单");
    EXPECT_EQ(rows, 2);
    // With gIfAdmin "0" the window is never opened, and the permission message is shown instead.
    gIfAdmin = "0";
    EXPECT_FALSE(Tfrmgridsetting::OpenFor(&document, "cqtest", "发货单"));
    EXPECT_EQ(ui.lastText(), "您没有权限进行此操作！请咨询系统管理员。");
}

TEST_F(GridSettingTest, FailedSaveKeepsTheWindowOpen)
{
    Tfrmgridsetting w;
    w.l_tn = "cqtest";
    w.show();
    processEvents();
    // An edit that the broken session will not let through.
    w.grid->item(0, Tfrmgridsetting::ColWidth)->setText("70");
    breakSession();
    w.btnsaveClick();
    EXPECT_NE(w.result(), QDialog::Accepted);
    // The window stays open with the save button enabled and some message shown, so the user can
    // press again.
    EXPECT_TRUE(w.btnsave->isEnabled());
    EXPECT_FALSE(ui.lastText().isEmpty());
}

// The window's opening and save, and a clerk's right read before it opens, go on the waiting road:
// with a silent server the window keeps its pulse, one box names it and says the server did not
// answer, the opening leaves the save shut; once the server answers, the save stores once.
TEST_F(GridSettingTest, SilentServerKeepsTheWindowAnsweringAsItOpensAndSaves)
{
    // Stands on the data port. silent() and speaking() switch its answers off and on.
    SilentDataServer server(ports().data);
    ASSERT_GT(server.port(), 0);
    const QString stored = "select fwidth from pigridsetting where FItemID=9002";

    // The opening.
    server.silent();
    {
        Tfrmgridsetting w;
        w.l_tn = "cqtest";
        w.show();
        ASSERT_NO_FATAL_FAILURE(ExpectWaitedAndToldOnce(&w, ui, "表格设置"));
        // Nothing loaded, so the grid is empty and the save stays disabled.
        EXPECT_EQ(w.grid->rowCount(), 0);
        EXPECT_FALSE(w.btnsave->isEnabled());
        // The reason is shown in the window's own label, not only in the box.
        EXPECT_TRUE(w.lbReadFailure->isVisibleTo(&w));   // why, in the window itself
        EXPECT_TRUE(w.lbReadFailure->text().contains("数据服务器没有应答")) << w.lbReadFailure->text().toStdString();
        server.speaking();
        ui.clear();
        w.btnsaveClick();   // even pressed, it writes nothing
        EXPECT_FALSE(WaitingWriteRunning(&w));
        EXPECT_EQ(ui.count(), 0);
        EXPECT_NE(w.result(), QDialog::Accepted);
        server.silent();
    }

    // The save: the window stays open and says its outcome is unknown; once the server answers, the
    // same press sends it again under its key, and it is stored.
    server.speaking();
    ui.clear();
    Tfrmgridsetting w;
    w.l_tn = "cqtest";
    w.show();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
    ASSERT_EQ(w.grid->rowCount(), 2);
    w.grid->item(0, Tfrmgridsetting::ColWidth)->setText("77");
    server.silent();
    w.btnsave->click();
    ASSERT_NO_FATAL_FAILURE(ExpectWaitedAndToldOnce(&w, ui, "表格设置", 1, true));
    EXPECT_NE(w.result(), QDialog::Accepted);
    server.speaking();
    // The save during the silence was not stored: the width is still 60.
    EXPECT_EQ(value(stored), "60");
    ui.clear();
    // The same press, once the server answers, stores 77 and closes the window as accepted.
    w.btnsave->click();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
    EXPECT_EQ(ui.lastText(), "保存成功！重新打开本窗口才能看到效果。");
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(value(stored), "77");

    // A clerk's right is read in the document's window before the settings window opens.
    ASSERT_TRUE(LoginAsNewClerk());
    int opened = 0;
    ModalScript script([&](QDialog *) {
        ++opened;
        return 0;
    });
    QWidget document;
    document.setWindowTitle("发货单");
    document.show();
    ui.clear();
    server.silent();
    // While that read goes unanswered, OpenFor returns false and the waiting is shown under the
    // document's title. No window opens.
    EXPECT_FALSE(Tfrmgridsetting::OpenFor(&document, "cqtest", "发货单"));
    ASSERT_NO_FATAL_FAILURE(ExpectWaitedAndToldOnce(&document, ui, "发货单"));
    EXPECT_EQ(opened, 0);
    server.speaking();
    ui.clear();
    // With the server answering, the clerk is found to lack the right.
    EXPECT_FALSE(Tfrmgridsetting::OpenFor(&document, "cqtest", "发货单"));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&document)));
    EXPECT_EQ(ui.lastText(), msg::kNoPermission);
    EXPECT_EQ(opened, 0);
}

// ---- Operation-log viewer ----------------------------------------------------------------------

namespace {

class OplogTest : public AdminTest {
protected:
    // Walks the rows of view 0's report. It returns an empty list when the viewer is not running,
    // as before any search.
    QStringList shownModules(TfrmOperationRecord &w)
    {
        QStringList out;
        TGridppReport *r = w.GR(0);
        if (!w.GRDV(0)->Running())
            return out;
        for (r->First(); !r->Eof(); r->Next())
            out << r->FieldByName("FModule").AsString();
        return out;
    }
};

} // namespace

TEST_F(OplogTest, FindsTheRowsOfTheseStepsAndDeletesWhatIsOnShow)
{
    // Three log rows in this week, plus one old row further down that lies outside the default
    // date range.
    AddOperationLog("修改密码", "进入功能", superUser());
    AddOperationLog("系统参数设置", "进入功能", "");
    AddOperationLog("发货单", "保存", "XS-0001");
    FlushDeferredOperationLog();
    ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));   // log rows go on a write thread
    ASSERT_TRUE(exec("insert into piOperation(FDateTime,FUserName,FModule,FOperation) values('2020-01-01 10:00:00','x','旧','y')"));

    TfrmOperationRecord w;
    w.show();
    processEvents();
    EXPECT_TRUE(TfrmListBase::TemplatePresent(w.TemplatePath(0)));
    // Defaults: a row limit of 100, the retention box shown to the administrator, and a range
    // running from a Monday to a Sunday.
    EXPECT_EQ(w.edfanhuirow->currentText(), "100");
    EXPECT_TRUE(w.cbRIZHISTAYDAYS->isVisibleTo(&w));
    EXPECT_EQ(w.dtpfrom->date().dayOfWeek(), 1);
    EXPECT_EQ(w.dtpto->date().dayOfWeek(), 7);
    EXPECT_GE(w.edcs->count(), 1);

    w.sbsearchClick();
    // Newest first: the last row added comes first.
    EXPECT_EQ(shownModules(w), (QStringList{"发货单", "系统参数设置", "修改密码"}));
    w.edcs->setEditText("进入功能 修改");
    w.sbsearchClick();
    // Every space-separated word must match somewhere in a row. 系统参数设置 has only 进入功能 and drops
    // out, and 修改密码 stays.
    EXPECT_EQ(shownModules(w), QStringList{"修改密码"});

    ui.answer(ui::Yes);
    w.sbdeleteClick();
    EXPECT_EQ(count("select FItemID from piOperation"), 3);   // only the row on show went
    w.edcs->setEditText("");
    w.dtpfrom->setDate(QDate(2020, 1, 1));
    w.dtpto->setDate(QDate(2020, 1, 1));   // one day: the whole day
    w.sbsearchClick();
    // The one-day range includes the whole of 2020-01-01, so the 10:00 row is found.
    EXPECT_EQ(shownModules(w), QStringList{"旧"});
}

TEST_F(OplogTest, FindsThePasswordChangeItsWindowLogged)
{
    TfrmModPWD d;
    d.show();
    processEvents();
    d.foldpw->setText(password());
    d.edpw1->setText("9");
    d.edpw2->setText("9");
    // The old password is the real one and both new boxes agree, so the change is accepted and
    // logged.
    d.btnYESClick();
    ASSERT_EQ(d.result(), QDialog::Accepted);

    TfrmOperationRecord w;
    w.show();
    processEvents();
    w.edcs->setEditText("修改密码");
    w.sbsearchClick();
    ASSERT_EQ(shownModules(w), QStringList{"修改密码"});
    // The log row's FMemo holds the user whose password changed, and FDeviceName holds the test
    // machine.
    EXPECT_EQ(w.GR(0)->FieldByName("FMemo").AsString(), superUser());
    EXPECT_EQ(w.GR(0)->FieldByName("FDeviceName").AsString(), "TESTPC");
}

TEST_F(OplogTest, RowLimitAndStatements)
{
    // "全部" and anything that is not a plain number, like "1,0", give no limit.
    EXPECT_EQ(RowLimitText("100"), " limit 0,100");
    EXPECT_EQ(RowLimitText("全部"), "");
    EXPECT_EQ(RowLimitText("1,0"), "");
    // The search takes whole days, newest first, within the row limit; the delete takes only whole ids.
    ASSERT_TRUE(exec("insert into piOperation(FItemID,FDateTime,FUserName,FModule,FOperation) values"
                     "(9001,'2026-02-28 23:59:59','u','a','o'),(9002,'2026-03-01 00:00:00','u','b','o'),"
                     "(9003,'2026-03-31 23:59:59','u','c','o'),(9004,'2026-04-01 00:00:01','u','d','o')"));
    // The range takes whole days. 03-01 00:00:00 and 03-31 23:59:59 are in, while 02-28 23:59:59
    // and 04-01 00:00:01 are out, so the count is 2.
    EXPECT_EQ(count(oplogsql::OperationLogSearchSQL(QDate(2026, 3, 1), QDate(2026, 3, 31), "", RowLimitText("全部"))), 2);
    // With a limit of 1 and newest first, 9003 wins over 9002.
    EXPECT_EQ(value(oplogsql::OperationLogSearchSQL(QDate(2026, 3, 1), QDate(2026, 3, 31), "", RowLimitText("1"))), "9003");
    // The non-numeric "x" is dropped, so only 9002 and 9004 go.
    ASSERT_TRUE(exec(oplogsql::OperationLogDeleteSQL({"9002", "9004", "x"})));
    EXPECT_EQ(value("select group_concat(FItemID) from (select FItemID from piOperation order by FItemID)"), "9001,9003");
    ASSERT_TRUE(exec("delete from piOperation"));
    // An empty list gives an empty statement rather than one with no ids.
    EXPECT_EQ(oplogsql::OperationLogDeleteSQL({}), "");

    QStringList values;
    for (int i = 0; i < 120; ++i)
        values << QStringLiteral("insert into piOperation(FUserName,FModule,FOperation) values('u','m%1','o')").arg(i);
    ASSERT_TRUE(exec(values.join("\r\n")));
    TfrmOperationRecord w;
    w.show();
    processEvents();
    w.sbsearchClick();
    // The limit of 100 shows the newest 100 of the 120 rows.
    EXPECT_EQ(w.GR(0)->RecordCount(), 100);
    ui.answer(ui::Yes);
    w.sbdeleteClick();
    EXPECT_EQ(count("select FItemID from piOperation"), 20);
    // Deleting what is on show removes the newest 100. That leaves m0…m19, and the highest
    // remaining id carries m19.
    EXPECT_EQ(value("select max(FModule) from piOperation where FItemID=(select max(FItemID) from piOperation)"), "m19");
}

TEST_F(OplogTest, TheWindowIsItsListRow)
{
    // The window builds itself from this list spec: object name, caption, search columns,
    // features, one view on template 111, and a minimum width of 700.
    const ListSpec row = OperationLogListSpec();
    TfrmOperationRecord w;
    EXPECT_EQ(w.objectName(), row.objectName);
    EXPECT_EQ(w.windowTitle(), row.caption);
    ASSERT_EQ(w.viewCount(), 1);
    EXPECT_EQ(w.TemplateId(0), 111);
    EXPECT_EQ(w.spec().searchColumns, row.searchColumns);
    EXPECT_EQ(w.spec().features, row.features);
    EXPECT_EQ(w.minimumWidth(), 700);
}

TEST_F(OplogTest, DeleteOnAnEmptyViewerDoesNothing)
{
    TfrmOperationRecord w;
    w.show();
    processEvents();
    ui.answer(ui::Yes);
    w.sbdeleteClick();
    // With nothing shown, the delete asks its question and then deletes nothing. No second box
    // follows.
    EXPECT_EQ(ui.count(), 1);   // the question only
}

TEST_F(OplogTest, RetentionIsSavedAndPurgesAtTheNextStart)
{
    gSysParas.set(SysPara::RIZHISTAYDAYS, "30");
    TfrmOperationRecord w;
    w.show();
    processEvents();
    EXPECT_EQ(w.cbRIZHISTAYDAYS->currentText(), "30");
    w.cbRIZHISTAYDAYS->setCurrentText("60");
    // Changing the box saves the retention at once, on a write thread.
    ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));   // the retention goes on a write thread
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='操作日志保留天数'"), "60");
    // The in-memory value stays 30 until the next start reads the stored value.
    EXPECT_EQ(gSysParas.RIZHISTAYDAYS(), "30");   // memory keeps its value until the next start

    const QDate today = QDate::currentDate();
    auto at = [&](int daysAgo) { return today.addDays(-daysAgo).toString("yyyy-MM-dd") + " 12:00:00"; };
    ASSERT_TRUE(exec("insert into piOperation(FDateTime,FModule) values('" + at(61) + "','old')\r\n"
                     "insert into piOperation(FDateTime,FModule) values('" + at(45) + "','middle')\r\n"
                     "insert into piOperation(FDateTime,FModule) values('" + at(1) + "','new')"));
    // Stands in for the next start: memory takes the stored 60, and the server date sets the
    // cut-off.
    gSysParas.set(SysPara::RIZHISTAYDAYS, value("select fparameter from pisysparameter where fname='操作日志保留天数'"));
    gServerDate = QDateTime(today, QTime(8, 0));
    DeleteOldOperationLog();
    ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));   // the purge goes on a write thread
    // With 60 days kept, the row 61 days old goes, while the rows 45 days and 1 day old stay.
    EXPECT_EQ(value("select group_concat(FModule) from (select FModule from piOperation order by FItemID)"), "middle,new");
}

TEST_F(OplogTest, OrdinaryUserNeverSeesTheRetention)
{
    gIfAdmin = "0";
    TfrmOperationRecord w;
    w.show();
    processEvents();
    // The retention box is for administrators only.
    EXPECT_FALSE(w.cbRIZHISTAYDAYS->isVisibleTo(&w));
    // The date range reads "从 … 到 …".
    EXPECT_EQ(w.lblDate->text(), "从");
    EXPECT_EQ(w.lblDateTo->text(), "到");
    EXPECT_TRUE(w.lblDateTo->isVisibleTo(&w));
}

// ---- Seed and about box ------------------------------------------------------------------------

TEST_F(AdminTest, SeededModulesOfferEveryCodeTheMainWindowTests)
{
    // Five root modules.
    EXPECT_EQ(count("select FModuleID from cq_Module where FParentID=0"), 5);
    // Every non-root module hangs directly under a root, so the tree has two levels.
    EXPECT_EQ(count("select FModuleID from cq_Module m where FParentID<>0 and not exists(select 1 from cq_Module p where "
                    "p.FModuleID=m.FParentID and p.FParentID=0)"),
              0);
    for (const shell::ModuleButton &b : shell::ModuleButtons()) {
        if (b.permission == 0)
            continue;
        // Each main-window button with a permission code must find that code once, under module
        // code/100. For example, code 1203 belongs to module 12.
        EXPECT_EQ(count(QStringLiteral("select FPerssionID from cq_ModulePermission where FPerssionID=%1 and FModuleID=%2")
                            .arg(b.permission)
                            .arg(b.permission / 100)),
                  1)
            << b.button.toStdString();
    }
    // Every seeded code splits into its module (code/100) and its index (code%100).
    EXPECT_EQ(count("select FPerssionID from cq_ModulePermission where FPerssionID/100<>FModuleID or FPerssionID%100<>FIndex"), 0);
}

TEST_F(AdminTest, ShippedLogTemplateEqualsItsFileAndLoads)
{
    const QString dir = test::datasetSourceDir();
    QFile f(dir + QStringLiteral("/templates/oplog-111.grf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_GE(bytes.size(), 1024);
    // The stored template 111 must equal the shipped file byte for byte, compared as uppercase
    // hex.
    EXPECT_EQ(value("select hex(FTemplate) from cq_show_template where FItemID=111"), QString::fromLatin1(bytes.toHex().toUpper()));
    report::ReportTemplate tpl;
    QString error;
    // The file must parse as a template and name every column the operation log shows.
    ASSERT_TRUE(report::ReportTemplate::fromJson(bytes, tpl, &error)) << error.toStdString();
    for (const char *c : {"FItemID", "FDateTime", "FUserName", "FModule", "FOperation", "FDeviceName", "FDeviceIP", "FMemo"})
        EXPECT_GE(tpl.columnIndex(QString::fromLatin1(c)), 0) << c;
}

TEST_F(AdminTest, AboutBoxShowsTheSessionAndClosesOnAClick)
{
    gSysParas.set(SysPara::Version, "ZELMOR V1.1");
    gCSName = "测试商店";
    TFRMABOUT d;
    d.show();
    processEvents();
    EXPECT_EQ(d.windowTitle(), "关于 - Tavrin");
    EXPECT_EQ(d.linfo2->text(), "  系统版本: ZELMOR V1.1");
    EXPECT_EQ(d.luser->text(), "【" + superUser() + "】");
    EXPECT_EQ(d.pDATABASE->text(), "数据标识：" + dataSetName());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // A left-button release on the user label closes the box as accepted.
    QCoreApplication::sendEvent(d.luser, &release);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}
