#pragma once
// Text measured in millimetres for the page layout, and fitted into boxes.
//
// Widths come from one advance per character, cached per font, so that laying out 100,000 rows
// measures each cell in a few nanoseconds per character; a text that fits on one line (most
// cells) is never broken. Lines break at word boundaries (after blanks, hyphens and slashes) and
// between any two Chinese characters, never before closing punctuation ("，。、）」" …) nor after
// opening punctuation; a word wider than the box breaks between characters. Line breaks in the
// text are kept. A figure (an amount, a quantity, a date, a document or product number) is never
// broken: it stays on one line and shrinks to fit, whatever the height of its box. So does a figure
// within a text ("收款单 SK202612140000000001"): lines break before or after it, never inside, and
// when it is wider than the box the whole text is drawn at the size at which it fits.
//
//   FontCache fonts;
//   TextMetrics &m = fonts.metrics({"WenQuanYi Micro Hei", 9, false});
//   const FittedText f = fitText(text, {"WenQuanYi Micro Hei", 9, false}, 38, 6, true, 250, fonts);
//   // f.lines fit 38 mm each; f.height is what the box needs (>= 6 when it can grow)
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>
#include <memory>
#include <vector>

class QFontMetricsF;

namespace tavrin::report {

// The longest text a page shows; a longer one prints an error text in its place.
constexpr int kMaxPrintedText = 65536;

struct FontSpec {
    QString family;
    double size = 9;          // points
    bool bold = false;
    QFont font() const;       // the font at this point size
};

class TextMetrics {
public:
    TextMetrics(const FontSpec &spec, const QFontMetricsF &fm, double pxPerMm);
    double advance(char32_t c);           // mm
    double width(QStringView s);          // mm, the sum of the advances
    double lineHeight() const { return m_lineHeight; }   // mm between baselines
    double ascent() const { return m_ascent; }           // mm above the baseline
    const FontSpec &spec() const { return m_spec; }

private:
    FontSpec m_spec;
    std::unique_ptr<QFontMetricsF> m_fm;
    double m_pxPerMm;
    double m_lineHeight = 0, m_ascent = 0;
    std::vector<float> m_bmp;             // advances of the basic plane, < 0: not measured yet
    QHash<char32_t, float> m_other;
};

// Metrics per font; not shared between threads (each layout owns one).
class FontCache {
public:
    FontCache();
    ~FontCache();
    TextMetrics &metrics(const FontSpec &spec);

private:
    QHash<QString, std::shared_ptr<TextMetrics>> m_cache;
};

// Breaks text into lines no wider than `width` mm (but for a figure wider than that, which stands
// whole on a line of its own) and returns how many there are; stops after
// maxLines (lines then holds those first lines, and *rest the position where the text goes on).
int wrapText(QStringView text, double width, TextMetrics &m, QVector<QStringView> *lines = nullptr,
             int maxLines = 1 << 30, qsizetype *rest = nullptr);

// A text in a box: its lines, the point size it is drawn at (smaller than asked when a box that
// cannot grow shrinks it), the height the lines take and the height the box needs.
struct FittedText {
    QStringList lines;
    FontSpec font;
    double lineHeight = 0;
    double textHeight = 0;    // lines × line height
    bool elided = false;      // the text did not fit and ends with "…"
};

// The longest text taken for a figure, and how far a figure shrinks before it is elided.
constexpr int kMaxFigure = 40;
constexpr double kFigureScale = 0.35;

// A figure: one word of at most kMaxFigure digits, Latin letters and the signs that numbers and
// document numbers carry (". , - + / : % # _ ( ) *", currency signs), with at least one digit:
// "1,237,037.01", "-12.5%", "2024-03-15", "XS-20240315-0000000001", "6901234567890".
bool isFigure(QStringView text);

// Fits text into a box `width` wide. A figure: one line, shrunk as far as it must (see above). canGrow: all lines, up to maxHeight (then elided); otherwise
// the lines that the box's `height` holds, the font shrunk down to 60% before anything is elided.
FittedText fitText(const QString &text, const FontSpec &font, double width, double height, bool canGrow,
                   double maxHeight, FontCache &fonts);

// The text as a page shows it: an error text when it is too long to print.
QString printableText(const QString &text);

} // namespace tavrin::report
