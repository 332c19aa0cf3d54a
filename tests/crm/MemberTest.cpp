// Members: the list, levels, adjustment, redemption, the points history, the settings and the
// reset, against a fresh data set; the points a delivery-note audit grants and its reversal takes
// back, through the audit builders.
#include "MessagingFixture.h"
#include "support/FixtureCalls.h"
#include "common/bill/BillAudit.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/uniOperationLog.h"
#include "crm/MemberSql.h"
#include "crm/uniMemberDENGJI.h"
#include "crm/uniMemberDENGJIGL.h"
#include "crm/uniMemberDUIHUAN.h"
#include "crm/uniMemberJIFENRECORD.h"
#include "crm/uniMemberManagement.h"
#include "crm/uniMemberSetting.h"
#include "common/ui/PlainGrid.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "support/LostWriteTable.h"
#include "shell/CaptionCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Blank input and zero in any spelling store the value "10". Positive numbers are kept as typed,
// e.g. "0.5". Negative numbers, words and the comma form "1,0" are refused with an empty optional.
TEST(MemberRules, AmountPerPoint)
{
    struct Case {
        const char *typed;
        // value_or only prints "<refused>" when a case expected a stored value but the call
        // refused it.
        const char *stored;   // nullptr: refused
    };
    const Case cases[] = {{"", "10"},     {"0", "10"},     {" 0.00 ", "10"}, {"-0", "10"}, {"0.5", "0.5"},
                          {"12", "12"},   {"-1", nullptr}, {"abc", nullptr}, {"1,0", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const auto stored = membersql::AmountPerPoint(QString::fromUtf8(c.typed));
        if (c.stored)
            EXPECT_EQ(stored.value_or(QStringLiteral("<refused>")), QString::fromUtf8(c.stored));
        else
            EXPECT_FALSE(stored.has_value());
    }
}

// CheckLevel returns an empty message for valid input. The name is checked after trimming, and the
// rate must parse and lie in (0, 100], so " 95.50 " and "100" pass while "0" and "100.5" are
// refused.
TEST(MemberRules, LevelChecks)
{
    struct Case {
        const char *name, *rate, *message;
    };
    const Case cases[] = {
        {"VIP", "100", ""},
        {"VIP", " 95.50 ", ""},
        {" ", "95", "【等级名称】必须输入！"},
        {"VIP", "", "【折扣率】输入有误！"},
        {"VIP", "abc", "【折扣率】输入有误！"},
        {"VIP", "0", "【折扣率】必须大于0且不大于100！"},
        {"VIP", "-5", "【折扣率】必须大于0且不大于100！"},
        {"VIP", "100.5", "【折扣率】必须大于0且不大于100！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(membersql::CheckLevel(QString::fromUtf8(c.name), QString::fromUtf8(c.rate)).message,
                  QString::fromUtf8(c.message));
    }
}

// Reports every caption problem that shell::checkCaptions finds on the window, under the window's
// object name.
void expectCaptionsClean(QWidget *w)
{
    const auto problems = shell::checkCaptions(w);
    EXPECT_TRUE(problems.isEmpty()) << w->objectName().toStdString() << ":\n"
                                    << shell::describeProblems(problems).toStdString();
}

// Seeds points management on, method 1, 10 per point, and user 老板. It adds two classes, three
// levels, and four customers: 10 (VIP, 26 points), 11 (no level, 30), 12 (hidden, level 2, 5) and
// 13 (class 1.02., 0 points). Later tests rely on these ids and totals.
class MemberTest : public MessagingTest {
protected:
    void SetUp() override
    {
        MessagingTest::SetUp();
        // When the base setup has failed, the seeding is skipped, so no insert runs against a data
        // set that was not prepared.
        if (HasFatalFailure())
            return;
        gSysParas.set(SysPara::IFJIFENGUANLI, QStringLiteral("1"));
        gSysParas.set(SysPara::JIFENSTYLE, QStringLiteral("1"));
        gSysParas.set(SysPara::HOWMUCHJIFEN, QStringLiteral("10"));
        gUserName = QStringLiteral("老板");
        exec({
            "insert into picuslinkclass(FClassID,FParentID,FNumber,FName,FIndex,FHide) values(2,1,'1.01.','零售',2,0)",
            "insert into picuslinkclass(FClassID,FParentID,FNumber,FName,FIndex,FHide) values(3,1,'1.02.','批发',3,0)",
            "insert into piCSDENGJI(FItemID,FDJNAME,FDJZHEKOULV,FMEMO) values(1,'VIP','95','')",
            "insert into piCSDENGJI(FItemID,FDJNAME,FDJZHEKOULV,FMEMO) values(2,'金卡','90','')",
            "insert into piCSDENGJI(FItemID,FDJNAME,FDJZHEKOULV,FMEMO) values(3,'普通','100','')",
            "insert into picuslink(FItemID,FCSNumber,FCSName,FCSPhone,FCSType,FHide,FIndex,FCSJIFEN,FCSDENGJIID) "
            "values(10,'1.01.0001','张三','13800000010','客户',0,2,26,1)",
            "insert into picuslink(FItemID,FCSNumber,FCSName,FCSPhone,FCSType,FHide,FIndex,FCSJIFEN,FCSDENGJIID) "
            "values(11,'1.01.0002','李四','13900000011','客户',0,1,30,NULL)",
            "insert into picuslink(FItemID,FCSNumber,FCSName,FCSType,FHide,FIndex,FCSJIFEN,FCSDENGJIID) "
            "values(12,'1.01.0003','隐藏客户','客户',1,3,5,2)",
            "insert into picuslink(FItemID,FCSNumber,FCSName,FCSPhone,FCSType,FHide,FIndex,FCSJIFEN) "
            "values(13,'1.02.0001','张五','13800000013','客户',0,1,0)",
        });
    }

    // IfNull makes a NULL point total read as "0", the same as a stored zero.
    QString points(int member)
    {
        return value(QStringLiteral("select IfNull(FCSJIFEN,0) from picuslink where FItemID=%1").arg(member));
    }
    // Joins the member's history rows in FInterID order as style:points:bill id:memo, separated by
    // '|', and gives an empty string when there are none. For example, "调整增加积分:26:0:" is one row
    // with an empty memo.
    QString historyOf(int member)
    {
        return value(QStringLiteral("select IfNull(group_concat(FSTYLE||':'||FJIFEN||':'||FFAHUOID||':'||IfNull(FMEMO,''),'|'),'') "
                                    "from (select * from piCSJIFEN where FCSID=%1 order by FInterID)")
                         .arg(member));
    }
    // Returns an empty list when the grid viewer is not running, so a window that failed to load
    // compares equal to "no rows".
    static QStringList shown(TfrmListBase &w, const char *field)
    {
        QStringList out;
        if (!w.GRDV()->Running())
            return out;
        const TGridppReport *r = w.GR();
        const int f = r->FieldIndex(QString::fromLatin1(field));
        for (int i = 0; i < r->RecordCount(); ++i)
            out << DataSet::valueToText(r->RecordValue(i, f));
        return out;
    }
    // Makes the first record whose field text equals `v` the current one; it returns false when no
    // record matches.
    static bool select(TfrmListBase &w, const char *field, const QString &v)
    {
        TGridppReport *r = w.GR();
        const int f = r->FieldIndex(QString::fromLatin1(field));
        for (int i = 0; i < r->RecordCount(); ++i)
            if (DataSet::valueToText(r->RecordValue(i, f)) == v)
                return r->SetRecNo(i);
        return false;
    }
    // Turns the session into a non-administrator with user id 77; the tests below expect this user
    // to be refused.
    void noRights()
    {
        gIfAdmin = QStringLiteral("0");
        gUserID = QStringLiteral("77");
    }
    // Inserts a history row with bill id 0, operator 老板 and an empty memo. FCREATEDATETIME is
    // written only when `created` is given; otherwise the column takes its own value. The style
    // and the date go through SqlQuote.
    void addHistory(int id, int member, int jifen, const char *style, const QString &created = QString())
    {
        exec({QStringLiteral("insert into piCSJIFEN(FInterID,FCSID,FJIFEN,FFAHUOID,FSTYLE,FOPERATOR,FMEMO%1) "
                             "values(%2,%3,%4,0,%5,'老板',''%6)")
                  .arg(created.isEmpty() ? QString() : QStringLiteral(",FCREATEDATETIME"))
                  .arg(id)
                  .arg(member)
                  .arg(jifen)
                  .arg(SqlQuote(QString::fromUtf8(style)),
                       created.isEmpty() ? QString() : QLatin1Char(',') + SqlQuote(created))});
    }
};

TEST_F(MemberTest, ListByClassAndWords)
{
    TfrmMemberManagement w;
    w.show();
    // Captions are checked once the window is shown, after its controls have been filled.
    expectCaptionsClean(&w);
    // The top class (number "1.") lists every visible customer, by FIndex then FItemID.
    EXPECT_EQ(shown(w, "FItemID"), (QStringList{"11", "13", "10"}));
    EXPECT_EQ(w.SBPanel0->text(), QStringLiteral("已启用积分功能，每笔发货都会自动累积积分"));
    EXPECT_EQ(w.SBPanel1->text(), QStringLiteral("积分计算方式：按发货金额计算积分（10元每积1分）"));

    // A class lists the visible members whose number begins with its number and empties the box.
    w.edcs->setEditText(QStringLiteral("张"));
    QTreeWidgetItem *retail = nullptr;
    // The class is found by its caption anywhere in the tree, not by its position.
    for (QTreeWidgetItemIterator it(w.tvclass); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("零售"))
            retail = *it;
    ASSERT_NE(retail, nullptr);
    w.tvclass->setCurrentItem(retail);
    // 13 belongs to class 1.02. and 12 is hidden, so 1.01. lists 11 (FIndex 1) before 10 (FIndex
    // 2).
    EXPECT_EQ(shown(w, "FItemID"), (QStringList{"11", "10"}));
    EXPECT_EQ(w.edcs->currentText(), QString());

    // A blank search changes nothing; two words must both match, each in any column.
    w.edcs->setEditText(QStringLiteral("   "));
    w.sbsearch->click();
    EXPECT_EQ(shown(w, "FItemID"), (QStringList{"11", "10"}));
    // 13 belongs to 批发, not to the selected 零售, yet it is found, so a word search is not limited
    // to the selected class.
    w.edcs->setEditText(QStringLiteral("张 138"));
    w.sbsearch->click();
    EXPECT_EQ(shown(w, "FItemID"), (QStringList{"10", "13"}));   // by name: 张三, 张五
    // "0010" matches only 10's phone number 13800000010, and the level name comes from 10's
    // FCSDENGJIID=1.
    w.edcs->setEditText(QStringLiteral("张 0010"));
    w.sbsearch->click();
    EXPECT_EQ(shown(w, "FItemID"), (QStringList{"10"}));
    EXPECT_EQ(shown(w, "FDJNAME"), (QStringList{"VIP"}));
}

TEST_F(MemberTest, ButtonsOpenTheMemberWindows)
{
    TfrmMemberManagement w;
    w.show();
    ASSERT_TRUE(select(w, "FItemID", QStringLiteral("10")));
    QString opened;
    // The driver records which member dialog was opened and for whom, and returns 0 so that each
    // one closes at once.
    ui::ScopedModalDriver d([&](QDialog *dlg) {
        if (auto *r = qobject_cast<TfrmMemberDUIHUAN *>(dlg))
            opened = QStringLiteral("兑换:") + r->l_CSID;
        else if (auto *l = qobject_cast<TfrmMemberDENGJI *>(dlg))
            opened = QStringLiteral("等级:") + l->l_CSID;
        else if (auto *h = qobject_cast<TfrmMemberJIFENRECORD *>(dlg))
            opened = QStringLiteral("记录:") + h->l_CSNAME;
        return 0;
    });
    // Double-clicking the name cell opens the redemption dialog for the selected member.
    emit w.GRDV()->ContentCellDblClick(QStringLiteral("FCSName"));
    EXPECT_EQ(opened, QStringLiteral("兑换:10"));
    w.sbdengji->click();
    EXPECT_EQ(opened, QStringLiteral("等级:10"));
    w.sbdetail->click();
    EXPECT_EQ(opened, QStringLiteral("记录:张三"));

    // Without the right nothing opens.
    opened.clear();
    noRights();
    w.sbduihuan->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("您没有权限进行此操作！请咨询系统管理员。"));
    EXPECT_EQ(opened, QString());
}

TEST_F(MemberTest, SettingsReachMemoryOnlyWhenStored)
{
    auto stored = [&](const char *key) {
        return value(QStringLiteral("select fparameter from pisysparameter where fname=") + SqlQuote(QString::fromUtf8(key)));
    };
    // Memory and storage are set to the same "off, method 2" values, so the window's starting
    // state does not depend on which one it reads.
    gSysParas.set(SysPara::IFJIFENGUANLI, QStringLiteral("0"));
    gSysParas.set(SysPara::JIFENSTYLE, QStringLiteral("2"));
    ASSERT_TRUE(storeParameters({{"是否启用积分管理", "0"}, {"积分管理积分方式", "2"}}));
    TfrmMemberManagement list;
    list.show();
    EXPECT_EQ(list.SBPanel0->text(), QStringLiteral("未启用积分功能，请到“参数设置”中开启"));
    {
        ui::ScopedModalDriver d([&](QDialog *dlg) {
            auto *s = qobject_cast<TfrmMemberSetting *>(dlg);
            if (!s)
                return 0;
            s->show();
            expectCaptionsClean(s);
            EXPECT_TRUE(s->IFJIFENGUANLI_0->isChecked());
            EXPECT_TRUE(s->JIFENSTYLE_2->isChecked());
            s->IFJIFENGUANLI_1->setChecked(true);
            s->JIFENSTYLE_1->setChecked(true);
            s->edHOWMUCHJIFEN->setText(QStringLiteral("10"));
            s->sbSave->click();
            // The dialog's own result is passed back, so the list sees whatever outcome the save
            // produced.
            return s->result();
        });
        list.sbshezhi->click();
    }
    EXPECT_EQ(list.SBPanel0->text(), QStringLiteral("已启用积分功能，每笔发货都会自动累积积分"));
    EXPECT_EQ(list.SBPanel1->text(), QStringLiteral("积分计算方式：按发货金额计算积分（10元每积1分）"));
    // The three stored values joined together read "1" + "1" + "10" = "1110".
    EXPECT_EQ(stored("是否启用积分管理") + stored("积分管理积分方式") + stored("积分多少元可积一分"), QStringLiteral("1110"));

    TfrmMemberSetting s;
    s.show();
    // A zero of any spelling is stored as 10; a negative amount is refused.
    s.edHOWMUCHJIFEN->setText(QStringLiteral("0.00"));
    s.sbSave->click();
    EXPECT_EQ(s.edHOWMUCHJIFEN->text(), QStringLiteral("10"));
    EXPECT_EQ(stored("积分多少元可积一分"), QStringLiteral("10"));
    s.edHOWMUCHJIFEN->setText(QStringLiteral("-2"));
    s.sbSave->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("“积分金额”输入错误，请更正!"));
    // A refused save does not change the amount in memory.
    EXPECT_EQ(gSysParas.HOWMUCHJIFEN(), QStringLiteral("10"));

    // When the server refuses the batch, memory keeps the settings in force.
    s.edHOWMUCHJIFEN->setText(QStringLiteral("5"));
    s.IFJIFENGUANLI_0->setChecked(true);
    const QString db = gDBName;
    // A data set name that does not exist makes the save batch fail. The name is restored right
    // after the press so that later reads work.
    gDBName = QStringLiteral("no_such_data_set");
    s.sbSave->click();
    gDBName = db;
    // Memory still holds "on" and 10, i.e. "1" + "10", and not the 5 and "off" that were typed
    // before the failed save.
    EXPECT_EQ(gSysParas.IFJIFENGUANLI().text() + gSysParas.HOWMUCHJIFEN(), QStringLiteral("110"));
    EXPECT_EQ(stored("积分多少元可积一分"), QStringLiteral("10"));
}

TEST_F(MemberTest, ReversalTakesBackWhatTheAuditGranted)
{
    // A type 103 bill for customer 11 with one entry: amount 130 and discount 5.
    exec({"insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus) "
          "values(20,103,'XS-0020','2026-12-01',11,'未审核')",
          "insert into cqproduct(FModelID,FCPName) values(20,'积分商品')",
          "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FAMOUNT,FZHEKOUAMOUNT) values(20,1,20,1,130,5)"});
    auto run = [&](bool reversal) {
        // The builder's reads and the batch run inside this guard, because this test makes these
        // data calls itself rather than through a window.
        const ::tavrin::test::FixtureCalls own;
        BillAuditInput in;
        in.kind = 103;
        in.reversal = reversal;
        in.interId = QStringLiteral("20");
        in.userName = gUserName;
        const BillAuditBatch batch = BuildGoodsBillAuditBatch(in);
        ASSERT_TRUE(batch.ok()) << batch.refusal.toStdString();
        QString hint;
        ASSERT_TRUE(DATASRV_ExecBatch(batch.text(), hint)) << hint.toStdString();
    };
    run(false);   // net 125.00 at 10 a point: 12 (half to even)
    // 30 points before the audit plus the 12 granted gives 42.
    EXPECT_EQ(points(11), QStringLiteral("42"));
    EXPECT_EQ(historyOf(11), QStringLiteral("发货增加积分:12:20:发货单号:XS-0020"));
    // The settings change before the reversal; it still takes back the 12 granted, not 25.
    gSysParas.set(SysPara::HOWMUCHJIFEN, QStringLiteral("5"));
    run(true);
    // The reversal takes away the 12 recorded for bill 20: 42 − 12 = 30. The history row is
    // removed rather than balanced by a second row.
    EXPECT_EQ(points(11), QStringLiteral("30"));
    EXPECT_EQ(historyOf(11), QString());
}

TEST_F(MemberTest, AdjustmentSetsTheLevelAndWritesItsRow)
{
    // The cases run in order and share the member's points; only the level is reset after each
    // case.
    struct Case {
        const char *name;
        const char *manage, *typed;
        const char *points, *history;
    };
    // The first case takes 26 to 6. Zero writes no row. With management off, " 4 " is trimmed and
    // still added (6 + 4 = 10), but no history row is written.
    const Case cases[] = {
        {"take away 20", "1", "-20", "6", "调整减少积分:-20:0:积分调整"},
        {"zero sets only the level", "1", "0", "6", "调整减少积分:-20:0:积分调整"},
        {"unmanaged: no row", "0", " 4 ", "10", "调整减少积分:-20:0:积分调整"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gSysParas.set(SysPara::IFJIFENGUANLI, QString::fromUtf8(c.manage));
        TfrmMemberDENGJI w;
        w.l_CSID = QStringLiteral("10");
        w.show();
        EXPECT_EQ(w.lCSNAME->text(), QStringLiteral("会员名称 :张三"));
        EXPECT_EQ(w.cbDENGJI->currentText(), QStringLiteral("VIP"));
        w.cbDENGJI->setCurrentIndex(w.cbDENGJI->findText(QStringLiteral("金卡")));
        w.edTZJIFEN->setText(QString::fromUtf8(c.typed));
        w.sbSave->click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(points(10), QString::fromUtf8(c.points));
        EXPECT_EQ(historyOf(10), QString::fromUtf8(c.history));
        // Every case stores level 2 (金卡), whether or not any points moved.
        EXPECT_EQ(value("select FCSDENGJIID from picuslink where FItemID=10"), QStringLiteral("2"));
        exec({"update picuslink set FCSDENGJIID=1 where FItemID=10"});
    }

    // A member without a level chooses one first; a text that is no whole number is refused.
    TfrmMemberDENGJI w;
    w.l_CSID = QStringLiteral("11");
    w.show();
    // Member 11 has a NULL level, so nothing is preselected and the save asks for a level.
    EXPECT_EQ(w.cbDENGJI->currentIndex(), -1);
    w.sbSave->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("【会员等级】必须选择！"));
    w.cbDENGJI->setCurrentIndex(0);
    // Only whole numbers are accepted, so the hex form "0x10" is refused as well.
    for (const char *bad : {"1.5", "abc", "0x10"}) {
        w.edTZJIFEN->setText(QString::fromUtf8(bad));
        w.sbSave->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("【调整积分】必须是整数！")) << bad;
    }
    // None of the refused saves changed 11's 30 points.
    EXPECT_EQ(points(11), QStringLiteral("30"));
}

TEST_F(MemberTest, MemberWithoutPointsShowsZeroAndTheLevelsOnly)
{
    // A NULL total must read as 0 in both the adjustment window and the redemption window.
    exec({"update picuslink set FCSJIFEN=NULL where FItemID=13"});
    TfrmMemberDENGJI w;
    w.l_CSID = QStringLiteral("13");
    w.show();
    EXPECT_EQ(w.lJIFEN->text(), QStringLiteral("当前积分 :0"));
    QStringList levels;
    for (int i = 0; i < w.cbDENGJI->count(); ++i)
        levels << w.cbDENGJI->itemText(i);
    EXPECT_EQ(levels, (QStringList{"VIP", "金卡", "普通"}));
    TfrmMemberDUIHUAN d;
    d.l_CSID = QStringLiteral("13");
    d.show();
    EXPECT_EQ(d.lJIFEN->text(), QStringLiteral("当前积分: 0"));
}

TEST_F(MemberTest, Redemption)
{
    TfrmMemberDUIHUAN w;
    w.l_CSID = QStringLiteral("10");
    // The history row is added before show() so that the window's first load lists it.
    addHistory(1, 10, 26, "调整增加积分");
    w.show();
    expectCaptionsClean(&w);
    EXPECT_EQ(w.lJIFEN->text(), QStringLiteral("当前积分: 26"));
    EXPECT_EQ(w.lDJNAME->text(), QStringLiteral("会员等级: VIP"));
    EXPECT_EQ(shown(w, "FInterID"), (QStringList{"1"}));

    struct Refusal {
        const char *typed, *text;
    };
    // 27 is one more than the 26 the member holds; the check against the balance comes before any
    // write.
    const Refusal refusals[] = {{"27", "【兑换积分】超出会员积分，不能兑换！"},
                                {"0", "【兑换积分】必须大于零！"},
                                {"-3", "【兑换积分】必须大于零！"},
                                {"abc", "【兑换积分】必须是整数！"}};
    for (const Refusal &r : refusals) {
        w.edDHJIFEN->setText(QString::fromUtf8(r.typed));
        w.sbSave->click();
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(r.text)) << r.typed;
    }
    EXPECT_EQ(points(10), QStringLiteral("26"));
    w.edDHJIFEN->setText(QStringLiteral("26"));
    w.edDHMEMO->setText(QStringLiteral("换 O'Neil 杯子 "));
    w.sbSave->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Redeeming the whole balance leaves exactly 0 and adds a −26 row after the earlier +26 row.
    EXPECT_EQ(points(10), QStringLiteral("0"));
    EXPECT_EQ(historyOf(10), QStringLiteral("调整增加积分:26:0:|兑换减少积分:-26:0:换 O'Neil 杯子"));
    // The brackets make the memo's trailing space visible, which the end of the history text above
    // does not show. The apostrophe is stored intact.
    EXPECT_EQ(value("select '['||FMEMO||']' from piCSJIFEN where FJIFEN=-26"), QStringLiteral("[换 O'Neil 杯子 ]"));   // as typed
}

TEST_F(MemberTest, TwoRedemptionsAtOnceCannotOverdraw)
{
    // Both clients read 30 points before either writes: the second batch finds 10 and fails.
    const QString batch = membersql::RedeemBatch(11, 20, true, QStringLiteral("老板"), QString());
    QString hint;
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_TRUE(DATASRV_ExecBatch(batch, hint)) << hint.toStdString();
    }
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_FALSE(DATASRV_ExecBatch(batch, hint));
    }
    // The second run's hint carries the redemption refusal text, not a generic failure.
    EXPECT_EQ(hint, QStringLiteral("【兑换积分】超出会员积分，不能兑换！"));
    // 30 − 20 = 10; the second run moved nothing and wrote no row.
    EXPECT_EQ(points(11), QStringLiteral("10"));
    EXPECT_EQ(historyOf(11), QStringLiteral("兑换减少积分:-20:0:"));
}

TEST_F(MemberTest, HistoryDeleteMovesThePointsBackOnce)
{
    // Row 5 takes 50 from member 11; deleting it must give them back, 30 + 50 = 80.
    addHistory(5, 11, -50, "兑换减少积分");
    addHistory(6, 10, 10, "调整增加积分");
    TfrmMemberJIFENRECORD w;
    w.l_CSNAME = QStringLiteral("李四");
    w.show();
    expectCaptionsClean(&w);
    EXPECT_EQ(shown(w, "FInterID"), (QStringList{"5"}));   // this month, the member's name
    ASSERT_TRUE(select(w, "FInterID", QStringLiteral("5")));
    ui.answer(ui::Ok);
    w.NDELETEClick();
    EXPECT_EQ(ui.lastText(), QStringLiteral("成功删除了选中的积分明细。"));
    EXPECT_EQ(points(11), QStringLiteral("80"));
    EXPECT_EQ(shown(w, "FInterID"), QStringList());
    // The operation log records the deleted row's style and points.
    EXPECT_EQ(value("select FModule||'|'||FOperation||'|'||FMemo from piOperation order by rowid desc limit 1"),
              QStringLiteral("积分管理|删除积分明细|兑换减少积分:-50"));

    // Two users deleting the same row: the second batch finds it gone and moves nothing.
    const QString batch = membersql::HistoryDeleteBatch(6, 10, 10, QString());
    QString hint;
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_TRUE(DATASRV_ExecBatch(batch, hint)) << hint.toStdString();
    }
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_FALSE(DATASRV_ExecBatch(batch, hint));
    }
    EXPECT_EQ(points(10), QStringLiteral("16"));

    // Without 170013 only the refusal.
    addHistory(7, 10, 3, "调整增加积分");
    // Clearing the search box and searching again reloads the grid so that the newly added row 7
    // appears.
    w.edcs->setEditText(QString());
    w.sbsearch->click();
    ASSERT_TRUE(select(w, "FInterID", QStringLiteral("7")));
    noRights();
    w.NDELETEClick();
    EXPECT_EQ(ui.lastText(), QStringLiteral("您没有权限进行此操作！请咨询系统管理员。"));
    // The refusal leaves row 7 in place.
    EXPECT_EQ(value("select count(*) from piCSJIFEN where FInterID=7"), QStringLiteral("1"));
}

TEST_F(MemberTest, HistorySearchTakesTheWholeEndDay)
{
    // The three dates sit at the edges of March: 23:59 on the last day, one minute into April, and
    // midnight on the first day.
    addHistory(1, 10, 1, "调整增加积分", QStringLiteral("2026-03-31 23:59:00"));
    addHistory(2, 10, 2, "调整增加积分", QStringLiteral("2026-04-01 00:01:00"));
    addHistory(3, 10, 3, "调整增加积分", QStringLiteral("2026-03-01 00:00:00"));
    TfrmMemberJIFENRECORD w;
    w.show();
    w.dtpfrom->setDate(QDate(2026, 3, 1));
    w.dtpto->setDate(QDate(2026, 3, 31));
    w.edcs->setEditText(QStringLiteral("张三 VIP"));
    w.sbsearch->click();
    // An end date of 31 March takes in 23:59 that day and leaves out 1 April 00:01. The words 张三
    // and VIP match the member's name and level.
    EXPECT_EQ(shown(w, "FInterID"), (QStringList{"1", "3"}));
}

TEST_F(MemberTest, Levels)
{
    TfrmMemberDENGJIGL w;
    w.show();
    expectCaptionsClean(&w);
    EXPECT_EQ(w.list()->recordCount(), 3);

    // A second "VIP" is refused; "95.50" is stored as typed.
    w.sbADDClick();
    // A new level starts with a rate of 100.
    EXPECT_EQ(w.edDJZHEKOULV->text(), QStringLiteral("100"));
    w.edDJNAME->setText(QStringLiteral("VIP"));
    w.sbsave->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("等级名称【VIP】已存在！"));
    w.edDJNAME->setText(QStringLiteral("银卡"));
    w.edDJZHEKOULV->setText(QStringLiteral("95.50"));
    w.sbsave->click();
    EXPECT_EQ(value("select FDJZHEKOULV from piCSDENGJI where FDJNAME='银卡'"), QStringLiteral("95.50"));
    // A successful save hides the edit panel.
    EXPECT_FALSE(w.pedit->isVisible());

    // Editing a level under its own name is allowed.
    w.advgrid->selectRow(w.list()->rowOfId(QStringLiteral("1")));
    w.sbeditClick();
    EXPECT_EQ(w.editingId(), QStringLiteral("1"));
    w.edDJZHEKOULV->setText(QStringLiteral("88"));
    w.sbsave->click();
    EXPECT_EQ(value("select FDJNAME||FDJZHEKOULV from piCSDENGJI where FItemID=1"), QStringLiteral("VIP88"));

    // A level that only a hidden customer holds stays; an unused one goes after Yes.
    w.advgrid->selectRow(w.list()->rowOfId(QStringLiteral("2")));
    w.sbDELETEClick();
    // Only hidden customer 12 holds level 2, and it still counts as in use.
    EXPECT_EQ(ui.lastText(), QStringLiteral("【金卡】已经被使用，不能删除！"));
    w.advgrid->selectRow(w.list()->rowOfId(QStringLiteral("3")));
    ui.answer(ui::Yes);
    w.sbDELETEClick();
    // 3 seeded + 银卡 − 普通 = 3 levels; the list drops the deleted row.
    EXPECT_EQ(value("select count(*) from piCSDENGJI"), QStringLiteral("3"));
    EXPECT_EQ(w.list()->rowOfId(QStringLiteral("3")), -1);

    // A name check that cannot be read refuses the save with the read-failure text.
    w.sbADDClick();
    w.edDJNAME->setText(QStringLiteral("铜卡"));
    const QString db = gDBName;
    // The data set that does not exist makes the duplicate-name read fail; the name is restored
    // right after the press.
    gDBName = QStringLiteral("no_such_data_set");
    w.sbsave->click();
    gDBName = db;
    EXPECT_EQ(ui.lastText(), msg::kReadFailed);
    // The edit panel stays open, so the typed name is not lost.
    EXPECT_TRUE(w.pedit->isVisibleTo(&w));
}

TEST_F(MemberTest, ResetIsForAdministratorsWhoKnow)
{
    addHistory(1, 10, 26, "调整增加积分");
    TfrmMemberSetting s;
    s.show();
    // The first press without the acknowledgement box checked is refused with the warning text.
    s.sbCLEARJIFEN->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请知晓清空所有客户(会员)积分的后果。"));
    s.cbimknown->setChecked(true);
    const QString admin = gIfAdmin, user = gUserID;
    // With the box checked, a non-administrator is still refused and the points stay at 26.
    noRights();
    s.sbCLEARJIFEN->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("您没有权限进行此操作！请咨询系统管理员。"));
    EXPECT_EQ(points(10), QStringLiteral("26"));
    gIfAdmin = admin;
    gUserID = user;
    // After the rights are restored, Yes clears every customer's points and every history row, and
    // writes a log entry.
    ui.answer(ui::Yes);
    s.sbCLEARJIFEN->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("已清空所有客户(会员)的积分。"));
    EXPECT_EQ(value("select sum(IfNull(FCSJIFEN,0)) from picuslink"), QStringLiteral("0"));
    EXPECT_EQ(value("select count(*) from piCSJIFEN"), QStringLiteral("0"));
    EXPECT_EQ(value("select FModule||'|'||FOperation from piOperation order by rowid desc limit 1"),
              QStringLiteral("积分管理|清空所有客户(会员)积分"));
}

// A member level's save whose answer is lost: the user is told what became of it, and the level is
// stored once or not at all (a second press after an unknown outcome adds no second level).
TEST_F(MemberTest, ALevelSaveWhoseAnswerIsLostTellsTheTrueOutcome)
{
    std::unique_ptr<TfrmMemberDENGJIGL> levels;
    // The setup deletes 银卡 first, so each time it runs the count starts from zero. It then opens a
    // new window and begins adding the level. The cleanup destroys that window.
    const LostWrite levelSave{
        "member level save",
        [&]() -> QWidget * {
            exec({QStringLiteral("delete from piCSDENGJI where FDJNAME='银卡'")});
            levels = std::make_unique<TfrmMemberDENGJIGL>();
            levels->show();
            // The add button is pressed only after WaitingWriteRunning on the new window turns
            // false.
            EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(levels.get())));
            levels->sbADD->click();
            levels->edDJNAME->setText(QStringLiteral("银卡"));
            return levels.get();
        },
        [&] { levels->sbsave->click(); },
        [this] { return value(QStringLiteral("select count(*) from piCSDENGJI where FDJNAME='银卡'")).toInt(); },
        "insert into piCSDENGJI", "保存", {}, [&] { levels.reset(); }};
    LostWriteTable(ui).run({levelSave});
}

} // namespace
