#pragma once
// Barcodes through libzint: the symbol is encoded and rasterised by the library, then drawn.
#include <QImage>
#include <QString>

class QPainter;
class QRectF;

namespace tavrin::report {

// Renders `text` as a barcode of the named symbology ("code128" default, "ean13", "code39",
// "qrcode"), one pixel per module at `scale`, with the human-readable text under linear codes.
// A null image and *error when the text cannot be encoded (e.g. letters in an EAN-13).
QImage renderBarcode(const QString &text, const QString &symbology = QStringLiteral("code128"),
                     QString *error = nullptr, float scale = 2.0f);

// Draws the barcode into the rectangle (device units), keeping the modules crisp; the text is
// drawn instead when it cannot be encoded.
void drawBarcode(QPainter &p, const QRectF &rect, const QString &text, const QString &symbology);

} // namespace tavrin::report
