/*
 * Walks a widget tree and reports captions that would show wrongly: characters the widget's font
 * cannot draw, and, for controls visible under root, text whose measured size exceeds the
 * control's current size. checkCaptions visits root and every descendant and picks a check by
 * type: labels, buttons, group boxes, line edits and combo boxes. Every check strips mnemonic
 * marks first and then adds to one shared list through glyphs() and fit(). describeProblems turns
 * that list into test messages, and grabToPng saves a window image.
 */
#include "shell/CaptionCheck.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

namespace tavrin::shell {

// Turns each "&&" into one "&" and drops each single "&", including a trailing one: "Sa&ve &&
// Exit" becomes "Save & Exit".
QString stripMnemonic(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

QString missingGlyphs(const QWidget *widget, const QString &text)
{
    const QFontMetrics fm(widget->font());
    QString missing;
    // Works on UCS-4 code points, so a character outside the BMP is looked up as one code point
    // rather than as two surrogate halves.
    const QList<uint> codes = text.toUcs4();
    for (uint c : codes) {
        // Spaces, tabs, line breaks and U+3000 are skipped, so they are never reported.
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == 0x3000)
            continue;
        if (!fm.inFontUcs4(c)) {
            const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
            // Each missing character is listed once, however often it occurs.
            if (!missing.contains(ch))
                missing += ch;
        }
    }
    return missing;
}

namespace {

QString plainText(const QLabel *label)
{
    const QString t = label->text();
    // AutoText is treated as rich text only when Qt::mightBeRichText says so; HTML is parsed so
    // that tags and entities are not checked as characters.
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(t))) {
        QTextDocument doc;
        doc.setHtml(t);
        return doc.toPlainText();
    }
    return t;
}

QString name(const QWidget *w)
{
    // Problems are named by object name, or by the class name when that is empty.
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

void glyphs(QList<CaptionProblem> &out, const QWidget *w, const QString &text, const QString &what)
{
    if (text.isEmpty())
        return;
    const QString missing = missingGlyphs(w, text);
    if (missing.isEmpty())
        return;
    QStringList codes;
    for (uint c : missing.toUcs4())
        codes << QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0')).toUpper();
    out << CaptionProblem{name(w), text, what + QStringLiteral(": missing glyph ") + codes.join(QLatin1Char(' '))};
}

void fit(QList<CaptionProblem> &out, const QWidget *w, const QString &text, QSize need, QSize have)
{
    // A problem when either dimension is too small; a need of height 0 can only fail on width.
    if (need.width() > have.width() || need.height() > have.height())
        out << CaptionProblem{name(w), text,
                              QStringLiteral("does not fit: need %1 x %2, have %3 x %4")
                                  .arg(need.width()).arg(need.height()).arg(have.width()).arg(have.height())};
}

QSize textSize(const QFontMetrics &fm, const QString &text)
{
    int width = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        width = qMax(width, fm.horizontalAdvance(line));
    // Width is the widest line; height is one line height plus a line spacing per extra line: 3
    // lines, height 16, spacing 18 give 16 + 2*18 = 52.
    return QSize(width, fm.height() + (int(lines.size()) - 1) * fm.lineSpacing());
}

void checkLabel(QList<CaptionProblem> &out, QLabel *l, bool shown)
{
    // A label showing a pixmap is skipped completely, glyphs included.
    if (!l->pixmap().isNull())
        return;
    const QString text = stripMnemonic(plainText(l));
    glyphs(out, l, text, QStringLiteral("text"));
    // Glyphs are checked even for hidden labels; fit only for shown ones with non-blank text.
    if (!shown || text.trimmed().isEmpty())
        return;
    const QFontMetrics fm(l->font());
    // Available area is the contents rect less the margin on every side and a positive indent on
    // the left only: 200x30 with margin 2 leaves 196x26.
    QRect area = l->contentsRect();
    const int m = l->margin();
    area.adjust(m, m, -m, -m);
    if (l->indent() > 0)
        area.adjust(l->indent(), 0, 0, 0);
    if (l->wordWrap()) {
        // A very tall rect lets only the width constrain wrapping, so the height needed at the
        // label's width is what gets compared.
        const QRect needed = fm.boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap, text);
        fit(out, l, text, QSize(needed.width(), needed.height()), area.size());
    } else {
        fit(out, l, text, textSize(fm, text), area.size());
    }
}

void checkButton(QList<CaptionProblem> &out, QAbstractButton *b, bool shown)
{
    const QString text = stripMnemonic(b->text());
    glyphs(out, b, text, QStringLiteral("text"));
    if (!shown || text.isEmpty())
        return;
    const QFontMetrics fm(b->font());
    QSize need = textSize(fm, text);
    // Check boxes and radio buttons add their indicator width plus label spacing; other buttons
    // add the button margin, two frame widths and, with an icon, its width plus 4.
    if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        const bool check = qobject_cast<QCheckBox *>(b) != nullptr;
        const int ind = b->style()->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, &opt, b);
        const int spacing = b->style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, &opt, b);
        need.rwidth() += ind + spacing;
    } else {
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        need.rwidth() += margin + 2 * frame;
        if (!b->icon().isNull())
            need.rwidth() += b->iconSize().width() + 4;
    }
    // Compared against the whole widget size, not a contents rect.
    fit(out, b, text, need, b->size());
}

} // namespace

QList<CaptionProblem> checkCaptions(QWidget *root)
{
    QList<CaptionProblem> out;
    if (!root)
        return out;
    // The window title is checked only for root and only for glyphs.
    glyphs(out, root, root->windowTitle(), QStringLiteral("window title"));
    QList<QWidget *> all{root};
    all += root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        // Root counts as shown itself; a descendant counts when it would be visible once root is
        // shown.
        const bool shown = w == root || w->isVisibleTo(root);
        glyphs(out, w, w->toolTip(), QStringLiteral("tool tip"));
        if (auto *l = qobject_cast<QLabel *>(w)) {
            checkLabel(out, l, shown);
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            checkButton(out, b, shown);
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            const QString t = stripMnemonic(g->title());
            glyphs(out, g, t, QStringLiteral("title"));
            if (shown && !t.isEmpty())
                fit(out, g, t, QSize(QFontMetrics(g->font()).horizontalAdvance(t) + 16, 0), g->size());
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            const QString t = e->placeholderText();
            glyphs(out, e, t, QStringLiteral("placeholder"));
            if (shown && !t.isEmpty()) {
                const QFontMetrics fm(e->font());
                // The placeholder needs its width plus 8 and one line height.
                fit(out, e, t, QSize(fm.horizontalAdvance(t) + 8, fm.height()), e->size());
            }
            // Entered text is checked only in Normal echo mode, since other modes do not display
            // the typed characters.
            if (e->echoMode() == QLineEdit::Normal)
                glyphs(out, e, e->text(), QStringLiteral("text"));
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            // Combo items get a glyph check only, no fit.
            for (int i = 0; i < c->count(); ++i)
                glyphs(out, c, c->itemText(i), QStringLiteral("item"));
        }
    }
    return out;
}

QString describeProblems(const QList<CaptionProblem> &problems)
{
    QStringList lines;
    for (const CaptionProblem &p : problems)
        lines << QStringLiteral("%1 \"%2\": %3").arg(p.objectName, p.text, p.reason);
    return lines.join(QLatin1Char('\n'));
}

bool grabToPng(QWidget *window, const QString &fileName)
{
    // Renders the widget into a pixmap; the result is false when the PNG cannot be written.
    return window->grab().save(fileName, "PNG");
}

} // namespace tavrin::shell
