// Load on the data server: many desktop clients at once (default 50, each with its own connection
// and data-server proxy, as separate computers would have) call tavrin-cloud in this process over
// loopback for a while (default 60 s), mixing reads (a client's latest rows, a 500-row page, a sum)
// with write batches (two inserts and an update in one transaction). Prints the calls, the failed
// calls, the latency percentiles per kind of call, the calls over one second and the listen queue
// overflows the kernel counted meanwhile. Exits with 1 when a call failed or took over a second.
// The clients connect from several loopback addresses (127.0.0.2, 127.0.0.3, ...; default 8), as
// computers of several shops would, so that the server's cap of connections per address is not
// what it measures.
//
//   build/bench_load [--clients N] [--seconds S] [--addresses A]
#include "support/CloudFixture.h"

#include "server/SqlConnection.h"
#include "server/U_DATA_SRV_INTERFACE.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

using namespace tavrin;
using Clock = std::chrono::steady_clock;

namespace {

// Kind indexes both kKindNames and byKind. KindCount only sizes those arrays and is never drawn as
// a call kind.
enum Kind { OwnRows, Page, Sum, Batch, KindCount };
const char *const kKindNames[KindCount] = {"read: own 20 rows", "read: 500-row page", "read: one value",
                                           "write: batch of 3"};

// One timed call: its kind, the milliseconds from just before the call until it returned or threw,
// and whether its answer passed the check.
struct Sample {
    Kind kind;
    double ms;
    bool ok;
};

// The kernel's count of connections dropped because a listen queue was full.
qint64 listenOverflows()
{
    // When the file can't be opened, the result is -1, and main then prints no overflow line.
    QFile f("/proc/net/netstat");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // TcpExt comes as a line of names followed by a line of values. The loop stops one short of
    // the end, so lines[i + 1] always exists.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith("TcpExt:") || !lines[i + 1].startsWith("TcpExt:"))
            continue;
        // simplified() collapses runs of whitespace, so splitting on single spaces lines the
        // columns up. The "TcpExt:" label is column 0 of both lines, so the index found in names
        // also fits values.
        const QList<QByteArray> names = lines[i].simplified().split(' ');
        const QList<QByteArray> values = lines[i + 1].simplified().split(' ');
        const qsizetype at = names.indexOf("ListenOverflows");
        // Only the first TcpExt pair is used. A missing counter or a short values line gives -1.
        return at >= 0 && at < values.size() ? values[at].toLongLong() : -1;
    }
    return -1;
}

// Must finish before any client thread starts, since the clients read the tables created here.
bool setUp(QString *error)
{
    auto &env = tavrin::test::CloudEnvironment::instance();
    if (!env.ensureStarted(error))
        return false;
    const QString name = QStringLiteral("bench_load");
    new TfrmData;
    if (!env.loginToFreshCopy(name, error))
        return false;
    QString hint;
    // Statements are separated by \r\n. The 5,000 seeded rows get FClient n % 50, so clients 0–49
    // own 100 rows each (row 51 goes to client 1), and load_counts starts with FClient 0–999 at
    // zero.
    if (!DATASRV_ExecBatch(QStringLiteral("create table load_rows(FID INTEGER PRIMARY KEY, FClient INTEGER, FSeq INTEGER, "
                                          "FName TEXT, FAmount NUMERIC)\r\n"
                                          "create index load_rows_client on load_rows(FClient, FSeq)\r\n"
                                          "create table load_counts(FClient INTEGER PRIMARY KEY, FN INTEGER)\r\n"
                                          "insert into load_rows(FClient, FSeq, FName, FAmount) with recursive "
                                          "s(n) as (select 1 union all select n+1 from s where n<5000) "
                                          "select n % 50, n, '商品' || n, n * 1.5 from s\r\n"
                                          "insert into load_counts with recursive s(n) as (select 0 union all "
                                          "select n+1 from s where n<999) select n, 0 from s"),
                          hint)) {
        *error = QStringLiteral("tables not created: ") + hint;
        return false;
    }
    return true;
}

// Runs on its own thread until end. Only this thread appends to out, so main may read it safely
// once it has joined the thread.
void client(int id, int addresses, Clock::time_point end, std::vector<Sample> *out)
{
    const int port = tavrin::test::CloudEnvironment::instance().ports().data;
    SqlConnection conn(QStringLiteral("load"), QStringLiteral("127.0.0.1"), QString::number(port), 5000);
    conn.setSourceAddress(QStringLiteral("127.0.0.%1").arg(2 + id % addresses));
    TQZ_DATA_SRV_MethodsClient proxy(conn);
    // The seed depends only on id (client 0 gets 1, client 1 gets 7920), so each client draws the
    // same kinds and offsets in every run.
    QRandomGenerator rng(quint32(id) * 7919u + 1u);
    int seq = 0;
    while (Clock::now() < end) {
        // Out of ten draws, 0–3 are own rows (40%), 4 is a page (10%), 5–6 are sums (20%) and 7–9
        // are batches (30%).
        const quint32 roll = rng.bounded(10u);
        const Kind kind = roll < 4 ? OwnRows : roll < 5 ? Page : roll < 7 ? Sum : Batch;
        const auto start = Clock::now();
        bool ok = false;
        try {
            QString text;
            switch (kind) {
            case OwnRows: {
                DataSet ds;
                proxy.DATASRV_GET_DATASET_SIMPLE(
                    1, gDBName, QStringLiteral("select * from load_rows where FClient=%1 order by FSeq desc limit 20").arg(id), ds);
                // Only the column count is checked, not how many rows came back.
                ok = ds.fieldCount() == 5;
                break;
            }
            case Page: {
                DataSet ds;
                proxy.DATASRV_GET_DATASET_SIMPLE(
                    1, gDBName,
                    QStringLiteral("select * from load_rows order by FID limit 500 offset %1").arg(rng.bounded(4000u)), ds);
                ok = ds.recordCount() == 500;
                break;
            }
            case Sum:
                ok = proxy.DATASRV_GET_ONLYVALUE(
                    1, gDBName, QStringLiteral("select sum(FAmount) from load_rows where FClient=%1").arg(id), text);
                break;
            case Batch:
                // Each batch uses FSeq 2*seq and 2*seq+1, so the third batch writes 6 and 7. Its
                // rows go to client 1000 + id, so they never change this client's own-row or sum
                // reads.
                ++seq;
                ok = proxy.DATASRV_SET_COMPLEXDATA(
                    1, gDBName,
                    QStringLiteral("insert into load_rows(FClient, FSeq, FName, FAmount) values(%1, %2, '客户%1', 1)\r\n"
                                   "insert into load_rows(FClient, FSeq, FName, FAmount) values(%1, %3, '客户%1', 2.5)\r\n"
                                   "update load_counts set FN=FN+2 where FClient=%1")
                        .arg(1000 + id)
                        .arg(seq * 2)
                        .arg(seq * 2 + 1),
                    text);
                break;
            // Never drawn; this case only makes the switch cover every enumerator.
            case KindCount: break;
            }
        } catch (const std::exception &) {
            // A call that threw counts as failed, but its latency is still recorded.
            ok = false;
        }
        out->push_back({kind, std::chrono::duration<double, std::milli>(Clock::now() - start).count(), ok});
    }
}

// Expects sorted input. The index is the truncated rank: with 200 samples, p99.9 reads index 199
// (199.8 truncated), and with 4 samples, p50 reads index 2.
double percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    // min keeps p = 100 at the last element rather than one past the end.
    const size_t i = std::min(sorted.size() - 1, size_t(p / 100.0 * double(sorted.size())));
    return sorted[i];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int clients = 50;
    int seconds = 60;
    int addresses = 8;
    // Options are read in pairs, so an unknown option skips its value too, and an option with no
    // value after it is ignored. atoi gives 0 for non-numbers, so bad counts become 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (QByteArray(argv[i]) == "--clients")
            clients = std::max(1, atoi(argv[i + 1]));
        else if (QByteArray(argv[i]) == "--seconds")
            seconds = std::max(1, atoi(argv[i + 1]));
        else if (QByteArray(argv[i]) == "--addresses")
            addresses = std::clamp(atoi(argv[i + 1]), 1, 250);
    }
    QString error;
    if (!setUp(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        // Exit status 2 marks a failed set-up, unlike 1, which marks failed or slow calls.
        return 2;
    }
    std::printf("%d clients for %d s on loopback, from %d addresses\n", clients, seconds, addresses);
    // Flushing shows the header before the long run even when stdout is piped.
    std::fflush(stdout);
    const qint64 overflowsBefore = listenOverflows();
    // One shared deadline for all clients. A call still in flight at the deadline finishes and is
    // recorded, so the run can last slightly past S.
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    // Sized before any thread starts, so the element pointers handed to the threads stay valid.
    std::vector<std::vector<Sample>> samples(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(client, i, addresses, end, &samples[size_t(i)]);
    for (std::thread &t : threads)
        t.join();
    const qint64 overflowsAfter = listenOverflows();

    std::vector<double> all, byKind[KindCount];
    int failed = 0, slow = 0;
    for (const auto &list : samples)
        for (const Sample &s : list) {
            all.push_back(s.ms);
            byKind[s.kind].push_back(s.ms);
            failed += s.ok ? 0 : 1;
            // Failed and slow are counted independently: a successful call over a second counts
            // only as slow.
            slow += s.ms > 1000.0 ? 1 : 0;
        }
    std::printf("%-22s %8s %9s %9s %9s %9s %9s\n", "calls", "count", "p50 ms", "p90 ms", "p99 ms", "p99.9 ms",
                "max ms");
    // Sorts in place, because percentile expects sorted input.
    auto line = [](const char *label, std::vector<double> &v) {
        std::sort(v.begin(), v.end());
        std::printf("%-22s %8zu %9.2f %9.2f %9.2f %9.2f %9.2f\n", label, v.size(), percentile(v, 50),
                    percentile(v, 90), percentile(v, 99), percentile(v, 99.9), v.empty() ? 0.0 : v.back());
    };
    for (int k = 0; k < KindCount; ++k)
        line(kKindNames[k], byKind[k]);
    line("all", all);
    // The rate divides by the requested seconds, not the measured elapsed time.
    std::printf("calls per second: %.0f\nfailed calls: %d\ncalls over 1 s: %d\n", double(all.size()) / seconds, failed,
                slow);
    // Skipped when either read returned -1.
    if (overflowsBefore >= 0 && overflowsAfter >= 0)
        std::printf("listen queue overflows meanwhile (TcpExtListenOverflows): %lld\n",
                    static_cast<long long>(overflowsAfter - overflowsBefore));
    tavrin::test::CloudEnvironment::instance().TearDown();
    // Exits 0 only when no call failed and none took over a second.
    return failed == 0 && slow == 0 ? 0 : 1;
}
