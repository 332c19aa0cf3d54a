// The member, SMS and WeChat windows opened while the data server takes every call and never
// answers: the window keeps painting (a 20 ms timer keeps firing), shows that it waits, and one box
// says the server did not answer; once it answers again, the window opened anew shows its rows.
#include "MessagingFixture.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/WaitingWrite.h"
#include "crm/WxBackground.h"
#include "common/ui/uniSMS_DIY_CONTENT.h"
#include "common/ui/uniSMS_DIY_TEMPLATE.h"
#include "common/ui/uniWX_User_Select.h"
#include "crm/uniMemberDENGJI.h"
#include "crm/uniMemberDENGJIGL.h"
#include "crm/uniMemberDUIHUAN.h"
#include "crm/uniMemberJIFENRECORD.h"
#include "crm/uniMemberSetting.h"
#include "crm/uniSMSLinker.h"
#include "crm/uniSMSMuban.h"
#include "crm/uniSMSSetting.h"
#include "crm/uniWX_BINDINGSETTING.h"
#include "crm/uniWX_MANAGEMENT.h"
#include "crm/uniWX_PARAMETER.h"
#include "crm/uniWX_TEST.h"
#include "crm/uniWX_TemplateEdit.h"
#include "platform/TimerSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniType.h"
#include "support/OtherComputer.h"
#include "support/SilentServer.h"
#include "support/Wait.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>

#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace silentmessagingtest {

using SilentMessagingTest = WithSilentDataServer<MessagingTest>;

// Each case builds its window twice with the same factory. The first is opened against a silent
// server. The opening must not add a timed-out call, must start a waiting write, must keep its
// timer ticking and must end with exactly one box about the silence. The second is opened after
// the server answers again. It must show the seeded rows and no box.
TEST_F(SilentMessagingTest, OpeningsKeepTheWindowAnsweringAndReadAgainOnceTheServerAnswers)
{
    // A positive port shows that the fixture's silent server is listening before any window calls
    // it.
    ASSERT_GT(m_server->port(), 0);
    // Seeds a delivery note for the cases that read a document once the server answers.
    insertDeliveryNote();
    // Seeds one row for each table the shown checks read. Customer 10 points to level 1, so the
    // member-level case expects 'VIP' and a name ending in 张三. There is also one SMS text and one
    // valid WeChat user.
    exec({QStringLiteral("insert into piCSDENGJI(FItemID,FDJNAME,FDJZHEKOULV,FMEMO) values(1,'VIP','95','')"),
          QStringLiteral("insert into SMS_Muban(FItemID,FContent) values(1,'节日快乐')"),
          QStringLiteral("insert into picuslink(FItemID,FCSName,FCSType,FCSDENGJIID) values(10,'张三','客户',1)"),
          QStringLiteral("insert into wx_user_list(FItemID,FName,FOpenID,FValid) values(5,'店长','oid5',1)")});
    // True when any cell of row 0 holds text. A grid without row 0 gives null items, so it counts
    // as not shown rather than failing.
    const auto rowShown = [](const QTableWidget *grid) {
        bool shown = false;
        for (int col = 0; col < grid->columnCount(); ++col)
            shown = shown || (grid->item(0, col) && !grid->item(0, col)->text().isEmpty());
        return shown;
    };
    // The factory is called twice per case, so any input it sets on the window is set again for
    // the answering half.
    struct Case {
        const char *name;
        std::function<QDialog *()> make;
        std::function<bool(QDialog *)> shown;   // the rows read are shown
    } cases[] = {
        {"member levels", [] { return new TfrmMemberDENGJIGL; },
         [&](QDialog *d) { return rowShown(static_cast<TfrmMemberDENGJIGL *>(d)->advgrid); }},
        {"a member's level (the levels and the member in one call)",
         [] {
             auto *w = new TfrmMemberDENGJI;
             // Set before show, so the opening reads this member; 10 matches the picuslink row
             // seeded above.
             w->l_CSID = QStringLiteral("10");
             return w;
         },
         [](QDialog *d) {
             auto *w = static_cast<TfrmMemberDENGJI *>(d);
             // The level list and the member come from one opening call, so both halves are
             // checked together.
             return w->cbDENGJI->currentText() == QLatin1String("VIP")
                    && w->lCSNAME->text().endsWith(QStringLiteral("张三"));
         }},
        {"SMS texts", [] { return new TfrmSMSMuban; },
         [&](QDialog *d) { return rowShown(static_cast<TfrmSMSMuban *>(d)->advgrid); }},
        {"WeChat parameters", [] { return new TfrmWX_PARAMETER; },
         [&](QDialog *d) { return rowShown(static_cast<TfrmWX_PARAMETER *>(d)->billgrid); }},
        {"WeChat bindings", [] { return new TfrmWX_BINDINGSETTING_USER; },
         [](QDialog *d) { return static_cast<TfrmWX_BINDINGSETTING *>(d)->cbBillType->count() > 0; }},
        {"WeChat template editor", [] { return new TfrmWX_TemplateEdit; },
         [](QDialog *d) { return static_cast<TfrmWX_TemplateEdit *>(d)->cbBill->count() > 1; }},
        {"WeChat test send", [] { return new TfrmWX_TEST; },
         [](QDialog *d) {
             auto *w = static_cast<TfrmWX_TEST *>(d);
             // The template list and the default content must both be filled by the opening.
             return w->cbTemplate->count() > 0 && !w->mContent->toPlainText().isEmpty();
         }},
        {"WeChat user picker", [] { return new TfrmWX_User_Select; },
         [&](QDialog *d) { return rowShown(static_cast<TfrmWX_User_Select *>(d)->advgrid_AllUser); }},
        {"a document's SMS window (its templates and the default one filled, in one wait)",
         [] {
             auto *w = new TfrmSMS_DIY_TEMPLATE;
             // Document inputs are set before show, because the opening reads with them.
             w->l_INTERID = QStringLiteral("7");
             w->l_BILLNO = QStringLiteral("XS-0007");
             w->l_SMSNUMBER = QStringLiteral("13800000001");
             w->l_CSID = QStringLiteral("5");
             return w;
         },
         [&](QDialog *d) {
             auto *w = static_cast<TfrmSMS_DIY_TEMPLATE *>(d);
             // Both the template grid and the default text, which must carry the bill number set
             // above, are filled in the one wait.
             return rowShown(w->advgrid) && w->mRETURN->toPlainText().contains(QStringLiteral("XS-0007"));
         }},
        {"a document SMS template's text", [] {
             auto *w = new TfrmSMS_DIY_CONTENT;
             // Item 1 names the template whose text and field list the opening reads.
             w->l_ITEMID = QStringLiteral("1");
             return w;
         },
         [](QDialog *d) {
             auto *w = static_cast<TfrmSMS_DIY_CONTENT *>(d);
             // Both the template text and its field list must be filled.
             return !w->mCONTENT->toPlainText().isEmpty() && w->mFIELD->count() > 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes are cleared per case, so the counts below hold only this case's boxes.
        ui.clear();
        // From here the server takes every call and never answers.
        m_server->silent();
        // A snapshot of timed-out calls. If showing the window added one, the window thread would
        // have waited on a call until its time-out.
        const int openedTimedOut = callsTimedOut();
        std::unique_ptr<QDialog> w(c.make());
        w->show();
        EXPECT_EQ(callsTimedOut(), openedTimedOut) << "the opening waited for the server";
        // The write must already be running once show returns, so the read was handed off rather
        // than done before show returned.
        ASSERT_TRUE(WaitingWriteRunning(w.get()));
        // Waits for either the note or the end of the wait, so the next check can tell a shown
        // note from a wait that ended without one.
        ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteNote(w.get()) || !WaitingWriteRunning(w.get())));
        EXPECT_NE(WaitingWriteNote(w.get()), nullptr);
        // Lets the window handle one round of events before the pulse starts counting.
        processEvents(1);
        // The pulse counts the window's timer ticks and any call that waited out its time-out
        // while it lives.
        Pulse pulse(w.get());
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get())));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        // Ten ticks of the 20 ms timer mean the window thread handled events for at least about
        // 200 ms of the wait.
        EXPECT_GE(pulse.ticks(), 10);
        const QString said = ui.texts().join(QStringLiteral(" / "));
        // One box only, and the next check says it is the silent-server box, so no second box came
        // from half-read data.
        EXPECT_EQ(ui.count(), 1) << said.toStdString();
        EXPECT_EQ(SilentServerBoxes(ui.texts()), 1) << said.toStdString();
        // The silent window is destroyed before the server speaks again, so the answering half
        // starts from a window built anew.
        w.reset();

        m_server->speaking();
        ui.clear();
        std::unique_ptr<QDialog> again(c.make());
        again->show();
        // With the server answering, the opening must end and leave no box.
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(again.get())));
        EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
        EXPECT_TRUE(c.shown(again.get())) << "no rows read";
    }
    // WeChat background work started by any case must drain to zero before the test ends.
    EXPECT_TRUE(TAVRIN_WAIT(wx::backgroundWorks() == 0));
}

// Each case opens with the server answering and checks the starting state. It presses once while
// the server is silent: one silence or unknown-outcome box, plus the case's other boxes unless it
// reads first, and nothing stored. It then presses again while the server answers and waits for
// the after state.
TEST_F(SilentMessagingTest, SavesKeepTheWindowAnsweringAndStoreOnceTheServerAnswers)
{
    // The fake gateway is installed so that steps which reach the gateway stay inside the test.
    FakeSmsGateway gateway;
    ASSERT_TRUE(useSmsGateway(gateway));
    // The session switch starts at 0, so the switch case's first state is "0|0|0".
    gSysParas.WX_SWITCH = QStringLiteral("0");
    // Seeds SMS text 7 for the delete case, level 1 for the level case and WeChat user 5 for the
    // user delete.
    exec({QStringLiteral("insert into SMS_Muban(FItemID,FContent) values(7,'节日快乐')"),
          QStringLiteral("insert into piCSDENGJI(FItemID,FDJNAME,FDJZHEKOULV,FMEMO) values(1,'VIP','95','')"),
          QStringLiteral("insert into wx_user_list(FItemID,FName,FOpenID,FValid) values(5,'店长','oid5',1)")});
    const auto count = [this](const char *where) {
        return value(QStringLiteral("select count(*) from ") + QString::fromUtf8(where));
    };
    const auto param = [this](const char *name) {
        return value(QStringLiteral("select fparameter from pisysparameter where fname='") + QString::fromUtf8(name)
                     + QLatin1Char('\''));
    };
    const auto logs = [this](const char *operation) {
        return value(QStringLiteral("select count(*) from piOperation where FOperation='") + QString::fromUtf8(operation)
                     + QLatin1Char('\''));
    };
    struct Case {
        const char *name;
        std::function<QDialog *()> make;
        std::function<void(QDialog *)> press;
        // Joins the stored value and the window or session values with '|', so one string
        // comparison covers them all.
        std::function<QString(QDialog *)> state;   // what is stored and what the window and session show
        QString before, after;
        int otherBoxes;   // shown before the save starts
        bool readsFirst = false;   // the step reads before it asks: a silent read stops it before its boxes
    } cases[] = {
        {"WeChat switch", [] { return new TfrmWX_MANAGEMENT; },
         [](QDialog *d) { static_cast<TfrmWX_MANAGEMENT *>(d)->CBWXSWITCH->click(); },
         [&](QDialog *d) {
             // Stored parameter, session value and box state. Clicking the switch takes "0|0|0" to
             // "1|1|1".
             return param("微信总开关") + QLatin1Char('|') + gSysParas.WX_SWITCH.get() + QLatin1Char('|')
                    + QString::number(static_cast<TfrmWX_MANAGEMENT *>(d)->CBWXSWITCH->isChecked());
         },
         QStringLiteral("0|0|0"), QStringLiteral("1|1|1"), 0},
        {"WeChat notice setting", [] { return new TfrmWX_PARAMETER; },
         [](QDialog *d) {
             auto *w = static_cast<TfrmWX_PARAMETER *>(d);
             // Finds the row whose second column is 103 and selects it, because the state reads
             // FWX_CONTROL of type 103.
             for (int r = 0; r < w->billgrid->rowCount(); ++r)
                 if (w->billgrid->item(r, 1) && w->billgrid->item(r, 1)->text() == QLatin1String("103"))
                     w->billgrid->selectRow(r);
             w->NAUDITPOST->trigger();
         },
         [&](QDialog *) { return value(QStringLiteral("select FWX_CONTROL from cqStockBillType where FTypeID=103")); },
         QString(), QStringLiteral("审核时发送微信通知"), 0},
        {"WeChat customer id", [] { return new TfrmWX_PARAMETER; },
         [](QDialog *d) {
             auto *w = static_cast<TfrmWX_PARAMETER *>(d);
             w->edCUSTOMERID->setText(QStringLiteral("123"));
             w->btnYES->click();
         },
         [&](QDialog *d) {
             // Stored id, number of 更改参数 log rows and dialog result. A stored save turns
             // "999999|0|0" into "123|1|1", because result 1 is Accepted.
             return param("CUSTOMERID") + QLatin1Char('|') + logs("更改参数") + QLatin1Char('|') + QString::number(d->result());
         },
         QStringLiteral("999999|0|0"), QStringLiteral("123|1|1"), 0},
        {"SMS settings", [] { return new TfrmSMSSetting; },
         [](QDialog *d) {
             auto *w = static_cast<TfrmSMSSetting *>(d);
             w->edqianming->setText(QStringLiteral("茶行"));
             w->btnYESXUMB->click();
         },
         [&](QDialog *d) {
             // Signature, 短信设置 log count and dialog result. This case expects one box even when
             // the save succeeds.
             return param("短信末尾签名") + QLatin1Char('|') + logs("短信设置") + QLatin1Char('|') + QString::number(d->result());
         },
         QStringLiteral("|0|0"), QStringLiteral("茶行|1|1"), 1},
        {"member settings", [] { return new TfrmMemberSetting; },
         [](QDialog *d) {
             auto *w = static_cast<TfrmMemberSetting *>(d);
             w->edHOWMUCHJIFEN->setText(QStringLiteral("7"));
             w->sbSave->click();
         },
         [&](QDialog *d) { return param("积分多少元可积一分") + QLatin1Char('|') + QString::number(d->result()); },
         QStringLiteral("10|0"), QStringLiteral("7|1"), 0},
        {"member level save", [] { return new TfrmMemberDENGJIGL; },
         [](QDialog *d) {
             auto *w = static_cast<TfrmMemberDENGJIGL *>(d);
             w->sbADD->click();
             w->edDJNAME->setText(QStringLiteral("银卡"));
             // A new level is added and saved, so one 银卡 row is expected afterwards.
             w->sbsave->click();
         },
         [&](QDialog *) { return count("piCSDENGJI where FDJNAME='银卡'"); }, QStringLiteral("0"), QStringLiteral("1"), 0},
        {"SMS template delete", [] { return new TfrmSMSMuban; },
         [&](QDialog *d) {
             auto *w = static_cast<TfrmSMSMuban *>(d);
             w->advgrid->selectRow(0);
             // The Yes answer is queued before the click, because the delete asks for confirmation
             // first; that box is the case's one other box.
             ui.answer(ui::Yes);
             w->sbDELETE->click();
         },
         [&](QDialog *) { return count("SMS_Muban where FItemID=7"); }, QStringLiteral("1"), QStringLiteral("0"), 1},
        {"WeChat user delete (right, binding count, delete)", [] { return new TfrmWX_MANAGEMENT; },
         [&](QDialog *d) {
             auto *w = static_cast<TfrmWX_MANAGEMENT *>(d);
             w->advgrid_User->selectRow(0);
             // As with the template delete, Yes is queued for the confirmation.
             ui.answer(ui::Yes);
             // readsFirst is set, so a silent read stops this delete before its confirmation box.
             w->ndelUserClick();
         },
         [&](QDialog *) { return count("wx_user_list where FItemID=5"); }, QStringLiteral("1"), QStringLiteral("0"), 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> w(c.make());
        w->show();
        // The opening must finish before the starting state is read.
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get())));
        ASSERT_EQ(c.state(w.get()).toStdString(), c.before.toStdString());

        ui.clear();
        m_server->silent();
        c.press(w.get());
        // Waits until the press has handed its call off before the pulse is attached.
        ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteRunning(w.get())));
        Pulse pulse(w.get());
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get())));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        const QString said = ui.texts().join(QStringLiteral(" / "));
        // For the template delete this is 1 + 1 = 2 (confirmation and silence). For the WeChat
        // user delete, which reads first, it is 1.
        EXPECT_EQ(ui.count(), 1 + (c.readsFirst ? 0 : c.otherBoxes)) << said.toStdString();
        // A read the server never answered says so; a write it took, that its outcome is unknown
        // (the next press sends it again under its key).
        const QStringList texts = ui.texts();
        // Counts the boxes that say a write's outcome could not be confirmed.
        const auto unknown = std::count_if(texts.begin(), texts.end(),
                                           [](const QString &t) { return t.startsWith(QStringLiteral("网络中断，无法确认")); });
        // Exactly one box reports the failure, whether as a silent read or as an unknown write.
        EXPECT_EQ(SilentServerBoxes(texts) + unknown, 1) << said.toStdString();
        m_server->speaking();
        // With the server answering again, the state must still equal the starting one.
        EXPECT_EQ(c.state(w.get()).toStdString(), c.before.toStdString()) << "a save the server never answered counts as stored";

        ui.clear();
        c.press(w.get());
        // The second press must both end its write and reach the after state; the wait polls until
        // both hold.
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get()) && c.state(w.get()) == c.after));
        // On success only the case's own boxes remain, for example the confirmation of a delete.
        EXPECT_EQ(ui.count(), c.otherBoxes) << ui.texts().join(" / ").toStdString();
    }
    // No WeChat background work may outlive the saves.
    EXPECT_TRUE(TAVRIN_WAIT(wx::backgroundWorks() == 0));
}

// The settings windows write only what they read and the user changed: one whose opening read
// failed says why in itself, keeps its save shut and writes nothing even when pressed; one opened
// after another computer changed a setting shows the stored value, and its save untouched leaves
// every stored value as it is.
TEST_F(SilentMessagingTest, SettingsWindowsWriteOnlyWhatTheyReadAndTheUserChanged)
{
    FakeSmsGateway gateway;
    ASSERT_TRUE(useSmsGateway(gateway));
    // One string of every parameter, ordered by name, and every template text. Equal strings
    // before and after show that nothing was written.
    const QString allStored = QStringLiteral(
        "select (select group_concat(fname||'='||coalesce(fparameter,''),'|') from "
        "(select fname,fparameter from pisysparameter order by fname)) || '#' || "
        "(select group_concat(FItemID||'='||coalesce(FCONTENT,''),'|') from sms_diy_template)");
    // Builds an update of one parameter with both values quoted by SqlQuote.
    const auto parameter = [](const char *key, const char *value) {
        return QStringLiteral("update pisysparameter set fparameter=") + SqlQuote(QString::fromUtf8(value))
               + QStringLiteral(" where fname=") + SqlQuote(QString::fromUtf8(key));
    };
    struct Case {
        const char *name;
        std::function<QDialog *()> make;
        std::function<QWidget *(QDialog *)> save;   // its save button
        std::function<void(QDialog *)> press;       // the button's slot, called also when shut
        QString change;                             // another computer's change after this login
        QString theirs;                             // what the window then shows
        std::function<QString(QDialog *)> shown;
    } cases[] = {
        {"SMS settings", [] { return new TfrmSMSSetting; },
         [](QDialog *d) { return static_cast<TfrmSMSSetting *>(d)->btnYESXUMB; },
         [](QDialog *d) { static_cast<TfrmSMSSetting *>(d)->btnYESXUMBClick(); }, parameter("短信末尾签名", "【别家】"),
         QStringLiteral("【别家】"), [](QDialog *d) { return static_cast<TfrmSMSSetting *>(d)->edqianming->text(); }},
        {"WeChat customer id", [] { return new TfrmWX_PARAMETER; },
         [](QDialog *d) { return static_cast<TfrmWX_PARAMETER *>(d)->btnYES; },
         [](QDialog *d) { static_cast<TfrmWX_PARAMETER *>(d)->btnYESClick(); }, parameter("CUSTOMERID", "424242"),
         QStringLiteral("424242"), [](QDialog *d) { return static_cast<TfrmWX_PARAMETER *>(d)->edCUSTOMERID->text(); }},
        {"points settings", [] { return new TfrmMemberSetting; },
         [](QDialog *d) { return static_cast<TfrmMemberSetting *>(d)->sbSave; },
         [](QDialog *d) { static_cast<TfrmMemberSetting *>(d)->sbSaveClick(); }, parameter("积分多少元可积一分", "8"),
         QStringLiteral("8"), [](QDialog *d) { return static_cast<TfrmMemberSetting *>(d)->edHOWMUCHJIFEN->text(); }},
        {"a document SMS template's text",
         [] {
             auto *w = new TfrmSMS_DIY_CONTENT;
             w->l_ITEMID = QStringLiteral("1");
             return w;
         },
         [](QDialog *d) { return static_cast<TfrmSMS_DIY_CONTENT *>(d)->sbsave; },
         [](QDialog *d) { static_cast<TfrmSMS_DIY_CONTENT *>(d)->sbsaveClick(); },
         QStringLiteral("update sms_diy_template set FCONTENT='别处改的[#客户名称#]' where FItemID=1"),
         QStringLiteral("别处改的[#客户名称#]"),
         [](QDialog *d) { return static_cast<TfrmSMS_DIY_CONTENT *>(d)->mCONTENT->toPlainText(); }},
    };
    // The other computer logs into the same data set, so its change comes after this session's
    // login.
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), superUser(), passwordHex()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {   // the opening read failed
            // Stored values before the failed opening, to prove afterwards that nothing changed.
            const QString before = value(allStored);
            ui.clear();
            m_server->silent();
            std::unique_ptr<QDialog> w(c.make());
            w->show();
            {
                // The pulse lives only in this block, so it stops counting before the server
                // answers again.
                const Pulse pulse(w.get());
                // Both the end of the write and a shown box are required, because the box may come
                // after the write ends.
                ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get()) && ui.count() > 0));
                EXPECT_EQ(pulse.callsWaitedOut(), 0);
            }
            m_server->speaking();
            EXPECT_EQ(SilentServerBoxes(ui.texts()), 1) << ui.texts().join(" / ").toStdString();
            // The window must carry a visible label named lbReadFailure that gives the reason in
            // the window itself.
            const auto *reason = w->findChild<QLabel *>(QStringLiteral("lbReadFailure"));
            ASSERT_TRUE(reason);
            EXPECT_TRUE(reason->isVisibleTo(w.get()));
            EXPECT_TRUE(reason->text().contains(QStringLiteral("数据服务器没有应答"))) << reason->text().toStdString();
            EXPECT_FALSE(c.save(w.get())->isEnabled());
            ui.clear();
            // Calls the slot directly, past the disabled button. It must start no write, show no
            // box, not accept and store nothing.
            c.press(w.get());
            processEvents();
            EXPECT_FALSE(WaitingWriteRunning(w.get()));
            EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
            EXPECT_NE(w->result(), int(QDialog::Accepted));
            EXPECT_EQ(value(allStored), before);
        }
        // Another computer changes the setting after this login.
        ASSERT_TRUE(other.run(c.change)) << c.change.toStdString();
        // Stored values after the other computer's change, which the untouched save must leave
        // exactly as they are.
        const QString theirs = value(allStored);
        std::unique_ptr<QDialog> w(c.make());
        w->show();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get())));
        // The window must show the other computer's value rather than one held from this login.
        EXPECT_EQ(c.shown(w.get()), c.theirs);
        EXPECT_TRUE(c.save(w.get())->isEnabled());
        ui.clear();
        c.press(w.get());
        // Waits for the save to finish and accept the dialog; the boxes are printed if it does
        // not.
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get()) && w->result() == QDialog::Accepted))
            << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(value(allStored), theirs);
    }
    // The silent opening of the SMS settings fails its read, so only the answering opening makes a
    // gateway request.
    EXPECT_EQ(gateway.requests().size(), 1) << "only the SMS settings opened with their read test the gateway";
}

// The list steps of the address book and the points windows: the contact search of a group, the
// points history as the redemption window opens (the member's head and history in the opening's
// one call) and again after a delete, and the points records' search after a delete. With the
// server silent the window keeps painting, nothing half-read shows, and one box says the server
// did not answer, naming the window; once it answers, the same step shows its rows.
TEST_F(SilentMessagingTest, ListStepsOfTheAddressBookAndThePointsWindowsKeepTheWindowAnswering)
{
    // Seeds group 1 with contact 2, and member 10 with 26 points and one points row 7. The shown
    // checks expect ids 2 and 7 and the label "当前积分: 26".
    ASSERT_GT(m_server->port(), 0);
    exec({QStringLiteral("insert into SMS_Linker(FItemID,FParentID,FName) values(1,0,'默认分组')"),
          QStringLiteral("insert into SMS_Linker(FItemID,FParentID,FName,FPhone) values(2,1,'甲','13800000001')"),
          QStringLiteral("insert into piCSDENGJI(FItemID,FDJNAME,FDJZHEKOULV,FMEMO) values(1,'VIP','95','')"),
          QStringLiteral("insert into picuslink(FItemID,FCSNumber,FCSName,FCSType,FHide,FIndex,FCSJIFEN,FCSDENGJIID) "
                         "values(10,'1.01.0001','张三','客户',0,1,26,1)"),
          QStringLiteral("insert into piCSJIFEN(FInterID,FCSID,FJIFEN,FFAHUOID,FSTYLE,FOPERATOR,FMEMO) "
                         "values(7,10,26,0,'调整增加积分','老板','')")});
    // Lists the named field of every record, but only while the first grid's view reports running.
    // Otherwise the list is empty, so a stopped view never matches.
    const auto ids = [](TfrmListBase *w, const char *field) {
        QStringList out;
        if (w->GRDV(0)->Running())
            for (int i = 0; i < w->GR(0)->RecordCount(); ++i)
                out << DataSet::valueToText(w->GR(0)->RecordValue(i, w->GR(0)->FieldIndex(QString::fromLatin1(field))));
        return out;
    };
    const auto redemption = [] {
        auto *w = new TfrmMemberDUIHUAN;
        w->l_CSID = QStringLiteral("10");
        return w;
    };
    const auto records = [] {
        auto *w = new TfrmMemberJIFENRECORD;
        w->l_CSNAME = QStringLiteral("张三");
        return w;
    };
    struct Case {
        const char *name;
        std::function<TfrmListBase *()> open;   // opened while the server answers (none: the step opens it)
        std::function<TfrmListBase *(TfrmListBase *)> step;
        std::function<bool(TfrmListBase *)> shown;   // the step's rows are on show
    } cases[] = {
        {"contact search of a group", [] { return new TfrmSMSLinker; },
         [](TfrmListBase *w) {
             auto *book = static_cast<TfrmSMSLinker *>(w);
             // Selects the first group and calls its click slot directly, which starts the contact
             // search as the step.
             book->LBSMSCLASS->setCurrentRow(0);
             book->LBSMSCLASSClick();
             return w;
         },
         [&](TfrmListBase *w) { return ids(w, "FItemID") == QStringList{"2"}; }},
        {"points history as the redemption window opens", {},
         [&](TfrmListBase *) -> TfrmListBase * {
             // This case has no open, so the step builds and shows the window: the opening itself
             // is the step under silence.
             TfrmListBase *w = redemption();
             w->show();
             return w;
         },
         [&](TfrmListBase *w) {
             // The history and the member's points label come from the opening's one call, so both
             // must show.
             return ids(w, "FInterID") == QStringList{"7"}
                    && static_cast<TfrmMemberDUIHUAN *>(w)->lJIFEN->text() == QStringLiteral("当前积分: 26");
         }},
        {"points history again", redemption,
         [](TfrmListBase *w) {
             // Runs the history read again on a window that already opened with the server
             // answering.
             static_cast<TfrmMemberDUIHUAN *>(w)->ShowHistory();
             return w;
         },
         [&](TfrmListBase *w) { return ids(w, "FInterID") == QStringList{"7"}; }},
        {"points records again", records,
         [](TfrmListBase *w) {
             // Runs the records search again on an already opened window.
             static_cast<TfrmMemberJIFENRECORD *>(w)->ShowRecords();
             return w;
         },
         [&](TfrmListBase *w) { return ids(w, "FInterID") == QStringList{"7"}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server answers for the opening of the cases that open first.
        m_server->speaking();
        // Null for the case whose step opens the window itself.
        std::unique_ptr<TfrmListBase> opened(c.open ? c.open() : nullptr);
        if (opened) {
            opened->show();
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(opened.get())));
        }
        m_server->silent();
        ui.clear();
        const int pressedTimedOut = callsTimedOut();
        // Owns the window only when the step built it; otherwise the window stays owned by opened.
        std::unique_ptr<TfrmListBase> own;
        TfrmListBase *w = c.step(opened.get());
        if (!opened)
            own.reset(w);
        // The step must return without any call waiting out its time-out on the window thread.
        EXPECT_EQ(callsTimedOut(), pressedTimedOut) << "the step waited for the server";
        ASSERT_TRUE(WaitingWriteRunning(w)) << "the window thread waited for the call";
        // One round of events before the pulse starts counting.
        processEvents(1);
        Pulse pulse(w);
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10);
        const QString said = ui.texts().join(QStringLiteral(" / "));
        EXPECT_EQ(ui.count(), 1) << said.toStdString();
        EXPECT_EQ(SilentServerBoxes(ui.texts()), 1) << said.toStdString();
        // The box caption ends with " - " and the window title, so it names the window.
        EXPECT_TRUE(ui.messages().value(0).caption.endsWith(QStringLiteral(" - ") + w->windowTitle()))
            << ui.messages().value(0).caption.toStdString();
        // The view must not be left running on rows read only in part.
        EXPECT_FALSE(w->GRDV(0)->Running()) << "rows shown half-read";
        // A failed opening leaves the points label at its bare prefix, with no number.
        if (auto *r = qobject_cast<TfrmMemberDUIHUAN *>(w); r && !opened)
            EXPECT_EQ(r->lJIFEN->text(), QStringLiteral("当前积分: "));

        m_server->speaking();
        ui.clear();
        // A failed opening is retried by building the window anew; an opened window repeats its
        // step instead.
        if (!opened) {   // an opening that failed: the window opened anew
            own.reset();
            own.reset(c.step(nullptr));
            w = own.get();
        } else {
            c.step(w);
        }
        // Waits until the step's write ends and its rows are on show, with no box left behind.
        EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w) && c.shown(w)));
        EXPECT_EQ(ui.count(), 0) << ui.texts().join(" / ").toStdString();
    }
}

} // namespace silentmessagingtest
