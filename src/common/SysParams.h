#pragma once
// The system parameters, each declared once: its name in pisysparameter, the gSysParas value it
// fills, its kind, its default, and where and how the settings window edits it (page, place on the
// page, label, control, and the control's items, buttons or arrows). The start-up loader
// (uniLoader.h), the settings window (shell/UNISYSSETTING), which creates each control from its
// row, and the typed accessors of TSysParas all work from this one table; a new parameter is one
// row here, a SysPara with its accessor, and its seed row in the data set.
#include "server/uniType.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavrin {

// How a parameter is held and, in the settings window, edited.
enum class SysParaKind {
    Text,          // free text: a line edit (with up-down arrows when the row has them)
    Flag,          // "1" yes, "0" no: a check box, or the yes/no radio buttons of the row
    Choice,        // one of a combo box's items; the window saves "" when none is chosen
    ChoiceOrFirst, // the same, but the window saves the first item when none is chosen
    Pattern,       // a number pattern of an editable combo box (PrecisionPatterns), its sample beside it
    Colour,        // a colour name of the colour list (ColourNames), or a number text
    Numbering,     // 1-based position in the numbering styles (NumberingStyles)
    Printer,       // a printer name (the window offers the installed printers)
    RadioIndex,    // the number of the checked button of the row's radio buttons ("0" ...)
    RadioText,     // the caption of the checked button of the row's radio buttons
};

// The settings window's pages (tab order).
enum class SysParaPage { None = -1, Basic = 0, Bill = 1, Number = 2, Company = 3 };

// A radio button of a parameter: its objectName, its caption and the value it stands for.
struct SysParaButton {
    const char *name;
    const char *caption;
    const char *value;
};

// Up-down arrows beside a parameter's text box: their objectName, their range and the box's length.
struct SysParaArrows {
    const char *name = nullptr;   // nullptr: no arrows
    int low = 0;
    int high = 0;
    int maxLength = 0;
};

struct SysParaKey {
    const char *key;                 // fname in pisysparameter, compared exactly
    SysPara para;                    // the value it fills
    const char *defaultValue;        // the loader's value for an empty field ("": none)
    SysParaKind kind = SysParaKind::Text;
    SysParaPage page = SysParaPage::None;   // None: not edited in the settings window
    const char *control = nullptr;   // the window's control (objectName): the box, or the widget
                                     // holding the radio buttons
    const char *label = nullptr;     // its label in the window (a check box's own text)
    const char *blankSavesAs = "";   // what the window saves for a blank control ("": the blank)
    int place = 0;                   // its row on the page, from 1; a row of an earlier row's place
                                     // stands beside it, after its label
    QStringList items = {};          // the combo box's items (Choice, ChoiceOrFirst)
    QList<SysParaButton> buttons = {};   // the radio buttons in order (a Flag without them is a check
                                         // box); the first is checked when the window opens
    SysParaArrows arrows = {};
    const char *hint = nullptr;      // the control's tooltip
};

// Every system parameter (46), in the order in which the settings window saves them.
const QList<SysParaKey> &SysParaKeys();
// The row of a key; nullptr when none has it.
const SysParaKey *FindSysParaKey(const QString &key);
// The settings window's label of a key ("" when it has none).
QString SysParaLabel(const char *key);

// The value of a parameter (WX_SWITCH included), and its replacement.
QString SysParaValue(const TSysParas &paras, const SysParaKey &key);
void SetSysParaValue(TSysParas &paras, const SysParaKey &key, const QString &value);

// The fixed lists of the settings window: precision patterns, numbering styles (position 1 is
// style "1"), industries and colour names.
const QStringList &PrecisionPatterns();
const QStringList &NumberingStyles();
const QStringList &Industries();
const QStringList &ColourNames();

} // namespace tavrin
