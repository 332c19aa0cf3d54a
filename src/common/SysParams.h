#pragma once
// The system parameters, each declared once: its name in pisysparameter, the gSysParas value it
// fills, its kind, its default, and where the settings window shows it (label, page, control).
// The start-up loader (uniLoader.h), the settings window (shell/UNISYSSETTING) and the yes/no
// readers below all work from this one table; a new parameter is one row here, a field in
// TSysParas and its seed row in the data set.
#include "server/uniType.h"

#include <QList>
#include <QString>

namespace tavrin {

// How a parameter is held and, in the settings window, edited.
enum class SysParaKind {
    Text,          // free text (a line edit in the window)
    Flag,          // "1" yes, "0" no: a check box, or a yes/no pair of radio buttons (control: the yes button)
    Choice,        // one of a combo box's items; the window saves "" when none is chosen
    ChoiceOrFirst, // the same, but the window saves the first item when none is chosen
    Pattern,       // a number pattern of an editable combo box, with its sample beside it
    Colour,        // a colour name of the colour list, or a number text
    Numbering,     // 1-based position in the numbering styles
    Printer,       // a printer name (the window offers the installed printers)
    RadioIndex,    // index of the checked radio button of a group (control: the group's widget)
    RadioText,     // text of the checked radio button of a group (control: the group's widget)
};

// Yes/no parameters are read with IsOn and IsOff (server/uniType.h).

// The settings window's pages (tab order).
enum class SysParaPage { None = -1, Basic = 0, Bill = 1, Number = 2, Company = 3 };

struct SysParaKey {
    const char *key;                 // fname in pisysparameter, compared exactly
    SysPara para;                    // the value it fills
    const char *defaultValue;        // the loader's value for an empty field ("": none)
    SysParaKind kind = SysParaKind::Text;
    SysParaPage page = SysParaPage::None;   // None: not edited in the settings window
    const char *control = nullptr;   // the window's control (objectName)
    const char *label = nullptr;     // its label in the window (a check box's own text)
    const char *blankSavesAs = "";   // what the window saves for a blank control ("": the blank)
};

// Every system parameter (46), in the order in which keys are compared.
const QList<SysParaKey> &SysParaKeys();
// The row of a key; nullptr when none has it.
const SysParaKey *FindSysParaKey(const QString &key);
// The settings window's label of a key ("" when it has none).
QString SysParaLabel(const char *key);

// The value of a parameter's field (WX_SWITCH for the row without a field).
QString SysParaValue(const TSysParas &paras, const SysParaKey &key);
void SetSysParaValue(TSysParas &paras, const SysParaKey &key, const QString &value);

} // namespace tavrin
