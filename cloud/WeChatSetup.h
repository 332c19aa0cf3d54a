#pragma once
// Setting up a shop's WeChat service account on the cloud, as an operator does it:
//
//   tavrin-cloud --data DIR --wechat-account ID --app-id APPID --app-secret SECRET
//                --service-id GH_ID --callback-token TOKEN --shop NAME
//   tavrin-cloud --data DIR --wechat-account ID --remove
//
// NAME is the shop's cloud account: the WeChat server hands the account out only to sessions of
// that shop's data set (and its backups) whose system parameter CUSTOMERID is ID.
// "--app-secret -" reads the secret from the first line of standard input, so that it need not
// stand in the process list or the shell's history. The command prints what it did (never the
// secret) and exits 0; a missing, empty or malformed value exits 2 with the reason; a store that
// cannot be written, or a removal of nothing, exits 1.
#include "CloudHost.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace tavrin::cloud {

// Checks each value of the account; false with a message that names the option.
bool checkWeChatServiceAccount(const WeChatServiceAccount &account, QString *why);
bool validWeChatCustomerId(const QString &id);
bool validWeChatServiceId(const QString &id);

// True when the arguments ask for the set-up command (they hold --wechat-account).
bool isWeChatAccountCommand(const QStringList &args);
// Runs the command; args without the program name; in is read only for "--app-secret -".
int runWeChatAccountCommand(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);

} // namespace tavrin::cloud
