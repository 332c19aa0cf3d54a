#pragma once
// What the cloud servers limit, each a setting of tavrin-cloud (--limit NAME=VALUE; the README
// lists them). The defaults suit a shop server on a small machine.
#include "HttpServer.h"
#include "Throttle.h"

#include <QString>
#include <QStringList>

namespace tavrin::cloud {

struct CloudLimits {
    // The HTTP front of every server.
    int workers = 16;                   // threads that run calls, per server
    int shopSharePercent = 50;          // of the workers that one shop (or one peer) may hold
    int idleShopWorkers = 8;            // workers beyond those, kept ready for shops with no call running
    int workerCeiling = 256;            // workers at most: more start for shops with no call running
    int requestSeconds = 30;            // to receive one request whole
    int headSeconds = 5;                // to receive a request's head and first body bytes
    int idleSeconds = 5;                // a kept-alive connection waiting for its next request; an idle pooled connection
    int sessionIdleSeconds = 300;       // the same for a connection whose last call carried a valid session
    int connectionsPerPeer = 128;       // open connections from one address
    int pendingConnections = 1024;      // connections that have sent no whole request yet
    int openBodyKb = 1024;              // request body of a call without a session
    int sendStallSeconds = 15;          // a reply its client takes nothing of for this long is dropped
    int sendKbPerSecond = 32;           // a reply not taken whole by send-stall-seconds plus its size at this rate too
    // The client's SQL.
    int sqlSeconds = 60;                // time limit of one call's SQL
    int lockWaitSeconds = 10;           // a writer waiting for the write lock, then "busy"
    int resultMb = 64;                  // encoded size of one result set
    int statementsPerRead = 100;        // statements in the SQL of one read
    int memoryMb = 1536;                // the whole process: SQLite, replies, requests, the program itself
    int replyMemoryMb = 512;            // replies in flight, all servers together
    int shopReplyMb = 128;              // of those, one shop's replies written and not yet taken by its clients
    int workIdleMinutes = 30;           // a session's work tables are dropped after this idle time
    int sqlMemoryMb = 512;              // memory of SQLite in the whole process (hard heap limit)
    int sessionsPerUser = 8;            // sessions of one user holding work tables; the oldest goes
    int sessionsPerShop = 64;           // the same for one shop (with its backups)
    int cacheMb = 256;                  // page caches of the data-set connections, per server
    int tempMb = 256;                   // temporary disk of one call, and of one shop's calls together
    int diskReserveMb = 512;            // free disk that temporary files and data-set growth leave
    int shopMb = 4096;                  // one shop's data set, its log and its backups together
    int diskMb = 0;                     // the disk the data folder may take in all; 0: the whole disk
    // Guessing: logins (data set and cloud) and mailed codes.
    int accountFreeTries = 3;           // failures of one account before delays start
    int accountLockoutTries = 10;       // failures of one account from one address that lock that address out
    int accountDelayMs = 4000;          // the account-wide delay of answers to new addresses grows to this
    int peerFreeTries = 20;             // the same for one peer address
    int peerLockoutTries = 100;
    int lockoutMinutes = 15;
    int codeTries = 5;                  // wrong codes per account per lock-out period, whatever was mailed
    int resetMailsPerHour = 3;          // code mails per account
    // Backups (carry-over copies) of one shop's data set.
    int backupsPerShop = 20;
    // Sign-ups (new shops) per hour: from one address, from one address range (IPv4 /24, IPv6
    // /64), from one wide range (IPv4 /16, IPv6 /48), and in all (the ledger's row says how ranges
    // that made none in the hour pass beyond it, up to a bound that none passes).
    int signupsPerAddressHour = 3;
    int signupsPerRangeHour = 10;
    int signupsPerWideRangeHour = 20;
    int signupsPerHour = 30;

    // Of memoryMb: what the program itself takes (code, threads, buffers kept for reuse).
    static constexpr int kProgramMb = 128;
    // Decoding a request takes up to this many times its body, the body included.
    static constexpr int kDecodeFactor = 6;
    // Requests being received and decoded: what memoryMb leaves beside SQLite, the replies and the
    // program itself.
    qint64 requestMemoryBytes() const;
    // False with the reason when the parts do not fit memoryMb.
    bool check(QString *error = nullptr) const;
    // The HTTP front's limits; the servers of one process share the reply and request budgets
    // that http() makes (each call makes new ones).
    HttpLimits http() const;
    // The throttling of guesses: of one account's password, and of one peer address.
    LoginGuard::Policy accountGuard() const;
    Throttle::Policy peerThrottle() const;
    // What holds for the whole process: SQLite's heap limit (sqlMemoryMb).
    void applyToProcess() const;
    // Raises the process's limit of open descriptors to its hard limit; the limit now in force.
    static long raiseDescriptorLimit();
    // Sets one limit by its name (as the README names it); false with the reason.
    bool set(const QString &name, const QString &value, QString *error = nullptr);
    static QStringList names();          // "name (default)" lines for --help
};

} // namespace tavrin::cloud
