// The delivery-note list and the statements every document list builds: the list query from a
// search, the delete batch with its status guard, and the window driven as a user: search, own
// notes, order toggle, open, new, delete (whole note, audited refused, a racing audit deletes
// nothing) and the printout of the last shown query.
#include "SalesFixture.h"

#include "common/DocumentListSql.h"
#include "common/ui/uniBillPrintSelect.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "sales/unifahuobillmanagement.h"

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QMouseEvent>
#include <sqlite3.h>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

TEST(DocumentListSql, QueryFromTheSearch)
{
    const DocumentListSpec s = DeliveryNoteListSpec();
    SearchInput in;
    in.columns = s.searchColumns;
    in.statusFilter = true;
    in.dateRange = true;
    in.from = QDate(2026, 12, 1);
    in.to = QDate(2026, 12, 31);
    in.searchText = QStringLiteral(" 张 北京 ");
    const QString head = s.queryHead;
    const QString dates = QStringLiteral("'2026-12-01' and '2026-12-31' and ");

    // Fuzzy: one bracketed group a word over the 19 columns, newest first; no status: " 1=1 ".
    QString sql = doclistsql::DocumentListSQL(head, BuildSearchParts(in), s.orderNewestFirst, s.orderOldestFirst, false);
    EXPECT_TRUE(sql.startsWith(" select * from V_STOCKBILL where FTYPE=103  and fdate between " + dates + " 1=1 "
                               " and (fbillno like '%张%' or fjingshou like '%张%'"))
        << sql.toStdString();
    EXPECT_EQ(sql.count(" and (fbillno like "), 2);
    EXPECT_EQ(sql.count(" like '%北京%'"), 19);
    EXPECT_TRUE(sql.endsWith(" order by FDate Desc,FInterID Desc,FEntryID asc "));

    // Exact, ticked status, own rows, oldest first; a quote in the text stays inside the literal.
    in.fuzzy = false;
    in.searchText = QStringLiteral("张 北'京");
    in.tickedStatus = {QStringLiteral("未审核")};
    in.ownRowsUser = QStringLiteral("王五");
    sql = doclistsql::DocumentListSQL(head, BuildSearchParts(in), s.orderNewestFirst, s.orderOldestFirst, true);
    EXPECT_EQ(sql, head + dates
                       + " IfNull(FBILLSTATUS,'INCLUDE') in('未审核','INCLUDE') and FCSName='张 北''京' and FZHIDAN='王五'"
                         " order by FDate asc,FInterID asc,FEntryID asc ");

    // No head (no kind chosen) or no dates: no query.
    EXPECT_TRUE(doclistsql::DocumentListSQL(QString(), BuildSearchParts(in), "a", "b", false).isEmpty());
    in.dateRange = false;
    EXPECT_TRUE(doclistsql::DocumentListSQL(head, BuildSearchParts(in), "a", "b", false).isEmpty());
}

// The list's delete batch on the data set: an audited note is refused with the lock text and keeps
// its lines; an unaudited one goes with its lines and one log row; an expense document (no lines)
// goes from its own table only. Ids that are no whole number, and unknown kinds, build nothing.
TEST_F(SalesTest, DocumentDeleteBatchIsGuardedByTheStoredStatus)
{
    const QString id = saveNote(103, cs, {{a, "2", "12.50"}, {b, "1", "3"}});
    ASSERT_FALSE(id.isEmpty());
    const QString rows = "select (select count(*) from cqStockBill where FInterID=" + id
        + ")||'/'||(select count(*) from cqStockBillEntry where FInterID=" + id + ")";
    const QString batch = doclistsql::DocumentDeleteSQL(103, " " + id + " ", QStringLiteral("发货单"), QStringLiteral("XS1,张三"));
    ASSERT_FALSE(batch.isEmpty());

    exec("update cqStockBill set FBillStatus='已审核' where FInterID=" + id);
    QString hint;
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_FALSE(DATASRV_ExecBatch(batch, hint));
    }
    EXPECT_EQ(hint, doclistsql::AuditedNoDeleteText());
    EXPECT_EQ(value(rows), "1/2");

    exec("update cqStockBill set FBillStatus='未审核' where FInterID=" + id);
    ASSERT_TRUE(exec(batch));
    EXPECT_EQ(value(rows), "0/0");
    EXPECT_EQ(value("select FModule||'|'||FMemo from piOperation where FOperation='删除'"), "发货单|XS1,张三");

    exec("insert into piperfinance(FItemID,FType,FBillNo,FBillStatus) values(7,2,'FZ1','未审核'),(8,2,'FZ2','未审核')");
    ASSERT_TRUE(exec(doclistsql::DocumentDeleteSQL(151, QStringLiteral("7"), QStringLiteral("支出单"), QStringLiteral("FZ1"))));
    EXPECT_EQ(value("select group_concat(FItemID) from piperfinance"), "8");

    for (const auto &[kind, bad] : {std::pair{103, "4 or 1=1"}, std::pair{103, ""}, std::pair{999, "4"}})
        EXPECT_TRUE(doclistsql::DocumentDeleteSQL(kind, QString::fromUtf8(bad), "m", "n").isEmpty()) << kind << bad;
}

namespace {

class DeliveryNoteListTest : public SalesTest {
protected:
    void TearDown() override
    {
        QList<QPointer<QWidget>> opened;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmSaleBill *>(w))
                opened << w;
        for (const QPointer<QWidget> &w : opened)
            delete w.data();
        SalesTest::TearDown();
    }

    static void ordinaryUserWith(const QList<int> &codes)
    {
        gIfAdmin = QStringLiteral("0");
        QStringList rows;
        for (int c : codes)
            rows << QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(%1,%2)").arg(gUserID).arg(c);
        if (!rows.isEmpty())
            exec(rows.join("\r\n"));
    }

    // The field's texts of every record on show.
    static QStringList shown(Tfrmfahuobillmanagement &w, const char *field)
    {
        return w.ShownTexts(QString::fromLatin1(field));
    }
    static void selectRecord(Tfrmfahuobillmanagement &w, int record) { ASSERT_TRUE(w.GR()->SetRecNo(record)); }
    static void doubleClick(QWidget *target)
    {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
    static QList<TfrmSaleBill *> openNotes()
    {
        QList<TfrmSaleBill *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<TfrmSaleBill *>(w))
                out << b;
        return out;
    }
};

} // namespace

TEST_F(DeliveryNoteListTest, SearchOwnNotesAndOrder)
{
    const QString ls = addCustomer("李四");
    const QString n1 = saveNote(103, cs, {{a, "1", "12.50"}, {b, "2", "3"}});
    const QString n2 = saveNote(103, ls, {{c, "4", "1.5"}}, QStringLiteral("北京仓"));
    exec("update cqStockBill set FZHIDAN='别人' where FInterID=" + n2);
    exec("update cqStockBill set FBillStatus=NULL where FInterID=" + n1);

    Tfrmfahuobillmanagement w;
    w.show();
    processEvents();
    EXPECT_EQ(w.windowTitle(), "发货单查询");
    EXPECT_EQ(w.dtpfrom->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    EXPECT_TRUE(w.cbmohu->isChecked());
    EXPECT_EQ(w.edcs->count(), 2) << "the customers";

    // An empty status counts whatever is ticked; nothing ticked lists all this month's notes,
    // newest first, one row a line.
    w.edStatus->setItemChecked(1, true);
    w.sbsearchClick();
    EXPECT_EQ(shown(w, "FInterID"), (QStringList{n1, n1}));
    w.edStatus->setItemChecked(1, false);
    w.sbsearchClick();
    EXPECT_EQ(w.edStatus->text(), "[所有]");
    EXPECT_EQ(shown(w, "FInterID"), (QStringList{n2, n1, n1}));

    // Fuzzy words match any column; without fuzzy the whole text is the customer's name.
    w.edcs->setEditText(QStringLiteral("李 北京"));
    w.sbsearchClick();
    EXPECT_EQ(shown(w, "FInterID"), QStringList{n2});
    w.cbmohu->setChecked(false);
    w.sbsearchClick();
    EXPECT_FALSE(w.GRDV()->Running());
    w.edcs->setEditText(QStringLiteral("张三"));
    w.sbsearchClick();
    EXPECT_EQ(shown(w, "FInterID"), (QStringList{n1, n1}));

    // The title's double-click lists the oldest first at the next search.
    w.edcs->setEditText(QString());
    doubleClick(w.ltitle);
    w.sbsearchClick();
    EXPECT_EQ(shown(w, "FInterID"), (QStringList{n1, n1, n2}));

    // Without 110218 a user sees only his own notes.
    ordinaryUserWith({110210});
    w.sbsearchClick();
    EXPECT_EQ(shown(w, "FInterID"), (QStringList{n1, n1}));
}

TEST_F(DeliveryNoteListTest, OpenNewAndPrint)
{
    const QString n1 = saveNote(103, cs, {{a, "1", "12.50"}});
    Tfrmfahuobillmanagement w;
    w.show();
    processEvents();

    // Print does nothing before a search has shown rows.
    int prints = 0;
    QString printSql;
    int printKind = 0;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        if (auto *p = qobject_cast<Tfrmbillprintselect *>(d)) {
            ++prints;
            printSql = p->l_DATASQL;
            printKind = p->l_GongnengID;
            EXPECT_TRUE(p->l_InterID.isEmpty());
            EXPECT_EQ(p->l_IfPreview, 1);
        }
        d->deleteLater();
        return 0;
    });
    ASSERT_TRUE(w.NPrint);
    w.NPrint->trigger();
    EXPECT_EQ(prints, 0);

    w.sbsearchClick();
    ASSERT_TRUE(w.GRDV()->Running());
    w.NPrint->trigger();
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(printKind, 4101);
    EXPECT_EQ(printSql, w.ls_PrintSQL);
    EXPECT_TRUE(printSql.contains("FTYPE=103") && printSql.contains("order by FDate Desc"));

    // Double-click opens the note; no log row.
    const QString logs = value("select count(*) from piOperation");
    selectRecord(w, 0);
    w.GRDVContentCellDblClick();
    ASSERT_EQ(openNotes().size(), 1);
    EXPECT_EQ(openNotes().first()->l_InterID, n1);
    EXPECT_EQ(value("select count(*) from piOperation"), logs);

    // "新增" opens a new note and writes "新增".
    w.sbnewbill->click();
    ASSERT_EQ(openNotes().size(), 2);
    EXPECT_EQ(value("select FOperation from piOperation order by rowid desc limit 1"), "新增");

    // Without the open right: the refusal, nothing opens.
    ordinaryUserWith({});
    ui.clear();
    w.GRDVContentCellDblClick();
    EXPECT_EQ(ui.lastText(), "您没有权限进行此操作！请咨询系统管理员。");
    EXPECT_EQ(openNotes().size(), 2);
}

TEST_F(DeliveryNoteListTest, DeleteWholeNoteAuditedRefusedAndRacingAudit)
{
    const QString n1 = saveNote(103, cs, {{a, "1", "12.50"}, {b, "2", "3"}});
    const QString n2 = saveNote(103, cs, {{c, "1", "1.5"}});
    const QString no1 = value("select FBillNo from cqStockBill where FInterID=" + n1);
    Tfrmfahuobillmanagement w;
    w.show();
    processEvents();
    w.sbsearchClick();
    ASSERT_EQ(shown(w, "FInterID"), (QStringList{n2, n1, n1}));

    // Any line of an unaudited note deletes the whole note after the question; the list refreshes.
    selectRecord(w, 2);
    ui.clear();
    w.sbdelete->click();
    EXPECT_EQ(ui.texts().value(0), "确实要删除发货单【" + no1 + "-张三】吗？");
    EXPECT_EQ(value("select count(*) from cqStockBill where FInterID=" + n1), "0");
    EXPECT_EQ(value("select count(*) from cqStockBillEntry where FInterID=" + n1), "0");
    EXPECT_EQ(value("select FMemo from piOperation where FOperation='删除' order by rowid desc limit 1"), no1 + ",张三");
    EXPECT_EQ(shown(w, "FInterID"), QStringList{n2});

    // Answering No keeps it; an audited note is refused before the question.
    selectRecord(w, 0);
    ui.answer(ui::No);
    w.sbdelete->click();
    EXPECT_EQ(value("select count(*) from cqStockBill where FInterID=" + n2), "1");
    exec("update cqStockBill set FBillStatus='已审核' where FInterID=" + n2);
    ui.clear();
    w.sbdelete->click();
    EXPECT_EQ(ui.texts(), QStringList{"本单已在【已审核】状态，不能删除！请先执行反审操作！"});

    // Another client audits the note between the status read and the delete batch: nothing goes.
    exec("update cqStockBill set FBillStatus='未审核' where FInterID=" + n2);
    TestProxy proxy(ports().data);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    const QByteArray path = cloud().dataSetPath(dataSetName()).toUtf8();
    const QByteArray audit = ("update cqStockBill set FBillStatus='已审核' where FInterID=" + n2).toUtf8();
    int otherResult = -1;
    proxy.beforeForwarding(QStringLiteral("delete from cqStockBillEntry"), [&] {
        sqlite3 *db = nullptr;
        if (sqlite3_open(path.constData(), &db) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            otherResult = sqlite3_exec(db, audit.constData(), nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    });
    ui.clear();
    w.sbdelete->click();
    ASSERT_EQ(otherResult, SQLITE_OK);
    EXPECT_EQ(ui.lastText(), "本单已在【已审核】状态，不能删除！请先执行反审操作！");
    EXPECT_EQ(value("select count(*) from cqStockBillEntry where FInterID=" + n2), "1");
    EXPECT_EQ(value("select FBillStatus from cqStockBill where FInterID=" + n2), "已审核");
}
