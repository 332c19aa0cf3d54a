#pragma once
// The one table of the main window's buttons: the five group buttons of the top bar and every
// module button of the group panels (object name, Tag, caption, the window it opens and how, the
// permission code, the log operation).
//
// A window joins the main window by registering a factory under its class name in the registration
// function of its area (common/ui/WindowRegistry.h); the shell calls every area's function. Until
// its window is registered a module button stays visible and disabled.
#include "common/ui/WindowRegistry.h"

#include <QList>
#include <QString>

namespace tavrin::shell {

enum class OpenHow {
    Tab,        // a tab page "AOP_" + Tag of the pager, created once, caption = button text
    Document,   // a new stay-on-top window on every click, freeing itself on close
    Modal,      // a modal dialog, freed after it closes
    Forward,    // runs the click of another button (or menu item) with that one as sender
};

struct ModuleButton {
    QString panel;          // PNORMAL, PREPORT, PVIP, PZIJIN, PSYSTEM
    QString button;         // object name
    int tag = 0;
    QString caption;
    QString window;         // class name of the window (empty for forwarding rows)
    OpenHow how = OpenHow::Tab;
    int permission = 0;     // CheckPermission code (kind 0); 0 admits administrators only
    QString logOperation;   // operation of the log row; empty: no row
    QString forwardTo;      // Forward: object name of the button or menu item that runs instead
    QString hint;           // tool tip
    QString column;         // PREPORT only: the caption strip of the column that holds the button
};

struct GroupButton {
    QString button;   // btnNORMAL, btnREPORT, btnVIP, btnZIJIN, btnSYSTEM
    int tag = 0;
    QString caption;
    QString panel;
    int widthFactor = 0;    // panel width = W x this (W: P_MAIN_ONE_HEIGHT)
    int heightFactor = 0;   // panel height = H x this (H: P_MAIN_ONE_WIDTH)
};

// Every module button, in the panels' order.
const QList<ModuleButton> &ModuleButtons();
// The five group buttons.
const QList<GroupButton> &GroupButtons();
// The row of a button by object name; nullptr when none.
const ModuleButton *FindModuleButton(const QString &button);
const GroupButton *FindGroupButton(const QString &button);

// The first row that opens a window class (forwarding rows left out); nullptr when none.
const ModuleButton *FindModuleButtonForWindow(const QString &windowClass);

// Registers the factory of the window that the buttons of this Tag open; false (nothing
// registered) when no button or more than one window has the Tag (1015: register by class name).
bool RegisterModuleWindowForTag(int tag, WindowFactory factory);

// The windows built so far: calls the registration function of every area (shell, master data,
// sales, purchasing, reports, members and messaging), again when called again.
void RegisterBuiltInModuleWindows();
// Registers them the first time it is called in the process, and does nothing later: the main
// window's creation calls it, so a test may clear the registry and register its own windows.
void EnsureBuiltInModuleWindows();

} // namespace tavrin::shell
