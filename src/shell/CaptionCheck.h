#pragma once
// Checks the captions of a window as drawn: every character must be in the widget's font
// (QFontMetrics::inFontUcs4) and every caption of a shown control must fit the control at its
// current size. Used by the tests of every window; a window can also be grabbed to a PNG.
#include <QList>
#include <QString>

class QWidget;

namespace tavrin::shell {

struct CaptionProblem {
    QString objectName;   // object name of the control (class name when it has none)
    QString text;         // the caption as checked (mnemonic marks removed)
    QString reason;       // "missing glyph U+xxxx" or "does not fit: need W x H, have W x H"
};

// Checks root and every control under it: labels, buttons, check boxes, group-box titles, the
// placeholders of edit boxes, combo-box items, tool tips and the window title. Glyphs are checked
// for all of them; fitting only for controls that are shown (visible once root is shown).
QList<CaptionProblem> checkCaptions(QWidget *root);

// One line per problem, for test messages; empty when there is none.
QString describeProblems(const QList<CaptionProblem> &problems);

// The characters of text that the font of widget lacks (blanks and line breaks are not checked).
QString missingGlyphs(const QWidget *widget, const QString &text);

// Caption text as shown: single "&" mnemonic marks removed, "&&" kept as "&".
QString stripMnemonic(const QString &text);

// Grabs the window to a PNG file (works under the offscreen platform); false when it cannot write.
bool grabToPng(QWidget *window, const QString &fileName);

} // namespace tavrin::shell
