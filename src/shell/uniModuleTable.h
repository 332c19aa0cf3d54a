#pragma once
// The one table of the main window's buttons: the five group buttons of the top bar and every
// module button of the group panels (object name, Tag, caption, the window it opens and how, the
// permission code, the log operation), and the registry of window factories.
//
// A window joins the main window by registering a factory under its class name, in
// RegisterBuiltInModuleWindows() (uniModuleWindows.cpp):
//
//   RegisterModuleWindow(QStringLiteral("TfrmSaleBill"), [](QWidget *parent) -> QWidget * {
//       return new TfrmSaleBill(parent);
//   });
//
// Until its window is registered a module button stays visible and disabled. Tab windows are
// created with the tab page as parent, document windows with the main window as parent (the main
// window makes them stay-on-top top-level windows that delete themselves on close), modal windows
// with the main window as parent; a modal factory must return a QDialog.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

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

// ---- Window factories ----
using WindowFactory = std::function<QWidget *(QWidget *parent)>;

// Registers (or, with an empty factory, removes) the factory of a window class. Also used for the
// dialogs of the menus: TFRMSYSSETTING, TfrmClearData, TFRMABOUT, TfrmModPWD.
void RegisterModuleWindow(const QString &windowClass, WindowFactory factory);
// Registers the factory of the window that the buttons of this Tag open; false (nothing
// registered) when no button or more than one window has the Tag (1015: register by class name).
bool RegisterModuleWindowForTag(int tag, WindowFactory factory);
// The factory of a window class; empty when the window is not built yet.
WindowFactory ModuleWindowFactory(const QString &windowClass);
bool IsModuleWindowRegistered(const QString &windowClass);
// Removes every factory (tests), then RegisterBuiltInModuleWindows() may fill the table again.
void ClearModuleWindows();

// The windows built so far (uniModuleWindows.cpp; each later window adds its line there).
// Registers their factories (again, when called again).
void RegisterBuiltInModuleWindows();
// Registers them the first time it is called in the process, and does nothing later: the main
// window's creation calls it, so a test may clear the registry and register its own windows.
void EnsureBuiltInModuleWindows();

// Reports every change of the registry (the main window enables its buttons anew).
class ModuleRegistryNotifier : public QObject {
    Q_OBJECT
public:
    static ModuleRegistryNotifier &instance();
signals:
    void changed();
};

} // namespace tavrin::shell
