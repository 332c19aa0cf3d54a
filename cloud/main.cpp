// tavrin-cloud: the data, control, WeChat and address servers in one process.
#include "CloudHost.h"
#include "WeChatSetup.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The reason, when given, comes first; then come the usage and one line per limit. It returns 2 as
// an exit code, except for --help, whose caller returns 0.
int usage(const QString &why)
{
    QTextStream err(stderr);
    if (!why.isEmpty())
        err << why << "\n";
    err << "usage: tavrin-cloud --data DIR [--host ADDR] [--public-host ADDR] [--data-port N] [--control-port N]"
           " [--wechat-port N] [--address-port N] [--demo] [--limit NAME=VALUE]...\n"
           "limits (default):\n";
    for (const QString &line : tavrin::cloud::CloudLimits::names())
        err << "  " << line << "\n";
    err << "WeChat: [--wechat-api URL] where tokens come from (default " << tavrin::cloud::kDefaultWeChatApi << ")\n"
           "  a shop's service account (sets it up and exits):\n"
           "  tavrin-cloud --data DIR --wechat-account ID --app-id APPID --app-secret SECRET|- --service-id GH_ID"
           " --callback-token TOKEN --shop NAME\n"
           "  (only sessions of the shop NAME, a cloud account, whose data set's CUSTOMERID is ID get its token)\n"
           "  tavrin-cloud --data DIR --wechat-account ID --remove\n";
    return 2;
}

// Index 0 is the read end and index 1 the write end; both stay -1 until pipe() succeeds.
int g_signalPipe[2] = {-1, -1};

// Only write() is called here, because it may be used inside a signal handler. Its result is
// ignored: the main thread just needs one byte to arrive.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tavrin::cloud::CloudOptions o;
    const QStringList args = app.arguments();

    // Setting up a shop's WeChat service account: done and exit, no server starts.
    if (tavrin::cloud::isWeChatAccountCommand(args.mid(1))) {
        QTextStream in(stdin), out(stdout), err(stderr);
        return tavrin::cloud::runWeChatAccountCommand(args.mid(1), in, out, err);
    }

    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // This takes the argument after a flag and advances i past it, so the loop does not read
        // it as a flag. It returns false when the flag is last.
        auto value = [&](QString *out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        // Only whole numbers from 0 to 65535 pass; "--data-port 70000" or "--data-port x" ends in
        // "bad value for --data-port".
        auto port = [&](int *out) {
            QString v;
            bool ok = false;
            if (!value(&v))
                return false;
            const int p = v.toInt(&ok);
            if (!ok || p < 0 || p > 65535)
                return false;
            *out = p;
            return true;
        };
        bool ok = true;
        if (a == QLatin1String("--data"))
            ok = value(&o.dataDir);
        else if (a == QLatin1String("--host"))
            ok = value(&o.host);
        else if (a == QLatin1String("--public-host"))
            ok = value(&o.publicHost);
        else if (a == QLatin1String("--data-port"))
            ok = port(&o.dataPort);
        else if (a == QLatin1String("--control-port"))
            ok = port(&o.controlPort);
        else if (a == QLatin1String("--wechat-port"))
            ok = port(&o.wechatPort);
        else if (a == QLatin1String("--address-port"))
            ok = port(&o.addressPort);
        else if (a == QLatin1String("--demo"))
            o.demo = true;
        else if (a == QLatin1String("--limit")) {
            // The name is the text before the first '=', trimmed, and the value is everything
            // after it. For example, "pool = 8" sets "pool" to " 8", and "a=b=c" gives the value
            // "b=c". A missing '=' or a refused name ends in usage with the reason from set().
            QString v, why;
            if (!value(&v) || !v.contains(QLatin1Char('='))
                || !o.limits.set(v.section(QLatin1Char('='), 0, 0).trimmed(), v.section(QLatin1Char('='), 1), &why))
                return usage(QStringLiteral("bad limit %1 %2").arg(v, why));
        }
        else if (a == QLatin1String("--wechat-api")) {
            QString why;
            // The URL is stored first and then checked; a refused URL ends in usage with the
            // reason from weChatApiAllowed().
            if (!value(&o.wechatApi) || !tavrin::cloud::weChatApiAllowed(o.wechatApi, &why))
                return usage(QStringLiteral("bad value for --wechat-api: %1").arg(why));
        }
        else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage(QString());
            return 0;
        }
        else
            return usage(QStringLiteral("unknown argument: %1").arg(a));
        // ok is false only when value() or port() failed for the flags that use them.
        if (!ok)
            return usage(QStringLiteral("bad value for %1").arg(a));
    }
    if (o.dataDir.isEmpty())
        return usage(QStringLiteral("--data is required"));

    // Signals only write to a pipe; the main thread waits on it and shuts the servers down.
    if (::pipe(g_signalPipe) != 0)
        return 1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a write to a closed peer fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // Each data set and session holds descriptors: as many as the system lets this process have.
    tavrin::cloud::CloudLimits::raiseDescriptorLimit();
    tavrin::cloud::CloudHost host(o);
    QString error;
    if (!host.start(&error)) {
        QTextStream(stderr) << "tavrin-cloud: " << error << "\n";
        return 1;
    }
    const auto p = host.ports();
    // stdout is flushed at once, because it is fully buffered when it goes to a pipe and a reader
    // would otherwise not see the ports line.
    std::printf("data=%d control=%d wechat=%d address=%d\n", p.data, p.control, p.wechat, p.address);
    std::fflush(stdout);
    char c;
    // This blocks until a handler writes a byte, retrying only when a signal interrupts read().
    // Any other error or end of file also falls through to stop(), so the servers are always
    // stopped before exit.
    while (::read(g_signalPipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    host.stop();
    return 0;
}
