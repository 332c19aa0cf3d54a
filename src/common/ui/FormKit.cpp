/*
 * Builds the named widgets and OK/Cancel row of the editing windows, installs one key filter on a
 * form and its current controls, and supplies small guards used around a window's actions. The
 * widget makers only set the parent and the object name and leave layout to the caller. The busy
 * guard and the exception guard wrap a slot's work, while putOffCloseWhileModal is called at the
 * start of a close handler and retries the close later through a timer owned by the window.
 */
#include "common/ui/FormKit.h"

#include "common/Messages.h"
#include "platform/Guarded.h"
#include "platform/TimerSeam.h"
#include "platform/UiSeam.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace tavrin::formkit {

QLineEdit *lineEdit(QWidget *parent, QAnyStringView name, bool password)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name.toString());
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QComboBox *comboBox(QWidget *parent, QAnyStringView name, const QStringList &items, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name.toString());
    c->setEditable(editable);
    c->addItems(items);
    return c;
}

QCheckBox *checkBox(QWidget *parent, QAnyStringView name, const QString &text)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name.toString());
    return c;
}

QRadioButton *radioButton(QWidget *parent, QAnyStringView name, const QString &text)
{
    auto *r = new QRadioButton(text, parent);
    r->setObjectName(name.toString());
    return r;
}

QPushButton *pushButton(QWidget *parent, QAnyStringView name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name.toString());
    return b;
}

QLabel *label(QWidget *parent, QAnyStringView name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name.toString());
    return l;
}

QHBoxLayout *okCancelRow(QWidget *parent, QPushButton **ok, QPushButton **cancel, const QString &okText,
                         QAnyStringView okName, const QString &cancelText, QAnyStringView cancelName)
{
    QPushButton *y = pushButton(parent, okName, okText);
    QPushButton *n = pushButton(parent, cancelName, cancelText);
    // With auto-default off, a QDialog does not make either button its default when it gets the
    // focus, so Enter is left to the form's key filter.
    y->setAutoDefault(false);
    n->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(y);
    row->addWidget(n);
    *ok = y;
    *cancel = n;
    return row;
}

namespace {

// Moves the focus to the next control of the form that can take it.
void focusNext(QWidget *from)
{
    QWidget *form = from->window();
    // Walks the focus chain once round, stopping at null or back at the start, so a form with no
    // other focusable control keeps the focus where it is.
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (w->window() == form && w != form && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

class FormKeyFilter : public QObject {
public:
    // The filter is a child of the form and is destroyed with it.
    explicit FormKeyFilter(QWidget *form) : QObject(form), m_form(form) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning false passes the event on unhandled; only key presses are looked at.
        if (event->type() != QEvent::KeyPress || !m_form)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        // Controls of another top-level window, such as a child dialog that findChildren also
        // returned, are left alone.
        if (!w || w->window() != m_form)
            return false;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A disabled push button falls through to moving the focus.
            if (auto *b = qobject_cast<QPushButton *>(w); b && b->isEnabled()) {
                b->click();
                return true;
            }
            focusNext(w);
            // Enter is consumed even when no next control is found, so the focused widget itself
            // never sees Enter.
            return true;
        case Qt::Key_Escape:
            m_form->close();
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> m_form;
};

} // namespace

void installFormKeys(QWidget *form)
{
    auto *filter = new FormKeyFilter(form);
    form->installEventFilter(filter);
    // Only controls that exist at this call get the filter; controls created later do not.
    const auto children = form->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(filter);
}

// m_owner is true only when the flag was clear on entry. With an outer guard already holding the
// flag, an inner guard owns nothing, and its end leaves the flag set until the outer guard ends.
BusyGuard::BusyGuard(bool &busy) : m_busy(busy), m_owner(!busy)
{
    m_busy = true;
}

BusyGuard::~BusyGuard()
{
    if (m_owner)
        m_busy = false;
}

bool guarded(const char *what, const std::function<void()> &call, const QString &failureText)
{
    // The inner guarded call catches and logs; this wrapper only adds the optional box.
    if (tavrin::guarded(what, call))
        return true;
    if (!failureText.isEmpty())
        ui::information(msg::caption(), failureText);
    return false;
}

bool putOffCloseWhileModal(QWidget *window, QCloseEvent *event, bool &pending)
{
    // With no modal widget open the caller goes on with the close.
    if (!QApplication::activeModalWidget())
        return false;
    event->ignore();
    // While a retry is already pending, further close requests are ignored without starting
    // another timer.
    if (!pending) {
        pending = true;
        // The window is the timer's context, so the retry is dropped if the window goes first;
        // pending is captured by reference and must live as long as the window. The retried close
        // may be put off again if a modal is still open.
        QTimer::singleShot(timers::interval(QStringLiteral("closeretry"), 100), window, [window, &pending] {
            pending = false;
            window->close();
        });
    }
    return true;
}

} // namespace tavrin::formkit
