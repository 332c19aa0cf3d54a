/*
 * Shows the service account's QR picture for users to scan and follow, with one line of text and a
 * close button. The picture comes from the report engine's barcode renderer, scaled to the size
 * asked for, so the help window can use the same function at another size.
 */
#include "crm/uniWX_MERVA_QRCODE.h"

#include "common/ui/FormKit.h"
#include "reportengine/Barcode.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// What the service account's QR code holds: the account's follow address.
const QString kWxServiceAccount = QStringLiteral("https://weixin.qq.com/r/tavi-service");
} // namespace

QPixmap WxServiceQrPicture(int size)
{
    // The follow address is rendered as a "qrcode" barcode at scale 1.0. A null image means the
    // render failed, and the caller then gets an empty pixmap instead of a broken picture.
    const QImage code = report::renderBarcode(kWxServiceAccount, QStringLiteral("qrcode"), nullptr, 1.0f);
    if (code.isNull())
        return QPixmap();
    // Fast scaling keeps the modules' hard edges, where smooth scaling would blur them. With the
    // aspect ratio kept, a square code asked for at 240 becomes 240×240.
    return QPixmap::fromImage(code.scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation));
}

TfrmWX_MERVA_QRCODE::TfrmWX_MERVA_QRCODE(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWX_MERVA_QRCODE"));
    setWindowTitle(QStringLiteral("Vireon云 - 微信公众号【扫描关注】"));
    imgQR = formkit::label(this, "imgQR", QString());
    imgQR->setPixmap(WxServiceQrPicture(240));
    imgQR->setAlignment(Qt::AlignCenter);
    auto *line = formkit::label(this, "lnote", QStringLiteral("关注后才可以接收微信通知哦"));
    line->setAlignment(Qt::AlignCenter);
    btnClose = formkit::pushButton(this, "btnClose", QStringLiteral("关闭"));
    btnClose->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnClose);
    auto *box = new QVBoxLayout(this);
    box->addWidget(imgQR, 1);
    box->addWidget(line);
    box->addLayout(row);
    resize(340, 360);
    // Close only rejects the dialog; nothing is read or written here.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace tavrin
