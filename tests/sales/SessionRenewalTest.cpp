// A delivery note on screen while another computer ends this one's session (the user's password
// changed, the user disabled and enabled again, disabled for good): the login in place, the refused
// call repeated, the note saved whole; cancel and a user who may no longer log in keep the window.
#include "SalesFixture.h"

#include "platform/ui/ModalSeam.h"
#include "server/Des.h"
#include "shell/SessionRenewalPrompt.h"
#include "support/CloudCalls.h"

#include <QLabel>
#include <QPushButton>

using namespace tavrin;
using namespace tavrin::test;

namespace session_renewal_test {

// Another computer of the shop, where the owner (another administrator) is logged in.
class OtherComputer {
public:
    bool login(int port, const QString &dataSet, const QString &user, const QString &passwordHex)
    {
        m_port = port;
        m_dataSet = dataSet;
        const cloudtest::Reply r = cloudtest::call(port, cloudtest::kDataClass, "DATASRV_GET_LOGIN",
                                                   {1, dataSet, user, passwordHex, "PC2", "127.0.0.2", false});
        m_session = r.body.value("session").toString();
        return !m_session.isEmpty();
    }
    bool run(const QString &sql) const
    {
        const cloudtest::Reply r = cloudtest::call(m_port, cloudtest::kDataClass, "DATASRV_SET_COMPLEXDATA",
                                                   {1, m_dataSet, sql}, {{"X-Session", m_session.toStdString()}});
        return r.status == 200 && r.result().toBool();
    }
    // The rows of a statement; -1 when the read failed.
    int count(const QString &sql) const
    {
        const cloudtest::Reply r = cloudtest::call(m_port, cloudtest::kDataClass, "DATASRV_GET_RECORDCOUNT",
                                                   {1, m_dataSet, sql}, {{"X-Session", m_session.toStdString()}});
        return r.status == 200 ? r.result().toInt() : -1;
    }

private:
    int m_port = 0;
    QString m_dataSet, m_session;
};

class SessionRenewalTest : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(exec("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) values(90,'090','店主','"
                         + DesEncryptToHex("owner") + "',1,1)"));
        m_previous = SetSessionRenewalPrompt({});
        InstallSessionRenewalPrompt();
    }
    void TearDown() override
    {
        SetSessionRenewalPrompt(m_previous);
        SalesTest::TearDown();
    }
    QString userSql(const QString &set) const
    {
        return "update cq_user set " + set + " where FUserName='" + superUser() + "'";
    }

private:
    SessionRenewalPrompt m_previous;
};

TEST_F(SessionRenewalTest, TheLoginInPlaceSavesTheNoteOnScreen)
{
    const QString newHex = DesEncryptToHex("n3w pass");
    struct Case {
        const char *name;
        QStringList before;        // the other computer's changes before 保存
        QStringList typed;         // passwords typed into the login in place; "" presses 取消
        QStringList duringPrompt;  // the other computer's changes while the login in place is open
        bool saved;
        QStringList texts;         // the boxes the user sees
        QStringList hints;         // the login window's refusals, one a try
    };
    const QString ended = QStringLiteral("本次登录已失效：该用户的密码已更改，或曾被禁用、删除，请重新登录");
    const QList<Case> cases{
        {"password changed", {userSql("FPassword='" + newHex + "'")}, {"n3w pass"}, {}, true, {"发货单保存成功。"}, {}},
        {"disabled and enabled again", {userSql("FValid=0"), userSql("FValid=1")}, {password()}, {}, true,
         {"发货单保存成功。"}, {}},
        {"a wrong password first", {userSql("FPassword='" + newHex + "'")}, {password(), "n3w pass"}, {}, true,
         {"发货单保存成功。"}, {"用户名或密码错误！"}},
        {"cancelled", {userSql("FPassword='" + newHex + "'")}, {""}, {}, false, {ended}, {}},
        {"disabled while asked", {userSql("FPassword='" + newHex + "'")}, {"n3w pass"}, {userSql("FValid=0")}, false,
         {NoLongerAllowedText("该用户已被禁用！")}, {}},
        {"disabled for good: told, not asked", {userSql("FValid=0")}, {}, {}, false,
         {"您的用户【" + superUser() + "】已被禁用或删除，不再有效！\r\r提示：请联系系统管理员，或以有效的用户重新登录。"}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(loginSuperUser());
        exec("delete from cqStockBillEntry\r\ndelete from cqStockBill");
        TfrmSaleBill *w = open();
        ASSERT_TRUE(w);
        ASSERT_NO_FATAL_FAILURE(fillThreeLines(w));
        OtherComputer other;
        ASSERT_TRUE(other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner")));
        for (const QString &sql : k.before)
            ASSERT_TRUE(other.run(sql)) << sql.toStdString();

        int prompts = 0;
        QStringList hints;
        QWidget *promptParent = nullptr;
        ui::ScopedModalDriver driver([&](QDialog *d) {
            auto *login = qobject_cast<TfrmReLogin *>(d);
            EXPECT_TRUE(login);
            if (!login)
                return int(QDialog::Rejected);
            ++prompts;
            promptParent = login->parentWidget();
            EXPECT_EQ(login->edusername->text(), superUser());
            EXPECT_TRUE(login->lreason->text().startsWith(ended));
            for (const QString &sql : k.duringPrompt)
                EXPECT_TRUE(other.run(sql));
            for (const QString &typed : k.typed) {
                if (typed.isEmpty()) {
                    login->btnCANCEL->click();
                    break;
                }
                login->edpassword->setText(typed);
                login->btnLOGIN->click();
                if (login->result() != QDialog::Rejected || !login->isVisible())
                    break;
                hints << login->lhint->text();
            }
            return login->result();
        });
        ui.clear();
        w->actSave->trigger();

        EXPECT_EQ(ui.texts(), k.texts);
        EXPECT_EQ(hints, k.hints);
        EXPECT_EQ(prompts, k.typed.isEmpty() ? 0 : 1);
        if (prompts) {
            EXPECT_EQ(promptParent, w) << "the login opens over the note";
        }
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->lines()->productId(2), this->c) << "the note on screen is kept";
        EXPECT_EQ(cellOf(w, 2, "FQTY"), "4.00");
        // Stored whole, or not at all; never twice (read by the owner: this session may have ended).
        EXPECT_EQ(other.count("select * from cqStockBill"), k.saved ? 1 : 0);
        EXPECT_EQ(other.count("select * from cqStockBillEntry"), k.saved ? 3 : 0);
        if (k.saved) {
            EXPECT_EQ(value("select group_concat(FQTY,'|') from (select FQTY from cqStockBillEntry order by FEntryID)"),
                      "2|3|4");
            EXPECT_EQ(gUserName, superUser());
            EXPECT_EQ(w->l_InterID, value("select FInterID from cqStockBill"));
            // The renewed session goes on: the next call needs no login.
            EXPECT_TRUE(exec("update cqStockBill set FMemo='after'"));
        } else {
            EXPECT_EQ(gUserName, superUser()) << "the program goes on as its user";
            EXPECT_EQ(w->l_InterID, "0");
            EXPECT_TRUE(w->b_IfEdit);
        }
        // Back to the start for the next case.
        ASSERT_TRUE(other.run(userSql("FPassword='" + passwordHex() + "', FValid=1")));
        w->close();
        processEvents();
    }
}

} // namespace session_renewal_test
