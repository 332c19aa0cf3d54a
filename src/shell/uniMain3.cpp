#include "shell/uniMain3.h"

#include "server/uniType.h"
#include "shell/ShellWidgets.h"
#include "shell/U_NEWLOGIN.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace tavrin {

TfrmMain3 *frmMain3 = nullptr;

TfrmMain3::TfrmMain3(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain3"));
    setWindowTitle(QStringLiteral("Tavrin"));
    setMinimumSize(1000, 670);
    resize(1000, 670);
    m_welcome = new QLabel(this);
    m_welcome->setObjectName(QStringLiteral("PMAIN"));
    m_welcome->setAlignment(Qt::AlignCenter);
    setCentralWidget(m_welcome);
    m_terminate = [] { QCoreApplication::quit(); };
    if (!frmMain3)
        frmMain3 = this;
    FormCreate();
}

TfrmMain3::~TfrmMain3()
{
    if (frmMain3 == this)
        frmMain3 = nullptr;
}

void TfrmMain3::setTerminator(std::function<void()> terminate)
{
    m_terminate = std::move(terminate);
}

void TfrmMain3::FormCreate()
{
}

void TfrmMain3::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_showDone) {
        m_showDone = true;
        // The login opens once the window is on screen.
        QTimer::singleShot(0, this, &TfrmMain3::FormShow);
    }
}

void TfrmMain3::FormShow()
{
    m_login = new TfrmNEWLOGIN(this);
    shell::showModal(*m_login);
    if (gLoginState == 2 || gLoginState == 3) {
        delete m_login;
        m_login = nullptr;
        emit terminated();
        if (m_terminate)
            m_terminate();
        return;
    }
    setWindowTitle(QStringLiteral("Tavrin-") + gTitleCaption + QLatin1Char('-') + gCSName + QStringLiteral("  ")
                   + gSysParas.Version);
    m_welcome->setText(gCSName + QLatin1Char('\n') + gUserName);
    statusBar()->showMessage(gCSName);
    emit loggedIn();
}

void TfrmMain3::bringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

} // namespace tavrin
