#pragma once
// Writes that take effect once. A client sends each write (a statement, a batch, an upload, the
// named picture, the batch of several reads) with a key of its own in the header X-Write-Key, the
// same key when it sends the same write again. The data server keeps the key of every write it
// applied, with its answer, in the data set's table cq_write_key, written in the write's own
// transaction: a write is applied together with its key or not at all, also when the server is
// killed right after the commit. A write the database refused (a guard's reason) keeps its key
// with that refusal, so that asking after it gives the reason. A write whose key is found there answers the first answer
// without running again; a second call of a key still running waits for the first to end. A key
// is tied to its write (the method and a digest of the request body): another write under a key
// already used is refused and runs not, rather than being answered with the first write's answer.
//
// A client whose write timed out asks after it by its key (DATASRV_GET_WRITESTATE): the answer is
// the write's first answer when it was applied, else a refusal that is recorded under the key, so
// that the write, should it still arrive, is refused the same way and never runs after the client
// was told it did not.
#include "Sqlite.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QWaitCondition>

#include <optional>

namespace tavrin::cloud {

class WriteKeys {
public:
    struct Answer {
        bool result = false;
        QString hint;
    };
    // A key is at most this long (a longer one is refused as malformed).
    static constexpr int kMaxKeyLength = 80;
    // Keys are kept this long (seconds), then dropped as later writes of the data set commit.
    static constexpr qint64 kKeepSeconds = 24 * 3600;
    // The answer of a key that was asked after before its write ever ran.
    static QString notAppliedText();

    // The answer to another write sent under a key already used.
    static QString otherWriteText();

    // The write a key is used for: its method and the digest of its request body. Empty: any (the
    // key asked after, which names no write).
    struct Write {
        QString method;
        QByteArray digest;
    };

    // Inside the caller's transaction on db. The answer a write under key gets without running:
    // the first answer when key was used for the same write (or fenced before it ran), the refusal
    // otherWriteText() when it was used for another; none when key is unused.
    static std::optional<Answer> applied(Db &db, const QString &key, const Write &write = {});
    static void record(Db &db, const QString &key, const Answer &answer, const Write &write = {});

    // One call per key and data set at a time: a second one waits (at most waitMs) for the first.
    class Flight {
    public:
        Flight(WriteKeys &keys, const QString &dataSet, const QString &key, qint64 waitMs);
        ~Flight();
        Flight(const Flight &) = delete;
        Flight &operator=(const Flight &) = delete;
        explicit operator bool() const { return m_held; }

    private:
        WriteKeys &m_keys;
        QString m_id;
        bool m_held = false;
    };

private:
    QMutex m_lock;
    QWaitCondition m_done;
    QSet<QString> m_running;   // data set + key
};

} // namespace tavrin::cloud
