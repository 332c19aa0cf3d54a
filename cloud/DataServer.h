#pragma once
// The data server (server class TQZ_DATA_SRV_Methods): runs the client's SQL on one data set per
// call, answers result sets, values and counts, runs statements and batches in one transaction,
// stores uploads and the named picture, creates, backs up and compacts data sets, and logs users
// in to a data set with a signed session that every later call must carry. A session's user must
// still exist and be enabled at each call, and the session must have logged in since the user's
// password or name last changed, since he was last made an administrator or no longer one, lost a
// rights row, or was disabled, enabled, deleted or made anew (the user's epoch; the session that
// made the change goes on); this is looked up again at least every two
// seconds, at once after a write. A session that the store ended to make room for newer ones is
// refused with the reason. Logins are throttled per peer address and per account and address,
// with an account-wide delay of the answers to new addresses (LoginGuard).
#include "DataSetStore.h"
#include "Limits.h"
#include "Rpc.h"
#include "Throttle.h"
#include "Tokens.h"
#include "WriteKeys.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <optional>

namespace tavrin::cloud {

class DataServer {
public:
    static constexpr const char *kClass = "TQZ_DATA_SRV_Methods";

    DataServer(DataSetStore &store, const TokenSigner &signer, const CloudLimits &limits = {});
    void install(RpcServer &server);

    // Building blocks, public for the tests and the embedded host.
    // The result set of the last statement of sql that yields rows, capped at maxBytes; the rows of
    // the statements before it are dropped (and their reply memory given back) as the next one
    // starts. A text of more than maxStatements statements (0: any) is refused. Throws SqlError.
    static void resultSet(Db &db, const QString &sql, WireWriter &out, qint64 maxBytes = kDefaultMaxResultBytes,
                          int maxStatements = 0);
    // The result sets of several reads, each text run as resultSet() runs it, written as one array
    // in their order. maxBytes bounds them together, maxStatements the statements of all texts.
    static void resultSets(Db &db, const QStringList &sqls, WireWriter &out, qint64 maxBytes = kDefaultMaxResultBytes,
                           int maxStatements = 0);
    static qint64 rowCount(Db &db, const QString &sql, int maxStatements = 0);                 // throws SqlError
    static bool firstValue(Db &db, const QString &sql, QString *value, int maxStatements = 0);   // throws SqlError
    // Asked before a write's commit about the bytes the data set or its log grew by (0: none yet,
    // the pages wait in the cache; never asked for a write that only frees rows); logOnly: the
    // pages did not grow (rows into freed pages, updates). A reason refuses the write, which
    // leaves nothing.
    using GrowthCheck = std::function<QString(qint64 growthBytes, bool logOnly)>;
    // The bytes of the data set's pages as db's transaction sees them.
    static qint64 dataBytes(Db &db);
    static QStringList batchLines(const QString &text);          // split at CR LF, empty lines dropped

    // The claims of the call's session, for a server that is not told the data set (the WeChat
    // server): the same checks as a data call's for the data set the session names. Throws
    // RpcError 403.
    TokenSigner::Claims sessionOf(const RpcRequest &req);

private:
    // One data call: its data set and the session it carries.
    struct Call {
        QString name;
        TokenSigner::Claims claims;
        std::optional<TempDisk::CallScope> temp;   // its temporary files, charged to the shop
    };
    using ReadBody = std::function<RpcReply(const RpcRequest &, Db &, const QString &)>;
    DbLease openCall(const RpcRequest &req, Call *call);
    // The call's temporary files and log growth are charged to its shop from now on.
    void chargeToShop(Call *call);
    // The call's write only deletes (its log may grow down to the disk's hard floor).
    static void markFreeing(Call &call, const QStringList &statements);
    // After a write: a log longer than its working room is checkpointed and emptied, when no
    // reader holds it.
    void trimLog(Db &db);
    DbLease sqlConnection(DbLease db, const Call &call, const QString &sql);
    RpcError callFailed(const Call &call, const SqlError &e);
    GrowthCheck growthCheck(const QString &dataSet);
    RpcReply readCall(const RpcRequest &req, const ReadBody &body);
    RpcReply writeCall(const RpcRequest &req, const QStringList &statements);
    RpcReply readsCall(const RpcRequest &req);
    // The answer of a batch with reads whose reads failed after the batch ran or was refused.
    static RpcReply batchWithoutRows(bool written, const QString &hint, const RpcError &readFailure);
    RpcReply setPhoto(const RpcRequest &req);
    // Runs write (the statements, throwing SqlError) in one transaction. A write with a key
    // (X-Write-Key) runs at most once: the key is recorded in the same transaction, and a key
    // applied before answers its first answer (WriteKeys.h). False with the hint when refused:
    // by the database (a guard's reason, kept under the key as its answer), or by growth (such a
    // refusal keeps no key: sent again later, it may run). True with the text the write's SQL gave
    // writeanswer() as its hint (empty when it gave none, and always when answers is false: a batch
    // that comes with reads tells a refusal by its hint).
    bool writeOnce(Db &db, const Call &call, const RpcRequest &req, const std::function<void()> &write, QString *hint,
                   const GrowthCheck &growth = {}, bool answers = true);
    // Keeps the database's refusal of a keyed write as the key's answer, in a transaction of its own.
    static void recordRefusal(Db &db, const QString &key, const QString &hint, const WriteKeys::Write &write);
    // DATASRV_GET_WRITESTATE: the first answer of the write with the call's key, or its refusal.
    RpcReply writeState(const RpcRequest &req);
    qint64 keyWaitMs() const;
    RpcReply getPhoto(const RpcRequest &req);
    qint64 maxResultBytes() const;

    TokenSigner::Claims checkSession(const RpcRequest &req, const QString &dataSet);
    // verify() of a session token, remembered per token until it expires: a session's later calls
    // skip the signature check.
    bool verifiedSession(const QString &token, TokenSigner::Claims *claims);
    struct UserState {
        bool active = false;      // exists and is enabled
        qint64 epoch = 0;         // cq_user_epoch
        QString keptSession;      // the session that made the last change
        qint64 checkedMs = 0;
    };
    UserState userState(const QString &dataSet, const QString &userId);
    // What a session notes of its user at the login (name, administrator mark, password and
    // rights, the last two as digests), read from the data set; empty when it cannot be read.
    QByteArray userProfile(const QString &dataSet, const QString &userId);
    // Why a session of the user's older epoch ended, told the user; *code: "user-renamed" when his
    // name changed (the text then names the new one in 【】), else "session-ended".
    QString endedWhy(const QString &dataSet, const TokenSigner::Claims &c, QString *code);
    // The kinds of change (cq_user_epoch_change.FWhat) that raised the user's epoch after the
    // session's login; empty when none is recorded.
    QList<int> changedSince(const QString &dataSet, const TokenSigner::Claims &c);
    void forgetUsers(const QString &dataSet);
    RpcReply login(const RpcRequest &req);
    RpcReply create(const RpcRequest &req);
    RpcReply backup(const RpcRequest &req);
    RpcReply upload(const RpcRequest &req, const char *table, const char *blobColumn, const char *keyColumn);

    DataSetStore &m_store;
    const TokenSigner &m_signer;
    CloudLimits m_limits;
    WriteKeys m_keys;
    LoginGuard m_accounts;   // per account, and per account and address
    Throttle m_peers;

    QMutex m_usersLock;
    QHash<QString, QHash<QString, UserState>> m_users;   // data set → user id → state
    QMutex m_backupLock;
    QSet<QString> m_backingUp;                           // data sets with a backup running
    std::atomic<qint64> m_lastSweep{0};
    QMutex m_verifiedLock;
    QHash<QString, TokenSigner::Claims> m_verified;      // session token → its claims
};

} // namespace tavrin::cloud
