/*
 * Wraps the control server's sign-up, cloud login and advert fetch, and the data server's logo
 * fetch, on top of the shared runCall and dataCall pattern. Sign-up and login are each split into
 * a Call step, which only talks to the server and fills an answer struct, and an Apply step, which
 * shows the boxes and writes the globals; the combined wrappers run the two back to back. The
 * advert fetch runs on its own QThread and is counted under a mutex, so shut-down can wait for it
 * through WaitForAdvertThreads. Pictures are written whole through QSaveFile, and files that round
 * to zero kilobytes are removed afterwards.
 */
#include "server/uniComCtrlSrv.h"
#include "platform/PrivateFiles.h"
#include "server/CallPattern.h"
#include "server/Session.h"
#include "server/U_CTRL_SRV_INTERFACE.h"
#include "server/uniComDataSrv.h"
#include "platform/MessageTexts.h"
#include "platform/UiSeam.h"
#include "platform/Guarded.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavrin {

namespace {


// Every control-server call here runs on the data module's control connection through runCall; a
// null setAddress leaves that connection on the address it already holds.
template <class F>
Outcome ctrlCall(F &&body, const HostPort *setAddress)
{
    return runCall<TQZ_CTRL_SRV_MethodsClient>(&TfrmData::DS_CTRL_SQLCONN, std::forward<F>(body), setAddress);
}

// QDir::filePath joins with a separator, so "X.png" resolves to "<exe path>/adv/X.png".
QString advPath(const QString &file) { return QDir(gSysParas.ExePath()).filePath(QStringLiteral("adv/") + file); }

// Writes the picture whole (temporary file renamed over the target); an empty picture gives an
// empty file, which the caller then removes as a 0-kilobyte file.
void writePicture(const QString &path, const QByteArray &bytes)
{
    // QSaveFile does not create missing folders, so the adv folder is made first; without it open
    // fails and nothing is written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // The conditions short-circuit: a failed open skips MakePrivateFile, and a short write
    // cancels, so the file already at path stays as it was.
    if (f.open(QIODevice::WriteOnly) && platform::MakePrivateFile(f) && f.write(bytes) == bytes.size())
        f.commit();
    else
        f.cancelWriting();
}

void removeIfEmpty(const QString &path)
{
    // localFileSizeKB rounds to the nearest kilobyte, so more than an empty file goes: 511 bytes
    // gives (511+512)/1024 = 0 and is removed, while 512 bytes gives 1 and stays.
    if (QFileInfo(path).isFile() && localFileSizeKB(path) == 0)
        QFile::remove(path);
}

} // namespace

QString advertPicturePath(int which)
{
    // Any value other than 1 or 2, including 3, 0 and negatives, falls to the 150X80 PNG.
    switch (which) {
    case 1: return advPath(QStringLiteral("VireonAP-1.gif"));
    case 2: return advPath(QStringLiteral("VireonAP-2.gif"));
    default: return advPath(QStringLiteral("VireonAP-150X80.png"));
    }
}

QString logoPicturePath() { return advPath(QStringLiteral("VireonCSLOGO.png")); }

QString UnsupportedDialectText(int dialect)
{
    return QStringLiteral("该云帐号的数据帐套是本系统不支持的数据库类型（%1），不能登录！本系统只支持 SQLite 数据帐套，"
                          "请联系服务商。")
        .arg(dialect);
}

ShopRegisterAnswer CTRLSRV_RegisterShopCall(const QString &CSCODE, const QString &CSNAME, const QString &SuperUser,
                                            const QString &DataServerAddress, const QString &ShopAddress,
                                            const QString &Phone, const QString &Linker, const QString &Mail,
                                            const QString &Password, const QString &Version,
                                            const QString &ComputerName, const QString &DriveSerial)
{
    ShopRegisterAnswer a;
    const HostPort addr = ctrlAddress();
    // The unanswered-call count is taken before the call; if it has changed afterwards, this call
    // is the one the server took without answering in time.
    const int before = unansweredCalls();
    const Outcome o = ctrlCall(
        [&](TQZ_CTRL_SRV_MethodsClient &p) {
            // The server's outputs land straight in the answer's fields through reference
            // parameters, and the ticket through a pointer.
            p.SERVER_SET_REGISTER(CSCODE, CSNAME, SuperUser, DataServerAddress, ShopAddress, Phone, Linker, Mail,
                                  Password, Version, ComputerName, DriveSerial, a.dbName, a.dbHost, a.dbPort,
                                  a.dialect, a.hint, a.success, &a.ticket);
        },
        &addr);
    // Only Ok counts as through; ConnectFailed is kept apart so Apply can show a different box
    // than for a call that connected and then failed.
    a.through = o == Outcome::Ok;
    a.connectFailed = o == Outcome::ConnectFailed;
    a.silent = unansweredCalls() != before;
    return a;
}

bool CTRLSRV_ApplyRegisterShop(const ShopRegisterAnswer &a)
{
    // The connect failure is checked first because such an answer is also not through and would
    // otherwise get the generic failure box.
    if (a.connectFailed) {
        ui::information(msg::kProgramName, QStringLiteral("无法连接服务，请稍后再试（CTRL）！"));
        return false;
    }
    if (!a.through) {
        ui::information(msg::kProgramName, QStringLiteral("注册失败！请稍后再试（CTRL）！"));
        return false;
    }
    // The globals are written only after the call went through; a failed call leaves the values of
    // any earlier sign-up in place.
    gRegDBName = a.dbName;
    gRegDBHost = a.dbHost;
    // A blank or all-whitespace port from the server is replaced by a fixed default port.
    gRegDBPort = a.dbPort.trimmed().isEmpty() ? QStringLiteral("13414") : a.dbPort;
    gSqlDialect = a.dialect;
    gRegHint = a.hint;
    gRegSuccess = a.success;
    // True means only that the call went through; whether the server accepted the sign-up is in
    // gRegSuccess.
    gRegTicket = a.ticket;
    return true;
}

bool CTRLSRV_RegisterShop(const QString &CSCODE, const QString &CSNAME, const QString &SuperUser,
                          const QString &DataServerAddress, const QString &ShopAddress, const QString &Phone,
                          const QString &Linker, const QString &Mail, const QString &Password,
                          const QString &Version, const QString &ComputerName, const QString &DriveSerial)
{
    return CTRLSRV_ApplyRegisterShop(CTRLSRV_RegisterShopCall(CSCODE, CSNAME, SuperUser, DataServerAddress, ShopAddress,
                                                              Phone, Linker, Mail, Password, Version, ComputerName,
                                                              DriveSerial));
}

namespace {
// Written by CTRLSRV_ApplyShopLogin and read by CloudLoginRefusedForDialect, without a lock.
bool g_dialectRefused = false;
} // namespace

bool CloudLoginRefusedForDialect() { return g_dialectRefused; }

ShopLoginAnswer CTRLSRV_ShopLoginCall(const QString &CSNAME, const QString &Password, const QString &Version,
                                      const QString &ComputerName, const QString &DriveSerial,
                                      const QString &LoginUser, const QString &LoginPassword)
{
    ShopLoginAnswer a;
    const HostPort addr = ctrlAddress();
    const int before = unansweredCalls();
    const Outcome r = ctrlCall(
        [&](TQZ_CTRL_SRV_MethodsClient &p) {
            p.SERVER_GET_LOGIN(CSNAME, Password, Version, ComputerName, DriveSerial, LoginUser, LoginPassword, a.outs);
        },
        &addr);
    a.through = r == Outcome::Ok;
    a.connectFailed = r == Outcome::ConnectFailed;
    a.silent = unansweredCalls() != before;
    return a;
}

bool CTRLSRV_ApplyShopLogin(const ShopLoginAnswer &a)
{
    // Reset at every login so an earlier refusal does not outlive it; gSqlDialect, gSpecialFlag
    // and gCSLoginSuccess are not among the cleared texts and keep their old values when the call
    // fails.
    g_dialectRefused = false;
    // The text outputs are emptied when the call starts.
    for (QString *s : {&gCSName, &gCSCode, &gCSID, &gCSVersion, &gDBHost, &gDBPort, &gDBName, &gTitleCaption,
                       &gShowHint, &gShowBottom, &gMsgCaption, &gAdvertHint, &gCSLoginHint, &gSuperUser})
        s->clear();
    if (a.connectFailed) {
        ui::information(msg::kProgramName, QStringLiteral("无法连接服务，请稍后再试（CTRL）！"));
        return false;
    }
    if (!a.through) {
        ui::information(msg::kProgramName, QStringLiteral("获取数据异常，请稍后再试（CTRL）！"));
        return false;
    }
    const CtrlLoginOuts &o = a.outs;
    gCSName = o.OUT_CSNAME;
    gCSCode = o.OUT_CSCODE;
    gCSID = o.OUT_CSID;
    gCSVersion = o.OUT_VERSION;
    gDBHost = o.OUT_DBADDRESS;
    gDBPort = o.OUT_DBPORT;
    gDBName = o.OUT_DBNAME;
    gTitleCaption = o.OUT_CAPTION;
    gShowHint = o.OUT_SHOWHINT;
    gShowBottom = o.OUT_SHOWBUTTOM;
    gMsgCaption = o.OUT_MSGBOXCAPTION;
    gAdvertHint = o.OUT_ADVERTHINT;
    gCSLoginHint = o.OUT_LOGINHINT;
    gSuperUser = o.OUT_SUPERUSER;
    gSqlDialect = o.OUT_SQLTYPE;
    gSpecialFlag = o.OUT_SPECIALFALG;
    gCSLoginSuccess = o.OUT_SUCCESS;
    // Example: the server reports success with any dialect other than kSqliteDialect; success is
    // turned off, the hint is replaced by the refusal text and the flag is set, yet the function
    // still returns true because the call itself went through.
    if (gCSLoginSuccess && gSqlDialect != kSqliteDialect) {
        gCSLoginSuccess = false;
        gCSLoginHint = UnsupportedDialectText(gSqlDialect);
        g_dialectRefused = true;
    }
    return true;
}

bool CTRLSRV_ShopLogin(const QString &CSNAME, const QString &Password, const QString &Version,
                       const QString &ComputerName, const QString &DriveSerial, const QString &LoginUser,
                       const QString &LoginPassword)
{
    return CTRLSRV_ApplyShopLogin(
        CTRLSRV_ShopLoginCall(CSNAME, Password, Version, ComputerName, DriveSerial, LoginUser, LoginPassword));
}

namespace {
// Advert threads still running; shut-down waits for them before the data module goes away.
std::mutex g_advertLock;
// Notified each time an advert thread ends; waiters check g_advertRunning, which only changes
// under g_advertLock.
std::condition_variable g_advertDone;
int g_advertRunning = 0;
} // namespace

bool WaitForAdvertThreads(int timeoutMs)
{
    std::unique_lock<std::mutex> l(g_advertLock);
    // The predicate form survives spurious wake-ups and returns true at once when no thread is
    // running; false means threads were still running when the time ran out.
    return g_advertDone.wait_for(l, std::chrono::milliseconds(timeoutMs), [] { return g_advertRunning == 0; });
}

void SNAP_ADVER_INFORMATEION(std::function<void()> done)
{
    // The shop name is copied on the calling thread, so the thread works on a snapshot even if a
    // later login clears gCSName.
    const QString csName = gCSName;
    {
        std::lock_guard<std::mutex> l(g_advertLock);
        // Counted before the thread is created, so a WaitForAdvertThreads call made before the
        // thread gets going still waits for it.
        ++g_advertRunning;
    }
    QThread *t = QThread::create([csName, done] {
        // The program's end waits for the thread; one that starts after that end does nothing.
        const DataModuleUse module;
        guarded("SNAP_ADVER_INFORMATEION", [&] {
            // This returns only from the guarded lambda; done and the counter's decrement below
            // still run.
            if (module.ending())
                return;
            DataSet ds;
            // The advert thread uses the address the control connection holds from the cloud login.
            const Outcome o = ctrlCall(
                [&](TQZ_CTRL_SRV_MethodsClient &p) { ds = p.SERVER_GET_ADVER(csName, true); }, nullptr);
            // Only the first row is read; a failed call or an empty result leaves the shared texts
            // and the picture files as they were.
            if (o == Outcome::Ok && !ds.isEmpty()) {
                ds.first();
                struct Pic {
                    SharedText *value;
                    SharedText *link;
                    const char *valueField;
                    const char *linkField;
                    const char *photoField;
                    int which;
                };
                const Pic pics[] = {
                    {&gAdvValue1, &gAdvLink1, "FVALUE_1", "FHyperlink_1", "FPHOTO_1", 1},
                    {&gAdvValue2, &gAdvLink2, "FVALUE_2", "FHyperlink_2", "FPHOTO_2", 2},
                    {&gAdvValue150X80, &gAdvLink150X80, "FVALUE_150X80", "FHyperlink_150X80", "FPHOTO_150X80", 3},
                };
                for (const Pic &p : pics) {
                    p.value->set(ds.text(QString::fromLatin1(p.valueField)).trimmed());
                    p.link->set(ds.text(QString::fromLatin1(p.linkField)).trimmed());
                    // An empty or missing photo field writes an empty file, which the loop below
                    // then removes.
                    writePicture(advertPicturePath(p.which), ds.asBytes(QString::fromLatin1(p.photoField)));
                }
                for (int i = 1; i <= 3; ++i)
                    removeIfEmpty(advertPicturePath(i));
            }
        });
        // done runs on the advert thread even when the module was ending or the fetch failed, and
        // before the counter drops, so a waiter also waits for done.
        if (done)
            done();
        std::lock_guard<std::mutex> l(g_advertLock);
        --g_advertRunning;
        g_advertDone.notify_all();
    });
    // The QThread object lives on the creating thread, so deleteLater runs there once the thread
    // has finished.
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start();
}

// Unlike the advert fetch, this goes to the data server with the calling thread's session dialect
// and data set.
bool DATASRV_DownloadLogo(const QString &PictureName, QString *link)
{
    DataSet ds;
    const Session s = CurrentSession();
    const Outcome o = dataCall(
        [&](TQZ_DATA_SRV_MethodsClient &p) { ds = p.DATASRV_GET_PHOTO(s.dialect, s.dataSet, PictureName); });
    bool got = false;
    if (o == Outcome::Ok) {
        ds.first();
        // A missing or null FPHOTO column returns false and leaves both *link and the logo file
        // untouched.
        if (!ds.isEmpty() && ds.hasField(QStringLiteral("FPHOTO")) && !ds.isNull(QStringLiteral("FPHOTO"))) {
            if (link)
                *link = ds.text(QStringLiteral("FHyperlink")).trimmed();
            writePicture(logoPicturePath(), ds.asBytes(QStringLiteral("FPHOTO")));
            got = true;
        }
    }
    // Runs whatever the outcome, so a zero-kilobyte logo left from an earlier fetch is removed
    // even when this fetch fails.
    removeIfEmpty(logoPicturePath());
    return got;
}

} // namespace tavrin
