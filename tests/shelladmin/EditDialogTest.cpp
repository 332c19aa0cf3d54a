// The edit-dialog base and its field binder: checks in declaration order with the page and focus of
// the refusal, inserts and updates through the quoting helper, and updates that write only what the
// user changed, so a figure moved behind the dialog's back survives the save.
#include "AdminFixture.h"

#include "common/Messages.h"
#include "common/RecordSql.h"
#include "common/ui/EditDialogBase.h"
#include "common/ui/FormKit.h"
#include "shell/uniUserEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A merchant dialog of two pages, as the later master-data dialogs declare theirs.
class MerchantDialog : public TfrmEditDialogBase {
public:
    // Builds the dialog on picuslink keyed by FItemID. The refusal test shows the order the checks
    // run in: the name is required first, then the field formats and the custom check, and the
    // uniqueness lookups against the server come last.
    MerchantDialog() : TfrmEditDialogBase(QStringLiteral("picuslink"), QStringLiteral("FItemID"))
    {
        // Binds the key field. The starting value "0" opens the dialog in new mode with the title
        // 新增商户, and "1" loads merchant 1 for editing. After an insert the new key is written back
        // into this field.
        bindKey(&l_ItemID);
        tabs = new QTabWidget(this);
        auto *basic = new QWidget;
        auto *more = new QWidget;
        tabs->addTab(basic, QStringLiteral("基本信息"));
        tabs->addTab(more, QStringLiteral("注释"));
        fname = formkit::lineEdit(basic, "fname");
        fbianma = formkit::lineEdit(basic, "fbianma");
        edCQIANKUAN = formkit::lineEdit(basic, "edCQIANKUAN");
        edCINIQIANKUAN = formkit::lineEdit(basic, "edCINIQIANKUAN");
        edJIFEN = formkit::lineEdit(more, "edJIFEN");
        fmemo = new QPlainTextEdit(more);
        auto *a = new QVBoxLayout(basic);
        for (QWidget *w : {static_cast<QWidget *>(fname), static_cast<QWidget *>(fbianma),
                           static_cast<QWidget *>(edCQIANKUAN), static_cast<QWidget *>(edCINIQIANKUAN)})
            a->addWidget(w);
        auto *b = new QVBoxLayout(more);
        b->addWidget(edJIFEN);
        b->addWidget(fmemo);
        auto *box = new QVBoxLayout(this);
        box->addWidget(tabs);
        box->addLayout(buttonRow(&btnSave, &btnExit, QStringLiteral("保存"), "btnSave", QStringLiteral("退出"), "btnExit"));

        // The uniqueness text gets the trimmed name. " 甲客户 " is refused as 甲客户, so the comparison
        // runs on the trimmed value.
        m_binder.text(QStringLiteral("FCSName"), fname)
            .required(QStringLiteral("请输入【商户名称】。"))
            .unique(QStringLiteral("商户名称【%1】已经使用，系统不允许有重复的商户名称存在，请重新输入！"));
        // With SkipBlank, a blank or all-space code is never checked for duplicates. The edit test
        // stores it as null.
        m_binder.text(QStringLiteral("FCSBianma"), fbianma)
            .unique(QStringLiteral("商户编号【%1】已经使用，系统不允许有重复的商户编号存在，请重新输入！"), Unique::SkipBlank);
        // A delta column is written as IfNull(col,0)+(change), not as the typed value. Worked
        // example: the dialog loaded 300 and the user types 320.004. The amount pattern rounds
        // that to a change of +20.00. Meanwhile the row moved to 350, so it ends at 370. alsoMoves
        // shifts FCINIQIANKUAN by the same +20, taking it from 100 to 120.
        m_binder.delta(QStringLiteral("FCQIANKUAN"), edCQIANKUAN, QStringLiteral("【当前应收款】输入错误！"),
                       QStringLiteral("#,##0.00"))
            .alsoMoves(QStringLiteral("FCINIQIANKUAN"));
        // insertOnly writes the opening value on insert only. On an edit it moves only through the
        // delta above. The check compares parsed decimals, so "5" equals "5.00" and "1,234.5"
        // equals "1234.50". It refuses only a new record whose two figures differ. An empty string
        // means the check passed.
        m_binder.number(QStringLiteral("FCINIQIANKUAN"), edCINIQIANKUAN, QStringLiteral("【初始应收款】输入错误！"))
            .insertOnly()
            .check([this] {
                const bool same = Decimal::parse(edCQIANKUAN->text()) == Decimal::parse(edCINIQIANKUAN->text());
                return isNewRecord() && !same ? QStringLiteral("【当前应收款】与【初始应收款】必须相等！") : QString();
            });
        // Points must parse as a number. "x" is refused, and "1,200" is accepted.
        m_binder.number(QStringLiteral("FCSJIFEN"), edJIFEN, QStringLiteral("【积分】输入错误！"));
        // The derived column holds the first character of the trimmed name, so "丙's 商行" gives "丙".
        m_binder.derived(QStringLiteral("FCSNAME_JIANPIN"), [this] { return fname->text().trimmed().left(1); });
        // The memo is bound with separate(). The new-row test reads its two lines back with the
        // line break intact.
        m_binder.text(QStringLiteral("FCSMemo"), fmemo).separate();
    }

    // "0" means a new record. After a save this holds the inserted key.
    QString l_ItemID = QStringLiteral("0");
    // Written as FParentID of each inserted row through insertExtras.
    QString l_ClassID = QStringLiteral("2");
    QTabWidget *tabs;
    QLineEdit *fname, *fbianma, *edCQIANKUAN, *edCINIQIANKUAN, *edJIFEN;
    QPlainTextEdit *fmemo;
    // These stay null until buttonRow fills them through the pointers passed to it.
    QPushButton *btnSave = nullptr, *btnExit = nullptr;

protected:
    // A new record starts both receivables at "0.00". The equality check then passes until the
    // user changes only one of them.
    void prepareMode(bool isNew) override
    {
        setWindowTitle(isNew ? QStringLiteral("新增商户") : QStringLiteral("编辑商户"));
        if (isNew)
            for (QLineEdit *e : {edCQIANKUAN, edCINIQIANKUAN})
                e->setText(QStringLiteral("0.00"));
    }
    // Used after copyAsNew. Only the title changes, and the copied entries stay in the boxes.
    void enteredNewMode() override { setWindowTitle(QStringLiteral("新增商户")); }
    // Adds columns that only an insert carries. FCSNumber is built from the new key, so key 3
    // gives "1.2.3".
    bool insertExtras(const QString &newKey, QList<recordsql::ColumnValue> &extras) override
    {
        extras << recordsql::ColumnValue{QStringLiteral("FParentID"), l_ClassID}
               << recordsql::ColumnValue{QStringLiteral("FCSNumber"), QStringLiteral("1.2.") + newKey};
        return true;
    }
    // Adds one piOperation row per save, marked 新增 or 修改. The tests count these rows to see which
    // kind of save ran.
    QStringList companionStatements(bool isNew, const QString &) override
    {
        return {QStringLiteral("insert into piOperation(FUserName,FModule,FOperation) values('t','商户','")
                + (isNew ? QStringLiteral("新增") : QStringLiteral("修改")) + QStringLiteral("')")};
    }
};

class EditDialogTest : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        addDocuments();   // merchant 1 甲客户: current 300, opening 100; merchant 2 乙供应商
        // Drops messages left over from the fixture, so lastText and count see only this test's
        // boxes.
        ui.clear();
    }
    // Showing the dialog and processing events lets it load its row before the test edits the
    // boxes.
    static void open(QDialog &d)
    {
        d.show();
        processEvents();
    }
    // Reads the given columns of one merchant. Callers join several columns with '|' to compare
    // them in one string.
    static QString row(const QString &columns, int id)
    {
        return value(QStringLiteral("select %1 from picuslink where FItemID=%2").arg(columns).arg(id));
    }
};

} // namespace

TEST_F(EditDialogTest, UserEditWritesOnlyTheColumnsItChanged)
{
    // A clerk (FIfAdmin 0) with a note, whose note and validity the test changes behind the
    // dialog.
    ASSERT_TRUE(exec("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin,FMEMO) "
                     "values(5,'c5','店员','',1,0,'前台')"));
    TfrmUserEdit e;
    e.l_UserID = "5";
    open(e);
    EXPECT_EQ(e.edusername->text(), "店员");
    EXPECT_EQ(e.cbtype->currentText(), "普通用户");
    // Behind the dialog's back another computer changes the note and the validity.
    ASSERT_TRUE(exec("update cq_user set FMEMO='后台改的', FValid=0 where FUserID=5"));
    e.edusername->setText("店长");
    e.btnYESClick();
    EXPECT_EQ(e.result(), QDialog::Accepted);
    EXPECT_TRUE(e.l_IFOK);
    // "00" is FValid 0 followed by FIfAdmin 0. FValid and the note come from the other computer's
    // update, so the save wrote only the name.
    EXPECT_EQ(value("select FUserCode||'|'||FUserName||'|'||FValid||FIfAdmin||'|'||FMEMO from cq_user where FUserID=5"),
              "c5|店长|00|后台改的");

    // A save that changed nothing writes nothing.
    ASSERT_TRUE(exec("update cq_user set FUserCode='新' where FUserID=5"));
    TfrmUserEdit again;
    again.l_UserID = "5";
    open(again);
    // This dialog changed nothing. Its save must leave the code "更新" written behind its back.
    ASSERT_TRUE(exec("update cq_user set FUserCode='更新' where FUserID=5"));
    again.btnYESClick();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(value("select FUserCode from cq_user where FUserID=5"), "更新");
}

TEST_F(EditDialogTest, ChecksRunInOrderAndShowThePageOfTheRefusal)
{
    MerchantDialog d;
    open(d);
    EXPECT_EQ(d.windowTitle(), "新增商户");
    struct Step {
        std::function<void()> edit;
        const char *text;
        QWidget *focus;
        int page;
    };
    // Each step adds one more valid entry, so the next rule in order gives the refusal. The
    // expected focus and page are those of the field at fault.
    const Step steps[] = {
        {[&] { d.edJIFEN->setText("x"); }, "请输入【商户名称】。", d.fname, 0},
        {[&] { d.fname->setText(" 甲客户 "); }, "【积分】输入错误！", d.edJIFEN, 1},
        {[&] { d.edJIFEN->setText("1,200"); d.edCQIANKUAN->setText("5"); }, "【当前应收款】与【初始应收款】必须相等！",
         d.edCINIQIANKUAN, 0},
        {[&] { d.edCINIQIANKUAN->setText("5.00"); },
         "商户名称【甲客户】已经使用，系统不允许有重复的商户名称存在，请重新输入！", d.fname, 0},
        {[&] { d.fname->setText("丙's 商行"); breakSession(); }, nullptr, d.fname, 0},
    };
    for (const Step &s : steps) {
        s.edit();
        // Turning to the other page first proves that the save itself switches to the refusal's
        // page.
        d.tabs->setCurrentIndex(s.page == 0 ? 1 : 0);
        d.saveClick();
        EXPECT_EQ(ui.lastText(), s.text ? QString::fromUtf8(s.text) : msg::kReadFailed);
        EXPECT_EQ(d.focusWidget(), s.focus) << ui.lastText().toStdString();
        EXPECT_EQ(d.tabs->currentIndex(), s.page) << ui.lastText().toStdString();
        EXPECT_NE(d.result(), QDialog::Accepted);
    }
}

TEST_F(EditDialogTest, NewRowGoesInWithItsExtrasAndTheSeparateMemo)
{
    MerchantDialog d;
    open(d);
    d.fname->setText("丙's 商行");
    d.edCQIANKUAN->setText("1,234.5");
    d.edCINIQIANKUAN->setText("1234.50");
    d.fmemo->setPlainText("第一行\n第二行");
    d.btnSave->click();
    ASSERT_EQ(d.result(), QDialog::Accepted) << ui.lastText().toStdString();
    EXPECT_TRUE(d.l_IFOK);
    // The fixture holds merchants 1 and 2, so the new row gets 3.
    EXPECT_EQ(d.l_ItemID, "3");   // highest plus one
    // Worked example: "1,234.5" is stored as 1234.5, and the parent is l_ClassID 2. The blank
    // points box is stored as 0.
    EXPECT_EQ(row("FParentID||'|'||FCSNumber||'|'||FCSName||'|'||FCSNAME_JIANPIN||'|'||FCQIANKUAN||'|'||FCINIQIANKUAN"
                  "||'|'||FCSJIFEN", 3),
              "2|1.2.3|丙's 商行|丙|1234.5|1234.5|0");
    EXPECT_EQ(row("FCSMemo", 3), "第一行\n第二行");
    EXPECT_EQ(count("select FOperation from piOperation where FOperation='新增'"), 1);
}

// The audit moves the receivable while the dialog is open; the user's change moves it on from
// there, and the opening value by the same amount.
TEST_F(EditDialogTest, ARunningFigureMovesByTheUsersChangeOnly)
{
    MerchantDialog d;
    d.l_ItemID = "1";
    open(d);
    EXPECT_EQ(d.windowTitle(), "编辑商户");
    EXPECT_EQ(d.edCQIANKUAN->text(), "300");
    // Stands in for the audit: +50 on the receivable. The name is set to the value it already has.
    ASSERT_TRUE(exec("update picuslink set FCQIANKUAN=FCQIANKUAN+50, FCSName='甲客户' where FItemID=1"));
    d.edCQIANKUAN->setText("320.004");   // +20.004, rounded by the amount pattern to +20.00
    d.fbianma->setText("A-01");
    d.saveClick();
    ASSERT_EQ(d.result(), QDialog::Accepted) << ui.lastText().toStdString();
    // 370 is 350 + 20, and 120 is 100 + 20. Points stay at the fixture's 12 because the user left
    // them alone.
    EXPECT_EQ(row("FCQIANKUAN||'|'||FCINIQIANKUAN||'|'||FCSBianma||'|'||FCSJIFEN", 1), "370|120|A-01|12");
    EXPECT_EQ(count("select FOperation from piOperation where FOperation='修改'"), 1);

    // The same code on another merchant is refused; a blank code never collides.
    MerchantDialog other;
    other.l_ItemID = "2";
    open(other);
    other.fbianma->setText("A-01");
    other.saveClick();
    EXPECT_EQ(ui.lastText(), "商户编号【A-01】已经使用，系统不允许有重复的商户编号存在，请重新输入！");
    // An all-space code counts as blank. It skips the duplicate check and is stored as null, while
    // merchant 2's supplier figure stays at 250.
    other.fbianma->setText("  ");
    other.saveClick();
    EXPECT_EQ(other.result(), QDialog::Accepted) << ui.lastText().toStdString();
    EXPECT_EQ(row("FSQIANKUAN||'|'||IfNull(FCSBianma,'null')", 2), "250|null");
}

TEST_F(EditDialogTest, CopyAsNewKeepsTheEntriesAndInsertsANewRow)
{
    MerchantDialog d;
    d.l_ItemID = "1";
    open(d);
    d.copyAsNew();
    EXPECT_EQ(ui.lastText(), "现在已处在新增状态，请输入资料并保存！");
    EXPECT_EQ(d.windowTitle(), "新增商户");
    EXPECT_EQ(d.focusWidget(), d.fname);
    // The save is refused for the unequal figures before the copied name's duplicate is looked up,
    // in line with the order shown in the refusal test.
    d.saveClick();   // the copied name is taken; current 300 and opening 100 differ
    EXPECT_EQ(ui.lastText(), "【当前应收款】与【初始应收款】必须相等！");
    d.edCINIQIANKUAN->setText("300");
    d.fname->setText("甲客户二店");
    d.saveClick();
    ASSERT_EQ(d.result(), QDialog::Accepted) << ui.lastText().toStdString();
    EXPECT_EQ(d.l_ItemID, "3");
    EXPECT_EQ(row("FCSName||'|'||FCQIANKUAN||'|'||FCINIQIANKUAN", 3), "甲客户二店|300|300");
    // The copy leaves the row it came from untouched.
    EXPECT_EQ(row("FCSName||'|'||FCQIANKUAN", 1), "甲客户|300");
}

TEST_F(EditDialogTest, AnUnreadRowIsNeverWrittenOver)
{
    MerchantDialog d;
    d.l_ItemID = "1";
    const QString good = gDBName;
    breakSession();
    // The row cannot be read while the session is broken. The dialog then keeps refusing to save
    // even after the session is restored, so blank boxes never overwrite the stored row.
    open(d);
    EXPECT_EQ(ui.lastText(), msg::kReadFailed);
    gDBName = good;
    d.fname->setText("新名字");
    d.saveClick();
    EXPECT_EQ(ui.lastText(), msg::kReadFailed);
    EXPECT_EQ(row("FCSName", 1), "甲客户");
}

TEST(RecordSql, ValuesAreQuotedKeysAndDifferencesAreNumbers)
{
    using recordsql::ColumnValue;
    // Quotes are doubled, and CR LF becomes char(13,10) joined with ||.
    EXPECT_EQ(recordsql::InsertSql("t", {{"a", "O'Brien"}, {"b", "1\r\n2"}}),
              " insert into t(a,b)values('O''Brien','1'||char(13,10)||'2')");
    // A Delta column adds its value to the stored one. An empty column list gives an empty
    // statement rather than no value.
    EXPECT_EQ(recordsql::UpdateSql("t", {{"a", "x"}, {"n", "-2.5", ColumnValue::Delta}}, "id", "7").value(),
              " update t set a='x', n=IfNull(n,0)+(-2.5) where id=7");
    EXPECT_EQ(recordsql::UpdateSql("t", {}, "id", "7").value(), "");
    // A key or delta that is not a plain number gives no statement at all, as do "7 or 1=1",
    // "1);drop…" and "1,2".
    EXPECT_FALSE(recordsql::UpdateSql("t", {{"a", "x"}}, "id", "7 or 1=1").has_value());
    EXPECT_FALSE(recordsql::UpdateSql("t", {{"n", "1);drop table t", ColumnValue::Delta}}, "id", "7").has_value());
    // The uniqueness query leaves out the row's own key, so an edit never collides with itself.
    EXPECT_EQ(recordsql::UniqueCountSql("t", "id", "0", "Upper(a)", "X'Y").value(),
              "select id from t where id<>0 and Upper(a)='X''Y'");
    EXPECT_FALSE(recordsql::SelectRowSql("t", "id", "1,2").has_value());
}

TEST(FormKit, BusyGuardRefusesASecondRunAndGuardedReportsAThrow)
{
    bool busy = false;
    {
        // The guard is true when it set the flag. A second guard finds the flag set, is false, and
        // clears nothing when it ends.
        formkit::BusyGuard first(busy);
        EXPECT_TRUE(first);
        {
            formkit::BusyGuard second(busy);
            EXPECT_FALSE(second);
        }
        EXPECT_TRUE(busy);   // the inner guard does not clear the outer one's flag
    }
    EXPECT_FALSE(busy);

    ScriptedUi ui;
    // guarded catches the throw, shows the given text, and returns false. With no text given, even
    // a non-standard throw is caught without a box. The count of 1 shows that only the first call
    // showed anything.
    EXPECT_FALSE(formkit::guarded("test", [] { throw std::runtime_error("boom"); }, QStringLiteral("操作失败")));
    EXPECT_EQ(ui.texts(), QStringList{"操作失败"});
    EXPECT_FALSE(formkit::guarded("test", [] { throw 42; }));
    EXPECT_TRUE(formkit::guarded("test", [] {}, QStringLiteral("不应出现")));
    EXPECT_EQ(ui.count(), 1);
}
