// The SMS windows offscreen against the data set and the fake SMS gateway: the address book and
// its dialogs, the bulk send (off the window thread), the balance, the gateway settings, the send
// history and the stored texts.
#include "MessagingFixture.h"

#include "common/SmsGateway.h"
#include "common/SqlText.h"
#include "common/ui/PlainGrid.h"
#include "common/ui/SmsCommon.h"
#include "common/ui/WaitingWrite.h"
#include "crm/uniSMS.h"
#include "crm/uniSMSLinker.h"
#include "crm/uniSMSLinkerAddClass.h"
#include "crm/uniSMSLinkerEdit.h"
#include "crm/uniSMSMuban.h"
#include "crm/uniSMSMubanEdit.h"
#include "crm/uniSMSSend.h"
#include "crm/uniSMSSetting.h"
#include "crm/uniSMS_README.h"
#include "platform/ui/ModalSeam.h"
#include "report/XlsxReadBack.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniType.h"
#include "shell/CaptionCheck.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Runs shell::checkCaptions over the widget and reports any problems as a non-fatal failure,
// naming the widget by its object name, so the test goes on after a bad caption.
void expectSmsCaptionsClean(QWidget *w)
{
    const auto problems = shell::checkCaptions(w);
    EXPECT_TRUE(problems.isEmpty()) << w->objectName().toStdString() << ":\n"
                                    << shell::describeProblems(problems).toStdString();
}

// Fixture for the SMS windows: on top of MessagingTest it routes SMS traffic to the in-process
// fake gateway and sets the same signature both in gSysParas and in the stored parameters.
class SmsTest : public MessagingTest {
protected:
    void SetUp() override
    {
        MessagingTest::SetUp();
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test can
        // reach a real gateway.
        ASSERT_TRUE(useSmsGateway(gateway));
        gSysParas.set(SysPara::SMS_QIANMING, QStringLiteral("【茶行】"));
        ASSERT_TRUE(storeParameters({{QStringLiteral("短信末尾签名"), QStringLiteral("【茶行】")}}));
    }
    // Ids of the records on show in a list window.
    static QStringList shownIds(TfrmListBase &w)
    {
        QStringList out;
        // A grid view that is not running has no report records to read, so the list comes back
        // empty.
        if (!w.GRDV(0)->Running())
            return out;
        const TGridppReport *r = w.GR(0);
        // Record values go through DataSet::valueToText, so ids compare as text such as "2".
        const int f = r->FieldIndex(QStringLiteral("FItemID"));
        for (int i = 0; i < r->RecordCount(); ++i)
            out << DataSet::valueToText(r->RecordValue(i, f));
        return out;
    }
    // Ticks the records whose field has one of the values.
    static void tick(TfrmListBase &w, const QString &field, const QStringList &values)
    {
        TGridppReport *r = w.GR(0);
        const int f = r->FieldIndex(field);
        for (int i = 0; i < r->RecordCount(); ++i)
            if (values.contains(DataSet::valueToText(r->RecordValue(i, f)))) {
                // The cell click acts on the current record, so SetRecNo must come first for the
                // intended row to be the one clicked.
                r->SetRecNo(i);
                w.GRDVContentCellClick(QStringLiteral("CheckBox"));
            }
    }
    // Positions the list on the record whose FItemID is id.
    static bool select(TfrmListBase &w, const QString &id)
    {
        TGridppReport *r = w.GR(0);
        const int f = r->FieldIndex(QStringLiteral("FItemID"));
        for (int i = 0; i < r->RecordCount(); ++i)
            if (DataSet::valueToText(r->RecordValue(i, f)) == id)
                return r->SetRecNo(i);
        return false;
    }
    // Number of rows in the send history, used to check that a failed network send adds none.
    int sends() { return value(QStringLiteral("select count(*) from SMS_SendDuanxin")).toInt(); }

    // Handed to useSmsGateway in SetUp; tests hold its replies, set its outcomes and read back the
    // requests it received.
    FakeSmsGateway gateway;
};

// Runs the group dialog with a name; returns whether it saved, and leaves it open when it did not.
std::function<int(QDialog *)> groupDialog(const QString &name, bool *saved, QString *shownName = nullptr)
{
    // Captures by value, so name and the pointers stay usable when the dialog opens later; saved
    // must still point at live storage by then.
    return [=](QDialog *d) {
        auto *dlg = qobject_cast<TfrmSMSLinkerAddClass *>(d);
        if (!dlg)
            return 0;
        if (shownName)
            *shownName = dlg->edClass->text();
        dlg->edClass->setText(name);
        dlg->btnYES->click();
        *saved = dlg->l_IFOK;
        if (!dlg->l_IFOK)
            dlg->btnNO->click();
        return dlg->result();
    };
}

// Same flow as groupDialog for the contact dialog. A null QString leaves that field as the dialog
// filled it (an empty but non-null string would overwrite it), which lets an edit keep the stored
// phone.
std::function<int(QDialog *)> contactDialog(const QString &name, const QString &phone, bool *saved)
{
    return [=](QDialog *d) {
        auto *dlg = qobject_cast<TfrmSMSLinkerEdit *>(d);
        if (!dlg)
            return 0;
        if (!name.isNull())
            dlg->edname->setText(name);
        if (!phone.isNull())
            dlg->edphone->setText(phone);
        dlg->btnYES->click();
        *saved = dlg->l_IFOK;
        if (!dlg->l_IFOK)
            dlg->btnNO->click();
        return dlg->result();
    };
}

// Group items read "id : name", e.g. "2 : 员工", so the match is on the " : name" suffix; the click
// handler is called directly after the row is set so the window reloads that group's contacts.
void selectGroup(TfrmSMSLinker &w, const QString &name)
{
    for (int i = 0; i < w.LBSMSCLASS->count(); ++i)
        if (w.LBSMSCLASS->item(i)->text().endsWith(QStringLiteral(" : ") + name)) {
            w.LBSMSCLASS->setCurrentRow(i);
            w.LBSMSCLASSClick();
            return;
        }
    ADD_FAILURE() << "no group " << name.toStdString();
}

// Texts of the group items in list order, e.g. {"1 : 默认分组", "2 : 员工"}.
QStringList groupItems(const TfrmSMSLinker &w)
{
    QStringList out;
    for (int i = 0; i < w.LBSMSCLASS->count(); ++i)
        out << w.LBSMSCLASS->item(i)->text();
    return out;
}

} // namespace

TEST_F(SmsTest, AddressBookGroupsAndContacts)
{
    TfrmSMSLinker w;
    w.show();
    expectSmsCaptionsClean(&w);
    EXPECT_TRUE(groupItems(w).isEmpty());
    bool saved = false;
    {
        // The braces scope the driver to the one dialog that sbaddclassClick opens.
        ui::ScopedModalDriver d(groupDialog(QStringLiteral("默认分组"), &saved));
        w.sbaddclassClick();
    }
    ASSERT_TRUE(saved);
    // The first group gets id 1 and shows as "1 : 默认分组".
    EXPECT_EQ(groupItems(w), QStringList{"1 : 默认分组"});

    // The last group stays, also when it is empty; the refusal comes after the question.
    selectGroup(w, QStringLiteral("默认分组"));
    // The Yes is queued before the click, so the question is answered and the refusal that follows
    // is what the check sees.
    ui.answer(ui::Yes);
    w.sbdelclassClick();
    EXPECT_EQ(ui.texts(), (QStringList{"确实要删除短信联系人分组【默认分组】吗？",
                                       "必须至少有一个短信联系人分组，不能删除最后一个短信联系人分组！"}));

    {
        ui::ScopedModalDriver d(groupDialog(QStringLiteral("员工"), &saved));
        w.sbaddclassClick();
    }
    EXPECT_EQ(groupItems(w), (QStringList{"1 : 默认分组", "2 : 员工"}));
    // The same name again is refused; renaming a group to its own name is allowed.
    ui.clear();
    {
        ui::ScopedModalDriver d(groupDialog(QStringLiteral("员工"), &saved));
        w.sbaddclassClick();
    }
    // The handler overwrites saved on every run, so false here means the duplicate name was
    // refused.
    EXPECT_FALSE(saved);
    EXPECT_EQ(ui.lastText(), QStringLiteral("【分组名称】已经使用，请重新输入！"));
    selectGroup(w, QStringLiteral("员工"));
    QString shown;
    {
        // shown captures the name the edit dialog opens with, proving it loads the selected group.
        ui::ScopedModalDriver d(groupDialog(QStringLiteral("员工"), &saved, &shown));
        w.sbeditclassClick();
    }
    EXPECT_TRUE(saved);
    EXPECT_EQ(shown, QStringLiteral("员工"));

    // Contacts: O'Neil as typed, in the selected group; the same phone in another group is refused.
    selectGroup(w, QStringLiteral("员工"));
    {
        ui::ScopedModalDriver d(contactDialog(QStringLiteral("O'Neil"), QStringLiteral("13800000001"), &saved));
        w.sbNEWClick();
    }
    ASSERT_TRUE(saved);
    // Name and parent id joined in one value: "O'Neil|2" shows the apostrophe stored as typed and
    // the contact filed under group 2.
    EXPECT_EQ(value(QStringLiteral("select FName||'|'||FParentID from SMS_Linker where FPhone='13800000001'")),
              QStringLiteral("O'Neil|2"));
    EXPECT_EQ(shownIds(w).size(), 1);   // the group's contacts after the add
    selectGroup(w, QStringLiteral("默认分组"));
    ui.clear();
    {
        // The phone carries spaces around it; the refusal shows 13800000001, so the duplicate
        // check runs on the trimmed number and spans groups.
        ui::ScopedModalDriver d(contactDialog(QStringLiteral("李四"), QStringLiteral(" 13800000001 "), &saved));
        w.sbNEWClick();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ui.lastText(), QStringLiteral("【电话号码:13800000001】已经使用，请重新输入！"));

    // Editing a contact without changing its phone is allowed.
    selectGroup(w, QStringLiteral("员工"));
    // The contact's id comes from the table so the list can be positioned on it before the edit.
    ASSERT_TRUE(select(w, value(QStringLiteral("select FItemID from SMS_Linker where FPhone='13800000001'"))));
    {
        // A null phone keeps the stored number, so the duplicate check must not count the contact
        // itself.
        ui::ScopedModalDriver d(contactDialog(QStringLiteral("O'Neil Jr"), QString(), &saved));
        w.sbEDITClick();
    }
    EXPECT_TRUE(saved);

    // A group that holds a contact is not deleted (after the question).
    ui.clear();
    // Group "员工" is still selected from the edit above, and it now holds O'Neil.
    ui.answer(ui::Yes);
    w.sbdelclassClick();
    EXPECT_EQ(ui.lastText(), QStringLiteral("短信联系人分组【员工】下存在短信联系人名单，不能删除此短信联系人分组！"));
    EXPECT_EQ(groupItems(w).size(), 2);
    // Without a selected group the contact and group buttons ask for one.
    w.LBSMSCLASS->setCurrentRow(-1);
    w.LBSMSCLASS->clearSelection();
    w.sbNEWClick();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先选择一个短信联系人分组！"));

    // The search button lists every group's contacts matching the words; a ticked contact is deleted.
    w.edcs->setEditText(QStringLiteral("O'Neil"));
    w.sbsearch->click();
    ASSERT_EQ(shownIds(w).size(), 1);
    tick(w, QStringLiteral("FPhone"), {QStringLiteral("13800000001")});
    ui.answer(ui::Yes);
    w.sbDELETEClick();
    // Groups have FParentID 0 (see the inserts in the next test), so this counts contacts only.
    EXPECT_EQ(value(QStringLiteral("select count(*) from SMS_Linker where FParentID<>0")), QStringLiteral("0"));
}

TEST_F(SmsTest, AnOpeningThatWaitsListsTheGroupsAndThenEveryContact)
{
    exec({QStringLiteral("insert into SMS_Linker(FItemID,FParentID,FName) values(1,0,'默认分组')"),
          QStringLiteral("insert into SMS_Linker(FItemID,FParentID,FName,FPhone) values(2,1,'甲','13800000001')")});
    // Every call waits on its answer: the contacts' search must not be dropped while the groups wait.
    const int inlineMs = WaitingWriteInlineMs();
    SetWaitingWriteInlineMs(0);
    TfrmSMSLinker w;
    w.show();
    // Waits until no write is running and the one contact is listed.
    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w) && shownIds(w).size() == 1));
    SetWaitingWriteInlineMs(inlineMs);
    EXPECT_EQ(groupItems(w), QStringList{"1 : 默认分组"});
    EXPECT_EQ(shownIds(w), QStringList{"2"});
    // No message box at all; on failure the collected texts are printed.
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
}

TEST_F(SmsTest, ChosenContactsFillTheNumberBox)
{
    // One group with id 1 and four contacts under it.
    exec({QStringLiteral("insert into SMS_Linker(FItemID,FParentID,FName) values(1,0,'默认分组')"),
          QStringLiteral("insert into SMS_Linker(FItemID,FParentID,FName,FPhone) values(2,1,'甲','13800000001'),"
                         "(3,1,'乙','13800000002'),(4,1,'丙','13800000003'),(5,1,'丁','13800000004')")});
    TfrmSMSSend send;
    send.show();
    expectSmsCaptionsClean(&send);
    // Opens the address book from the send window, ticks the given phones and confirms with yes.
    auto pick = [&](const QStringList &phones) {
        ui::ScopedModalDriver d([&](QDialog *dlg) {
            auto *book = qobject_cast<TfrmSMSLinker *>(dlg);
            if (!book)
                return 0;
            // The book must list all four contacts on opening, before any group is chosen.
            EXPECT_EQ(shownIds(*book).size(), 4);   // every contact at opening
            tick(*book, QStringLiteral("FPhone"), phones);
            book->btnYES->click();
            return book->result();
        });
        send.btnTXLClick();
    };
    pick({QStringLiteral("13800000001"), QStringLiteral("13800000003"), QStringLiteral("13800000004")});
    // The picked numbers fill the box one a line, in record order.
    EXPECT_EQ(send.mSendNos->toPlainText(), QStringLiteral("13800000001\n13800000003\n13800000004"));
    pick({});
    // An empty pick clears the box, so each pick replaces the numbers rather than adding to them.
    EXPECT_EQ(send.mSendNos->toPlainText(), QString());
}

TEST_F(SmsTest, BulkSendRunsOffTheWindowThreadAndIsRecorded)
{
    TfrmSMSSend send;
    send.show();
    // A blank line and spaces around the second number test the cleanup before sending.
    send.mSendNos->setPlainText(QStringLiteral("13800000001\n\n 13800000002 "));
    send.mSendContent->setPlainText(QStringLiteral("到货通知"));
    // 8 = 4 characters of the signature 【茶行】 set in SetUp plus 4 of the text.
    EXPECT_EQ(send.lstringcount->text(), QStringLiteral("字数(含签名): 8"));

    // While the gateway holds its reply the button stays disabled and a second click sends nothing.
    gateway.holdReplies(true);
    send.btnSendXUMB->click();
    EXPECT_TRUE(send.sending());
    EXPECT_FALSE(send.btnSendXUMB->isEnabled());
    // The handler is called directly, past the disabled button, and must still send nothing more.
    send.btnSendXUMBClick();
    ASSERT_TRUE(TAVRIN_WAIT(gateway.requests().size() == 1));
    processEvents();   // the window keeps handling events meanwhile
    EXPECT_TRUE(send.sending());
    gateway.release();
    // Release lets the held reply through; the window clears sending() and enables the button
    // again.
    ASSERT_TRUE(TAVRIN_WAIT(!send.sending() && send.btnSendXUMB->isEnabled()));
    gateway.holdReplies(false);
    ASSERT_EQ(gateway.requests().size(), 1);
    const FormFields f = gateway.requests().first().fields;
    // The blank line is dropped, each number trimmed and the numbers joined with commas.
    EXPECT_EQ(formValue(f, QStringLiteral("mobile")), QStringLiteral("13800000001,13800000002"));
    // The gateway receives the text with the signature in front.
    EXPECT_EQ(formValue(f, QStringLiteral("content")), QStringLiteral("【茶行】到货通知"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("短信提交成功！"));
    DataSet row = rows(QStringLiteral("select * from SMS_SendDuanxin"));
    ASSERT_EQ(row.recordCount(), 1);
    row.first();
    // The history keeps the number box as typed, trimmed only at its two ends.
    EXPECT_EQ(row.text(QStringLiteral("FSendPhone")), QStringLiteral("13800000001\n\n 13800000002"));
    EXPECT_EQ(row.text(QStringLiteral("FSendContent")), QStringLiteral("【茶行】到货通知"));
    EXPECT_EQ(row.text(QStringLiteral("FSendResult")), QStringLiteral("短信提交成功"));
    EXPECT_EQ(row.text(QStringLiteral("FMEMO")), QStringLiteral("短信群发/发送"));

    // "Success" with another message is a failure, shown and recorded.
    gateway.setSendOutcome(QStringLiteral("Success"), QStringLiteral("余额不足"));
    send.btnSendXUMB->click();
    ASSERT_TRUE(TAVRIN_WAIT(!send.sending()));
    EXPECT_EQ(ui.lastText(), QStringLiteral("发送失败！失败原因：余额不足"));
    EXPECT_EQ(ui.last().icon, ui::Icon::Critical);
    EXPECT_EQ(value(QStringLiteral("select FSendResult from SMS_SendDuanxin order by FItemID desc limit 1")),
              QStringLiteral("发送失败：余额不足"));

    // Gateway down: the network text, nothing recorded.
    setConfig(QStringLiteral("SMSGATEWAY"), QStringLiteral("http://") + closedHostPort());
    send.btnSendXUMB->click();
    ASSERT_TRUE(TAVRIN_WAIT(!send.sending()));
    EXPECT_EQ(ui.lastText(), QStringLiteral("网络通讯失败，请检查资料是否正确，或请稍后再试！"));
    // Two rows: the success and the failure above; the network failure recorded none.
    EXPECT_EQ(sends(), 2);

    // Refusals before the gateway.
    send.mSendNos->setPlainText(QStringLiteral(" \n "));
    send.btnSendXUMB->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请输入短信接收号码！"));
    send.mSendNos->setPlainText(QStringLiteral("13800000001"));
    send.mSendContent->setPlainText(QStringLiteral("  "));
    send.btnSendXUMB->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请输入短信发送内容！"));
}

TEST_F(SmsTest, BalanceAsTheGatewayAnswers)
{
    TfrmSMSSend send;
    send.show();
    struct Case {
        const char *status, *message, *overage, *expected;
    };
    // The first case, status "Sucess" with overage 123, gives the balance of 123; the second,
    // "Success" with a message and no overage, gives the failure text with that message.
    const Case cases[] = {
        {"Sucess", "", "123", "您的短信余额：123条"},
        {"Success", "帐户不存在", "", "设置失败，请稍后再试！失败原因：帐户不存在"},
    };
    for (const Case &c : cases) {
        gateway.setBalanceOutcome(QString::fromUtf8(c.status), QString::fromUtf8(c.message), QString::fromUtf8(c.overage));
        send.btnBalanceXUMB->click();
        // The button comes back enabled once the query has finished, so the message is in place.
        ASSERT_TRUE(TAVRIN_WAIT(send.btnBalanceXUMB->isEnabled()));
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.expected));
    }
    // Without the right 180018: refused before the gateway.
    const int before = int(gateway.requests().size());
    // A non-administrator, user 77, is set for the rest of the test.
    gIfAdmin = QStringLiteral("0");
    gUserID = QStringLiteral("77");
    send.btnBalanceXUMB->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("您没有权限进行此操作！请咨询系统管理员。"));
    EXPECT_EQ(gateway.requests().size(), before);
}

TEST_F(SmsTest, SettingsAreTestedBeforeTheyAreStored)
{
    // Reads a stored parameter by name, quoting the name with SqlQuote.
    auto stored = [&](const char *key) {
        return value(QStringLiteral("select fparameter from pisysparameter where fname=") + SqlQuote(QString::fromUtf8(key)));
    };
    TfrmSMSSetting w;
    w.show();
    expectSmsCaptionsClean(&w);
    EXPECT_EQ(w.edpassword->echoMode(), QLineEdit::Password);
    // The account field opens with the stored value.
    EXPECT_EQ(w.edaccount->text(), QStringLiteral("acct"));

    // Signatures of 1 and 9 characters are refused before the gateway.
    for (const char *sig : {"茶", "【一二三四五六七】"}) {
        w.edqianming->setText(QString::fromUtf8(sig));
        w.btnYESXUMB->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("必须输入【短信签名内容】，且必须输入2-8个字！")) << sig;
    }
    // Neither refused signature reached the gateway.
    EXPECT_TRUE(gateway.requests().isEmpty());

    // A failed test (wrong password) stores nothing; the settings in force stay.
    w.edqianming->setText(QStringLiteral("茶行"));
    w.edpassword->setText(QStringLiteral("wrong"));
    w.btnYESXUMB->click();
    // testing() stays true while the check against the gateway is in flight.
    ASSERT_TRUE(TAVRIN_WAIT(!w.testing()));
    EXPECT_EQ(ui.lastText(), QStringLiteral("设置失败，请稍后再试！失败原因：用户名或密码不正确"));
    // After the failed test both the stored password and the values in gSysParas are still the old
    // ones.
    EXPECT_EQ(stored("短信平台密码"), QStringLiteral("secret"));
    EXPECT_EQ(gSysParas.SMS_PASSWORD(), QStringLiteral("secret"));
    EXPECT_EQ(gSysParas.SMS_QIANMING(), QStringLiteral("【茶行】"));

    // A passing test stores all four and logs it; signatures of 2 and 8 characters pass.
    const int logs = value(QStringLiteral("select count(*) from piOperation where FOperation='短信设置'")).toInt();
    // 【一二三四五六】 is 6 plus 2 brackets, 8 characters; 茶行 is 2: the two limits of the allowed range.
    for (const char *sig : {"【一二三四五六】", "茶行"}) {
        w.edpassword->setText(QStringLiteral("secret"));
        w.edqianming->setText(QString::fromUtf8(sig));
        w.btnYESXUMB->click();
        ASSERT_TRUE(TAVRIN_WAIT(!w.testing()));
        // The balance in the message, 1234, is the fake gateway's answer to the test query.
        EXPECT_EQ(ui.lastText(), QStringLiteral("设置成功。您可以正常发送短信了！短信余额：1234条"));
        EXPECT_EQ(stored("短信末尾签名"), QString::fromUtf8(sig));
    }
    EXPECT_EQ(stored("短信平台账号"), QStringLiteral("acct"));
    EXPECT_EQ(stored("短信平台密码"), QStringLiteral("secret"));
    EXPECT_EQ(stored("短信产品ID"), QStringLiteral("U1"));
    EXPECT_EQ(gSysParas.SMS_QIANMING(), QStringLiteral("茶行"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from piOperation where FOperation='短信设置' and FModule='短信群发' "
                                   "and FMemo='设置短信参数'"))
                  .toInt(),
              logs + 2);
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
}

TEST_F(SmsTest, HistoryListsDeletesAndSendsAgain)
{
    const QDate today = QDate::currentDate();
    // Qt numbers Monday 1 to Sunday 7, so on a Wednesday (3) this is addDays(-2): the Monday of
    // this week.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    // First day of the previous month; row 2 below uses addMonths(1).addDays(-1) on it, the last
    // day of that month.
    const QDate lastMonth(today.addMonths(-1).year(), today.addMonths(-1).month(), 1);
    auto day = [](const QDate &d) { return SqlQuote(d.toString(QStringLiteral("yyyy-MM-dd"))); };
    exec({QStringLiteral("insert into SMS_SendDuanxin(FItemID,FSendDate,FSendPhone,FSendContent,FSendResult,FMEMO) values"
                         "(1,") + day(lastMonth) + QStringLiteral(",'1','【茶行】a','短信提交成功','短信群发/发送'),"
                         "(2,") + day(lastMonth.addMonths(1).addDays(-1)) + QStringLiteral(",'2','【茶行】b','短信提交成功','短信群发/发送'),"
                         "(3,") + day(monday) + QStringLiteral(",'13800000001\n13800000002','【茶行】到货通知','发送失败：余额不足','短信群发/发送'),"
                         "(4,") + day(monday.addDays(6)) + QStringLiteral(",'4','【茶行】d','短信提交成功','短信群发/发送'),"
                         "(5,") + day(monday.addDays(1)) + QStringLiteral(",'5','【茶行】e','短信提交成功','短信群发/发送')")});
    QString hint;
    {
        const ::tavrin::test::FixtureCalls own;
        // Adds today's per-document record with bill number XS-0007; hint receives any message
        // text.
        ASSERT_TRUE(SMS_AddSendRecord(QStringLiteral("13900000009"), QStringLiteral("【茶行】单据"), QStringLiteral("短信提交成功"),
                                      QStringLiteral("XS-0007"), QStringLiteral("模板发送-单据"), hint));
    }
    const QString docId = value(QStringLiteral("select FItemID from SMS_SendDuanxin where FBillNo='XS-0007'"));

    TfrmSMS w;
    w.show();
    expectSmsCaptionsClean(&w);
    EXPECT_GE(w.minimumWidth(), 800);
    // This week, newest first (today's per-document send belongs to this week too).
    EXPECT_EQ(shownIds(w), (QStringList{docId, "5", "4", "3"}));
    w.DateMenuClick(TfrmListBase::DateItem::LastMonth);
    EXPECT_EQ(shownIds(w), (QStringList{"2", "1"}));
    // A word found only in a document number.
    w.DateMenuClick(TfrmListBase::DateItem::Year);
    w.edcs->setEditText(QStringLiteral("XS-0007"));
    w.sbsearch->click();
    EXPECT_EQ(shownIds(w), QStringList{docId});

    // Send again: the numbers one a line, the text without the signature; a log row.
    w.edcs->setEditText(QString());
    // Empty search and a range from the first of last month to this Sunday, so row 3 is listed
    // again.
    w.dtpfrom->setDate(lastMonth);
    w.dtpto->setDate(monday.addDays(6));
    w.sbsearch->click();
    ASSERT_TRUE(select(w, QStringLiteral("3")));
    QString numbers, text;
    {
        // Reads what the send window opens with and returns 0 without sending.
        ui::ScopedModalDriver d([&](QDialog *dlg) {
            auto *send = qobject_cast<TfrmSMSSend *>(dlg);
            if (!send)
                return 0;
            numbers = send->mSendNos->toPlainText();
            text = send->mSendContent->toPlainText();
            return 0;
        });
        w.nrepeatmessageClick();
    }
    EXPECT_EQ(numbers, QStringLiteral("13800000001\n13800000002"));
    // The stored text was 【茶行】到货通知; resending drops the signature.
    EXPECT_EQ(text, QStringLiteral("到货通知"));
    // The log row is written off the window thread, so the check polls for it.
    EXPECT_TRUE(TAVRIN_WAIT(
        value(QStringLiteral("select FModule||'|'||FOperation||'|'||FMemo from piOperation order by rowid desc limit 1"))
        == QStringLiteral("短信群发 短信群发|重新发送历史短信|进入功能")));

    // Three ticked rows go, exactly those.
    tick(w, QStringLiteral("FItemID"), {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5")});
    ui.answer(ui::Yes);
    w.ndeletemessageClick();
    // Ids 1, 3 and 5 are gone; 2, 4 and today's record remain.
    EXPECT_EQ(value(QStringLiteral("select group_concat(FItemID) from (select FItemID from SMS_SendDuanxin order by FItemID)")),
              QStringLiteral("2,4,") + docId);
    EXPECT_EQ(shownIds(w), (QStringList{docId, "4", "2"}));
    // With none ticked it only says so.
    ui.answer(ui::Yes);
    w.ndeletemessageClick();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请在列表中打勾选择！"));
}

TEST_F(SmsTest, WithoutAnAccountTheSendWindowOpensAndRefuses)
{
    // The account is cleared in memory for this test only.
    gSysParas.set(SysPara::SMS_ACCOUNT, QString());
    TfrmSMS w;
    w.show();
    bool opened = false;
    {
        ui::ScopedModalDriver d([&](QDialog *dlg) {
            auto *send = qobject_cast<TfrmSMSSend *>(dlg);
            opened = send != nullptr;
            if (send) {
                send->mSendNos->setPlainText(QStringLiteral("13800000001"));
                send->mSendContent->setPlainText(QStringLiteral("到货通知"));
                send->btnSendXUMB->click();
            }
            return 0;
        });
        w.spsendClick();
    }
    EXPECT_TRUE(opened);
    // The no-account text is shown exactly twice and no request reached the gateway.
    EXPECT_EQ(ui.texts(), QStringList(2, sms::kNoAccount));
    EXPECT_TRUE(gateway.requests().isEmpty());
    // The settings are for administrators; the help opens for everyone.
    gIfAdmin = QStringLiteral("0");
    gUserID = QStringLiteral("77");
    w.spsettingClick();
    EXPECT_EQ(ui.lastText(), QStringLiteral("您没有权限进行此操作！请咨询系统管理员。"));
    QString help;
    {
        ui::ScopedModalDriver d([&](QDialog *dlg) {
            if (auto *readme = qobject_cast<TfrmSMS_README *>(dlg))
                help = readme->mREADME->toPlainText();
            return 0;
        });
        w.spnoteClick();
    }
    EXPECT_TRUE(help.contains(QStringLiteral("2-8个字")));
}

TEST_F(SmsTest, StoredTextsSearchEditPickAndExport)
{
    TfrmSMSMuban w;
    w.show();
    expectSmsCaptionsClean(&w);
    // The stored-text list starts empty.
    EXPECT_EQ(w.list()->recordCount(), 0);
    // Drives the edit dialog opened by sbNEWClick: fills the text and confirms.
    auto addText = [&](const QString &text) {
        ui::ScopedModalDriver d([&](QDialog *dlg) {
            auto *edit = qobject_cast<TfrmSMSMubanEdit *>(dlg);
            if (!edit)
                return 0;
            edit->edcontent->setPlainText(text);
            edit->btnYES->click();
            return edit->result();
        });
        w.sbNEWClick();
    };
    addText(QStringLiteral("【茶行】O'Neil 您好，新茶到了"));
    addText(QStringLiteral("国庆放假通知"));
    EXPECT_EQ(w.list()->recordCount(), 2);
    // The two texts got ids 1 and 2.
    EXPECT_EQ(value(QStringLiteral("select group_concat(FItemID) from SMS_Muban")), QStringLiteral("1,2"));
    // An empty text is refused.
    ui.clear();
    // A whitespace-only text is refused.
    addText(QStringLiteral("   "));
    EXPECT_EQ(ui.lastText(), QStringLiteral("必须输入【短信内容】！"));

    // The apostrophe in the search word must not break the query; one text matches.
    w.edsearch->setText(QStringLiteral("O'Neil"));
    w.sbsearch->click();
    ASSERT_EQ(w.list()->recordCount(), 1);

    // The export reads back with its Chinese header; it writes a log row.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("texts.xlsx"));
    // The file name is queued as the answer to the save dialog the export opens.
    ui.answerFile(file);
    w.sbEXCELClick();
    QString sheet;
    const QList<QStringList> cells = readXlsx(file, &sheet);
    EXPECT_EQ(sheet, QStringLiteral("短信模板列表"));
    // A header row and one data row: the export holds the filtered list, not every stored text.
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[0].last(), QStringLiteral("短信内容"));
    EXPECT_EQ(cells[1].last(), QStringLiteral("【茶行】O'Neil 您好，新茶到了"));
    // The log row goes off the window thread.
    EXPECT_TRUE(TAVRIN_WAIT(value(QStringLiteral("select FModule||'|'||FOperation from piOperation order by rowid desc limit 1"))
                            == QStringLiteral("短信模板|导出短信模板")));
    // The export's controls are enabled again after it.
    EXPECT_TRUE(w.sbEXCEL->isEnabled() && w.advgrid->isEnabled());

    // Picking into the send window drops the signature.
    TfrmSMSSend send;
    send.show();
    {
        // The picker opened from the send window is searched for 新茶 and confirmed with yes.
        ui::ScopedModalDriver d([&](QDialog *dlg) {
            auto *texts = qobject_cast<TfrmSMSMuban *>(dlg);
            if (!texts)
                return 0;
            texts->edsearch->setText(QStringLiteral("新茶"));
            texts->sbsearch->click();
            texts->btnYES->click();
            return texts->result();
        });
        send.btnDXMBClick();
    }
    EXPECT_EQ(send.mSendContent->toPlainText(), QStringLiteral("O'Neil 您好，新茶到了"));

    // Delete asks, then removes the row.
    ui.answer(ui::Yes);
    w.sbDELETEClick();
    EXPECT_EQ(value(QStringLiteral("select count(*) from SMS_Muban")), QStringLiteral("1"));
}
