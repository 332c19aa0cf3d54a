#include "platform/ui/WidgetSeam.h"

#include <QApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

namespace tavrin::ui {

namespace {

struct ButtonMap {
    int ours;
    QMessageBox::StandardButton qt;
};

const ButtonMap kButtons[] = {
    {Ok, QMessageBox::Ok},       {Cancel, QMessageBox::Cancel}, {Yes, QMessageBox::Yes},
    {No, QMessageBox::No},       {Abort, QMessageBox::Abort},   {Retry, QMessageBox::Retry},
    {Ignore, QMessageBox::Ignore},
};

QMessageBox::Icon toQt(Icon i)
{
    switch (i) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

int showMessage(const Message &m)
{
    // On the heap and watched: the window it belongs to may be freed while the box runs its own
    // event loop, and frees the box with it (a box on the stack would then be freed twice).
    const QPointer<QMessageBox> box =
        new QMessageBox(toQt(m.icon), m.caption, m.text, QMessageBox::NoButton, QApplication::activeWindow());
    QMessageBox::StandardButtons buttons;
    for (const ButtonMap &b : kButtons)
        if (m.buttons & b.ours)
            buttons |= b.qt;
    if (!buttons)
        buttons = QMessageBox::Ok;
    box->setStandardButtons(buttons);
    for (const ButtonMap &b : kButtons)
        if (m.defaultButton == b.ours)
            box->setDefaultButton(b.qt);
    const int pressed = box->exec();
    delete box.data();
    for (const ButtonMap &b : kButtons)
        if (pressed == b.qt)
            return b.ours;
    // Closed without a button (Esc / close box): Cancel or No when offered, else the default.
    if (m.buttons & Cancel)
        return Cancel;
    if (m.buttons & No)
        return No;
    return m.defaultButton;
}

QString showFile(const FileRequest &r)
{
    QWidget *parent = QApplication::activeWindow();
    // A start path that ends in a file name opens the dialog in its folder with the name proposed.
    QString start = r.directory;
    if (!r.suggestedName.isEmpty())
        start = start.isEmpty() ? r.suggestedName : start + QLatin1Char('/') + r.suggestedName;
    switch (r.mode) {
    case FileMode::Open:
        return QFileDialog::getOpenFileName(parent, r.caption, start, r.filter);
    case FileMode::Save:
        return QFileDialog::getSaveFileName(parent, r.caption, start, r.filter);
    case FileMode::Directory:
        return QFileDialog::getExistingDirectory(parent, r.caption, r.directory);
    }
    return QString();
}

template <class R, class F>
R onMainThread(F f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return f();
    R result{};
    QMetaObject::invokeMethod(app, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace

int WidgetSeam::message(const Message &m)
{
    return onMainThread<int>([&] { return showMessage(m); });
}

QString WidgetSeam::file(const FileRequest &r)
{
    return onMainThread<QString>([&] { return showFile(r); });
}

void installWidgetSeam()
{
    static WidgetSeam seam;
    setSeam(&seam);
}

bool installQtTranslations()
{
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(t)) {
        delete t;
        return false;
    }
    translator = t;
    return true;
}

} // namespace tavrin::ui
