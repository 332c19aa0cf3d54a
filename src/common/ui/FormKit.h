#pragma once
// Small pieces that many windows need: named widgets, the OK / Cancel row, a guard against a
// second click while an action runs, and one guard for calls that may throw.
//
// Usage:
//   auto *name = formkit::lineEdit(this, "edusername");
//   form->addRow(QStringLiteral("用户名称:"), name);
//   box->addLayout(formkit::okCancelRow(this, &btnYES, &btnNO));
//
//   void TfrmX::saveClick() {
//       formkit::BusyGuard busy(m_busy);
//       if (!busy) return;                      // a save is already running
//       formkit::guarded("save", [&] { ... }, msg::kWriteFailed);
//   }
#include <QAnyStringView>
#include <QString>
#include <QStringList>
#include <functional>

class QCloseEvent;

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace tavrin::formkit {

// Widgets with an object name (the name tests and the key handling find them by).
// A line edit (password boxes masked).
QLineEdit *lineEdit(QWidget *parent, QAnyStringView name, bool password = false);
// A combo box with items; editable ones take free text too.
QComboBox *comboBox(QWidget *parent, QAnyStringView name, const QStringList &items = {}, bool editable = false);
QCheckBox *checkBox(QWidget *parent, QAnyStringView name, const QString &text);
QRadioButton *radioButton(QWidget *parent, QAnyStringView name, const QString &text);
QPushButton *pushButton(QWidget *parent, QAnyStringView name, const QString &text);
QLabel *label(QWidget *parent, QAnyStringView name, const QString &text);

// The right-aligned button row of the editing dialogs: OK and Cancel (neither auto-default) in a
// new layout for the caller to add. The defaults are btnYES "确定" and btnNO "取消".
QHBoxLayout *okCancelRow(QWidget *parent, QPushButton **ok, QPushButton **cancel,
                         const QString &okText = QStringLiteral("确定"), QAnyStringView okName = "btnYES",
                         const QString &cancelText = QStringLiteral("取消"), QAnyStringView cancelName = "btnNO");

// The form previews every key of its controls: with Alt or Ctrl held nothing happens; Enter moves
// the focus to the next control (on a focused push button it presses the button); Esc closes the
// form. Installed on the form and every control it holds at the time of the call.
void installFormKeys(QWidget *form);

// Holds a window's busy flag for one action: the guard is false when the flag was already set
// (the action is running, e.g. a box of it is open), and the flag is cleared when the guard that
// set it ends.
class BusyGuard {
public:
    explicit BusyGuard(bool &busy);
    ~BusyGuard();
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;
    explicit operator bool() const { return m_owner; }

private:
    bool &m_busy;
    bool m_owner;
};

// A close asked while a box or dialog is open (the title bar's close still arrives): a step of the
// window waits on the stack for its answer, and the window, freed now, would be freed under it. The
// close is ignored and asked again once nothing modal is open any more (pending keeps it to one
// retry at a time). True when the close was put off; the caller then returns.
bool putOffCloseWhileModal(QWidget *window, QCloseEvent *event, bool &pending);

// Runs a call that may throw. On an exception the failure is logged with what was being done and,
// when failureText is not empty, shown in an information box with the account's caption; the
// result is false. An exception must never leave a slot (it would end the program).
bool guarded(const char *what, const std::function<void()> &call, const QString &failureText = QString());

} // namespace tavrin::formkit
