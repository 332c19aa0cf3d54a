// The main window's menus, the two labels of the top bar, the notices and advert pictures of the
// daily page's right column and the logo.
#include "shell/uniMain3.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "server/Session.h"
#include "server/uniComCtrlSrv.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "shell/ShellWidgets.h"
#include "shell/uniMainNotices.h"
#include "shell/uniModuleTable.h"
#include "shell/uniUpdateCheck.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QStatusBar>

namespace tavrin {

namespace {

// Each menu item gets the member's name as its object name, so it can be found by that name, as
// the header's controls are.
QAction *item(QMenu *menu, const char *name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Shows an animated picture file in the label, or hides the label when the file is missing.
void showAdvert(shell::ClickLabel *label, const QString &file)
{
    // The current movie is fetched first: QLabel::setMovie does not delete it, and each earlier
    // call made it a child of the label, so it is freed only after the new one is in place and is
    // never shown after deletion.
    QMovie *old = label->movie();
    // A missing or unreadable file hides the label but leaves the old movie attached.
    if (!QFile::exists(file)) {
        label->hide();
        return;
    }
    auto *movie = new QMovie(file, QByteArray(), label);
    if (!movie->isValid()) {
        delete movie;
        label->hide();
        return;
    }
    // 100 is the normal playback speed, in percent.
    movie->setSpeed(100);
    label->setMovie(movie);
    movie->start();
    delete old;
    label->show();
}

} // namespace

void TfrmMain3::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // The captions use the ampersand for the menu's Alt shortcut letter.
    nsys = bar->addMenu(QStringLiteral("系统设置(&M)"));
    nsys->setObjectName(QStringLiteral("nsys"));
    NSYSSETTING = item(nsys, "NSYSSETTING", QStringLiteral("系统参数设置"));
    mshowstautsbar = item(nsys, "mshowstautsbar", QStringLiteral("显示/隐藏状态栏"));
    nsys->addSeparator();
    NMODPWD = item(nsys, "NMODPWD", QStringLiteral("更改登录密码"));
    NUPDATE = item(nsys, "NUPDATE", QStringLiteral("在线升级系统"));
    nsys->addSeparator();
    mcleardata = item(nsys, "mcleardata", QStringLiteral("清空帐套数据"));
    nsys->addSeparator();
    nclosesys = item(nsys, "nclosesys", QStringLiteral("退出软件系统"));

    nhelp = bar->addMenu(QStringLiteral("系统帮助(&H)"));
    nhelp->setObjectName(QStringLiteral("nhelp"));
    NCLOSEACTIVEAOP = item(nhelp, "NCLOSEACTIVEAOP", QStringLiteral("关闭当前页"));
    // F12 closes the current page; the window-wide context, with the action added to the window
    // below, keeps it working when the menu bar does not have focus.
    NCLOSEACTIVEAOP->setShortcut(QKeySequence(Qt::Key_F12));
    NCLOSEACTIVEAOP->setShortcutContext(Qt::WindowShortcut);
    nhelp->addSeparator();
    nabout = item(nhelp, "nabout", QStringLiteral("关于Tavrin"));
    NKUAIJIEFANGSHI = item(nhelp, "NKUAIJIEFANGSHI", QStringLiteral("创建桌面快捷方式"));
    NREGGRIDPPREPORT = item(nhelp, "NREGGRIDPPREPORT", QStringLiteral("部署打印显示控件"));
    nhelp->addSeparator();
    nyuduqu = item(nhelp, "nyuduqu", QStringLiteral("预读取原始资料库"));
    N8 = item(nhelp, "N8", QStringLiteral("清除缓存数据"));
    // The shortcut works wherever the focus is in the window.
    addAction(NCLOSEACTIVEAOP);

    connect(NSYSSETTING, &QAction::triggered, this, &TfrmMain3::NSYSSETTINGClick);
    connect(mshowstautsbar, &QAction::triggered, this, &TfrmMain3::mshowstautsbarClick);
    // The password and upgrade items call the username and version label double-click handlers, so
    // the menu and the labels behave identically.
    connect(NMODPWD, &QAction::triggered, this, &TfrmMain3::LUSERNAMEDblClick);
    connect(NUPDATE, &QAction::triggered, this, &TfrmMain3::LNAMEVERSIONDblClick);
    connect(mcleardata, &QAction::triggered, this, &TfrmMain3::mcleardataClick);
    connect(nclosesys, &QAction::triggered, this, &TfrmMain3::nclosesysClick);
    connect(NCLOSEACTIVEAOP, &QAction::triggered, this, &TfrmMain3::NCLOSEACTIVEAOPClick);
    connect(nabout, &QAction::triggered, this, &TfrmMain3::naboutClick);
    connect(NKUAIJIEFANGSHI, &QAction::triggered, this, &TfrmMain3::NKUAIJIEFANGSHIClick);
    connect(NREGGRIDPPREPORT, &QAction::triggered, this, &TfrmMain3::NREGGRIDPPREPORTClick);
    connect(nyuduqu, &QAction::triggered, this, &TfrmMain3::nyuduquClick);
    connect(N8, &QAction::triggered, this, &TfrmMain3::N8Click);
}

void TfrmMain3::ShowHintAndAdverts()
{
    formkit::guarded("TfrmMain3::ShowHintAndAdverts", [&] {
        // Notice text that is only whitespace counts as no notice; otherwise the untrimmed text
        // goes to both the right-column label and the fourth status-bar panel.
        if (!gShowHint.trimmed().isEmpty()) {
            PTONGZHI->show();
            LTONGZHI->setText(gShowHint);
            SB_PANEL[3]->setText(gShowHint);
        } else {
            PTONGZHI->hide();
        }
        // The advert thread replaces these files whole (written aside, then renamed), so a
        // refresh never reads a half-written picture.
        showAdvert(IADV_1, advertPicturePath(1));
        showAdvert(IADV_2, advertPicturePath(2));
        // The logo label may be filled twice: the third advert picture first, then the logo file,
        // so the logo wins when both exist; with neither, the label keeps its current picture and
        // visibility.
        if (QFile::exists(advertPicturePath(3))) {
            ilogo->show();
            ilogo->setPixmap(QPixmap(advertPicturePath(3)));
        }
        if (QFile::exists(logoPicturePath())) {
            ilogo->show();
            ilogo->setPixmap(QPixmap(logoPicturePath()));
        }
    });
}

void TfrmMain3::NSYSSETTINGClick()
{
    // The body runs only once the administrator check passes; the check may finish later without
    // blocking painting.
    WhenAdministratorWaiting(this, [this] {
        formkit::guarded("TfrmMain3::NSYSSETTINGClick", [&] {
            // When the dialog does not open, no log row is written and the colours are not
            // reapplied.
            if (!openMenuDialog(QStringLiteral("TFRMSYSSETTING")))
                return;
            DeferOperationLog(QStringLiteral("系统参数设置"), QStringLiteral("进入功能"), QString());
            // Applying the colours again after the dialog picks up any title colour the user
            // changed there.
            ApplyTitleColours();
        });
    });
}

void TfrmMain3::mshowstautsbarClick()
{
    // Toggles from the current state: a hidden bar is shown and a shown one hidden, and the new
    // state is saved as "1" or "0".
    const bool show = statusBar()->isHidden();
    statusBar()->setVisible(show);
    WriteSetting(QString::fromLatin1(ini::FORMSHOW), QString::fromLatin1(ini::SHOWSTATUSBAR),
                 show ? QStringLiteral("1") : QStringLiteral("0"));
}

void TfrmMain3::mcleardataClick()
{
    WhenAdministratorWaiting(this, [this] {
        formkit::guarded("TfrmMain3::mcleardataClick", [&] {
            // The registration check comes before the log, so an unregistered clear-data window
            // leaves no log row; once it passes, the row is deferred whether or not the dialog
            // then opens.
            if (!IsModuleWindowRegistered(QStringLiteral("TfrmClearData")))
                return;
            DeferOperationLog(QStringLiteral("清空帐套数据"), QStringLiteral("进入功能"), QString());
            openMenuDialog(QStringLiteral("TfrmClearData"));
        });
    });
}

void TfrmMain3::nclosesysClick()
{
    // Goes through closeEvent, the same path as the title-bar close button, so the close query and
    // quit handling apply here too.
    close();
}

void TfrmMain3::naboutClick()
{
    formkit::guarded("TfrmMain3::naboutClick", [&] {
        openMenuDialog(QStringLiteral("TFRMABOUT"));
    });
}

void TfrmMain3::NKUAIJIEFANGSHIClick()
{
    formkit::guarded("TfrmMain3::NKUAIJIEFANGSHIClick", [&] {
        if (ui::question(msg::caption(), QStringLiteral("为方便使用，现在创建本程序的桌面快捷方式吗？")))
            CreateDesktopShortcut(msg::kProgramName);
    });
}

void TfrmMain3::NREGGRIDPPREPORTClick()
{
    if (RegisterReportEngine())
        ui::information(msg::caption(), QStringLiteral("打印/显示控件部署成功。"));
    else
        ui::error(msg::caption(), QStringLiteral("部署失败，请联系系统管理员！"));
}

void TfrmMain3::nyuduquClick()
{
    // True asks the user before reading; no continuation runs afterwards.
    PreReadData(true);
}

void TfrmMain3::N8Click()
{
    formkit::guarded("TfrmMain3::N8Click", [&] {
        const int answer = ui::seam().message(
            ui::Message{msg::kProgramName, QStringLiteral("将删除本地缓存文件，并在打开系统相关功能后重新加载！继续吗？"),
                        ui::Icon::Question, ui::Ok | ui::Cancel, ui::Ok});
        // Any answer other than OK, including Cancel or closing the box, leaves the cache
        // untouched.
        if (answer != ui::Ok)
            return;
        // Both template folders are emptied at the executable path.
        DeleteFolderFiles(gSysParas.ExePath() + QStringLiteral("showtemplate"));
        DeleteFolderFiles(gSysParas.ExePath() + QStringLiteral("printtemplate"));
        ui::information(msg::caption(), QStringLiteral("本地缓存文件清空完毕。"));
    });
}

void TfrmMain3::LUSERNAMEDblClick()
{
    formkit::guarded("TfrmMain3::LUSERNAMEDblClick", [&] {
        openMenuDialog(QStringLiteral("TfrmModPWD"));
    });
}

void TfrmMain3::LNAMEVERSIONDblClick()
{
    formkit::guarded("TfrmMain3::LNAMEVERSIONDblClick", [&] {
        // A true result ends the click before the upgrade question is asked.
        if (shell::ReportMissingUpdateLocation(gSysParas.UPDATEINF4VIP(), msg::caption()))
            return;
        const int answer = ui::seam().message(
            ui::Message{msg::caption(), QStringLiteral("即将进行在线自动升级，升级不影响已有数据，继续吗？"),
                        ui::Icon::Question, ui::Ok | ui::Cancel, ui::Ok});
        if (answer != ui::Ok)
            return;
        // The check gets both the update location and the date from the system parameters.
        shell::StartUpdateCheck(this, gSysParas.UPDATEINF4VIP(), gSysParas.UPDATEDATE(), msg::caption());
    });
}

void TfrmMain3::ilogoClick()
{
    // With no link configured, the click does nothing.
    if (!gLogoLink.isEmpty())
        shell::OpenLink(gLogoLink);
}

void TfrmMain3::ilogoDblClick()
{
    // The right (a clerk's is a read) and then the upload go on the waiting road: the window keeps
    // painting meanwhile.
    WhenAdministratorWaiting(this, [this] {
        formkit::guarded("TfrmMain3::ilogoDblClick", [&] {
            const QString file = ui::openFile(msg::caption(), QStringLiteral("LOGO图片(PNG格式) (*.PNG *.png)"));
            // An empty name means the dialog was cancelled; the existence check also drops a file
            // removed after it was picked.
            if (file.isEmpty() || !QFile::exists(file))
                return;
            // The 100 KB limit is checked locally before any upload, so a 150 KB file stops here
            // with a message.
            if (IsFileLargerThanKB(file, 100)) {
                ui::information(msg::caption(), QStringLiteral("超过文件上传限制！文件大小须在100K以内！"));
                return;
            }
            // Carries the worker-thread result to the finishing lambda on the window's thread;
            // hint holds any message the upload returned.
            struct Upload {
                bool ok = false;
                QString hint;
            };
            RunWaitingCall<Upload>(
                this, QStringLiteral("正在上传…"),
                [file] {
                    Upload u;
                    u.ok = DATASRV_UploadLogo(file, QStringLiteral("FRIGHTLOGO"), u.hint);
                    return u;
                },
                [this, file](Upload &u, bool) {
                    if (u.ok) {
                        // On success the chosen file is shown directly rather than downloaded
                        // again.
                        ilogo->setPixmap(QPixmap(file));
                        ilogo->show();
                        ui::information(msg::caption(), QStringLiteral("上传LOGO图片成功！"));
                    } else {
                        // A hint from the upload is shown as it is; otherwise FailureOr supplies
                        // the message, with the fixed text as its fallback.
                        ui::warning(msg::caption(),
                                    u.hint.isEmpty() ? FailureOr(QStringLiteral("暂时无法上传LOGO图片，请稍后再试！")) : u.hint);
                    }
                });
        });
    });
}

void TfrmMain3::IADV_1Click()
{
    // The global link is copied once, so the empty check and the open use the same value.
    const QString link = gAdvLink1;
    if (!link.isEmpty())
        shell::OpenLink(link);
}

void TfrmMain3::IADV_2Click()
{
    const QString link = gAdvLink2;
    if (!link.isEmpty())
        shell::OpenLink(link);
}

void TfrmMain3::PSTARTUSESHOWClick()
{
    // Runs the same path as the clear-data menu item, including its administrator check and
    // registration test.
    mcleardataClick();
}

} // namespace tavrin
