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

// The system parameters, text fields in their fixed order.
struct TSysParas {
    QString CUSTOMERID;
    QString SoftName;
    QString SimpName;
    QString EngName;
    QString Version;
    QString UPDATEDATE;
    QString UPDATEINF4VIP;
    QString IN_VERSION;
    QString ExePath;            // the data folder, with a trailing separator
    QString Sys32Path;
    QString qtyround;
    QString priceround;
    QString jineround;
    QString zhekoulvround;
    QString DefRowCount;
    QString tiaomaweishu;
    QString tiaomastart;
    QString AutoNewBill;
    QString AutoGetSaveJHPrice;
    QString AutoGetSaveFHPrice;
    QString FHPriceSource;
    QString BILLNOSTYLE;
    QString BILLNODECIMAL;
    QString GuigeToQtyFM;
    QString TUIDAOSUANFA;
    QString BEGINBILLNO;
    QString PRINTERNAME;
    QString TIAOMAINPUTQTY;
    QString SMS_ACCOUNT;
    QString SMS_PASSWORD;
    QString SMS_QIANMING;
    QString SMS_PRODUCTID;
    QString CON_LOWESTPRICE;
    QString USECP_PYM;
    QString MAINFORM_TITLE_COLOR;
    QString MAINFORM_TITLE_COLORTO;
    QString ENTERTOCOLUMN;
    QString MATERIALTOCOLUMN;
    QString CP_COLWIDTH_PYM;
    QString CP_COLWIDTH_NAME;
    QString CP_COLWIDTH_XHGG;
    QString P_MAIN_ONE_HEIGHT;
    QString P_MAIN_ONE_WIDTH;
    QString CON_CUSTOMER_TYPE;
    QString CON_AFTER_QTY_NEWLINE;
    QString ADDBILLDATE;
    QString DOWNLOADZILIAO;
    QString IFJIFENGUANLI;
    QString HOWMUCHJIFEN;
    QString JIFENSTYLE;
    QString RIZHISTAYDAYS;
    QString JINGYINGFANGSHI;
    QString HANGYEFANWEI;
    QString IFSHOWRIGHTPANEL;
    QString DS_SOFTNAME;
    QString DS_CSID;
    QString DS_MACADDRESS;
    QString DS_DRIVERSERIAL;
    QString DS_COMPUTERNAME;
    QString DS_INTERNALIP;
    QString DS_WEBIP;
    SharedText WX_SWITCH;       // written by the token thread: "0" when a token fetch fails
};

// Yes/no parameters (their kind in common/SysParams.h): on is exactly "1", off exactly "0"; an
// unset or other value is neither, so "not off" and "on" differ where a parameter's readers say so.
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

// Empties every value (tests start each case from a clean session).
void resetSessionState();

} // namespace tavrin

Q_DECLARE_METATYPE(tavrin::TCombos)
Q_DECLARE_METATYPE(tavrin::TBases)
