#pragma once
// "微信通知使用步骤": the steps to set up the WeChat notices, beside the service account's QR picture.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tavrin {

class TfrmWX_README : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWX_README(QWidget *parent = nullptr);

    QPlainTextEdit *mREADME = nullptr;
    QLabel *imgQR = nullptr;
    QPushButton *btnClose = nullptr;
};

} // namespace tavrin
