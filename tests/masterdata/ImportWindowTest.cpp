// The import windows against the real cloud: the chooser's rules, a file read into the grid, rows
// dropped, the save on the worker with its answers, the sample export reading back, and the lists'
// import button (right, class, log row, cache).
#include "MasterDataFixture.h"
#include "common/ui/GridColumns.h"
#include "common/ui/LongCall.h"
#include "common/ui/WaitingWrite.h"
#include "masterdata/uniCustomer.h"
#include "masterdata/uniExcelImport.h"
#include "masterdata/uniImportBase.h"
#include "masterdata/uniProduct.h"
#include "platform/TimerSeam.h"
#include "server/Des.h"
#include "server/SessionRenewal.h"
#include "shell/SessionRenewalPrompt.h"
#include "support/CraftedWorkbooks.h"
#include "support/Keys.h"
#include "support/OtherComputer.h"
#include "support/ReLoginScript.h"
#include "support/ScriptedUi.h"
#include "support/SilentServer.h"
#include "support/SourcePaths.h"
#include "support/Wait.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

QString sample(const char *name) { return testDataFile(QStringLiteral("import/") + QLatin1String(name)); }

class ImportWindowTest : public MasterDataTest {
protected:
    ScriptedUi ui;
    int choosers = 0;   // how often the chooser was shown

    // Answers every chooser with file (and its first sheet); the import window itself with drive.
    ModalScript script(const QString &file, std::function<void(TfrmImportBase *)> drive = {})
    {
        return ModalScript([this, file, drive](QDialog *d) {
            if (auto *c = qobject_cast<TfrmExcelImport *>(d)) {
                ++choosers;
                c->edfile->setText(file);
                c->edfileExit();
                c->bOKClick();
                return c->result();
            }
            if (auto *w = qobject_cast<TfrmImportBase *>(d)) {
                EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));   // the opening's reads
                if (drive)
                    drive(w);
                return w->result();
            }
            return 0;
        });
    }
    // Waits for the read of a file that 导入 or 刷新 started.
    static void waitRead(TfrmImportBase &w)
    {
        ASSERT_TRUE(waitFor([&] { return !w.longCall()->running(); }, 20000));
        processEvents();
    }
    // 导入 with file chosen, and the read waited for.
    void readFile(TfrmImportBase &w, const QString &file)
    {
        auto s = script(file);
        w.spnewbillClick();
        waitRead(w);
    }
    // Saves and waits for the worker's answer.
    static void save(TfrmImportBase &w)
    {
        w.spsavebillClick();
        ASSERT_TRUE(waitFor([&] { return !w.longCall()->running(); }, 20000));
        processEvents();
    }
    static QString cell(const TfrmImportBase &w, int row, int col)
    {
        const QTableWidgetItem *i = w.AGRID->item(row, col);
        return i ? i->text() : QString();
    }
};

TEST_F(ImportWindowTest, ChooserNeedsAFileAndASheetOnlyForWorkbooks)
{
    TfrmExcelImport c;
    c.show();
    c.bOKClick();
    EXPECT_EQ(ui.lastText(), "请您先选择[Microsoft Excel xls/xlsx/csv格式文件]！");
    c.edfile->setText(QStringLiteral("/no/such/file.xlsx"));
    c.bOKClick();
    EXPECT_EQ(ui.lastText(), "请您先选择[Microsoft Excel xls/xlsx/csv格式文件]！");
    EXPECT_FALSE(c.l_IFTRUE);

    // A workbook fills the sheet box with its first sheet chosen.
    c.edfile->setText(sample("customers.xlsx"));
    c.edfileExit();
    ASSERT_GT(c.edsheet->count(), 0);
    EXPECT_EQ(c.edsheet->currentIndex(), 0);
    // A CSV file empties it, and needs no sheet.
    c.edfile->setText(QStringLiteral("  ") + sample("customers-gbk.csv") + QStringLiteral(" "));
    c.edfileExit();
    EXPECT_EQ(c.edsheet->count(), 0);
    ui.clear();
    c.bOKClick();
    EXPECT_EQ(ui.count(), 0);
    EXPECT_TRUE(c.l_IFTRUE);
    EXPECT_FALSE(c.l_IFExcel);
    EXPECT_EQ(c.l_Excel, sample("customers-gbk.csv"));
    EXPECT_TRUE(c.l_Sheet.isEmpty());

    // The browse button goes through the file seam.
    TfrmExcelImport b;
    ui.answerFile(sample("products.xlsx"));
    b.sbfileClick();
    EXPECT_EQ(b.edfile->text(), sample("products.xlsx"));
    EXPECT_GT(b.edsheet->count(), 0);
    b.bOKClick();
    EXPECT_TRUE(b.l_IFTRUE);
    EXPECT_TRUE(b.l_IFExcel);
    EXPECT_EQ(b.l_Sheet, b.edsheet->itemText(0));
}

TEST_F(ImportWindowTest, ChooserSaysWhyAWorkbookCannotBeRead)
{
    QTemporaryDir dir;
    QFile src(sample("customers.xlsx"));
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray xlsx = src.readAll();
    const struct {
        const char *name;
        QByteArray bytes;
        const char *text;
    } cases[] = {
        {"cut.xlsx", xlsx.left(xlsx.size() / 2), "文件【cut.xlsx】已损坏或不完整：zip目录缺失或不完整！"},
        {"名单.xlsx", "序号,商户名称\r\n1,甲\r\n", "文件【名单.xlsx】无法读取：文件不是Excel工作簿，可能是改了扩展名的其他文件！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        TfrmExcelImport chooser;
        chooser.show();
        ui.clear();
        // Told when the file is chosen, once, not again when the box is left again.
        chooser.edfile->setText(path);
        chooser.edfileExit();
        chooser.edfileExit();
        EXPECT_EQ(ui.texts(), QStringList({QString::fromUtf8(c.text)}));
        EXPECT_EQ(ui.last().icon, ui::Icon::Warning);
        EXPECT_EQ(chooser.edsheet->count(), 0);
        // 确定 tells it again instead of asking for a sheet.
        chooser.bOKClick();
        EXPECT_EQ(ui.texts(), QStringList({QString::fromUtf8(c.text), QString::fromUtf8(c.text)}));
        EXPECT_FALSE(chooser.l_IFTRUE);
        // Another file: readable again.
        chooser.edfile->setText(sample("customers.xls"));
        chooser.bOKClick();
        EXPECT_TRUE(chooser.l_IFTRUE);
        EXPECT_EQ(chooser.l_Sheet, "客户资料");
        EXPECT_EQ(ui.count(), 2);
    }
}

TEST_F(ImportWindowTest, AnXlsWithEmptyTextCellsSavedByLibreOfficeImports)
{
    TfrmImportCustomer w;
    w.PrepareForClass(1, QStringLiteral("全部商户"));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));   // the opening's reads
    w.show();
    ASSERT_NO_FATAL_FAILURE(readFile(w, sample("customers-empty-text.xls")));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join("/").toStdString();
    ASSERT_EQ(w.AGRID->rowCount(), 3);
    EXPECT_EQ(cell(w, 1, 1), "赵六超市");
    save(w);
    EXPECT_EQ(ui.lastText(), "在分类【全部商户】下成功导入了【3】个资料！");
    EXPECT_EQ(value("select count(*) from picuslink where FCSName in ('王五商行','赵六超市','钱七五金')"), "3");
}

TEST_F(ImportWindowTest, AHeaderRowUnlikeTheGridAsksBeforeReading)
{
    QTemporaryDir dir;
    const QString shifted = dir.filePath(QStringLiteral("shifted.csv"));
    {
        QFile f(shifted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("序号,商户编号,商户名称,类型,折扣,信用度\r\n1,C-001,张三商行,客户,1,100\r\n").toUtf8());
    }
    TfrmImportCustomer w;
    w.PrepareForClass(1, QStringLiteral("全部商户"));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));   // the opening's reads
    w.show();
    const int name = GetColIndexByFieldName(w.AGRID, QStringLiteral("FNAME"));
    {
        // No: nothing is read, nothing remembered (刷新 asks for a file again).
        auto s = script(shifted);
        ui.answer(ui::No);
        w.spnewbillClick();
        waitRead(w);
        ASSERT_EQ(ui.count(), 1);
        EXPECT_EQ(ui.last().icon, ui::Icon::Question);
        EXPECT_EQ(ui.last().defaultButton, ui::No);
        EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("文件第一行的列名与导入表格的列不一致：\nB列为[商户编号]，应为[商户名称]\n")))
            << ui.lastText().toStdString();
        ASSERT_EQ(w.AGRID->rowCount(), 1);
        EXPECT_EQ(cell(w, 0, name), "");
        // Yes: read by position, as asked.
        ui.answer(ui::Yes);
        w.sprefreshbillClick();
        waitRead(w);
        EXPECT_EQ(choosers, 2);
        ASSERT_EQ(w.AGRID->rowCount(), 1);
        EXPECT_EQ(cell(w, 0, name), "C-001");
    }
    // The grid's own layout reads without a question.
    ui.clear();
    ASSERT_NO_FATAL_FAILURE(readFile(w, sample("customers-utf8-bom.csv")));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join("/").toStdString();
    EXPECT_EQ(w.AGRID->rowCount(), 4);
}

TEST_F(ImportWindowTest, CustomersFromTheListImportIntoTheSelectedClass)
{
    exec("insert into picuslinkclass(FClassID,FParentID,FNumber,FName,FIndex,FHide) values(2,1,'1.2.','批发客户',1,0)");
    TfrmCustomer list;
    list.show();
    processEvents();
    const auto found = list.tvclass->findItems(QStringLiteral("批发客户"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    list.tvclass->setCurrentItem(found.first());
    processEvents();

    bool driven = false;
    {
        auto s = script(sample("customers.xlsx"), [&](TfrmImportBase *w) {
            driven = true;
            EXPECT_EQ(w->windowTitle(), "导入客户资料");
            EXPECT_EQ(w->edclass->currentText(), "批发客户");
            EXPECT_EQ(w->edclass->currentData().toLongLong(), 2);
            w->spnewbillClick();
            waitRead(*w);
            ASSERT_EQ(w->AGRID->rowCount(), 4) << ui.texts().join("/").toStdString();
            EXPECT_EQ(cell(*w, 0, 0), "1");
            EXPECT_EQ(cell(*w, 0, 2), "00123");
            save(*w);
            EXPECT_EQ(ui.lastText(), "在分类【批发客户】下成功导入了【4】个资料！");
            EXPECT_EQ(w->result(), QDialog::Accepted);
        });
        list.spImportClick();
    }
    ASSERT_TRUE(driven);
    EXPECT_EQ(value("select count(*) from picuslink where FParentID=2"), "4");
    // The log row goes on a write thread after the import.
    EXPECT_TRUE(TAVRIN_WAIT(value("select count(*) from piOperation where FModule='商户资料' and FOperation='批量导入商户资料'")
                            == "1"));
    // The merchant cache knows the new customers.
    ASSERT_NE(gCSCache, nullptr);
    bool cached = false;
    for (gCSCache->first(); !gCSCache->eof(); gCSCache->next())
        cached = cached || gCSCache->text(QStringLiteral("FCSName")) == QStringLiteral("张三商行");
    EXPECT_TRUE(cached);

    // Without the right nothing opens and nothing is logged.
    ordinaryUserWith({});
    ui.clear();
    {
        auto s = script(sample("customers.xlsx"), [&](TfrmImportBase *) { ADD_FAILURE() << "opened without the right"; });
        list.spImportClick();
    }
    EXPECT_EQ(ui.lastText(), "您没有权限进行此操作！请咨询系统管理员。");
    EXPECT_EQ(value("select count(*) from piOperation where FOperation='批量导入商户资料'"), "1");
}

TEST_F(ImportWindowTest, ARefusedSaveKeepsTheWindowAndItsMendedRows)
{
    exec("insert into picuslink(FItemID,FParentID,FCSNumber,FCSName,FCSType,FHide,FIndex) "
         "values(9,1,'1.9','O''Neil五金','客户',0,1)");
    TfrmImportCustomer w;
    w.PrepareForClass(1, QStringLiteral("全部商户"));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));   // the opening's reads
    w.show();
    ASSERT_NO_FATAL_FAILURE(readFile(w, sample("customers-utf8-bom.csv")));
    ASSERT_EQ(w.AGRID->rowCount(), 4);
    // A blank row in the middle is dropped before the checks count the rows.
    w.AGRID->insertRow(1);
    save(w);
    EXPECT_EQ(ui.lastText(), "第[ 4 ] 行商户名称已经存在系统资料库；系统导入不允许重复，请检查！");
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(w.spsavebill->isEnabled());
    ASSERT_EQ(w.AGRID->rowCount(), 4);
    const int type = GetColIndexByFieldName(w.AGRID, QStringLiteral("FTYPE"));
    EXPECT_EQ(cell(w, 2, type), "客户") << "批发 mended in the grid";
    EXPECT_EQ(cell(w, 3, 0), "4");
    EXPECT_EQ(value("select count(*) from picuslink"), "1");

    // 删除行 drops the refused row; the rest import.
    w.AGRID->clearSelection();
    w.AGRID->selectRow(3);
    w.speditbillClick();
    ASSERT_EQ(w.AGRID->rowCount(), 3);
    save(w);
    EXPECT_EQ(ui.lastText(), "在分类【全部商户】下成功导入了【3】个资料！");
    EXPECT_EQ(value("select count(*) from picuslink"), "4");
}

TEST_F(ImportWindowTest, RefreshRereadsAWorkbookAndAsksAgainAfterACsv)
{
    TfrmImportProduct w;
    w.PrepareForClass(1, QStringLiteral("全部商品"));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));   // the opening's reads
    w.show();
    {
        auto s = script(sample("products.xlsx"));
        w.spnewbillClick();
        waitRead(w);
        const int rows = w.AGRID->rowCount();
        w.AGRID->removeRow(0);
        w.sprefreshbillClick();
        waitRead(w);
        EXPECT_EQ(w.AGRID->rowCount(), rows);
        EXPECT_EQ(choosers, 1) << "a workbook is read again without the chooser";
    }
    {
        auto s = script(sample("products-gbk.csv"));
        w.spnewbillClick();
        waitRead(w);
        w.sprefreshbillClick();
        waitRead(w);
        EXPECT_EQ(choosers, 3) << "after a CSV file the chooser asks again";
    }
    // A workbook whose sheet names read but whose sheet does not: the read-failure warning with
    // the reader's reason, one blank row, nothing remembered.
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad-crc-styles.xlsx"));
    for (const HostileFile &f : HostileWorkbooks()) {
        if (f.name == QLatin1String("bad-crc-styles.xlsx")) {
            ASSERT_TRUE(WriteBytes(bad, f.bytes));
        }
    }
    ASSERT_NO_FATAL_FAILURE(readFile(w, bad));
    EXPECT_EQ(ui.lastText(), "读取表格过程出现异常，请检查Excel表格文档是否存在！\n"
                             "文件【bad-crc-styles.xlsx】已损坏或不完整：xl/styles.xml的校验和不符！");
    EXPECT_EQ(w.AGRID->rowCount(), 1);
    EXPECT_EQ(cell(w, 0, 1), "");
}

// The file is read off the window thread: the progress dialog appears only when the read takes
// a while (its delay shortened here), offers 取消, and a cancelled read leaves the grid and says
// nothing. A pipe stands for a slow file: the read waits on it until the test writes.
TEST_F(ImportWindowTest, AFileIsReadOffTheWindowThreadAndCanBeCancelled)
{
    QTemporaryDir dir;
    const QString slow = dir.filePath(QStringLiteral("slow.csv"));
    ASSERT_EQ(mkfifo(QFile::encodeName(slow).constData(), 0600), 0);
    timers::setOverride(QStringLiteral("import read progress"), 200);
    TfrmImportCustomer w;
    w.PrepareForClass(1, QStringLiteral("全部商户"));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));   // the opening's reads
    w.show();
    {
        ModalScript s([&](QDialog *d) {
            auto *c = qobject_cast<TfrmExcelImport *>(d);
            ++choosers;
            c->l_Excel = slow;
            c->l_IFTRUE = true;
            return 1;
        });
        w.spnewbillClick();
    }
    // The window thread is free: the read runs, the buttons wait, no dialog yet.
    ASSERT_TRUE(w.longCall()->running());
    EXPECT_FALSE(w.spnewbill->isEnabled());
    EXPECT_FALSE(w.spsavebill->isEnabled());
    QProgressDialog *progress = w.longCall()->progressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isVisible());
    ASSERT_TRUE(TAVRIN_WAIT(progress->isVisible()));
    auto *cancel = progress->findChild<QPushButton *>(QStringLiteral("LongCallCancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "取消");
    cancel->click();
    EXPECT_FALSE(progress->isVisible());

    // The pipe delivers a file; the cancelled read drops it.
    const int fd = ::open(QFile::encodeName(slow).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const QByteArray rows = QStringLiteral("序号,商户名称\r\n1,张三商行\r\n").toUtf8();
    EXPECT_EQ(::write(fd, rows.constData(), size_t(rows.size())), rows.size());
    ::close(fd);
    waitRead(w);
    timers::clearOverrides();
    EXPECT_EQ(ui.count(), 0) << ui.texts().join("/").toStdString();
    EXPECT_TRUE(w.spnewbill->isEnabled());
    ASSERT_EQ(w.AGRID->rowCount(), 1);
    EXPECT_EQ(cell(w, 0, 1), "");
    // Nothing is remembered: 刷新 asks for a file.
    {
        auto s = script(sample("customers-utf8-bom.csv"));
        w.sprefreshbillClick();
        waitRead(w);
    }
    EXPECT_EQ(choosers, 2);
    EXPECT_EQ(w.AGRID->rowCount(), 4);
}

// A read that ends before the progress dialog's delay leaves no dialog behind, nor anything that
// would show it later; 保存 then saves. Escape while a long read shows its dialog stops the read,
// as 取消 does, and keeps the import window.
TEST_F(ImportWindowTest, AQuickReadLeavesNoProgressWindowAndEscapeStopsOnlyTheRead)
{
    timers::setOverride(QStringLiteral("import read progress"), 100);
    TfrmImportCustomer w;
    w.PrepareForClass(1, QStringLiteral("全部商户"));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));   // the opening's reads
    w.show();
    ASSERT_NO_FATAL_FAILURE(readFile(w, sample("customers-utf8-bom.csv")));
    ASSERT_EQ(w.AGRID->rowCount(), 4);
    QProgressDialog *progress = w.longCall()->progressDialog();
    ASSERT_NE(progress, nullptr);
    // Past the delay, on the event loop: no dialog, and no timer of it still running.
    QTimer past;
    past.setSingleShot(true);
    past.start(300);
    ASSERT_TRUE(TAVRIN_WAIT(!past.isActive()));
    EXPECT_FALSE(progress->isVisible());
    for (const QTimer *t : progress->findChildren<QTimer *>())
        EXPECT_FALSE(t->isActive()) << "a timer of the dialog would show it " << t->remainingTime() << " ms later";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    save(w);
    EXPECT_EQ(ui.lastText(), "在分类【全部商户】下成功导入了【4】个资料！");
    EXPECT_EQ(w.result(), QDialog::Accepted);

    // A long read: a pipe that delivers only when the test writes. Escape pressed in its dialog,
    // or in the import window under it, stops the read; the window stays and says nothing.
    TfrmImportCustomer again;
    again.PrepareForClass(1, QStringLiteral("全部商户"));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&again)));   // the opening's reads
    again.show();
    QTemporaryDir dir;
    for (const bool inDialog : {true, false}) {
        SCOPED_TRACE(inDialog ? "Escape in the dialog" : "Escape in the window");
        const QString slow = dir.filePath(inDialog ? QStringLiteral("slow1.csv") : QStringLiteral("slow2.csv"));
        ASSERT_EQ(mkfifo(QFile::encodeName(slow).constData(), 0600), 0);
        ui.clear();
        {
            ModalScript s([&](QDialog *d) {
                auto *c = qobject_cast<TfrmExcelImport *>(d);
                c->l_Excel = slow;
                c->l_IFTRUE = true;
                return 1;
            });
            again.spnewbillClick();
        }
        progress = again.longCall()->progressDialog();
        ASSERT_TRUE(TAVRIN_WAIT(progress->isVisible()));
        if (inDialog) {
            // Active, as a user's dialog is: the window's shortcuts then see the key first.
            progress->activateWindow();
            ASSERT_TRUE(TAVRIN_WAIT(QApplication::activeWindow() == progress));
        }
        keyClick(inDialog ? static_cast<QWidget *>(progress) : &again, Qt::Key_Escape);
        EXPECT_TRUE(again.longCall()->cancelFlag()->load()) << "Escape stops the read";
        EXPECT_TRUE(again.isVisible()) << "the import window stays";
        const int fd = ::open(QFile::encodeName(slow).constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const QByteArray rows = QStringLiteral("序号,商户名称\r\n1,张三商行\r\n").toUtf8();
        EXPECT_EQ(::write(fd, rows.constData(), size_t(rows.size())), rows.size());
        ::close(fd);
        waitRead(again);
        EXPECT_FALSE(progress->isVisible());
        EXPECT_TRUE(again.isVisible());
        EXPECT_EQ(ui.count(), 0) << ui.texts().join("/").toStdString();
        ASSERT_EQ(again.AGRID->rowCount(), 1);
        EXPECT_EQ(cell(again, 0, 1), "");
        EXPECT_TRUE(again.spnewbill->isEnabled());
    }
    timers::clearOverrides();
}

TEST_F(ImportWindowTest, ProductsImportWithTheBarAndTheSampleReadsBack)
{
    TfrmProduct list;
    list.show();
    processEvents();
    list.tvclass->setCurrentItem(list.tvclass->topLevelItem(0));
    processEvents();
    QTemporaryDir dir;
    const QString exported = dir.filePath(QStringLiteral("sample.xlsx"));
    {
        auto s = script(sample("products.xlsx"), [&](TfrmImportBase *w) {
            // The sample grid: header and one numbered row, exported with its sheet name.
            ui.answerFile(exported);
            w->spexcelClick();
            w->spnewbillClick();
            waitRead(*w);
            // The sample's 出厂价 "1,234.50" is refused; mend it and save.
            save(*w);
            EXPECT_EQ(ui.lastText(), "第[ 5 ] 行出厂价输入不正确，请检查！");
            const int price = GetColIndexByFieldName(w->AGRID, QStringLiteral("FFactoryPrice"));
            w->AGRID->item(4, price)->setText(QStringLiteral("1234.50"));
            save(*w);
            const QProgressBar *bar = w->longCall()->progressBar();
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->maximum(), 2 * w->AGRID->rowCount());
            EXPECT_EQ(w->result(), QDialog::Accepted) << ui.lastText().toStdString();
        });
        list.spImportClick();
    }
    EXPECT_EQ(value("select count(*) from piOperation where FModule='产品资料' and FOperation='导出' and FMemo='产品资料导入格式'"), "1");
    EXPECT_TRUE(TAVRIN_WAIT(value("select count(*) from piOperation where FOperation='批量导入商品资料'") == "1"));
    const QString imported = value("select count(*) from cqproduct");
    EXPECT_NE(imported, "0");
    EXPECT_EQ(value("select FCPTiaoma from cqproduct where FCPTiaoma like '690%' limit 1"), "6901234567890");

    // The exported sample reads back as one numbered row of the grid's columns.
    SheetError why;
    const auto rows = LoadImportRows({exported, QStringLiteral("产品资料导入格式"), true}, 21, &why);
    ASSERT_TRUE(rows.has_value()) << why.reason.toStdString();
    ASSERT_EQ(rows->size(), 1);
    EXPECT_EQ(rows->first().value(0), "1");
}

} // namespace

// A save that meets a session another computer ended (the user's password changed there): the
// login in place opens over the import; declined, the window names why and imports nothing; at the
// next 保存 it is offered again, and once he logged in the import goes on under the renewed session.
TEST_F(ImportWindowTest, ASaveMeetingAnEndedSessionOffersTheLoginAndGoesOn)
{
    const SessionRenewalPrompt previous = SetSessionRenewalPrompt({});
    InstallSessionRenewalPrompt();
    TfrmImportCustomer w;
    w.PrepareForClass(1, QStringLiteral("全部商户"));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));   // the opening's reads
    w.show();
    ASSERT_NO_FATAL_FAILURE(readFile(w, sample("customers-utf8-bom.csv")));
    ASSERT_EQ(w.AGRID->rowCount(), 4);
    const int before = value("select count(*) from picuslink").toInt();
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), superUser(), passwordHex()));
    ASSERT_TRUE(other.changePassword(superUser(), DesEncryptToHex("n3w pass")));

    const ReLoginScript relogin{{QString(), QStringLiteral("n3w pass")}};   // 取消, then the new password
    const int &asked = *relogin.asked;
    ModalScript script(relogin);
    save(w);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("本次登录已失效"))) << ui.lastText().toStdString();
    EXPECT_NE(w.result(), QDialog::Accepted);
    save(w);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ui.lastText(), "在分类【全部商户】下成功导入了【4】个资料！");
    EXPECT_EQ(value("select count(*) from picuslink").toInt(), before + 4);
    SetSessionRenewalPrompt(previous);
}

// The window's opening reads its grids' columns and the classes in one call on the waiting road:
// with the data server silent the window paints, one box says so, and it offers nothing to import
// into; opened again once the server answers, it imports.
using SilentImportWindowTest = WithSilentDataServer<ImportWindowTest>;

TEST_F(SilentImportWindowTest, AnOpeningTheServerDoesNotAnswerLeavesNothingToImportInto)
{
    {
        TfrmImportCustomer w;
        w.show();
        ui.clear();
        silent();
        const int openedTimedOut = callsTimedOut();
        w.PrepareForClass(1, QStringLiteral("全部商户"));
        EXPECT_EQ(callsTimedOut(), openedTimedOut) << "the opening waited for the server";
        ASSERT_TRUE(WaitingWriteRunning(&w));
        Pulse pulse(&w);
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_EQ(SilentServerBoxes(ui.texts()), 1) << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
        EXPECT_FALSE(w.spnewbill->isEnabled());
        EXPECT_FALSE(w.spsavebill->isEnabled());
        EXPECT_EQ(w.AGRID->columnCount(), 0);
    }
    speaking();
    ui.clear();
    TfrmImportCustomer w;
    w.PrepareForClass(1, QStringLiteral("全部商户"));
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
    w.show();
    EXPECT_TRUE(w.spnewbill->isEnabled());
    ASSERT_NO_FATAL_FAILURE(readFile(w, sample("customers-utf8-bom.csv")));
    ASSERT_EQ(w.AGRID->rowCount(), 4);
    const int before = value("select count(*) from picuslink").toInt();
    save(w);
    EXPECT_EQ(ui.lastText(), "在分类【全部商户】下成功导入了【4】个资料！");
    EXPECT_EQ(value("select count(*) from picuslink").toInt(), before + 4);
    EXPECT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
}
