#pragma once
// The login window: reads setting.ini, logs in to the cloud account on the control server and
// then to the account's data set, remembers the data-set user (and on request the password) and
// hands its verdict back in gLoginState: 1 logged in, 2 the last attempt failed, 3 closed.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tavrin::shell {
class ClickLabel;
}

namespace tavrin {

struct LoginPressAnswer;

class TfrmNEWLOGIN : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNEWLOGIN(QWidget *parent = nullptr);
    ~TfrmNEWLOGIN() override;

    // Controls (object names as the members).
    QLineEdit *edUSERNAME = nullptr;
    QLineEdit *edPASSWORD = nullptr;
    QCheckBox *cbREMEMBER = nullptr;
    QPushButton *BTNLOGIN = nullptr;
    QLabel *LLOGINHINT = nullptr;
    shell::ClickLabel *LUPDATE = nullptr;
    shell::ClickLabel *lTIME = nullptr;
    QLabel *lDATE = nullptr;
    QLabel *lWEEK = nullptr;
    shell::ClickLabel *ICLOSE1 = nullptr;
    shell::ClickLabel *ICLOSE2 = nullptr;
    shell::ClickLabel *ICLOUDACCOUNT1 = nullptr;
    shell::ClickLabel *ICLOUDACCOUNT2 = nullptr;
    shell::ClickLabel *Label4 = nullptr;
    QTimer *TimerShowTime = nullptr;
    QTimer *TimerAutoShowRegister = nullptr;

    // Echoes lost since creation or since the last address refresh this window started.
    int pingFailures() const { return l_PING_SHIBAI_COUNT; }

public slots:
    void FormCreate();
    void FormShow();
    void BTNLOGINClick();
    void ICLOUDACCOUNT2Click();
    void ICLOSE2Click();
    void ICLOSE1MouseMove();
    void ICLOSE2MouseLeave();
    void ICLOUDACCOUNT1MouseMove();
    void ICLOUDACCOUNT2MouseLeave();
    void TimerShowTimeTimer();
    void TimerAutoShowRegisterTimer();
    void LUPDATEClick();
    void Label4Click();
    void lTIMEDblClick();
    void ShowClock();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The login's answer, taken on the window thread once its calls came back.
    void loginAnswered(const LoginPressAnswer &attempt, const QString &user, const QString &password,
                       qint64 waitedMs);
    void settleKeptWrites();
    void showHint(const QString &text);
    void hideHint();
    void focusFirstEmpty();
    void fillBoxes();

    int l_PING_SHIBAI_COUNT = 0;
    bool m_shown = false;
    bool m_busy = false;
};

// The product's web page (setting [CONFIG] HOMEPAGE; default the built-in address) and the
// update-information location ([CONFIG] UPDATEINF; empty when none is set).
QString ProductHomePage();
QString UpdateInformationLocation();

} // namespace tavrin
