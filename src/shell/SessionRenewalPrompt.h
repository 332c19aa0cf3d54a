#pragma once
// The login in place after the data server ended this computer's session (SessionRenewal.h): the
// same user (under his new name when he was renamed), his password typed again. 登录 logs in to the
// data set; a refused login keeps the window open with the server's reason (and the ended session,
// so that a later press offers the login again); for a user who may no longer log in (disabled) it
// closes as cancelled, and the failure of the refused call tells him so (NoLongerAllowedText). 取消
// keeps every window of the program as it is.
#include "server/SessionRenewal.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrin {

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
    QPushButton *btnLOGIN = nullptr;
    QPushButton *btnCANCEL = nullptr;

    // Set when the user may no longer log in (the server's reason); the program's failures then say it.
    QString noLongerAllowed;

public slots:
    void btnLOGINClick();
};

// What a user who may no longer log in is told: the server's reason and that his windows stay open
// to copy from.
QString NoLongerAllowedText(const QString &serverHint);

// Installs TfrmReLogin as the program's session renewal prompt (shown through ui::execModal,
// parented to the active window).
void InstallSessionRenewalPrompt();

} // namespace tavrin
