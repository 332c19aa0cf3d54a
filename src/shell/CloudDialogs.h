#pragma once
// Pieces shared by the four cloud-account windows: their look (a fixed-size dialog without system
// buttons), a caption and edit box in one row, the settings they read, and the direct calls of the
// mail windows on the control connection.
#include <QString>
#include <functional>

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
// through; call's own Boolean goes to *result.
bool callControlServer(const std::function<bool(TQZ_CTRL_SRV_MethodsClient &)> &call, bool *result);

// The mail button of the mail windows: the shop name must be given; the button is locked while
// send runs on the control connection, unlocked with a message when the call does not go through,
// and the server's hint is shown. True when the mail call went through and the lock countdown
// should start.
bool sendShopMail(QLineEdit *shopName, QPushButton *sendButton,
                  const std::function<bool(TQZ_CTRL_SRV_MethodsClient &, const QString &name, QString &hint)> &send);
// One tick of the mail button's 30-second lock: the seconds left in its caption; after the 30th
// tick the caption is restored, the button unlocked and the timer stopped.
void mailCountdownTick(QPushButton *sendButton, const QString &caption, int &count, QTimer *timer);

} // namespace tavrin::shell
