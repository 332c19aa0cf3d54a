#pragma once
// Pieces shared by the four cloud-account windows: their look (a fixed-size dialog without system
// buttons), a caption and edit box in one row, the settings they read, and the direct calls of the
// mail windows on the control connection.
#include "common/ui/WaitingWrite.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

namespace tavrin {
class TQZ_CTRL_SRV_MethodsClient;
}

namespace tavrin::shell {

// A call of the login or cloud-account windows (control or data server) off the window thread: the
// window paints meanwhile, with the busy cursor and after a moment the note "text N 秒", and takes no
// click or key (RunWaitingWrite, common/ui/WaitingWrite.h). done gets work's answer on the window
// thread with the time waited since the call started; when the owner is gone first, done is dropped.
// work gets copies of what it needs and writes no global; a work that throws gives a
// default-constructed answer. True when the call started (false while one of the window waits).
template <typename T>
bool RunCloudCall(QWidget *owner, const QString &text, std::function<T()> work,
                  std::function<void(T &answer, qint64 waitedMs)> done)
{
    if (!owner || WaitingWriteRunning(owner))
        return false;
    auto answer = std::make_shared<T>();
    QElapsedTimer clock;
    clock.start();
    RunWaitingWrite(
        owner, text,
        [answer, work = std::move(work)] {
            *answer = work();
            return true;
        },
        [answer, clock, done = std::move(done)](bool, bool) {
            done(*answer, clock.elapsed());
            return true;
        });
    return true;
}

// The box of a server that took a call and gave no answer: which server (控制服务器, 数据服务器) and
// how long the window waited for it.
QString SilentServerText(const QString &server, qint64 waitedMs);

// Fixed size, centred, no system buttons, keys previewed (call installFormKeys at the end).
void setupCloudDialog(QDialog *dialog, const QString &objectName, const QString &caption, int width, int height);

// A caption label at (x, y) and an edit box right of it; the box is named objectName.
QLineEdit *addEditRow(QWidget *parent, const QString &objectName, const QString &caption, int x, int y,
                      int editWidth, QLabel **captionLabel = nullptr);
// A grey note right of a control.
QLabel *addNote(QWidget *parent, const QString &objectName, const QString &text, int x, int y, int width);
// The mail windows' two wrapped texts at x 20: LNOTE (what to enter) from noteY down to helpY and the
// grey LHELP at helpY.
void addMailTexts(QWidget *parent, const QString &note, const QString &help, int noteY, int helpY, int width,
                  QLabel **noteLabel, QLabel **helpLabel);

// [CTRLSERVER] CSNAME with its default, and CSPWD as stored (default: the default password enciphered).
QString storedShopName();
QString storedShopPasswordHex();
// The plain text of a cipher-hex value; on a value that is not hex the cipher's message is shown
// and the result is empty.
QString decipherOrReport(const QString &hex);

// Counts a failed cloud login in [CTRLSERVER] ERRORCOUNT (a count that is no integer counts as 0)
// and starts the address refresh when the new count is above 3.
void countFailedCloudLogin();

// One direct call on the control connection at the current control-server address (the per-call
// pattern: set the address, call, clean up also on failure). False when the call did not go
// through; call's own Boolean goes to *result, and *silent (when given) says whether the server
// took the call and gave no answer. Any thread.
bool callControlServer(const std::function<bool(TQZ_CTRL_SRV_MethodsClient &)> &call, bool *result,
                       bool *silent = nullptr);

// The mail button of the mail windows: the shop name must be given; send runs on the control
// connection off the window thread (RunCloudCall) while the button is locked, unlocked with a
// message when the call does not go through (the silent server named), and the server's hint is
// shown. sent() runs when the mail call went through (the lock countdown starts).
using ShopMailSend = std::function<bool(TQZ_CTRL_SRV_MethodsClient &, const QString &name, QString &hint)>;
void sendShopMail(QDialog *window, QLineEdit *shopName, QPushButton *sendButton, ShopMailSend send,
                  std::function<void()> sent);
// One tick of the mail button's 30-second lock: the seconds left in its caption; after the 30th
// tick the caption is restored, the button unlocked and the timer stopped.
void mailCountdownTick(QPushButton *sendButton, const QString &caption, int &count, QTimer *timer);

} // namespace tavrin::shell
