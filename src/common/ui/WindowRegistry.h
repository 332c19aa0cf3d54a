#pragma once
// The registry of the windows the program can open, and the two ways windows open one another.
//
// Each area registers its windows in its own Register<Area>Windows() (src/shell/
// RegisterShellWindows.cpp, src/masterdata/RegisterMasterDataWindows.cpp, ...); the shell calls
// them all once (shell::EnsureBuiltInModuleWindows). A window, once built, adds its lines there:
//
//   void RegisterSalesWindows()
//   {
//       RegisterDocumentWindow<TfrmSaleBill>(QStringLiteral("TfrmSaleBill"));   // module window and opener
//       RegisterModuleWindow(QStringLiteral("Tfrmfahuobillmanagement"), WindowFactoryOf<Tfrmfahuobillmanagement>());
//   }
//
// A module window is what a button or menu of the main window opens (tab page, document window or
// modal dialog, as the main window's button table says); until its factory is registered its
// button stays disabled. A document opener opens a stored (or, with id "0", a new) document of a
// document window from anywhere, for example from a list:
//
//   OpenDocument(QStringLiteral("TfrmSaleBill"), id);                        // a row double-clicked: no log row
//   OpenDocument(QStringLiteral("TfrmSaleBill"), "0", DocumentLog::New);     // "新增": logs "<kind name>, 新增"
//
// Everything here runs on the window thread.
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace tavrin {

// ---- Module windows ------------------------------------------------------------------------------
using WindowFactory = std::function<QWidget *(QWidget *parent)>;

// The factory that makes a Window with the given parent.
template <typename Window>
WindowFactory WindowFactoryOf()
{
    return [](QWidget *parent) -> QWidget * { return new Window(parent); };
}

// Registers (or, with an empty factory, removes) the factory of a window class. Tab windows are
// created with the tab page as parent, document windows with the main window as parent, modal
// windows with the main window as parent (a modal factory must return a QDialog).
void RegisterModuleWindow(const QString &windowClass, WindowFactory factory);
// The factory of a window class; empty when the window is not built yet.
WindowFactory ModuleWindowFactory(const QString &windowClass);
bool IsModuleWindowRegistered(const QString &windowClass);
// Removes every factory (tests); the areas' registration functions may fill the table again.
void ClearModuleWindows();

// Opens a module window as the main window's button for it would: its permission test, its
// placement and its log row. False when nothing opened (no main window, the window is not
// registered or has no button, the right is refused).
bool OpenModuleWindow(const QString &windowClass);
// The main window installs how a module window opens (an empty function: none).
using ModuleWindowOpener = std::function<bool(const QString &windowClass)>;
void SetModuleWindowOpener(ModuleWindowOpener opener);

// Reports every change of the module-window registry (the main window enables its buttons anew).
class ModuleRegistryNotifier : public QObject {
    Q_OBJECT
public:
    static ModuleRegistryNotifier &instance();
signals:
    void changed();
};

// ---- Documents -----------------------------------------------------------------------------------
// Creates a document window (parent given) holding the stored document interId, or a new document
// for "0"; nullptr when it cannot.
using DocumentOpener = std::function<QWidget *(QWidget *parent, const QString &interId)>;

// Registers (or, with an empty opener, removes) the opener of a document window class.
void RegisterDocumentOpener(const QString &windowClass, DocumentOpener opener);
bool IsDocumentOpenerRegistered(const QString &windowClass);

// Registers a document window both ways: as a module window and as the opener of its documents
// (a blank id opens a new document, "0").
template <typename Window>
void RegisterDocumentWindow(const QString &windowClass)
{
    RegisterModuleWindow(windowClass, WindowFactoryOf<Window>());
    RegisterDocumentOpener(windowClass, [](QWidget *parent, const QString &interId) -> QWidget * {
        auto *w = new Window(parent);
        w->l_InterID = interId.trimmed().isEmpty() ? QStringLiteral("0") : interId.trimmed();
        return w;
    });
}

// Whether opening writes the operation-log row of a new document: module = the kind's name
// (BillName_xx of the document kind whose window this is), operation "新增", empty memo.
enum class DocumentLog { None, New };

// Opens a document window above the document host with the main window's placement for documents
// (ShowAsDocument) and, when asked, the log row. Returns the window; nullptr when no opener is registered or it made none.
QWidget *OpenDocument(const QString &windowClass, const QString &interId, DocumentLog log = DocumentLog::None);

// What a main-window button that opens a document window does once its right is granted: the window
// made by its factory (parent host), its log row (logModule, logOperation; an empty operation writes
// none) waiting to go with the window's first reads, the window placed as a document. nullptr when
// no factory is registered or it made none.
QWidget *OpenModuleDocument(const QString &windowClass, QWidget *host, const QString &logModule,
                            const QString &logOperation);

// The main window's placement of a document window: a free window of its own (a dialog keeps its
// kind) above host, deleted when it closes; then shown.
void ShowAsDocument(QWidget *window, QWidget *host);
// The window document windows are placed above (the main window sets itself; nullptr: none).
void SetDocumentHost(QWidget *host);
QWidget *DocumentHost();

} // namespace tavrin
