#pragma once
// Cloud login: checks a shop name and its password against the control server and stores them in
// setting.ini. Opens the sign-up, the forgotten-password and the password-change windows.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrin::shell {
class ClickLabel;
}

namespace tavrin {

class TfrmYUN_LOGIN : public QDialog {
    Q_OBJECT
public:
    explicit TfrmYUN_LOGIN(QWidget *parent = nullptr);

    QLineEdit *edCSNAME = nullptr;
    QLineEdit *edPWD = nullptr;
    QPushButton *sbunitmanagement = nullptr;
    QPushButton *btn_CTRL_LOGIN = nullptr;
    QPushButton *btnClose = nullptr;
    shell::ClickLabel *LREGISTER = nullptr;
    shell::ClickLabel *LFORGETPWD = nullptr;
    QLabel *LNOTE = nullptr;

public slots:
    void FormShow();
    void btn_CTRL_LOGINClick();
    void LREGISTERClick();
    void LFORGETPWDClick();
    void sbunitmanagementClick();
    void btnCloseClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};

} // namespace tavrin
