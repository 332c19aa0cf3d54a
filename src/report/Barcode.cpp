/*
 * Turns text into a barcode image through zint and draws it into a report rectangle. When encoding
 * fails, the text is drawn plainly instead.
 */
#include "report/Barcode.h"

#include <QPainter>
#include <QRectF>
#include <zint.h>

namespace tavrin::report {
namespace {

int symbologyCode(const QString &name)
{
    // Names are compared trimmed and lower-cased, e.g. " QR " picks QR Code; any unknown or empty
    // name gets Code 128.
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("ean13") || n == QLatin1String("ean"))
        return BARCODE_EANX;
    if (n == QLatin1String("code39"))
        return BARCODE_CODE39;
    if (n == QLatin1String("qrcode") || n == QLatin1String("qr"))
        return BARCODE_QRCODE;
    return BARCODE_CODE128;
}

} // namespace

QImage renderBarcode(const QString &text, const QString &symbology, QString *error, float scale)
{
    // Whitespace-only text counts as empty and is refused before zint is touched.
    const QByteArray data = text.trimmed().toUtf8();
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("条码内容为空");
        return QImage();
    }
    zint_symbol *sym = ZBarcode_Create();
    if (!sym) {
        if (error)
            *error = QStringLiteral("无法创建条码");
        return QImage();
    }
    sym->symbology = symbologyCode(symbology);
    sym->input_mode = UNICODE_MODE;
    sym->scale = scale;
    sym->whitespace_width = 10;            // quiet zone on both sides, so scanners find the code
    sym->show_hrt = sym->symbology == BARCODE_QRCODE ? 0 : 1;
    QImage img;
    int rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    // Rendering runs only when encoding returned success or a warning, since zint's warning codes
    // lie below ZINT_ERROR.
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer(sym, 0);
    if (rc >= ZINT_ERROR || !sym->bitmap) {
        if (error)
            *error = QStringLiteral("条码“%1”无法编码：%2").arg(text, QString::fromLatin1(sym->errtxt));
    } else {
        // zint's bitmap packs 3 bytes per pixel with no row padding, while QImage rows may be
        // padded, so rows are copied one by one.
        const int w = sym->bitmap_width, h = sym->bitmap_height;
        img = QImage(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            memcpy(img.scanLine(y), sym->bitmap + size_t(y) * size_t(w) * 3, size_t(w) * 3);
    }
    ZBarcode_Delete(sym);
    return img;
}

void drawBarcode(QPainter &p, const QRectF &rect, const QString &text, const QString &symbology)
{
    const QImage img = renderBarcode(text, symbology, nullptr, 2.0f);
    if (img.isNull()) {
        p.drawText(rect, Qt::AlignCenter, text);
        return;
    }
    // Fit while keeping the aspect ratio for 2-D codes; linear codes fill the box.
    QRectF target = rect;
    // A QR code takes the largest square at the rectangle's top-left, e.g. 80 by 40 gives 40 by
    // 40.
    if (symbologyCode(symbology) == BARCODE_QRCODE) {
        const double side = qMin(rect.width(), rect.height());
        target = QRectF(rect.x(), rect.y(), side, side);
    }
    p.save();
    // Smoothing is off so module edges stay sharp when the image is scaled.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, img);
    p.restore();
}

} // namespace tavrin::report
