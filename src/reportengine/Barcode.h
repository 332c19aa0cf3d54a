#pragma once
// Barcodes through libzint: the library encodes the symbol; the bars and modules are then drawn
// as rectangles, so they stay crisp at any resolution and keep the symbol's proportions.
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

// Draws the barcode inside the rectangle (device units), centred, its quiet zone included:
// a 2-D code (QR) as the largest square that fits, with square modules; a linear code with bars of
// one module width across the box and as tall as the box less the text line under them (drawn in
// the painter's font). Modules snap to whole device pixels when they are two or more pixels wide.
// The text is drawn instead when it cannot be encoded.
void drawBarcode(QPainter &p, const QRectF &rect, const QString &text, const QString &symbology);

} // namespace tavrin::report
