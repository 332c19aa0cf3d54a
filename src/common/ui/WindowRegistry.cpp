/*
 * Keeps one process-wide registry, guarded by a mutex, of window factories, document openers, the
 * main window's module opener and the document host. Each change to the factory table emits
 * ModuleRegistryNotifier's changed signal after the lock is released. Functions that call a stored
 * function copy it under the lock and call it after the lock is released, so the call can use the
 * registry again without blocking on the lock. OpenDocument and OpenModuleDocument share one
 * pattern: build the window, queue the log row, place it with ShowAsDocument, and return it
 * through a QPointer.
 */
#include "common/ui/WindowRegistry.h"

#include "common/BillKinds.h"
#include "common/uniOperationLog.h"
#include "server/uniType.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QWidget>

namespace tavrin {

namespace {

// documentHost is a QPointer, so a deleted host reads back as null rather than dangling.
struct Registry {
    QMutex lock;
    QHash<QString, WindowFactory> factories;
    QHash<QString, DocumentOpener> openers;
    ModuleWindowOpener moduleOpener;
    QPointer<QWidget> documentHost;
};

Registry &registry()
{
    // Created on first use; C++ makes this initialization safe when several threads reach it
    // first.
    static Registry r;
    return r;
}

// Stores a function under a class name, or removes the entry for an empty function.
template <typename Fn>
void store(QHash<QString, Fn> &table, const QString &windowClass, Fn fn)
{
    // An empty std::function converts to false, so registering one removes the class's entry.
    if (fn)
        table.insert(windowClass, std::move(fn));
    else
        table.remove(windowClass);
}

} // namespace

void RegisterModuleWindow(const QString &windowClass, WindowFactory factory)
{
    {
        Registry &r = registry();
        QMutexLocker l(&r.lock);
        store(r.factories, windowClass, std::move(factory));
    }
    // Emitted after the lock scope ends: a slot that reads the registry takes the same
    // non-recursive QMutex.
    emit ModuleRegistryNotifier::instance().changed();
}

WindowFactory ModuleWindowFactory(const QString &windowClass)
{
    Registry &r = registry();
    QMutexLocker l(&r.lock);
    return r.factories.value(windowClass);
}

bool IsModuleWindowRegistered(const QString &windowClass)
{
    // An unknown class gives a default, empty factory, which reads as false.
    return bool(ModuleWindowFactory(windowClass));
}

void ClearModuleWindows()
{
    {
        Registry &r = registry();
        QMutexLocker l(&r.lock);
        r.factories.clear();
        r.openers.clear();
    }
    emit ModuleRegistryNotifier::instance().changed();
}

bool OpenModuleWindow(const QString &windowClass)
{
    ModuleWindowOpener opener;
    {
        Registry &r = registry();
        QMutexLocker l(&r.lock);
        opener = r.moduleOpener;
    }
    // No opener installed gives false without a call.
    return opener && opener(windowClass);
}

void SetModuleWindowOpener(ModuleWindowOpener opener)
{
    Registry &r = registry();
    QMutexLocker l(&r.lock);
    r.moduleOpener = std::move(opener);
}

ModuleRegistryNotifier &ModuleRegistryNotifier::instance()
{
    static ModuleRegistryNotifier n;
    return n;
}

void RegisterDocumentOpener(const QString &windowClass, DocumentOpener opener)
{
    Registry &r = registry();
    QMutexLocker l(&r.lock);
    store(r.openers, windowClass, std::move(opener));
}

bool IsDocumentOpenerRegistered(const QString &windowClass)
{
    Registry &r = registry();
    QMutexLocker l(&r.lock);
    return r.openers.contains(windowClass);
}

QWidget *OpenDocument(const QString &windowClass, const QString &interId, DocumentLog log)
{
    DocumentOpener opener;
    {
        Registry &r = registry();
        QMutexLocker l(&r.lock);
        opener = r.openers.value(windowClass);
    }
    if (!opener)
        return nullptr;
    // DocumentHost takes the lock itself, which is why the opener is called only after the scope
    // above released it.
    QWidget *w = opener(DocumentHost(), interId);
    if (!w)
        return nullptr;
    const BillKindInfo *kind = FindBillKindByWindow(windowClass);
    // The bill kind's name when the window class belongs to a kind, else the title the new window
    // carries.
    const QString module = kind ? kind->nameIn(gBillParas) : w->windowTitle();
    // Held across the show, so a window destroyed by then is returned as null.
    QPointer<QWidget> shown(w);
    // The log row goes with the reads of the window's show step, in the same call.
    if (log == DocumentLog::New)
        DeferOperationLog(module, QStringLiteral("新增"), QString());
    ShowAsDocument(w, DocumentHost());
    return shown.data();
}

QWidget *OpenModuleDocument(const QString &windowClass, QWidget *host, const QString &logModule,
                            const QString &logOperation)
{
    const WindowFactory factory = ModuleWindowFactory(windowClass);
    QWidget *w = factory ? factory(host) : nullptr;
    if (!w)
        return nullptr;
    // The log row goes with the reads of the window's show step, in the same call.
    if (!logOperation.isEmpty())
        DeferOperationLog(logModule, logOperation, QString());
    QPointer<QWidget> shown(w);
    ShowAsDocument(w, host);
    return shown.data();
}

void ShowAsDocument(QWidget *window, QWidget *host)
{
    if (!window)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    // Qt::Window is added only when the bit is missing, so a dialog's flags, which already include
    // it, keep their kind.
    if (!(flags & Qt::Window))
        flags |= Qt::Window;
    // Reparenting hides a widget in Qt, so show() must come after it.
    window->setParent(host, flags | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->show();
}

void SetDocumentHost(QWidget *host)
{
    Registry &r = registry();
    QMutexLocker l(&r.lock);
    r.documentHost = host;
}

QWidget *DocumentHost()
{
    Registry &r = registry();
    QMutexLocker l(&r.lock);
    // Null when no host was set or the host has since been deleted.
    return r.documentHost.data();
}

} // namespace tavrin
