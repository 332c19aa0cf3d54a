// The product import of a 5,000-row workbook, phase by phase: read the sheet into grid rows, run
// the checks (with their reads of existing codes, barcodes and products through the cloud), build
// the batch, and save it through the cloud in this process. Each run imports into a fresh copy
// of the data set. Prints each phase's time.
#include "support/CloudFixture.h"

#include "common/uniGridSetting.h"
#include "common/uniPublic.h"
#include "masterdata/ImportRules.h"
#include "reportengine/XlsxWriter.h"
#include "server/SqlConnection.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavrin;

namespace {

constexpr int kRows = 5000;
constexpr int kRuns = 5;

// A product sheet laid out as the import grid: header row, row numbers, the settings' columns.
bool writeSheet(const QString &path, const QList<TCols> &cols, QString *error)
{
    QStringList headers{QStringLiteral("序号")};
    for (const TCols &c : cols)
        headers << c.fshowname;
    QList<QVariantList> rows;
    rows.reserve(kRows);
    for (int i = 1; i <= kRows; ++i) {
        QVariantList r{i};
        for (const TCols &c : cols) {
            const QString f = c.ffieldname.toUpper();
            if (f == QLatin1String("FBIANMA"))
                r << QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0'));
            else if (f == QLatin1String("FTIAOMA"))
                r << 6900000000000.0 + i;   // a number cell, as spreadsheet programs keep barcodes
            else if (f == QLatin1String("FNAME"))
                r << QStringLiteral("测试商品%1").arg(i);
            else if (f == QLatin1String("FXINGHAO"))
                r << QStringLiteral("规格%1").arg(i % 7);
            else if (f == QLatin1String("FUNIT"))
                r << QStringLiteral("个");
            else if (f == QLatin1String("FMAXSTOCK"))
                r << QVariant();   // empty: stored as 0
            else
                r << 1.25 + i % 100;
        }
        rows << r;
    }
    return report::writeXlsx(path, headers, rows, QStringLiteral("产品资料"), error);
}

struct Phases {
    double read = 0, check = 0, build = 0, save = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    auto &env = tavrin::test::CloudEnvironment::instance();
    new TfrmData;
    if (!env.ensureStarted(&error) || !env.loginToFreshCopy(QStringLiteral("bench_import_0"), &error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    const auto cols = LoadGridCols(ImportTableName(ImportKind::Products));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("products.xlsx"));
    if (!cols || !writeSheet(path, *cols, &error)) {
        std::fprintf(stderr, "sheet not written: %s\n", error.toUtf8().constData());
        return 1;
    }

    std::vector<Phases> runs;
    for (int run = 1; run <= kRuns; ++run) {
        if (!env.loginToFreshCopy(QStringLiteral("bench_import_%1").arg(run), &error)) {
            std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
            return 1;
        }
        Phases p;
        QElapsedTimer t;
        t.start();
        const auto rows = LoadImportRows({path, QStringLiteral("产品资料"), true}, int(cols->size()), &error);
        p.read = t.nsecsElapsed() / 1e6;
        if (!rows || rows->size() != kRows) {
            std::fprintf(stderr, "read failed: %s\n", error.toUtf8().constData());
            return 1;
        }
        ImportTable table{*cols, *rows};

        LongCallScope longCall;
        t.restart();
        ImportExistingValues existing;
        const ImportOutcome checked = CheckImportRows(ImportKind::Products, table, existing);
        p.check = t.nsecsElapsed() / 1e6;
        if (checked.result != ImportOutcome::Result::Imported) {
            std::fprintf(stderr, "checks refused: %s\n", checked.message.toUtf8().constData());
            return 1;
        }

        t.restart();
        const auto id = GetMaxPlusOne(QStringLiteral("cqproduct"), QStringLiteral("FModelID"), QString());
        const auto index = GetMaxPlusOne(QStringLiteral("cqproduct"), QStringLiteral("FIndex"), QStringLiteral(" where FClassID=1"));
        const auto batch = BuildImportBatch(ImportKind::Products, table,
                                            ImportRowHead{id.value_or(QStringLiteral("1")).toLongLong(), 1,
                                                          index.value_or(QStringLiteral("1")).toLongLong(),
                                                          QStringLiteral("1.")});
        p.build = t.nsecsElapsed() / 1e6;
        if (!batch) {
            std::fprintf(stderr, "batch not built\n");
            return 1;
        }

        t.restart();
        QString hint;
        const bool saved = DATASRV_ExecBatch(*batch, hint);
        p.save = t.nsecsElapsed() / 1e6;
        QString count;
        if (!saved || !DATASRV_GetValue(QStringLiteral("select count(*) from cqproduct"), count) ||
            count != QString::number(kRows)) {
            std::fprintf(stderr, "save failed: %s\n", hint.toUtf8().constData());
            return 1;
        }
        if (run == 1)
            std::printf("batch: %.1f MB for %d rows\n", batch->toUtf8().size() / 1e6, kRows);
        std::printf("run %d: read %8.1f ms  check %8.1f ms  build %8.1f ms  save %8.1f ms\n", run, p.read, p.check,
                    p.build, p.save);
        runs.push_back(p);
    }
    const auto phase = [&](double Phases::*m) {
        std::vector<double> v;
        for (const Phases &p : runs)
            v.push_back(p.*m);
        return median(v);
    };
    std::printf("\n%d product rows, median of %d runs:\n", kRows, kRuns);
    std::printf("  read (workbook -> grid rows)          %8.1f ms\n", phase(&Phases::read));
    std::printf("  check (with the reads of the cloud)   %8.1f ms\n", phase(&Phases::check));
    std::printf("  build (ids, index, %d inserts)      %8.1f ms\n", kRows, phase(&Phases::build));
    std::printf("  save (one batch through the cloud)    %8.1f ms\n", phase(&Phases::save));
    env.TearDown();
    return 0;
}
