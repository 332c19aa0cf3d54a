/*
 * Signs a new shop up on the control server, then creates its data set on a data server. It uses
 * three calls off the window thread, each started from the answer of the one before. The register
 * button reads the data server list into the hidden combo. signUp then checks the boxes and sends
 * the sign-up, and createDataSet uses the data-set location held since the sign-up's answer. Only
 * once the data set exists are the shop login and the super-user login stored in the shared values
 * and the settings, l_IfRegister set and the window accepted. Any earlier failure leaves the
 * window open and stores nothing.
 */
#include "shell/U_YUN_REGISTER.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "common/ui/DataServerCombo.h"
#include "common/ui/FormKit.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "server/Des.h"
#include "server/SignUpLimits.h"
#include "server/uniComCtrlSrv.h"
#include "server/RpcTransport.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "shell/CloudDialogs.h"
#include "shell/ShellWidgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavrin {

namespace {
const QString kNoServers = QStringLiteral("无法获取数据服务器列表，暂时无法注册！");
} // namespace

TfrmYUN_REGISTER::TfrmYUN_REGISTER(QWidget *parent) : QDialog(parent)
{
    shell::setupCloudDialog(this, QStringLiteral("frmYUN_REGISTER"), QStringLiteral("注册Tavi账号"), 640, 400);

    GBINFO = new QGroupBox(QStringLiteral("商铺信息"), this);
    GBINFO->setObjectName(QStringLiteral("GBINFO"));
    GBINFO->setGeometry(12, 10, 616, 330);

    cbSRVLIST = new QComboBox(GBINFO);
    cbSRVLIST->setObjectName(QStringLiteral("cbSRVLIST"));
    cbSRVLIST->setGeometry(106, 20, 240, 26);
    // Hidden, so the user never picks a server: signUp takes the combo's current item once the
    // list is filled.
    cbSRVLIST->hide();

    const int x = 16;
    const int w = 220;
    const int noteX = x + 86 + w + 10;
    const int noteW = 616 - noteX - 10;
    // Each box takes at most what the control server keeps of it.
    edCSCODE = shell::addEditRow(GBINFO, QStringLiteral("edCSCODE"), QStringLiteral("商铺代码:"), x, 28, w);
    edCSCODE->setMaxLength(signup::kShopCode);
    edCSNAME = shell::addEditRow(GBINFO, QStringLiteral("edCSNAME"), QStringLiteral("商铺名称:"), x, 64, w);
    edCSNAME->setMaxLength(signup::kShopName);
    shell::addNote(GBINFO, QStringLiteral("LCSNAMENOTE"), QStringLiteral("必须录入，在打印单据时会打印出来"), noteX, 64, noteW);
    edSUPERUSER = shell::addEditRow(GBINFO, QStringLiteral("edSUPERUSER"), QStringLiteral("超级用户:"), x, 100, w);
    // Makes sure the fixed caps on the super user box (10) and the phone box (13) never exceed
    // what the control server keeps.
    static_assert(10 <= signup::kSuperUser && 13 <= signup::kPhone);
    edSUPERUSER->setMaxLength(10);
    // The default super user has 2 characters, so it passes the 2-10 length check in signUp.
    edSUPERUSER->setText(QStringLiteral("老板"));
    edPWD = shell::addEditRow(GBINFO, QStringLiteral("edPWD"), QStringLiteral("超级密码:"), x, 136, w);
    edPWD->setEchoMode(QLineEdit::Password);
    edPWD->setMaxLength(20);
    edCSADDRESS = shell::addEditRow(GBINFO, QStringLiteral("edCSADDRESS"), QStringLiteral("商铺地址:"), x, 172, w);
    edCSADDRESS->setMaxLength(signup::kAddress);
    shell::addNote(GBINFO, QStringLiteral("LCSADDRESSNOTE"), QStringLiteral("可选录入，在打印单据时会打印出来"), noteX, 172, noteW);
    edPHONE = shell::addEditRow(GBINFO, QStringLiteral("edPHONE"), QStringLiteral("手机号码:"), x, 208, w);
    edPHONE->setMaxLength(13);
    edLINKER = shell::addEditRow(GBINFO, QStringLiteral("edLINKER"), QStringLiteral("联系人员:"), x, 244, w);
    edLINKER->setMaxLength(signup::kLinker);
    edMAIL = shell::addEditRow(GBINFO, QStringLiteral("edMAIL"), QStringLiteral("电子邮件:"), x, 280, w);
    edMAIL->setMaxLength(signup::kMail);
    shell::addNote(GBINFO, QStringLiteral("LMAILNOTE"), QStringLiteral("非常重要，忘记密码可通过邮箱取回"), noteX, 280, noteW);

    btnRegister = new QPushButton(QStringLiteral("注册Tavi帐号"), this);
    btnRegister->setObjectName(QStringLiteral("btnRegister"));
    btnRegister->setGeometry(348, 352, 160, 34);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(520, 352, 100, 34);
    for (QPushButton *b : {btnRegister, btnClose})
        b->setAutoDefault(false);

    connect(btnRegister, &QPushButton::clicked, this, &TfrmYUN_REGISTER::btnRegisterClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmYUN_REGISTER::btnCloseClick);
    formkit::installFormKeys(this);
    FormCreate();
}

void TfrmYUN_REGISTER::FormCreate()
{
    // Set only after the data set is created; closing the window without that leaves it false.
    l_IfRegister = false;
}

// Shows the text and focuses the box when one is given; the super-user checks pass none.
void TfrmYUN_REGISTER::refuse(const QString &text, QWidget *focus)
{
    ui::information(msg::kProgramName, text);
    if (focus)
        focus->setFocus();
}

void TfrmYUN_REGISTER::btnRegisterClick()
{
    // Nothing happens while WaitingWriteRunning reports true for this window.
    if (WaitingWriteRunning(this))
        return;
    // The data servers the shop may live on, read off the window thread; the sign-up follows.
    struct ServerList {
        bool read = false, silent = false;
        QList<TCombos> items;
        QString error;
    };
    shell::RunCloudCall<ServerList>(
        this, QStringLiteral("正在读取…"),
        [] {
            ServerList l;
            // The read counts as silent when unansweredCalls changed during it, even if the call
            // returned.
            const int before = unansweredCalls();
            l.read = CTRLSRV_GetDataServerList(l.items, l.error);
            l.silent = unansweredCalls() != before;
            return l;
        },
        [this](ServerList &l, qint64 waitedMs) {
            // A silent read stops here, before any sign-up.
            if (l.silent) {
                ui::information(msg::kProgramName, shell::SilentServerText(QStringLiteral("控制服务器"), waitedMs));
                return;
            }
            // A failed read shows its error but still goes on to signUp. The combo keeps what it
            // held, so signUp uses items from an earlier read, or refuses when there are none.
            if (!l.read) {
                ui::information(msg::kProgramName, l.error);
            } else {
                FillDataServerCombo(cbSRVLIST, l.items);
            }
            signUp();
        });
}

void TfrmYUN_REGISTER::signUp()
{
    try {
        const QString name = edCSNAME->text().trimmed();
        const QString superUser = edSUPERUSER->text().trimmed();
        const QString address = edCSADDRESS->text().trimmed();
        const QString mail = edMAIL->text().trimmed();
        // With no data server the sign-up cannot go on. The group of boxes is disabled so they can
        // no longer be edited, while the register button, outside the group, stays enabled to read
        // the list again.
        if (cbSRVLIST->count() == 0) {
            refuse(kNoServers);
            GBINFO->setEnabled(false);
            return;
        }
        // The current item's STR2, trimmed, names the data server sent with the sign-up; a blank
        // one is refused like an empty list.
        const QString dataServer = cbSRVLIST->currentData().value<TCombos>().STR2.trimmed();
        if (dataServer.isEmpty()) {
            refuse(kNoServers);
            GBINFO->setEnabled(false);
            return;
        }

        // Checks stop at the first failure, in this order: name, phone, mail and password present,
        // mail and phone format, then the lengths of name, password and super user.
        if (name.isEmpty())
            return refuse(QStringLiteral("商铺名称必须输入！"), edCSNAME);
        if (edPHONE->text().trimmed().isEmpty())
            return refuse(QStringLiteral("手机号码必须输入！"), edPHONE);
        if (mail.isEmpty())
            return refuse(QStringLiteral("邮件地址必须输入！"), edMAIL);
        if (edPWD->text().trimmed().isEmpty())
            return refuse(QStringLiteral("登录密码必须输入！"), edPWD);
        if (CheckEmailAddress(mail) != 0)
            return refuse(QStringLiteral("邮件地址格式错误！"), edMAIL);
        if (!IsMobileNumber(edPHONE->text()))
            return refuse(QStringLiteral("手机号码输入错误！"), edPHONE);
        // Sizes count QString units after trimming, so a 3-character name is refused and 4 to 20
        // pass.
        if (name.size() < 4 || name.size() > 20)
            return refuse(QStringLiteral("商铺名称必须在4~20个字符！"), edCSNAME);
        // The password length is checked untrimmed, as it will be encrypted: "  abcd" has size 6
        // and passes, while a password of blanks only was refused above.
        const QString typed = edPWD->text();
        if (typed.size() < 6 || typed.size() > 20)
            return refuse(QStringLiteral("登录密码必须在6~20个字符！"), edPWD);
        if (superUser.isEmpty())
            return refuse(QStringLiteral("超级用户必须输入！"));
        if (superUser.size() < 2 || superUser.size() > 10)
            return refuse(QStringLiteral("超级用户必须在2~10个字符！"));

        // May throw DesError, caught below. This encrypted hex becomes both the shop password and,
        // after createDataSet, the super user's data-set password.
        const QString password = DesEncryptToHex(typed);
        const QString code = edCSCODE->text().trimmed(), phone = edPHONE->text().trimmed(),
                      linker = edLINKER->text().trimmed(), version = gSysParas.IN_VERSION(),
                      computer = gSysParas.DS_COMPUTERNAME(), serial = gSysParas.DS_DRIVERSERIAL();
        // The worker takes every value by copy; the answer callback keeps only what createDataSet
        // needs.
        shell::RunCloudCall<ShopRegisterAnswer>(
            this, QStringLiteral("正在注册…"),
            [=] {
                return CTRLSRV_RegisterShopCall(code, name, superUser, dataServer, address, phone, linker, mail,
                                                password, version, computer, serial);
            },
            [this, name, superUser, password, address, mail](ShopRegisterAnswer &answer, qint64 waitedMs) {
                // No answer came from the control server: the time waited is shown and the sign-up
                // ends.
                if (answer.silent) {
                    ui::information(msg::kProgramName, shell::SilentServerText(QStringLiteral("控制服务器"), waitedMs));
                    return;
                }
                if (!CTRLSRV_ApplyRegisterShop(answer) || !gRegSuccess) {
                    // A call that did not go through was reported by the call itself.
                    if (!gRegHint.trimmed().isEmpty())
                        ui::seam().message(ui::Message{msg::kProgramName, gRegHint, ui::Icon::None, ui::Ok, ui::Ok});
                    return;
                }
                createDataSet(name, superUser, password, address, mail);
            });
    } catch (const DesError &e) {
        ui::error(msg::kProgramName, e.text());
    } catch (const std::exception &e) {
        ui::error(msg::kProgramName, QString::fromUtf8(e.what()));
    }
}

void TfrmYUN_REGISTER::createDataSet(const QString &name, const QString &superUser, const QString &password,
                                     const QString &address, const QString &mail)
{
    // The signed-up shop's data set, created with the sign-up's ticket (held since the answer came).
    btnRegister->setEnabled(false);
    // The data-set location and the SQL dialect are copied from the shared values on the window
    // thread before the worker starts, so the worker reads no shared state.
    const QString host = gRegDBHost, port = gRegDBPort, dataSet = gRegDBName;
    const int dialect = gSqlDialect;
    shell::RunCloudCall<DataSetCreateAnswer>(
        this, QStringLiteral("正在创建帐套…"),
        [=] { return DATASRV_CreateDatabaseCall(host, port, dialect, dataSet, superUser, password, name, address, mail); },
        [this, name, superUser, password](DataSetCreateAnswer &answer, qint64 waitedMs) {
            // Enabled again on every path, including the one where the window then accepts.
            btnRegister->setEnabled(true);
            if (answer.silent) {
                ui::information(msg::kProgramName, shell::SilentServerText(QStringLiteral("数据服务器"), waitedMs));
                return;
            }
            QString reason;   // why the data server refused the data set (a nearly full disk)
            // On a refusal the user is asked to retry in five minutes, with the server's reason
            // added by msg::withReason.
            if (!DATASRV_ApplyCreateDatabase(answer, &reason)) {
                ui::seam().message(ui::Message{msg::kProgramName,
                                               msg::withReason(QStringLiteral("创建商铺数据失败，请稍等5分钟再试！"), reason),
                                               ui::Icon::None, ui::Ok, ui::Ok});
                return;
            }
            // The shop login and the super user's data-set login share the same encrypted
            // password; both go to the shared values and to the CTRLSERVER and DATASERVER
            // sections.
            gLoginCSName = name;
            gLoginCSPwd = password;
            gLoginUserName = superUser;
            gLoginUserPwd = password;
            const QString sec = QString::fromLatin1(ini::CTRLSERVER);
            const QString dsec = QString::fromLatin1(ini::DATASERVER);
            WriteSetting(sec, QString::fromLatin1(ini::CSNAME), name);
            WriteSetting(sec, QString::fromLatin1(ini::CSPWD), password);
            WriteSetting(dsec, QString::fromLatin1(ini::DATAUSERNAME), superUser);
            WriteSetting(dsec, QString::fromLatin1(ini::DATAPASSWORD), password);
            // Set before the message and accept, so the flag is already true when the window
            // closes.
            l_IfRegister = true;
            ui::information(msg::kProgramName,
                            QStringLiteral("注册成功！商铺【%1】的数据帐套已创建，超级用户为【%2】。").arg(name, superUser));
            accept();
        });
}

void TfrmYUN_REGISTER::btnCloseClick()
{
    close();
}

} // namespace tavrin
