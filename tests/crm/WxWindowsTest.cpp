// The WeChat notice windows (management, users and templates, bindings, parameters, test send,
// send log) offscreen, against the data set, a local fake of the WeChat API and a local fake of
// this system's WeChat server; and their statement builder without a window.
#include "MessagingFixture.h"

#include "common/SqlText.h"
#include "common/uniWXNotice.h"
#include "crm/WxBackground.h"
#include "crm/RegisterCrmWindows.h"
#include "crm/WxSql.h"
#include "common/ui/WindowRegistry.h"
#include "crm/uniWX_BINDINGSETTING.h"
#include "crm/uniWX_MANAGEMENT.h"
#include "crm/uniWX_MERVA_QRCODE.h"
#include "crm/uniWX_PARAMETER.h"
#include "crm/uniWX_PostRecord.h"
#include "crm/uniWX_README.h"
#include "crm/uniWX_TEST.h"
#include "crm/uniWX_TemplateEdit.h"
#include "crm/uniWX_UserEdit.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "shell/CaptionCheck.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

// ---- The statement builder ----------------------------------------------------------------------

TEST(WxSqlTest, DataSourceMustBeAPlainName)
{
    // Every accepted name is letters, digits and underscores with no digit first. The refused ones
    // cover empty text, a statement tail after a semicolon, a space, a leading digit, a schema
    // prefix, non-ASCII letters and a subquery.
    for (const char *ok : {"v_StockBill", "V_ORDERBILL", "_t1", "wx_user_list"})
        EXPECT_TRUE(wxsql::IsPlainTableName(QString::fromUtf8(ok))) << ok;
    for (const char *bad : {"", "v_StockBill;drop table x", "v StockBill", "1abc", "main.cq_user", "v_发货", "(select 1)"})
        EXPECT_FALSE(wxsql::IsPlainTableName(QString::fromUtf8(bad))) << bad;
}

TEST(WxSqlTest, CustomerIdIsANonZeroInteger)
{
    // Surrounding blanks are allowed, as " 880001 " passes, and so is a minus sign. 2147483647 is
    // the largest 32-bit int, so it sits on the upper edge.
    for (const char *ok : {"123", " 880001 ", "-5", "2147483647"})
        EXPECT_TRUE(wxsql::IsCustomerId(QString::fromUtf8(ok))) << ok;
    // Both "0" and "-0" are zero and refused. "99999999999" does not fit a 32-bit int, "1.5" is
    // not whole, and blank-only text counts as empty.
    for (const char *bad : {"0", "abc", "", "  ", "12a", "1.5", "99999999999", "-0"})
        EXPECT_FALSE(wxsql::IsCustomerId(QString::fromUtf8(bad))) << bad;
}

TEST(WxSqlTest, TestMessageValuesCannotBreakTheJson)
{
    // The content has four markers: OPENID, TEMPLATEID and URL are filled from the arguments, and
    // the document-field marker has nothing to fill it.
    const QString content = QStringLiteral(
        R"({"touser":"[#OPENID#]","template_id":"[#TEMPLATEID#]","url":"[#URL#]","data":{"k":{"value":"[#单据编号#]"}}})");
    // Each value carries something that breaks raw JSON: a quote and a backslash, a newline, and
    // quotes inside a URL. They must be escaped as string content for the result to parse and read
    // back unchanged.
    const QString text = wxsql::FillTestMessage(content, QStringLiteral("o\"1\\"), QStringLiteral("T\nPL"),
                                                QStringLiteral("http://x/?a=1&b=\"2\""));
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8(), &error).object();
    // Parsing is checked first, since a broken text would make every later field read empty and
    // the failures misleading.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    EXPECT_EQ(o.value("touser").toString(), QStringLiteral("o\"1\\"));
    EXPECT_EQ(o.value("template_id").toString(), QStringLiteral("T\nPL"));
    EXPECT_EQ(o.value("url").toString(), QStringLiteral("http://x/?a=1&b=\"2\""));
    // A test send belongs to no document: its markers stay.
    EXPECT_EQ(o.value("data").toObject().value("k").toObject().value("value").toString(), QStringLiteral("[#单据编号#]"));
}

// The send log's list and delete on the data set: the days from and to whole, newest first, the
// word conditions and the row limit; the delete takes whole-number ids only.
TEST_F(MessagingTest, SendLogStatementsOnTheDataSet)
{
    // The rows straddle the range edges. Row 1 is one second before 1 December, row 2 is its first
    // second, row 4 the last second of the 31st, and row 5 falls in the next year. Rows 2, 3, 4
    // and 6 are in range.
    exec({QStringLiteral("delete from wx_POSTMSGRecord"),
          QStringLiteral("insert into wx_POSTMSGRecord(FItemID,FDateTime,FMemo) values(1,'2026-11-30 23:59:59','甲'),"
                         "(2,'2026-12-01 00:00:00','甲'),(3,'2026-12-15 12:00:00','乙'),(4,'2026-12-31 23:59:59','甲'),"
                         "(5,'2027-01-01 08:00:00','甲'),(6,'2026-12-20 09:00:00','甲')")});
    // Collects FItemID in the order the statement returns the rows, so the checks below test
    // ordering as well as membership.
    const auto ids = [this](const QString &sql) {
        QStringList out;
        DataSet ds = rows(sql);
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.textAt(r, QStringLiteral("FItemID"));
        return out;
    };
    const QDate from(2026, 12, 1), to(2026, 12, 31);
    // The order is by FItemID descending, not by time: 6 (20 December) comes before 4 (31
    // December). Rows 2 and 4 show that both end days are included whole.
    EXPECT_EQ(ids(wxsql::PostRecordSQL(from, to, QString(), QString())), (QStringList{"6", "4", "3", "2"}));
    // The condition and limit text are appended as given. Only 2, 4 and 6 carry the memo,
    // descending gives 6, 4, 2, and "limit 0,2" keeps the first two.
    EXPECT_EQ(ids(wxsql::PostRecordSQL(from, to, QStringLiteral(" and (FMemo='甲')"), QStringLiteral(" limit 0,2"))),
              (QStringList{"6", "4"}));
    // " 5" is trimmed and deleted along with 3. "x" and "1 or 1=1" are not whole numbers, so they
    // are dropped rather than put into the statement.
    exec({wxsql::PostRecordDeleteSQL({"3", " 5", "x", "1 or 1=1"})});
    EXPECT_EQ(ids(QStringLiteral("select FItemID from wx_POSTMSGRecord order by FItemID")), (QStringList{"1", "2", "4", "6"}));
    // An empty list, or one with no usable id, yields empty text instead of a delete with an empty
    // id list.
    EXPECT_TRUE(wxsql::PostRecordDeleteSQL({}).isEmpty());
    EXPECT_TRUE(wxsql::PostRecordDeleteSQL({"x", "1 or 1=1"}).isEmpty());
}

// ---- Windows ------------------------------------------------------------------------------------

void expectCleanCaptions(QWidget *w)
{
    // The window's object name heads the failure text, so a report says which window has the
    // faulty captions.
    const auto problems = shell::checkCaptions(w);
    EXPECT_TRUE(problems.isEmpty()) << w->objectName().toStdString() << ":\n"
                                    << shell::describeProblems(problems).toStdString();
}

// Returns the first row whose cell in the given column matches the text exactly, skipping rows
// with no item there. Returns -1 when no row matches.
int rowOfText(QTableWidget *g, int column, const QString &text)
{
    for (int r = 0; r < g->rowCount(); ++r)
        if (g->item(r, column) && g->item(r, column)->text() == text)
            return r;
    return -1;
}

// Each combo item carries a TCombos in its user data, and the kind is compared with its INT1.
// Returns -1 when no item has that kind.
int indexOfKind(QComboBox *box, int kind)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).value<TCombos>().INT1 == kind)
            return i;
    return -1;
}

// Adds a trigger to the test's data set file that refuses the statements it names.
void refuse(const QString &file, const QString &trigger)
{
    // Opens the data set file through sqlite directly, apart from the program's own connection.
    // The trigger is stored in the schema, so every later connection is refused too.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char *err = nullptr;
    const int rc = sqlite3_exec(db, trigger.toUtf8().constData(), nullptr, nullptr, &err);
    // err stays null when the statement succeeds, so the message is empty text then.
    const QString error = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
    // The result is checked only after the message is freed and the handle closed, so a failed
    // trigger still releases both.
    ASSERT_EQ(rc, SQLITE_OK) << error.toStdString();
}

class WxWindowsTest : public MessagingTest {
protected:
    void SetUp() override
    {
        MessagingTest::SetUp();
        // Both fakes start before the configuration points at them. WXAPI is the WeChat API
        // address, and PROBEADDRESS is the host and port the internet probe reaches; the tests
        // below point it at a closed port to mean "no internet".
        ASSERT_TRUE(api.start());
        ASSERT_TRUE(server.start());
        setConfig(QStringLiteral("WXAPI"), api.url());
        setConfig(QStringLiteral("PROBEADDRESS"), api.hostPort());
        // The notice switch in force, the token and the service id are set so each window starts
        // in the state where no hint is shown.
        frmData->setWeChatServerAddress(QStringLiteral("127.0.0.1"), QString::number(server.port()));
        gSysParas.WX_SWITCH = QStringLiteral("1");
        gWxAccessToken = QStringLiteral("TOKEN-9");
        gWxServiceID = QStringLiteral("gh_service");
    }
    void TearDown() override
    {
        // Waits for background fetches and sends to end before the base teardown and the fakes
        // stop, so no worker reaches a stopped fake or a removed data set.
        EXPECT_TRUE(TAVRIN_WAIT(wx::backgroundWorks() == 0));
        processEvents();
        MessagingTest::TearDown();
        api.stop();
        server.stop();
    }

    QString dataFile() { return cloud().dataSetPath(dataSetName()); }
    QString stored(const QString &sql) { return value(sql); }
    // The table argument may carry a where clause, as callers pass "wx_user_list where
    // FOpenID='o1'".
    int count(const QString &table) { return value(QStringLiteral("select count(*) from ") + table).toInt(); }

    // Saves a user through the editor (id "0": a new one); returns whether it saved.
    bool saveUser(const QString &id, const QString &name, const QString &openId, const QString &memo = QString())
    {
        bool saved = false;
        // The driver answers the modal editor. It fills the three boxes, clicks OK, reads l_IFOK
        // and returns the dialog's result as the one execModal gets.
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *w = qobject_cast<TfrmWX_UserEdit *>(d);
            w->edname->setText(name);
            w->edOpenid->setText(openId);
            w->edmemo->setText(memo);
            w->btnYES->click();
            saved = w->l_IFOK;
            return int(w->result());
        });
        // l_ItemID must be set before execModal. "0" makes a new user, and an existing id edits
        // that row.
        auto *w = new TfrmWX_UserEdit;
        w->l_ItemID = id;
        ui::execModal(w);
        // The editor is deleted only after execModal returns, because the driver works on it while
        // it is open.
        delete w;
        return saved;
    }
    bool saveTemplate(const QString &name, const QString &templateId, const QString &source, const QString &content)
    {
        // The template editor is driven without a modal loop: shown, filled and saved. Its URL
        // holds a single quote, so every save also checks quoting.
        auto w = std::make_unique<TfrmWX_TemplateEdit>();
        w->show();
        w->edname->setText(name);
        w->edTemplateid->setText(templateId);
        // The source is typed into the combo's edit text rather than picked, so names outside the
        // list are checked too.
        w->edTableName->setEditText(source);
        w->edURL->setText(QStringLiteral("http://shop.example/n?a='1'"));
        w->mCONTENT->setPlainText(content);
        w->btnYES->click();
        return w->l_IFOK;
    }
    QString userId(const QString &name)
    {
        return value(QStringLiteral("select FItemID from wx_user_list where FName=") + SqlQuote(name));
    }

    FakeWxApi api;
    FakeWxServer server;
};

TEST_F(WxWindowsTest, OpeningShowsTheHintOfTheSwitchTokenAndInternet)
{
    // The box shows the switch as stored; in force it may be off in this run (a token fetch that
    // failed turns it off until the program starts again), which the hint says.
    struct Case {
        const char *name;
        const char *stored;
        const char *inForce;
        bool token;
        bool internet;
        const char *hint;   // empty: hidden
    };
    // stored is the value in pisysparameter and inForce the value in gSysParas for this run. In
    // the third case the token is present but the switch in force is off, so the token hint shows.
    // With no internet, that hint is shown even though the switch is off.
    const Case cases[] = {
        {"switch off", "0", "0", true, true, "还没有启用微信功能，请选择右下角的“微信总开关”！ "},
        {"no token", "1", "1", false, true, "无法获取TOKEN，暂无法发送微信通知，请稍后再试！ "},
        {"on, turned off by a failed token fetch", "1", "0", true, true, "无法获取TOKEN，暂无法发送微信通知，请稍后再试！ "},
        {"no internet", "0", "0", true, false, "注意：网络不通！微信通知功能暂不可用。"},
        {"all well", "1", "1", true, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The stored value is rewritten before each window is made, because a window shows the
        // switch as stored when it opens.
        exec({QStringLiteral("update pisysparameter set fparameter='%1' where fname='微信总开关'").arg(QString::fromUtf8(c.stored))});
        gSysParas.WX_SWITCH = QString::fromUtf8(c.inForce);
        gWxAccessToken = c.token ? QStringLiteral("TOKEN-9") : QString();
        setConfig(QStringLiteral("PROBEADDRESS"), c.internet ? api.hostPort() : closedHostPort());
        // A new window for each case, so each starts its own probe against that case's address.
        TfrmWX_MANAGEMENT w;
        w.show();
        // Usable before the probe answers: the lists are there.
        EXPECT_TRUE(w.probing());
        // The template list is already filled with the sample template while the probe is still
        // running.
        EXPECT_EQ(w.advgrid_Template->item(0, 2)->text(), QStringLiteral("发货通知(示例)"));
        EXPECT_EQ(w.CBWXSWITCH->isChecked(), QString::fromUtf8(c.stored) != QLatin1String("0"));
        ASSERT_TRUE(TAVRIN_WAIT(!w.probing()));
        // isVisibleTo judges visibility relative to the window, not the screen; an empty hint must
        // leave the label hidden.
        EXPECT_EQ(w.lhint->isVisibleTo(&w), *c.hint != 0);
        if (*c.hint) {
            EXPECT_EQ(w.lhint->text(), QString::fromUtf8(c.hint));
        }
    }
    // The last case leaves the all-well state, so this window is checked for its captions and a
    // width of at least 960 with no hint shown.
    TfrmWX_MANAGEMENT w;
    w.show();
    expectCleanCaptions(&w);
    EXPECT_GE(w.width(), 960);
}

TEST_F(WxWindowsTest, SwitchIsStoredOrReturnsToTheStoredState)
{
    // With the switch off in force, one click ticks the box and writes 1 both to the stored
    // parameter and to the global, with no message.
    gSysParas.WX_SWITCH = QStringLiteral("0");
    TfrmWX_MANAGEMENT w;
    w.show();
    const QString sql = QStringLiteral("select fparameter from pisysparameter where fname='微信总开关'");
    w.CBWXSWITCH->click();
    EXPECT_EQ(stored(sql), QStringLiteral("1"));
    EXPECT_EQ(gSysParas.WX_SWITCH.get(), QStringLiteral("1"));
    EXPECT_EQ(ui.count(), 0);
    {
        // A failed token fetch turns notices off in this run: reopened, the window shows the switch
        // as stored, ticked.
        gSysParas.WX_SWITCH = QStringLiteral("0");
        // This second window lives only in the inner scope, so it is gone before the refused
        // update below.
        TfrmWX_MANAGEMENT again;
        again.show();
        EXPECT_TRUE(again.CBWXSWITCH->isChecked());
        gSysParas.WX_SWITCH = QStringLiteral("1");
    }

    // The trigger refuses any update of pisysparameter. The next click would untick the box; the
    // database's message must reach the user, and the box, the stored value and the global all
    // stay at 1.
    refuse(dataFile(), QStringLiteral("CREATE TRIGGER t_refuse BEFORE UPDATE ON pisysparameter BEGIN "
                                      "SELECT RAISE(ABORT,'开关不可更改'); END"));
    w.CBWXSWITCH->click();
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("开关不可更改"))) << ui.lastText().toStdString();
    EXPECT_TRUE(w.CBWXSWITCH->isChecked());   // back to the stored state
    EXPECT_EQ(stored(sql), QStringLiteral("1"));
    EXPECT_EQ(gSysParas.WX_SWITCH.get(), QStringLiteral("1"));
}

TEST_F(WxWindowsTest, UsersAreUniqueByNameAndAskedAboutARepeatedOpenId)
{
    TfrmWX_MANAGEMENT w;
    w.show();
    // The management window's new-user button opens the editor with the "new" title. The name is
    // padded with blanks and the memo holds a single quote, so trimming and quoting are both
    // checked in the stored row.
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *e = qobject_cast<TfrmWX_UserEdit *>(d);
        EXPECT_EQ(e->windowTitle(), QStringLiteral("微信用户 - 新增"));
        expectCleanCaptions(e);
        e->edname->setText(QStringLiteral(" 张三 "));
        e->edOpenid->setText(QStringLiteral("o1"));
        e->edmemo->setText(QStringLiteral("仓库'主管"));
        e->btnYES->click();
        return int(e->result());
    });
    w.sbnewwxuser->click();
    EXPECT_EQ(stored(QStringLiteral("select FName||'|'||FOpenID||'|'||FMemo from wx_user_list")),
              QStringLiteral("张三|o1|仓库'主管"));
    // The save writes one operation log row in the WeChat notice module naming the user.
    EXPECT_EQ(stored(QStringLiteral("select FOperation||'|'||FMemo from piOperation where FModule='微信通知'")),
              QStringLiteral("新增微信用户|张三"));
    EXPECT_EQ(rowOfText(w.advgrid_User, 2, QStringLiteral("张三")), 0);   // listed again after the editor

    // A second 张三 is refused; another user with o1 is asked about: No keeps it open, Yes saves.
    EXPECT_FALSE(saveUser(QStringLiteral("0"), QStringLiteral("张三"), QStringLiteral("o2")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("【用户名称: 张三】已经使用，请重新输入！"));
    ui.clear();
    // ui.answer sets the reply to the next question: No here, so the save of 李四 with o1 stops. The
    // Yes below lets it through, and two rows share o1.
    ui.answer(ui::No);
    EXPECT_FALSE(saveUser(QStringLiteral("0"), QStringLiteral("李四"), QStringLiteral("o1")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("【OPENID: o1】已经使用，是否继续？"));
    ui.answer(ui::Yes);
    EXPECT_TRUE(saveUser(QStringLiteral("0"), QStringLiteral("李四"), QStringLiteral("o1")));
    EXPECT_EQ(count(QStringLiteral("wx_user_list where FOpenID='o1'")), 2);
    // Saving a user under its own name is accepted (the row itself is excluded).
    EXPECT_TRUE(saveUser(userId(QStringLiteral("张三")), QStringLiteral("张三"), QStringLiteral("o3")));
    EXPECT_EQ(stored(QStringLiteral("select FOpenID from wx_user_list where FName='张三'")), QStringLiteral("o3"));

    // Without 190060 nothing is saved.
    gIfAdmin = QStringLiteral("0");
    gUserID = QStringLiteral("77");
    EXPECT_FALSE(saveUser(QStringLiteral("0"), QStringLiteral("王五"), QStringLiteral("o9")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("您没有权限进行此操作！请咨询系统管理员。"));
}

TEST_F(WxWindowsTest, FetchFillsOpenIdAndNicknameInTheBackground)
{
    // The server fake answers with the latest OPENID, and the API fake knows that id's nickname.
    // The button stays disabled until the background fetch ends.
    server.setLatestOpenId(QStringLiteral("o-new"));
    api.setNickname(QStringLiteral("o-new"), QStringLiteral("小明"));
    TfrmWX_UserEdit w;
    w.show();
    w.sbGETOPENID->click();
    EXPECT_FALSE(w.sbGETOPENID->isEnabled());
    ASSERT_TRUE(TAVRIN_WAIT(!w.fetching()));
    EXPECT_TRUE(w.sbGETOPENID->isEnabled());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("本次获取的是最新请求ID的公众号用户（OPENID）！")));
    EXPECT_EQ(w.edOpenid->text(), QStringLiteral("o-new"));
    EXPECT_EQ(w.edname->text(), QStringLiteral("小明"));
    // The service id from the global is the first parameter of the call to the system's own
    // server.
    EXPECT_EQ(server.params().last().at(0).toString(), QStringLiteral("gh_service"));

    // Nobody asked for an id: the three reasons.
    server.setLatestOpenId(QString());
    w.sbGETOPENID->click();
    ASSERT_TRUE(TAVRIN_WAIT(!w.fetching()));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("无法获取数据，可能是以下原因造成，请检查：")));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("(3) 网络连通性问题")));

    // The name double-click asks for the nickname of the OPENID in the box; a failure is reported.
    w.edOpenid->setText(QStringLiteral("o-new"));
    w.edname->clear();
    w.ednameDblClick();
    ASSERT_TRUE(TAVRIN_WAIT(!w.fetching()));
    EXPECT_EQ(w.edname->text(), QStringLiteral("小明"));
    // WXAPI pointed at a closed port makes the nickname call fail, and the failure is shown as a
    // message.
    setConfig(QStringLiteral("WXAPI"), QStringLiteral("http://") + closedHostPort());
    w.ednameDblClick();
    ASSERT_TRUE(TAVRIN_WAIT(!w.fetching()));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("获取微信昵称失败！"))) << ui.lastText().toStdString();

    // Internet down: no question, no call.
    const int calls = server.calls();
    setConfig(QStringLiteral("PROBEADDRESS"), closedHostPort());
    w.sbGETOPENID->click();
    ASSERT_TRUE(TAVRIN_WAIT(!w.fetching()));
    EXPECT_EQ(ui.lastText(), QStringLiteral("网络（互联网）无法链接，不能获取OPENID！"));
    EXPECT_EQ(server.calls(), calls);
}

TEST_F(WxWindowsTest, TemplatesAreWrittenWholeOrNotAtAll)
{
    // The content has CRLF breaks, an apostrophe and escaped quotes, each of which must survive
    // the save unchanged.
    const QString content = QStringLiteral("{\"touser\":\"[#OPENID#]\",\r\n\"data\":{\"first\":{\"value\":\"老板's \\\"单\\\"\"}}\r\n}");
    ASSERT_TRUE(saveTemplate(QStringLiteral("发货"), QStringLiteral("TPL-103"), QStringLiteral("v_StockBill"), content));
    const DataSet row = rows(QStringLiteral("select * from wx_template_list where FName='发货'"));
    ASSERT_EQ(row.recordCount(), 1);
    // The plain-text box keeps line breaks as LF; quotes and breaks arrive intact.
    EXPECT_EQ(row.textAt(0, "FContent"), QString(content).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(row.textAt(0, "FURL"), QStringLiteral("http://shop.example/n?a='1'"));
    EXPECT_EQ(row.textAt(0, "FTableName"), QStringLiteral("v_StockBill"));

    struct Case {
        const char *name, *templateId, *source, *message;
    };
    // Refused in turn: a name already used, a template id already used, an empty source, and a
    // source that is not a plain table name. Each shows its own message and saves nothing.
    const Case refused[] = {
        {"发货", "TPL-9", "v_StockBill", "【模板名称: 发货】已经使用，请重新输入！"},
        {"收款", "TPL-103", "v_ShouKuan", "【模板ID: TPL-103】已经使用，请重新输入！"},
        {"收款", "TPL-9", "", "必须输入【取数来源】！"},
        {"收款", "TPL-9", "v_StockBill;drop table x", "【取数来源】输入有误！"},
    };
    for (const Case &c : refused) {
        ui.clear();
        EXPECT_FALSE(saveTemplate(QString::fromUtf8(c.name), QString::fromUtf8(c.templateId), QString::fromUtf8(c.source),
                                  QStringLiteral("x")))
            << c.message;
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.message));
    }
    // A refused batch stores nothing: not the row, not its texts.
    refuse(dataFile(), QStringLiteral("CREATE TRIGGER t_refuse BEFORE INSERT ON piOperation BEGIN "
                                      "SELECT RAISE(ABORT,'日志不可写入'); END"));
    ui.clear();
    EXPECT_FALSE(saveTemplate(QStringLiteral("收款"), QStringLiteral("TPL-104"), QStringLiteral("v_ShouKuan"), content));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("日志不可写入")));
    EXPECT_EQ(count(QStringLiteral("wx_template_list where FName='收款' or FContent like '%老板%' and FName<>'发货'")), 0);
}

TEST_F(WxWindowsTest, TemplateEditorListsTheMarkersOfAKind)
{
    TfrmWX_TemplateEdit w;
    w.show();
    expectCleanCaptions(&w);
    // The first item is a prompt and the marker box is empty until a kind is picked. The change
    // handler is called directly after the index is set.
    EXPECT_EQ(w.cbBill->itemText(0), QStringLiteral("选择单据类型"));
    EXPECT_TRUE(w.mFIELD->toPlainText().isEmpty());
    w.cbBill->setCurrentIndex(indexOfKind(w.cbBill, 103));
    w.cbBillChange();
    // The expected markers are the valid WX_fieldMAP names of kind 103 in FIndex order, one per
    // line of the box.
    const DataSet names = rows(QStringLiteral("select FMAPName from WX_fieldMAP where FValid=1 and FBillType=103 order by FIndex"));
    QStringList expected;
    for (int i = 0; i < names.recordCount(); ++i)
        expected << names.textAt(i, QStringLiteral("FMAPName"));
    // Guards against an empty expectation, which would make the comparison below pass trivially.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(w.mFIELD->toPlainText().split(QLatin1Char('\n')), expected);
}

TEST_F(WxWindowsTest, BindingsAndTheUsersThatCannotBeDeleted)
{
    ASSERT_TRUE(saveUser(QStringLiteral("0"), QStringLiteral("张三"), QStringLiteral("o1")));
    ASSERT_TRUE(saveUser(QStringLiteral("0"), QStringLiteral("李四"), QStringLiteral("o2")));
    ASSERT_TRUE(saveTemplate(QStringLiteral("发货"), QStringLiteral("TPL-103"), QStringLiteral("v_StockBill"), QStringLiteral("{}")));

    TfrmWX_BINDINGSETTING_USER users;
    users.show();
    expectCleanCaptions(&users);
    // LoadBound is called after the kind is picked, so the bound list and the full list refer to
    // kind 103.
    users.cbBillType->setCurrentIndex(indexOfKind(users.cbBillType, 103));
    users.LoadBound();
    const int zhang = rowOfText(users.fullGrid, 2, QStringLiteral("张三"));
    users.fullGridDblClick(zhang);
    // A second double-click on a user already bound adds no row and shows nothing. The
    // concatenation holds exactly one kind:user pair.
    users.fullGridDblClick(zhang);   // bound already: nothing changes, nothing shown
    EXPECT_EQ(stored(QStringLiteral("select group_concat(FBillType||':'||FUserID) from wx_BillPos_User")),
              QStringLiteral("103:") + userId(QStringLiteral("张三")));
    EXPECT_EQ(users.boundGrid->item(0, 4)->text(), QStringLiteral("张三"));
    EXPECT_EQ(ui.count(), 0);

    TfrmWX_BINDINGSETTING_TEMPLATE templates;
    templates.show();
    templates.cbBillType->setCurrentIndex(indexOfKind(templates.cbBillType, 103));
    templates.LoadBound();
    // The first template binds. The second is refused because a kind takes one template, and the
    // table keeps one row.
    templates.fullGridDblClick(rowOfText(templates.fullGrid, 2, QStringLiteral("发货")));
    templates.fullGridDblClick(rowOfText(templates.fullGrid, 2, QStringLiteral("发货通知(示例)")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("每种流程单据仅可绑定一个微信模板！请先取消再添加！"));
    EXPECT_EQ(count(QStringLiteral("wx_BillPos_Template")), 1);
    // Unbinding first allows another.
    templates.boundGridDblClick(0);
    templates.fullGridDblClick(rowOfText(templates.fullGrid, 2, QStringLiteral("发货通知(示例)")));
    EXPECT_EQ(stored(QStringLiteral("select FTemplateID from wx_BillPos_Template where FBillType=103")), QStringLiteral("1"));

    // The bound 张三 cannot be deleted; 李四, named only in a customer's slot, can.
    insertDeliveryNote();
    // The customer's slot holds the user name 李四, not an OPENID. Only bindings block a delete, so
    // 李四 can still be deleted.
    exec({QStringLiteral("update picuslink set FWX_OPENID1='李四',FWX_AUTOMSG='1' where FItemID=5")});
    TfrmWX_MANAGEMENT w;
    w.show();
    ui.clear();
    w.advgrid_User->selectRow(rowOfText(w.advgrid_User, 2, QStringLiteral("张三")));
    w.ndelUser->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("微信用户【张三】已被绑定，不能删除！"));
    w.advgrid_User->selectRow(rowOfText(w.advgrid_User, 2, QStringLiteral("李四")));
    // The confirmation is answered Yes. One user remains, and the list is reloaded without 李四.
    ui.answer(ui::Yes);
    w.ndelUser->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("确实要删除微信用户【李四】吗？"));
    EXPECT_EQ(count(QStringLiteral("wx_user_list")), 1);
    EXPECT_EQ(rowOfText(w.advgrid_User, 2, QStringLiteral("李四")), -1);
}

TEST_F(WxWindowsTest, ParametersCustomerIdAndNoticeSetting)
{
    // The window shows the customer id held in the global when it opens.
    gSysParas.set(SysPara::CUSTOMERID, QStringLiteral("999999"));
    TfrmWX_PARAMETER w;
    w.show();
    expectCleanCaptions(&w);
    EXPECT_EQ(w.edCUSTOMERID->text(), QStringLiteral("999999"));
    const QString sql = QStringLiteral("select fparameter from pisysparameter where fname='CUSTOMERID'");
    // Each bad value shows a warning, leaves the stored id as it was and keeps the dialog open
    // with result 0.
    for (const char *bad : {"0", "abc", ""}) {
        ui.clear();
        w.edCUSTOMERID->setText(QString::fromUtf8(bad));
        w.btnYES->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("客户ID输入错误！")) << bad;
        EXPECT_EQ(ui.last().icon, ui::Icon::Warning);
        EXPECT_EQ(stored(sql), QStringLiteral("999999")) << bad;
        EXPECT_EQ(w.result(), 0);
    }

    // The notice setting of a kind is stored at once and read by the notice.
    w.billgrid->selectRow(rowOfText(w.billgrid, 1, QStringLiteral("103")));
    w.NAUDITPOST->trigger();
    QString control;
    {
        const ::tavrin::test::FixtureCalls own;
        // WX_GetBillTypeControl reads the stored setting of kind 103 into control; the grid's
        // column 3 must show the same text.
        WX_GetBillTypeControl(QStringLiteral("103"), control);
    }
    EXPECT_EQ(control, QStringLiteral("审核时发送微信通知"));
    EXPECT_EQ(w.billgrid->item(rowOfText(w.billgrid, 1, QStringLiteral("103")), 3)->text(), control);
    // The no-post action clears the setting, so the same read returns empty text.
    w.NNOPOST->trigger();
    {
        const ::tavrin::test::FixtureCalls own;
        WX_GetBillTypeControl(QStringLiteral("103"), control);
    }
    EXPECT_TRUE(control.isEmpty());

    // " 123 " is trimmed and accepted. It closes the dialog and updates the stored value, the
    // global and the operation log.
    w.edCUSTOMERID->setText(QStringLiteral(" 123 "));
    w.btnYES->click();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(stored(sql), QStringLiteral("123"));
    EXPECT_EQ(gSysParas.CUSTOMERID(), QStringLiteral("123"));
    EXPECT_EQ(stored(QStringLiteral("select FOperation||'|'||FMemo from piOperation where FModule='微信通知'")),
              QStringLiteral("更改参数|123"));
}

TEST_F(WxWindowsTest, TestSendLogsTheUsersWhoReceivedIt)
{
    for (const char *u : {"甲", "乙", "丙"})
        ASSERT_TRUE(saveUser(QStringLiteral("0"), QString::fromUtf8(u), QStringLiteral("o-") + QString::fromUtf8(u)));
    // Template 1 gets a template id and a URL with double quotes, so the test send's JSON escaping
    // is checked end to end.
    exec({QStringLiteral("update wx_template_list set FTEMPLATEID='TPL\"1',FURL='http://x/?a=\"b\"',FContent=")
          + SqlQuote(QStringLiteral(R"({"touser":"[#OPENID#]","template_id":"[#TEMPLATEID#]","url":"[#URL#]",)"
                                    R"("data":{"k":{"value":"[#单据编号#]"}}})"))
          + QStringLiteral(" where FItemID=1")});
    // The fake refuses the message to 乙 and accepts the others with "ok".
    api.setHandler([](const QJsonObject &m) {
        if (m.value("touser").toString() == QStringLiteral("o-乙"))
            return FakeWxApi::Reply{200, R"({"errcode":43004,"errmsg":"require subscribe"})"};
        return FakeWxApi::Reply{200, R"({"errcode":0,"errmsg":"ok"})"};
    });

    TfrmWX_MANAGEMENT w;
    w.show();
    ui.clear();
    w.advgrid_User->clearSelection();
    // With nothing selected the send is refused with a message before any dialog opens.
    w.sntest->click();   // nothing selected: nothing opens
    EXPECT_EQ(ui.lastText(), QStringLiteral("请在微信用户列表中选择一个或多个需要接收通知的微信用户！"));

    w.advgrid_User->selectAll();
    QString ids;
    // The driver records the user ids passed in and checks the content is shown with its markers
    // unfilled. It then sends, sees the button disabled during the background send, and waits for
    // it to end.
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *t = qobject_cast<TfrmWX_TEST *>(d);
        ids = t->l_UserIDS;
        expectCleanCaptions(t);
        EXPECT_TRUE(t->mContent->toPlainText().contains(QStringLiteral("[#TEMPLATEID#]")));
        t->btnPostTempMSG->click();
        EXPECT_FALSE(t->btnPostTempMSG->isEnabled());
        EXPECT_TRUE(TAVRIN_WAIT(!t->sending()));
        return int(QDialog::Rejected);
    });
    w.sntest->click();
    // The ids are the selected users joined by commas, in list order.
    EXPECT_EQ(ids, userId("甲") + "," + userId("乙") + "," + userId("丙"));
    // One of three refused still counts as success with the last reply's text. All three messages
    // reach the fake, but the log names only the users who received one.
    EXPECT_EQ(ui.lastText(), QStringLiteral("成功发送微信通知消息。ok"));
    const QList<QJsonObject> sent = api.messages();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].value("template_id").toString(), QStringLiteral("TPL\"1"));
    EXPECT_EQ(sent[0].value("url").toString(), QStringLiteral("http://x/?a=\"b\""));
    EXPECT_EQ(sent[2].value("touser").toString(), QStringLiteral("o-丙"));
    const DataSet log = rows(QStringLiteral("select FPostUsers,FMemo,FBillno from wx_POSTMSGRecord"));
    ASSERT_EQ(log.recordCount(), 1);
    EXPECT_EQ(log.textAt(0, "FPostUsers"), QStringLiteral("甲,丙"));
    EXPECT_EQ(log.textAt(0, "FMemo"), QStringLiteral("手工发送微信通知-测试窗口"));

    // Every send refused: the last reply in an error box, no log row.
    api.setHandler([](const QJsonObject &) { return FakeWxApi::Reply{200, R"({"errcode":40001,"errmsg":"invalid credential"})"}; });
    w.sntest->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("微信通知发送失败！invalid credential"));
    EXPECT_EQ(ui.last().icon, ui::Icon::Critical);
    EXPECT_EQ(count(QStringLiteral("wx_POSTMSGRecord")), 1);
}

TEST_F(WxWindowsTest, AuditedDeliveryNoteFollowsTheSettingsMadeInTheWindows)
{
    // Everything the audit needs is set through the windows: two users, a template on an uppercase
    // source name, the user and template bound to kind 103, notice on audit, and the switch on.
    ASSERT_TRUE(saveUser(QStringLiteral("0"), QStringLiteral("张三"), QStringLiteral("o-zhang")));
    ASSERT_TRUE(saveUser(QStringLiteral("0"), QStringLiteral("客户联系人"), QStringLiteral("o-cust")));
    ASSERT_TRUE(saveTemplate(QStringLiteral("发货"), QStringLiteral("TPL-103"), QStringLiteral("V_STOCKBILL"),
                             QStringLiteral(R"({"touser":"[#OPENID#]","template_id":"[#TEMPLATEID#]",)"
                                            R"("data":{"keyword1":{"value":"[#单据编号#]"}}})")));
    TfrmWX_BINDINGSETTING_USER users;
    users.show();
    users.cbBillType->setCurrentIndex(indexOfKind(users.cbBillType, 103));
    users.LoadBound();
    users.fullGridDblClick(rowOfText(users.fullGrid, 2, QStringLiteral("张三")));
    TfrmWX_BINDINGSETTING_TEMPLATE templates;
    templates.show();
    templates.cbBillType->setCurrentIndex(indexOfKind(templates.cbBillType, 103));
    templates.LoadBound();
    templates.fullGridDblClick(rowOfText(templates.fullGrid, 2, QStringLiteral("发货")));
    TfrmWX_PARAMETER params;
    params.show();
    params.billgrid->selectRow(rowOfText(params.billgrid, 1, QStringLiteral("103")));
    params.NAUDITPOST->trigger();
    TfrmWX_MANAGEMENT w;
    w.show();
    if (!w.CBWXSWITCH->isChecked())
        w.CBWXSWITCH->click();

    // The note audited in its window.
    insertDeliveryNote();
    // The customer's slot names the second user, with automatic notices on, so the audit sends to
    // the bound user and to the customer's contact.
    exec({QStringLiteral("update picuslink set FWX_OPENID1='客户联系人',FWX_AUTOMSG='1' where FItemID=5")});
    // ASSERT_NO_FATAL_FAILURE stops the test here if the helper failed an assertion.
    ASSERT_NO_FATAL_FAILURE(auditNoteInWindow());
    const QList<QJsonObject> sent = api.messages();
    ASSERT_EQ(sent.size(), 2);
    QStringList to;
    for (const QJsonObject &m : sent) {
        to << m.value("touser").toString();
        EXPECT_EQ(m.value("template_id").toString(), QStringLiteral("TPL-103"));
        EXPECT_EQ(m.value("data").toObject().value("keyword1").toObject().value("value").toString(), QStringLiteral("XS-0007"));
    }
    // The bound user comes first, then the customer's contact. Both sends land in one log row
    // naming both users.
    EXPECT_EQ(to, (QStringList{"o-zhang", "o-cust"}));
    const DataSet log = rows(QStringLiteral("select FMemo,FPostUsers from wx_POSTMSGRecord"));
    ASSERT_EQ(log.recordCount(), 1);
    EXPECT_EQ(log.textAt(0, "FMemo"), QStringLiteral("自动发送微信通知"));
    EXPECT_EQ(log.textAt(0, "FPostUsers"), QStringLiteral("张三,客户联系人"));
}

TEST_F(WxWindowsTest, SendLogListsAndDeletesTheRowsOnShow)
{
    const QDate today = QDate::currentDate();
    // Rows are dated relative to today at 10:00: row 1 today, row 2 two days back, row 3 three
    // days back, and 100 rows one day back.
    auto day = [&](int back) { return SqlQuote(today.addDays(-back).toString("yyyy-MM-dd") + " 10:00:00"); };
    QStringList inserts;
    inserts << "insert into wx_POSTMSGRecord(FItemID,FDateTime,FPostUsers,FMemo) values(1," + day(0) + ",'甲','自动发送微信通知')"
            << "insert into wx_POSTMSGRecord(FItemID,FDateTime,FPostUsers,FMemo) values(2," + day(2) + ",'乙','手工发送微信通知-测试窗口')"
            << "insert into wx_POSTMSGRecord(FItemID,FDateTime,FPostUsers,FMemo) values(3," + day(3) + ",'甲','自动发送微信通知')";
    for (int i = 0; i < 100; ++i)
        inserts << QStringLiteral("insert into wx_POSTMSGRecord(FItemID,FDateTime,FPostUsers,FMemo) values(%1,%2,'丙','x')")
                       .arg(100 + i)
                       .arg(day(1));
    exec(inserts);

    TfrmWX_PostRecord w;
    w.show();
    expectCleanCaptions(&w);
    // The range defaults to two days back through today, so row 3 falls outside and 102 rows are
    // in range.
    EXPECT_EQ(w.dtpfrom->date(), today.addDays(-2));
    EXPECT_EQ(w.dtpto->date(), today);
    // Nothing is queried when the window shows; the grid runs only after a search.
    EXPECT_FALSE(w.GRDV(0)->Running());   // nothing until the user searches
    EXPECT_EQ(w.edfanhuirow->currentText(), QStringLiteral("100"));
    w.sbsearchClick();
    ASSERT_TRUE(w.GRDV(0)->Running());
    // The default limit of 100 caps the result, and "全部" lifts it to all 102.
    EXPECT_EQ(w.GR(0)->RecordCount(), 100);
    w.edfanhuirow->setCurrentText(QStringLiteral("全部"));
    w.sbsearchClick();
    EXPECT_EQ(w.GR(0)->RecordCount(), 102);

    // "删除" after a search for one word deletes exactly the rows shown.
    w.edcs->setEditText(QStringLiteral("甲"));
    w.sbsearchClick();
    ASSERT_EQ(w.GR(0)->RecordCount(), 1);
    ui.answer(ui::Yes);
    w.sbdeleteClick();
    EXPECT_EQ(stored(QStringLiteral("select group_concat(FItemID) from wx_POSTMSGRecord where FItemID<100")),
              QStringLiteral("2,3"));
    EXPECT_EQ(count(QStringLiteral("wx_POSTMSGRecord")), 102);
    // A search that shows no row deletes nothing.
    w.edcs->setEditText(QStringLiteral("没有"));
    w.sbsearchClick();
    ui.answer(ui::Yes);
    w.sbdeleteClick();
    EXPECT_EQ(count(QStringLiteral("wx_POSTMSGRecord")), 102);

    // Without 190060 the management window does not open the log.
    gIfAdmin = QStringLiteral("0");
    gUserID = QStringLiteral("77");
    int opened = 0;
    // The driver counts modal dialogs, showing that the rights check refuses before the log window
    // opens.
    ui::ScopedModalDriver driver([&](QDialog *) { ++opened; return 0; });
    TfrmWX_MANAGEMENT m;
    m.show();
    ui.clear();
    m.pmpostrecord->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("您没有权限进行此操作！请咨询系统管理员。"));
    EXPECT_EQ(opened, 0);
}

TEST_F(WxWindowsTest, ModuleOpensTheManagementWindowAsADialog)
{
    // The factory is looked up by class name after registration. It must exist and build a
    // TfrmWX_MANAGEMENT with no parent, which unique_ptr then deletes.
    RegisterCrmWindows();
    const WindowFactory make = ModuleWindowFactory(QStringLiteral("TfrmWX_MANAGEMENT"));
    ASSERT_TRUE(make);
    std::unique_ptr<QWidget> w(make(nullptr));
    EXPECT_NE(qobject_cast<TfrmWX_MANAGEMENT *>(w.get()), nullptr);
}

TEST_F(WxWindowsTest, StaticWindowsShowTheirTextAndPicture)
{
    // The readme window must load its picture and end its text with the closing line. The QR
    // window's picture must be at least 200 pixels wide.
    TfrmWX_README readme;
    readme.show();
    expectCleanCaptions(&readme);
    EXPECT_FALSE(readme.imgQR->pixmap().isNull());
    EXPECT_TRUE(readme.mREADME->toPlainText().endsWith(QStringLiteral("请联系您的软件服务商。\n")));
    TfrmWX_MERVA_QRCODE qr;
    qr.show();
    expectCleanCaptions(&qr);
    EXPECT_GE(qr.imgQR->pixmap().width(), 200);
}

} // namespace
