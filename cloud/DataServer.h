#pragma once
// The data server (server class TQZ_DATA_SRV_Methods): runs the client's SQL on one data set per
// call, answers result sets, values and counts, runs statements and batches in one transaction,
// stores uploads and the named picture, creates, backs up and compacts data sets, and logs users
// in to a data set with a signed session that every later call must carry.
#include "DataSetStore.h"
#include "Rpc.h"
#include "Tokens.h"

namespace tavrin::cloud {

class DataServer {
public:
    static constexpr const char *kClass = "TQZ_DATA_SRV_Methods";

    DataServer(DataSetStore &store, const TokenSigner &signer) : m_store(store), m_signer(signer) {}
    void install(RpcServer &server);

    // Building blocks, public for the tests and the embedded host.
    // The result set of the last statement of sql that yields rows. Throws SqlError.
    static void resultSet(Db &db, const QString &sql, WireWriter &out);
    static qint64 rowCount(Db &db, const QString &sql);         // throws SqlError
    static bool firstValue(Db &db, const QString &sql, QString *value);   // throws SqlError
    // Runs the statements in one transaction; false with the database's message when refused.
    static bool runWrite(Db &db, const QStringList &statements, QString *hint);
    static QStringList batchLines(const QString &text);          // split at CR LF, empty lines dropped

private:
    void checkSession(const RpcRequest &req, const QString &dataSet) const;
    RpcReply login(const RpcRequest &req);
    RpcReply create(const RpcRequest &req);
    RpcReply upload(const RpcRequest &req, const char *table, const char *blobColumn, const char *keyColumn);

    DataSetStore &m_store;
    const TokenSigner &m_signer;
};

} // namespace tavrin::cloud
