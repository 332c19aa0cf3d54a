#include "common/ui/FormKit.h"

#include "common/Messages.h"
#include "platform/UiSeam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtDebug>
#include <exception>

namespace tavrin::formkit {

QLineEdit *lineEdit(QWidget *parent, const char *name, bool password)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QComboBox *comboBox(QWidget *parent, const char *name, const QStringList &items, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    c->addItems(items);
    return c;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QPushButton *pushButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QHBoxLayout *okCancelRow(QWidget *parent, QPushButton **ok, QPushButton **cancel, const QString &okText,
                         const char *okName, const QString &cancelText, const char *cancelName)
{
    QPushButton *y = pushButton(parent, okName, okText);
    QPushButton *n = pushButton(parent, cancelName, cancelText);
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
    QString reason;
    try {
        call();
        return true;
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason = QStringLiteral("unknown exception");
    }
    qWarning().noquote() << what << "failed:" << reason;
    if (!failureText.isEmpty())
        ui::information(msg::caption(), failureText);
    return false;
}

} // namespace tavrin::formkit
