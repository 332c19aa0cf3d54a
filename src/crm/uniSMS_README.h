#pragma once
// "短信通知使用事项": how an SMS account is obtained and entered, and the rules for the messages.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace tavrin {

class TfrmSMS_README : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSMS_README(QWidget *parent = nullptr);

    QPlainTextEdit *mREADME = nullptr;
    QPushButton *btnClose = nullptr;
};

} // namespace tavrin
