#pragma once
// Pieces shared by the four cloud-account windows: their look (a fixed-size dialog without system
// buttons), a caption and edit box in one row, the settings they read, and the direct calls of the
// mail windows on the control connection.
#include <QString>
#include <functional>

class QDialog;
class QLabel;
class QLineEdit;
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

} // namespace tavrin::shell
