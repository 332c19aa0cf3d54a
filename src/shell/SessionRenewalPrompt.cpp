#include "shell/SessionRenewalPrompt.h"
#include "platform/BlockingCall.h"

#include "shell/CloudDialogs.h"
#include "shell/uniMain3.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingWrite.h"
#include "platform/Guarded.h"
#include "platform/TimerSeam.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/Des.h"
#include "server/Session.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tavrin {

QString NoLongerAllowedText(const QString &serverHint)
{
    return serverHint.trimmed()
        + QStringLiteral("\r\r您已不能再登录。所有窗口保持原样，可从中查看和抄录尚未保存的内容；请联系系统管理员。");
}

TfrmReLogin::TfrmReLogin(const SessionRenewalRequest &request, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReLogin"));
    setWindowTitle(QStringLiteral("重新登录"));
    // A renamed user logs in under his new name, the one the server named.
    const QString user = request.renamedTo.isEmpty() ? gUserName : request.renamedTo;
    const QString how = request.renamedTo.isEmpty()
        ? QStringLiteral("请输入密码重新登录")
        : QStringLiteral("请以新的用户名称【%1】输入密码重新登录").arg(user);
    lreason = formkit::label(this, "lreason",
                             request.reason.trimmed() + QStringLiteral("\n\n") + how
                                 + QStringLiteral("：登录后继续刚才的操作（正在保存的单据随即保存）；"
                                                  "取消则所有窗口保持原样。"));
    lreason->setWordWrap(true);
    edusername = formkit::lineEdit(this, "edusername");
    edusername->setText(user);
    edusername->setReadOnly(true);
    edusername->setEnabled(false);
    edpassword = formkit::lineEdit(this, "edpassword", true);
    lhint = formkit::label(this, "lhint", QString());
    lhint->setStyleSheet(QStringLiteral("color: #c00000;"));
    lhint->setWordWrap(true);
    lwaiting = formkit::label(this, "lwaiting", QString());
    lwaiting->hide();
    m_tick = new QTimer(this);
    connect(m_tick, &QTimer::timeout, this, &TfrmReLogin::showWaitedSeconds);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名称:"), edusername);
    form->addRow(QStringLiteral("密码:"), edpassword);
    auto *box = new QVBoxLayout(this);
    box->addWidget(lreason);
    box->addLayout(form);
    box->addWidget(lhint);
    box->addWidget(lwaiting);
    box->addLayout(formkit::okCancelRow(this, &btnLOGIN, &btnCANCEL, QStringLiteral("登录"), "btnLOGIN",
                                        QStringLiteral("取消"), "btnCANCEL"));
    btnLOGIN->setDefault(true);
    resize(420, 230);
    connect(btnLOGIN, &QPushButton::clicked, this, &TfrmReLogin::btnLOGINClick);
    connect(btnCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    edpassword->setFocus();
}

// A login on its way: its answer, written by the thread that made the call; the window takes it.
struct TfrmReLogin::Attempt {
    std::mutex lock;
    std::condition_variable came;
    std::optional<DataLoginAnswer> answer;   // under lock
    bool abandoned = false;                  // under lock: the window closed or went
    TfrmReLogin *window = nullptr;           // while not abandoned
    QString user, password;
};

namespace {

std::atomic<int> g_onTheirWay{0};

} // namespace

int ReLoginCallsOnTheirWay() { return g_onTheirWay.load(); }

TfrmReLogin::~TfrmReLogin() { abandon(); }

void TfrmReLogin::done(int result)
{
    abandon();
    QDialog::done(result);
}

void TfrmReLogin::abandon()
{
    if (!m_attempt)
        return;
    {
        const std::lock_guard<std::mutex> l(m_attempt->lock);
        m_attempt->abandoned = true;
    }
    m_attempt.reset();
    showWaiting(false);
}

void TfrmReLogin::showWaiting(bool waiting)
{
    edpassword->setEnabled(!waiting);
    btnLOGIN->setEnabled(!waiting);
    if (waiting) {
        setCursor(Qt::BusyCursor);
        btnCANCEL->setCursor(Qt::ArrowCursor);
        m_tick->start(timers::interval(QStringLiteral("writenote"), 1000));
        return;
    }
    unsetCursor();
    m_tick->stop();
    lwaiting->clear();
    lwaiting->hide();
}

void TfrmReLogin::showWaitedSeconds()
{
    m_tick->setInterval(1000);
    lwaiting->setText(QStringLiteral("正在登录… %1 秒").arg(m_waited.elapsed() / 1000));
    lwaiting->show();
}

void TfrmReLogin::btnLOGINClick()
{
    if (m_attempt)
        return;   // one login at a time
    guarded("TfrmReLogin::btnLOGINClick", [&] {
        auto attempt = std::make_shared<Attempt>();
        attempt->window = this;
        // The password exactly as typed, as every login takes it.
        attempt->user = edusername->text().trimmed();
        attempt->password = DesEncryptToHex(edpassword->text());
        m_attempt = attempt;
        m_waited.start();
        lhint->clear();
        // The call goes on a thread of its own: the write threads may all be waiting for this login.
        // It goes under a copy of the ended session (the server ends it with the login) and leaves
        // the program's session as it is: the window thread installs the answer.
        ++g_onTheirWay;
        std::thread([attempt, session = CurrentSession(), host = gDBHost, port = gDBPort, dialect = gSqlDialect,
                     dataSet = gDBName, computer = gSysParas.DS_COMPUTERNAME(), ip = gSysParas.DS_INTERNALIP(),
                     special = gSpecialFlag] {
            DataLoginAnswer a;
            guarded("login in place", [&] {
                const SessionCopy copy(session);
                a = DATASRV_UserLoginCall(host, port, dialect, dataSet, attempt->user, attempt->password, computer, ip,
                                          special, true);
            });
            {
                const std::lock_guard<std::mutex> l(attempt->lock);
                attempt->answer = std::move(a);
                attempt->came.notify_all();
                // Posted to the window while it lives (it cannot go while this holds the lock).
                if (!attempt->abandoned)
                    QMetaObject::invokeMethod(
                        attempt->window, [attempt] { attempt->window->take(attempt); }, Qt::QueuedConnection);
            }
            --g_onTheirWay;
        }).detach();
        // Within a moment the answer is taken at once, as a plain call's would be.
        bool came = false;
        {
            const BlockingCall blocked("a login's answer", BlockingCall::Bounded);
            std::unique_lock<std::mutex> l(attempt->lock);
            came = attempt->came.wait_for(l, std::chrono::milliseconds(WaitingWriteInlineMs()),
                                          [&] { return attempt->answer.has_value(); });
        }
        if (came)
            take(attempt);
        else
            showWaiting(true);
    });
}

void TfrmReLogin::take(const std::shared_ptr<Attempt> &attempt)
{
    if (attempt != m_attempt)
        return;   // taken already, or dropped
    m_attempt.reset();
    showWaiting(false);
    DataLoginAnswer a;
    {
        const std::lock_guard<std::mutex> l(attempt->lock);
        a = *attempt->answer;
    }
    guarded("TfrmReLogin::take", [&] { answered(a, attempt->user, attempt->password, m_waited.elapsed()); });
}

void TfrmReLogin::answered(const DataLoginAnswer &a, const QString &user, const QString &password, qint64 waitedMs)
{
    if (a.silent) {
        // No password was wrong: the window stays open with the session as it was, to try again.
        const QString text = shell::SilentServerText(QStringLiteral("数据服务器"), waitedMs);
        lhint->setText(text);
        ui::information(msg::kProgramName, text);
        edpassword->selectAll();
        edpassword->setFocus();
        return;
    }
    // A refused login answers an empty user and no session: the program goes on as the user it
    // was, with the ended session, so that a later call meets it and offers this login again.
    const QString id = gUserID, code = gUserCode, name = gUserName, pwd = gUserPwd, admin = gIfAdmin;
    const QString token = gDataSessionToken.get();
    const DataLoginInputs last = lastDataLogin();
    const bool ok = DATASRV_ApplyUserLogin(a) && gUserLoginSuccess;
    if (!ok) {
        gUserID = id;
        gUserCode = code;
        gUserName = name;
        gUserPwd = pwd;
        gIfAdmin = admin;
    }
    if (ok) {
        // A remembered login of this user logs in with the password now valid.
        if (UpdateRememberedPassword(user, password))
            gLoginUserPwd = password;
        accept();
        return;
    }
    const QString hint = gUserLoginHint.trimmed();
    if (hint.contains(QStringLiteral("禁用"))) {
        // Told by the failure of the refused call, which shows this in place of its own text.
        noLongerAllowed = NoLongerAllowedText(hint);
        // The ended session comes back once the action that asked is over (its further calls
        // fail as they are, with this text): once an administrator enables the user again, his
        // next call meets it and is offered this login anew.
        QTimer::singleShot(0, qApp, [token, last] {
            if (gDataSessionToken.get().isEmpty()) {
                gDataSessionToken = token;
                setLastDataLogin(last);
            }
        });
        reject();
        return;
    }
    gDataSessionToken = token;
    setLastDataLogin(last);
    lhint->setText(hint.isEmpty() ? msg::kReadFailed : hint);
    edpassword->selectAll();
    edpassword->setFocus();
}

void InstallSessionRenewalPrompt()
{
    SetSessionRenewalPrompt([](const SessionRenewalRequest &request) {
        TfrmReLogin d(request, QApplication::activeWindow());
        const int result = ui::execModal(&d);
        if (!d.noLongerAllowed.isEmpty())
            ui::setFailureNotice(d.noLongerAllowed);
        if (result != QDialog::Accepted)
            return SessionRenewal::Declined;
        // A renamed user logged in under his new name: the main window shows it.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *main = qobject_cast<TfrmMain3 *>(w))
                main->showSessionUser();
        }
        return SessionRenewal::Renewed;
    });
}

} // namespace tavrin
