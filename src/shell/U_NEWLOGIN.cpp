/*
 * Runs the login window. Creation loads the control-server address, the shop account and the
 * remembered user from settings into globals, and the first show fills the boxes from those
 * globals. A login press enciphers the password and runs the echo, the cloud shop login and, when
 * that succeeds, the data-set login off the window thread. loginAnswered then applies the answers,
 * writes settings and sets gLoginState: 1 after a full login, 2 after any failed or silent answer,
 * 3 at creation and on close. After a full login, settleKeptWrites resolves pending writes for the
 * data set before accept. The cloud-account dialog opens from its icon, on first use, or after a
 * failed cloud login, and each time reloads the account globals.
 */
#include "shell/U_NEWLOGIN.h"

#include "common/Messages.h"
#include "platform/ui/ShellOpen.h"

#include "common/Settings.h"
#include "common/UnsettledWrites.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "platform/IcmpEcho.h"
#include "platform/TimerSeam.h"
#include "platform/UiSeam.h"
#include "server/Des.h"
#include "server/uniComCtrlSrv.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "shell/AppContext.h"
#include "shell/CloudDialogs.h"
#include "shell/ShellWidgets.h"
#include "shell/U_YUN_LOGIN.h"
#include "shell/uniUpdateCheck.h"

#include <QCheckBox>
#include <algorithm>
#include <QDate>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QUrl>

namespace tavrin {

namespace {

// Shown on the first show while FIRSTTMP is not NO, which a successful cloud login writes.
const QString kFirstHint = QStringLiteral("第一次使用本软件，请直接点击按钮 [登录]");
const QString kSlowHint = QStringLiteral("您的网络似乎比较慢，正在尝试连接...");

// A key's stored text, or the fallback when the key is missing (an emptied key reads as empty).
QString readStored(const char *section, const char *key, const QString &fallback)
{
    // Passed as ReadSetting's fallback so that getting it back means the key is absent, while a
    // key stored as empty text comes back empty and keeps its emptiness instead of taking the
    // caller's fallback.
    static const QString missing = QStringLiteral("\x01missing\x01");
    const QString v = ReadSetting(QString::fromLatin1(section), QString::fromLatin1(key), missing);
    return v == missing ? fallback : v;
}

// The built-in default password in the cipher-hex form the settings hold; a cipher failure gives
// empty text without a message, unlike decipherShown.
QString encipheredDefaultPassword()
{
    try {
        return DesEncryptToHex(QString::fromUtf8(inidefault::CSPWD));
    } catch (const DesError &) {
        return QString();
    }
}

// The plain text of a stored cipher-hex value; on a value that is not hex the cipher's message is
// shown and the result is empty.
QString decipherShown(const QString &hex)
{
    // Used by fillBoxes, so a stored password that cannot be deciphered shows an error and leaves
    // the password box empty.
    try {
        return DesDecryptFromHex(hex);
    } catch (const DesError &e) {
        ui::error(msg::kProgramName, e.text());
        return QString();
    }
}

} // namespace

// The page opened by clicking Label4: the HOMEPAGE config value, else the built-in address.
QString ProductHomePage()
{
    return ReadConfigValue(QStringLiteral("HOMEPAGE"), QStringLiteral("https://www.tavrin.example/"));
}

// Fallback for LUPDATEClick when UPDATEINF4VIP is blank; empty when the config has no UPDATEINF,
// and that empty location then goes to ReportMissingUpdateLocation.
QString UpdateInformationLocation()
{
    return ReadConfigValue(QStringLiteral("UPDATEINF"), QString());
}

// Builds a fixed 803×503 frameless window with every control at absolute coordinates that match
// paintEvent's split at x 440: the title, clock, date, weekday and slogan sit in white on the left
// gradient, and the login form sits on the light right side. It then wires signals, starts the
// clock and calls FormCreate; the boxes are filled only at the first show.
TfrmNEWLOGIN::TfrmNEWLOGIN(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNEWLOGIN"));
    setWindowTitle(msg::kProgramName);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(803, 503);
    // Centred on the primary screen's available area; with no screen the window keeps its default
    // position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(803 / 2, 503 / 2));

    QFont big = font();
    big.setPointSize(big.pointSize() + 2);

    auto *title = new QLabel(msg::kProgramName, this);
    title->setObjectName(QStringLiteral("LTITLE"));
    QFont titleFont = font();
    titleFont.setPointSize(28);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setGeometry(40, 40, 330, 60);

    // A ClickLabel so that a double-click on the clock can start an address refresh.
    lTIME = new shell::ClickLabel(this);
    lTIME->setObjectName(QStringLiteral("lTIME"));
    lTIME->setText(QStringLiteral("00:00"));
    QFont clockFont = font();
    clockFont.setPointSize(36);
    lTIME->setFont(clockFont);
    lTIME->setStyleSheet(QStringLiteral("color: white;"));
    lTIME->setGeometry(40, 150, 200, 70);

    lDATE = new QLabel(QStringLiteral("01月01日"), this);
    lDATE->setObjectName(QStringLiteral("lDATE"));
    lDATE->setFont(big);
    lDATE->setStyleSheet(QStringLiteral("color: white;"));
    lDATE->setGeometry(44, 225, 110, 28);

    lWEEK = new QLabel(QStringLiteral("周一"), this);
    lWEEK->setObjectName(QStringLiteral("lWEEK"));
    lWEEK->setFont(big);
    lWEEK->setStyleSheet(QStringLiteral("color: white;"));
    lWEEK->setGeometry(160, 225, 90, 28);

    Label4 = new shell::ClickLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setText(QStringLiteral("「Tavrin」管销售、管进货、管库存、管账款、管订货、管会员"));
    Label4->setStyleSheet(QStringLiteral("color: white;"));
    Label4->setCursor(Qt::PointingHandCursor);
    Label4->setGeometry(40, 440, 400, 24);

    auto *loginTitle = new QLabel(QStringLiteral("用户登录"), this);
    loginTitle->setObjectName(QStringLiteral("LLOGINTITLE"));
    loginTitle->setFont(big);
    loginTitle->setGeometry(480, 100, 280, 30);

    edUSERNAME = new QLineEdit(this);
    edUSERNAME->setObjectName(QStringLiteral("edUSERNAME"));
    edUSERNAME->setPlaceholderText(QStringLiteral("帐号"));
    edUSERNAME->setFont(big);
    edUSERNAME->setGeometry(480, 145, 280, 38);

    edPASSWORD = new QLineEdit(this);
    edPASSWORD->setObjectName(QStringLiteral("edPASSWORD"));
    edPASSWORD->setPlaceholderText(QStringLiteral("密码"));
    edPASSWORD->setEchoMode(QLineEdit::Password);
    edPASSWORD->setFont(big);
    edPASSWORD->setGeometry(480, 195, 280, 38);

    cbREMEMBER = new QCheckBox(QStringLiteral("记住我的登录密码"), this);
    cbREMEMBER->setObjectName(QStringLiteral("cbREMEMBER"));
    cbREMEMBER->setGeometry(480, 243, 280, 24);

    BTNLOGIN = new QPushButton(QStringLiteral("登  录 (&L)"), this);
    BTNLOGIN->setObjectName(QStringLiteral("BTNLOGIN"));
    BTNLOGIN->setFont(big);
    BTNLOGIN->setAutoDefault(false);
    BTNLOGIN->setGeometry(480, 280, 280, 42);

    // Red hint under the button, hidden until showHint gets non-empty text.
    LLOGINHINT = new QLabel(this);
    LLOGINHINT->setObjectName(QStringLiteral("LLOGINHINT"));
    LLOGINHINT->setWordWrap(true);
    LLOGINHINT->setStyleSheet(QStringLiteral("color: #C62828;"));
    LLOGINHINT->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LLOGINHINT->setGeometry(480, 332, 290, 60);

    LUPDATE = new shell::ClickLabel(this);
    LUPDATE->setObjectName(QStringLiteral("LUPDATE"));
    LUPDATE->setText(QStringLiteral("检查更新"));
    LUPDATE->setStyleSheet(QStringLiteral("color: #1565C0;"));
    LUPDATE->setCursor(Qt::PointingHandCursor);
    LUPDATE->setGeometry(480, 400, 200, 22);

    // Each icon is a normal and a hover picture placed at the same spot in FormCreate; the mouse
    // handlers swap which one is visible, and both pictures connect to the same click slot, so a
    // click works in either state.
    ICLOSE1 = new shell::ClickLabel(this);
    ICLOSE1->setObjectName(QStringLiteral("ICLOSE1"));
    ICLOSE1->setPixmap(shell::drawPicture(shell::Picture::Close, QSize(41, 30)));
    ICLOSE2 = new shell::ClickLabel(this);
    ICLOSE2->setObjectName(QStringLiteral("ICLOSE2"));
    ICLOSE2->setPixmap(shell::drawPicture(shell::Picture::CloseHover, QSize(41, 30)));
    ICLOUDACCOUNT1 = new shell::ClickLabel(this);
    ICLOUDACCOUNT1->setObjectName(QStringLiteral("ICLOUDACCOUNT1"));
    ICLOUDACCOUNT1->setPixmap(shell::drawPicture(shell::Picture::CloudAccount, QSize(32, 32)));
    ICLOUDACCOUNT1->setToolTip(QStringLiteral("云帐号管理"));
    ICLOUDACCOUNT2 = new shell::ClickLabel(this);
    ICLOUDACCOUNT2->setObjectName(QStringLiteral("ICLOUDACCOUNT2"));
    ICLOUDACCOUNT2->setPixmap(shell::drawPicture(shell::Picture::CloudAccountHover, QSize(32, 32)));
    ICLOUDACCOUNT2->setToolTip(QStringLiteral("云帐号管理"));
    for (auto *pic : {ICLOSE1, ICLOSE2})
        pic->resize(41, 30);
    for (auto *pic : {ICLOUDACCOUNT1, ICLOUDACCOUNT2}) {
        pic->resize(32, 32);
        pic->setCursor(Qt::PointingHandCursor);
    }

    TimerShowTime = new QTimer(this);
    TimerShowTime->setObjectName(QStringLiteral("TimerShowTime"));
    // 500 ms unless timers::interval gives another value for this name; two ticks a second keep
    // the minute shown at most about half a second late.
    TimerShowTime->setInterval(timers::interval(QStringLiteral("TfrmNEWLOGIN.TimerShowTime"), 500));
    // Its interval is set and it is started in FormShow; its handler stops it, so it fires once.
    TimerAutoShowRegister = new QTimer(this);
    TimerAutoShowRegister->setObjectName(QStringLiteral("TimerAutoShowRegister"));

    connect(BTNLOGIN, &QPushButton::clicked, this, &TfrmNEWLOGIN::BTNLOGINClick);
    connect(ICLOUDACCOUNT1, &shell::ClickLabel::clicked, this, &TfrmNEWLOGIN::ICLOUDACCOUNT2Click);
    connect(ICLOUDACCOUNT2, &shell::ClickLabel::clicked, this, &TfrmNEWLOGIN::ICLOUDACCOUNT2Click);
    connect(ICLOSE1, &shell::ClickLabel::clicked, this, &TfrmNEWLOGIN::ICLOSE2Click);
    connect(ICLOSE2, &shell::ClickLabel::clicked, this, &TfrmNEWLOGIN::ICLOSE2Click);
    connect(ICLOSE1, &shell::ClickLabel::mouseMoved, this, &TfrmNEWLOGIN::ICLOSE1MouseMove);
    connect(ICLOSE2, &shell::ClickLabel::mouseLeft, this, &TfrmNEWLOGIN::ICLOSE2MouseLeave);
    connect(ICLOUDACCOUNT1, &shell::ClickLabel::mouseMoved, this, &TfrmNEWLOGIN::ICLOUDACCOUNT1MouseMove);
    connect(ICLOUDACCOUNT2, &shell::ClickLabel::mouseLeft, this, &TfrmNEWLOGIN::ICLOUDACCOUNT2MouseLeave);
    connect(TimerShowTime, &QTimer::timeout, this, &TfrmNEWLOGIN::TimerShowTimeTimer);
    connect(TimerAutoShowRegister, &QTimer::timeout, this, &TfrmNEWLOGIN::TimerAutoShowRegisterTimer);
    connect(LUPDATE, &shell::ClickLabel::clicked, this, &TfrmNEWLOGIN::LUPDATEClick);
    connect(Label4, &shell::ClickLabel::clicked, this, &TfrmNEWLOGIN::Label4Click);
    connect(lTIME, &shell::ClickLabel::doubleClicked, this, &TfrmNEWLOGIN::lTIMEDblClick);

    formkit::installFormKeys(this);
    // The labels keep their placeholder text until the first timeout.
    TimerShowTime->start();
    FormCreate();
}

TfrmNEWLOGIN::~TfrmNEWLOGIN() = default;

// Fills the left 440 pixels with a vertical blue gradient and the rest light grey, then draws a
// border rect shrunk by one so its right and bottom edges fall inside the widget; the base
// painting runs over this background.
void TfrmNEWLOGIN::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x15, 0x65, 0xC0));
    g.setColorAt(1, QColor(0x0D, 0x47, 0xA1));
    p.fillRect(QRect(0, 0, 440, height()), g);
    p.fillRect(QRect(440, 0, width() - 440, height()), QColor(0xF7, 0xF9, 0xFC));
    p.setPen(QColor(0xB0, 0xBE, 0xC5));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QDialog::paintEvent(event);
}

void TfrmNEWLOGIN::FormCreate()
{
    // 3 means the window is open with no login yet; ICLOSE2Click sets it again on close.
    gLoginState = 3;
    LLOGINHINT->hide();
    l_PING_SHIBAI_COUNT = 0;

    gSysParas.set(SysPara::ExePath, DataFolder());
    gSysParas.set(SysPara::SoftName, msg::kProgramName);
    gSysParas.set(SysPara::SimpName, msg::kProgramName);
    gSysParas.set(SysPara::EngName, QStringLiteral("ZELMOR MANAGEMENT SYSTEM"));
    gSysParas.set(SysPara::Version, QStringLiteral("ZELMOR V1.1"));
    gSysParas.set(SysPara::IN_VERSION, QStringLiteral("1.1"));
    gSysParas.set(SysPara::Sys32Path, QString());   // no system folder here; nothing reads it

    // Control-server address: a missing key gives its default unchanged; the embedded cloud's
    // address (--local) stands in memory in place of the stored one.
    const QString sec = QString::fromLatin1(ini::CTRLSERVER);
    QString host;
    QString port;
    QString error;
    // The built-in address is itself a setting ([CONFIG] CTRLHOME / CTRLPORT, plain), so a shop
    // points its computers at its own cloud without enciphering anything by hand.
    host = ReadCipherSetting(sec, QString::fromLatin1(ini::CTRLHOME),
                             ReadConfigValue(QStringLiteral("CTRLHOME"), QString::fromUtf8(inidefault::CTRLHOME)), &error);
    // A value that cannot be deciphered shows the error, and the window still goes on with
    // whatever ReadCipherSetting returned.
    if (!error.isEmpty())
        ui::error(msg::kProgramName, error);
    error.clear();
    port = ReadCipherSetting(sec, QString::fromLatin1(ini::CTRLPORT),
                             ReadConfigValue(QStringLiteral("CTRLPORT"), QString::fromUtf8(inidefault::CTRLPORT)), &error);
    if (!error.isEmpty())
        ui::error(msg::kProgramName, error);
    // The override replaces both values in memory only; the stored settings are left as they are.
    const shell::CloudOverride &local = shell::cloudOverride();
    if (local.active) {
        host = local.ctrlHost;
        port = local.ctrlPort;
    }
    setCtrlAddress(host, port);

    // The shop account and its stored cipher-hex password, sent with every cloud login.
    gLoginCSName = ReadSetting(sec, QString::fromLatin1(ini::CSNAME), QString::fromUtf8(inidefault::CSNAME));
    gLoginCSPwd = shell::storedShopPasswordHex();
    // No defaults here, unlike ICLOUDACCOUNT2Click; the password stays in cipher-hex until
    // fillBoxes deciphers it.
    gLoginUserName = ReadSetting(QString::fromLatin1(ini::DATASERVER), QString::fromLatin1(ini::DATAUSERNAME));
    gLoginUserPwd = ReadSetting(QString::fromLatin1(ini::DATASERVER), QString::fromLatin1(ini::DATAPASSWORD));
    // Upper-cased, so the comparisons with NO in FormShow and TimerAutoShowRegisterTimer accept
    // any letter case in the file.
    gFirstUse = ReadSetting(sec, QString::fromLatin1(ini::FIRSTUSE)).toUpper();
    gFirstTmp = ReadSetting(sec, QString::fromLatin1(ini::FIRSTTMP)).toUpper();

    TimerAutoShowRegister->stop();
    // Close icon flush with the top-right corner (762 + 41 = 803, the window width); the cloud
    // icon ends at 798, 501 inside 803×503.
    ICLOSE1->move(762, 0);
    ICLOSE2->move(762, 0);
    ICLOUDACCOUNT1->move(766, 469);
    ICLOUDACCOUNT2->move(766, 469);
    ICLOSE1->show();
    ICLOUDACCOUNT1->show();
    ICLOSE2->hide();
    ICLOUDACCOUNT2->hide();
}

void TfrmNEWLOGIN::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs on the first show only; later show events neither refill the boxes nor restart
    // the register timer.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmNEWLOGIN::FormShow()
{
    // Today's date in month/day/year form with slashes.
    gTodayVersionDate = QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"));
    gSysParas.set(SysPara::UPDATEDATE, ReadSetting(QString::fromLatin1(ini::UPDATE), QString::fromLatin1(ini::DATE),
                                       QString::fromUtf8(inidefault::UPDATE_DATE)));
    LUPDATE->setText(QStringLiteral("检查更新(v") + gSysParas.IN_VERSION() + QLatin1Char(')'));
    // One second after the first show, the cloud-account dialog opens if first use is not over, so
    // it appears over a login window already on screen.
    TimerAutoShowRegister->setInterval(timers::interval(QStringLiteral("TfrmNEWLOGIN.TimerAutoShowRegister"), 1000));
    TimerAutoShowRegister->start();
    fillBoxes();
    // Only the exact text 1 counts as checked.
    cbREMEMBER->setChecked(ReadSetting(QString::fromLatin1(ini::DATASERVER), QString::fromLatin1(ini::REMEMBER)) == QLatin1String("1"));
    focusFirstEmpty();
    FillDeviceInfo();
    if (gFirstTmp != QLatin1String("NO"))
        showHint(kFirstHint);
    else
        hideHint();
}

void TfrmNEWLOGIN::fillBoxes()
{
    edUSERNAME->setText(gLoginUserName);
    edPASSWORD->setText(decipherShown(gLoginUserPwd));
}

void TfrmNEWLOGIN::focusFirstEmpty()
{
    // Focus goes to the first box still to fill; with both filled, the login button takes it.
    if (edUSERNAME->text().isEmpty())
        edUSERNAME->setFocus();
    else if (edPASSWORD->text().isEmpty())
        edPASSWORD->setFocus();
    else
        BTNLOGIN->setFocus();
}

void TfrmNEWLOGIN::showHint(const QString &text)
{
    // Empty text hides the label, so an empty login hint leaves nothing in sight.
    LLOGINHINT->setText(text);
    LLOGINHINT->setVisible(!text.isEmpty());
}

void TfrmNEWLOGIN::hideHint()
{
    LLOGINHINT->clear();
    LLOGINHINT->hide();
}

// What a login press learnt off the window thread: the echo, the cloud login and, when that let
// him in, the data-set login.
struct LoginPressAnswer {
    // dataTried stays false and data keeps its default whenever the cloud login did not lead to a
    // data-set login; loginAnswered still reads data.silent from that default.
    bool pinged = true;
    ShopLoginAnswer cloud;
    bool dataTried = false;
    DataLoginAnswer data;
};

void TfrmNEWLOGIN::BTNLOGINClick()
{
    // A second click starts no second login while one waits.
    if (m_busy || WaitingWriteRunning(this))
        return;
    // DesEncryptToHex and the calls below can throw; either error is shown and the press ends with
    // nothing started.
    try {
        const QString sec = QString::fromLatin1(ini::CTRLSERVER);
        QString error;
        // An echo address that cannot be deciphered ends the press before anything is sent.
        QString pingHost = ReadCipherSetting(
            sec, QString::fromLatin1(ini::GNIPFVRS),
            ReadConfigValue(QStringLiteral("GNIPFVRS"), QString::fromUtf8(inidefault::GNIPFVRS)), &error);
        if (!error.isEmpty()) {
            ui::error(msg::kProgramName, error);
            return;
        }
        const shell::CloudOverride &local = shell::cloudOverride();
        if (local.active)
            pingHost = local.pingHost;
        gPingHost = pingHost;
        const HostPort ctrl = ctrlAddress();
        // The control server's endpoint goes to PingIP beside the echo host; toUShort gives 0 for
        // port text that is not a number.
        const platform::TcpEndpoint fallback{ctrl.host, quint16(ctrl.port.toUShort())};
        // Passwords are taken exactly as typed, blanks included, on every path that sets or checks one.
        const QString user = edUSERNAME->text().trimmed();
        const QString password = DesEncryptToHex(edPASSWORD->text());
        // Copied into locals so that the worker lambda, capturing by value, gets these values
        // instead of reading the globals off the window thread.
        const QString csName = gLoginCSName, csPwd = gLoginCSPwd, version = gSysParas.IN_VERSION(),
                      computer = gSysParas.DS_COMPUTERNAME(), serial = gSysParas.DS_DRIVERSERIAL(),
                      ip = gSysParas.DS_INTERNALIP();
        // Cleared in the answer callback, or just below when the call could not start.
        m_busy = true;
        BTNLOGIN->setEnabled(false);
        // The echo, the cloud login and the data-set login run off the window thread, which keeps
        // painting (a note counts the seconds); their answers are taken in loginAnswered.
        const bool started = shell::RunCloudCall<LoginPressAnswer>(
            this, QStringLiteral("正在登录…"),
            [=] {
                LoginPressAnswer a;
                // 1. One echo to the ping address; a lost one slows the user down, the login goes on.
                a.pinged = platform::PingIP(pingHost, 1000, fallback);
                // 4. Cloud login.
                a.cloud = CTRLSRV_ShopLoginCall(csName, csPwd, version, computer, serial, user, password);
                const CtrlLoginOuts &o = a.cloud.outs;
                // The data-set login is tried only when the call went through, the shop was
                // accepted and its dialect equals kSqliteDialect; otherwise loginAnswered treats
                // the data login as failed.
                if (a.cloud.through && o.OUT_SUCCESS && o.OUT_SQLTYPE == kSqliteDialect) {
                    a.dataTried = true;
                    a.data = DATASRV_UserLoginCall(o.OUT_DBADDRESS, o.OUT_DBPORT, o.OUT_SQLTYPE, o.OUT_DBNAME, user,
                                                   password, computer, ip, o.OUT_SPECIALFALG);
                }
                return a;
            },
            [this, user, password](LoginPressAnswer &a, qint64 waitedMs) {
                m_busy = false;
                BTNLOGIN->setEnabled(true);
                guarded("TfrmNEWLOGIN::loginAnswered", [&] { loginAnswered(a, user, password, waitedMs); });
            });
        // No worker was started, so no callback will unlock the button.
        if (!started) {
            m_busy = false;
            BTNLOGIN->setEnabled(true);
        }
    } catch (const DesError &e) {
        ui::error(msg::kProgramName, e.text());
    } catch (const std::exception &e) {
        ui::error(msg::kProgramName, QString::fromUtf8(e.what()));
    }
}

void TfrmNEWLOGIN::loginAnswered(const LoginPressAnswer &a, const QString &user, const QString &password, qint64 waitedMs)
{
    const QString sec = QString::fromLatin1(ini::CTRLSERVER);
    // Failed echoes are counted across presses, and a successful echo does not reset the count:
    // counts 1 to 3 do nothing, the fourth exceeds 3, resets to 0 and starts an address refresh.
    if (!a.pinged) {
        ++l_PING_SHIBAI_COUNT;
        if (l_PING_SHIBAI_COUNT > 3) {
            l_PING_SHIBAI_COUNT = 0;
            shell::startAddressRefresh();
        }
    }
    // 2.
    hideHint();
    // A server that took the call and gave no answer: which one, and how long the window waited. No
    // password was wrong: the cloud-account window stays shut.
    if (a.cloud.silent || a.data.silent) {
        gLoginState = 2;
        const QString text =
            shell::SilentServerText(a.cloud.silent ? QStringLiteral("控制服务器") : QStringLiteral("数据服务器"), waitedMs);
        showHint(text);
        ui::information(msg::kProgramName, text);
        return;
    }
    // The answer is applied to the globals first, then gCSLoginSuccess is read. Only on cloud
    // success are the error count reset and first use ended, which stops both the first hint and
    // the automatic account dialog.
    const bool cloudOk = CTRLSRV_ApplyShopLogin(a.cloud) && gCSLoginSuccess;
    if (cloudOk) {
        WriteSetting(sec, QString::fromLatin1(ini::ERRORCOUNT), QStringLiteral("0"));
        WriteSetting(sec, QString::fromLatin1(ini::FIRSTUSE), QStringLiteral("NO"));
        WriteSetting(sec, QString::fromLatin1(ini::FIRSTTMP), QStringLiteral("NO"));
        showHint(QStringLiteral("云帐号登陆成功"));
        // With no data-set login tried, the short-circuit skips DATASRV_ApplyUserLogin and the
        // press fails with gUserLoginHint.
        const bool dataOk = a.dataTried && DATASRV_ApplyUserLogin(a.data) && gUserLoginSuccess;
        if (!dataOk) {
            gLoginState = 2;
            showHint(gUserLoginHint);
            return;
        }
        showHint(QStringLiteral("数据帐套登陆成功"));
        const QString dsec = QString::fromLatin1(ini::DATASERVER);
        // Checked: the trimmed user and the enciphered password go into the globals and the
        // settings. Unchecked: only the stored password and the flag are cleared, and the stored
        // user name stays.
        if (cbREMEMBER->isChecked()) {
            gLoginUserName = user;
            gLoginUserPwd = password;
            WriteSetting(dsec, QString::fromLatin1(ini::DATAUSERNAME), user);
            WriteSetting(dsec, QString::fromLatin1(ini::DATAPASSWORD), password);
            WriteSetting(dsec, QString::fromLatin1(ini::REMEMBER), QStringLiteral("1"));
        } else {
            WriteSetting(dsec, QString::fromLatin1(ini::DATAPASSWORD), QString());
            WriteSetting(dsec, QString::fromLatin1(ini::REMEMBER), QStringLiteral("0"));
        }
        // accept comes from settleKeptWrites, possibly after a waiting call.
        gLoginState = 1;
        TimerAutoShowRegister->stop();
        settleKeptWrites();
        return;
    }
    // 6. Cloud login failed.
    gLoginState = 2;
    showHint(gCSLoginHint);
    // An account refused for its data set's dialect was no wrong password, and the cloud-account
    // window cannot change that: the reason stays in sight.
    if (CloudLoginRefusedForDialect())
        return;
    // Any other refusal is counted and opens the account dialog, which then reloads the account
    // into the boxes.
    shell::countFailedCloudLogin();
    ICLOUDACCOUNT2Click();
}

void TfrmNEWLOGIN::settleKeptWrites()
{
    // Writes whose outcome a lost line left unknown at the last session: what became of them, asked
    // off the window thread under the new session. The window closes after.
    const QString dataSet = gDBName;
    const QList<KeptWrite> kept = KeptWrites();
    // Only writes kept for the data set just logged into hold back the close; those kept for other
    // data sets are left untouched here.
    const bool any = std::any_of(kept.cbegin(), kept.cend(), [&](const KeptWrite &w) { return w.dataSet == dataSet; });
    if (!any) {
        accept();
        return;
    }
    m_busy = true;
    // The window closes whatever the outcome, and the list of settled writes is shown only when it
    // is not empty.
    RunWaitingCall<QStringList>(
        this, QStringLiteral("正在确认…"), [] { return SettleKeptWrites(); },
        [this](QStringList &settled, bool) {
            m_busy = false;
            if (!settled.isEmpty())
                ui::information(msg::kProgramName, SettledWritesText(settled));
            accept();
        });
}

void TfrmNEWLOGIN::ICLOUDACCOUNT2Click()
{
    try {
        {
            // The inner scope destroys the dialog before the settings are re-read, so anything it
            // saved is read below.
            TfrmYUN_LOGIN dialog(this);
            shell::showModal(dialog);
        }
        const QString sec = QString::fromLatin1(ini::CTRLSERVER);
        const QString dsec = QString::fromLatin1(ini::DATASERVER);
        gLoginCSName = ReadSetting(sec, QString::fromLatin1(ini::CSNAME), QString::fromUtf8(inidefault::CSNAME));
        gLoginCSPwd = shell::storedShopPasswordHex();
        gLoginUserName = ReadSetting(dsec, QString::fromLatin1(ini::DATAUSERNAME),
                                     QString::fromUtf8(inidefault::DATAUSERNAME_AFTER_ACCOUNT));
        // An absent key gives the enciphered default password, while a key stored empty stays
        // empty, so the box shows nothing.
        gLoginUserPwd = readStored(ini::DATASERVER, ini::DATAPASSWORD, encipheredDefaultPassword());
        fillBoxes();
        focusFirstEmpty();
    } catch (const std::exception &e) {
        ui::error(msg::kProgramName, QString::fromUtf8(e.what()));
    }
}

void TfrmNEWLOGIN::ICLOSE2Click()
{
    // Leaves gLoginState at 3, the not-logged-in value.
    gLoginState = 3;
    close();
}

// Hover swap: moving onto the normal picture shows the hover one, and leaving the hover one
// restores the normal picture.
void TfrmNEWLOGIN::ICLOSE1MouseMove()
{
    ICLOSE1->hide();
    ICLOSE2->show();
}

void TfrmNEWLOGIN::ICLOSE2MouseLeave()
{
    ICLOSE2->hide();
    ICLOSE1->show();
}

void TfrmNEWLOGIN::ICLOUDACCOUNT1MouseMove()
{
    ICLOUDACCOUNT1->hide();
    ICLOUDACCOUNT2->show();
}

void TfrmNEWLOGIN::ICLOUDACCOUNT2MouseLeave()
{
    ICLOUDACCOUNT2->hide();
    ICLOUDACCOUNT1->show();
}

void TfrmNEWLOGIN::TimerShowTimeTimer()
{
    ShowClock();
}

void TfrmNEWLOGIN::ShowClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    lTIME->setText(now.time().toString(QStringLiteral("HH:mm")));
    lDATE->setText(now.date().toString(QStringLiteral("MM月dd日")));
    // The short weekday name of the program's (Chinese) locale.
    lWEEK->setText(QLocale(QLocale::Chinese, QLocale::China).dayName(now.date().dayOfWeek(), QLocale::ShortFormat));
}

void TfrmNEWLOGIN::TimerAutoShowRegisterTimer()
{
    // Stopped first, so the dialog opens at most once per window.
    TimerAutoShowRegister->stop();
    if (gFirstUse != QLatin1String("NO"))
        ICLOUDACCOUNT2Click();
}

void TfrmNEWLOGIN::LUPDATEClick()
{
    // Before the login the system parameters are not loaded: the location is the program's own.
    const QString location = gSysParas.UPDATEINF4VIP().trimmed().isEmpty() ? UpdateInformationLocation()
                                                                         : gSysParas.UPDATEINF4VIP();
    // When the missing location is reported, the check stops here.
    if (shell::ReportMissingUpdateLocation(location, msg::caption()))
        return;
    const int answer = ui::seam().message(ui::Message{msg::caption(),
                                                       QStringLiteral("将要检测最新版本，升级不影响已有数据，继续吗？"),
                                                       ui::Icon::Question, ui::Ok | ui::Cancel, ui::Ok});
    // Only an explicit Ok goes on; Cancel or closing the box returns.
    if (answer != ui::Ok)
        return;
    // Passes the update date that FormShow read from the settings.
    shell::StartUpdateCheck(this, location, gSysParas.UPDATEDATE(), msg::caption());
}

void TfrmNEWLOGIN::Label4Click()
{
    platform::OpenLink(ProductHomePage());
}

void TfrmNEWLOGIN::lTIMEDblClick()
{
    // The same refresh a fourth failed echo starts, reached by hand.
    shell::startAddressRefresh();
}

} // namespace tavrin
