#pragma once
// Shared record types and the process-wide session values of the client. Every value exists once
// per run and starts empty. Values that background threads write (advert texts, WeChat token and
// service id, the WeChat switch, the control-server address) are SharedText: replaced as a whole
// under a lock, so a reader sees the old or the new text, never a torn one.
#include <QDateTime>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace tavrin {

class DataSet;

// A text value that one thread may replace while another reads it. Reads and writes take a
// lock; values that belong together (host and port) share one lock (see ctrlAddress()).
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(QMutex *sharedLock) : m_lock(sharedLock) {}
    SharedText(const SharedText &other) : m_value(other.get()) {}
    SharedText &operator=(const SharedText &other)
    {
        if (this != &other)
            set(other.get());
        return *this;
    }
    SharedText &operator=(const QString &v)
    {
        set(v);
        return *this;
    }

    QString get() const
    {
        QMutexLocker l(lock());
        return m_value;
    }
    void set(const QString &v)
    {
        QMutexLocker l(lock());
        m_value = v;
    }
    operator QString() const { return get(); }
    QString trimmed() const { return get().trimmed(); }
    bool isEmpty() const { return get().isEmpty(); }
    bool operator==(const QString &v) const { return get() == v; }
    bool operator!=(const QString &v) const { return get() != v; }
    bool operator==(const char *v) const { return get() == QString::fromUtf8(v); }
    bool operator!=(const char *v) const { return get() != QString::fromUtf8(v); }

    // For readers that take two related values under their common lock.
    QMutex *lock() const { return m_lock ? m_lock : &m_own; }
    const QString &rawUnlocked() const { return m_value; }
    void setUnlocked(const QString &v) { m_value = v; }

private:
    QString m_value;
    QMutex *m_lock = nullptr;
    mutable QMutex m_own;
};

// The system parameters and the program's own values of the session, one name each (the names
// of the fields of the parameter record). A parameter is read through its typed accessor: a
// yes/no parameter as a SysFlag, a count as a whole number (no value when the text is none), the
// others as their text. The start-up loader, the settings window and tests write them as text
// through set(); text() reads any one of them as stored.
enum class SysPara {
    CUSTOMERID, SoftName, SimpName, EngName, Version, UPDATEDATE, UPDATEINF4VIP, IN_VERSION, ExePath, Sys32Path,
    qtyround, priceround, jineround, zhekoulvround, DefRowCount, tiaomaweishu, tiaomastart, AutoNewBill,
    AutoGetSaveJHPrice, AutoGetSaveFHPrice, FHPriceSource, BILLNOSTYLE, BILLNODECIMAL, GuigeToQtyFM, TUIDAOSUANFA,
    BEGINBILLNO, PRINTERNAME, TIAOMAINPUTQTY, SMS_ACCOUNT, SMS_PASSWORD, SMS_QIANMING, SMS_PRODUCTID,
    CON_LOWESTPRICE, USECP_PYM, MAINFORM_TITLE_COLOR, MAINFORM_TITLE_COLORTO, ENTERTOCOLUMN, MATERIALTOCOLUMN,
    CP_COLWIDTH_PYM, CP_COLWIDTH_NAME, CP_COLWIDTH_XHGG, P_MAIN_ONE_HEIGHT, P_MAIN_ONE_WIDTH, CON_CUSTOMER_TYPE,
    CON_AFTER_QTY_NEWLINE, ADDBILLDATE, DOWNLOADZILIAO, IFJIFENGUANLI, HOWMUCHJIFEN, JIFENSTYLE, RIZHISTAYDAYS,
    JINGYINGFANGSHI, HANGYEFANWEI, IFSHOWRIGHTPANEL, DS_SOFTNAME, DS_CSID, DS_MACADDRESS, DS_DRIVERSERIAL,
    DS_COMPUTERNAME, DS_INTERNALIP, DS_WEBIP, WX_SWITCH,
};

// A yes/no parameter: on is exactly "1", off exactly "0"; an unset or other value is neither, so
// "not off" and "on" differ where a parameter's readers say so.
class SysFlag {
public:
    explicit SysFlag(QString text) : m_text(std::move(text)) {}
    bool on() const { return m_text == QLatin1String("1"); }
    bool off() const { return m_text == QLatin1String("0"); }
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

class TSysParas {
public:
    // Program and data folder (set at start-up, not in pisysparameter)
    QString SoftName() const { return at(SysPara::SoftName); }
    QString SimpName() const { return at(SysPara::SimpName); }
    QString EngName() const { return at(SysPara::EngName); }
    QString Version() const { return at(SysPara::Version); }
    QString IN_VERSION() const { return at(SysPara::IN_VERSION); }
    QString UPDATEDATE() const { return at(SysPara::UPDATEDATE); }
    QString ExePath() const { return at(SysPara::ExePath); }
    QString Sys32Path() const { return at(SysPara::Sys32Path); }
    // Precision patterns of quantities, prices, amounts and discount rates
    QString qtyround() const { return at(SysPara::qtyround); }
    QString priceround() const { return at(SysPara::priceround); }
    QString jineround() const { return at(SysPara::jineround); }
    QString zhekoulvround() const { return at(SysPara::zhekoulvround); }
    // Document entry
    std::optional<int> DefRowCount() const { return wholeNumber(SysPara::DefRowCount); }
    std::optional<int> ADDBILLDATE() const { return wholeNumber(SysPara::ADDBILLDATE); }
    QString tiaomaweishu() const { return at(SysPara::tiaomaweishu); }
    SysFlag tiaomastart() const { return flag(SysPara::tiaomastart); }
    QString TIAOMAINPUTQTY() const { return at(SysPara::TIAOMAINPUTQTY); }
    SysFlag AutoNewBill() const { return flag(SysPara::AutoNewBill); }
    SysFlag AutoGetSaveJHPrice() const { return flag(SysPara::AutoGetSaveJHPrice); }
    SysFlag AutoGetSaveFHPrice() const { return flag(SysPara::AutoGetSaveFHPrice); }
    QString FHPriceSource() const { return at(SysPara::FHPriceSource); }
    SysFlag CON_LOWESTPRICE() const { return flag(SysPara::CON_LOWESTPRICE); }
    SysFlag USECP_PYM() const { return flag(SysPara::USECP_PYM); }
    SysFlag CON_CUSTOMER_TYPE() const { return flag(SysPara::CON_CUSTOMER_TYPE); }
    SysFlag CON_AFTER_QTY_NEWLINE() const { return flag(SysPara::CON_AFTER_QTY_NEWLINE); }
    QString ENTERTOCOLUMN() const { return at(SysPara::ENTERTOCOLUMN); }
    QString MATERIALTOCOLUMN() const { return at(SysPara::MATERIALTOCOLUMN); }
    QString GuigeToQtyFM() const { return at(SysPara::GuigeToQtyFM); }
    QString TUIDAOSUANFA() const { return at(SysPara::TUIDAOSUANFA); }
    std::optional<int> CP_COLWIDTH_PYM() const { return wholeNumber(SysPara::CP_COLWIDTH_PYM); }
    std::optional<int> CP_COLWIDTH_NAME() const { return wholeNumber(SysPara::CP_COLWIDTH_NAME); }
    std::optional<int> CP_COLWIDTH_XHGG() const { return wholeNumber(SysPara::CP_COLWIDTH_XHGG); }
    // Numbering and printing
    QString BILLNOSTYLE() const { return at(SysPara::BILLNOSTYLE); }
    QString BILLNODECIMAL() const { return at(SysPara::BILLNODECIMAL); }
    QString BEGINBILLNO() const { return at(SysPara::BEGINBILLNO); }
    QString PRINTERNAME() const { return at(SysPara::PRINTERNAME); }
    // Main window, caches, company
    QString MAINFORM_TITLE_COLOR() const { return at(SysPara::MAINFORM_TITLE_COLOR); }
    QString MAINFORM_TITLE_COLORTO() const { return at(SysPara::MAINFORM_TITLE_COLORTO); }
    std::optional<int> P_MAIN_ONE_HEIGHT() const { return wholeNumber(SysPara::P_MAIN_ONE_HEIGHT); }
    std::optional<int> P_MAIN_ONE_WIDTH() const { return wholeNumber(SysPara::P_MAIN_ONE_WIDTH); }
    SysFlag IFSHOWRIGHTPANEL() const { return flag(SysPara::IFSHOWRIGHTPANEL); }
    SysFlag DOWNLOADZILIAO() const { return flag(SysPara::DOWNLOADZILIAO); }
    QString JINGYINGFANGSHI() const { return at(SysPara::JINGYINGFANGSHI); }
    QString HANGYEFANWEI() const { return at(SysPara::HANGYEFANWEI); }
    QString UPDATEINF4VIP() const { return at(SysPara::UPDATEINF4VIP); }
    QString RIZHISTAYDAYS() const { return at(SysPara::RIZHISTAYDAYS); }
    // Members, SMS and WeChat
    SysFlag IFJIFENGUANLI() const { return flag(SysPara::IFJIFENGUANLI); }
    QString HOWMUCHJIFEN() const { return at(SysPara::HOWMUCHJIFEN); }
    QString JIFENSTYLE() const { return at(SysPara::JIFENSTYLE); }
    QString SMS_ACCOUNT() const { return at(SysPara::SMS_ACCOUNT); }
    QString SMS_PASSWORD() const { return at(SysPara::SMS_PASSWORD); }
    QString SMS_QIANMING() const { return at(SysPara::SMS_QIANMING); }
    QString SMS_PRODUCTID() const { return at(SysPara::SMS_PRODUCTID); }
    QString CUSTOMERID() const { return at(SysPara::CUSTOMERID); }
    // Device identity of this computer (set at start-up)
    QString DS_SOFTNAME() const { return at(SysPara::DS_SOFTNAME); }
    QString DS_CSID() const { return at(SysPara::DS_CSID); }
    QString DS_MACADDRESS() const { return at(SysPara::DS_MACADDRESS); }
    QString DS_DRIVERSERIAL() const { return at(SysPara::DS_DRIVERSERIAL); }
    QString DS_COMPUTERNAME() const { return at(SysPara::DS_COMPUTERNAME); }
    QString DS_INTERNALIP() const { return at(SysPara::DS_INTERNALIP); }
    QString DS_WEBIP() const { return at(SysPara::DS_WEBIP); }

    // Any value as stored (WX_SWITCH included), and its replacement.
    QString text(SysPara p) const;
    void set(SysPara p, const QString &value);
    SysFlag flag(SysPara p) const { return SysFlag(text(p)); }
    // The trimmed text as a whole number; no value when it is empty or not one.
    std::optional<int> wholeNumber(SysPara p) const;

    SharedText WX_SWITCH;       // written by the token thread: "0" when a token fetch fails

private:
    const QString &at(SysPara p) const { return m_values[std::size_t(p)]; }
    std::array<QString, std::size_t(SysPara::WX_SWITCH)> m_values;
};

// Yes/no texts outside the record (the WeChat switch, a settings window's control): on is exactly
// "1", off exactly "0".
inline bool IsOn(const QString &value) { return value == QLatin1String("1"); }
inline bool IsOff(const QString &value) { return value == QLatin1String("0"); }
inline QString FlagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Parameters of the seven document kinds, in the kind order sd, ss, sk, fs, fz, cg, fk.
struct TBillParas {
    QString BillPrefix_sd, BillPrefix_ss, BillPrefix_sk, BillPrefix_fs, BillPrefix_fz, BillPrefix_cg, BillPrefix_fk;
    QString BillName_sd, BillName_ss, BillName_sk, BillName_fs, BillName_fz, BillName_cg, BillName_fk;
    QString BillSQL_sd, BillSQL_ss, BillSQL_sk, BillSQL_fs, BillSQL_fz, BillSQL_cg, BillSQL_fk;
    QString BillTB_sd, BillTB_ss, BillTB_sk, BillTB_fs, BillTB_fz, BillTB_cg, BillTB_fk;
    QString BillIID_sd, BillIID_ss, BillIID_sk, BillIID_fs, BillIID_fz, BillIID_cg, BillIID_fk;
};

// One grid column's settings (a row of pigridsetting).
struct TCols {
    int FItemID = 0;
    int FCOLID = 0;
    int findex = 0;
    QString ftablename;
    QString fshowname;
    QString ffieldname;
    int fwidth = 0;
    QString ftype;
    int falign = 0;
    int FIsSave = 0;
    int FReadOnly = 0;
    QString FCalc;
    QString FHint;
    QString FEDITORTYPE;
    int FNULL = 0;
    QString FSTR1, FSTR2, FSTR3, FSTR4, FSTR5;
};

// Data object of a combo-box item. Kept by value in the item's data (QVariant::fromValue), so the
// combo owns it.
struct TCombos {
    QString STR1, STR2, STR3;
    int INT1 = 0, INT2 = 0, INT3 = 0;
    double DBL1 = 0, DBL2 = 0, DBL3 = 0;
};

// Data object of a class-tree node.
struct TBases {
    int FClassID = 0;
    int FParentID = 0;
    int FIndex = 0;
    QString FName;
    QString FNumber;
    QString TableName;
    int Tag = 0;
    int Count = 0;
    int FSTYLE = 0;
    QString STR1, STR2, STR3;
};
using pBases = TBases *;

// Target of an Excel export.
struct TSAVEGRID {
    QString FILENAME;
    QString SHEETNAME;
};

// ---- Login windows and settings file ----
extern int gLoginState;
extern QString gTodayVersionDate;
extern QString gFirstUse, gFirstTmp;
extern SharedText gCtrlHost, gCtrlPort;          // share one lock: read both with ctrlAddress()
extern SharedText gPingHost;
extern SharedText gCtrlSrvIPHex, gCtrlSrvPortHex;
extern QString gLoginCSName, gLoginCSPwd, gLoginUserName, gLoginUserPwd;

struct HostPort {
    QString host;
    QString port;
};
// The control-server address, host and port read together under their one lock.
HostPort ctrlAddress();
void setCtrlAddress(const QString &host, const QString &port);

// ---- Cloud sign-up ----
extern QString gRegDBName, gRegDBHost, gRegDBPort, gRegHint;
extern bool gRegSuccess;

// ---- Cloud login ----
extern QString gCSName, gCSCode, gCSID, gCSVersion;
extern QString gDBHost, gDBPort, gDBName;
extern QString gTitleCaption, gShowHint, gShowBottom, gMsgCaption, gAdvertHint, gCSLoginHint, gSuperUser;
extern int gSqlDialect;
// The one SQL dialect of the data sets (SQLite), in which every statement is written; the cloud
// login refuses an account whose data set has another.
constexpr int kSqliteDialect = 1;
extern bool gSpecialFlag;
extern bool gCSLoginSuccess;

// ---- Data-set login ----
extern QString gUserID, gUserCode, gUserName, gUserPwd, gIfAdmin, gUserLoginHint;
extern bool gUserLoginSuccess;

// ---- Run-time values ----
extern QDateTime gServerDate;
extern QStringList gPrintParamNames, gPrintParamValues;
extern bool gRestartApp;
extern SharedText gWxAccessToken, gWxServiceID;
extern SharedText gAdvValue1, gAdvLink1, gAdvValue2, gAdvLink2, gAdvValue150X80, gAdvLink150X80;
extern QString gLogoLink;
// Master-data caches: each refers to its placeholder or to the data module's cache dataset.
extern DataSet *gProductCache, *gProductClassCache, *gCSCache, *gCSClassCache, *gEmployeeCache,
    *gEmployeeClassCache;
extern TSysParas gSysParas;
extern TBillParas gBillParas;

// Scratch pointers of the grid, combo and tree fillers (the holder owns the object).
extern TCols *gGridCol;
extern TCombos *gComboItem;
extern TBases *gTreeBase;

// ---- Protocol session (not part of the records above) ----
// Session token of the data-set login, sent with every later data-server call.
extern SharedText gDataSessionToken;
// Permission to create the one data set named by the last sign-up, sent by data-set creation.
extern SharedText gRegTicket;

// The inputs of the last data-set login, used to log in again once when the server refuses the
// session token.
struct DataLoginInputs {
    bool valid = false;
    int sqlType = 0;
    QString dbName, userName, password, computerName, computerIP;
    bool specialFlag = false;
};
DataLoginInputs lastDataLogin();
void setLastDataLogin(const DataLoginInputs &inputs);

// The session a data-set login gave: its token (empty: the server refused the user) and the inputs
// the login went with.
struct DataLoginSession {
    QString token;
    DataLoginInputs inputs;
};
// Makes it the program's session: the token every later call goes under, the inputs of the last
// login (none when refused); a token clears the failure notice of an ended session.
void InstallDataLogin(const DataLoginSession &login);

// Empties every value (tests start each case from a clean session).
void resetSessionState();

} // namespace tavrin

Q_DECLARE_METATYPE(tavrin::TCombos)
Q_DECLARE_METATYPE(tavrin::TBases)
