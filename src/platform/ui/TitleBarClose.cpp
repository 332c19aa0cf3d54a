/*
 * On the first registration, installs one native event filter that watches X11 client messages for
 * WM_PROTOCOLS / WM_DELETE_WINDOW. When such a close targets a registered window while another
 * window is modal, the filter queues that window's close() for a later event-loop pass. The event
 * itself still goes on to Qt. The atom ids are read from the X server once, on first need, unless
 * a test sets them first.
 */
#include "platform/ui/TitleBarClose.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tavrin::ui {

namespace titlebarclose {

class CloseFilter : public QAbstractNativeEventFilter {
public:
    static CloseFilter &instance()
    {
        // Created once and never deleted, so the filter stays installed for the application's
        // lifetime; both callers make sure qApp exists first.
        static CloseFilter *f = [] {
            auto *filter = new CloseFilter;
            qApp->installNativeEventFilter(filter);
            return filter;
        }();
        return *f;
    }

    void add(QWidget *w)
    {
        // Destroyed windows leave null pointers behind; pruning them on each add keeps the list
        // from growing.
        m_windows.removeAll(nullptr);
        m_windows << QPointer<QWidget>(w);
    }

    void setAtoms(quint32 protocols, quint32 deleteWindow)
    {
        m_protocols = protocols;
        m_deleteWindow = deleteWindow;
        m_atomsRead = true;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        const auto *ev = static_cast<const xcb_generic_event_t *>(message);
        // The high bit marks an event sent by another client, as a window manager's close is;
        // masking it keeps those events.
        if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *cm = static_cast<const xcb_client_message_event_t *>(message);
        if (cm->format != 32 || !readAtoms() || cm->type != m_protocols || cm->data.data32[0] != m_deleteWindow)
            return false;
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return false;   // Qt delivers it as an ordinary close
        for (const QPointer<QWidget> &w : std::as_const(m_windows)) {
            // Skips dead or non-top-level entries and the modal's own window, which Qt closes
            // normally; the X window id is compared on 32 bits.
            if (!w || !w->isWindow() || quint32(w->effectiveWinId()) != cm->window || modal->window() == w)
                continue;
            // Qt drops the close of a window a modal one blocks; the window closes once nothing
            // modal is open, as its 关闭 does.
            QPointer<QWidget> target = w;
            // With target as the context, the call is dropped if the window dies before the timer
            // fires.
            QTimer::singleShot(0, target, [target] {
                if (target)
                    target->close();
            });
        }
        return false;
    }

private:
    bool readAtoms()
    {
        if (m_atomsRead)
            return m_protocols != 0 && m_deleteWindow != 0;
        m_atomsRead = true;
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *c = x11 ? x11->connection() : nullptr;
        if (!c)
            return false;
        auto atom = [c](const char *name) -> quint32 {
            const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 1, quint16(qstrlen(name)), name);
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
            const quint32 a = reply ? reply->atom : 0;
            std::free(reply);
            return a;
        };
        m_protocols = atom("WM_PROTOCOLS");
        m_deleteWindow = atom("WM_DELETE_WINDOW");
        return m_protocols != 0 && m_deleteWindow != 0;
    }

    QList<QPointer<QWidget>> m_windows;
    bool m_atomsRead = false;
    quint32 m_protocols = 0;
    quint32 m_deleteWindow = 0;
};

} // namespace titlebarclose

using titlebarclose::CloseFilter;

void CloseFromTitleBarWhenBlocked(QWidget *w)
{
    if (w && qApp)
        CloseFilter::instance().add(w);
}

void SetTitleBarCloseAtomsForTest(quint32 wmProtocols, quint32 wmDeleteWindow)
{
    if (qApp)
        CloseFilter::instance().setAtoms(wmProtocols, wmDeleteWindow);
}

} // namespace tavrin::ui
