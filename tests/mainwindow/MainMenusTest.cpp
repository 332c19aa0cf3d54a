// The main window's menus, notices, advert pictures, logo and update check.
#include "MainWindowFixture.h"

#include "common/Settings.h"
#include "common/ui/WaitingWrite.h"
#include "server/uniComCtrlSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "shell/CaptionCheck.h"
#include "shell/ShellWidgets.h"
#include "shell/uniMainNotices.h"
#include "shell/uniModuleTable.h"
#include "shell/uniUpdateCheck.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A one-pixel GIF, padded after its end: a picture file under 512 bytes counts as missing.
const QByteArray kGif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==")
                        + QByteArray(1024, '\0');

// Renders a solid-colour picture and encodes it as PNG. The zeros go after the end of the PNG
// data, so the picture still decodes (logoColour relies on that) while the file clears the
// 512-byte minimum.
QByteArray png(const QColor &colour, int width = 150, int height = 80)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes + QByteArray(1024, '\0');
}

// True only when the file opens and every byte is written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Samples the centre pixel of the logo label. With no pixmap it gives an invalid QColor, so a
// colour comparison fails instead of crashing.
QColor logoColour(const TfrmMain3 &w)
{
    const QPixmap p = w.ilogo->pixmap();
    return p.isNull() ? QColor() : p.toImage().pixelColor(p.width() / 2, p.height() / 2);
}

// Serves one fixed HTTP answer to every request on 127.0.0.1 and counts the requests.
class InfoServer {
public:
    // Listening on port 0 lets the system pick a free port, which url() then reports. Each socket
    // answers at most once: the "answered" property blocks a second reply, and the reply goes out
    // only once a read contains the blank line that ends the headers.
    explicit InfoServer(QByteArray body) : m_body(std::move(body))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n") || s->property("answered").toBool())
                        return;
                    s->setProperty("answered", true);
                    ++requests;
                    // Content-Length and Connection: close let the client know where the body
                    // ends; the socket then closes and is deleted once disconnected.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/tavrin.inf").arg(m_server.serverPort()); }
    // Counts answered requests, so tests can prove whether a check reached this server.
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_body;
};

} // namespace

TEST_F(MainWindowTest, NoticesAdvertPicturesAndLogoComeFromTheCloudAndRefresh)
{
    // Adverts of this shop on the control server; the advert thread of the first timer fetches them.
    gCSName = QStringLiteral("广告店") + dataSetName();
    cloud::CloudHost::Advert adv;
    adv.link[0] = QStringLiteral("https://example.com/a1");
    // A link that is not http or https: it must never be opened.
    adv.link[1] = QStringLiteral("file:///etc/passwd");
    adv.picture[0] = kGif;
    adv.picture[1] = kGif;
    // The third picture is a PNG; with no shop logo, the logo area shows it (red).
    adv.picture[2] = png(Qt::red);
    ASSERT_TRUE(cloud().setAdvert(gCSName, adv));
    gShowHint = QStringLiteral("今日到货通知：本周新到春季新品一批，欢迎选购");
    ASSERT_TRUE(startWindow());
    TfrmMain3 &w = *window;
    // Waits until the advert thread has written the third picture and stored the first link, so
    // the display below has files to read.
    ASSERT_TRUE(TAVRIN_WAIT(QFile::exists(advertPicturePath(3)) && gAdvLink1.get() == adv.link[0]));

    w.ShowHintAndAdverts();
    EXPECT_TRUE(w.PTONGZHI->isVisible());
    EXPECT_EQ(w.LTONGZHI->text(), gShowHint);
    EXPECT_EQ(w.SB_PANEL[3]->text(), gShowHint);
    EXPECT_TRUE(w.IADV_1->isVisible());
    EXPECT_TRUE(w.IADV_2->isVisible());
    ASSERT_NE(w.IADV_1->movie(), nullptr);
    EXPECT_TRUE(w.IADV_1->movie()->isValid());
    EXPECT_EQ(w.IADV_1->movie()->speed(), 100);
    EXPECT_TRUE(w.ilogo->isVisible());
    EXPECT_EQ(logoColour(w), QColor(Qt::red));   // only the advert picture: the logo shows it
    processEvents();
    // After the events are processed, the window's captions are checked; any problems are printed
    // with the failure.
    const auto problems = shell::checkCaptions(&w);
    EXPECT_TRUE(problems.isEmpty()) << shell::describeProblems(problems).toStdString();

    // The shop's own logo wins at the next refresh; no notice hides the panel, the status keeps its text.
    ASSERT_TRUE(writeFile(logoPicturePath(), png(Qt::blue)));
    // A hint of only spaces counts as no notice: the panel hides, but the status bar keeps the
    // previous text.
    gShowHint = QStringLiteral("  ");
    w.Timer_SHOWHINTADVTimer();
    EXPECT_EQ(logoColour(w), QColor(Qt::blue));
    EXPECT_FALSE(w.PTONGZHI->isVisible());
    EXPECT_EQ(w.SB_PANEL[3]->text(), QStringLiteral("今日到货通知：本周新到春季新品一批，欢迎选购"));
    // After the first refresh the timer is set to a very long interval.
    EXPECT_EQ(w.Timer_SHOWHINTADV->interval(), 1000000);

    // Links open only when they are http or https.
    w.IADV_1Click();
    // Clicking the second advert opens nothing, because its link is a file link.
    w.IADV_2Click();
    gLogoLink = QStringLiteral("javascript:alert(1)");
    w.ilogoClick();
    gLogoLink = QStringLiteral("http://shop.example.com/");
    // Only the two http(s) links reach the opener, in click order.
    w.ilogoClick();
    EXPECT_EQ(openedLinks, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/a1")),
                                        QUrl(QStringLiteral("http://shop.example.com/"))}));

    // Missing picture files hide the advert pictures; the logo keeps what it showed.
    QFile::remove(advertPicturePath(1));
    QFile::remove(advertPicturePath(2));
    QFile::remove(logoPicturePath());
    w.ShowHintAndAdverts();
    EXPECT_FALSE(w.IADV_1->isVisible());
    EXPECT_FALSE(w.IADV_2->isVisible());
    EXPECT_TRUE(w.ilogo->isVisible());
}

TEST_F(MainWindowTest, LogoUploadChecksSizeAndTheUploadedLogoShowsAtTheNextStart)
{
    ASSERT_TRUE(startWindow());
    // No logo yet: the logo area is there to be double-clicked.
    ASSERT_FALSE(QFile::exists(logoPicturePath()));
    EXPECT_TRUE(window->ilogo->isVisible());
    EXPECT_EQ(window->ilogo->text(), QStringLiteral("LOGO"));
    ui.clear();
    // The double-click is sent through the event system, so the label's own handler runs. With no
    // file answer queued, the dialog is cancelled.
    const QPointF centre(window->ilogo->rect().center());
    QMouseEvent dbl(QEvent::MouseButtonDblClick, centre, window->ilogo->mapToGlobal(centre), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->ilogo, &dbl);
    EXPECT_EQ(ui.fileRequests().size(), 1);   // the file dialog asked (and was cancelled)
    const QString ok = exePath() + QStringLiteral("logo100.png");
    const QString big = exePath() + QStringLiteral("logo101.png");
    QByteArray logo = png(Qt::green);
    // The accepted file is exactly 100 KiB (102400 bytes) and the refused one 101 KiB (103424
    // bytes), so the limit is tested on both sides.
    ASSERT_LT(logo.size(), 100 * 1024);
    ASSERT_TRUE(writeFile(ok, logo + QByteArray(100 * 1024 - logo.size(), '\0')));
    ASSERT_TRUE(writeFile(big, logo + QByteArray(101 * 1024 - logo.size(), '\0')));

    ui.clear();
    ui.answerFile(big);
    window->ilogoDblClick();
    // The upload runs behind the waiting-write step; the message is only there once it ends.
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(window.get())));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("超过文件上传限制！文件大小须在100K以内！")});
    ASSERT_EQ(ui.fileRequests().size(), 1);
    EXPECT_TRUE(ui.fileRequests().first().filter.contains(QStringLiteral("LOGO图片(PNG格式)")));

    ui.clear();
    ui.answerFile(ok);
    window->ilogoDblClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(window.get())));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("上传LOGO图片成功！")});
    EXPECT_EQ(logoColour(*window), QColor(Qt::green));

    // Cancelled dialog: nothing happens.
    ui.clear();
    // No file answer is queued, so the dialog is cancelled and no message appears.
    window->ilogoDblClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(window.get())));
    EXPECT_EQ(ui.count(), 0);

    // The next start downloads the shop's logo and shows it.
    window.reset();
    QFile::remove(logoPicturePath());
    ASSERT_TRUE(startWindow());
    EXPECT_TRUE(QFile::exists(logoPicturePath()));
    EXPECT_TRUE(window->ilogo->isVisible());
    EXPECT_EQ(logoColour(*window), QColor(Qt::green));
}

TEST_F(MainWindowTest, MenuItemsOfTheSystemAndHelpMenus)
{
    ASSERT_TRUE(startWindow());
    TfrmMain3 &w = *window;

    // Dialogs not built yet: their items are disabled; a registered one opens modally.
    EXPECT_FALSE(w.NSYSSETTING->isEnabled());
    EXPECT_FALSE(w.mcleardata->isEnabled());
    EXPECT_FALSE(w.nabout->isEnabled());
    EXPECT_FALSE(w.NMODPWD->isEnabled());
    QStringList opened;
    // Dialogs are accepted instead of shown, and their object names are recorded. The settings
    // dialog changes the title colour so the reapply can be checked. Clear-data records the newest
    // log row at the moment it opens.
    ui::ScopedModalDriver driver([&](QDialog *d) {
        opened << d->objectName();
        if (d->objectName() == QLatin1String("FRMSYSSETTING"))
            gSysParas.set(SysPara::MAINFORM_TITLE_COLOR, QStringLiteral("clRed"));
        if (d->objectName() == QLatin1String("frmClearData"))
            opened << logRows().last();   // its log row is written before it shows
        return int(QDialog::Accepted);
    });
    // Each dialog is registered under its class name and named without the leading T, e.g.
    // TfrmClearData becomes frmClearData.
    for (const char *cls : {"TFRMSYSSETTING", "TfrmClearData", "TFRMABOUT", "TfrmModPWD"}) {
        const QString name = QString::fromLatin1(cls).mid(1);
        RegisterModuleWindow(QString::fromLatin1(cls), [name](QWidget *p) -> QWidget * {
            auto *d = new QDialog(p);
            d->setObjectName(name);
            return d;
        });
    }
    // Registering a window enables its menu item.
    EXPECT_TRUE(w.NSYSSETTING->isEnabled() && w.mcleardata->isEnabled() && w.nabout->isEnabled()
                && w.NMODPWD->isEnabled());
    const int before = logRows().size();
    w.button(QStringLiteral("btnSYSSETTING"))->click();
    w.mcleardata->trigger();
    w.nabout->trigger();
    w.NMODPWD->trigger();
    // Double-clicking the user name opens the password dialog again, which is why frmModPWD
    // appears twice.
    w.LUSERNAMEDblClick();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("FRMSYSSETTING"), QStringLiteral("frmClearData"),
                                   QStringLiteral("清空帐套数据|进入功能|"), QStringLiteral("FRMABOUT"),
                                   QStringLiteral("frmModPWD"), QStringLiteral("frmModPWD")}));
    // Only settings and clear-data write an "entered function" log row.
    EXPECT_EQ(logRows().mid(before),
              (QStringList{QStringLiteral("系统参数设置|进入功能|"), QStringLiteral("清空帐套数据|进入功能|")}));
    EXPECT_EQ(w.toppanel->property("ColorFrom").value<QColor>(), QColor(Qt::red));   // colours applied again

    // Status bar toggle, written to setting.ini.
    ASSERT_TRUE(w.statusBar()->isVisible());
    // Each toggle is saved at once, as "0" or "1", under FORMSHOW/SHOWSTATUSBAR.
    w.mshowstautsbar->trigger();
    EXPECT_FALSE(w.statusBar()->isVisible());
    EXPECT_EQ(ReadSetting(QStringLiteral("FORMSHOW"), QStringLiteral("SHOWSTATUSBAR")), QStringLiteral("0"));
    w.mshowstautsbar->trigger();
    EXPECT_TRUE(w.statusBar()->isVisible());
    EXPECT_EQ(ReadSetting(QStringLiteral("FORMSHOW"), QStringLiteral("SHOWSTATUSBAR")), QStringLiteral("1"));

    // The desktop shortcut is asked for first; No makes none.
    ui.clear();
    ui.answer(ui::No);
    w.NKUAIJIEFANGSHI->trigger();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("为方便使用，现在创建本程序的桌面快捷方式吗？")});

    // Report engine: nothing to register, reported as deployed.
    ui.clear();
    w.NREGGRIDPPREPORT->trigger();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("打印/显示控件部署成功。")});

    // Template caches: cleared after OK, twice in a row; Cancel keeps them.
    const QString show = exePath() + QStringLiteral("showtemplate/7.grf");
    const QString print = exePath() + QStringLiteral("printtemplate/8.grf");
    ASSERT_TRUE(writeFile(show, "x") && writeFile(print, "y"));
    ui.clear();
    // Cancel keeps both files. The two runs that follow each give a confirmation and a completion
    // message, four in all; the second run succeeds on already-empty folders.
    ui.answer(ui::Cancel);
    w.N8->trigger();
    EXPECT_TRUE(QFile::exists(show));
    ui.clear();
    w.N8->trigger();
    w.N8->trigger();
    EXPECT_FALSE(QFile::exists(show));
    EXPECT_FALSE(QFile::exists(print));
    ASSERT_EQ(ui.count(), 4);
    EXPECT_EQ(ui.messages()[0].caption, QStringLiteral("Tavrin"));
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("将删除本地缓存文件，并在打开系统相关功能后重新加载！继续吗？"));
    EXPECT_EQ(ui.messages()[1].text, QStringLiteral("本地缓存文件清空完毕。"));
    EXPECT_EQ(ui.messages()[3].text, QStringLiteral("本地缓存文件清空完毕。"));

    // Pre-read from the menu: without the parameter it says so; with it, it asks and loads.
    ui.clear();
    // Without the pre-read parameter the menu only says so.
    w.nyuduqu->trigger();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("您还没有设置预读取参数！")});
    gSysParas.set(SysPara::DOWNLOADZILIAO, QStringLiteral("1"));
    ui.clear();
    ui.answer(ui::No);
    w.nyuduqu->trigger();
    // Answering No loads nothing; the cache may not even exist yet.
    EXPECT_TRUE(!gProductCache || !gProductCache->isActive());
    ui.answer(ui::Yes);
    w.nyuduqu->trigger();
    // The read runs on a worker thread behind a progress dialog: the menu returns at once, and the
    // window is usable again when the caches are in place.
    EXPECT_FALSE(w.toppanel->isEnabled());
    const auto *progress = w.findChild<QProgressDialog *>(QStringLiteral("LongCallProgress"));
    EXPECT_TRUE(progress && progress->isVisible());
    // Waits for the worker to finish. Two messages are expected: the confirmation and one more
    // after loading.
    ASSERT_TRUE(TAVRIN_WAIT(w.toppanel->isEnabled()));
    ASSERT_EQ(ui.count(), 2);
    EXPECT_TRUE(ui.texts()[0].startsWith(QStringLiteral("预读取资料库有助于提高软件运作效率。继续吗？")));
    ASSERT_NE(gProductCache, nullptr);
    EXPECT_TRUE(gProductCache->isActive());
    EXPECT_TRUE(gCSCache->isActive());
    EXPECT_TRUE(gEmployeeClassCache->isActive());
    EXPECT_TRUE(w.AOP->isVisible());
    EXPECT_TRUE(w.toppanel->isEnabled());
}

TEST_F(MainWindowTest, UpdateCheckReportsANewerVersionAndNeverReplacesTheProgram)
{
    ASSERT_TRUE(startWindow());
    // The newer file carries a higher version and later date; the same file carries the version
    // and date the check treats as current.
    InfoServer newer("[UPDATE]\nVERSION=1.2\nDATE=03/15/2016\nNOTE=新增报表\n");
    InfoServer same("[UPDATE]\nVERSION=1.1\nDATE=02/20/2014\n");
    struct Case {
        QString location;
        bool ok;
        QString expected;
        ui::Icon icon;
    } cases[] = {
        {newer.url(), true, QStringLiteral("发现新版本 1.2（2016-03-15）！\r\r新增报表\r\r请下载安装新版本，升级不影响已有数据。"),
         ui::Icon::Information},
        {same.url(), true, QStringLiteral("您使用的已是最新版本，无需升级。"), ui::Icon::Information},
        {QStringLiteral("http://127.0.0.1:1/tavrin.inf"), true, QStringLiteral("暂时无法获取升级信息，请稍后再试！"),
         ui::Icon::Warning},
        {QStringLiteral("file:///etc/passwd"), true, QStringLiteral("暂时无法获取升级信息，请稍后再试！"), ui::Icon::Warning},
        {newer.url(), false, QString(), ui::Icon::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        gSysParas.set(SysPara::UPDATEINF4VIP, c.location);
        ui.clear();
        ui.answer(c.ok ? ui::Ok : ui::Cancel);
        // The count is taken before the trigger, so the cancel case can prove it sent no request.
        const int requests = newer.requests;
        window->NUPDATE->trigger();
        ASSERT_GE(ui.count(), 1);
        EXPECT_EQ(ui.messages()[0].text, QStringLiteral("即将进行在线自动升级，升级不影响已有数据，继续吗？"));
        EXPECT_EQ(ui.messages()[0].buttons, ui::Ok | ui::Cancel);
        if (!c.ok) {
            processEvents();
            EXPECT_EQ(ui.count(), 1);
            EXPECT_EQ(newer.requests, requests);
            continue;
        }
        // Waits up to 20 seconds for the result message after the confirmation.
        ASSERT_TRUE(waitFor([&] { return ui.count() == 2; }, 20000));
        EXPECT_EQ(ui.last().text, c.expected);
        EXPECT_EQ(ui.last().icon, c.icon);
    }
    // Each server was reached exactly once, so the cancelled case fetched nothing.
    EXPECT_EQ(newer.requests, 1);
    EXPECT_EQ(same.requests, 1);

    // No location set: it says so (and how to set one) instead of asking and failing.
    gSysParas.set(SysPara::UPDATEINF4VIP, QStringLiteral(" "));
    ui.clear();
    window->NUPDATE->trigger();
    ASSERT_EQ(ui.count(), 1);
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("没有设置升级信息地址，无法检查更新。"))) << ui.lastText().toStdString();
    EXPECT_EQ(ui.last().icon, ui::Icon::Information);

    // The information file on its own.
    EXPECT_EQ(shell::ParseUpdateInformation("[UPDATE]\nVERSION=2\n", "02/20/2014").outcome, shell::UpdateInfo::Failed);
    EXPECT_EQ(shell::ParseUpdateInformation("[UPDATE]\nDATE=02/21/2014\n", "02/20/2014").outcome,
              shell::UpdateInfo::Newer);
    EXPECT_EQ(shell::ParseUpdateInformation("[OTHER]\nDATE=02/21/2014\n", "02/20/2014").outcome,
              shell::UpdateInfo::Failed);
    EXPECT_EQ(shell::ParseUpdateInformation("[update]\r\n date = 02/21/2014 \r\n", "junk").outcome,
              shell::UpdateInfo::Failed);
}

// Names are matched without regard to case and trimmed of spaces. Numbers are read as
// blue-green-red bytes: $00FF0000 is blue, 255 is red and 0x00FF00 is green.
TEST(MainWindowColours, ColourParametersAreIdentifiersOrBlueGreenRedNumbers)
{
    EXPECT_EQ(shell::ColorFromParameter(QStringLiteral("clWhite")), QColor(Qt::white));
    EXPECT_EQ(shell::ColorFromParameter(QStringLiteral(" clred ")), QColor(Qt::red));
    EXPECT_EQ(shell::ColorFromParameter(QStringLiteral("$00FF0000")), QColor(Qt::blue));
    EXPECT_EQ(shell::ColorFromParameter(QStringLiteral("255")), QColor(Qt::red));
    EXPECT_EQ(shell::ColorFromParameter(QStringLiteral("0x00FF00")), QColor(Qt::green));
    EXPECT_EQ(shell::ColorFromParameter(QStringLiteral("clSkyBlue")), QColor(0xA6, 0xCA, 0xF0));
    for (const char *bad : {"", "junk", "-1", "$FF000000", "clNoSuchColour"})
        EXPECT_FALSE(shell::ColorFromParameter(QString::fromLatin1(bad)).isValid()) << bad;
    // Only http and https links are opened; other schemes and an empty string give false.
    EXPECT_FALSE(shell::OpenLink(QStringLiteral("ftp://example.com/")));
    EXPECT_FALSE(shell::OpenLink(QString()));

    // No browser can be started: the user is told and given the link.
    test::ScriptedUi ui;
    // The opener is replaced by one that always fails, then restored with an empty function.
    shell::SetLinkOpener([](const QUrl &) { return false; });
    EXPECT_FALSE(shell::OpenLink(QStringLiteral("https://shop.example.com/help")));
    shell::SetLinkOpener({});
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.lastText(), QStringLiteral("无法启动浏览器，请手动打开以下网址：\rhttps://shop.example.com/help"));
}

TEST_F(MainWindowTest, TitleColourThatNamesNoColourStillStartsTheWindow)
{
    // The from colour names no colour; the window still starts with a valid fallback colour, while
    // clNavy gives 0,0,0x80.
    setParameter(QStringLiteral("主界面标题栏颜色从"), QStringLiteral("蓝色"));
    setParameter(QStringLiteral("主界面标题栏颜色到"), QStringLiteral("clNavy"));
    ASSERT_TRUE(startWindow());
    EXPECT_TRUE(window->toppanel->isEnabled());
    EXPECT_EQ(window->toppanel->property("ColorTo").value<QColor>(), QColor(0, 0, 0x80));
    EXPECT_TRUE(window->toppanel->property("ColorFrom").value<QColor>().isValid());
}
