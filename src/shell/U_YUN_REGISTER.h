#pragma once
// Cloud sign-up: registers a new shop on the control server, has the data server create the
// shop's own data set and stores the new account in setting.ini.
#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tavrin {

class TfrmYUN_REGISTER : public QDialog {
    Q_OBJECT
public:
    explicit TfrmYUN_REGISTER(QWidget *parent = nullptr);

    QGroupBox *GBINFO = nullptr;
    QComboBox *cbSRVLIST = nullptr;
    QLineEdit *edCSCODE = nullptr;
    QLineEdit *edCSNAME = nullptr;
    QLineEdit *edSUPERUSER = nullptr;
    QLineEdit *edPWD = nullptr;
    QLineEdit *edCSADDRESS = nullptr;
    QLineEdit *edPHONE = nullptr;
    QLineEdit *edLINKER = nullptr;
    QLineEdit *edMAIL = nullptr;
    QPushButton *btnRegister = nullptr;
    QPushButton *btnClose = nullptr;

    // True after a complete sign-up (shop account and its data set exist).
    bool l_IfRegister = false;

public slots:
    void FormCreate();
    void btnRegisterClick();
    void btnCloseClick();

private:
    void refuse(const QString &text, QWidget *focus = nullptr);
    // The checks and the sign-up, once the server list was read; then the data set's creation.
    void signUp();
    void createDataSet(const QString &name, const QString &superUser, const QString &password,
                       const QString &address, const QString &mail);
};

} // namespace tavrin
