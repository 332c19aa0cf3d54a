#pragma once
// The main window. Its first showing opens the login window modally; without a login (state 2 or
// 3) the program ends. The module buttons, tab pages, timers and start-up work after the login are
// added by the windows that build on this class.
#include <QMainWindow>
#include <functional>

class QLabel;

namespace tavrin {

class TfrmNEWLOGIN;

class TfrmMain3 : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain3(QWidget *parent = nullptr);
    ~TfrmMain3() override;

    // The login window; kept after a successful login, freed after a failed one.
    TfrmNEWLOGIN *loginWindow() const { return m_login; }

    // Restores the window when minimised and brings it (or the modal window in front of it) to the
    // front: the answer to a later copy of the program.
    void bringToFront();

    // What ends the program when the login did not succeed (default: the application quits).
    void setTerminator(std::function<void()> terminate);

signals:
    void loggedIn();
    void terminated();

public slots:
    void FormCreate();
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TfrmNEWLOGIN *m_login = nullptr;
    QLabel *m_welcome = nullptr;
    bool m_showDone = false;
    std::function<void()> m_terminate;
};

// The one main window (nullptr before it is created and after it is destroyed).
extern TfrmMain3 *frmMain3;

} // namespace tavrin
