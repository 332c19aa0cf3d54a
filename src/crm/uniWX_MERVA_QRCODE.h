#pragma once
// "微信公众号【扫描关注】": the QR picture of the service account that users follow to receive
// WeChat notices, with one line of text and a close button.
#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;

namespace tavrin {

// The service account's QR picture, about size pixels square.
QPixmap WxServiceQrPicture(int size);

class TfrmWX_MERVA_QRCODE : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWX_MERVA_QRCODE(QWidget *parent = nullptr);

    QLabel *imgQR = nullptr;
    QPushButton *btnClose = nullptr;
};

} // namespace tavrin
