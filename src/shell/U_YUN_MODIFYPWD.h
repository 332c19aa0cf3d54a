#pragma once
// Password change by mailed code: the control server mails a verification code, and the code with
// the new password (twice) sets the shop's new password.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tavrin {

class TfrmYUN_MODIFYPWD : public QDialog {
    Q_OBJECT
public:
    explicit TfrmYUN_MODIFYPWD(QWidget *parent = nullptr);

    QLineEdit *edCSNAME = nullptr;
    QLineEdit *edYZM = nullptr;
    QLineEdit *edNEWPWD = nullptr;
    QLineEdit *edNEWPWD_2 = nullptr;
    QPushButton *sbsendmail = nullptr;
    QPushButton *sbmodpwd = nullptr;
    QPushButton *btnClose = nullptr;
    QLabel *LNOTE = nullptr;
    QLabel *LHELP = nullptr;
    QTimer *Timer1 = nullptr;
    int l_COUNT = 0;

public slots:
    void FormCreate();
    void FormShow();
    void sbsendmailClick();
    void Timer1Timer();
    void sbmodpwdClick();
    void btnCloseClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};

} // namespace tavrin
