/*
 * Defines the session values the header declares, with the locks that guard those shared between
 * threads. The control host and port both use g_ctrlAddrLock, so ctrlAddress and setCtrlAddress
 * read and write them as one pair. The inputs of the last data login sit behind a lock of their
 * own. TSysParas keeps every parameter except WX_SWITCH in an array indexed by the enum, and sends
 * WX_SWITCH to its SharedText. InstallDataLogin records a login's token and inputs, and
 * resetSessionState puts every value back to its empty start.
 */
#include "server/uniType.h"
#include "server/DataSet.h"
#include "platform/UiSeam.h"

namespace tavrin {

namespace {
// Given to both gCtrlHost and gCtrlPort, so their own get and set calls and the pair functions
// below all wait on this one mutex.
QMutex g_ctrlAddrLock;
QMutex g_loginInputsLock;
// Reached only through lastDataLogin and setLastDataLogin, which copy it whole under
// g_loginInputsLock.
DataLoginInputs g_loginInputs;
} // namespace

int gLoginState = 0;
QString gTodayVersionDate;
QString gFirstUse, gFirstTmp;
SharedText gCtrlHost{&g_ctrlAddrLock};
SharedText gCtrlPort{&g_ctrlAddrLock};
SharedText gPingHost;
SharedText gCtrlSrvIPHex, gCtrlSrvPortHex;
QString gLoginCSName, gLoginCSPwd, gLoginUserName, gLoginUserPwd;

QString gRegDBName, gRegDBHost, gRegDBPort, gRegHint;
bool gRegSuccess = false;

QString gCSName, gCSCode, gCSID, gCSVersion;
QString gDBHost, gDBPort, gDBName;
QString gTitleCaption, gShowHint, gShowBottom, gMsgCaption, gAdvertHint, gCSLoginHint, gSuperUser;
int gSqlDialect = 0;
bool gSpecialFlag = false;
bool gCSLoginSuccess = false;

QString gUserID, gUserCode, gUserName, gUserPwd, gIfAdmin, gUserLoginHint;
bool gUserLoginSuccess = false;

QDateTime gServerDate;
QStringList gPrintParamNames, gPrintParamValues;
bool gRestartApp = false;
SharedText gWxAccessToken, gWxServiceID;
SharedText gAdvValue1, gAdvLink1, gAdvValue2, gAdvLink2, gAdvValue150X80, gAdvLink150X80;
QString gLogoLink;
DataSet *gProductCache = nullptr, *gProductClassCache = nullptr, *gCSCache = nullptr, *gCSClassCache = nullptr,
        *gEmployeeCache = nullptr, *gEmployeeClassCache = nullptr;
TSysParas gSysParas;
TBillParas gBillParas;

QString TSysParas::text(SysPara p) const
{
    // The array's size is the index of WX_SWITCH, the last enumerator, so WX_SWITCH has no slot
    // and must be read from its SharedText.
    return p == SysPara::WX_SWITCH ? WX_SWITCH.get() : at(p);
}

void TSysParas::set(SysPara p, const QString &value)
{
    // Writes to WX_SWITCH go through its lock; every other parameter is a plain array store.
    if (p == SysPara::WX_SWITCH)
        WX_SWITCH.set(value);
    else
        m_values[std::size_t(p)] = value;
}

std::optional<int> TSysParas::wholeNumber(SysPara p) const
{
    bool ok = false;
    // For example, " 12 " gives 12, while "" or "12a" makes toInt fail and gives no value.
    const int v = text(p).trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

TCols *gGridCol = nullptr;
TCombos *gComboItem = nullptr;
TBases *gTreeBase = nullptr;

SharedText gDataSessionToken;
SharedText gRegTicket;

HostPort ctrlAddress()
{
    QMutexLocker l(&g_ctrlAddrLock);
    // The raw accessors are used because the lock is already held, and get() would lock the same
    // non-recursive mutex a second time.
    return HostPort{gCtrlHost.rawUnlocked(), gCtrlPort.rawUnlocked()};
}

void setCtrlAddress(const QString &host, const QString &port)
{
    QMutexLocker l(&g_ctrlAddrLock);
    gCtrlHost.setUnlocked(host);
    gCtrlPort.setUnlocked(port);
}

DataLoginInputs lastDataLogin()
{
    QMutexLocker l(&g_loginInputsLock);
    return g_loginInputs;
}

void setLastDataLogin(const DataLoginInputs &inputs)
{
    QMutexLocker l(&g_loginInputsLock);
    g_loginInputs = inputs;
}

void InstallDataLogin(const DataLoginSession &login)
{
    // Stored even when empty, so a refused login also replaces the previous token.
    gDataSessionToken = login.token;
    if (!login.token.isEmpty())
        ui::setFailureNotice(QString());
    DataLoginInputs in = login.inputs;
    // The inputs count as valid only when the token is non-empty. For a refused login, the next
    // line stores default inputs instead, so no relogin will use them.
    in.valid = !login.token.isEmpty();
    setLastDataLogin(in.valid ? in : DataLoginInputs());
}

void resetSessionState()
{
    ui::setFailureNotice(QString());
    gLoginState = 0;
    gTodayVersionDate.clear();
    gFirstUse.clear();
    gFirstTmp.clear();
    // Goes through setCtrlAddress so host and port are emptied together under their shared lock.
    setCtrlAddress(QString(), QString());
    gPingHost = QString();
    gCtrlSrvIPHex = QString();
    gCtrlSrvPortHex = QString();
    gLoginCSName.clear();
    gLoginCSPwd.clear();
    gLoginUserName.clear();
    gLoginUserPwd.clear();
    gRegDBName.clear();
    gRegDBHost.clear();
    gRegDBPort.clear();
    gRegHint.clear();
    gRegSuccess = false;
    gCSName.clear();
    gCSCode.clear();
    gCSID.clear();
    gCSVersion.clear();
    gDBHost.clear();
    gDBPort.clear();
    gDBName.clear();
    gTitleCaption.clear();
    gShowHint.clear();
    gShowBottom.clear();
    gMsgCaption.clear();
    gAdvertHint.clear();
    gCSLoginHint.clear();
    gSuperUser.clear();
    gSqlDialect = 0;
    gSpecialFlag = false;
    gCSLoginSuccess = false;
    gUserID.clear();
    gUserCode.clear();
    gUserName.clear();
    gUserPwd.clear();
    gIfAdmin.clear();
    gUserLoginHint.clear();
    gUserLoginSuccess = false;
    gServerDate = QDateTime();
    gPrintParamNames.clear();
    gPrintParamValues.clear();
    gRestartApp = false;
    gWxAccessToken = QString();
    gWxServiceID = QString();
    gAdvValue1 = QString();
    gAdvLink1 = QString();
    gAdvValue2 = QString();
    gAdvLink2 = QString();
    gAdvValue150X80 = QString();
    gAdvLink150X80 = QString();
    gLogoLink.clear();
    // Only the pointers are dropped; nothing is deleted here.
    gProductCache = gProductClassCache = gCSCache = gCSClassCache = gEmployeeCache = gEmployeeClassCache = nullptr;
    // Copy-assigning a default TSysParas empties the array, and through SharedText's assignment it
    // also empties WX_SWITCH under that value's lock.
    gSysParas = TSysParas();
    gBillParas = TBillParas();
    gGridCol = nullptr;
    gComboItem = nullptr;
    gTreeBase = nullptr;
    gDataSessionToken = QString();
    gRegTicket = QString();
    setLastDataLogin(DataLoginInputs());
}

} // namespace tavrin
