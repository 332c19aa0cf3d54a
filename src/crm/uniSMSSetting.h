#pragma once
// "短信设置": the SMS gateway account, password, user id and signature. They are tested against the
// gateway (a balance query, on a worker thread) before they are stored; a failed test stores
// nothing and the settings in force stay. The password box is masked.
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrin {

class TfrmSMSSetting : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSMSSetting(QWidget *parent = nullptr);

    QLineEdit *edaccount = nullptr;
    QLineEdit *edpassword = nullptr;
    QLineEdit *edproductid = nullptr;
    QLineEdit *edqianming = nullptr;
    QPushButton *btnYESXUMB = nullptr;
    QPushButton *btnNO = nullptr;
    // Why the window cannot save (its opening read failed); hidden otherwise.
    QLabel *lbReadFailure = nullptr;

    // The gateway test is running (its button is disabled until the reply was handled).
    bool testing() const;

public slots:
    void FormShow();
    void btnYESXUMBClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    // The four boxes' trimmed texts.
    QStringList entries() const;

    bool m_shown = false;
    bool m_read = false;       // the stored settings were read and shown
    QStringList m_readEntries; // the boxes as shown after that read
};

} // namespace tavrin
