/*
 * Turns text into barcode symbols with libzint and either returns the symbol as a bitmap or paints
 * it with a QPainter. Both paths map the symbology name to a zint constant, configure a
 * zint_symbol, encode and buffer it, and copy zint's RGB bitmap row by row into a QImage.
 * drawBarcode then reads that one-pixel-per-module image back and paints each horizontal run of
 * dark modules as one filled rectangle. Every call creates and deletes its own zint_symbol, so
 * calls share no state.
 */
#include "reportengine/Barcode.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <cmath>
#include <zint.h>

namespace tavrin::report {
namespace {

// Matches the name ignoring case and surrounding spaces; any name not listed, an empty one
// included, falls back to Code 128, and " QR " gives BARCODE_QRCODE.
int symbologyCode(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("ean13") || n == QLatin1String("ean"))
        return BARCODE_EANX;
    if (n == QLatin1String("code39"))
        return BARCODE_CODE39;
    if (n == QLatin1String("qrcode") || n == QLatin1String("qr"))
        return BARCODE_QRCODE;
    return BARCODE_CODE128;
}

// The encoded symbol as modules: one pixel per module, quiet zones included, no text.
struct Modules {
    QImage image;        // white background, black modules
    QString humanText;   // what linear codes print under the bars
    bool twoD = false;
};

// Encodes without human-readable text so that drawBarcode can size modules itself; on empty input
// or a failed encoding it returns a Modules with a null image and, when error is given, a message.
Modules encode(const QString &text, const QString &symbology, QString *error)
{
    Modules out;
    const QByteArray data = text.trimmed().toUtf8();
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("条码内容为空");
        return out;
    }
    zint_symbol *sym = ZBarcode_Create();
    if (!sym) {
        if (error)
            *error = QStringLiteral("无法创建条码");
        return out;
    }
    sym->symbology = symbologyCode(symbology);
    sym->input_mode = UNICODE_MODE;
    sym->scale = 0.5f;                          // one pixel per module
    sym->output_options |= BARCODE_QUIET_ZONES; // the quiet zone each symbology asks for
    sym->show_hrt = 0;
    // Linear codes are later read along their middle row only and drawn as tall as the target box,
    // so this bitmap height does not set the printed bar height.
    sym->height = 10;
    int rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    // Buffering runs only when encoding reported no error; zint warnings, which are below
    // ZINT_ERROR, still let the symbol through.
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer(sym, 0);
    // A missing bitmap also counts as failure, and errtxt is copied into the message before the
    // symbol is deleted below.
    if (rc >= ZINT_ERROR || !sym->bitmap) {
        if (error)
            *error = QStringLiteral("条码“%1”无法编码：%2").arg(text, QString::fromLatin1(sym->errtxt));
    } else {
        const int w = sym->bitmap_width, h = sym->bitmap_height;
        out.image = QImage(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            memcpy(out.image.scanLine(y), sym->bitmap + size_t(y) * size_t(w) * 3, size_t(w) * 3);
        out.twoD = sym->symbology == BARCODE_QRCODE;
        out.humanText = QString::fromUtf8(reinterpret_cast<const char *>(sym->text));
        // Falls back to the trimmed input when zint left no text, so a linear code still gets a
        // caption.
        if (out.humanText.isEmpty())
            out.humanText = text.trimmed();
    }
    ZBarcode_Delete(sym);
    return out;
}

// A pixel counts as a dark module when its grey value is below 128.
bool dark(const QImage &img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// A module size in device units: whole pixels once a module spans two or more.
double snapped(double module) { return module >= 2 ? std::floor(module) : module; }

} // namespace

// The same zint setup as encode, but with the caller's scale and, for linear codes, zint's own
// human-readable text drawn into the bitmap; the returned image is that bitmap.
QImage renderBarcode(const QString &text, const QString &symbology, QString *error, float scale)
{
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
    sym->output_options |= BARCODE_QUIET_ZONES;
    sym->show_hrt = sym->symbology == BARCODE_QRCODE ? 0 : 1;
    QImage img;
    int rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer(sym, 0);
    if (rc >= ZINT_ERROR || !sym->bitmap) {
        if (error)
            *error = QStringLiteral("条码“%1”无法编码：%2").arg(text, QString::fromLatin1(sym->errtxt));
    } else {
        const int w = sym->bitmap_width, h = sym->bitmap_height;
        img = QImage(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            memcpy(img.scanLine(y), sym->bitmap + size_t(y) * size_t(w) * 3, size_t(w) * 3);
    }
    ZBarcode_Delete(sym);
    return img;
}

// An unencodable text, or an empty or inverted rectangle, falls back to drawing the plain text
// centred in rect.
void drawBarcode(QPainter &p, const QRectF &rect, const QString &text, const QString &symbology)
{
    const Modules m = encode(text, symbology, nullptr);
    if (m.image.isNull() || rect.width() <= 0 || rect.height() <= 0) {
        p.drawText(rect, Qt::AlignCenter, text);
        return;
    }
    p.save();
    // Antialiasing off keeps the edges of neighbouring module rectangles from blending into grey
    // seams.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    const QBrush ink(Qt::black);
    const int cols = m.image.width(), rows = m.image.height();
    if (m.twoD) {
        // Square modules sized by the tighter side: a 25x25 symbol in a 100x60 box gives min(4,
        // 2.4) = 2.4, snapped to 2, so the code is 50x50 and centred.
        const double module = snapped(qMin(rect.width() / cols, rect.height() / rows));
        // Rounding the origin puts the first module on a whole device unit, so with snapped module
        // sizes every edge lands on a pixel boundary.
        const double x0 = std::round(rect.center().x() - module * cols / 2);
        const double y0 = std::round(rect.center().y() - module * rows / 2);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols;) {
                if (!dark(m.image, x, y)) {
                    ++x;
                    continue;
                }
                // Consecutive dark modules in a row are merged into one rectangle, which cuts the
                // fill calls and leaves no gap between neighbours.
                int run = 1;
                while (x + run < cols && dark(m.image, x + run, y))
                    ++run;
                p.fillRect(QRectF(x0 + x * module, y0 + y * module, run * module, module), ink);
                x += run;
            }
    } else {
        const QFontMetricsF fm(p.font(), p.device());
        // Space for the caption is reserved only when there is a caption to print.
        const double textHeight = m.humanText.isEmpty() ? 0 : fm.height();
        // Linear modules are sized by width alone: 100 device units over 45 columns gives 2.22,
        // snapped to 2, and centring splits the spare 10 units between both sides.
        const double module = snapped(rect.width() / cols);
        const double x0 = std::round(rect.center().x() - module * cols / 2);
        // Bars keep at least 40% of the box height even when the font is taller than the rest: a
        // 20-unit box with 15-unit text gives bars 8 tall, not 5.
        const double barHeight = qMax(rect.height() * 0.4, rect.height() - textHeight);
        // The middle row is read as the bar pattern, and each run found there is drawn as one bar
        // of the full bar height.
        const int row = rows / 2;
        for (int x = 0; x < cols;) {
            if (!dark(m.image, x, row)) {
                ++x;
                continue;
            }
            int run = 1;
            while (x + run < cols && dark(m.image, x + run, row))
                ++run;
            p.fillRect(QRectF(x0 + x * module, rect.top(), run * module, barHeight), ink);
            x += run;
        }
        if (textHeight > 0) {
            p.setPen(Qt::black);
            // The caption fills the space under the bars, top-aligned and centred, in the
            // painter's current font.
            p.drawText(QRectF(rect.left(), rect.top() + barHeight, rect.width(), rect.height() - barHeight),
                       Qt::AlignHCenter | Qt::AlignTop, m.humanText);
        }
    }
    p.restore();
}

} // namespace tavrin::report
