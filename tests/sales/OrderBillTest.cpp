// The customer order window: save (no log row, delivery counters reset), audit and reversal (refused
// while a delivery note takes lines from the order), and the statements of the order builder.
#include "SalesFixture.h"

#include "common/Messages.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "common/DocumentListSql.h"
#include "platform/ui/ModalSeam.h"
#include "sales/OrderBillSql.h"
#include "sales/uniImportOrder.h"
#include "sales/uniOrderBatchUpdateFLAG.h"
#include "sales/uniOrderBill.h"
#include "sales/uniorderbillmanagement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include "support/FixtureCalls.h"

namespace tavrin::test {

// Drives the customer order window, the order import picker, the completion flag window and the
// order list, then reads the data set back to check what each action stored. openOrder keeps every
// window it opens in m_orders, and TearDown deletes those before the base fixture tears down.
// enterOrder builds on openOrder and typeIn. auditedOrder, picker, tick, shown and deliver set up
// the import and completion cases: an audited order, a picker searched over it, ticked rows, and
// delivery notes that draw lines from it. Tests that need a statement to fail point frmData at a
// TestProxy and then point it back at ports().data, so later reads reach the data server directly.
class OrderTest : public SalesTest {
protected:
    void TearDown() override
    {
        // QPointer turns null when its widget is deleted elsewhere, so a window the test already
        // destroyed becomes a delete of null, which does nothing.
        for (auto &w : m_orders)
            delete w.data();
        m_orders.clear();
        SalesTest::TearDown();
    }

    TfrmOrderBill *openOrder(const QString &id = QStringLiteral("0"))
    {
        // The default id "0" opens a blank order; the new-order test shows that this gives the 新增
        // title and a fresh DD number.
        auto *w = qobject_cast<TfrmOrderBill *>(OpenDocument(QStringLiteral("TfrmOrderBill"), id));
        EXPECT_TRUE(w);
        if (!w)
            return nullptr;
        m_orders << w;
        w->activateWindow();
        // The wait's result is not checked: a window that never becomes active is still returned,
        // and only the tests' own checks would show it.
        waitFor([w] { return w->isActiveWindow(); }, 2000);
        return w;
    }
    static bool typeIn(TfrmOrderBill *w, int row, const char *field, const QString &text)
    {
        // The field name is turned into its grid column through lines(), and the result is
        // whatever commitCell returns, so callers can ASSERT on a refused entry.
        return w->advgrid->commitCell(row, w->lines()->column(QString::fromLatin1(field)), text);
    }
    // A new order of 张三: A 10 x 12.00, saved; its id.
    QString enterOrder()
    {
        // Returns an empty id when the window fails to open. A failed save is only an EXPECT, so
        // the id is still returned; the save test asserts it is neither empty nor "0".
        TfrmOrderBill *w = openOrder();
        if (!w)
            return QString();
        w->edcs->setText(QStringLiteral("张三"));
        SetCustomerId(w->edcs, cs);
        EXPECT_TRUE(typeIn(w, 0, "FBIANMA", QStringLiteral("A001")));
        EXPECT_TRUE(typeIn(w, 0, "FQTY", QStringLiteral("10")));
        EXPECT_TRUE(typeIn(w, 0, "FPRICE", QStringLiteral("12.00")));
        ui.clear();
        w->actSave->trigger();
        EXPECT_TRUE(ui.texts().contains(QStringLiteral("订货单保存成功。"))) << ui.texts().join("|").toStdString();
        // l_InterID is read after the save, so a successful save yields the stored order's id.
        return w->l_InterID;
    }
    QString logRows(const QString &op)
    {
        // The operation word is pasted into the statement; the tests pass only fixed words such as
        // 保存, 审核 and 删除. The count comes back as text, e.g. "0".
        return value(QStringLiteral("select count(*) from piOperation where FOperation='") + op + "'");
    }

    // An audited order of the customer (stored as the window stores it); its id.
    QString auditedOrder(const QString &customer, const QList<NoteLine> &lines, const QString &rate = "100")
    {
        // Kind 102 is stored as an order (the tests read it back from cqOrderBill). The audit is
        // set straight in the table, so this writes no 审核 log row.
        const QString id = saveNote(102, customer, lines);
        // rate goes in unquoted; the import test passes "90" and expects 90 as the note's header
        // rate.
        exec("update cqOrderBill set FBillStatus='已审核', FTITLEZHEKOULV=" + rate + " where FInterID=" + id);
        return id;
    }
    // The field of every record on show.
    static QStringList shown(TfrmListBase &w, const char *field)
    {
        QStringList out;
        // An empty list when the viewer is not running, so callers wait for GRDV()->Running()
        // before reading.
        if (!w.GRDV()->Running())
            return out;
        TGridppReport *r = w.GR();
        const int f = r->FieldIndex(QString::fromLatin1(field));
        // One entry per record and duplicates are kept: an order with two lines gives its id
        // twice, which is why the list search removes duplicates.
        for (int i = 0; i < r->RecordCount(); ++i)
            out << DataSet::valueToText(r->RecordValue(i, f));
        return out;
    }
    static void tick(TfrmListBase &w, const char *field, const QStringList &values)
    {
        TGridppReport *r = w.GR();
        const int f = r->FieldIndex(QString::fromLatin1(field));
        // Every record whose field text is in values is made current and gets one click on its
        // CheckBox cell; matching by FInterID therefore clicks every line of that order.
        for (int i = 0; i < r->RecordCount(); ++i)
            if (values.contains(DataSet::valueToText(r->RecordValue(i, f)))) {
                r->SetRecNo(i);
                w.GRDVContentCellClick(QStringLiteral("CheckBox"));
            }
    }
    // The import picker as the delivery note opens it, searched over this month.
    std::unique_ptr<TfrmImportOrder> picker(const QString &customer = QString())
    {
        auto p = std::make_unique<TfrmImportOrder>();
        p->edcs->setEditText(customer);
        // Unchecked cbmohu matches the customer text whole; in the list test the same switch makes
        // "北京" find nothing.
        p->cbmohu->setChecked(false);
        p->show();
        // The search starts at once; callers wait for the viewer to run before reading rows.
        p->sbsearchClick();
        return p;
    }
    // A delivery note made from the order lines through the window: imported, quantities typed,
    // saved and audited; its id.
    QString deliver(const QStringList &ids, const QStringList &entries, const QStringList &qtys)
    {
        TfrmSaleBill *w = open();
        if (!w)
            return QString();
        // Yes answers the question 单据头详细资料同时被引用过来吗？, so the order's header comes across with its
        // lines.
        ui.answer(ui::Yes);
        w->ImportOrderLines(ids, entries);
        // qtys may be shorter than the imported lines: the untyped lines keep the quantity the
        // import offered. Passing {} after 6 of 10 were delivered takes the open 4 and brings the
        // order line to 10/0.
        for (int i = 0; i < qtys.size(); ++i)
            EXPECT_TRUE(w->advgrid->commitCell(i, w->lines()->column("FQTY"), qtys.at(i)));
        ui.clear();
        w->actSave->trigger();
        EXPECT_TRUE(saved()) << ui.texts().join("|").toStdString();
        ui.clear();
        w->actAudit->trigger();
        // The order's delivered and open quantities change only once the note is audited, so the
        // note must be both saved and audited here.
        EXPECT_EQ(ui.lastText(), QStringLiteral("本单已被成功审核。"));
        return w->l_InterID;
    }

    // Held by QPointer so TearDown can tell which windows still exist.
    QList<QPointer<QWidget>> m_orders;
};

TEST_F(OrderTest, NewOrderShowsOnlyTheOrdersFields)
{
    TfrmOrderBill *w = openOrder();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->pResult->text(), QStringLiteral(" 订货单 - 新增"));
    // Only the prefix is checked; the rest of the number is drawn by the server.
    EXPECT_TRUE(w->edBillNo->text().startsWith(QStringLiteral("DD"))) << w->edBillNo->text().toStdString();
    // These controls belong to the delivery note and stay hidden on an order.
    EXPECT_FALSE(w->edorderno->isVisible());
    EXPECT_FALSE(w->lSHFLAG->isVisible());
    EXPECT_FALSE(w->lCSQK->isVisible());
    EXPECT_FALSE(w->mniN4->isVisible());
    EXPECT_FALSE(w->mniN5->isVisible());
    EXPECT_EQ(w->ptitle->findChild<QLabel *>("lBillNo")->text(), QStringLiteral("订货单号:"));
    EXPECT_EQ(w->ptitle->findChild<QLabel *>("lDate")->text(), QStringLiteral("订货日期:"));
    EXPECT_EQ(w->totals->edtitlezhekoulv->text(), "100.00");
}

TEST_F(OrderTest, SaveWritesNoLogAndResetsTheDeliveryCounters)
{
    const QString id = enterOrder();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_NE(id, "0");
    // The rate is stored as 100 from the window's default of 100.00.
    EXPECT_EQ(value("select FBillStatus||'/'||FCSID||'/'||FTITLEZHEKOULV from cqOrderBill where FInterID=" + id),
              QStringLiteral("未审核/") + cs + "/100");
    // A first save sets the open quantity to the whole quantity: 10 ordered, 0 out, 10 open; 12.00
    // is stored as 12.
    EXPECT_EQ(value("select FQTY||'/'||FPRICE||'/'||FOUTQTY||'/'||FNOOUTQTY from cqOrderBillEntry where FInterID=" + id),
              "10/12/0/10");
    EXPECT_EQ(logRows("保存"), "0");

    // A stored order saved again starts its lines afresh.
    exec("update cqOrderBillEntry set FOUTQTY=4, FNOOUTQTY=6 where FInterID=" + id);
    TfrmOrderBill *w = openOrder(id);
    ASSERT_TRUE(w);
    w->actEdit->trigger();
    ASSERT_TRUE(w->b_IfEdit);
    ASSERT_TRUE(typeIn(w, 0, "FQTY", "8"));
    ui.clear();
    w->actSave->trigger();
    ASSERT_TRUE(ui.texts().contains(QStringLiteral("订货单保存成功。"))) << ui.texts().join("|").toStdString();
    // The resave recomputes from the new quantity rather than keeping 4/6: 8 ordered, 0 out, 8
    // open.
    EXPECT_EQ(value("select FQTY||'/'||FOUTQTY||'/'||FNOOUTQTY from cqOrderBillEntry where FInterID=" + id), "8/0/8");
}

TEST_F(OrderTest, AuditInEditStateShowsTheStoredOrderAndRefusesASecondAudit)
{
    const QString id = enterOrder();
    ASSERT_FALSE(id.isEmpty());
    TfrmOrderBill *w = openOrder(id);
    ASSERT_TRUE(w);
    w->actEdit->trigger();
    ASSERT_TRUE(w->b_IfEdit);
    // Typed but unsaved, so the audit must not store 99.
    ASSERT_TRUE(typeIn(w, 0, "FQTY", "99"));   // not saved
    ui.clear();
    w->actAudit->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("本单已被成功审核。"));
    EXPECT_EQ(value("select FBillStatus||'/'||FAuditor from cqOrderBill where FInterID=" + id),
              QStringLiteral("已审核/") + gUserName);
    EXPECT_EQ(logRows("审核"), "1");
    EXPECT_FALSE(w->b_IfEdit);
    EXPECT_EQ(w->lBillStatus->text(), QStringLiteral("已审核"));
    // After the audit the grid shows the stored 10 again and the edit state is left.
    EXPECT_EQ(Decimal::parse(w->lines()->cell(0, "FQTY")).value_or(Decimal()).toString(), "10");
    EXPECT_EQ(value("select FQTY from cqOrderBillEntry where FInterID=" + id), "10");

    ui.clear();
    w->actAudit->trigger();
    // The second audit is refused and writes no second log row.
    EXPECT_EQ(ui.lastText(), QStringLiteral("本单已在【已审核】状态，不能重复审核！"));
    EXPECT_EQ(logRows("审核"), "1");
}

TEST_F(OrderTest, ReversalRefusedWhileADeliveryNoteReferencesTheOrder)
{
    const QString id = enterOrder();
    ASSERT_FALSE(id.isEmpty());
    TfrmOrderBill *w = openOrder(id);
    ASSERT_TRUE(w);
    w->actAudit->trigger();
    ASSERT_EQ(value("select FBillStatus from cqOrderBill where FInterID=" + id), QStringLiteral("已审核"));

    // An unaudited delivery note taking a line of the order.
    const QString note = saveNote(103, cs, {{a, "6", "12"}});
    ASSERT_FALSE(note.isEmpty());
    // The note line names order id, entry 1, which is how a note is found to take lines from an
    // order.
    exec("update cqStockBillEntry set FQUOTEINTERID=" + id + ", FQUOTEENTRYID=1 where FInterID=" + note);
    ui.clear();
    // Yes confirms the reversal question so that the refusal comes from the reference check.
    ui.answer(ui::Yes);
    w->actReverse->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("该订单已经被发货单引用过，不能反审！"));
    EXPECT_EQ(value("select FBillStatus from cqOrderBill where FInterID=" + id), QStringLiteral("已审核"));

    // A failed read of the references refuses as well (never "no reference").
    exec("update cqStockBillEntry set FQUOTEINTERID=0 where FInterID=" + note);
    {
        TestProxy proxy(ports().data);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
        // The proxy fails any statement containing this text, which is the read of the references.
        proxy.failWhen(QStringLiteral("FSaleOrderInterID from V_STOCKBILL"));
        ui.clear();
        ui.answer(ui::Yes);
        w->actReverse->trigger();
        EXPECT_EQ(ui.lastText(), msg::kReadFailed);
        EXPECT_EQ(value("select FBillStatus from cqOrderBill where FInterID=" + id), QStringLiteral("已审核"));
        // Pointed back before the proxy goes out of scope.
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
    }

    ui.clear();
    ui.answer(ui::Yes);
    w->actReverse->trigger();
    // With no reference left and the read working, the reversal goes through, clears the auditor
    // and writes one log row.
    EXPECT_EQ(ui.lastText(), QStringLiteral("本单反审核成功。"));
    EXPECT_EQ(value("select FBillStatus||'/'||IfNull(FAuditor,'') from cqOrderBill where FInterID=" + id),
              QStringLiteral("未审核/"));
    EXPECT_EQ(logRows("反审"), "1");
    EXPECT_TRUE(w->edAuditor->text().isEmpty());
}

TEST_F(OrderTest, PreviewOfAnOrderReReadsNothing)
{
    enterOrder();
    TfrmOrderBill *w = m_orders.isEmpty() ? nullptr : qobject_cast<TfrmOrderBill *>(m_orders.last().data());
    ASSERT_TRUE(w);
    TestProxy proxy(ports().data);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    // Any statement that reads FSHFLAG would be refused; refused() counts those.
    proxy.failWhen(QStringLiteral("FSHFLAG"));
    int opened = 0;
    {
        // Each modal dialog is counted and closed with 0; the preview must be the only one.
        ui::ScopedModalDriver driver([&](QDialog *) {
            ++opened;
            return 0;
        });
        ui.clear();
        w->sppreviewbill->click();
    }
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(proxy.refused(), 0) << "the order has no print flag to read";
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();
}

TEST_F(OrderTest, AuditBatchIsGuardedAgainstARaceWithAnotherClient)
{
    const QString id = saveNote(102, cs, {{a, "3", "12"}});
    ASSERT_FALSE(id.isEmpty());
    // The batch is built while the order is still unaudited, so its guard must hold when it runs
    // after another client's audit.
    const auto audit = ordersql::BuildOrderAuditBatch(false, id, "u1", "DD1", "订货单");
    ASSERT_TRUE(audit);
    exec("update cqOrderBill set FBillStatus='已审核' where FInterID=" + id);   // another client audited
    QString hint;
    {
        const ::tavrin::test::FixtureCalls own;
        // The batch fails as a whole and hands back the same text the window shows for a second
        // audit.
        EXPECT_FALSE(DATASRV_ExecBatch(audit->join("\r\n"), hint));
    }
    EXPECT_EQ(hint, QStringLiteral("本单已在【已审核】状态，不能重复审核！"));
    EXPECT_EQ(logRows("审核"), "0");
    // The builders return nothing for an id that is not a plain number, so no statement carries "1
    // or 1=1" or a second statement.
    EXPECT_FALSE(ordersql::BuildOrderAuditBatch(true, "1 or 1=1", "u1", "DD1", "订货单"));
    EXPECT_FALSE(ordersql::OrderLineSQL("1", "2;delete from cqOrderBill"));
    EXPECT_FALSE(ordersql::OrderCustomersSQL({}));
    // Two ids pasted as one ("1,2") name neither order 12 nor orders 1 and 2.
    EXPECT_FALSE(ordersql::OrderCustomersSQL({"1,2"}));
    EXPECT_FALSE(ordersql::OrderLineSQL("1,2", "1"));
}

TEST_F(OrderTest, ImportedLinesAreCountedAgainstTheOrderWhenTheNoteIsAudited)
{
    const QString order = auditedOrder(cs, {{a, "10", "12"}});
    // Saved but left unaudited, so the picker's list holds only the first order.
    saveNote(102, cs, {{b, "5", "3"}});   // unaudited: never offered
    auto p = picker(QStringLiteral("张三"));
    ASSERT_TRUE(TAVRIN_WAIT(p->GRDV()->Running()));
    EXPECT_EQ(shown(*p, "FInterID"), QStringList{order});

    ui.clear();
    p->spImportClick();
    // An import with nothing ticked is refused and bOK stays false.
    EXPECT_EQ(ui.lastText(), QStringLiteral("选择一个或多个商品，才可以进行引入！"));
    EXPECT_FALSE(p->bOK);
    tick(*p, "FInterID", {order});
    p->spImportClick();
    ASSERT_TRUE(p->bOK);
    EXPECT_EQ(p->sInterID, QStringList{order});
    // The picker hands back the order id and entry id of each ticked line in two parallel lists.
    EXPECT_EQ(p->sEntryID, QStringList{"1"});

    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    ui.answer(ui::Yes);
    w->ImportOrderLines(p->sInterID, p->sEntryID);
    EXPECT_EQ(w->edcs->text(), QStringLiteral("张三"));
    EXPECT_EQ(w->merchantId(), cs);
    EXPECT_EQ(w->edorderno->text(), value("select FBillNo from cqOrderBill where FInterID=" + order));
    EXPECT_EQ(cellOf(w, 0, "FQTY"), "10.00");
    // FOrderQty keeps the ordered 10, while FQTY is the quantity this note delivers.
    EXPECT_EQ(cellOf(w, 0, "FOrderQty"), "10.00");
    EXPECT_EQ(cellOf(w, 0, "FSaleOrderInterID"), order);
    EXPECT_EQ(w->lines()->productId(0), a);

    // 6 delivered, then 4 open; the picker offers the 4, and 4 more close the line.
    const QString note = deliver({order}, {"1"}, {"6"});
    ASSERT_FALSE(note.isEmpty());
    // After the note's audit: 6 out, 4 open.
    EXPECT_EQ(value("select FOUTQTY||'/'||FNOOUTQTY from cqOrderBillEntry where FInterID=" + order), "6/4");
    p = picker();
    ASSERT_TRUE(TAVRIN_WAIT(p->GRDV()->Running()));
    ASSERT_EQ(shown(*p, "FInterID"), QStringList{order});
    ASSERT_FALSE(deliver({order}, {"1"}, {}).isEmpty());
    EXPECT_EQ(value("select FOUTQTY||'/'||FNOOUTQTY from cqOrderBillEntry where FInterID=" + order), "10/0");
    p = picker();
    // No line of the order is open any more, so the picker lists nothing.
    EXPECT_TRUE(shown(*p, "FInterID").isEmpty());

    // The order is referenced now: its reversal is refused.
    TfrmOrderBill *o = openOrder(order);
    ASSERT_TRUE(o);
    ui.clear();
    ui.answer(ui::Yes);
    // The reference now comes from real delivered lines, not from a faked entry.
    o->actReverse->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("该订单已经被发货单引用过，不能反审！"));
}

TEST_F(OrderTest, ImportTakesOneCustomersOrdersWithTheFirstOrdersHeader)
{
    const QString ls = addCustomer("李四", "LS", "0");
    const QString first = auditedOrder(cs, {{a, "2", "10"}});
    const QString second = auditedOrder(cs, {{b, "4", "5"}}, "90");   // listed first (newest)
    const QString other = auditedOrder(ls, {{c, "1", "1"}});
    auto p = picker();
    ASSERT_TRUE(TAVRIN_WAIT(p->GRDV()->Running()));
    // All three audited orders of both customers are listed when no customer is typed.
    EXPECT_EQ(shown(*p, "FInterID").size(), 3);

    tick(*p, "FInterID", {first, other});
    ui.clear();
    p->spImportClick();
    // Ticking orders of 张三 and 李四 together is refused before anything is imported.
    EXPECT_EQ(ui.lastText(), QStringLiteral("所选择的商品属于不同客户的订货单，必须选择相同客户的订货单才可以进行引入！"));
    EXPECT_FALSE(p->bOK);

    p->N8Click();
    tick(*p, "FInterID", {first, second});
    {
        // A failed count of the customers refuses the import.
        TestProxy proxy(ports().data);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
        // The count of distinct customers of the ticked orders fails here, and the import stops
        // with a Critical message.
        proxy.failWhen(QStringLiteral("select distinct(FCSID) from cqorderbill"));
        ui.clear();
        p->spImportClick();
        EXPECT_EQ(ui.lastText(), QStringLiteral("小二开小差了！未能及时获取数据，请稍后再试！"));
        EXPECT_EQ(ui.last().icon, ui::Icon::Critical);
        EXPECT_FALSE(p->bOK);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
    }
    p->spImportClick();
    ASSERT_TRUE(p->bOK);
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    ui.clear();
    ui.answer(ui::Yes);
    w->ImportOrderLines(p->sInterID, p->sEntryID);
    EXPECT_EQ(ui.texts().value(0), QStringLiteral("单据头详细资料同时被引用过来吗？"));
    // The order numbers go into one box, joined by commas.
    const QStringList numbers = w->edorderno->text().split(',');
    EXPECT_EQ(numbers.size(), 2);
    EXPECT_TRUE(numbers.contains(value("select FBillNo from cqOrderBill where FInterID=" + first)));
    EXPECT_TRUE(numbers.contains(value("select FBillNo from cqOrderBill where FInterID=" + second)));
    // The header comes from the first ticked line in list order (the newest order): its rate on
    // every line, written as a line's rate is.
    EXPECT_EQ(w->totals->edtitlezhekoulv->text(), "90");
    for (int r = 0; r < 2; ++r)
        EXPECT_TRUE(cellOf(w, r, "FZhekoulv").startsWith("90")) << cellOf(w, r, "FZhekoulv").toStdString();

    // "No": the customer's own record fills the contact boxes instead of the order's.
    exec("update picuslink set FCSAddress='北京路1号' where FItemID=" + cs);
    TfrmSaleBill *fresh = open();
    ASSERT_TRUE(fresh);
    ui.clear();
    // No: the header is not imported, and the customer's record fills the address instead.
    ui.answer(ui::No);
    fresh->ImportOrderLines(p->sInterID, p->sEntryID);
    EXPECT_EQ(fresh->edcsaddress->text(), QStringLiteral("北京路1号"));
    EXPECT_EQ(fresh->merchantId(), cs);
}

TEST_F(OrderTest, CompletionFlagTakesOrdersOutOfTheImportAndBack)
{
    const QString done = auditedOrder(cs, {{a, "10", "12"}, {b, "2", "3"}});
    const QString open = auditedOrder(cs, {{c, "1", "1"}});
    saveNote(102, cs, {{c, "7", "1"}});   // unaudited: never listed
    exec("update cqOrderBillEntry set FOUTQTY=2, FNOOUTQTY=0 where FInterID=" + done + " and FEntryID=2");

    TfrmOrderBatchUpdateFLAG f;
    f.show();
    f.sbsearchClick();
    ASSERT_TRUE(TAVRIN_WAIT(f.GRDV()->Running()));
    // Only the two audited orders are listed; the unaudited one is left out.
    EXPECT_EQ(shown(f, "FInterID").size(), 2);
    ui.clear();
    f.sbbatchqianhuiClick();
    // Nothing ticked: the batch is refused with the tick-first text.
    EXPECT_EQ(ui.lastText(), msg::kTickFirst);

    tick(f, "FInterID", {done});
    ui.clear();
    // Cancel leaves the flag unset; IfNull covers a flag that was never written.
    ui.answer(ui::Cancel);
    f.sbbatchqianhuiClick();
    EXPECT_EQ(value("select IfNull(FCLOSED,0) from cqOrderBill where FInterID=" + done), "0");
    ui.answer(ui::Ok);
    // Ok marks the order complete and writes one 更改标识 log row.
    f.sbbatchqianhuiClick();
    EXPECT_EQ(value("select FCLOSED from cqOrderBill where FInterID=" + done), "1");
    EXPECT_EQ(logRows("更改标识"), "1");
    // The search ran again: the completion column (template 9's FSTATE) reads each order's flag.
    ASSERT_TRUE(TAVRIN_WAIT(f.GRDV()->Running()));
    const QStringList ids = shown(f, "FInterID"), states = shown(f, "FSTATE");
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states.at(ids.indexOf(done)), QStringLiteral("已完成"));
    EXPECT_EQ(states.at(ids.indexOf(open)), QStringLiteral("未完成"));
    auto p = picker();
    // A completed order leaves the import picker, so only open remains.
    EXPECT_EQ(shown(*p, "FInterID"), QStringList{open});

    // Open again: only the line with an open quantity returns.
    ASSERT_TRUE(TAVRIN_WAIT(f.GRDV()->Running()));
    tick(f, "FInterID", {done});
    // rb2 with Ok clears the flag again.
    f.rb2->setChecked(true);
    ui.answer(ui::Ok);
    f.sbbatchqianhuiClick();
    EXPECT_EQ(value("select FCLOSED from cqOrderBill where FInterID=" + done), "0");
    p = picker();
    EXPECT_EQ(shown(*p, "FEntryID"), (QStringList{"1", "1"}));
}

TEST_F(OrderTest, CompletionListOffersTheNewest100Orders)
{
    // 101 audited orders, one a day back from today; the oldest (id 1100) is left out.
    QStringList batch;
    // i from 0 to 100 gives 101 orders, ids 1000 to 1100 dated today back to 100 days ago, each
    // with one open line of 1.
    for (int i = 0; i <= 100; ++i) {
        const QString d = gServerDate.date().addDays(-i).toString("yyyy-MM-dd");
        batch << QStringLiteral("insert into cqOrderBill(FInterID,FBillNo,FDate,FCSID,FZhidan,FBillStatus) "
                                "values(%1,'T%1','%2',%3,'%4','已审核')")
                     .arg(1000 + i)
                     .arg(d, cs, gUserName)
              << QStringLiteral("insert into cqOrderBillEntry(FInterID,FEntryID,FModelID,FQTY,FOUTQTY,FNOOUTQTY,"
                                "FAMOUNT) values(%1,1,%2,1,0,1,1)")
                     .arg(1000 + i)
                     .arg(a);
    }
    ASSERT_TRUE(exec(batch.join("\r\n")));
    TfrmOrderBatchUpdateFLAG f;
    f.show();
    // The search window of 120 days covers all 101 orders, so the cap and not the dates leaves one
    // out.
    f.dtpfrom->setDate(gServerDate.date().addDays(-120));
    f.dtpto->setDate(gServerDate.date());
    f.sbsearchClick();
    ASSERT_TRUE(TAVRIN_WAIT(f.GRDV()->Running()));
    const QStringList ids = shown(f, "FInterID");
    EXPECT_EQ(ids.size(), 100);
    // Newest first: id 1000 (today) heads the list and 1100, the 101st, is cut.
    EXPECT_EQ(ids.value(0), "1000");
    EXPECT_FALSE(ids.contains("1100"));
}

TEST_F(OrderTest, OrderListOwnOrdersWordsAndDelete)
{
    const QString ls = addCustomer("李四", "LS", "0");
    // mine has two lines, so it shows twice in the grid; search() removes duplicates.
    const QString mine = saveNote(102, cs, {{a, "1", "1"}, {b, "2", "2"}}, QStringLiteral("北京分店"));
    const QString others = saveNote(102, ls, {{c, "1", "1"}});
    // others gets another maker and an address with 北京, so 北京 matches it through the address.
    exec("update cqOrderBill set FZhidan='别人', FCSAddress='北京' where FInterID=" + others);
    const QString audited = auditedOrder(cs, {{c, "3", "1"}});

    Tfrmorderbillmanagement w;
    w.show();
    auto search = [&](const QString &text, bool fuzzy) {
        w.edcs->setEditText(text);
        w.cbmohu->setChecked(fuzzy);
        w.sbsearchClick();
        QStringList ids = shown(w, "FInterID");
        ids.removeDuplicates();
        ids.sort();
        return ids;
    };
    EXPECT_EQ(search("", true).size(), 3);
    // Fuzzy words must all match: 张 (the customer) and 北京 (the branch) together fit only mine.
    EXPECT_EQ(search("张 北京", true), QStringList{mine});
    EXPECT_EQ(search("北京", true).size(), 2);
    // Without fuzzy matching the text must match whole, so 北京 alone finds nothing.
    EXPECT_TRUE(search("北京", false).isEmpty());
    EXPECT_EQ(search("李四", false), QStringList{others});

    // Without 110118 a user sees only his own orders.
    gIfAdmin = QStringLiteral("0");
    // Granting 110112 but not 110118 to a non-admin limits the list to orders the user made: mine
    // and audited, not others.
    exec("insert into cq_UserPermission(FUserID,FPermissionID) values(" + gUserID + ",110112)");
    EXPECT_EQ(search("", true).size(), 2);

    // Deleting a row of the unaudited order removes all its lines; the audited one stays.
    auto select = [&](const QString &id) {
        TGridppReport *r = w.GR();
        const int f = r->FieldIndex("FInterID");
        for (int i = 0; i < r->RecordCount(); ++i)
            if (DataSet::valueToText(r->RecordValue(i, f)) == id)
                return r->SetRecNo(i);
        // Returns SetRecNo's result, and false when no record carries the id.
        return false;
    };
    ASSERT_TRUE(select(audited));
    ui.clear();
    w.sbdeleteClick();
    // An audited order is refused with the list's delete text.
    EXPECT_EQ(ui.lastText(), doclistsql::AuditedNoDeleteText());
    ASSERT_TRUE(select(mine));
    ui.clear();
    ui.answer(ui::Yes);
    w.sbdeleteClick();
    // Deleting one row of mine removes both of its lines and its header, and writes one 删除 log
    // row.
    EXPECT_EQ(value("select count(*) from cqOrderBillEntry where FInterID=" + mine), "0");
    EXPECT_EQ(value("select count(*) from cqOrderBill where FInterID=" + mine), "0");
    EXPECT_EQ(logRows("删除"), "1");
    EXPECT_EQ(value("select count(*) from cqOrderBillEntry where FInterID=" + audited), "1");
}

TEST_F(OrderTest, ListDeleteRacingAnAuditDeletesNothing)
{
    const QString id = saveNote(102, cs, {{a, "1", "1"}});
    // The delete batch is built while the order is unaudited.
    const QString batch = doclistsql::DocumentDeleteSQL(102, id, "订货单", "DD1,张三");
    ASSERT_FALSE(batch.isEmpty());
    exec("update cqOrderBill set FBillStatus='已审核' where FInterID=" + id);   // audited meanwhile
    QString hint;
    {
        const ::tavrin::test::FixtureCalls own;
        // Run after the audit, the batch deletes nothing and returns the audited-no-delete text.
        EXPECT_FALSE(DATASRV_ExecBatch(batch, hint));
    }
    EXPECT_EQ(hint, doclistsql::AuditedNoDeleteText());
    EXPECT_EQ(value("select count(*) from cqOrderBillEntry where FInterID=" + id), "1");
}

} // namespace tavrin::test
