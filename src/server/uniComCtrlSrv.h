#pragma once
// Control-server wrappers: cloud sign-up and login (they show their own boxes captioned "Tavrin"),
// the advert thread and the logo fetch.
#include "server/U_CTRL_SRV_INTERFACE.h"

#include <QString>
#include <functional>

namespace tavrin {

// The sign-up's and the cloud login's calls alone (any thread: no box, no global written) and the
// window thread's step that takes their answer (the boxes of a call that did not go through, the
// globals); CTRLSRV_RegisterShop and CTRLSRV_ShopLogin do both at once. silent: the server took
// the call and did not answer within the read time-out.
struct ShopRegisterAnswer {
    bool through = false, connectFailed = false, silent = false;
    QString dbName, dbHost, dbPort, hint, ticket;
    int dialect = 0;
    bool success = false;
};
ShopRegisterAnswer CTRLSRV_RegisterShopCall(const QString &CSCODE, const QString &CSNAME, const QString &SuperUser,
                                            const QString &DataServerAddress, const QString &ShopAddress,
                                            const QString &Phone, const QString &Linker, const QString &Mail,
                                            const QString &Password, const QString &Version,
                                            const QString &ComputerName, const QString &DriveSerial);
bool CTRLSRV_ApplyRegisterShop(const ShopRegisterAnswer &answer);
struct ShopLoginAnswer {
    bool through = false, connectFailed = false, silent = false;
    CtrlLoginOuts outs;
};
ShopLoginAnswer CTRLSRV_ShopLoginCall(const QString &CSNAME, const QString &Password, const QString &Version,
                                      const QString &ComputerName, const QString &DriveSerial,
                                      const QString &LoginUser, const QString &LoginPassword);
bool CTRLSRV_ApplyShopLogin(const ShopLoginAnswer &answer);

bool CTRLSRV_RegisterShop(const QString &CSCODE, const QString &CSNAME, const QString &SuperUser,
                          const QString &DataServerAddress, const QString &ShopAddress, const QString &Phone,
                          const QString &Linker, const QString &Mail, const QString &Password,
                          const QString &Version, const QString &ComputerName, const QString &DriveSerial);

// The cloud login. An account whose data set is of another SQL dialect than kSqliteDialect is
// refused here, once for the session: gCSLoginSuccess false, gCSLoginHint UnsupportedDialectText.
bool CTRLSRV_ShopLogin(const QString &CSNAME, const QString &Password, const QString &Version,
                       const QString &ComputerName, const QString &DriveSerial, const QString &LoginUser,
                       const QString &LoginPassword);
QString UnsupportedDialectText(int dialect);
// Whether the last cloud login was refused for its data set's dialect alone (the account and its
// password were right: the cloud-account window cannot help).
bool CloudLoginRefusedForDialect();

// Waits until every advert thread started so far has ended (shut-down); false on time-out.
bool WaitForAdvertThreads(int timeoutMs);
// Starts the advert thread and returns at once. done (optional) runs on that thread when it ends.
void SNAP_ADVER_INFORMATEION(std::function<void()> done = {});

// Fetches the shop's logo into adv/VireonCSLOGO.png and its link into *link (when given); false on
// any failure, no message. Runs on a worker thread: the caller puts the link in place (gLogoLink)
// on the window thread.
bool DATASRV_DownloadLogo(const QString &PictureName, QString *link = nullptr);

// Local files of the advert pictures and the logo, under gSysParas.ExePath().
QString advertPicturePath(int which);   // 1: adv/VireonAP-1.gif, 2: adv/VireonAP-2.gif, 3: adv/VireonAP-150X80.png
QString logoPicturePath();              // adv/VireonCSLOGO.png

} // namespace tavrin
