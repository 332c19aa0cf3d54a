#pragma once
// What the cloud servers limit, each a setting of tavrin-cloud (--limit NAME=VALUE; the README
// lists them). The defaults suit a shop server on a small machine.
#include "HttpServer.h"

#include <QString>
#include <QStringList>

namespace tavrin::cloud {

struct CloudLimits {
    // The HTTP front of every server.
    int workers = 16;                   // threads that run calls, per server
    int shopSharePercent = 50;          // of the workers that one shop (or one peer) may hold
    int requestSeconds = 30;            // to receive one request whole
    int idleSeconds = 5;                // a kept-alive connection waiting for its next request
    int connectionsPerPeer = 128;       // open connections from one address
    // The client's SQL.
    int sqlSeconds = 60;                // time limit of one call's SQL
    int lockWaitSeconds = 10;           // a writer waiting for the write lock, then "busy"
    int resultMb = 64;                  // encoded size of one result set
    int replyMemoryMb = 512;            // replies in flight, per server
    int workIdleMinutes = 30;           // a session's work tables are dropped after this idle time
    int cacheMb = 256;                  // page caches of the data-set connections, per server
    // Guessing: logins (data set and cloud) and mailed codes.
    int accountFreeTries = 3;           // failures of one account before delays start
    int accountLockoutTries = 10;       // failures of one account that lock it out
    int peerFreeTries = 20;             // the same for one peer address
    int peerLockoutTries = 100;
    int lockoutMinutes = 15;
    int codeTries = 5;                  // wrong codes per account per lock-out period, whatever was mailed
    int resetMailsPerHour = 3;          // code mails per account
    // Backups (carry-over copies) of one shop's data set.
    int backupsPerShop = 20;

    HttpLimits http() const;
    // Sets one limit by its name (as the README names it); false with the reason.
    bool set(const QString &name, const QString &value, QString *error = nullptr);
    static QStringList names();          // "name (default)" lines for --help
};

} // namespace tavrin::cloud
