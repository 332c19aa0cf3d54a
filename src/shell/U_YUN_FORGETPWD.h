#pragma once
// Forgotten password: the control server mails the shop's password to its registered address. The
// mail button stays locked for 30 seconds after a send and counts down.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tavrin {

class TfrmYUN_FORGETPWD : public QDialog {
    Q_OBJECT
public:
    explicit TfrmYUN_FORGETPWD(QWidget *parent = nullptr);

    QLineEdit *edCSNAME = nullptr;
    QPushButton *sbsendmail = nullptr;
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
    void btnCloseClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};

} // namespace tavrin
