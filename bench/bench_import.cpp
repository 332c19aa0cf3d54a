// The product import of a 5,000-row workbook, phase by phase: read the sheet into grid rows, run
// the checks (with their reads of existing codes, barcodes and products through the cloud), build
// the batch, and save it through the cloud in this process. Each run imports into a fresh copy
// of the data set. Prints each phase's time. Then the read alone of 30,000 rows from .xlsx and
// from .xls (goal: about a second each), and the product import window reading the .xlsx: from
// 导入 until its grid holds the rows, and the longest the window thread went without handling
// its events meanwhile (goal: a fraction of a second, so that the window keeps painting).
#include "support/CloudFixture.h"
#include "support/CraftedWorkbooks.h"
#include "support/ScriptedUi.h"

#include "common/uniGridSetting.h"
#include "common/uniPublic.h"
#include "common/ui/LongCall.h"
#include "masterdata/ImportRules.h"
#include "masterdata/uniExcelImport.h"
#include "masterdata/uniImportBase.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/XlsxWriter.h"
#include "server/SqlConnection.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavrin;

namespace {

constexpr int kRows = 5000;
constexpr int kRuns = 5;
constexpr int kReadRows = 30000;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The rows of a product sheet laid out as the import grid: row numbers, the settings' columns.
QList<QVariantList> productRows(const QList<TCols> &cols, int count)
{
    QList<QVariantList> rows;
    rows.reserve(count);
    for (int i = 1; i <= count; ++i) {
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
    return rows;
}

QStringList headersOf(const QList<TCols> &cols)
{
    QStringList headers{QStringLiteral("序号")};
    for (const TCols &c : cols)
        headers << c.fshowname;
    return headers;
}

// The product sheet as .xlsx, written by the program's own export.
bool writeSheet(const QString &path, const QList<TCols> &cols, int count, QString *error)
{
    return report::writeXlsx(path, headersOf(cols), productRows(cols, count), QStringLiteral("产品资料"), error);
}

// The same sheet as .xls (BIFF8: texts in the shared-string table, numbers as NUMBER records).
bool writeXlsSheet(const QString &path, const QList<TCols> &cols, int count)
{
    test::BiffSheet sheet{QStringLiteral("产品资料"), {}};
    const QStringList headers = headersOf(cols);
    for (int c = 0; c < headers.size(); ++c)
        sheet.cells << test::BiffCell{0, c, headers.at(c)};
    const QList<QVariantList> rows = productRows(cols, count);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            if (!rows.at(r).at(c).isNull())
                sheet.cells << test::BiffCell{r + 1, c, rows.at(r).at(c).typeId() == QMetaType::QString
                                                             ? rows.at(r).at(c)
                                                             : QVariant(rows.at(r).at(c).toDouble())};
    return test::WriteBytes(path, test::CompoundFile(test::BiffStream(8, {sheet}).bytes));
}

// The product import window reading the file through 导入, runs times: the time until its grid
// holds the rows, and the longest stretch without the window thread handling its events (medians).
void benchWindowRead(const QString &path, int runs, const char *label)
{
    test::ScriptedUi ui;
    ui::ScopedModalDriver chooser([&](QDialog *d) {
        auto *c = qobject_cast<TfrmExcelImport *>(d);
        if (!c)
            return 0;
        c->edfile->setText(path);
        c->edfileExit();
        c->bOKClick();
        return c->result();
    });
    std::vector<double> totals, stalls;
    for (int run = 0; run < runs; ++run) {
        TfrmImportProduct w;
        w.PrepareForClass(1, QStringLiteral("全部商品"));
        w.show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        w.spnewbillClick();
        qint64 last = t.nsecsElapsed(), stall = last;
        while (w.longCall()->running() && t.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            stall = qMax(stall, t.nsecsElapsed() - last);
            last = t.nsecsElapsed();
        }
        totals.push_back(t.nsecsElapsed() / 1e6);
        stalls.push_back(stall / 1e6);
        if (w.AGRID->rowCount() != kReadRows || ui.count() > 0) {
            std::fprintf(stderr, "window read %d rows: %s\n", w.AGRID->rowCount(), qPrintable(ui.texts().join('/')));
            return;
        }
    }
    std::printf("  window, %-11s 导入 to a filled grid %8.1f ms, longest stall of its thread %6.1f ms\n", label,
                median(totals), median(stalls));
}

// The read of 30,000 rows into grid rows, as the import window's worker does it; then the window.
void benchRead(const QList<TCols> &cols, const QString &xlsx, const QString &xls)
{
    std::printf("\nread of %d rows x %d columns into grid rows, median of %d runs:\n", kReadRows, int(cols.size()) + 1,
                kRuns);
    for (const QString &path : {xlsx, xls}) {
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            SheetError why;
            const auto rows = LoadImportRows({path, QStringLiteral("产品资料"), true}, int(cols.size()), &why);
            times.push_back(t.nsecsElapsed() / 1e6);
            if (!rows || rows->size() != kReadRows) {
                std::fprintf(stderr, "read failed: %s\n", SheetErrorText(path, why).toUtf8().constData());
                return;
            }
        }
        std::printf("  %-5s (%6.1f MB)                   %8.1f ms\n", qPrintable(QFileInfo(path).suffix()),
                    QFileInfo(path).size() / 1e6, median(times));
    }
    benchWindowRead(xlsx, kRuns, "then:");
}

struct Phases {
    double read = 0, check = 0, build = 0, save = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString error;
    auto &env = tavrin::test::CloudEnvironment::instance();
    new TfrmData;
    if (!env.ensureStarted(&error) || !env.loginToFreshCopy(QStringLiteral("bench_import_0"), &error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    const auto cols = LoadGridCols(importsql::ImportTableName(importsql::ImportKind::Products));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("products.xlsx"));
    if (!cols || !writeSheet(path, *cols, kRows, &error)) {
        std::fprintf(stderr, "sheet not written: %s\n", error.toUtf8().constData());
        return 1;
    }

    // The 30,000-row sheets; the window's first read comes first: the process allocates afresh, as
    // a user's first import does (later reads reuse the memory earlier ones freed).
    const QString readXlsx = dir.filePath(QStringLiteral("read.xlsx"));
    const QString readXls = dir.filePath(QStringLiteral("read.xls"));
    if (!writeSheet(readXlsx, *cols, kReadRows, &error) || !writeXlsSheet(readXls, *cols, kReadRows)) {
        std::fprintf(stderr, "sheets not written: %s\n", error.toUtf8().constData());
        return 1;
    }
    benchWindowRead(readXlsx, 1, "first read:");

    std::vector<Phases> runs;
    for (int run = 1; run <= kRuns; ++run) {
        if (!env.loginToFreshCopy(QStringLiteral("bench_import_%1").arg(run), &error)) {
            std::fprintf(stderr, "set-up failed: %s\n", error.toUtf8().constData());
            return 1;
        }
        Phases p;
        QElapsedTimer t;
        t.start();
        SheetError why;
        const auto rows = LoadImportRows({path, QStringLiteral("产品资料"), true}, int(cols->size()), &why);
        p.read = t.nsecsElapsed() / 1e6;
        if (!rows || rows->size() != kRows) {
            std::fprintf(stderr, "read failed: %s\n", SheetErrorText(path, why).toUtf8().constData());
            return 1;
        }
        ImportTable table{*cols, *rows};

        LongCallScope longCall;
        t.restart();
        ImportExistingValues existing;
        const ImportOutcome checked = CheckImportRows(importsql::ImportKind::Products, table, existing);
        p.check = t.nsecsElapsed() / 1e6;
        if (checked.result != ImportOutcome::Result::Imported) {
            std::fprintf(stderr, "checks refused: %s\n", checked.message.toUtf8().constData());
            return 1;
        }

        t.restart();
        const auto id = GetMaxPlusOne(QStringLiteral("cqproduct"), QStringLiteral("FModelID"), QString());
        const auto index = GetMaxPlusOne(QStringLiteral("cqproduct"), QStringLiteral("FIndex"), QStringLiteral(" where FClassID=1"));
        const auto batch = BuildImportBatch(importsql::ImportKind::Products, table,
                                            importsql::ImportRowHead{id.value_or(QStringLiteral("1")).toLongLong(), 1,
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
    benchRead(*cols, readXlsx, readXls);
    env.TearDown();
    return 0;
}
