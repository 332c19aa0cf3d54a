// The delivery-note window against the test cloud: a new note's defaults, three lines saved and
// reopened, the refusals of the save, injected read failures, the audit lock, two clients drawing
// the same number, the keys and the SMS opener.
#include "SalesFixture.h"

#include "common/BillNo.h"
#include "common/Messages.h"
#include "common/ui/uniSMS_DIY_TEMPLATE.h"
#include "common/uniPermission.h"
#include "platform/ui/ModalSeam.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <sqlite3.h>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

QString count(const QString &sql) { return value(QStringLiteral("select count(*) from (") + sql + ")"); }

void press(QWidget *w, int key, const QString &text = QString())
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST_F(SalesTest, NewNoteShowsDefaults)
{
    gSysParas.set(SysPara::ADDBILLDATE, QStringLiteral("2"));
    // The empty note's totals follow the quantity and amount patterns.
    gSysParas.set(SysPara::qtyround, QStringLiteral("#0.000"));
    gSysParas.set(SysPara::jineround, QStringLiteral("#0.0"));
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->pResult->text(), QStringLiteral(" 发货单 - 新增"));
    EXPECT_FALSE(w->edBillNo->text().isEmpty());
    EXPECT_EQ(w->eddate->date(), gServerDate.date().addDays(2));
    EXPECT_EQ(w->lines()->rowCount(), 10);   // DefRowCount 11 counts the header row
    EXPECT_EQ(w->totals->edhjqty->text(), "0.000");
    EXPECT_EQ(w->totals->edhjje->text(), "0.0");
    EXPECT_EQ(w->totals->edysje->text(), "0.0");
    EXPECT_EQ(w->totals->edtitlezhekoulv->text(), "100.00");
    EXPECT_TRUE(w->lBillStatus->text().isEmpty());
    EXPECT_TRUE(w->lSHFLAG->text().isEmpty());
    EXPECT_TRUE(w->b_IfEdit);
    EXPECT_EQ(w->l_InterID, "0");
    w->resize(300, 200);
    EXPECT_GE(w->width(), 900);
    EXPECT_GE(w->height(), 450);
}

TEST_F(SalesTest, ThreeLinesSavedReopenedEditedAndSavedAgain)
{
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    const QString provisional = w->edBillNo->text();
    w->edBillNo->setText(QStringLiteral("TYPED-1"));   // the definitive number replaces it
    ASSERT_NO_FATAL_FAILURE(fillThreeLines(w));
    w->edmemo->setText(QStringLiteral("送到后门"));
    w->actSave->trigger();
    ASSERT_TRUE(saved()) << ui.texts().join("|").toStdString();
    const QString id = w->l_InterID;
    EXPECT_NE(id, "0");
    EXPECT_EQ(w->pResult->text(), QStringLiteral(" 发货单 - 查看"));
    EXPECT_FALSE(w->b_IfEdit);
    EXPECT_EQ(w->edBillNo->text(), provisional);
    EXPECT_EQ(w->storedBillNo(), provisional);

    EXPECT_EQ(value("select group_concat(FEntryID) from (select FEntryID from cqStockBillEntry where FInterID=" + id +
                    " order by FEntryID)"),
              "1,2,3");
    EXPECT_EQ(value("select group_concat(FModelID) from (select FModelID from cqStockBillEntry where FInterID=" + id +
                    " order by FEntryID)"),
              QString("%1,%2,%3").arg(a).arg(b).arg(c));
    EXPECT_EQ(value("select FQTY||'/'||FAMOUNT from cqStockBillEntry where FInterID=" + id + " and FEntryID=1"), "2/25");
    EXPECT_EQ(value("select FBillNo||'/'||FType||'/'||FCSID||'/'||FBillStatus||'/'||fmemo from cqStockBill where "
                    "FInterID=" + id),
              provisional + "/103/" + cs + "/未审核/送到后门");
    EXPECT_EQ(count("select * from piOperation where FOperation='保存' and FMemo='" + provisional + "'"), "3");
    EXPECT_EQ(count("select * from cqPRICE where FCSID=" + cs), "3");
    // Saving moves neither stock nor arrears.
    EXPECT_EQ(value(QString("select FStockQty from cqproduct where FModelID=%1").arg(a)), "100");
    EXPECT_EQ(value("select FCQIANKUAN from picuslink where FItemID=" + cs), "8");

    const QString total = w->totals->edhjje->text();
    TfrmSaleBill *r = open(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pResult->text(), QStringLiteral(" 发货单 - 查看"));
    EXPECT_EQ(r->edcs->text(), QStringLiteral("张三"));
    EXPECT_EQ(CustomerIdOf(r->edcs), cs);
    EXPECT_EQ(r->edmemo->text(), QStringLiteral("送到后门"));
    EXPECT_EQ(r->lines()->rowCount(), 3);
    EXPECT_EQ(cellOf(r, 1, "FBIANMA"), "B002");
    EXPECT_EQ(cellOf(r, 2, "FQTY"), "4.00");
    EXPECT_EQ(r->totals->edhjje->text(), total);
    EXPECT_EQ(r->lCSQK->text(), QStringLiteral("应收账款：￥8.00"));

    ui.clear();
    r->actEdit->trigger();
    EXPECT_EQ(r->pResult->text(), QStringLiteral(" 发货单 - 编辑"));
    ASSERT_TRUE(type(r, 0, "FQTY", "5"));
    r->actSave->trigger();
    ASSERT_TRUE(saved()) << ui.texts().join("|").toStdString();
    EXPECT_EQ(r->l_InterID, id);
    EXPECT_EQ(count("select * from cqStockBill"), "1");
    EXPECT_EQ(value("select FBillNo from cqStockBill where FInterID=" + id), provisional);
    EXPECT_EQ(value("select FQTY from cqStockBillEntry where FInterID=" + id + " and FEntryID=1"), "5");
}

TEST_F(SalesTest, SaveRefusals)
{
    gSysParas.set(SysPara::CON_LOWESTPRICE, QStringLiteral("1"));
    struct Case {
        const char *name;
        std::function<void(SalesTest *, TfrmSaleBill *)> fill;
        QString text;
        const char *cell = nullptr;   // the grid cell (field of row 0) the refusal puts the cursor on
    };
    const QList<Case> cases = {
        {"no customer",
         [](SalesTest *t, TfrmSaleBill *w) { ASSERT_TRUE(type(w, 0, "FBIANMA", "B002")); },
         QStringLiteral("必须输入【客户名称】！")},
        {"quantity 0",
         [](SalesTest *t, TfrmSaleBill *w) {
             setCustomer(w, t->cs, "张三");
             ASSERT_TRUE(type(w, 0, "FBIANMA", "B002"));
             w->lines()->setCell(0, "FQTY", "0");
         },
         QStringLiteral("【数量】列数据录入不完整，请检查！"), "FQTY"},
        {"below the lowest price",
         [](SalesTest *t, TfrmSaleBill *w) {
             setCustomer(w, t->cs, "张三");
             ASSERT_TRUE(type(w, 0, "FBIANMA", "A001"));
             ASSERT_TRUE(type(w, 0, "FQTY", "1"));
             ASSERT_TRUE(type(w, 0, "FPRICE", "9.99"));
         },
         QStringLiteral("【螺丝 M3】售价低于该商品设定的最低价格[10]，请检查！")},
        {"no number in a numeric cell",
         [](SalesTest *t, TfrmSaleBill *w) {
             setCustomer(w, t->cs, "张三");
             ASSERT_TRUE(type(w, 0, "FBIANMA", "B002"));
             ASSERT_TRUE(type(w, 0, "FQTY", "1"));
             w->lines()->setCell(0, "FTDQTY1", "12abc");
         },
         NotANumberText(1, QStringLiteral("推导数量1"))},
        {"no product",
         [](SalesTest *t, TfrmSaleBill *w) { setCustomer(w, t->cs, "张三"); },
         QStringLiteral("必须在表格至少录入一个商品！")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TfrmSaleBill *w = open();
        ASSERT_TRUE(w);
        k.fill(this, w);
        ui.clear();
        w->actSave->trigger();
        EXPECT_EQ(ui.lastText(), k.text) << ui.texts().join("|").toStdString();
        if (k.cell) {
            EXPECT_EQ(w->advgrid->currentIndex(), w->lines()->index(0, w->lines()->column(k.cell)));
        }
        EXPECT_EQ(w->l_InterID, "0");
        EXPECT_TRUE(w->b_IfEdit);
        w->close();
    }
    EXPECT_EQ(count("select * from cqStockBill"), "0");

    // A price equal to the lowest price passes.
    TfrmSaleBill *w = open();
    setCustomer(w, cs, "张三");
    ASSERT_TRUE(type(w, 0, "FBIANMA", "A001"));
    ASSERT_TRUE(type(w, 0, "FQTY", "1"));
    ASSERT_TRUE(type(w, 0, "FPRICE", "10"));
    ui.clear();
    w->actSave->trigger();
    EXPECT_TRUE(saved()) << ui.texts().join("|").toStdString();
}

// Another client deletes a product that sits on this unsaved note: the save is refused naming the
// row and the product, and nothing is stored.
TEST_F(SalesTest, AProductDeletedMeanwhileRefusesTheSaveByItsRow)
{
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    setCustomer(w, cs, "张三");
    ASSERT_TRUE(type(w, 0, "FBIANMA", "B002"));
    ASSERT_TRUE(type(w, 0, "FQTY", "1"));
    ASSERT_TRUE(type(w, 1, "FBIANMA", "A001"));
    ASSERT_TRUE(type(w, 1, "FQTY", "2"));
    exec("delete from cqproduct where FModelID=" + QString::number(a));
    ui.clear();
    w->actSave->trigger();
    EXPECT_EQ(ui.lastText(), "第 2 行的商品【螺丝 M3】已不存在（可能已被其他用户删除），本单没有保存！");
    EXPECT_EQ(w->l_InterID, "0");
    EXPECT_TRUE(w->b_IfEdit);
    EXPECT_EQ(count("select * from cqStockBill"), "0");
    EXPECT_EQ(count("select * from cqStockBillEntry"), "0");
}

TEST_F(SalesTest, UnknownProductNeedsTheRightToAddProducts)
{
    // A user with the delivery-note rights but without 100011.
    gIfAdmin = QStringLiteral("0");
    exec("insert into cq_UserPermission(FUserID,FPermissionID) values(" + gUserID + ",110210),(" + gUserID +
         ",110211)");
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    setCustomer(w, cs, "张三");
    w->lines()->setCell(0, "FNAME", "新零件");
    w->lines()->setCell(0, "FXHGG", "X1");
    w->lines()->setCell(0, "FQTY", "2");
    w->lines()->setCell(0, "FPRICE", "1");
    w->lines()->setCell(0, "FAMOUNT", "2");
    w->actSave->trigger();
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("录入的商品资料中，有部分不存在于资料库中，保存失败！")));
    EXPECT_EQ(count("select * from cqStockBill"), "0");
    EXPECT_EQ(cellOf(w, 0, "FNAME"), "新零件");   // the line stays

    exec("insert into cq_UserPermission(FUserID,FPermissionID) values(" + gUserID + ",100011)");
    ui.clear();
    w->actSave->trigger();
    ASSERT_TRUE(saved()) << ui.texts().join("|").toStdString();
    EXPECT_EQ(value("select FClassID from cqproduct where FCPName='新零件' and FCPXHGG='X1'"), "1");
    EXPECT_EQ(value("select p.FCPName from cqStockBillEntry e join cqproduct p on p.FModelID=e.FModelID"), "新零件");
}

TEST_F(SalesTest, MerchantNameWithApostropheRoundTrips)
{
    const QString name = QStringLiteral("O'Brien's 商行");
    const QString id = addCustomer(name, "OB");
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    setCustomer(w, id, name);
    w->edcsaddress->setText(QStringLiteral("1' or '1'='1"));
    ASSERT_TRUE(type(w, 0, "FBIANMA", "B002"));
    ASSERT_TRUE(type(w, 0, "FQTY", "1"));
    w->actSave->trigger();
    ASSERT_TRUE(saved()) << ui.texts().join("|").toStdString();
    TfrmSaleBill *r = open(w->l_InterID);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->edcs->text(), name);
    EXPECT_EQ(r->edcsaddress->text(), QStringLiteral("1' or '1'='1"));
}

TEST_F(SalesTest, InjectedReadFailuresSendNothingAndKeepTheLines)
{
    const QString stored = saveNote(103, cs, {{a, "1", "12.5"}, {b, "2", "3"}});
    ASSERT_FALSE(stored.isEmpty());
    TestProxy proxy(ports().data);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));

    struct Case {
        const char *name;
        QString failing;   // a text of the request that fails
    };
    for (const Case &k : {Case{"product look-up", QStringLiteral("IfNull(FCPNAME")},
                          Case{"new id", QStringLiteral("max(FInterID) as FInterID from cqStockBill")}}) {
        SCOPED_TRACE(k.name);
        TfrmSaleBill *w = open();
        ASSERT_TRUE(w);
        setCustomer(w, cs, "张三");
        ASSERT_TRUE(type(w, 0, "FBIANMA", "B002"));
        ASSERT_TRUE(type(w, 0, "FQTY", "1"));
        // A second line typed by name and model text only: its product is looked up on save.
        w->lines()->setCell(1, "FNAME", "垫片");
        w->lines()->setCell(1, "FXHGG", "小");
        w->lines()->setCell(1, "FQTY", "2");
        proxy.failWhen(k.failing);
        const int before = proxy.refused();
        ui.clear();
        w->actSave->trigger();
        EXPECT_GT(proxy.refused(), before);
        EXPECT_EQ(ui.lastText(), msg::kReadFailed);
        EXPECT_EQ(count("select * from cqStockBill"), "1");
        EXPECT_EQ(cellOf(w, 1, "FNAME"), "垫片");
        EXPECT_EQ(w->l_InterID, "0");
        w->close();
    }

    // A failed opening: the warning, then the window closes (it shows nothing its 审核 or 编辑 could
    // act on).
    proxy.failWhen(QStringLiteral("from V_STOCKBILL where FInterID"));
    ui.clear();
    QPointer<TfrmSaleBill> w = qobject_cast<TfrmSaleBill *>(OpenDocument(QStringLiteral("TfrmSaleBill"), stored));
    ASSERT_TRUE(TAVRIN_WAIT(ui.count() > 0));
    EXPECT_EQ(ui.texts(), QStringList{msg::kReadFailed});
    EXPECT_TRUE(TAVRIN_WAIT(!w || !w->isVisible()));
    EXPECT_EQ(value("select count(*) from cqStockBillEntry where FInterID=" + stored), "2");
}

TEST_F(SalesTest, NoteAuditedByAnotherClientRefusesEditAndSave)
{
    const QString id = saveNote(103, cs, {{b, "1", "3"}});
    TfrmSaleBill *w = open(id);
    ASSERT_TRUE(w);
    w->actEdit->trigger();
    ASSERT_TRUE(w->b_IfEdit);
    exec("update cqStockBill set FBillStatus='已审核' where FInterID=" + id);   // another client audits
    ASSERT_EQ(value("select FBillStatus from cqStockBill where FInterID=" + id), QStringLiteral("已审核"));
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_EQ(ReadBillStatus(*FindBillKind(103), id).value_or("?"), QStringLiteral("已审核"));
    }
    ASSERT_TRUE(type(w, 0, "FQTY", "9"));
    ui.clear();
    w->actSave->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("本单在【已审核】状态，并被锁定！请先反审本单才能继续编辑并保存！"));
    EXPECT_EQ(value("select FQTY from cqStockBillEntry where FInterID=" + id), "1");

    TfrmSaleBill *r = open(id);
    ASSERT_TRUE(r);
    ui.clear();
    r->actEdit->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("本单在【已审核】状态，并被锁定！请先反审本单才能继续编辑！"));
    EXPECT_FALSE(r->b_IfEdit);
}

// One stored note edited on two computers (two windows, each with its own read of it). The first
// save goes through; the second is refused in words that say what to do, and stays on screen to
// copy from; nothing of the first is lost. A paid mark another computer set meanwhile survives the
// first computer's next save.
TEST_F(SalesTest, AStoredNoteEditedOnTwoComputersRefusesTheSecondSave)
{
    const QString id = saveNote(103, cs, {{a, "1", "12.50"}, {b, "1", "3"}});
    exec("update cqStockBill set FSHFLAG='未收款' where FInterID=" + id);
    TfrmSaleBill *first = open(id);
    TfrmSaleBill *second = open(id);
    ASSERT_TRUE(first && second);
    first->actEdit->trigger();
    second->actEdit->trigger();
    ASSERT_TRUE(first->b_IfEdit && second->b_IfEdit);

    ASSERT_TRUE(type(first, 0, "FQTY", "5"));
    ui.clear();
    first->actSave->trigger();
    ASSERT_TRUE(saved()) << ui.texts().join("|").toStdString();
    exec("update cqStockBill set FSHFLAG='已收款' where FInterID=" + id);   // a third computer's mark

    ASSERT_TRUE(type(second, 1, "FQTY", "7"));
    ui.clear();
    second->actSave->trigger();
    EXPECT_EQ(ui.texts(), QStringList{ChangedElsewhereText()});
    EXPECT_TRUE(second->b_IfEdit) << "the refused note stays editable on screen";
    EXPECT_EQ(cellOf(second, 1, "FQTY"), "7.00");
    EXPECT_EQ(value("select group_concat(FQTY,'|') from (select FQTY from cqStockBillEntry where FInterID=" + id
                    + " order by FEntryID)"),
              "5|1");
    EXPECT_EQ(value("select FSHFLAG from cqStockBill where FInterID=" + id), "已收款");

    // The first computer saves again: its own save is no conflict, and the mark stays.
    ui.clear();
    first->actEdit->trigger();
    ASSERT_TRUE(type(first, 1, "FQTY", "2"));
    first->actSave->trigger();
    EXPECT_TRUE(saved()) << ui.texts().join("|").toStdString();
    EXPECT_EQ(value("select group_concat(FQTY,'|') from (select FQTY from cqStockBillEntry where FInterID=" + id
                    + " order by FEntryID)"),
              "5|2");
    EXPECT_EQ(value("select FSHFLAG from cqStockBill where FInterID=" + id), "已收款");
    EXPECT_EQ(count("select * from cqStockBill where FInterID=" + id), "1");

    // Opened again, the second computer saves its change.
    TfrmSaleBill *again = open(id);
    ASSERT_TRUE(again);
    again->actEdit->trigger();
    ASSERT_TRUE(type(again, 1, "FQTY", "7"));
    ui.clear();
    again->actSave->trigger();
    EXPECT_TRUE(saved()) << ui.texts().join("|").toStdString();
    EXPECT_EQ(value("select FQTY from cqStockBillEntry where FEntryID=2 and FInterID=" + id), "7");
}

// The numbering style set to 1 (none) while prefixed numbers are stored: the sequence cannot go
// on. The note opens saying why, with an empty number; the save asks for one, with the focus in
// the box; a typed number saves.
TEST_F(SalesTest, NumberingThatCannotContinueSaysWhyAndATypedNumberSaves)
{
    ASSERT_TRUE(exec(QString("insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) "
                             "values(900,103,'XS00101','%1',%2,'未审核')")
                         .arg(gServerDate.date().toString("yyyy-MM-dd"), cs)));
    gSysParas.set(SysPara::BILLNOSTYLE, QStringLiteral("1"));
    ui.clear();
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(ui.texts(), QStringList{NumberingRefusedText("单据编号“XS00101”的流水号不是整数，请检查单据编号方式")});
    EXPECT_TRUE(w->edBillNo->text().isEmpty());
    ASSERT_NO_FATAL_FAILURE(fillThreeLines(w));

    ui.clear();
    w->actSave->trigger();
    EXPECT_EQ(ui.texts(), QStringList{"必须输入【发货单号】！"});
    EXPECT_EQ(QApplication::focusWidget(), w->edBillNo);
    EXPECT_EQ(count("select * from cqStockBill"), "1");

    w->edBillNo->setText("FH-7");
    ui.clear();
    w->actSave->trigger();
    ASSERT_TRUE(saved()) << ui.texts().join("|").toStdString();
    EXPECT_EQ(ui.count(), 1);
    EXPECT_EQ(value("select FBillNo from cqStockBill where FInterID=" + w->l_InterID), "FH-7");
    EXPECT_EQ(count("select * from cqStockBillEntry where FInterID=" + w->l_InterID), "3");
}

// A discount box left holding no number as 保存F3 is pressed: the refusal once, the focus in the
// box, nothing stored.
TEST_F(SalesTest, ADiscountBoxThatIsNoNumberIsRefusedOnceBySave)
{
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(fillThreeLines(w));
    struct Case {
        QLineEdit *box;
        QString typed, text;
    };
    for (const Case &c : {Case{w->totals->edysje, "8x", "【折后金额】录入错误！"},
                          Case{w->totals->edtitlezhekoulv, "abc", "【折扣率】录入错误！"}}) {
        SCOPED_TRACE(c.text.toStdString());
        c.box->setFocus();
        processEvents();
        ASSERT_EQ(QApplication::focusWidget(), c.box);
        c.box->setText(c.typed);
        c.box->setModified(true);
        ui.clear();
        w->actSave->trigger();
        processEvents();
        EXPECT_EQ(ui.texts(), QStringList{c.text});
        EXPECT_EQ(QApplication::focusWidget(), c.box);
        EXPECT_EQ(c.box->text(), c.typed);
        EXPECT_EQ(count("select * from cqStockBill"), "0");
        c.box->setText(c.box == w->totals->edtitlezhekoulv ? "100" : w->totals->edhjje->text());
    }
    ui.clear();
    w->actSave->trigger();
    EXPECT_TRUE(saved()) << ui.texts().join("|").toStdString();
}

TEST_F(SalesTest, TwoClientsDrawingTheSameNumberBothStore)
{
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(fillThreeLines(w));
    QString drawn;
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(GetBillNo(103, QString(), drawn));
    }

    // The other client stores its note under the same number while this one is between drawing
    // its number and sending its batch.
    TestProxy proxy(ports().data);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    const QByteArray path = cloud().dataSetPath(dataSetName()).toUtf8();
    const QByteArray other = QString("insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) "
                                     "values(900,103,'%1','%2',%3,'未审核');"
                                     "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY) values(900,1,%4,1)")
                                 .arg(drawn, gServerDate.date().toString("yyyy-MM-dd"), cs)
                                 .arg(b)
                                 .toUtf8();
    int otherResult = -1;
    proxy.beforeForwarding(QStringLiteral("insert into cqStockBill(FInterID"), [&] {
        sqlite3 *db = nullptr;
        if (sqlite3_open(path.constData(), &db) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            otherResult = sqlite3_exec(db, other.constData(), nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    });
    ui.clear();
    w->actSave->trigger();
    ASSERT_EQ(otherResult, SQLITE_OK);
    // This note's batch drew the next number and id as it ran: both notes are stored, each with its
    // lines, and the window shows what its note is stored under.
    ASSERT_TRUE(saved()) << ui.texts().join("|").toStdString();
    EXPECT_EQ(w->l_InterID, "901");
    EXPECT_NE(w->edBillNo->text(), drawn);
    EXPECT_EQ(w->storedBillNo(), w->edBillNo->text());
    EXPECT_EQ(value("select FBillNo from cqStockBill where FInterID=901"), w->edBillNo->text());
    EXPECT_EQ(value("select FInterID from cqStockBill where FBillNo='" + drawn + "'"), "900");
    EXPECT_EQ(value("select count(*) from cqStockBillEntry where FInterID=900"), "1");
    EXPECT_EQ(value("select count(*) from cqStockBillEntry where FInterID=901"), "3");
    EXPECT_EQ(cellOf(w, 0, "finterid"), "901");
    EXPECT_EQ(value("select count(*) from piOperation where FOperation='保存' and FMemo='" + w->edBillNo->text() + "'"),
              "3");
}

// A number typed by the user that another note holds, in a new note (numbering cannot number the
// kind) or in a stored note edited: the save is refused in words that say so, and nothing is stored.
TEST_F(SalesTest, ATypedNumberAnotherNoteHoldsIsRefused)
{
    ASSERT_TRUE(exec(QString("insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) "
                             "values(900,103,'OLD-1','2026-12-13',%1,'未审核')")
                         .arg(cs)));
    const QString stored = saveNote(103, cs, {{a, "1", "5"}});
    const QString storedNo = value("select FBillNo from cqStockBill where FInterID=" + stored);
    const struct {
        const char *name;
        QString id;   // "0": new
    } cases[] = {{"new note", "0"}, {"stored note edited", stored}};
    const QString style = gSysParas.text(SysPara::BILLNOSTYLE);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gSysParas.set(SysPara::BILLNOSTYLE, c.id == "0" ? QStringLiteral("x") : style);
        TfrmSaleBill *w = c.id == "0" ? open() : open(c.id);
        ASSERT_TRUE(w);
        if (c.id == "0") {
            ASSERT_NO_FATAL_FAILURE(fillThreeLines(w));
        } else {
            w->actEdit->trigger();
            ASSERT_TRUE(w->b_IfEdit);
        }
        w->edBillNo->setText("OLD-1");
        ui.clear();
        w->actSave->trigger();
        EXPECT_FALSE(saved());
        EXPECT_EQ(ui.texts(), QStringList{msg::TypedNumberTakenText("OLD-1")});
        EXPECT_EQ(w->l_InterID, c.id);
        EXPECT_EQ(value("select count(*) from cqStockBill"), "2");
        EXPECT_EQ(value("select FBillNo from cqStockBill where FInterID=" + stored), storedNo);
        w->close();
        processEvents();
    }
}

TEST_F(SalesTest, StoredNoteShowsItsStoredDiscounts)
{
    // Worked out again from the stored rate, the discounts would read 5.63 + 0.45 and the discounted
    // total 129.12; the note holds 5.62 + 0.45 and 129.13.
    const QString id = saveNote(103, cs, {{a, "1", "125.20"}, {b, "1", "10"}});
    ASSERT_TRUE(exec("update cqStockBill set FTITLEZHEKOULV=95.503704, FTITLEZHEHOUAMOUNT=129.13 where FInterID=" + id +
                     "\r\nupdate cqStockBillEntry set FZhekoulv=95.503704, FZhekouAmount=5.62 where FEntryID=1 and FInterID=" + id +
                     "\r\nupdate cqStockBillEntry set FZhekoulv=95.503704, FZhekouAmount=0.45 where FEntryID=2 and FInterID=" + id));
    TfrmSaleBill *w = open(id);
    ASSERT_TRUE(w);
    EXPECT_EQ(cellOf(w, 0, "FZHEKOUAMOUNT"), "5.62");
    EXPECT_EQ(cellOf(w, 1, "FZHEKOUAMOUNT"), "0.45");
    EXPECT_EQ(w->totals->edhjje->text().remove(','), "135.20");
    EXPECT_EQ(w->totals->edysje->text().remove(','), "129.13");
    EXPECT_EQ(w->totals->edtitlezhekoulv->text(), "95.503704");
}

TEST_F(SalesTest, KeysAndTheSmsOpener)
{
    const QString id = saveNote(103, cs, {{b, "1", "3"}});
    TfrmSaleBill *w = open(id);
    ASSERT_TRUE(w);
    const QString number = w->storedBillNo();
    ASSERT_FALSE(number.isEmpty());

    // F3 in view state, F9 to the barcode box.
    ui.clear();
    press(w->edBillNo, Qt::Key_F3);
    EXPECT_EQ(ui.lastText(), QStringLiteral("本单不在编辑状态，不能保存！"));
    press(w->edBillNo, Qt::Key_F9);
    EXPECT_TRUE(TAVRIN_WAIT(w->focusWidget() == w->edtiaoma));

    // The SMS opener: no right, no account (error icon), unsaved note; then the window with the
    // stored number although the number box was edited.
    gIfAdmin = QStringLiteral("0");
    ui.clear();
    w->sbSMSSETTINGClick();
    EXPECT_EQ(ui.lastText(), msg::kNoPermission);
    gIfAdmin = QStringLiteral("1");
    gSysParas.set(SysPara::SMS_ACCOUNT, QString());
    ui.clear();
    w->sbSMSSETTINGClick();
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("您还没有设置短信用户名或者密码！短信是付费增值服务")));
    EXPECT_EQ(ui.last().icon, ui::Icon::Critical);
    gSysParas.set(SysPara::SMS_ACCOUNT, QStringLiteral("acc"));
    w->edBillNo->setText(QStringLiteral("edited"));
    w->edSMSNUMBER->setText(QStringLiteral(" 13800000000 "));
    QString billNo, numbers, interId, csId;
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *sms = qobject_cast<TfrmSMS_DIY_TEMPLATE *>(d);
            if (sms) {
                billNo = sms->l_BILLNO;
                numbers = sms->l_SMSNUMBER;
                interId = sms->l_INTERID;
                csId = sms->l_CSID;
            }
            return 0;
        });
        w->sbSMSSETTINGClick();
    }
    EXPECT_EQ(billNo, number);
    EXPECT_EQ(numbers, "13800000000");
    EXPECT_EQ(interId, id);
    EXPECT_EQ(csId, cs);

    // F2 and "{" typed in the memo start a new note; the memo does not get the character.
    w->activateWindow();
    ASSERT_TRUE(TAVRIN_WAIT(w->isActiveWindow()));
    press(w->edBillNo, Qt::Key_F2);
    EXPECT_EQ(w->l_InterID, "0");
    EXPECT_EQ(w->pResult->text(), QStringLiteral(" 发货单 - 新增"));
    EXPECT_EQ(w->lSHFLAG->text(), QStringLiteral("未打印"));
    EXPECT_EQ(w->lBillStatus->text(), QStringLiteral("未审核"));
    // A double-click on the SMS numbers acts as the SMS button.
    ui.clear();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), w->edSMSNUMBER->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->edSMSNUMBER, &dbl);
    EXPECT_EQ(ui.lastText(), QStringLiteral("单据保存后才能进行操作，请先保存单据!"));
    w->edmemo->setText(QStringLiteral("备注"));
    press(w->edmemo, Qt::Key_BraceLeft, QStringLiteral("{"));
    EXPECT_TRUE(w->edmemo->text().isEmpty());
}

TEST_F(SalesTest, CopyCommandsAndCopyIntoANewNote)
{
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    setCustomer(w, cs, "张三");
    ASSERT_TRUE(type(w, 0, "FBIANMA", "B002"));
    ASSERT_TRUE(type(w, 0, "FQTY", "2"));
    // "复制上一行" on the last row appends a row with the product and the cells.
    w->lines()->reset(1);
    w->lines()->setProductId(0, b);
    w->lines()->setCell(0, "FBIANMA", "B002");
    w->lines()->setCell(0, "FQTY", "2");
    w->advgrid->setCurrentIndex(w->lines()->index(0, col(w, "FQTY")));
    w->mni2->trigger();
    ASSERT_EQ(w->lines()->rowCount(), 2);
    EXPECT_EQ(w->lines()->productId(1), b);
    EXPECT_EQ(cellOf(w, 1, "FBIANMA"), "B002");
    EXPECT_EQ(cellOf(w, 1, "FROWID"), "2");
    // "复制上一格" copies the current cell only.
    w->lines()->setCell(1, "FQTY", "7");
    w->advgrid->setCurrentIndex(w->lines()->index(1, col(w, "FQTY")));
    w->mni1->trigger();
    EXPECT_EQ(cellOf(w, 2, "FQTY"), "7");
    EXPECT_EQ(w->lines()->productId(2), 0);
    w->advgrid->setCurrentIndex(w->lines()->index(2, col(w, "FQTY")));
    w->N8->trigger();   // the grid menu's delete
    EXPECT_EQ(w->lines()->rowCount(), 2);
    w->actSave->trigger();
    ASSERT_TRUE(saved()) << ui.texts().join("|").toStdString();
    const QString first = w->l_InterID;

    // Copy: a new note with the same customer and lines; stored as a second note.
    w->ncopy->trigger();
    EXPECT_EQ(w->l_InterID, "0");
    EXPECT_TRUE(w->b_IfEdit);
    EXPECT_EQ(w->pResult->text(), QStringLiteral(" 发货单 - 新增"));
    EXPECT_EQ(w->lSHFLAG->text(), QStringLiteral("未打印"));
    ui.clear();
    w->actSave->trigger();
    ASSERT_TRUE(saved()) << ui.texts().join("|").toStdString();
    EXPECT_NE(w->l_InterID, first);
    EXPECT_EQ(value("select count(*) from cqStockBillEntry where FInterID=" + w->l_InterID), "2");
    EXPECT_EQ(value("select FSHFLAG from cqStockBill where FInterID=" + w->l_InterID), QStringLiteral("未打印"));
    EXPECT_EQ(value("select IfNull(FSHFLAG,'') from cqStockBill where FInterID=" + first), "");
}

TEST_F(SalesTest, EnterMovesToTheNextControlOutsideTheGrid)
{
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    w->edcsphone->setFocus();
    ASSERT_TRUE(TAVRIN_WAIT(w->focusWidget() == w->edcsphone));
    press(w->edcsphone, Qt::Key_Return);
    EXPECT_TRUE(TAVRIN_WAIT(w->focusWidget() != w->edcsphone));
    EXPECT_NE(w->focusWidget(), nullptr);
}

TEST_F(SalesTest, MoreMenuExportGridSettingsAndNewNoteAfterSave)
{
    gSysParas.set(SysPara::AutoNewBill, QStringLiteral("1"));
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    setCustomer(w, cs, "张三");
    ASSERT_TRUE(type(w, 0, "FBIANMA", "A001"));
    ASSERT_TRUE(type(w, 0, "FQTY", "2"));
    w->actSave->trigger();
    ASSERT_TRUE(saved());
    // AutoNewBill: the saved note is followed by a new one.
    EXPECT_EQ(w->l_InterID, "0");
    EXPECT_EQ(w->pResult->text(), QStringLiteral(" 发货单 - 新增"));
    EXPECT_EQ(cellOf(w, 0, "FBIANMA"), "");

    // Excel export of the grid, with its log row.
    ASSERT_TRUE(type(w, 0, "FBIANMA", "A001"));
    const QString file = exePath() + "grid.xlsx";
    ui.answerFile(file);
    w->nexcel->trigger();
    EXPECT_TRUE(QFile::exists(file));
    // The log row goes on a write thread, where nobody waits for it.
    EXPECT_TRUE(TAVRIN_WAIT(count("select * from piOperation where FOperation='导出'") == "1"));

    // Grid settings: administrators only; the window's caption names the kind.
    QString caption;
    {
        ui::ScopedModalDriver driver([&](QDialog *d) {
            caption = d->windowTitle();
            return 0;
        });
        w->ngripropertyset->trigger();
        EXPECT_EQ(caption, QStringLiteral("表格属性设置-发货单"));
        gIfAdmin = QStringLiteral("0");
        caption.clear();
        ui.clear();
        w->ngripropertyset->trigger();
        EXPECT_TRUE(caption.isEmpty());
        EXPECT_EQ(ui.lastText(), msg::kNoPermission);
        ui.clear();
        w->nsavegridproperty->trigger();
        EXPECT_EQ(ui.lastText(), msg::kNoPermission);
    }
}

namespace {

// The rate a save works out, and a stored note's rate, show in the box as a typed rate does: two
// decimals at least, no trailing zeros of the rate's rounding.
TEST_F(SalesTest, TheRateBoxShowsASavedAndAStoredRateAsTyped)
{
    struct Case {
        const char *typed;   // "" keeps the box's default
        const char *shown;
    } cases[] = {{"", "100.00"}, {"90", "90.00"}, {"87.5", "87.50"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.typed);
        TfrmSaleBill *w = open();
        ASSERT_TRUE(w);
        ASSERT_NO_FATAL_FAILURE(fillThreeLines(w));   // 40.00 in all
        if (*k.typed) {
            w->totals->edtitlezhekoulv->setText(k.typed);
            w->totals->edtitlezhekoulvExit();
        }
        ui.clear();
        w->actSave->trigger();
        ASSERT_TRUE(saved()) << ui.texts().join("|").toStdString();
        EXPECT_EQ(w->totals->edtitlezhekoulv->text(), k.shown);
        TfrmSaleBill *stored = open(w->l_InterID);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->totals->edtitlezhekoulv->text(), k.shown);
        w->close();
        stored->close();
    }
}

// A new note opened as its main-window button opens it shows the row numbers of its empty rows.
TEST_F(SalesTest, ANewNoteShowsItsRowNumbersAtOnce)
{
    for (const char *windowClass : {"TfrmSaleBill", "TfrmOrderBill"}) {
        SCOPED_TRACE(windowClass);
        auto *w = qobject_cast<TfrmGoodsBillBase *>(OpenDocument(QString::fromLatin1(windowClass), "0", DocumentLog::New));
        ASSERT_TRUE(w);
        const int rows = w->lines()->rowCount();
        ASSERT_GT(rows, 1);
        EXPECT_EQ(w->lines()->cell(0, "FROWID"), "1");
        EXPECT_EQ(w->lines()->cell(rows - 1, "FROWID"), QString::number(rows));
        w->close();
    }
}

} // namespace
