// The cost of the client's call path: the same select through the whole path (wrapper → HTTP →
// tavrin-cloud in this process → SQLite) and run directly on SQLite in this process, side by side,
// for one row and for 10,000 rows of 20 columns. Prints both times and their ratio.
#include "support/CloudFixture.h"

#include "server/Des.h"
#include "server/RpcTransport.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <string>

using namespace tavrin;

namespace {

const char *kOneRow = "select * from bench_rows where c0=5000";
const char *kManyRows = "select * from bench_rows";
sqlite3 *g_db = nullptr;
std::string g_path;

bool setUpSession(QString *error)
{
    auto &env = tavrin::test::CloudEnvironment::instance();
    if (!env.ensureStarted(error))
        return false;
    const QString name = QStringLiteral("bench_callpath");
    if (!env.host().copyDataSet(tavrin::test::CloudEnvironment::baseDataSet(), name, true, error))
        return false;
    new TfrmData;
    const auto p = env.ports();
    gSqlDialect = 1;
    gDBName = name;
    if (!DATASRV_UserLogin(QStringLiteral("127.0.0.1"), QString::number(p.data), 1, name,
                           tavrin::test::CloudTest::superUser(), tavrin::test::CloudTest::passwordHex(),
                           QStringLiteral("BENCH"), QStringLiteral("127.0.0.1"), false)
        || !gUserLoginSuccess) {
        *error = QStringLiteral("data-set login failed");
        return false;
    }
    // 10,000 rows of 20 columns: integers, texts and reals.
    QString cols = QStringLiteral("n as c0");
    for (int i = 1; i < 20; ++i) {
        switch (i % 3) {
        case 0: cols += QStringLiteral(", n*%1 as c%1").arg(i); break;
        case 1: cols += QStringLiteral(", '名称' || n || '-%1' as c%1").arg(i); break;
        default: cols += QStringLiteral(", n*1.25+%1 as c%1").arg(i); break;
        }
    }
    QString hint;
    if (!DATASRV_ExecSQL(QStringLiteral("create table bench_rows as with recursive s(n) as (select 1 union all "
                                        "select n+1 from s where n<10000) select %1 from s")
                             .arg(cols),
                         hint)) {
        *error = QStringLiteral("bench table not created: ") + hint;
        return false;
    }
    g_path = env.host().dataSetPath(name).toStdString();
    return true;
}

// Runs the select on SQLite and copies every value out, as a client would read them.
int directSelect(const char *sql)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(g_db, sql, -1, &st, nullptr);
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

void clientPath(benchmark::State &state, const char *sql, int expected)
{
    for (auto _ : state) {
        DataSet *ds = nullptr;
        if (!DATASRV_OpenDataSet(QString::fromLatin1(sql), ds) || ds->recordCount() != expected) {
            state.SkipWithError("client select failed");
            return;
        }
        benchmark::DoNotOptimize(ds);
    }
}

void direct(benchmark::State &state, const char *sql, int expected)
{
    // The direct run keeps one connection open for its loop, as an in-process reader would.
    if (sqlite3_open_v2(g_path.c_str(), &g_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("data set file not opened");
        return;
    }
    for (auto _ : state) {
        if (directSelect(sql) != expected) {
            state.SkipWithError("direct select failed");
            break;
        }
    }
    sqlite3_close(g_db);
    g_db = nullptr;
}

// Where the client path's time goes: the client's own share (JSON parse and dataset fill) of the
// 10,000-row reply, without HTTP and without the server.
void BM_10kRows20Cols_ClientDecodeOnly(benchmark::State &state)
{
    QByteArray body;
    try {
        const auto p = tavrin::test::CloudEnvironment::instance().ports();
        const RpcReply r = rpcCallAt(QStringLiteral("127.0.0.1"), p.data, 5000, 60000,
                                     QStringLiteral("TQZ_DATA_SRV_Methods"), QStringLiteral("DATASRV_GET_DATASET_SIMPLE"),
                                     QJsonArray{gSqlDialect, gDBName, QString::fromLatin1(kManyRows)},
                                     {{QByteArrayLiteral("X-Session"), gDataSessionToken.get().toUtf8()}});
        body = QJsonDocument(r.body).toJson(QJsonDocument::Compact);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["reply_MB"] = double(body.size()) / 1e6;
    for (auto _ : state) {
        DataSet ds;
        fillDataSetFromJson(QJsonDocument::fromJson(body).object().value(QStringLiteral("result")), ds);
        benchmark::DoNotOptimize(ds);
    }
}

void BM_OneRow_ClientPath(benchmark::State &s) { clientPath(s, kOneRow, 1); }
void BM_OneRow_DirectSqlite(benchmark::State &s) { direct(s, kOneRow, 1); }
void BM_10kRows20Cols_ClientPath(benchmark::State &s) { clientPath(s, kManyRows, 10000); }
void BM_10kRows20Cols_DirectSqlite(benchmark::State &s) { direct(s, kManyRows, 10000); }

BENCHMARK(BM_OneRow_ClientPath)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneRow_DirectSqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_10kRows20Cols_ClientPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_10kRows20Cols_DirectSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_10kRows20Cols_ClientDecodeOnly)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every run so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.iterations > 0 && !r.error_occurred)
                times[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QString error;
    if (!setUpSession(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-22s %14s %14s %8s\n", "select", "client path", "direct SQLite", "ratio");
    for (const auto &[label, client, directName] :
         {std::tuple<const char *, const char *, const char *>{"one row", "BM_OneRow_ClientPath", "BM_OneRow_DirectSqlite"},
          {"10,000 rows x 20 cols", "BM_10kRows20Cols_ClientPath", "BM_10kRows20Cols_DirectSqlite"}}) {
        const auto c = reporter.times.find(client);
        const auto d = reporter.times.find(directName);
        if (c == reporter.times.end() || d == reporter.times.end())
            continue;
        std::printf("%-22s %11.3f ms %11.3f ms %7.1fx\n", label, c->second * 1e3, d->second * 1e3, c->second / d->second);
    }
    tavrin::test::CloudEnvironment::instance().TearDown();
    return 0;
}
