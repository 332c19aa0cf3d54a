#pragma once
// The logged-in user changes his own data-set password. The old password is compared with the one
// the login returned (gUserPwd); the new one is stored with a log row in one batch.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tavrin {

class TfrmModPWD : public QDialog {
    Q_OBJECT
public:
    explicit TfrmModPWD(QWidget *parent = nullptr);

    QLineEdit *edusername = nullptr;
    QLineEdit *foldpw = nullptr;
    QLineEdit *edpw1 = nullptr;
    QLineEdit *edpw2 = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

public slots:
    void btnYESClick();
};

} // namespace tavrin
