// Fuzzing of the spreadsheet reader: mutated .xlsx and .xls files (and a few CSV files) are read
// as an import reads them, each in a child process of its own, whose time and peak memory are
// measured. Build it with -fsanitize=address,undefined to have the sanitizers judge every read.
//
//   fuzz_spreadsheet --files 10000 [--seed 1] [--keep DIR] [--timeout-ms 5000] [--samples DIR]
//   fuzz_spreadsheet --hostile      each crafted hostile file once: outcome, time, peak memory
//   fuzz_spreadsheet FILE...        the given files
//
// Seeds: the hostile files of tests/support/CraftedWorkbooks.h and the sample workbooks of
// tests/data/import. Mutations: bits flipped, bytes set to edge values, pieces cut, doubled or
// removed, the file truncated; for zip files also inside a part's unpacked XML, re-packed with its
// right checksum, so that the XML reader sees the damage rather than the zip layer. A child that
// ends by a signal or with a sanitizer's exit code is a report; one over the time limit is killed
// and counted as a hang. Files that gave a report or a hang are copied to --keep.
#include "platform/SpreadsheetReader.h"
#include "support/CraftedWorkbooks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <map>
#include <minizip/unzip.h>
#include <random>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

struct Seed {
    QString name;   // its extension tells the kind
    QByteArray bytes;
    QList<ZipEntry> parts;   // the unpacked parts of a zip seed
};

// The entries of a zip file, unpacked (none when it is not a sound zip or a part is larger than a
// seed should be: the bombs are mutated as they are).
QList<ZipEntry> unzipped(const QString &path)
{
    QList<ZipEntry> out;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return out;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[1024];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.uncompressed_size > 8 * 1024 * 1024 || unzOpenCurrentFile(zip) != UNZ_OK) {
            out.clear();
            break;
        }
        ZipEntry e;
        e.name = QString::fromUtf8(name);
        char buf[65536];
        for (int n; (n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0;)
            e.data.append(buf, n);
        unzCloseCurrentFile(zip);
        out << e;
    }
    unzClose(zip);
    return out;
}

class Mutator {
public:
    explicit Mutator(quint32 seed) : m_rng(seed) {}

    int below(int n) { return n <= 0 ? 0 : int(m_rng() % quint32(n)); }

    void mutate(QByteArray &b)
    {
        const int rounds = 1 + below(4);
        for (int i = 0; i < rounds; ++i)
            once(b);
    }

private:
    void once(QByteArray &b)
    {
        if (b.isEmpty()) {
            b.append(char(below(256)));
            return;
        }
        const int at = below(int(b.size()));
        switch (below(8)) {
        case 0:   // one bit
            b[at] = char(b.at(at) ^ (1 << below(8)));
            break;
        case 1: {   // an edge value over one, two or four bytes
            static const quint32 edges[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE};
            const quint32 v = edges[below(int(std::size(edges)))];
            const int width = 1 << below(3);
            for (int k = 0; k < width && at + k < b.size(); ++k)
                b[at + k] = char((v >> (8 * k)) & 0xFF);
            break;
        }
        case 2:   // a random byte
            b[at] = char(below(256));
            break;
        case 3:   // cut from here
            b.truncate(at + below(int(b.size()) - at));
            break;
        case 4:   // remove a piece
            b.remove(at, 1 + below(qMin(64, int(b.size()) - at)));
            break;
        case 5: {   // double a piece
            const QByteArray piece = b.mid(at, 1 + below(64));
            b.insert(at, piece);
            break;
        }
        case 6: {   // copy a piece from elsewhere over this place
            const int from = below(int(b.size()));
            const QByteArray piece = b.mid(from, 1 + below(32));
            b.replace(at, piece.size(), piece);
            break;
        }
        default:   // insert a few random bytes
            for (int k = below(8); k >= 0; --k)
                b.insert(at, char(below(256)));
            break;
        }
    }

    std::mt19937 m_rng;
};

struct Outcome {
    bool report = false;   // ended by a signal or a sanitizer
    bool hang = false;
    int exitCode = 0;
    qint64 ms = 0;
    qint64 peakKb = 0;
    QString what;          // the reader's answer, for the tally
};

// The child's work: the sheet names, then every sheet as the import reads it (a grid of 21
// columns), or the CSV file. Exit code 0, whatever the reader answered; the answer goes to `pipe`.
[[noreturn]] void readInChild(const QString &path, int pipe)
{
    SheetReadOptions options;
    options.columns = 22;
    SheetError why;
    QString answer = QStringLiteral("read");
    if (path.endsWith(QLatin1String(".csv"))) {
        if (!ReadCsvCells(path, &why, options))
            answer = QString::number(int(why.kind));
    } else if (const auto names = ReadSheetNames(path, &why)) {
        for (const QString &name : *names)
            if (!ReadSheetCells(path, name, &why, options))
                answer = QString::number(int(why.kind));
    } else {
        answer = QString::number(int(why.kind));
    }
    const QByteArray a = answer.toUtf8();
    [[maybe_unused]] const auto written = write(pipe, a.constData(), size_t(a.size()));
    _exit(0);
}

Outcome readOne(const QString &path, int timeoutMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        readInChild(path, fds[1]);
    }
    close(fds[1]);
    Outcome out;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (t.elapsed() > timeoutMs && !out.hang) {
            out.hang = true;
            kill(pid, SIGKILL);
        }
        usleep(200);
    }
    out.ms = t.elapsed();
    out.peakKb = usage.ru_maxrss;
    char buf[64] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    out.what = n > 0 ? QString::fromUtf8(buf, int(n)) : QStringLiteral("-");
    if (!out.hang && (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))) {
        out.report = true;
        out.exitCode = WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
    }
    return out;
}

QString kindName(const QString &what)
{
    static const char *const names[] = {"none",    "missing",  "empty",    "not-workbook", "old-format",
                                        "encrypted", "damaged", "too-large", "no-sheet",     "cancelled"};
    bool ok = false;
    const int k = what.toInt(&ok);
    return ok && k >= 0 && k < int(std::size(names)) ? QString::fromLatin1(names[k]) : what;
}

QString sampleFolder()
{
    const QString src = qEnvironmentVariable("TAVRIN_SOURCE");
    return (src.isEmpty() ? QStringLiteral(TAVRIN_SOURCE_DIR) : src) + QStringLiteral("/tests/data/import");
}

} // namespace

int main(int argc, char **argv)
{
    int files = 1000, timeoutMs = 5000;
    quint32 seed = 1;
    QString keep, samples = sampleFolder();
    bool hostile = false;
    QStringList given;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const auto value = [&] { return i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString(); };
        if (a == QLatin1String("--files"))
            files = value().toInt();
        else if (a == QLatin1String("--seed"))
            seed = value().toUInt();
        else if (a == QLatin1String("--keep"))
            keep = value();
        else if (a == QLatin1String("--timeout-ms"))
            timeoutMs = value().toInt();
        else if (a == QLatin1String("--samples"))
            samples = value();
        else if (a == QLatin1String("--hostile"))
            hostile = true;
        else if (a.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "usage: fuzz_spreadsheet [--files N] [--seed S] [--keep DIR] [--timeout-ms MS] "
                                 "[--samples DIR] | --hostile | FILE...\n");
            return 2;
        } else
            given << a;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    if (hostile || !given.isEmpty()) {
        QStringList paths = given;
        if (hostile)
            for (const HostileFile &f : HostileWorkbooks()) {
                paths << dir.filePath(f.name);
                WriteBytes(paths.last(), f.bytes);
            }
        int bad = 0;
        std::printf("%-26s %9s %8s %9s  %s\n", "file", "size", "ms", "peak MB", "answer");
        for (const QString &p : std::as_const(paths)) {
            const Outcome o = readOne(p, timeoutMs);
            bad += o.report || o.hang;
            std::printf("%-26s %9lld %8lld %9.1f  %s%s\n", qPrintable(QFileInfo(p).fileName()), QFileInfo(p).size(), o.ms,
                        o.peakKb / 1024.0, qPrintable(kindName(o.what)),
                        o.hang ? " HANG" : o.report ? " REPORT" : "");
        }
        return bad ? 1 : 0;
    }

    QList<Seed> seeds;
    for (const HostileFile &f : HostileWorkbooks())
        if (f.bytes.size() < 1024 * 1024)
            seeds << Seed{f.name, f.bytes, {}};
    for (const QFileInfo &fi : QDir(samples).entryInfoList({"*.xls", "*.xlsx", "*.csv"}, QDir::Files)) {
        QFile f(fi.filePath());
        if (f.open(QIODevice::ReadOnly))
            seeds << Seed{fi.fileName(), f.readAll(), {}};
    }
    for (Seed &s : seeds)
        if (s.name.endsWith(QLatin1String(".xlsx"))) {
            const QString p = dir.filePath(QStringLiteral("seed.xlsx"));
            WriteBytes(p, s.bytes);
            s.parts = unzipped(p);
        }
    if (seeds.isEmpty())
        return 1;
    // The first reads of a process set up what Qt sets up once (locale, codecs); done here, the
    // children start warm, as the program reads its files.
    for (const Seed &s : std::as_const(seeds)) {
        const QString p = dir.filePath(QStringLiteral("warm.") + QFileInfo(s.name).suffix());
        WriteBytes(p, s.bytes);
        SheetError why;
        if (const auto names = ReadSheetNames(p, &why))
            for (const QString &name : *names)
                ReadSheetCells(p, name, &why);
        ReadCsvCells(p, &why);
    }
    if (!keep.isEmpty())
        QDir().mkpath(keep);

    Mutator m(seed);
    int reports = 0, hangs = 0;
    qint64 slowestMs = 0, peakKb = 0;
    QString slowest, peakFile;
    std::map<QString, int> answers;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < files; ++i) {
        const Seed &s = seeds.at(m.below(int(seeds.size())));
        QByteArray bytes;
        if (!s.parts.isEmpty() && m.below(2) == 0) {
            QList<ZipEntry> parts = s.parts;
            m.mutate(parts[m.below(int(parts.size()))].data);
            bytes = ZipPackage(parts);
        } else {
            bytes = s.bytes;
            m.mutate(bytes);
        }
        const QString path = dir.filePath(QStringLiteral("f%1.%2").arg(i).arg(QFileInfo(s.name).suffix()));
        WriteBytes(path, bytes);
        const Outcome o = readOne(path, timeoutMs);
        ++answers[kindName(o.what)];
        if (o.ms > slowestMs) {
            slowestMs = o.ms;
            slowest = s.name;
        }
        if (o.peakKb > peakKb) {
            peakKb = o.peakKb;
            peakFile = s.name;
        }
        if (o.report || o.hang) {
            o.report ? ++reports : ++hangs;
            std::fprintf(stderr, "%s: %s (from %s, exit %d)\n", qPrintable(path), o.hang ? "hang" : "report",
                         qPrintable(s.name), o.exitCode);
            if (!keep.isEmpty())
                QFile::copy(path, QDir(keep).filePath(QFileInfo(path).fileName()));
        }
        QFile::remove(path);
        if ((i + 1) % 1000 == 0)
            std::fprintf(stderr, "%d files, %d reports, %d hangs\n", i + 1, reports, hangs);
    }
    std::printf("files %d (seed %u, %zu seeds) in %.1f s\n", files, seed, size_t(seeds.size()), all.elapsed() / 1000.0);
    std::printf("reports %d, hangs over %d ms %d\n", reports, timeoutMs, hangs);
    std::printf("slowest file %lld ms (from %s), peak memory %.1f MB (from %s)\n", slowestMs, qPrintable(slowest),
                peakKb / 1024.0, qPrintable(peakFile));
    std::printf("answers:");
    for (const auto &[what, count] : answers)
        std::printf(" %s %d", qPrintable(what), count);
    std::printf("\n");
    return reports || hangs ? 1 : 0;
}
