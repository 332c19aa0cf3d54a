#pragma once
// The window manager's close (the title bar's × button) of a window that a message box or dialog
// blocks never reaches the window: Qt drops it, and the window stays open after the box is
// answered. A window that closes once the box is answered, as its own 关闭 does, registers here:
// such a close then calls the window's close(), which the window defers until nothing modal is
// open.
//
// On X11 the close arrives as the client message WM_PROTOCOLS / WM_DELETE_WINDOW; an application
// event filter sees it before Qt drops it.
#include <QtGlobal>

class QWidget;

namespace tavrin::ui {

// Registers the top-level window w (for its lifetime).
void CloseFromTitleBarWhenBlocked(QWidget *w);

// The atoms of WM_PROTOCOLS and WM_DELETE_WINDOW, read from the X server on first use; a test on
// another platform sets its own.
void SetTitleBarCloseAtomsForTest(quint32 wmProtocols, quint32 wmDeleteWindow);

} // namespace tavrin::ui
