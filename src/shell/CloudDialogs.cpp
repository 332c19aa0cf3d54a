/*
 * Builds the cloud-account dialogs and makes their server calls. Layout helpers give a fixed-size,
 * centred dialog with only a title bar, plus label-and-edit rows, grey notes and wrapped texts at
 * fixed pixel positions. Settings helpers read the shop name and enciphered password from
 * [CTRLSERVER], decipher values and count failed logins. callControlServer wraps one
 * control-server call. sendShopMail checks the shop name, locks the button and runs that call
 * through RunCloudCall, reporting the outcome on the window thread. mailCountdownTick then drives
 * the button's lock.
 */
#include "shell/CloudDialogs.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "platform/UiSeam.h"
#include "server/Des.h"
#include "server/CallPattern.h"
#include "server/U_CTRL_SRV_INTERFACE.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "shell/AppContext.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace tavrin::shell {

void setupCloudDialog(QDialog *dialog, const QString &objectName, const QString &caption, int width, int height)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(caption);
    // The title-hint flags keep the title bar but no close, minimise or maximise buttons.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setFixedSize(width, height);
    // Centred on the primary screen's available area; with no primary screen the position is left
    // as it is.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        dialog->move(area.center() - QPoint(width / 2, height / 2));
    }
}

// The label is 80x26 at (x, y) and named "L_" plus objectName; the edit starts 6 pixels to its
// right at the same height, and is the label's buddy so its mnemonic focuses the edit.
QLineEdit *addEditRow(QWidget *parent, const QString &objectName, const QString &caption, int x, int y,
                      int editWidth, QLabel **captionLabel)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("L_") + objectName);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(x, y, 80, 26);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setGeometry(x + 86, y, editWidth, 26);
    label->setBuddy(edit);
    if (captionLabel)
        *captionLabel = label;
    return edit;
}

QLabel *addNote(QWidget *parent, const QString &objectName, const QString &text, int x, int y, int width)
{
    auto *note = new QLabel(text, parent);
    note->setObjectName(objectName);
    note->setStyleSheet(QStringLiteral("color: #757575;"));
    note->setGeometry(x, y, width, 26);
    return note;
}

// The note fills from noteY to 4 pixels above helpY (noteY 20, helpY 80 gives 56 pixels); the help
// is 44 high; both out-pointers are written unchecked, so both must be given.
void addMailTexts(QWidget *parent, const QString &note, const QString &help, int noteY, int helpY, int width,
                  QLabel **noteLabel, QLabel **helpLabel)
{
    auto *n = new QLabel(note, parent);
    n->setObjectName(QStringLiteral("LNOTE"));
    n->setWordWrap(true);
    n->setGeometry(20, noteY, width, helpY - noteY - 4);
    auto *h = new QLabel(help, parent);
    h->setObjectName(QStringLiteral("LHELP"));
    h->setStyleSheet(QStringLiteral("color: #757575;"));
    h->setWordWrap(true);
    h->setGeometry(20, helpY, width, 44);
    *noteLabel = n;
    *helpLabel = h;
}

QString storedShopName()
{
    return ReadSetting(QString::fromLatin1(ini::CTRLSERVER), QString::fromLatin1(ini::CSNAME),
                       QString::fromUtf8(inidefault::CSNAME));
}

QString storedShopPasswordHex()
{
    // The sentinel default tells a missing key from a stored value, so a stored empty password is
    // returned as it is.
    static const QString missing = QStringLiteral("\x01missing\x01");
    const QString v = ReadSetting(QString::fromLatin1(ini::CTRLSERVER), QString::fromLatin1(ini::CSPWD), missing);
    if (v != missing)
        return v;
    try {
        // Only a missing key falls back to the default password enciphered; a cipher error then
        // gives an empty string.
        return DesEncryptToHex(QString::fromUtf8(inidefault::CSPWD));
    } catch (const DesError &) {
        return QString();
    }
}

QString decipherOrReport(const QString &hex)
{
    try {
        return DesDecryptFromHex(hex);
    } catch (const DesError &e) {
        // On a cipher error the message is shown and the result is empty.
        ui::error(msg::kProgramName, e.text());
        return QString();
    }
}

void countFailedCloudLogin()
{
    const QString sec = QString::fromLatin1(ini::CTRLSERVER);
    const QString key = QString::fromLatin1(ini::ERRORCOUNT);
    bool isInt = false;
    // A stored "3" becomes 4 and starts the address refresh; a stored "x" counts as 0 and becomes
    // 1.
    int count = ReadSetting(sec, key, QString::fromUtf8(inidefault::ERRORCOUNT)).trimmed().toInt(&isInt);
    if (!isInt)
        count = 0;
    ++count;
    WriteSetting(sec, key, QString::number(count));
    if (count > 3)
        startAddressRefresh();
}

QString SilentServerText(const QString &server, qint64 waitedMs)
{
    // Seconds are rounded to the nearest and at least 1: 1499 ms gives 1, 1500 gives 2, and 200
    // gives 1.
    return QStringLiteral("%1没有应答（已等待%2秒）！\r\r提示：服务器可能正忙或网络不通，请检查网络后再试。")
        .arg(server)
        .arg(qMax<qint64>(1, (waitedMs + 500) / 1000));
}

bool callControlServer(const std::function<bool(TQZ_CTRL_SRV_MethodsClient &)> &call, bool *result, bool *silent)
{
    const HostPort address = ctrlAddress();
    bool r = false;
    // Silence is detected by the unanswered-call counter changing across this call, and *silent is
    // set even when the call failed.
    const int before = unansweredCalls();
    const Outcome o = runCall<TQZ_CTRL_SRV_MethodsClient>(
        &TfrmData::DS_CTRL_SQLCONN, [&](TQZ_CTRL_SRV_MethodsClient &proxy) { r = call(proxy); }, &address);
    if (silent)
        *silent = unansweredCalls() != before;
    if (o != Outcome::Ok)
        return false;
    // *result is written only when the call went through; otherwise it keeps its old value.
    if (result)
        *result = r;
    return true;
}

void sendShopMail(QDialog *window, QLineEdit *shopName, QPushButton *sendButton, ShopMailSend send,
                  std::function<void()> sent)
{
    const QString caption = msg::kProgramName;
    const QString name = shopName->text().trimmed();
    if (name.isEmpty()) {
        ui::information(caption, QStringLiteral("商铺名称必须输入！"));
        shopName->setFocus();
        return;
    }
    // The answer carried from the worker thread: whether the call went through, whether the server
    // stayed silent, and the server's hint.
    struct Mail {
        bool through = false, silent = false;
        QString hint;
    };
    sendButton->setEnabled(false);
    // Guarded pointers let the completion skip the box or button if it was deleted while the call
    // ran.
    QPointer<QLineEdit> box(shopName);
    QPointer<QPushButton> button(sendButton);
    RunCloudCall<Mail>(
        window, QStringLiteral("正在发送…"),
        [name, send = std::move(send)] {
            Mail m;
            bool ok = false;
            m.through = callControlServer(
                [&](TQZ_CTRL_SRV_MethodsClient &proxy) { return send(proxy, name, m.hint); }, &ok, &m.silent);
            return m;
        },
        [caption, box, button, sent = std::move(sent)](Mail &m, qint64 waitedMs) {
            // Only a failed call re-enables the button; after success it stays locked for sent()
            // to handle.
            if (!m.through) {
                if (button)
                    button->setEnabled(true);
                ui::information(caption, m.silent ? SilentServerText(QStringLiteral("控制服务器"), waitedMs)
                                                  : QStringLiteral("发送失败！暂时无法发送邮件！"));
                return;
            }
            // A hint from the server is shown and focus returns to the shop name, but sent() still
            // runs.
            if (!m.hint.isEmpty()) {
                ui::information(caption, m.hint);
                if (box)
                    box->setFocus();
            }
            if (sent)
                sent();
        });
}

// Counting from 0, ticks 1 to 30 show 30 down to 1 seconds left; tick 31 restores the caption,
// unlocks the button and stops the timer.
void mailCountdownTick(QPushButton *sendButton, const QString &caption, int &count, QTimer *timer)
{
    ++count;
    if (count <= 30) {
        sendButton->setText(caption + QLatin1Char('(') + QString::number(31 - count) + QLatin1Char(')'));
        sendButton->setEnabled(false);
    } else {
        sendButton->setText(caption);
        sendButton->setEnabled(true);
        timer->stop();
    }
}

} // namespace tavrin::shell
