// The bulk SMS over an address book of 5,000 contacts in one group, step by step as the user goes:
// list the contacts, "全部选择", "选择" into the send window's number box, the send to a gateway on
// loopback (a worker thread; the longest pause of the window thread meanwhile is measured too), and
// the history row of such a send. Each run works on a fresh copy of the data set. Goal: every step
// under a second, and no pause of the window thread that long.
#include "support/CloudFixture.h"

#include "common/Settings.h"
#include "common/SmsGateway.h"
#include "crm/SmsSql.h"
#include "crm/uniSMSLinker.h"
#include "crm/uniSMSSend.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace tavrin;

namespace {

// The check after the number box is filled expects exactly this many lines, one per contact.
constexpr int kContacts = 5000;
// Each run logs into its own fresh copy (bench_sms_1 to bench_sms_5), and the printed figures are
// medians over these runs.
constexpr int kRuns = 5;

// One group and its contacts, in one batch.
bool addContacts(QString *error)
{
    // The group takes FItemID 1 under parent 0; every contact below gets parent 1 and an id from 2
    // up, so no id clashes with the group's.
    QStringList lines{QStringLiteral("insert into SMS_Linker(FItemID,FParentID,FName) values(1,0,'默认分组')")};
    // Contacts go in 500 rows per insert statement, so 5,000 contacts make 10 statements; std::min
    // clamps the last chunk when the count is not a multiple of 500.
    for (int i = 0; i < kContacts; i += 500) {
        QStringList values;
        // The phone number is 138 followed by k padded to eight digits (k=42 gives 13800000042),
        // so every contact gets a distinct number.
        for (int k = i; k < std::min(kContacts, i + 500); ++k)
            values << QStringLiteral("(%1,1,'客户%2','138%3','茶行%4','幸福路%5号','100000')")
                          .arg(k + 2)
                          .arg(k)
                          .arg(k, 8, 10, QLatin1Char('0'))
                          .arg(k % 50)
                          .arg(k);
        lines << QStringLiteral("insert into SMS_Linker(FItemID,FParentID,FName,FPhone,FCompany,FAddress,FPostCode) values")
                     + values.join(QLatin1Char(','));
    }
    // All statements go in a single batch, separated by CRLF; on failure the server's hint lands
    // in *error for the caller to print.
    return DATASRV_ExecBatch(lines.join(QStringLiteral("\r\n")), *error);
}

// Times of one run in milliseconds; longestPause is the largest gap seen between two timer ticks
// during the send.
struct Steps {
    double list = 0, selectAll = 0, choose = 0, send = 0, longestPause = 0, record = 0;
};

// Takes the vector by value so the sort leaves the caller's copy alone; with an even count it
// picks the upper middle, and with kRuns 5 it picks index 2.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The first value of the query as text; only used here for counts.
QString value(const QString &sql)
{
    QString v;
    DATASRV_GetValue(sql, v);
    return v;
}

// Nanoseconds to fractional milliseconds: 2,500,000 ns gives 2.5.
double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // An offscreen platform unless the caller chose one, so the windows can be shown without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // Set before QApplication and before the gateway setting is written, so settings land in the
    // temporary folder that is removed at exit.
    qputenv("TAVRIN_HOME", home.path().toUtf8());
    QApplication app(argc, argv);

    // The gateway: every send accepted.
    httplib::Server gateway;
    // The body is read by the handler: the library's own reading refuses forms over 8 KB.
    gateway.Post("/v2sms.aspx", [](const httplib::Request &, httplib::Response &res, const httplib::ContentReader &reader) {
        std::string body;
        reader([&](const char *data, size_t n) {
            body.append(data, n);
            return true;
        });
        // A fixed success reply, whatever the request held.
        res.set_content("<?xml version=\"1.0\" encoding=\"utf-8\" ?><returnsms><returnstatus>Success</returnstatus>"
                        "<message>ok</message><remainpoint>99</remainpoint><taskID>T1</taskID>"
                        "<successCounts>5000</successCounts></returnsms>",
                        "text/xml; charset=utf-8");
    });
    // Binds any free port on loopback; the wait loop below keeps the first send from reaching a
    // server not yet listening.
    const int port = gateway.bind_to_any_port("127.0.0.1");
    std::thread gatewayThread([&] { gateway.listen_after_bind(); });
    while (!gateway.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The send window reads the gateway address from this setting.
    WriteSetting(QString::fromLatin1(ini::CONFIG), QStringLiteral("SMSGATEWAY"), QStringLiteral("http://127.0.0.1:%1").arg(port));

    QString error;
    auto &env = tavrin::test::CloudEnvironment::instance();
    new TfrmData;
    if (!env.ensureStarted(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    gSysParas.set(SysPara::ExePath, home.path() + QLatin1Char('/'));
    gSysParas.set(SysPara::SMS_PRODUCTID, QStringLiteral("U1"));
    gSysParas.set(SysPara::SMS_ACCOUNT, QStringLiteral("acct"));
    gSysParas.set(SysPara::SMS_PASSWORD, QStringLiteral("secret"));
    gSysParas.set(SysPara::SMS_QIANMING, QStringLiteral("【茶行】"));

    std::vector<Steps> runs;
    for (int run = 1; run <= kRuns; ++run) {
        // A fresh copy per run gives each run the same contacts and an unchanged send history.
        if (!env.loginToFreshCopy(QStringLiteral("bench_sms_%1").arg(run), &error) || !addContacts(&error)) {
            std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
            return 1;
        }
        Steps s;
        TfrmSMSSend send;
        send.show();
        send.mSendContent->setPlainText(QStringLiteral("新茶到货，欢迎品尝。"));

        // Parented to the send window, as the address book is when opened from it; deleted right
        // after the choice so it takes no part in the send.
        auto *book = new TfrmSMSLinker(&send);
        QElapsedTimer t;
        t.start();
        book->show();   // every contact at opening
        s.list = ms(t);
        t.restart();
        // Timed as the step that selects every contact.
        book->N7Click();
        s.selectAll = ms(t);
        t.restart();
        book->btnYESClick();
        // The chosen contacts become one number per line, so the block count checked below equals
        // the number of contacts chosen.
        send.mSendNos->setPlainText(smssql::NumberLines(book->s_SelLinker));
        s.choose = ms(t);
        delete book;
        if (send.mSendNos->blockCount() != kContacts) {
            std::fprintf(stderr, "chose %d numbers\n", send.mSendNos->blockCount());
            return 1;
        }

        // The send: the window thread's longest pause between two 5 ms ticks while it runs.
        QElapsedTimer tick;
        double pause = 0;
        QTimer beat;
        beat.setInterval(5);
        // Each tick records the gap since the previous tick; a 40 ms gap with a 5 ms interval
        // means the window thread was held for about 35 ms more.
        QObject::connect(&beat, &QTimer::timeout, [&] {
            pause = std::max(pause, ms(tick));
            tick.restart();
        });
        // Counted before the send, so the check afterwards confirms the send added exactly one
        // history row.
        const int before = value(QStringLiteral("select count(*) from SMS_SendDuanxin")).toInt();
        t.restart();
        tick.start();
        beat.start();
        send.btnSendXUMB->click();
        // Events are handled in slices of at most 5 ms, so the timer ticks and the reply can run
        // while the worker thread sends.
        while (send.sending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        s.send = ms(t);
        beat.stop();
        s.longestPause = std::max(pause, 0.0);
        if (value(QStringLiteral("select count(*) from SMS_SendDuanxin")).toInt() != before + 1) {
            std::fprintf(stderr, "the send was not recorded\n");
            return 1;
        }

        t.restart();
        QString hint;
        // Timed apart from the send: one more history row, written like the send's own, with the
        // signature placed before the text.
        SMS_AddSendRecord(send.mSendNos->toPlainText(), gSysParas.SMS_QIANMING() + send.mSendContent->toPlainText(),
                          QStringLiteral("短信提交成功"), QString(), QStringLiteral("短信群发/发送"), hint);
        s.record = ms(t);

        std::printf("run %d: list %7.1f ms  select all %7.1f ms  choose %7.1f ms  send %7.1f ms (longest pause %5.1f ms)"
                    "  history row %7.1f ms\n",
                    run, s.list, s.selectAll, s.choose, s.send, s.longestPause, s.record);
        runs.push_back(s);
    }
    // The member pointer picks one field of Steps, and its median is taken over all runs.
    const auto step = [&](double Steps::*m) {
        std::vector<double> v;
        for (const Steps &s : runs)
            v.push_back(s.*m);
        return median(v);
    };
    std::printf("\n%d contacts in one group, median of %d runs:\n", kContacts, kRuns);
    std::printf("  list the contacts (window opens)       %8.1f ms\n", step(&Steps::list));
    std::printf("  全部选择                                %8.1f ms\n", step(&Steps::selectAll));
    std::printf("  选择 into the number box                %8.1f ms\n", step(&Steps::choose));
    std::printf("  send to the gateway, reply handled     %8.1f ms\n", step(&Steps::send));
    std::printf("    longest pause of the window thread   %8.1f ms\n", step(&Steps::longestPause));
    std::printf("  history row of the send                %8.1f ms\n", step(&Steps::record));
    // The server is stopped first so listen returns and the join can end; a std::thread still
    // joinable when destroyed would terminate the program.
    gateway.stop();
    gatewayThread.join();
    env.TearDown();
    return 0;
}
