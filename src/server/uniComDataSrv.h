#pragma once
// The data-server wrappers: every part of the client reaches the data server through these. Each
// runs one call on the data connection (lock, call, clean-up also on failure) and reports the
// outcome only through its result (and its out-parameters: a hint, the server's reason for a
// refusal), except the data-set login and creation, which show their own boxes captioned "Tavrin"
// for a call that failed. The SQL dialect and the data-set name of the session go with every call.
#include "server/DataSet.h"
#include "server/SilentScope.h"
#include "server/uniType.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tavrin {

struct PassedConnection;

// ---- Login-type calls (they show their own boxes) ----
bool DATASRV_UserLogin(const QString &HostName, const QString &Port, int SQLTYPE, const QString &DBNAME,
                       const QString &UserName, const QString &Password, const QString &ComputerName,
                       const QString &ComputerIP, bool SpecialFlag);
// *Reason (when given) gets why the server refused the data set, empty when it gave no reason or
// the call failed.
bool DATASRV_CreateDatabase(const QString &HostName, const QString &Port, int SQLTYPE, const QString &DBNAME,
                            const QString &SuperUser, const QString &Password, const QString &ShopName,
                            const QString &ShopAddress, const QString &Mail, QString *Reason = nullptr);

// The same two calls alone (any thread: no box, no global written) and the window thread's step
// that takes their answer (the boxes of a call that did not go through; the login's globals). silent:
// the server took the call and did not answer within the read time-out. The login's session token
// is held as soon as the server gives it (gDataSessionToken); with holdSession, the answer holds it
// (session) and DATASRV_ApplyUserLogin installs it, so that an answer nobody takes changes nothing.
struct DataLoginAnswer {
    bool through = false, connectFailed = false, silent = false, result = false;
    QString userId, userCode, userName, userPwd, admin, hint;
    bool success = false;
    bool held = false;          // session holds what the login gave (it went through, holdSession)
    DataLoginSession session;
};
DataLoginAnswer DATASRV_UserLoginCall(const QString &HostName, const QString &Port, int SQLTYPE, const QString &DBNAME,
                                      const QString &UserName, const QString &Password, const QString &ComputerName,
                                      const QString &ComputerIP, bool SpecialFlag, bool holdSession = false);
bool DATASRV_ApplyUserLogin(const DataLoginAnswer &answer);
struct DataSetCreateAnswer {
    bool through = false, connectFailed = false, silent = false, created = false;
    QString reason;
};
DataSetCreateAnswer DATASRV_CreateDatabaseCall(const QString &HostName, const QString &Port, int SQLTYPE,
                                              const QString &DBNAME, const QString &SuperUser, const QString &Password,
                                              const QString &ShopName, const QString &ShopAddress, const QString &Mail);
bool DATASRV_ApplyCreateDatabase(const DataSetCreateAnswer &answer, QString *Reason = nullptr);

// ---- Statement calls (no message; false when the call failed) ----
bool DATASRV_GetValue(const QString &SQL, QString &Value);
bool DATASRV_GetRecordCount(const QString &SQL, int &Count);
bool DATASRV_ExecSQL(const QString &SQL, QString &Hint);
bool DATASRV_ExecBatch(const QString &SQL, QString &Hint);
// A batch of the active press sent as DATASRV_ExecBatch does, again under againKey when given (a
// write kept with its key whose outcome was unknown): whether it ran, the server's hint, the key it
// went under, and whether its outcome stayed unknown (its reply lost and asking after it failed).
// Sent again, a write's outcome is known only from the server's answer: one that could not connect,
// timed out or was cut (and could not be asked after) stays unknown, since the first may have run.
// With reads, the batch goes with them in one call (DATASRV_OpenDataSets) and rows gets their rows
// once it ran (one data set per read, in order; none when they could not be read again after its
// reply was lost); sent again, a write goes with the same reads.
struct KeyedBatchAnswer {
    bool written = false;
    QString hint, key;
    bool unknown = false;
    bool answered = false;   // the server answered the call (its own answer, or the key's when asked after)
    QList<DataSet> rows;
};
KeyedBatchAnswer DATASRV_ExecKeyedBatch(const QString &SQL, const QString &againKey = QString(),
                                        const QStringList &reads = QStringList());
// Opens the calling thread's connection to the data server ahead of its next call, when it keeps
// none that it still trusts: one cheap call under the thread's session, so that the server keeps the
// connection as long as a session's (WriteThreads.h). True when the thread's connection is trusted now.
bool DATASRV_WarmConnection();
// Whether the calling thread keeps a connection to its session's data server that it still trusts.
bool DATASRV_ConnectionTrusted();
// The calling thread's connection to its session's data server, taken from it to be adopted by
// another thread (adoptKeptConnection, RpcTransport.h); null when it keeps none.
std::shared_ptr<PassedConnection> DATASRV_PassConnection();
// What became of the write of that key (WritePress.h): true when it ran, false when it did not (it
// never will: it is refused under its key from now on); no value when the server could not be asked.
std::optional<bool> DATASRV_AskAfterWrite(const QString &WriteKey, QString &Hint);

// ---- Result-set calls ----
// The rows of SQL into a dataset the caller owns (any thread); a failed call leaves it as it was.
bool DATASRV_OpenDataSet(const QString &SQL, DataSet &Target);
// Several reads in one call: Targets gets one dataset per text, in order (nothing changes when the
// call failed). Batch (statements separated by CR LF; empty: none) is written first in one
// transaction, as DATASRV_ExecBatch writes it; BatchHint gets its refusal (empty when it ran). With a
// batch, Targets may come back empty: its reply was lost, its outcome learnt by asking after it, and
// the rows could not be read again. Without a batch, texts all read ahead (ReadAheadScope) are
// served from there. An
// empty list sends nothing: true without a batch, false with one (a batch goes only with reads).
bool DATASRV_OpenDataSets(const QStringList &SQLs, QList<DataSet> &Targets, const QString &Batch = QString(),
                          QString *BatchHint = nullptr);
// Reads a step is about to make, gathered ahead into one call (a window's show step before its
// loaders run): while the scope lives, DATASRV_OpenDataSet of a text read ahead (exactly that text,
// on the thread of the scope) takes those rows instead of calling the server, once,
// DATASRV_GetValue their first cell (texts of one statement) and DATASRV_GetRecordCount their count. A text read ahead but never asked for
// costs only its rows. When the call fails, every read calls as usual. The batch goes with the call
// as DATASRV_OpenDataSets sends it (alone when there is nothing to read), BatchHint getting its
// refusal. Empty texts are left out. Scopes do not nest.
class ReadAheadScope {
public:
    explicit ReadAheadScope(const QStringList &SQLs, const QString &Batch = QString(), QString *BatchHint = nullptr);
    // The rows of SQLs read already (one data set per text, in order; else none is taken).
    ReadAheadScope(const QStringList &SQLs, QList<DataSet> &&rows);
    ~ReadAheadScope();
    ReadAheadScope(const ReadAheadScope &) = delete;
    ReadAheadScope &operator=(const ReadAheadScope &) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    QStringList m_sqls;
};
// The answer of a waiting call's reads for the step that shows it: while it lives the reads are
// served from rows (ReadAheadScope); when the call failed (rows null) the step's data calls fail at
// once (SilentServerScope), its failure said once already.
class AnsweredReadsScope {
public:
    AnsweredReadsScope(const QStringList &SQLs, QList<DataSet> *rows)
    {
        if (rows)
            m_ahead.emplace(SQLs, std::move(*rows));
        else
            m_held.emplace(true);
    }

private:
    std::optional<ReadAheadScope> m_ahead;
    std::optional<SilentServerScope> m_held;
};
// The rows of SQL into frmData->DS_CDS_GETCHART, to which DataSet then refers (main thread; a
// background caller gets a dataset of that thread's own, valid until its next chart read).
bool DATASRV_OpenChartDataSet(const QString &SQL, DataSet *&DataSet);

// ---- Transfers ----
bool DATASRV_UploadShowTemplate(const QString &LocalFile, const QString &RecordId, const QString &FileName,
                                QString &Hint);
bool DATASRV_UploadPrintTemplate(const QString &LocalFile, const QString &RecordId, const QString &FileName,
                                 QString &Hint);
bool DATASRV_UploadProductPhoto(const QString &LocalFile, const QString &RecordId, const QString &FileName,
                                QString &Hint);
bool DATASRV_UploadEmployeePhoto(const QString &LocalFile, const QString &RecordId, const QString &FileName,
                                 QString &Hint);
bool DATASRV_UploadLogo(const QString &LocalFile, const QString &PictureName, QString &Hint);

// Downloads land whole or not at all (temporary file, then rename). Without Force an existing
// local file of 512 bytes or more stays and the result is false. A file's row read ahead
// (ReadAheadScope, the text of SQL) is taken instead of calling the server.
bool DATASRV_DownloadShowTemplate(const QString &SQL, const QString &FileId, bool Force);
bool DATASRV_DownloadPrintTemplate(const QString &SQL, const QString &FileId, bool Force);
bool DATASRV_DownloadProductPhoto(const QString &SQL, const QString &FileId, bool Force);
bool DATASRV_DownloadEmployeePhoto(const QString &SQL, const QString &FileId, bool Force);

// Local files of the transfers, under gSysParas.ExePath().
QString showTemplatePath(const QString &FileId);      // showtemplate/<id>.grf
QString printTemplatePath(const QString &FileId);     // printtemplate/<id>.grf
QString productPhotoPath(const QString &FileId);      // images/商品图片-<id>.jpg
QString employeePhotoPath(const QString &FileId);     // images/职员照片-<id>.jpg
// Size in whole kilobytes, halves up (a file under 512 bytes has 0); 0 when missing.
qint64 localFileSizeKB(const QString &path);

// ---- Backup and compaction (long calls) ----
// Each gives *Reason (when given) why the server refused (the shop's space quota, a nearly full
// disk), empty when it gave no reason or the call failed.
bool DATASRV_BackupUserData(const QString &BackupDBName, QString *Reason = nullptr);
// The direct VacuumDataBase call of the settings and data-clearing windows; false on any failure.
bool DATASRV_VacuumDataBase(QString *Reason = nullptr);

// ---- Master-data caches ----
// Each Load reads its cache anew (a cache stays closed while DOWNLOADZILIAO is "0", or when the
// read failed). The two halves serve a read off the window thread:
// Fetch reads the rows on the calling thread (any thread) when preRead (DOWNLOADZILIAO not "0", as
// the caller read it on the window thread), Install makes them the cache (main thread; no value
// closes it).
enum class MasterCache { Product, ProductClass, CS, CSClass, Employee, EmployeeClass };
std::optional<DataSet> DATASRV_FetchCache(MasterCache which, bool preRead);
void DATASRV_InstallCache(MasterCache which, std::optional<DataSet> rows);
void DATASRV_LoadProductCache();
void DATASRV_LoadProductClassCache();
void DATASRV_LoadCSCache();
void DATASRV_LoadCSClassCache();
void DATASRV_LoadEmployeeCache();
void DATASRV_LoadEmployeeClassCache();

// ---- Data-server list (control server) ----
// Fills Items with one TCombos per server (STR1 = FNAME, STR2 = FADDRESS, INT1 = FID). The widget
// form that fills a combo box is in common/ui/DataServerCombo.h.
bool CTRLSRV_GetDataServerList(QList<TCombos> &Items, QString &ErrorText);

} // namespace tavrin
