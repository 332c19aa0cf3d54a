// The cost of the client's call path: each select through the whole path (wrapper → HTTP →
// tavrin-cloud in this process → SQLite → the client's DataSet) and run directly on SQLite in this
// process, side by side. The direct read uses a connection opened the way the data server opens
// its own (Db::open, client role: authorizer, progress handler, local-time functions) and copies
// every value out as an in-process reader would. Cases: an empty round trip, an indexed one-row
// select, a full scan of the rows giving one row, and all rows of 20 columns. At the end it prints
// the ratios and the DataSet's memory against the raw data of the first size's whole set.
//
//   build/bench_callpath [--rows N[,N...]]   (default 10000; every size gets its own table, the
//                                             one-row selects read the first)
#include "support/CloudFixture.h"

#include "Sqlite.h"
#include "server/RpcTransport.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <map>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace tavrin;

namespace {

std::vector<int> g_sizes{10000};
std::string g_indexedRow, g_scanRow;
std::vector<std::string> g_allRows;   // per size
std::unique_ptr<cloud::Db> g_db;
QString g_path;

bool setUpSession(QString *error)
{
    auto &env = tavrin::test::CloudEnvironment::instance();
    if (!env.ensureStarted(error))
        return false;
    const QString name = QStringLiteral("bench_callpath");
    new TfrmData;
    if (!env.loginToFreshCopy(name, error))
        return false;
    // Rows of 20 columns: integers, texts and reals; c0 is indexed, c1 is not.
    QString cols = QStringLiteral("n as c0");
    for (int i = 1; i < 20; ++i) {
        switch (i % 3) {
        case 0: cols += QStringLiteral(", n*%1 as c%1").arg(i); break;
        case 1: cols += QStringLiteral(", '名称' || n || '-%1' as c%1").arg(i); break;
        default: cols += QStringLiteral(", n*1.25+%1 as c%1").arg(i); break;
        }
    }
    QString hint;
    for (const int rows : g_sizes) {
        const QString table = QStringLiteral("bench_rows_%1").arg(rows);
        if (!DATASRV_ExecSQL(QStringLiteral("create table %3 as with recursive s(n) as (select 1 union all "
                                            "select n+1 from s where n<%1) select %2 from s;\n"
                                            "create index %3_c0 on %3(c0)")
                                 .arg(rows)
                                 .arg(cols, table),
                             hint)) {
            *error = QStringLiteral("bench table not created: ") + hint;
            return false;
        }
        g_allRows.push_back("select * from " + table.toStdString());
    }
    const int middle = (g_sizes.front() + 1) / 2;
    const std::string first = "bench_rows_" + std::to_string(g_sizes.front());
    g_indexedRow = "select * from " + first + " where c0=" + std::to_string(middle);
    g_scanRow = "select * from " + first + " where c1='名称" + std::to_string(middle) + "-1'";
    g_path = env.host().dataSetPath(name);
    return true;
}

// Runs the select on SQLite and copies every value out, as a client would read them.
int directSelect(const char *sql)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(g_db->handle(), sql, -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    int rows = 0;
    QVariantList row;
    while (sqlite3_step(st) == SQLITE_ROW) {
        row.clear();
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER: row.append(QVariant(qint64(sqlite3_column_int64(st, i)))); break;
            case SQLITE_FLOAT: row.append(QVariant(sqlite3_column_double(st, i))); break;
            case SQLITE_NULL: row.append(QVariant()); break;
            default:
                row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                             sqlite3_column_bytes(st, i)));
            }
        }
        benchmark::DoNotOptimize(row);
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

// CPU time of the whole process per iteration: the client, the servers' threads and the kernel's
// work for them. Unlike the wall time, it does not grow when other programs load the machine.
class ProcessCpu {
public:
    explicit ProcessCpu(benchmark::State &state) : m_state(state), m_start(now()) {}
    ~ProcessCpu()
    {
        m_state.counters["proc_cpu_ms"] = benchmark::Counter((now() - m_start) * 1e3, benchmark::Counter::kAvgIterations);
    }

private:
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    benchmark::State &m_state;
    double m_start;
};

void clientPath(benchmark::State &state, const char *sql, int expected)
{
    const QString text = QString::fromUtf8(sql);
    ProcessCpu cpu(state);
    DataSet ds;   // one dataset refilled by every call, as a window's list is
    for (auto _ : state) {
        if (!DATASRV_OpenDataSet(text, ds) || ds.recordCount() != expected) {
            state.SkipWithError("client select failed");
            return;
        }
        benchmark::DoNotOptimize(ds);
    }
}

void direct(benchmark::State &state, const char *sql, int expected)
{
    // The direct run keeps one connection open for its loop, as the server's pool does.
    try {
        g_db = cloud::Db::open(g_path, cloud::DbRole::Client);
    } catch (const cloud::SqlError &e) {
        state.SkipWithError(e.what());
        return;
    }
    ProcessCpu cpu(state);
    for (auto _ : state) {
        if (directSelect(sql) != expected) {
            state.SkipWithError("direct select failed");
            break;
        }
    }
    g_db.reset();
}

RpcReply emptyCall()
{
    const auto p = tavrin::test::CloudEnvironment::instance().ports();
    return rpcCallAt(QStringLiteral("127.0.0.1"), p.data, 5000, 60000, QStringLiteral("TQZ_DATA_SRV_Methods"),
                     QStringLiteral("EchoString"), QJsonArray{QString()});
}

void BM_EmptyRoundTrip(benchmark::State &state)
{
    ProcessCpu cpu(state);
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(emptyCall());
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

// The MessagePack reply of a select, as the server sends it (empty when the call failed).
std::string fetchReply(const char *sql)
{
    const auto p = tavrin::test::CloudEnvironment::instance().ports();
    httplib::Client cli("127.0.0.1", p.data);
    const QByteArray body = QJsonDocument(QJsonObject{{"params", QJsonArray{gSqlDialect, gDBName, sql}}})
                                .toJson(QJsonDocument::Compact);
    // The body sized once from its length, as the client reads it.
    httplib::Request req;
    req.method = "POST";
    req.path = "/rpc/TQZ_DATA_SRV_Methods/DATASRV_GET_DATASET_SIMPLE";
    req.headers = {{"X-Session", gDataSessionToken.get().toStdString()}, {"Accept", "application/msgpack"},
                   {"Content-Type", "application/json"}};
    req.body = body.toStdString();
    std::string reply;
    req.content_receiver = [&reply](const char *data, size_t n, uint64_t offset, uint64_t total) {
        if (offset == 0)
            reply.reserve(size_t(total));
        reply.append(data, n);
        return true;
    };
    httplib::Response res;
    httplib::Error e = httplib::Error::Success;
    return cli.send(req, res, e) && res.status == 200 ? reply : std::string();
}

// Where the client's share of the whole-set path goes: reading a captured MessagePack reply into a
// DataSet, without HTTP and without the server.
void BM_AllRows_ClientDecodeOnly(benchmark::State &state, const char *sql)
{
    const std::string reply = fetchReply(sql);
    if (reply.empty()) {
        state.SkipWithError("reply not fetched");
        return;
    }
    state.counters["reply_MB"] = double(reply.size()) / 1e6;
    for (auto _ : state) {
        RpcReply r = decodeReply(reply.data(), reply.size(), true);
        DataSet ds;
        takeDataSet(r, ds);
        benchmark::DoNotOptimize(ds);
    }
}

std::string allRowsName(const char *what, int rows) { return "BM_AllRows_" + std::string(what) + "/" + std::to_string(rows); }

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("BM_EmptyRoundTrip", BM_EmptyRoundTrip)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_IndexedRow_ClientPath", [](benchmark::State &s) {
        clientPath(s, g_indexedRow.c_str(), 1);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_IndexedRow_Direct", [](benchmark::State &s) {
        direct(s, g_indexedRow.c_str(), 1);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ScanRow_ClientPath", [](benchmark::State &s) {
        clientPath(s, g_scanRow.c_str(), 1);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ScanRow_Direct", [](benchmark::State &s) {
        direct(s, g_scanRow.c_str(), 1);
    })->Unit(benchmark::kMicrosecond);
    for (size_t i = 0; i < g_sizes.size(); ++i) {
        const int rows = g_sizes[i];
        const char *sql = g_allRows[i].c_str();
        benchmark::RegisterBenchmark(allRowsName("ClientPath", rows).c_str(), [sql, rows](benchmark::State &s) {
            clientPath(s, sql, rows);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(allRowsName("Direct", rows).c_str(), [sql, rows](benchmark::State &s) {
            direct(s, sql, rows);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(allRowsName("ClientDecodeOnly", rows).c_str(), [sql](benchmark::State &s) {
            BM_AllRows_ClientDecodeOnly(s, sql);
        })->Unit(benchmark::kMillisecond);
    }
}

// Keeps the time per iteration of every run so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.iterations > 0 && !r.error_occurred) {
                times[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
                const auto c = r.counters.find("proc_cpu_ms");
                if (c != r.counters.end())
                    cpu[r.benchmark_name()] = c->second.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;   // wall seconds per iteration
    std::map<std::string, double> cpu;     // process CPU milliseconds per iteration
};

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The DataSet of the first size's whole select against its raw data (8 bytes per integer and real, the bytes
// of each text and blob): the heap the filled DataSet keeps once the call's temporaries are gone.
// It is read from the server's reply on a thread of its own, whose buffers are all fresh.
void reportMemory()
{
    size_t raw = 0;
    {
        auto db = cloud::Db::open(g_path, cloud::DbRole::Client);
        cloud::Stmt st(*db, QString::fromStdString(g_allRows.front()));
        while (st.step())
            for (int c = 0; c < st.columnCount(); ++c) {
                const int t = sqlite3_column_type(st.handle(), c);
                raw += t == SQLITE_INTEGER || t == SQLITE_FLOAT ? 8
                       : t == SQLITE_NULL                       ? 0
                                                                : size_t(sqlite3_column_bytes(st.handle(), c));
            }
    }
    const std::string reply = fetchReply(g_allRows.front().c_str());
    size_t used = 0;
    int rows = -1;
    std::thread([&] {
        malloc_trim(0);
        const size_t before = heapInUse();
        DataSet target;
        try {
            RpcReply r = decodeReply(reply.data(), reply.size(), true);
            takeDataSet(r, target);
        } catch (const std::exception &) {
            return;
        }
        used = heapInUse() - before;
        rows = target.recordCount();
    }).join();
    if (rows != g_sizes.front()) {
        std::printf("memory: the reply was not read\n");
        return;
    }
    std::printf("\nDataSet of %d x 20: %.2f MB for %.2f MB of raw data: %.2fx\n", g_sizes.front(), double(used) / 1e6,
                double(raw) / 1e6, double(used) / double(raw));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // --rows N[,N...]: the sizes of the whole-set selects (taken out before the benchmark's own flags).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") != 0 || i + 1 >= argc)
            continue;
        g_sizes.clear();
        for (const QString &n : QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (n.toInt() > 0)
                g_sizes.push_back(n.toInt());
        if (g_sizes.empty()) {
            std::fprintf(stderr, "--rows needs positive row counts\n");
            return 2;
        }
        std::copy(argv + i + 2, argv + argc, argv + i);
        argc -= 2;
        break;
    }
    benchmark::Initialize(&argc, argv);
    QString error;
    if (!setUpSession(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    registerBenchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto time = [&](const char *name) {
        const auto it = reporter.times.find(name);
        return it == reporter.times.end() ? -1.0 : it->second * 1e3;
    };
    const auto cpu = [&](const char *name) {
        const auto it = reporter.cpu.find(name);
        return it == reporter.cpu.end() ? -1.0 : it->second;
    };
    // Wall time, and the process's CPU time (which other programs on the machine do not stretch).
    for (const bool wall : {true, false}) {
        const auto of = [&](const char *name) { return wall ? time(name) : cpu(name); };
        const double empty = of("BM_EmptyRoundTrip");
        std::printf("\n%s: empty round trip %.3f ms\n", wall ? "wall time" : "process CPU time", empty);
        std::printf("%-34s %12s %12s %8s %16s\n", "select", "client path", "direct", "ratio", "3x direct+empty");
        std::vector<std::tuple<std::string, std::string, std::string>> lines{
            {"indexed one row", "BM_IndexedRow_ClientPath", "BM_IndexedRow_Direct"},
            {"full scan of " + std::to_string(g_sizes.front()) + " rows, one row", "BM_ScanRow_ClientPath",
             "BM_ScanRow_Direct"}};
        for (const int rows : g_sizes)
            lines.emplace_back(std::to_string(rows) + " rows x 20 columns", allRowsName("ClientPath", rows),
                               allRowsName("Direct", rows));
        for (const auto &[label, client, directName] : lines) {
            const double c = of(client.c_str()), d = of(directName.c_str());
            if (c < 0 || d < 0)
                continue;
            std::printf("%-34s %9.3f ms %9.3f ms %7.2fx %13.3f ms\n", label.c_str(), c, d, c / d, 3 * d + empty);
        }
    }
    reportMemory();
    tavrin::test::CloudEnvironment::instance().TearDown();
    return 0;
}
