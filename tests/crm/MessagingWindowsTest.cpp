// The per-document SMS window, its template editor and the WeChat user picker, offscreen, against
// the data set and the local fake SMS gateway.
#include "MessagingFixture.h"

#include "common/SqlText.h"
#include "common/ui/uniSMS_DIY_CONTENT.h"
#include "common/ui/uniSMS_DIY_TEMPLATE.h"
#include "common/ui/uniWX_User_Select.h"
#include "platform/ui/ModalSeam.h"
#include "server/uniType.h"
#include "shell/CaptionCheck.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Fails the current test with the widget's object name and a description of every problem that
// checkCaptions reports. An empty list passes.
void expectCleanCaptions(QWidget *w)
{
    const auto problems = shell::checkCaptions(w);
    EXPECT_TRUE(problems.isEmpty()) << w->objectName().toStdString() << ":\n"
                                    << shell::describeProblems(problems).toStdString();
}

// Returns an empty string when the cell has no item, so a missing row shows up as a readable
// mismatch instead of a null dereference.
QString cell(QTableWidget *g, int row, int col)
{
    const QTableWidgetItem *it = g->item(row, col);
    return it ? it->text() : QString();
}

class SmsWindowTest : public MessagingTest {
protected:
    void SetUp() override
    {
        MessagingTest::SetUp();
        // If the gateway cannot start, this ASSERT ends SetUp before the window is built. TearDown
        // then finds window empty and skips the wait.
        ASSERT_TRUE(useSmsGateway(gateway));
        // This signature is put in front of every sent text, as in 【小店】您好.
        gSysParas.set(SysPara::SMS_QIANMING, QStringLiteral("【小店】"));
        insertDeliveryNote();
        window = std::make_unique<TfrmSMS_DIY_TEMPLATE>();
        window->l_INTERID = QStringLiteral("7");
        window->l_BILLNO = QStringLiteral("XS-0007");
        window->l_SMSNUMBER = QStringLiteral("13800000001,13800000002");
        window->l_CSID = QStringLiteral("5");
        window->show();
        // Clears the messages raised while opening the window, so each test sees only its own.
        ui.clear();
    }
    void TearDown() override
    {
        if (window) {
            // A send still in flight must end before the window and the data module are destroyed.
            EXPECT_TRUE(TAVRIN_WAIT(!window->sending()));
        }
        window.reset();
        MessagingTest::TearDown();
    }
    int logRows() { return value(QStringLiteral("select count(*) from SMS_SendDuanxin")).toInt(); }
    void sendAndWait()
    {
        window->sbPOS->click();
        // Waits both for the send to end and for the button to be enabled again, so the next click
        // is accepted.
        ASSERT_TRUE(TAVRIN_WAIT(!window->sending() && window->sbPOS->isEnabled()));
    }

    FakeSmsGateway gateway;
    std::unique_ptr<TfrmSMS_DIY_TEMPLATE> window;
};

// This is the default template after its markers are filled. It holds the customer name with its
// CR LF, XS-0007, the date, 1.5+2=3.5 pieces, 0.1+0.2 shown as 0.3, and arrears of 12.5.
const QString kFilled = QStringLiteral(
    "王\"五'店\r\n二部您好：您的发货单XS-0007已于2026-12-01发出，共3.5件，金额0.3元，目前欠款12.5元。");

} // namespace

TEST_F(SmsWindowTest, OpensWithTheDefaultTemplateFilledForTheDocument)
{
    expectCleanCaptions(window.get());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("短信发送管理"));
    // Column 1 holds the template id, as the FItemID comparison in another test shows.
    EXPECT_EQ(cell(window->advgrid, 0, 1), QStringLiteral("1"));   // the default comes first
    EXPECT_EQ(window->advgrid->rowCount(), 3);
    EXPECT_TRUE(window->advgrid->isColumnHidden(1) && window->advgrid->isColumnHidden(3)
                && window->advgrid->isColumnHidden(4));
    EXPECT_EQ(window->edSMSNUMBER->text(), QStringLiteral("13800000001,13800000002"));
    // The text box shows the text as a plain text edit keeps it (CR LF becomes a paragraph break).
    EXPECT_EQ(window->mRETURN->toPlainText(), QString(kFilled).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // A click on a template refills both boxes, replacing an edit of the numbers.
    window->edSMSNUMBER->setText(QStringLiteral("139"));
    // Row 0 is the default template, so clicking it restores the note's numbers and text over the
    // edit.
    window->advgridClick(0);
    EXPECT_EQ(window->edSMSNUMBER->text(), QStringLiteral("13800000001,13800000002"));
    EXPECT_TRUE(window->mRETURN->toPlainText().startsWith(QStringLiteral("王\"五'店")));
}

TEST_F(SmsWindowTest, SendOutcomesAreShownAndRecorded)
{
    // The surrounding spaces are trimmed before the signature is added, so the text goes out as
    // 【小店】您好.
    window->mRETURN->setPlainText(QStringLiteral("  您好  "));
    sendAndWait();
    EXPECT_EQ(ui.lastText(), QStringLiteral("短信提交成功！"));
    ASSERT_EQ(gateway.requests().size(), 1);
    EXPECT_EQ(formValue(gateway.requests()[0].fields, "content"), QStringLiteral("【小店】您好"));
    EXPECT_EQ(formValue(gateway.requests()[0].fields, "mobile"), QStringLiteral("13800000001,13800000002"));
    // The log keeps content, result, bill number and memo in one row, joined here with '|' for a
    // single comparison.
    EXPECT_EQ(value(QStringLiteral("select FSendContent||'|'||FSendResult||'|'||FBILLNO||'|'||FMEMO from SMS_SendDuanxin")),
              QStringLiteral("【小店】您好|短信提交成功|XS-0007|模板发送-单据"));

    // The gateway replies with a failure status and a reason. The window shows it as a critical
    // message, and the attempt is still logged, which brings the count to 2.
    gateway.setSendOutcome(QStringLiteral("Faild"), QStringLiteral("余额不足"));
    sendAndWait();
    EXPECT_EQ(ui.last().icon, ui::Icon::Critical);
    EXPECT_EQ(ui.lastText(), QStringLiteral("发送失败！失败原因：余额不足"));
    EXPECT_EQ(logRows(), 2);

    // With this port the request fails at the network level. No gateway reply arrives, so no log
    // row is written.
    setConfig(QStringLiteral("SMSGATEWAY"), QStringLiteral("http://") + closedHostPort());
    sendAndWait();
    EXPECT_EQ(ui.lastText(), QStringLiteral("网络通讯失败，请检查资料是否正确，或请稍后再试！"));
    EXPECT_EQ(logRows(), 2);   // not recorded
}

TEST_F(SmsWindowTest, MissingInputsStopTheSendBeforeTheGateway)
{
    struct Case {
        const char *name;
        QString account, numbers, text, message;
    };
    // Each case blanks one input. Numbers made of spaces and text made of only whitespace both
    // count as missing.
    const Case cases[] = {
        {"no account", "", "1", "x", "您还没有设置短信用户名或者密码！"},
        {"no numbers", "acct", "  ", "x", "请输入短信号码！"},
        {"no text", "acct", "1", " \n ", "请输入短信发送内容！"},
    };
    // The same window serves every case, so each case sets all three inputs again.
    for (const Case &c : cases) {
        gSysParas.set(SysPara::SMS_ACCOUNT, c.account);
        window->edSMSNUMBER->setText(c.numbers);
        window->mRETURN->setPlainText(c.text);
        ui.clear();
        window->sbPOS->click();
        // If sending() is false right after the click, the check ran before any request started.
        EXPECT_FALSE(window->sending()) << c.name;
        EXPECT_TRUE(ui.lastText().startsWith(c.message)) << c.name << ": " << ui.lastText().toStdString();
    }
    // None of the three cases reached the gateway.
    EXPECT_TRUE(gateway.requests().isEmpty());
}

TEST_F(SmsWindowTest, DefaultTemplateIsSetAndTheTextEdited)
{
    // This picks the third template. Its id from column 1 is compared after that row moves to the
    // top.
    window->advgrid->setCurrentCell(2, 2);
    const QString chosen = cell(window->advgrid, 2, 1);
    window->NSETDEFAULTClick();
    EXPECT_EQ(cell(window->advgrid, 0, 1), chosen);
    EXPECT_EQ(value(QStringLiteral("select group_concat(FItemID) from sms_diy_template where FDefault=1")), chosen);
    window->advgrid->setCurrentCell(0, 2);
    // Making the current default the default again must not create a second default row.
    window->NSETDEFAULTClick();   // already the default: still one default row
    EXPECT_EQ(value(QStringLiteral("select count(*) from sms_diy_template where FDefault=1")), QStringLiteral("1"));

    // The editor: lists the marker names of the kind, refuses a blank text, saves a quoted text.
    int opened = 0;
    // Drives each modal dialog opened while the driver lives. A dialog that is not the editor
    // fails the test and gets 0.
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *editor = qobject_cast<TfrmSMS_DIY_CONTENT *>(d);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return 0;
        ++opened;
        expectCleanCaptions(editor);
        EXPECT_FALSE(editor->mCONTENT->toPlainText().isEmpty());
        EXPECT_GT(editor->mFIELD->count(), 3);
        EXPECT_EQ(editor->mFIELD->item(0)->text(), QStringLiteral("单据编号"));
        editor->mCONTENT->setPlainText(QStringLiteral("   "));
        editor->sbsave->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("必须输入模板内容！"));
        // The blank text was refused, so the dialog has not been accepted.
        EXPECT_EQ(editor->result(), 0);
        // The outer spaces check trimming, and O'Neil plus the double quotes check quoting in the
        // stored SQL value.
        editor->mCONTENT->setPlainText(QStringLiteral(" 单据[#单据编号#]，O'Neil的\"单\" "));
        editor->sbsave->click();
        return editor->result();
    });
    window->advgrid->setCurrentCell(0, 2);
    window->NMODIFYCONTENTClick();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(value(QStringLiteral("select FCONTENT from sms_diy_template where FItemID=") + chosen),
              QStringLiteral("单据[#单据编号#]，O'Neil的\"单\""));
    // Column 5 shows the template text, so a match proves the grid was reloaded after the save.
    EXPECT_EQ(cell(window->advgrid, 0, 5), QStringLiteral("单据[#单据编号#]，O'Neil的\"单\""));   // list reloaded

    // No row chosen: the editor does not open.
    window->advgrid->setCurrentCell(-1, -1);
    window->NMODIFYCONTENTClick();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先在表格中选择一个模板！"));
    EXPECT_EQ(opened, 1);
}

TEST_F(MessagingTest, WeChatUserPickerFiltersAndChooses)
{
    // Row 1 has FValid null, row 3 has 0, and row 4's open id does not start with o-. This covers
    // validity and the open-id search.
    exec({QStringLiteral("insert into wx_user_list(FItemID,FName,FOpenID,FValid) values(1,'老板','o-boss',null),"
                         "(2,'王''五','o-wang',1),(3,'停用','o-off',0),(4,'仓库','x-store',1)")});
    TfrmWX_User_Select picker;
    picker.show();
    expectCleanCaptions(&picker);
    // "0" means no user has been chosen yet.
    EXPECT_EQ(picker.l_UserID, QStringLiteral("0"));
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < picker.advgrid_AllUser->rowCount(); ++r)
            out << cell(picker.advgrid_AllUser, r, 2);
        return out;
    };
    // User 3 has FValid 0 and is left out, while the null FValid of user 1 still shows. The
    // doubled quote in the insert comes back as 王'五.
    EXPECT_EQ(names(), (QStringList{"老板", "王'五", "仓库"}));
    // Column 0 holds the row's position from 1, not the user id: the third row belongs to user 4
    // and shows 3.
    EXPECT_EQ(cell(picker.advgrid_AllUser, 2, 0), QStringLiteral("3"));

    struct Case {
        const char *search;
        QStringList expected;
    };
    // Words separated by a space must all match, across name or open id: "o- 王" keeps only 王'五. A
    // single quote does not break the query, and "%" returns all three rows. A search with no
    // match leaves one empty row.
    const Case cases[] = {
        {"o-", {"老板", "王'五"}},
        {"o- 王", {"王'五"}},
        {"王'", {"王'五"}},
        {"%", {"老板", "王'五", "仓库"}},
        {"停用", {""}},   // only the empty placeholder row
        {"", {"老板", "王'五", "仓库"}},
    };
    for (const Case &c : cases) {
        picker.edcontent->setText(QString::fromUtf8(c.search));
        picker.sbsearch->click();
        EXPECT_EQ(names(), c.expected) << c.search;
    }

    picker.edcontent->setText(QStringLiteral("停用"));
    picker.sbsearch->click();
    // Double-clicking the empty placeholder row does not accept the dialog.
    picker.advgrid_AllUserDblClick(0);   // the placeholder row keeps the window open
    EXPECT_TRUE(picker.isVisible());

    picker.edcontent->setText(QStringLiteral("仓库"));
    picker.sbsearch->click();
    picker.advgrid_AllUserDblClick(0);
    // Accepting a real row stores that user's FItemID and closes the dialog with Accepted.
    EXPECT_EQ(picker.l_UserID, QStringLiteral("4"));
    EXPECT_EQ(picker.result(), int(QDialog::Accepted));

    // A fresh picker closed without a choice keeps l_UserID at "0".
    TfrmWX_User_Select closed;
    closed.show();
    closed.btnClose->click();
    EXPECT_EQ(closed.l_UserID, QStringLiteral("0"));
}
