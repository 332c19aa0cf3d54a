#include "reportengine/TextFit.h"

#include "reportengine/Expression.h"

#include <QFontMetricsF>
#include <QImage>
#include <cmath>

namespace tavrin::report {
namespace {

// Measuring happens at 1200 dpi, where hinting no longer changes advances.
constexpr double kMeasureDpi = 1200;
const QChar kEllipsis(0x2026);

bool isCjk(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF)
           || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Never at the start of a line.
bool isClosing(char32_t c)
{
    switch (c) {
    case u'，': case u'。': case u'、': case u'；': case u'：': case u'？': case u'！': case u'）': case u'》':
    case u'」': case u'』': case u'】': case u'〕': case u'〉': case u'’': case u'”': case u'…': case u'·':
    case u'％': case '%': case ',': case '.': case ';': case ':': case '?': case '!': case ')': case ']':
    case '}': case '>':
        return true;
    default:
        return false;
    }
}

// Never at the end of a line.
bool isOpening(char32_t c)
{
    switch (c) {
    case u'（': case u'《': case u'「': case u'『': case u'【': case u'〔': case u'〈': case u'‘': case u'“':
    case '(': case '[': case '{': case '<':
        return true;
    default:
        return false;
    }
}

bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

bool canBreakBefore(char32_t prev, char32_t c)
{
    if (isBlank(c))
        return false;   // blanks stay at the end of the line
    if (isClosing(c) || isOpening(prev))
        return false;
    if (isBlank(prev))
        return true;
    if (isCjk(c) || isCjk(prev))
        return true;
    return prev == '-' || prev == '/';
}

QStringView trimmedEnd(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && isBlank(s.at(n - 1).unicode()))
        --n;
    return s.left(n);
}

char32_t codePointAt(QStringView s, qsizetype i, qsizetype &len)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        len = 2;
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    }
    len = 1;
    return c.unicode();
}

// The characters a figure is made of (see isFigure).
bool figureChar(char16_t c)
{
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
        return true;
    switch (c) {
    case u'.': case u',': case u'-': case u'+': case u'/': case u':': case u'%': case u'#': case u'_':
    case u'(': case u')': case u'*': case u'$': case u'¥': case u'￥': case u'€': case u'‰':
        return true;
    default:
        return false;
    }
}

// Calls f(begin, end) for each figure within a text: a run of figure characters with a digit, of
// at most kMaxFigure characters ("SK202612140000000001" in "收款单 SK202612140000000001").
template <typename F>
void forEachFigure(QStringView text, F f)
{
    for (qsizetype i = 0; i < text.size();) {
        if (!figureChar(text.at(i).unicode())) {
            ++i;
            continue;
        }
        qsizetype end = i;
        bool digit = false;
        while (end < text.size() && figureChar(text.at(end).unicode())) {
            digit = digit || text.at(end).isDigit();
            ++end;
        }
        if (digit && end - i <= kMaxFigure)
            f(i, end);
        i = end;
    }
}

} // namespace

QFont FontSpec::font() const
{
    QFont f(family);
    f.setPointSizeF(size > 0 ? size : 9);
    f.setBold(bold);
    return f;
}

TextMetrics::TextMetrics(const FontSpec &spec, const QFontMetricsF &fm, double pxPerMm)
    : m_spec(spec), m_fm(std::make_unique<QFontMetricsF>(fm)), m_pxPerMm(pxPerMm), m_bmp(65536, -1.0f)
{
    m_lineHeight = fm.height() / pxPerMm;
    m_ascent = fm.ascent() / pxPerMm;
}

double TextMetrics::advance(char32_t c)
{
    if (c < 0x10000) {
        float &a = m_bmp[c];
        if (a < 0)
            a = float(m_fm->horizontalAdvance(QChar(char16_t(c))) / m_pxPerMm);
        return a;
    }
    auto it = m_other.constFind(c);
    if (it == m_other.constEnd()) {
        const char32_t one[] = {c};
        it = m_other.insert(c, float(m_fm->horizontalAdvance(QString::fromUcs4(one, 1)) / m_pxPerMm));
    }
    return *it;
}

double TextMetrics::width(QStringView s)
{
    double w = 0;
    for (qsizetype i = 0; i < s.size();) {
        qsizetype len = 1;
        w += advance(codePointAt(s, i, len));
        i += len;
    }
    return w;
}

FontCache::FontCache() = default;
FontCache::~FontCache() = default;

TextMetrics &FontCache::metrics(const FontSpec &spec)
{
    const QString key = spec.family + QLatin1Char('|') + QString::number(qRound(spec.size * 100))
                        + (spec.bold ? QLatin1String("|b") : QLatin1String("|n"));
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return **it;
    // A 1200 dpi reference device: fonts are given in points, layouts in millimetres.
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(qRound(kMeasureDpi / 0.0254));
    device.setDotsPerMeterY(qRound(kMeasureDpi / 0.0254));
    const QFontMetricsF fm(spec.font(), &device);
    auto m = std::make_shared<TextMetrics>(spec, fm, kMeasureDpi / 25.4);
    m_cache.insert(key, m);
    return *m;
}

int wrapText(QStringView text, double width, TextMetrics &m, QVector<QStringView> *lines, int maxLines,
             qsizetype *rest)
{
    int count = 0;
    std::vector<qsizetype> figureStart;
    auto push = [&](QStringView line) {
        ++count;
        if (lines)
            lines->append(trimmedEnd(line));
    };
    qsizetype para = 0;
    while (para <= text.size() && count < maxLines) {
        qsizetype end = para;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        const QStringView p = text.mid(para, end - para);
        // Figures within the text are never broken: figureStart[i] is where the figure that
        // position i lies inside (past its first character) begins, -1 elsewhere.
        figureStart.assign(size_t(p.size()), -1);
        forEachFigure(p, [&](qsizetype b, qsizetype e) {
            for (qsizetype k = b + 1; k < e; ++k)
                figureStart[size_t(k)] = b;
        });
        qsizetype start = 0, brk = -1;
        double w = 0, sinceBreak = 0;
        char32_t prev = 0;
        for (qsizetype i = 0; i < p.size() && count < maxLines;) {
            qsizetype len = 1;
            const char32_t c = codePointAt(p, i, len);
            const double a = m.advance(c);
            const qsizetype figure = figureStart[size_t(i)];
            if (i > start && figure < 0 && canBreakBefore(prev, c)) {
                brk = i;
                sinceBreak = 0;
            }
            // A figure wider than a whole line stays whole on a line of its own (fitText shrinks
            // the font until it fits).
            const bool wideFigure = figure >= 0 && figure <= start && brk <= start;
            if (w + a > width && i > start && !isBlank(c) && !wideFigure) {
                if (brk > start) {
                    push(p.mid(start, brk - start));
                    start = brk;
                    w = sinceBreak;
                } else if (figure > start) {   // the figure moves to the next line whole
                    push(p.mid(start, figure - start));
                    start = figure;
                    w = m.width(p.mid(figure, i - figure));
                } else {   // no break opportunity: between characters
                    push(p.mid(start, i - start));
                    start = i;
                    w = 0;
                }
                brk = -1;
                if (count >= maxLines) {
                    if (rest)
                        *rest = para + start;
                    return count;
                }
            }
            w += a;
            sinceBreak += a;
            prev = c;
            i += len;
        }
        if (count >= maxLines) {
            if (rest)
                *rest = para + start;
            return count;
        }
        push(p.mid(start));
        // "\r\n" is one break.
        if (end < text.size() && text.at(end) == QLatin1Char('\r') && end + 1 < text.size()
            && text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        para = end + 1;
        if (end >= text.size())
            break;
    }
    if (rest)
        *rest = para >= text.size() ? text.size() : para;
    return count;
}

QString printableText(const QString &text)
{
    if (text.size() <= kMaxPrintedText)
        return text;
    return evaluationErrorText(QStringLiteral("文本过长（%1 个字符，最多 %2 个）").arg(text.size()).arg(kMaxPrintedText));
}

namespace {

// The first lines of text that `lines` can hold, the last one ending in "…" within the width.
QStringList elidedLines(QStringView text, double width, int maxLines, TextMetrics &m)
{
    QVector<QStringView> views;
    wrapText(text, width, m, &views, maxLines);
    QStringList out;
    for (QStringView v : views)
        out << v.toString();
    if (out.isEmpty())
        out << QString();
    QString &last = out.last();
    const double room = width - m.advance(kEllipsis.unicode());
    while (!last.isEmpty() && m.width(last) > room)
        last.chop(last.size() >= 2 && last.at(last.size() - 1).isLowSurrogate() ? 2 : 1);
    last = trimmedEnd(last).toString() + kEllipsis;
    return out;
}

FittedText make(const QStringList &lines, TextMetrics &m, bool elided)
{
    FittedText f;
    f.lines = lines;
    f.font = m.spec();
    f.lineHeight = m.lineHeight();
    f.textHeight = lines.size() * m.lineHeight();
    f.elided = elided;
    return f;
}

QStringList toStrings(const QVector<QStringView> &views)
{
    QStringList out;
    out.reserve(views.size());
    for (QStringView v : views)
        out << v.toString();
    return out;
}

} // namespace

bool isFigure(QStringView text)
{
    if (text.isEmpty() || text.size() > kMaxFigure)
        return false;
    bool digit = false;
    for (const QChar ch : text) {
        if (!figureChar(ch.unicode()))
            return false;
        digit = digit || ch.isDigit();
    }
    return digit;
}

namespace {

// A figure on one line: at its size when it fits, else shrunk until it does (down to kFigureScale
// of its size, then elided at that size so that a cut figure shows that it is cut).
// The font at which a figure fits the width: the font itself, or the largest smaller one (down to
// kFigureScale of its size, *fits false when even that is too wide).
FontSpec figureFont(QStringView figure, const FontSpec &font, double width, FontCache &fonts, bool *fits)
{
    *fits = true;
    const double full = fonts.metrics(font).width(figure);
    if (full <= width)
        return font;
    // Widths grow with the size: start near the size that fits and step down until it does.
    double scale = std::floor(width / full * 40) / 40;
    for (scale = qMin(scale, 0.975); scale >= kFigureScale - 1e-9; scale -= 0.025) {
        FontSpec smaller = font;
        smaller.size = font.size * scale;
        if (fonts.metrics(smaller).width(figure) <= width)
            return smaller;
    }
    *fits = false;
    FontSpec smallest = font;
    smallest.size = font.size * kFigureScale;
    return smallest;
}

FittedText fitFigure(const QString &text, const FontSpec &font, double width, FontCache &fonts)
{
    bool fits = true;
    TextMetrics &sm = fonts.metrics(figureFont(text, font, width, fonts, &fits));
    if (fits)
        return make({text}, sm, false);
    return make(elidedLines(text, width, 1, sm), sm, true);
}

// Lines still wider than the width (a figure too wide even at the smallest size) end in "…".
FittedText clipWide(FittedText f, double width, TextMetrics &m)
{
    const double room = width - m.advance(kEllipsis.unicode());
    for (QString &line : f.lines) {
        if (m.width(line) <= width + 1e-9)
            continue;
        while (!line.isEmpty() && m.width(line) > room)
            line.chop(line.size() >= 2 && line.at(line.size() - 1).isLowSurrogate() ? 2 : 1);
        line += kEllipsis;
        f.elided = true;
    }
    return f;
}

} // namespace

FittedText fitText(const QString &source, const FontSpec &asked, double width, double height, bool canGrow,
                   double maxHeight, FontCache &fonts)
{
    QString text = printableText(source);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    width = qMax(0.5, width);
    if (isFigure(text))
        return fitFigure(text, asked, width, fonts);
    // A figure within the text that is wider than the box: the whole text is drawn at the size at
    // which the widest one fits, since a figure is never broken.
    FontSpec font = asked;
    {
        TextMetrics &am = fonts.metrics(asked);
        qsizetype widest = -1, widestEnd = 0;
        double widestWidth = width;
        forEachFigure(text, [&](qsizetype b, qsizetype e) {
            if (e - b < 2)
                return;
            const double w = am.width(QStringView(text).mid(b, e - b));
            if (w > widestWidth) {
                widestWidth = w;
                widest = b;
                widestEnd = e;
            }
        });
        if (widest >= 0) {
            bool fits = true;
            font = figureFont(QStringView(text).mid(widest, widestEnd - widest), asked, width, fonts, &fits);
        }
    }
    TextMetrics &m = fonts.metrics(font);
    const double lh = m.lineHeight();
    // Lines the box may hold: the box's own height, or up to maxHeight when it can grow.
    const int room = qMax(1, int(std::floor((canGrow ? qMax(height, maxHeight) : height) / lh + 1e-6)));
    QVector<QStringView> views;
    qsizetype rest = 0;
    const int n = wrapText(text, width, m, &views, room, &rest);
    const bool all = rest >= text.size();
    if (all)
        return clipWide(make(toStrings(views), m, false), width, m);
    if (canGrow)
        return clipWide(make(elidedLines(text, width, room, m), m, true), width, m);
    // A box that cannot grow: a smaller font first.
    Q_UNUSED(n);
    for (const double scale : {0.9, 0.8, 0.7, 0.6}) {
        FontSpec smaller = font;
        smaller.size = font.size * scale;
        TextMetrics &sm = fonts.metrics(smaller);
        const int fits = qMax(1, int(std::floor(height / sm.lineHeight() + 1e-6)));
        QVector<QStringView> v;
        qsizetype r = 0;
        wrapText(text, width, sm, &v, fits, &r);
        if (r >= text.size())
            return clipWide(make(toStrings(v), sm, false), width, sm);
        if (scale == 0.6)
            return clipWide(make(elidedLines(text, width, fits, sm), sm, true), width, sm);
    }
    return clipWide(make(elidedLines(text, width, room, m), m, true), width, m);
}

} // namespace tavrin::report
