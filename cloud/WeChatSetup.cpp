/*
 * Parses and carries out the operator command that registers, replaces or removes a shop's WeChat
 * service account in the cloud data directory. runWeChatAccountCommand reads the options into a
 * WeChatServiceAccount, checks them with the validators above it, and hands the account to
 * CloudHost's setWeChatServiceAccount or removeWeChatAccount. Every argument fault goes through
 * setupUsage and yields exit code 2. A failure reported by the host yields 1, and success yields
 * 0.
 */
#include "WeChatSetup.h"

#include <QRegularExpression>

namespace tavrin::cloud {

namespace {

// Anchored, so the pattern must cover the whole text: "gh_abc!" fails the service id pattern
// instead of matching its prefix.
bool matchesPattern(const QString &text, const char *pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern))).match(text).hasMatch();
}

// Writes the reason and both usage forms to err and flushes it. The 2 it returns is passed
// straight out as the exit code.
int setupUsage(QTextStream &err, const QString &why)
{
    err << "tavrin-cloud: " << why << "\n"
        << "usage: tavrin-cloud --data DIR --wechat-account ID --app-id APPID --app-secret SECRET|- "
           "--service-id GH_ID --callback-token TOKEN --shop NAME [--public-host ADDR] [--wechat-port N]\n"
           "       tavrin-cloud --data DIR --wechat-account ID --remove\n";
    err.flush();
    return 2;
}

} // namespace

bool validWeChatCustomerId(const QString &id)
{
    bool ok = false;
    const int n = id.toInt(&ok);
    // The pattern allows an optional minus and at most ten digits, and toInt then refuses values
    // outside int. For example, "9999999999" matches the pattern but fails conversion, while "0"
    // and "-0" convert to 0 and are refused.
    return matchesPattern(id, "-?[0-9]{1,10}") && ok && n != 0;
}

bool validWeChatServiceId(const QString &id) { return matchesPattern(id, "gh_[0-9A-Za-z]{1,32}"); }

// Checks run in a fixed order and only the first failing field is reported.
// runWeChatAccountCommand replaces a secret of "-" before it calls this.
bool checkWeChatServiceAccount(const WeChatServiceAccount &a, QString *why)
{
    auto refuse = [why](const char *text) {
        if (why)
            *why = QString::fromUtf8(text);
        return false;
    };
    if (!validWeChatCustomerId(a.customerId))
        return refuse("--wechat-account: expected the shop's customer id, a whole number other than 0 "
                      "(the client's system parameter CUSTOMERID)");
    if (!matchesPattern(a.appId, "wx[0-9A-Za-z]{16}"))
        return refuse("--app-id: expected wx followed by 16 letters or digits (the AppID of the service account)");
    if (!matchesPattern(a.appSecret, "[0-9A-Za-z]{32}"))
        return refuse("--app-secret: expected 32 letters or digits (the AppSecret of the service account)");
    if (!validWeChatServiceId(a.serviceId))
        return refuse("--service-id: expected gh_ followed by letters or digits (the original id of the service "
                      "account)");
    if (!matchesPattern(a.callbackToken, "[0-9A-Za-z]{3,32}"))
        return refuse("--callback-token: expected 3 to 32 letters or digits (the Token entered in the WeChat console)");
    // The 100 limit counts the untrimmed size, but the command has already trimmed every value by
    // the time it calls this.
    if (a.shop.trimmed().isEmpty() || a.shop.size() > 100)
        return refuse("--shop: expected the shop's cloud account (the name it logs in with), whose sessions alone "
                      "get the account's token");
    return true;
}

// The option anywhere in args is enough; its value and the other options are checked by
// runWeChatAccountCommand.
bool isWeChatAccountCommand(const QStringList &args) { return args.contains(QLatin1String("--wechat-account")); }

int runWeChatAccountCommand(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    QString dataDir, publicHost;
    WeChatServiceAccount a;
    bool remove = false;
    bool given[6] = {false, false, false, false, false, false};   // customer, app id, secret, service id, token, shop
    // The port serves only the printed callback address, and it starts at CloudOptions' default.
    int wechatPort = CloudOptions().wechatPort;
    for (int i = 0; i < args.size(); ++i) {
        const QString &opt = args[i];
        // Takes the following argument as the value, trimmed, and moves i past it. It returns
        // false when the option is the last argument. A value that is empty after trimming still
        // counts as given and fails validation later.
        auto value = [&](QString *v) {
            if (i + 1 >= args.size())
                return false;
            *v = args[++i].trimmed();
            return true;
        };
        // A false ok ends the command with exit 2. The given flags record only that a value
        // followed, not that it is valid.
        bool ok = true;
        if (opt == QLatin1String("--data"))
            ok = value(&dataDir);
        else if (opt == QLatin1String("--wechat-account"))
            ok = given[0] = value(&a.customerId);
        else if (opt == QLatin1String("--app-id"))
            ok = given[1] = value(&a.appId);
        else if (opt == QLatin1String("--app-secret"))
            ok = given[2] = value(&a.appSecret);
        else if (opt == QLatin1String("--service-id"))
            ok = given[3] = value(&a.serviceId);
        else if (opt == QLatin1String("--callback-token"))
            ok = given[4] = value(&a.callbackToken);
        else if (opt == QLatin1String("--shop"))
            ok = given[5] = value(&a.shop);
        else if (opt == QLatin1String("--public-host"))
            ok = value(&publicHost);
        else if (opt == QLatin1String("--wechat-port")) {
            QString v;
            ok = value(&v);
            // toInt overwrites ok, so a missing value fails here only because v stays empty. "0"
            // and "70000" are refused by the range test.
            wechatPort = v.toInt(&ok);
            ok = ok && wechatPort > 0 && wechatPort <= 65535;
        } else if (opt == QLatin1String("--remove"))
            remove = true;
        else
            return setupUsage(err, QStringLiteral("%1 is not an option of --wechat-account").arg(opt));
        if (!ok)
            return setupUsage(err, QStringLiteral("bad or missing value for %1").arg(opt));
    }
    if (dataDir.isEmpty())
        return setupUsage(err, QStringLiteral("--data is required"));
    // Both set-up and removal need the customer id, so it is checked before they part.
    if (!validWeChatCustomerId(a.customerId))
        return setupUsage(err, QStringLiteral("--wechat-account: expected the shop's customer id, a whole number other "
                                         "than 0 (the client's system parameter CUSTOMERID)"));

    tavrin::cloud::CloudOptions o;
    o.dataDir = dataDir;
    CloudHost host(o);
    QString error;
    if (remove) {
        // Removal refuses the account's other values, but --public-host and --wechat-port pass
        // unchecked.
        if (given[1] || given[2] || given[3] || given[4] || given[5])
            return setupUsage(err, QStringLiteral("--remove takes no other value of the account"));
        bool found = false;
        // A store that cannot be updated and an account that is not there both exit 1, with
        // different messages.
        if (!host.removeWeChatAccount(a.customerId, &found, &error)) {
            err << "tavrin-cloud: " << error << "\n";
            return 1;
        }
        if (!found) {
            err << "tavrin-cloud: no WeChat service account is registered for customer id " << a.customerId
                << "; nothing removed\n";
            return 1;
        }
        out << "WeChat service account of customer id " << a.customerId << " removed.\n";
        out.flush();
        return 0;
    }
    static const char *const names[] = {"--wechat-account", "--app-id", "--app-secret", "--service-id",
                                        "--callback-token", "--shop"};
    // Missing options are reported in the order of names, so only the first one missing is named.
    for (int k = 0; k < 6; ++k)
        if (!given[k])
            return setupUsage(err, QStringLiteral("%1 is required").arg(QLatin1String(names[k])));
    // Reading the line here, after the required check and before validation, holds the secret from
    // input to the same 32-character rule. An empty line gives an empty secret, which is refused.
    if (a.appSecret == QLatin1String("-"))
        a.appSecret = in.readLine().trimmed();
    if (!checkWeChatServiceAccount(a, &error))
        return setupUsage(err, error);
    bool replaced = false;
    if (!host.setWeChatServiceAccount(a, &replaced, &error)) {
        err << "tavrin-cloud: " << error << "\n";
        return 1;
    }
    // Without --public-host a placeholder fills the address. The output names the secret and the
    // token only as stored, never their values.
    const QString server = publicHost.isEmpty() ? QStringLiteral("<this server's address>") : publicHost;
    out << "WeChat service account of customer id " << a.customerId << (replaced ? " replaced" : " registered")
        << " for the shop " << a.shop << ": app id " << a.appId << ", service id " << a.serviceId
        << ", app secret and callback token stored.\n"
        << "Callback address for the WeChat console (plain-text message mode, Token as given): http://" << server
        << ":" << wechatPort << "/wechat/" << a.serviceId
        << "\n(WeChat calls only ports 80 and 443: publish that address through the web server in front of "
           "this one.)\n";
    out.flush();
    return 0;
}

} // namespace tavrin::cloud
