// A document on screen while another computer ends this one's session (the user's password, name
// or rights changed, the user disabled and enabled again, disabled for good): the login in place,
// the refused call repeated, the document saved once; cancel and a user who may no longer log in
// keep the window.
#include "SalesFixture.h"

#include "common/ui/QuickMoneyWindows.h"
#include "common/ui/WaitingWrite.h"
#include "finance/uniProcureFukuan.h"
#include "finance/MoneyDocumentLists.h"
#include "finance/uniSaleShoukuan.h"
#include "platform/TimerSeam.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "sales/uniSaleQuickShoukuan.h"
#include "server/Des.h"
#include "common/uniPermission.h"
#include "server/Session.h"
#include "server/WritePress.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "common/BillKinds.h"
#include "common/Messages.h"
#include "common/ui/RequirePermission.h"
#include "shell/SessionRenewalPrompt.h"
#include "shell/ShellWidgets.h"
#include "shell/uniMain3.h"
#include "shell/uniModuleTable.h"
#include "support/CloudCalls.h"
#include "support/OtherComputer.h"
#include "support/ReLoginScript.h"
#include "support/SilentServer.h"
#include "support/TestProxy.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <condition_variable>
#include <future>
#include <mutex>

#include <QLabel>
#include <QPushButton>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace session_renewal_test {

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
    // A delivery note filled on screen while another computer (other, logged in here as the owner)
    // changes the user's password to "n3w pass": the note's save meets the ended session.
    TfrmSaleBill *noteWhileThePasswordChanges(OtherComputer &other)
    {
        EXPECT_TRUE(loginSuperUser());
        EXPECT_TRUE(exec("delete from cqStockBillEntry\r\ndelete from cqStockBill"));
        TfrmSaleBill *note = open();
        if (!note)
            return nullptr;
        fillThreeLines(note);
        const bool changed = other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner"))
            && other.run(userSql("FPassword='" + DesEncryptToHex("n3w pass") + "'"));
        EXPECT_TRUE(changed);
        return HasFailure() || !changed ? nullptr : note;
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
        QString reason;            // why the session ended, as the login in place says it
    };
    const QString ended = QStringLiteral("本次登录已失效：该用户的密码已更改，请重新登录");
    const QString wasDisabled = QStringLiteral("本次登录已失效：该用户曾被禁用或删除，请重新登录");
    const QList<Case> cases{
        {"password changed", {userSql("FPassword='" + newHex + "'")}, {"n3w pass"}, {}, true, {"发货单保存成功。"}, {},
         ended},
        {"disabled and enabled again", {userSql("FValid=0"), userSql("FValid=1")}, {password()}, {}, true,
         {"发货单保存成功。"}, {}, wasDisabled},
        {"password changed and changed back", {userSql("FPassword='" + newHex + "'"), userSql("FPassword='" + passwordHex() + "'")},
         {password()}, {}, true, {"发货单保存成功。"}, {}, ended},
        {"a wrong password first", {userSql("FPassword='" + newHex + "'")}, {password(), "n3w pass"}, {}, true,
         {"发货单保存成功。"}, {"用户名或密码错误！"}, ended},
        {"cancelled", {userSql("FPassword='" + newHex + "'")}, {""}, {}, false, {ended}, {}, ended},
        {"disabled while asked", {userSql("FPassword='" + newHex + "'")}, {"n3w pass"}, {userSql("FValid=0")}, false,
         {NoLongerAllowedText("该用户已被禁用！")}, {}, ended},
        {"disabled for good: told, not asked", {userSql("FValid=0")}, {}, {}, false,
         {"您的用户【" + superUser() + "】已被禁用或删除，不再有效！\r\r提示：请联系系统管理员，或以有效的用户重新登录。"}, {},
         QString()},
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
            EXPECT_TRUE(login->lreason->text().startsWith(k.reason)) << login->lreason->text().toStdString();
            for (const QString &sql : k.duringPrompt)
                EXPECT_TRUE(other.run(sql));
            for (const QString &typed : k.typed) {
                if (typed.isEmpty()) {
                    login->btnCANCEL->click();
                    break;
                }
                login->edpassword->setText(typed);
                PressReLogin(login);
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

// Another computer changes the user's administrator mark or one of his rights, which ends this
// computer's session (a right given does not); his next press meets it, and after the login in place it is decided under the
// renewed session: refused with the rights text when it is now forbidden (nothing stored), done when
// it is now allowed, never decided under the ended session's mark or rights.
TEST_F(SessionRenewalTest, APressIsDecidedUnderTheRenewedSession)
{
    enum class Press { NoteSave, NoteAudit, NoteReversal, ReceiptSave, ReceiptAudit, ReceiptReversal, QuickReceipt, OpenNote,
                       ListDelete, PaidMark, QuickHistory };
    struct PressCase {
        const char *name;
        Press press;
        int operation;   // the right it needs (of the kind's module)
        QString done;    // the success text
    };
    const QList<PressCase> presses{
        {"note: save", Press::NoteSave, 11, "发货单保存成功。"},
        {"note: audit", Press::NoteAudit, 30, "本单已被成功审核。"},
        {"note: reversal", Press::NoteReversal, 14, "本单反审核成功。"},
        {"receipt: save", Press::ReceiptSave, 11, "收款单保存成功。"},
        {"receipt: audit", Press::ReceiptAudit, 30, "本单已被成功审核。"},
        {"receipt: reversal", Press::ReceiptReversal, 14, "本单反审核成功。"},
        {"quick receipt: 保存并审核", Press::QuickReceipt, 11, "快捷收款成功。"},
        {"opening a note", Press::OpenNote, 10, QString()},
        {"receipts list: delete", Press::ListDelete, 12, QString()},
        // A press that writes a flag, and one that opens a window (the right of the receipts).
        {"note: 标记本单为已收款", Press::PaidMark, 30, QString()},
        {"note: the quick receipt's history", Press::QuickHistory, 10, QString()},
    };
    struct Change {
        const char *name;
        bool adminBefore, rightBefore;
        QString sql;   // %1 the user's id, %2 the right
        bool allowedAfter;
    };
    const QList<Change> changes{
        {"administrator mark removed", true, false, "update cq_user set FIfAdmin=0 where FUserID=%1", false},
        {"administrator mark given", false, false, "update cq_user set FIfAdmin=1 where FUserID=%1", true},
        {"a right removed", false, true, "delete from cq_UserPermission where FUserID=%1 and FPermissionID=%2", false},
        {"a right given", false, false, "insert into cq_UserPermission(FUserID,FPermissionID) values(%1,%2)", true},
    };
    const QString user = "小李", pass = "clerk-3", id = "93";
    ASSERT_TRUE(exec("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) values(93,'093','"
                     + user + "','" + DesEncryptToHex(pass) + "',1,0)"));
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner")));
    for (const Change &ch : changes) {
        for (const PressCase &p : presses) {
            SCOPED_TRACE(std::string(ch.name) + " / " + p.name);
            const bool onNote = p.press == Press::NoteSave || p.press == Press::NoteAudit
                || p.press == Press::NoteReversal || p.press == Press::OpenNote || p.press == Press::PaidMark;
            const bool onStoredNote = p.press == Press::NoteAudit || p.press == Press::NoteReversal
                || p.press == Press::PaidMark || p.press == Press::QuickHistory;
            const int right = FindBillKind(onNote ? 103 : 104)->permission(p.operation);
            // The documents, stored by the owner's program (this one, as the superuser).
            ASSERT_TRUE(loginSuperUser());
            ASSERT_TRUE(exec(QStringList{"delete from cqStockBillEntry", "delete from cqStockBill",
                                         "delete from cqsaleshoukuan", "delete from piperfinance",
                                         "delete from cq_UserPermission where FUserID=" + id,
                                         "update cq_user set FIfAdmin=" + QString(ch.adminBefore ? "1" : "0")
                                             + " where FUserID=" + id}));
            // A clerk holds every right but the restrictions, and the press's own only when it says so.
            ASSERT_TRUE(exec(QString("insert into cq_UserPermission(FUserID,FPermissionID) select %1,FPerssionID from "
                                     "cq_ModulePermission where FPerssionID%100 not in (40,42) and FPerssionID<>%2")
                                 .arg(id)
                                 .arg(right)));
            if (ch.rightBefore)
                ASSERT_TRUE(exec(QString("insert into cq_UserPermission(FUserID,FPermissionID) values(%1,%2)").arg(id).arg(right)));
            QString noteId, receiptId;
            TfrmSaleBill *note = nullptr;
            if (p.press == Press::NoteSave) {
                // Typed while the owner was logged in (typing lines takes the right being changed).
                note = open();
                ASSERT_TRUE(note);
                ASSERT_NO_FATAL_FAILURE(fillThreeLines(note));
            }
            if (onStoredNote || p.press == Press::OpenNote || p.press == Press::QuickReceipt) {
                noteId = saveNote(103, cs, {{a, "2", "12.50"}});
                if (p.press == Press::NoteReversal) {
                    TfrmSaleBill *owner = open(noteId);
                    ASSERT_TRUE(owner);
                    owner->spaudit->click();
                    ASSERT_EQ(value("select FBillStatus from cqStockBill"), "已审核");
                    owner->close();
                }
            }
            if (p.press == Press::ReceiptAudit || p.press == Press::ReceiptReversal || p.press == Press::ListDelete) {
                TfrmSaleShoukuan owner;
                owner.show();
                processEvents();
                owner.edcs->setText("张三");
                SetCustomerId(owner.edcs, cs);
                owner.edaccount->setEditText("现金");
                owner.edamount->setText("100");
                ui.clear();
                owner.spsavebill->click();
                ASSERT_TRUE(ui.texts().contains("收款单保存成功。")) << ui.texts().join("|").toStdString();
                if (p.press == Press::ReceiptReversal)
                    owner.spaudit->click();
                receiptId = owner.l_InterID;
            }

            // The user logs in; his window is open before the other computer changes him.
            {
                const ::tavrin::test::FixtureCalls own;
                ASSERT_TRUE(DATASRV_UserLogin(gDBHost, gDBPort, gSqlDialect, gDBName, user, DesEncryptToHex(pass),
                                              gSysParas.DS_COMPUTERNAME(), gSysParas.DS_INTERNALIP(), false)
                            && gUserLoginSuccess);
            }
            ASSERT_EQ(gIfAdmin, ch.adminBefore ? "1" : "0");
            std::unique_ptr<TfrmSaleShoukuan> receipt;
            std::unique_ptr<TfrmQuickMoneyEntry> quick;
            std::unique_ptr<Tfrmshoukuanmanagement> list;
            if (p.press == Press::ListDelete) {
                // The receipts list, its receipt on show and chosen.
                list = std::make_unique<Tfrmshoukuanmanagement>();
                list->show();
                list->sbsearchClick();
                ASSERT_TRUE(list->GRDV()->Running());
                ASSERT_TRUE(list->GR()->SetRecNo(0));
            } else if (onStoredNote) {
                note = open(noteId);
                ASSERT_TRUE(note);
            } else if (p.press == Press::QuickReceipt) {
                // The entry of a receipt against the note, open with its figures read.
                quick = std::make_unique<TfrmQuickMoneyEntry>(104);
                quick->l_NOTEBILLID = noteId;
                quick->l_CSID = cs;
                quick->l_CSName = "张三";
                quick->l_NOTEBillNo = value("select FBillNo from cqStockBill");
                quick->show();
                processEvents();
                quick->edamount->setText("10");
                quick->edaccount->setEditText("现金");
            } else if (p.press != Press::NoteSave && p.press != Press::OpenNote) {
                receipt = std::make_unique<TfrmSaleShoukuan>();
                receipt->l_InterID = receiptId.isEmpty() ? QString("0") : receiptId;
                receipt->show();
                processEvents();
                if (p.press == Press::ReceiptSave) {
                    receipt->edcs->setText("张三");
                    SetCustomerId(receipt->edcs, cs);
                    receipt->edaccount->setEditText("现金");
                    receipt->edamount->setText("100");
                }
            }
            ASSERT_TRUE(other.run(ch.sql.arg(id).arg(right)));

            int prompts = 0;
            std::optional<bool> historyOpen;   // the history window stayed open once its opening was done
            bool historyPainted = false;        // it showed the note's figures
            ui::ScopedModalDriver driver([&](QDialog *d) {
                if (auto *history = dynamic_cast<TfrmQuickMoneyHistory *>(d)) {
                    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(history)));
                    processEvents();
                    historyOpen = history->isVisible();
                    historyPainted = !history->pCSQK->text().isEmpty();
                    return int(QDialog::Rejected);
                }
                auto *login = qobject_cast<TfrmReLogin *>(d);
                EXPECT_TRUE(login);
                if (!login)
                    return int(QDialog::Rejected);
                ++prompts;
                login->edpassword->setText(pass);
                PressReLogin(login);
                return login->result();
            });
            ui.clear();
            ui.answer(ui::Yes);   // a reversal's question
            QPointer<QWidget> opened;
            switch (p.press) {
            case Press::NoteSave:
                note->actSave->trigger();
                break;
            case Press::NoteAudit:
                note->spaudit->click();
                break;
            case Press::NoteReversal:
                note->actReverse->trigger();
                break;
            case Press::ReceiptSave:
                receipt->spsavebill->click();
                break;
            case Press::ReceiptAudit:
                receipt->spaudit->click();
                break;
            case Press::ReceiptReversal:
                receipt->actReverse->trigger();
                break;
            case Press::QuickReceipt:
                quick->spsavebill->click();
                break;
            case Press::ListDelete:
                list->sbdelete->click();   // answered Yes
                break;
            case Press::PaidMark:
                note->nshoukuan->trigger();
                break;
            case Press::QuickHistory:
                note->btnquickshoukuan->click();
                break;
            case Press::OpenNote: {
                const shell::ModuleButton *row = shell::FindModuleButtonForWindow("TfrmSaleBill");
                ASSERT_TRUE(row);
                ASSERT_EQ(row->permission, right);
                // The main window's press, its right read here by the test standing in for it.
                if (fixtureCall([&] { return RequirePermission(row->permission); }))
                    opened = OpenModuleDocument(row->window, nullptr, row->caption, row->logOperation);
                break;
            }
            }
            QWidget *window = note    ? static_cast<QWidget *>(note)
                              : quick ? static_cast<QWidget *>(quick.get())
                              : list  ? static_cast<QWidget *>(list.get())
                                      : receipt.get();
            EXPECT_TRUE(TAVRIN_WAIT(!window || !WaitingWriteRunning(window)));
            processEvents();

            // A right given leaves the session on (its read is made afresh at the press).
            EXPECT_EQ(prompts, ch.sql.startsWith("insert") ? 0 : 1);
            const bool adminAfter = ch.sql.contains("FIfAdmin") ? !ch.adminBefore : ch.adminBefore;
            EXPECT_EQ(gIfAdmin, adminAfter ? "1" : "0") << "the renewed session's mark";
            const QStringList texts = ui.texts();
            if (ch.allowedAfter) {
                if (!p.done.isEmpty())
                    EXPECT_TRUE(texts.contains(p.done)) << texts.join("|").toStdString();
                EXPECT_FALSE(texts.contains(msg::kNoPermission)) << texts.join("|").toStdString();
            } else {
                EXPECT_TRUE(texts.contains(msg::kNoPermission)) << texts.join("|").toStdString();
                EXPECT_FALSE(!p.done.isEmpty() && texts.contains(p.done)) << texts.join("|").toStdString();
            }
            // What is stored (read by the owner: this session may have ended).
            const bool done = ch.allowedAfter;
            switch (p.press) {
            case Press::NoteSave:
                EXPECT_EQ(other.count("select * from cqStockBill"), done ? 1 : 0);
                break;
            case Press::NoteAudit:
                EXPECT_EQ(other.count("select * from cqStockBill where FBillStatus='已审核'"), done ? 1 : 0);
                break;
            case Press::NoteReversal:
                EXPECT_EQ(other.count("select * from cqStockBill where FBillStatus='未审核'"), done ? 1 : 0);
                break;
            case Press::ReceiptSave:
                EXPECT_EQ(other.count("select * from cqsaleshoukuan"), done ? 1 : 0);
                break;
            case Press::ReceiptAudit:
                EXPECT_EQ(other.count("select * from cqsaleshoukuan where FBillStatus='已审核'"), done ? 1 : 0);
                EXPECT_EQ(other.count("select * from piperfinance"), done ? 1 : 0);
                break;
            case Press::ReceiptReversal:
                EXPECT_EQ(other.count("select * from cqsaleshoukuan where FBillStatus='未审核'"), done ? 1 : 0);
                break;
            case Press::QuickReceipt:
                EXPECT_EQ(other.count("select * from cqsaleshoukuan where FBillStatus='已审核'"), done ? 1 : 0);
                EXPECT_EQ(other.count("select * from piperfinance"), done ? 1 : 0);
                EXPECT_EQ(quick->isVisible(), !done) << "the entry closes only after its receipt is stored";
                break;
            case Press::ListDelete:
                EXPECT_EQ(other.count("select * from cqsaleshoukuan"), done ? 0 : 1);
                break;
            case Press::PaidMark:
                EXPECT_EQ(other.count("select * from cqStockBill where FSHFLAG='已收款'"), done ? 1 : 0);
                break;
            case Press::QuickHistory:
                EXPECT_EQ(historyOpen.value_or(false), done) << "the history stays open only when allowed";
                EXPECT_EQ(historyPainted, done) << "refused before any figure shows";
                break;
            case Press::OpenNote:
                EXPECT_EQ(opened && opened->isVisible(), done) << "the note window stays open only when allowed";
                if (opened)
                    opened->close();
                break;
            }
            receipt.reset();
            quick.reset();
            list.reset();
            if (note)
                note->close();
            processEvents();
            ASSERT_TRUE(other.run("update cq_user set FIfAdmin=0 where FUserID=" + id));
        }
    }
}

// A delivery note, a receipt and a payment saved one after the other while the first still waits,
// their reads held on the line until another computer ended the session: one login in place, and
// each goes on (or is refused) by its right under the renewed session, stored once, its log row
// naming the user.
TEST_F(SessionRenewalTest, WaitingWritesShareOneLoginInPlace)
{
    const QString clerk = "小李", clerkPass = "clerk-3", clerkId = "93";
    ASSERT_TRUE(exec("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) values(93,'093','"
                     + clerk + "','" + DesEncryptToHex(clerkPass) + "',1,0)"));
    // The clerk holds every right but the restrictions.
    ASSERT_TRUE(exec(QString("insert into cq_UserPermission(FUserID,FPermissionID) select %1,FPerssionID from "
                             "cq_ModulePermission where FPerssionID%100 not in (40,42)")
                         .arg(clerkId)));
    ASSERT_TRUE(exec("insert into picuslink(FItemID,FCSName,FCSType,FCQIANKUAN,FSQIANKUAN) values(50,'华东','供应商',0,1000)"));
    const QString paymentRight = QString::number(FindBillKind(113)->permission(11));
    struct Case {
        const char *name;
        bool asClerk;
        QString change;     // the other computer's change that ends the session
        QString typed;      // the password typed into the login in place; "" presses 取消
        bool paymentAllowed;
    };
    const QString newHex = DesEncryptToHex("n3w pass");
    const QString ended = QStringLiteral("本次登录已失效：该用户的密码已更改，请重新登录");
    const QList<Case> cases{
        // Asked once; each window told once, the press waiting behind the first too.
        {"取消 with three writes waiting", false, userSql("FPassword='" + newHex + "'"), "", false},
        {"the owner's password changed", false, userSql("FPassword='" + newHex + "'"), "n3w pass", true},
        {"the clerk's password changed", true, "update cq_user set FPassword='" + newHex + "' where FUserID=93",
         "n3w pass", true},
        {"the clerk's right to save payments removed", true,
         "delete from cq_UserPermission where FUserID=93 and FPermissionID=" + paymentRight, clerkPass, false},
    };
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner")));
    TestProxy proxy(ports().data);
    // The calls the presses make on their write threads wait on the line: their reads (their
    // numbers), or their batches.
    std::mutex lock;
    std::condition_variable wake;
    bool holding = false;
    int held = 0;
    std::string heldCall;
    proxy.onRequest([&](const std::string &call) {
        if (call.find(heldCall) == std::string::npos)
            return;
        std::unique_lock<std::mutex> l(lock);
        if (!holding)
            return;
        ++held;
        wake.wait_for(l, std::chrono::seconds(10), [&] { return !holding; });
    });
    for (const char *holdAt : {"with zn(t)", "DATASRV_SET_COMPLEXDATA"})
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.name) + " / held at " + holdAt);
        heldCall = holdAt;
        ASSERT_TRUE(loginSuperUser());
        ASSERT_TRUE(exec(QStringList{"delete from cqStockBillEntry", "delete from cqStockBill", "delete from cqsaleshoukuan",
                                     "delete from cqcgfukuan", "delete from piOperation"}));
        TfrmSaleBill *note = open();
        ASSERT_TRUE(note);
        ASSERT_NO_FATAL_FAILURE(fillThreeLines(note));
        std::unique_ptr<TfrmMerchantMoneyBill> money[2];
        money[0] = std::make_unique<TfrmSaleShoukuan>();
        money[1] = std::make_unique<TfrmProcureFukuan>();
        for (int i = 0; i < 2; ++i) {
            money[i]->show();
            processEvents();
            money[i]->edcs->setText(i == 0 ? "张三" : "华东");
            SetCustomerId(money[i]->edcs, i == 0 ? cs : QString("50"));
            money[i]->edaccount->setEditText("现金");
            money[i]->edamount->setText("100");
        }
        const QString user = k.asClerk ? clerk : superUser();
        if (k.asClerk)
            {
                const ::tavrin::test::FixtureCalls own;
                ASSERT_TRUE(DATASRV_UserLogin(gDBHost, gDBPort, gSqlDialect, gDBName, clerk, DesEncryptToHex(clerkPass),
                                              gSysParas.DS_COMPUTERNAME(), gSysParas.DS_INTERNALIP(), false)
                            && gUserLoginSuccess);
            }
        // The line to the data server, also for the login in place.
        gDBPort = QString::number(proxy.port());
        frmData->setDataServerAddress("127.0.0.1", gDBPort);
        dropKeptConnections();
        const ReLoginScript login{{k.typed}};
        int prompts = 0;   // every time it opens (the script answers the first)
        ui::ScopedModalDriver driver([&](QDialog *d) {
            ++prompts;
            return login(d);
        });
        const int inlineMs = WaitingWriteInlineMs();
        SetWaitingWriteInlineMs(0);
        {
            std::lock_guard<std::mutex> l(lock);
            holding = true;
            held = 0;
        }
        ui.clear();
        note->actSave->trigger();
        money[0]->spsavebill->click();
        money[1]->spsavebill->click();
        // No press waits behind another: all three are held at once.
        EXPECT_TRUE(TAVRIN_WAIT([&] {
            std::lock_guard<std::mutex> l(lock);
            return held == 3;
        }()));
        EXPECT_TRUE(other.run(k.change));
        {
            std::lock_guard<std::mutex> l(lock);
            holding = false;
            wake.notify_all();
        }
        EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note) && !WaitingWriteRunning(money[0].get())
                                && !WaitingWriteRunning(money[1].get())));
        SetWaitingWriteInlineMs(inlineMs);
        processEvents();
        EXPECT_EQ(prompts, 1);
        const bool cancelled = k.typed.isEmpty();
        QStringList texts = ui.texts();
        texts.sort();
        QStringList expected{"发货单保存成功。", "收款单保存成功。",
                             k.paymentAllowed ? QString("付款单保存成功。") : msg::kNoPermission};
        if (cancelled)
            expected = QStringList{ended, ended, ended};
        expected.sort();
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(other.count("select * from cqStockBill"), cancelled ? 0 : 1);
        EXPECT_EQ(other.count("select * from cqStockBillEntry"), cancelled ? 0 : 3);
        EXPECT_EQ(other.count("select * from cqsaleshoukuan"), cancelled ? 0 : 1);
        EXPECT_EQ(other.count("select * from cqcgfukuan"), k.paymentAllowed ? 1 : 0);
        // The log rows of the saves (a note's one a line) name the user, none another.
        EXPECT_EQ(other.count("select distinct FModule from piOperation where FOperation='保存'"),
                  cancelled ? 0 : k.paymentAllowed ? 3 : 2);
        EXPECT_EQ(other.count("select * from piOperation where FOperation='保存' and FUserName<>'" + user + "'"), 0);
        money[0].reset();
        money[1].reset();
        note->close();
        processEvents();
        gDBPort = QString::number(ports().data);
        frmData->setDataServerAddress("127.0.0.1", gDBPort);
        dropKeptConnections();
        ASSERT_TRUE(other.run(userSql("FPassword='" + passwordHex() + "'")));
        ASSERT_TRUE(other.run("update cq_user set FPassword='" + DesEncryptToHex(clerkPass) + "' where FUserID=93"));
        ASSERT_TRUE(other.run("insert or ignore into cq_UserPermission(FUserID,FPermissionID) values(93," + paymentRight + ")"));
    }
}

// Five saves of new documents pressed one after the other after another computer ended the session:
// one login in place, and each is stored once under an id and number of its own (the two notes and
// the two receipts read the same next number and id), which its window then shows.
TEST_F(SessionRenewalTest, FiveWaitingWritesAfterOneLoginInPlaceAllStore)
{
    ASSERT_TRUE(exec("insert into picuslink(FItemID,FCSName,FCSType,FCQIANKUAN,FSQIANKUAN) values(50,'华东','供应商',0,1000)"));
    ASSERT_TRUE(loginSuperUser());
    TfrmSaleBill *notes[2] = {open(), open()};
    ASSERT_TRUE(notes[0] && notes[1] && notes[0] != notes[1]);
    for (TfrmSaleBill *n : notes) {
        n->activateWindow();
        waitFor([n] { return n->isActiveWindow(); }, 2000);
        ASSERT_NO_FATAL_FAILURE(fillThreeLines(n));
    }
    std::unique_ptr<TfrmMerchantMoneyBill> money[3];
    money[0] = std::make_unique<TfrmSaleShoukuan>();
    money[1] = std::make_unique<TfrmSaleShoukuan>();
    money[2] = std::make_unique<TfrmProcureFukuan>();
    for (int i = 0; i < 3; ++i) {
        money[i]->show();
        processEvents();
        money[i]->edcs->setText(i < 2 ? "张三" : "华东");
        SetCustomerId(money[i]->edcs, i < 2 ? cs : QString("50"));
        money[i]->edaccount->setEditText("现金");
        money[i]->edamount->setText(QString::number(100 + i));
    }
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner")));
    ASSERT_TRUE(other.run(userSql("FPassword='" + DesEncryptToHex("n3w pass") + "'")));
    const ReLoginScript login{{"n3w pass"}};
    ui::ScopedModalDriver driver(login);
    const int inlineMs = WaitingWriteInlineMs();
    SetWaitingWriteInlineMs(0);
    ui.clear();
    notes[0]->actSave->trigger();
    money[0]->spsavebill->click();
    notes[1]->actSave->trigger();
    money[1]->spsavebill->click();
    money[2]->spsavebill->click();
    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(notes[0]) && !WaitingWriteRunning(notes[1])
                            && !WaitingWriteRunning(money[0].get()) && !WaitingWriteRunning(money[1].get())
                            && !WaitingWriteRunning(money[2].get())));
    SetWaitingWriteInlineMs(inlineMs);
    processEvents();
    EXPECT_EQ(*login.asked, 1);
    QStringList texts = ui.texts();
    texts.sort();
    EXPECT_EQ(texts, QStringList({"付款单保存成功。", "发货单保存成功。", "发货单保存成功。", "收款单保存成功。",
                                  "收款单保存成功。"}));
    EXPECT_EQ(other.count("select * from cqStockBill"), 2);
    EXPECT_EQ(other.count("select * from cqStockBillEntry"), 6);
    EXPECT_EQ(other.count("select * from cqsaleshoukuan"), 2);
    EXPECT_EQ(other.count("select * from cqcgfukuan"), 1);
    // Each window shows the id and number its document is stored under, each its own.
    QSet<QString> shown;
    auto showsStored = [&](TfrmBillBase *w, const QString &table) {
        EXPECT_TRUE(w->isStored());
        EXPECT_EQ(value("select FBillNo from " + table + " where FInterID=" + w->l_InterID), w->edBillNo->text());
        shown.insert(table + "/" + w->l_InterID);
        shown.insert(table + "/" + w->edBillNo->text());
    };
    showsStored(notes[0], "cqStockBill");
    showsStored(notes[1], "cqStockBill");
    showsStored(money[0].get(), "cqsaleshoukuan");
    showsStored(money[1].get(), "cqsaleshoukuan");
    showsStored(money[2].get(), "cqcgfukuan");
    EXPECT_EQ(shown.size(), 10);
    for (auto &m : money)
        m.reset();
}

// The session ends between an audit's read and its batch (the administrator mark removed): the batch
// meets the ended session, and after the login in place it goes again only while the renewed
// session's user holds the right; he no longer does, so nothing is audited and he is told why.
TEST_F(SessionRenewalTest, ABatchThatMeetsTheEndedSessionGoesOnlyWhileTheRightHolds)
{
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner")));
    TfrmSaleBill *note = open(saveNote(103, cs, {{a, "2", "12.50"}}));
    ASSERT_TRUE(note);
    TestProxy proxy(ports().data);
    frmData->setDataServerAddress("127.0.0.1", QString::number(proxy.port()));
    proxy.beforeForwarding("set FBillStatus=", [&] { EXPECT_TRUE(other.run(userSql("FIfAdmin=0"))); });
    int prompts = 0;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *login = qobject_cast<TfrmReLogin *>(d);
        EXPECT_TRUE(login);
        if (!login)
            return int(QDialog::Rejected);
        ++prompts;
        login->edpassword->setText(password());
        PressReLogin(login);
        return login->result();
    });
    ui.clear();
    note->spaudit->click();
    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(gIfAdmin, "0");
    EXPECT_EQ(ui.texts(), QStringList{msg::kNoPermission});
    EXPECT_EQ(other.count("select * from cqStockBill where FBillStatus='未审核'"), 1);
    EXPECT_EQ(note->lBillStatus->text(), "未审核");
    frmData->setDataServerAddress("127.0.0.1", QString::number(ports().data));
    dropKeptConnections();
}

// A note opened while the clerk's session had ended: its opening meets the login in place, and the
// renewed session's right to open it is read off the window thread (held here by a proxy): the
// window keeps answering meanwhile; a right taken away closes it with the refusal.
TEST_F(SessionRenewalTest, ANoteOpenedAcrossALoginInPlaceReadsTheRightOffTheWindowThread)
{
    const QString user = "小李", pass = "clerk-3", id = "93";
    const int right = FindBillKind(103)->permission(10);
    ASSERT_TRUE(exec("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) values(93,'093','"
                     + user + "','" + DesEncryptToHex(pass) + "',1,0)"));
    ASSERT_TRUE(exec("insert into cq_UserPermission(FUserID,FPermissionID) select 93,FPerssionID from "
                     "cq_ModulePermission where FPerssionID%100 not in (40,42)"));
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(DATASRV_UserLogin(gDBHost, gDBPort, gSqlDialect, gDBName, user, DesEncryptToHex(pass),
                                      gSysParas.DS_COMPUTERNAME(), gSysParas.DS_INTERNALIP(), false)
                    && gUserLoginSuccess);
    }
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner")));
    ASSERT_TRUE(other.run(QString("delete from cq_UserPermission where FUserID=%1 and FPermissionID=%2").arg(id).arg(right)));

    TestProxy proxy(ports().data);
    const QString dataPort = gDBPort;
    gDBPort = QString::number(proxy.port());
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), gDBPort);
    proxy.arm(TestProxy::Fault::Hold, "cq_UserPermission");
    const int inlineMs = WaitingWriteInlineMs();
    SetWaitingWriteInlineMs(20);
    ReLoginScript login{{pass}};
    ui::ScopedModalDriver driver(login);
    ui.clear();
    QPointer<QWidget> note = OpenDocument(QStringLiteral("TfrmSaleBill"), QStringLiteral("0"));
    ASSERT_TRUE(note);
    ASSERT_TRUE(TAVRIN_WAIT(proxy.holding())) << "the right was not read";
    EXPECT_EQ(*login.asked, 1);
    EXPECT_TRUE(WaitingWriteRunning(note)) << "the window thread read the right";
    proxy.release();
    ASSERT_TRUE(TAVRIN_WAIT(!note || !note->isVisible()));
    EXPECT_EQ(ui.texts(), QStringList{msg::kNoPermission});
    SetWaitingWriteInlineMs(inlineMs);
    gDBPort = dataPort;
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), dataPort);
    dropKeptConnections();
}

// A user disabled while the login in place was open is told he may no longer log in; once the
// administrator enables him again, his next press meets the ended session and is offered the login.
TEST_F(SessionRenewalTest, TheLoginIsOfferedAgainOnceTheUserIsEnabledAgain)
{
    ASSERT_TRUE(loginSuperUser());
    exec("delete from cqStockBillEntry\r\ndelete from cqStockBill");
    TfrmSaleBill *w = open();
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(fillThreeLines(w));
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner")));
    ASSERT_TRUE(other.run(userSql("FPassword='" + DesEncryptToHex("n3w pass") + "'")));
    int prompts = 0;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *login = qobject_cast<TfrmReLogin *>(d);
        EXPECT_TRUE(login);
        if (!login)
            return int(QDialog::Rejected);
        if (++prompts == 1)
            EXPECT_TRUE(other.run(userSql("FValid=0")));
        login->edpassword->setText("n3w pass");
        PressReLogin(login);
        return login->result();
    });
    ui.clear();
    w->actSave->trigger();
    EXPECT_EQ(ui.texts(), QStringList{NoLongerAllowedText("该用户已被禁用！")});
    processEvents();   // the user's next press comes after the event loop ran
    // Still disabled: told, not asked.
    ui.clear();
    w->actSave->trigger();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(ui.texts(), QStringList{"您的用户【" + superUser() + "】已被禁用或删除，不再有效！\r\r提示：请联系系统管理员，或以有效的用户重新登录。"});
    // Enabled again: the next press offers the login, and the note is saved.
    ASSERT_TRUE(other.run(userSql("FValid=1")));
    ui.clear();
    w->actSave->trigger();
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(ui.texts(), QStringList{"发货单保存成功。"});
    EXPECT_EQ(other.count("select * from cqStockBillEntry"), 3);
    ASSERT_TRUE(other.run(userSql("FPassword='" + passwordHex() + "'")));
    w->close();
    processEvents();
}

// A user renamed on another computer logs in in place under his new name: the main window shows it.
TEST_F(SessionRenewalTest, TheMainWindowShowsTheRenamedUser)
{
    ASSERT_TRUE(loginSuperUser());
    TfrmMain3 mainWindow;   // not shown: its own start-up would log in
    mainWindow.showSessionUser();
    ASSERT_EQ(mainWindow.LUSERNAME->text(), superUser());
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner")));
    ASSERT_TRUE(other.run(userSql("FUserName='新老板'")));
    int prompts = 0;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *login = qobject_cast<TfrmReLogin *>(d);
        EXPECT_TRUE(login);
        if (!login)
            return int(QDialog::Rejected);
        ++prompts;
        EXPECT_EQ(login->edusername->text(), "新老板");
        login->edpassword->setText(password());
        PressReLogin(login);
        return login->result();
    });
    EXPECT_EQ(value("select 1"), "1");
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(gUserName, "新老板");
    EXPECT_EQ(mainWindow.LUSERNAME->text(), "新老板");
    ASSERT_TRUE(other.run("update cq_user set FUserName='" + superUser() + "' where FUserName='新老板'"));
    ASSERT_TRUE(loginSuperUser());
}

// The write that met the ended session goes again after the login in place under its own key: when
// the reply of that repeat is lost, the write is asked after and found stored, and stored once.
TEST_F(SessionRenewalTest, AWriteSentAgainAfterTheLoginKeepsItsKey)
{
    TestProxy proxy(ports().data);
    // The line to the data server, also for the login in place.
    const auto port = gDBPort;
    gDBPort = QString::number(proxy.port());
    frmData->setDataServerAddress("127.0.0.1", QString::number(proxy.port()));
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner")));
    ASSERT_TRUE(other.run(userSql("FPassword='" + DesEncryptToHex("n3w pass") + "'")));
    int asked = 0;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *login = qobject_cast<TfrmReLogin *>(d);
        EXPECT_TRUE(login);
        if (!login)
            return int(QDialog::Rejected);
        // The refused write has gone; the reply of its repeat is cut.
        proxy.arm(TestProxy::Fault::CutBeforeReply, "DATASRV_SET_COMPLEXDATA");
        ++asked;
        login->edpassword->setText("n3w pass");
        PressReLogin(login);
        return login->result();
    });
    bool stored = false;
    {
        WritePress press;
        stored = exec("insert into piOperation(FOperation,FMemo) values('测试','key-kept-row')");
    }
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(proxy.faulted()) << proxy.matched();
    EXPECT_TRUE(stored) << "asked after under its key, the write is found stored: " << ui.texts().join("|").toStdString();
    EXPECT_EQ(other.count("select * from piOperation where FMemo='key-kept-row'"), 1);
    gDBPort = port;
    frmData->setDataServerAddress("127.0.0.1", QString::number(ports().data));
    dropKeptConnections();
}

// The window waits for the write (its answer is late): the session ends between the save's read and
// its batch, so the write thread meets the ended session and the login in place opens from the event
// loop over the waiting window; the receipt is saved once and the window ends its wait.
TEST_F(SessionRenewalTest, AWaitingWindowsWriteAsksFromTheEventLoop)
{
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner")));
    TestProxy proxy(ports().data);
    frmData->setDataServerAddress("127.0.0.1", QString::number(proxy.port()));
    auto receipt = std::make_unique<TfrmSaleShoukuan>();
    receipt->show();
    receipt->activateWindow();
    ASSERT_TRUE(TAVRIN_WAIT(receipt->isActiveWindow()));
    receipt->edcs->setText("张三");
    SetCustomerId(receipt->edcs, cs);
    receipt->edaccount->setEditText("现金");
    receipt->edamount->setText("100");
    proxy.beforeForwarding("insert into cqsaleshoukuan",
                           [&] { EXPECT_TRUE(other.run(userSql("FPassword='" + DesEncryptToHex("n3w pass") + "'"))); });
    QWidget *promptParent = nullptr;
    bool waitingMeanwhile = false;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *login = qobject_cast<TfrmReLogin *>(d);
        EXPECT_TRUE(login);
        if (!login)
            return int(QDialog::Rejected);
        promptParent = login->parentWidget();
        waitingMeanwhile = WaitingWriteRunning(receipt.get());
        login->edpassword->setText("n3w pass");
        PressReLogin(login);
        return login->result();
    });
    const int inlineMs = WaitingWriteInlineMs();
    SetWaitingWriteInlineMs(0);
    ui.clear();
    receipt->spsavebill->click();
    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(receipt.get())));
    SetWaitingWriteInlineMs(inlineMs);
    EXPECT_TRUE(waitingMeanwhile);
    EXPECT_EQ(promptParent, receipt.get());
    EXPECT_EQ(ui.texts(), QStringList{"收款单保存成功。"});
    EXPECT_EQ(other.count("select * from cqsaleshoukuan"), 1);
    receipt.reset();
    frmData->setDataServerAddress("127.0.0.1", QString::number(ports().data));
    dropKeptConnections();
}

// A write goes under the session it copied as it started: what the window thread sets meanwhile (a
// token that is no session, another data set, no login to fall back on, another user who is no
// administrator) does not reach it. (That
// the login in place's new session does reach it, through the renewal's answer, the test above shows:
// the copy it started with holds the ended token.)
TEST_F(SessionRenewalTest, AWriteGoesUnderTheSessionItStartedWith)
{
    const QString token = gDataSessionToken.get(), dataSet = gDBName;
    const DataLoginInputs login = lastDataLogin();
    QWidget owner;
    std::promise<void> go;
    std::shared_future<void> changed = go.get_future().share();
    const QString userId = gUserID, admin = gIfAdmin;
    ASSERT_EQ(admin, QStringLiteral("1"));
    QString users;
    bool read = false, ended = false, allowed = false;
    const int inlineMs = WaitingWriteInlineMs();
    SetWaitingWriteInlineMs(0);
    RunWaitingWrite(
        &owner, QStringLiteral("正在保存…"),
        [changed, &users, &allowed] {
            changed.wait();
            allowed = CheckPermission(11, PermRight);
            return DATASRV_GetValue(QStringLiteral("select count(*) from cq_user where FUserName='店主'"), users);
        },
        [&](bool ok, bool) {
            read = ok;
            ended = true;
            return ok;
        });
    SetWaitingWriteInlineMs(inlineMs);
    gDataSessionToken = QStringLiteral("not.a.session");
    gDBName = QStringLiteral("no_such_data_set");
    setLastDataLogin(DataLoginInputs());
    gUserID = QStringLiteral("999");
    gIfAdmin = QStringLiteral("0");
    QString v;
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_FALSE(DATASRV_GetValue(QStringLiteral("select 1"), v)) << "the window thread's calls go under what it set";
    }
    go.set_value();
    EXPECT_TRUE(TAVRIN_WAIT(ended));
    gDataSessionToken = token;
    gDBName = dataSet;
    setLastDataLogin(login);
    gUserID = userId;
    gIfAdmin = admin;
    EXPECT_TRUE(read);
    EXPECT_EQ(users, QStringLiteral("1"));
    EXPECT_TRUE(allowed) << "the rights of the user the write started as";
}

// The login in place hands its new session to the waiting write in its answer: the write, which
// started under the ended one, sends again under the new one and goes on under it.
TEST_F(SessionRenewalTest, TheRenewalsAnswerBecomesTheWritesSession)
{
    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner")));
    ASSERT_TRUE(other.run(userSql("FPassword='" + DesEncryptToHex("n3w pass") + "'")));
    ui::ScopedModalDriver driver([&](QDialog *d) {
        auto *login = qobject_cast<TfrmReLogin *>(d);
        EXPECT_TRUE(login);
        if (!login)
            return int(QDialog::Rejected);
        login->edpassword->setText("n3w pass");
        PressReLogin(login);
        return login->result();
    });
    const QString ended = gDataSessionToken.get();
    QWidget owner;
    QString writtenUnder;
    bool written = false, done = false;
    const int inlineMs = WaitingWriteInlineMs();
    SetWaitingWriteInlineMs(0);
    {
        WritePress press;
        RunWaitingWrite(
            &owner, QStringLiteral("正在保存…"),
            [&writtenUnder] {
                QString hint;
                const bool ok = DATASRV_ExecSQL(
                    QStringLiteral("insert into piOperation(FOperation,FMemo) values('测试','renewed-copy')"), hint);
                writtenUnder = CurrentSession().token;
                return ok;
            },
            [&](bool ok, bool) {
                written = ok;
                done = true;
                return ok;
            });
    }
    EXPECT_TRUE(TAVRIN_WAIT(done));
    SetWaitingWriteInlineMs(inlineMs);
    EXPECT_TRUE(written) << ui.texts().join("|").toStdString();
    EXPECT_NE(writtenUnder, ended);
    EXPECT_EQ(writtenUnder, gDataSessionToken.get());
    EXPECT_EQ(other.count("select * from piOperation where FMemo='renewed-copy'"), 1);
}

// Every write the user waits for, by a clerk and by an administrator, after another computer ended
// the session: the login in place opens over the window that pressed, names what changed, and the
// document (or the audit, the reversal) is stored once after the login.
TEST_F(SessionRenewalTest, EveryWriteRenewsTheSessionInPlace)
{
    enum class Doc { Note, Receipt, Payment, QuickReceipt, Audit, Reversal, ReceiptAudit, ReceiptReversal };
    struct DocCase {
        const char *name;
        Doc doc;
        QString done;   // the success text
    };
    const QList<DocCase> docs{
        {"delivery note", Doc::Note, "发货单保存成功。"},   {"receipt", Doc::Receipt, "收款单保存成功。"},
        {"payment", Doc::Payment, "付款单保存成功。"},      {"quick receipt", Doc::QuickReceipt, "快捷收款成功。"},
        {"audit", Doc::Audit, "本单已被成功审核。"},        {"reversal", Doc::Reversal, "本单反审核成功。"},
        {"receipt's audit", Doc::ReceiptAudit, "本单已被成功审核。"},
        {"receipt's reversal", Doc::ReceiptReversal, "本单反审核成功。"},
    };
    struct User {
        const char *name;
        QString id, userName, password;
    };
    const QList<User> users{{"clerk", "91", "小王", "clerk-1"}, {"administrator", "92", "老板", "boss-1"}};
    const QString marker = "999901";   // a rights row that no write needs
    ASSERT_TRUE(exec(QStringList{
        "insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) values(91,'091','小王','"
            + DesEncryptToHex("clerk-1") + "',1,0),(92,'092','老板','" + DesEncryptToHex("boss-1") + "',1,1)",
        "insert into cq_UserPermission(FUserID,FPermissionID) select 91,FPerssionID from cq_ModulePermission "
        "where FPerssionID%100 not in (40,42)",
        "insert into picuslink(FItemID,FCSName,FCSType,FCQIANKUAN,FSQIANKUAN) values(50,'华东','供应商',0,1000)",
    }));

    struct Scenario {
        const char *name;
        QString change;          // the other computer's change (%1: the user's id)
        QList<QStringList> typed;   // per press: the passwords typed ("" presses 取消; none: not asked)
        QString reason;          // how the login in place begins
        bool saved;
        QStringList hints;       // the login window's refusals
    };
    const QString newHex = DesEncryptToHex("n3w pass");
    const QList<Scenario> scenarios{
        {"password changed", "update cq_user set FPassword='" + newHex + "' where FUserID=%1", {{"n3w pass"}},
         "本次登录已失效：该用户的密码已更改，请重新登录", true, {}},
        {"wrong, then right", "update cq_user set FPassword='" + newHex + "' where FUserID=%1", {{"wrong", "n3w pass"}},
         "本次登录已失效：该用户的密码已更改，请重新登录", true, {"用户名或密码错误！"}},
        {"wrong, 取消, then right at the next press", "update cq_user set FPassword='" + newHex + "' where FUserID=%1",
         {{"wrong", ""}, {"n3w pass"}}, "本次登录已失效：该用户的密码已更改，请重新登录", true, {"用户名或密码错误！"}},
        {"renamed", "update cq_user set FUserName='新名字' where FUserID=%1", {{"*"}},
         "本次登录已失效：该用户已改名为【新名字】，请以新的用户名称重新登录", true, {}},
        {"disabled", "update cq_user set FValid=0 where FUserID=%1", {{}}, QString(), false, {}},
        {"rights changed", "delete from cq_UserPermission where FUserID=%1 and FPermissionID=" + marker, {{"*"}},
         "本次登录已失效：该用户的权限已更改，请重新登录", true, {}},
    };

    OtherComputer other;
    ASSERT_TRUE(other.login(ports().data, dataSetName(), "店主", DesEncryptToHex("owner")));
    for (const User &u : users) {
        for (const Scenario &sc : scenarios) {
            for (const DocCase &d : docs) {
                SCOPED_TRACE(std::string(u.name) + " / " + sc.name + " / " + d.name);
                // The user as he was, logged in afresh; no documents.
                ASSERT_TRUE(other.run("update cq_user set FUserName='" + u.userName + "',FPassword='"
                                      + DesEncryptToHex(u.password) + "',FValid=1 where FUserID=" + u.id));
                ASSERT_TRUE(other.run("delete from cq_UserPermission where FUserID=" + u.id + " and FPermissionID="
                                      + marker));
                ASSERT_TRUE(other.run("insert into cq_UserPermission(FUserID,FPermissionID) values(" + u.id + ","
                                      + marker + ")"));
                {
                    const ::tavrin::test::FixtureCalls own;
                    ASSERT_TRUE(DATASRV_UserLogin(gDBHost, gDBPort, gSqlDialect, gDBName, u.userName,
                                                  DesEncryptToHex(u.password), gSysParas.DS_COMPUTERNAME(),
                                                  gSysParas.DS_INTERNALIP(), false)
                                && gUserLoginSuccess);
                }
                ASSERT_TRUE(exec(QStringList{"delete from cqStockBillEntry", "delete from cqStockBill",
                                             "delete from cqsaleshoukuan", "delete from cqcgfukuan",
                                             "delete from piperfinance"}));
                const QString stockA = value("select FStockQty from cqproduct where FModelID=" + QString::number(a));

                // The window, and what is stored before the press.
                std::unique_ptr<QWidget> window;
                TfrmSaleBill *note = nullptr;
                if (d.doc == Doc::Note || d.doc == Doc::Audit || d.doc == Doc::Reversal || d.doc == Doc::QuickReceipt) {
                    note = open();
                    ASSERT_TRUE(note);
                    ASSERT_NO_FATAL_FAILURE(fillThreeLines(note));
                    if (d.doc != Doc::Note) {
                        ui.clear();
                        note->actSave->trigger();
                        ASSERT_TRUE(saved()) << ui.texts().join("|").toStdString();
                    }
                    if (d.doc == Doc::Reversal || d.doc == Doc::QuickReceipt) {
                        note->spaudit->click();
                        ASSERT_EQ(value("select FBillStatus from cqStockBill"), "已审核");
                    }
                }
                TfrmMerchantMoneyBill *money = nullptr;
                const bool storedReceipt = d.doc == Doc::ReceiptAudit || d.doc == Doc::ReceiptReversal;
                if (d.doc == Doc::Receipt || d.doc == Doc::Payment || storedReceipt) {
                    money = d.doc != Doc::Payment ? static_cast<TfrmMerchantMoneyBill *>(new TfrmSaleShoukuan)
                                                  : new TfrmProcureFukuan;
                    window.reset(money);
                    money->show();
                    money->activateWindow();
                    processEvents();
                    money->edcs->setText(d.doc != Doc::Payment ? "张三" : "华东");
                    SetCustomerId(money->edcs, d.doc != Doc::Payment ? cs : "50");
                    money->edaccount->setEditText("现金");
                    money->edamount->setText("100");
                    if (storedReceipt) {
                        ui.clear();
                        money->spsavebill->click();
                        ASSERT_TRUE(ui.texts().contains("收款单保存成功。")) << ui.texts().join("|").toStdString();
                    }
                    if (d.doc == Doc::ReceiptReversal) {
                        money->spaudit->click();
                        ASSERT_EQ(value("select FBillStatus from cqsaleshoukuan"), "已审核");
                    }
                }
                const QString arrearsBefore = value("select IfNull(FCQIANKUAN,0) from picuslink where FItemID=" + cs);
                std::unique_ptr<TfrmSaleQuickShoukuan> quick;
                if (d.doc == Doc::QuickReceipt) {
                    quick = std::make_unique<TfrmSaleQuickShoukuan>();
                    quick->l_SaleInterID = note->l_InterID;
                    quick->l_CSID = cs;
                    quick->l_CSName = "张三";
                    quick->l_BillNo = value("select FBillNo from cqStockBill");
                    note->close();   // the receipt is made from the list of the note's receipts
                    note = nullptr;
                    quick->show();
                    quick->activateWindow();
                    processEvents();
                }
                ASSERT_TRUE(other.run(sc.change.arg(u.id)));

                // The presses, each answering its login in place.
                int prompts = 0;
                QStringList hints;
                QList<QWidget *> promptParents;
                QStringList typed;
                QList<QWidget *> entries;   // every entry the presses opened (a later one may reuse an address)
                ui::ScopedModalDriver driver([&](QDialog *dlg) {
                    if (auto *e = qobject_cast<TfrmQuickMoneyEntry *>(dlg)) {
                        entries << e;
                        e->activateWindow();
                        waitFor([e] { return e->isActiveWindow(); }, 2000);
                        e->edamount->setText("50");
                        e->spsavebill->click();
                        return e->result();
                    }
                    auto *login = qobject_cast<TfrmReLogin *>(dlg);
                    EXPECT_TRUE(login);
                    if (!login)
                        return int(QDialog::Rejected);
                    ++prompts;
                    promptParents << login->parentWidget();
                    EXPECT_TRUE(login->lreason->text().startsWith(sc.reason)) << login->lreason->text().toStdString();
                    EXPECT_EQ(login->edusername->text(), QString(sc.reason.contains("改名") ? "新名字" : u.userName));
                    for (const QString &t : typed) {
                        if (t.isEmpty()) {
                            login->btnCANCEL->click();
                            break;
                        }
                        login->edpassword->setText(t == "*" ? u.password : t);
                        PressReLogin(login);
                        if (login->result() != QDialog::Rejected || !login->isVisible())
                            break;
                        hints << login->lhint->text();
                    }
                    return login->result();
                });
                int expectedPrompts = 0;
                QStringList expectedHints = sc.hints;
                for (const QStringList &press : sc.typed) {
                    typed = press;
                    // A login cancelled at the quick receipt entry's opening leaves the entry shut
                    // (its 保存 off): the press asks once.
                    expectedPrompts += press.isEmpty() ? 0 : 1;
                    ui.clear();
                    // The user presses in the window: it is the active one.
                    QWidget *pressing = money ? static_cast<QWidget *>(money)
                        : quick               ? static_cast<QWidget *>(quick.get())
                                              : note;
                    pressing->activateWindow();
                    waitFor([pressing] { return pressing->isActiveWindow(); }, 2000);
                    switch (d.doc) {
                    case Doc::Note:
                        note->actSave->trigger();
                        break;
                    case Doc::Audit:
                        note->spaudit->click();
                        break;
                    case Doc::Reversal:
                        ui.answer(ui::Yes);
                        note->actReverse->trigger();
                        break;
                    case Doc::Receipt:
                    case Doc::Payment:
                        money->spsavebill->click();
                        break;
                    case Doc::ReceiptAudit:
                        money->spaudit->click();
                        break;
                    case Doc::ReceiptReversal:
                        ui.answer(ui::Yes);
                        money->actReverse->trigger();
                        break;
                    case Doc::QuickReceipt:
                        quick->btnsaveclauses->click();
                        break;
                    }
                    processEvents();
                }

                EXPECT_EQ(prompts, expectedPrompts);
                EXPECT_EQ(hints, expectedHints);
                // The login opens over the window that pressed (the quick receipt's list, or its entry).
                QWidgetList pressed{money ? static_cast<QWidget *>(money) : note};
                if (d.doc == Doc::QuickReceipt)
                    pressed = QWidgetList{quick.get()} + entries;
                for (QWidget *parent : promptParents)
                    EXPECT_TRUE(pressed.contains(parent)) << parent;
                if (sc.saved) {
                    EXPECT_TRUE(ui.texts().contains(d.done)) << ui.texts().join("|").toStdString();
                } else {
                    EXPECT_EQ(ui.lastText(), "您的用户【" + u.userName
                                                 + "】已被禁用或删除，不再有效！\r\r提示：请联系系统管理员，或以有效的用户重新登录。");
                }
                // Stored once, or not at all (read by the owner: this session may have ended).
                const int notes = other.count("select * from cqStockBill");
                const int receipts = other.count("select * from cqsaleshoukuan");
                const int payments = other.count("select * from cqcgfukuan");
                const QString status = other.count("select * from cqStockBill where FBillStatus='已审核'") == 1
                    ? "已审核" : "未审核";
                switch (d.doc) {
                case Doc::Note:
                    EXPECT_EQ(notes, sc.saved ? 1 : 0);
                    EXPECT_EQ(other.count("select * from cqStockBillEntry"), sc.saved ? 3 : 0);
                    break;
                case Doc::Receipt:
                    EXPECT_EQ(receipts, sc.saved ? 1 : 0);
                    break;
                case Doc::Payment:
                    EXPECT_EQ(payments, sc.saved ? 1 : 0);
                    break;
                case Doc::QuickReceipt:
                    EXPECT_EQ(receipts, sc.saved ? 1 : 0);
                    break;
                case Doc::Audit:
                    EXPECT_EQ(status, sc.saved ? "已审核" : "未审核");
                    EXPECT_EQ(other.count("select * from cqproduct where FModelID=" + QString::number(a)
                                          + " and FStockQty=" + stockA + "-2"),
                              sc.saved ? 1 : 0)
                        << "the stock moved once";
                    break;
                case Doc::ReceiptAudit:
                case Doc::ReceiptReversal: {
                    const bool audited = (d.doc == Doc::ReceiptAudit) == sc.saved;
                    EXPECT_EQ(receipts, 1);
                    EXPECT_EQ(other.count(QString("select * from cqsaleshoukuan where FBillStatus='%1'")
                                              .arg(audited ? "已审核" : "未审核")),
                              1);
                    EXPECT_EQ(other.count("select * from piperfinance"), audited ? 1 : 0) << "the journal row once";
                    const double moved = d.doc == Doc::ReceiptAudit ? -100 : 100;
                    EXPECT_EQ(other.count(QString("select * from picuslink where FItemID=%1 and round(IfNull(FCQIANKUAN,0)-(%2),2)=0")
                                              .arg(cs)
                                              .arg(arrearsBefore.toDouble() + (sc.saved ? moved : 0))),
                              1)
                        << "the arrears moved once";
                    if (d.doc == Doc::ReceiptAudit && sc.saved) {
                        // The auditor as the login in place left him (a renamed user under his new name).
                        EXPECT_EQ(other.count("select * from cqsaleshoukuan where FAuditor='"
                                              + QString(sc.reason.contains("改名") ? "新名字" : u.userName) + "'"),
                                  1);
                        EXPECT_EQ(money->edAuditor->text(), sc.reason.contains("改名") ? "新名字" : u.userName);
                    }
                    break;
                }
                case Doc::Reversal:
                    EXPECT_EQ(status, sc.saved ? "未审核" : "已审核");
                    EXPECT_EQ(other.count("select * from cqproduct where FModelID=" + QString::number(a)
                                          + " and FStockQty=" + stockA),
                              sc.saved ? 1 : 0)
                        << "the stock moved back once";
                    break;
                }
                if (sc.saved && sc.reason.contains("改名")) {
                    EXPECT_EQ(gUserName, "新名字");
                }
                quick.reset();
                window.reset();
                if (note)
                    note->close();
                processEvents();
            }
        }
    }
}

// The login in place's own login while a server takes calls and does not answer: 登录 returns at
// once, the window thread keeps its pulse while the login waits (a note counts the seconds), one box
// names the silent data server and the seconds waited, and the window stays open; once the server
// answers again the next 登录 renews the session and the note waiting for it is saved once. The
// login in place makes no call to the control server: a silent one holds nothing.
TEST_F(SessionRenewalTest, TheLoginInPlaceWaitsForASilentServerWithoutHoldingTheWindow)
{
    SilentServer silentServer;
    ASSERT_GT(silentServer.port(), 0);
    const int dataRead = frmData->DS_DATA_SQLCONN.readTimeoutMs(), ctrlRead = frmData->DS_CTRL_SQLCONN.readTimeoutMs();
    const int inlineMs = WaitingWriteInlineMs();
    timers::setOverride(QStringLiteral("writenote"), 0);
    // A silent server's call waits until the window thread's pulse ends it; the window thread waits for none.
    frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), kSilentReadMs);
    frmData->DS_CTRL_SQLCONN.setTimeouts(frmData->DS_CTRL_SQLCONN.connectTimeoutMs(), kSilentReadMs);
    SetWaitingWriteInlineMs(20);
    const QString dataPort = gDBPort;
    const HostPort control = ctrlAddress();
    const QString silentPort = QString::number(silentServer.port());
    struct Case {
        const char *name;
        std::function<void()> silence, wake;
        QString server;   // named in the box; empty: the login goes through at once
    };
    const QList<Case> cases{
        {"data server silent", [&] { gDBPort = silentPort; }, [&] { gDBPort = dataPort; }, "数据服务器"},
        {"control server silent", [&] { setCtrlAddress("127.0.0.1", silentPort); },
         [&] { setCtrlAddress(control.host, control.port); }, QString()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        OtherComputer other;
        TfrmSaleBill *note = noteWhileThePasswordChanges(other);
        ASSERT_TRUE(note);

        int prompts = 0, presses = 0, ticks = 0, waitedOut = -1, pressWaitedOut = -1;
        qint64 waited = -1;
        QStringList boxes;
        bool noteShown = false, openAfter = false;
        ui::ScopedModalDriver driver([&](QDialog *d) {
            TfrmReLogin *login = ReLoginOf(d);
            if (!login)
                return int(QDialog::Rejected);
            ++prompts;
            k.silence();
            login->edpassword->setText("n3w pass");
            QElapsedTimer pressed;
            pressed.start();
            ++presses;
            const int timedOut = callsTimedOut();
            login->btnLOGIN->click();
            pressWaitedOut = callsTimedOut() - timedOut;
            {
                Pulse pulse([login] { return login->loggingIn(); });
                EXPECT_TRUE(waitFor([&] {
                    noteShown = noteShown || login->lwaiting->text().startsWith("正在登录…");
                    return !login->loggingIn();
                }, 20000));
                waited = pressed.elapsed();
                waitedOut = pulse.callsWaitedOut();
                ticks = pulse.ticks();
            }
            boxes = ui.texts();
            openAfter = login->result() != QDialog::Accepted && login->isVisible();
            k.wake();
            if (login->result() == QDialog::Accepted)
                return login->result();
            ++presses;
            return PressReLogin(login);
        });
        ui.clear();
        note->actSave->trigger();
        ASSERT_TRUE(waitFor([&] { return !WaitingWriteRunning(note); }, 30000));
        k.wake();
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(pressWaitedOut, 0) << "登录 waited for the server";
        EXPECT_EQ(waitedOut, 0) << "a call waited out its time-out: the window thread stood still while the login waited";
        if (k.server.isEmpty()) {
            EXPECT_EQ(presses, 1);
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" / ").toStdString();
        } else {
            EXPECT_EQ(presses, 2);
            EXPECT_GE(ticks, 10) << "the window waited for the server";
            EXPECT_TRUE(noteShown) << "no note of the seconds waited";
            EXPECT_TRUE(openAfter) << "the login in place stays open to try again";
            ASSERT_EQ(boxes.size(), 1) << boxes.join(" / ").toStdString();
            const QRegularExpressionMatch m =
                QRegularExpression(k.server + QStringLiteral("没有应答（已等待(\\d+)秒）")).match(boxes[0]);
            ASSERT_TRUE(m.hasMatch()) << boxes[0].toStdString();
            EXPECT_GE(m.captured(1).toInt(), 1);
            EXPECT_LE(m.captured(1).toLongLong(), (waited + 999) / 1000);
        }
        QStringList expected = boxes;
        expected << "发货单保存成功。";
        EXPECT_EQ(ui.texts(), expected);
        EXPECT_EQ(other.count("select * from cqStockBill"), 1);
        EXPECT_EQ(other.count("select * from cqStockBillEntry"), 3);
        EXPECT_TRUE(exec("update cqStockBill set FMemo='after'")) << "the renewed session goes on";
        ASSERT_TRUE(other.run(userSql("FPassword='" + passwordHex() + "'")));
        note->close();
        processEvents();
    }
    EXPECT_TRUE(TAVRIN_WAIT(ReLoginCallsOnTheirWay() == 0));
    SetWaitingWriteInlineMs(inlineMs);
    frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), dataRead);
    frmData->DS_CTRL_SQLCONN.setTimeouts(frmData->DS_CTRL_SQLCONN.connectTimeoutMs(), ctrlRead);
    timers::clearOverrides();
}

// 取消 while the login in place's login is on its way: declined at once (the note is not saved, the
// window stays), and the login's answer that comes after changes nothing: the program keeps the
// session it had (the ended one), so the next 保存 offers the login again, which saves the note once.
TEST_F(SessionRenewalTest, CancelWhileTheLoginIsOnItsWayDeclinesAndItsLateAnswerChangesNothing)
{
    TestProxy proxy(ports().data);
    ASSERT_TRUE(proxy.listening());
    const QString dataPort = gDBPort;
    gDBPort = QString::number(proxy.port());
    frmData->setDataServerAddress("127.0.0.1", gDBPort);
    dropKeptConnections();
    OtherComputer other;
    TfrmSaleBill *note = noteWhileThePasswordChanges(other);
    ASSERT_TRUE(note);
    const QString token = gDataSessionToken.get(), userId = gUserID, userName = gUserName;
    const QString lastPassword = lastDataLogin().password;
    const int inlineMs = WaitingWriteInlineMs();
    SetWaitingWriteInlineMs(20);

    int prompts = 0;
    bool waitedForIt = false, cancelled = false;
    ui::ScopedModalDriver driver([&](QDialog *d) {
        TfrmReLogin *login = ReLoginOf(d);
        if (!login)
            return int(QDialog::Rejected);
        login->edpassword->setText("n3w pass");
        if (++prompts > 1)
            return PressReLogin(login);
        // The login reaches the server; its answer is held on the line.
        proxy.arm(TestProxy::Fault::Hold, "DATASRV_GET_LOGIN");
        login->btnLOGIN->click();
        waitedForIt = login->loggingIn() && waitFor([&] { return proxy.holding(); }, 10000);
        login->btnCANCEL->click();
        cancelled = !login->loggingIn() && login->result() == QDialog::Rejected;
        return login->result();
    });
    ui.clear();
    note->actSave->trigger();
    ASSERT_TRUE(waitFor([&] { return !WaitingWriteRunning(note); }, 30000));
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(waitedForIt);
    EXPECT_TRUE(cancelled) << "取消 declines at once";
    EXPECT_EQ(ui.texts(), QStringList{"本次登录已失效：该用户的密码已更改，请重新登录"});
    EXPECT_EQ(other.count("select * from cqStockBill"), 0);

    // The answer comes after all: the session stays as it was.
    proxy.release();
    EXPECT_TRUE(TAVRIN_WAIT(ReLoginCallsOnTheirWay() == 0));
    processEvents();
    EXPECT_EQ(gDataSessionToken.get(), token) << "a late answer set the session";
    EXPECT_EQ(gUserID, userId);
    EXPECT_EQ(gUserName, userName);
    EXPECT_EQ(lastDataLogin().password, lastPassword);

    // The next 保存 meets the ended session again and is offered the login.
    ui.clear();
    note->actSave->trigger();
    ASSERT_TRUE(waitFor([&] { return !WaitingWriteRunning(note); }, 30000));
    SetWaitingWriteInlineMs(inlineMs);
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(ui.texts(), QStringList{"发货单保存成功。"});
    EXPECT_EQ(other.count("select * from cqStockBill"), 1);
    EXPECT_EQ(other.count("select * from cqStockBillEntry"), 3);
    EXPECT_NE(gDataSessionToken.get(), token);
    ASSERT_TRUE(other.run(userSql("FPassword='" + passwordHex() + "'")));
    note->close();
    processEvents();
    gDBPort = dataPort;
    frmData->setDataServerAddress("127.0.0.1", gDBPort);
    dropKeptConnections();
}

} // namespace session_renewal_test
