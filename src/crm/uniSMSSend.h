#pragma once
// "短信群发": one SMS text to many numbers in one gateway request. The numbers come one a line
// (typed, or picked from the address book), the text is typed or picked from the stored texts;
// the signature goes in front of it. The send and the balance query run on a worker thread while
// their button stays disabled; the send is recorded in the SMS history. l_ItemID other than "0"
// loads a recorded send (numbers and text without the signature) to send it again.
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tavrin {

class TfrmSMSSend : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSMSSend(QWidget *parent = nullptr);

    QString l_ItemID = QStringLiteral("0");

    QPlainTextEdit *mSendNos = nullptr;
    QPlainTextEdit *mSendContent = nullptr;
    QLabel *lstringcount = nullptr;
    QPushButton *btnTXL = nullptr;
    QPushButton *btnDXMB = nullptr;
    QPushButton *btnSendXUMB = nullptr;
    QPushButton *btnBalanceXUMB = nullptr;
    QPushButton *btnNO = nullptr;

    // A send is running (its button stays disabled until the reply was handled).
    bool sending() const;

public slots:
    void FormShow();
    void btnTXLClick();
    void btnDXMBClick();
    void btnSendXUMBClick();
    void btnBalanceXUMBClick();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The send once the right was read: the account, the numbers and the text, then the gateway.
    void sendChecked();
    void updateCount();
    bool m_shown = false;
};

} // namespace tavrin
