#pragma once
// The login in place after the data server ended this computer's session (SessionRenewal.h): the
// same user (under his new name when he was renamed), his password typed again. 登录 logs in to the
// data set; a refused login keeps the window open with the server's reason (and the ended session,
// so that a later press offers the login again); for a user who may no longer log in (disabled) it
// closes as cancelled, and the failure of the refused call tells him so (NoLongerAllowedText). 取消
// keeps every window of the program as it is.
//
// The login runs off the window thread: within a moment (WaitingWriteInlineMs) it ends as a plain
// call would; else the window keeps painting with the note "正在登录… N 秒" while 取消 (or closing
// it) declines at once, and an answer that comes after that changes nothing. The answer is taken on
// the window thread, which alone sets the session. A data server that takes the login and does not
// answer ends it with a box naming it and the seconds waited; the window stays open for another try.
#include "server/SessionRenewal.h"

#include <QDialog>
#include <QElapsedTimer>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tavrin {

struct DataLoginAnswer;

class TfrmReLogin : public QDialog {
    Q_OBJECT
public:
    // request.reason: the server's text (why the session ended); a renamed user
    // (request.renamedTo) is offered his new name.
    explicit TfrmReLogin(const SessionRenewalRequest &request, QWidget *parent = nullptr);

    QLabel *lreason = nullptr;
    QLineEdit *edusername = nullptr;   // the logged-in user, not editable
    QLineEdit *edpassword = nullptr;
    QLabel *lhint = nullptr;           // the refusal of the last try
    QLabel *lwaiting = nullptr;        // while the login is on its way: "正在登录… N 秒"
    QPushButton *btnLOGIN = nullptr;
    QPushButton *btnCANCEL = nullptr;

    // Set when the user may no longer log in (the server's reason); the program's failures then say it.
    QString noLongerAllowed;

    ~TfrmReLogin() override;
    // True while the login of 登录 is on its way.
    bool loggingIn() const { return bool(m_attempt); }

public slots:
    void btnLOGINClick();

protected:
    // Closing the window while the login is on its way drops its answer (declined).
    void done(int result) override;

private:
    struct Attempt;
    void take(const std::shared_ptr<Attempt> &attempt);
    void answered(const DataLoginAnswer &answer, const QString &user, const QString &password, qint64 waitedMs);
    void abandon();
    void showWaiting(bool waiting);
    void showWaitedSeconds();

    std::shared_ptr<Attempt> m_attempt;   // the login on its way
    QElapsedTimer m_waited;
    QTimer *m_tick = nullptr;
};

// How many logins in place are still on their way (their answer may come after the window closed
// and then changes nothing); tests wait for none.
int ReLoginCallsOnTheirWay();

// What a user who may no longer log in is told: the server's reason and that his windows stay open
// to copy from.
QString NoLongerAllowedText(const QString &serverHint);

// Installs TfrmReLogin as the program's session renewal prompt (shown through ui::execModal,
// parented to the active window).
void InstallSessionRenewalPrompt();

} // namespace tavrin
