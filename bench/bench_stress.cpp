// tavrin-cloud under attack and load, outside the tests. Starts the tavrin-cloud program (beside
// this one, or --cloud PATH) as a child process in a temporary folder with two shops, then runs:
//
//   slow16, slow200  N connections to each of the data and control ports, each sending one byte a
//                    second (no login), while 20 clients work; goal: no normal call over 1 s, none failed
//   endless          16 endless selects from one shop while another shop works; goal: the other
//                    shop unaffected
//   large            16 concurrent large results (about 190 MB of JSON each, result-mb 256) while
//                    another shop works; goal: the server's peak memory under 1 GB, the results
//                    served in turn, the other shop unaffected
//   manyresults      16 reads of one shop, each 99 one-row results and then a select that runs
//                    until the time limit, while another shop works; goal: the other shop unaffected
//   declared         16 connections without a login and 8 of a shop, each sending a head that
//                    declares 64 MiB and nothing more, opened again when closed, while another shop
//                    works; goal: the other shop unaffected
//   idle             8,400 silent connections from 70 addresses (120 each), opened again when
//                    closed, while another shop works; goal: the other shop unaffected
//   load200          200 concurrent normal clients for 60 s; goal: no failed call
//   sessions         what per-session work tables cost: 200 sessions of one shop each fill a work
//                    table (100 rows); server memory before and after, time of a session's
//                    first and later work-table calls
//   backup           8 endless selects of one shop and 8 of its backup while another shop works;
//                    goal: the other shop unaffected (the backup shares the shop's workers)
//   sort             8 sorts of 200 rows of 10 MB at a time, again and again, while another shop
//                    works; goal: peak memory under 1.5 GB, the other shop unaffected
//   sessioncap       1,500 logins of one user, each touching a work table, then another shop logs
//                    in and works; goal: descriptors bounded, the other shop unaffected
//   lockout          wrong passwords for another shop's user from 70 addresses while that shop
//                    logs in again and again from its own address; goal: none of its logins refused
//   newcomputer      wrong passwords for another shop's user and cloud account from 70 addresses
//                    while that shop's owner logs in from computers it never used; goal: none of
//                    those logins refused, each within a few seconds (account-delay-ms), guesses slow
//   signups          100 sign-ups from one address (the most an hour allows pass), then three shops
//                    signed up from three addresses run 8 endless selects each while another shop
//                    works; goal: the other shop unaffected (every call within 5 s)
//   tempobjects      one shop makes TEMP tables, views and triggers ("temp." and TEMP) in reads
//                    and batches, again and again, while another shop works; goal: all refused,
//                    none left for another login, the other shop unaffected
//   tempdisk         8 sorts of 400 MB at a time of one shop, with the free disk of the data
//                    folder set 400 MB above disk-reserve-mb, while another shop writes, sorts and
//                    logs in; goal: the sorts stopped at temp-mb or the reserve, the temporary
//                    disk within them, the other shop unaffected
//   shops24-select, shops24-write, shops24-short, shops100-select, shops100-write, shops100-short
//                    24 (100) busy shops, the demo shop and the others signed up from 15 addresses,
//                    each running one endless select, one endless write, or 3 threads of 0.4 s
//                    calls, while shop B (127.0.0.2) and a shop C signed up just before from
//                    127.0.0.3 log in and read; goal: every login and read of B and C within 5 s,
//                    RSS within memory-mb, descriptors bounded
//   ceiling          as shops40-select with worker-ceiling 32: more busy shops than the ceiling;
//                    goal: B's and C's calls within 1 s at p99, none over 5 s (the longest-running
//                    calls of the shops holding most are stopped with a reason)
//   secondcall       100 busy shops, each 3 threads of 0.07 s calls, while B's second computer runs
//                    a 0.23 s report again and again; goal: as ceiling, B's reports included
//   slowreaders      180 connections of one shop (two addresses) ask for 8 MB results and read
//                    nothing of them, opened again when closed, while another shop reads a 20 MB
//                    result again and again; goal: each of those within 3 s
//   resultturn       two shops read slowly produced 25 MB results again and again while another
//                    shop reads a 20 MB result; goal: its results within 1 s more than alone,
//                    none over 5 s (large results are produced side by side, the room going by
//                    shop in turn)
//   bodies           48 echoes of 18 MiB with one shop's session at a time, again and again (sent
//                    again at once when refused), while another shop works and sends echoes of
//                    200 KB; goal: its calls within 1 s, none of its echoes refused
//   slowbodies-many  100 shops (each its own address) send writes of 20 MB and 1,500 addresses echoes of
//                    0.95 MB without a session, each at 1 KB a second, opened again when ended, while
//                    shop B writes rows of 600 KB and 100 KB one after another and B and a new shop C
//                    read and write; goal: none of B's writes refused, B's writes and B's and C's calls
//                    within 1 s at p99
//   open-slowbodies  1,500 addresses without a session each send an echo of 0.95 MB at 18 KB a second
//                    (27 MB a second in all), opened again when ended, while B writes rows of 600 KB and
//                    100 KB, reads on a kept connection, and B and C read and write; goal: none of B's
//                    and C's calls failed, p99 within 1 s
//   open-packed      300 addresses without a session send echoes packed with gzip (some KB) that unpack
//                    to 1 MiB, one after another, while B and C read and write; goal: as open-slowbodies
//   memory           16 reads of 15 MiB of SQL text, four echoes of 64 MiB with a session and 8 asks
//                    for a WeChat token whose API answers 300 MB, at once, while another shop
//                    works; goal: peak memory within memory-mb, the other shop unaffected
//   diskfill         one shop fills a small disk (disk-mb 400, disk-reserve-mb 32; a server without
//                    disk-mb gets disk-reserve-mb 300 MB under the free space): 4 threads inserting
//                    10 MB rows and one making backups, at most 600 MB written, while another shop
//                    inserts 100 rows, reads and logs in every half second; goal: the filling shop
//                    stopped with the reason near the reserve, the disk's last free space kept,
//                    every call of the other shop within 5 s
//   smallwrites      one shop fills a small disk (disk-mb 400, disk-reserve-mb 64) with rows of
//                    512 KB from 4 threads (at most 600 MB), while shop B inserts one row, reads and
//                    logs in every half second and a shop C signs up and does the same; then the
//                    filling shop deletes its rows and compacts; goal: the filler stopped first,
//                    every call of B and C within 1 s at p99 and 5 s at most, the compaction
//                    giving the disk back, RSS within memory-mb
//   smallwrites-many 20 shops, each signed up from a /16 of its own, one after another fill a small disk
//                    (disk-mb 700, disk-reserve-mb 512) with rows of 512 KB from 4 threads until
//                    refused, the server restarted between rounds (after which the filler tries three
//                    rows more); then shop B and a new shop C insert rows, sign up, log in, delete and
//                    compact; goal: all of those done, no filler taking a share again after a restart,
//                    the disk never under half the reserve
//   walquota         one shop (shop-mb 100) holds 60 MB and keeps a read open (two overlapping
//                    selects over its rows, sql-seconds 15) while it inserts and deletes rows of
//                    1 MB again and again, B and C working as above; goal: its log within its
//                    quota, emptied once the reads are over, B and C as above
//   idlesessions     30 shops each keep 30 idle work sessions (sql-memory-mb 48), made again and
//                    again, while shop B reads and writes and a new shop C signs up, then reads and
//                    writes; goal: none of B's and C's calls failed, p99 within 1 s, none over 5 s
//   heavysteps       30 shops each run 2 calls of string functions over megabytes (replace,
//                    printf('%.*c'), group_concat over long texts) again and again, while B reads and
//                    writes and a new shop C signs up, then reads and writes; goal: none of B's and C's
//                    calls failed, p99 within 1 s; the heavy calls refused only with a Chinese reason
//   signupflood      sign-ups from a fresh /24 each (8 /16s) under the default limits while B reads
//                    and writes, and C signs up from a quiet range; goal: the flood within the hour's
//                    bound, C signed up, B's and C's calls as above
//   tinyshops-many   8 shops fill a disk of 1,200 MB (reserve 512 MB) to their floors, then 70 shops each
//                    write two rows of 0.95 MB (each still "holding nothing") and keep replacing them,
//                    while B inserts and deletes a row, a full shop deletes a row and a new shop signs
//                    up; goal: none of those refused; the lowest free space printed
//   heavy-near-bound 30 shops each run a call just under the block bound of one call's SQL again and
//                    again while B reads and writes and C signs up; goal: each heavy call served in turn
//                    or told the server is busy (never that it needs more than the server allows), B
//                    and C as in heavysteps
//   signups-disk     shops sign up until refused on a disk of 136 MB (reserve 128 MB); then B, holding
//                    about 50 KB, writes a row, the last new shop C its first, B deletes and compacts, and
//                    B and C read and write; goal: none of those refused, the disk above the hard floor
//   tiny-writers     200 shops write rows of 4 KB on the same disk as fast as they may, going on after
//                    each refusal; once each was refused, B (holding 50 KB) writes 12 rows and C (signed
//                    up before them, holding nothing) its first table and 12 rows; goal: all of those
//                    written, then B and C as in signups-disk, with the same goal
//   slowbodies-burst 60 shops' writes of 20 MB and 300 addresses' echoes of 0.95 MB each send 600 KB
//                    and stop (again as the server ends them), B writing 600 KB and 100 KB rows, B and
//                    C reading and writing; goal: none of B's writes refused, its 600 KB within 1 s
//                    at p99 (5 s at most), B's and C's calls as in heavysteps
//   heavy-one-shop   shop X keeps 4 long heavy calls going, shop Y runs one heavy call at a time, B
//                    and C read and write; goal: Y's heavy calls never told busy, B and C as above
//   heavy-turns-shops one shop keeps three long heavy calls going (each row re-making a 5 MB value), then
//                    two shops keep one each, while a third shop runs one heavy call at a time; goal:
//                    each of its heavy calls served, never told busy
//   crash            8 clients of one shop insert rows one at a time while the server is killed
//                    (SIGKILL) 20 times at random moments and started again on its data folder;
//                    goal: every insert the server acknowledged is stored once
//
// Each scenario runs on a fresh server. Attackers connect from 127.0.0.2 (another peer), normal
// clients from 127.0.1.x (ten to an address), so that per-peer limits act as they would between
// machines. Prints, per scenario: calls, failures, latency percentiles and the server's peak memory.
//
//   bench_stress [--cloud PATH] [--seconds N] [--mem-limit-gb N] [scenario...]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "TempDisk.h"
#include "server/ContentCoding.h"
#include "server/Des.h"

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdarg>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kData[] = "TQZ_DATA_SRV_Methods";
const char kCtrl[] = "TQZ_CTRL_SRV_Methods";

struct Reply {
    int status = 0;           // 0: no reply (connect failed, reset, time-out)
    QJsonObject body;
    double seconds = 0;
    QString error;
};

// rcvbuf > 0: the receive buffer (and so the window) of a client that reads slowly or never.
int connectFrom(const char *source, int port, int timeoutMs, int rcvbuf = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (rcvbuf > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, source, &src.sin_addr);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&src), sizeof src) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&dst), sizeof dst) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    if (::poll(&p, 1, timeoutMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The request of a call as the desktop client sends it.
QByteArray callRequest(const char *cls, const char *method, const QJsonArray &params, const QString &session = QString())
{
    const QByteArray body = QJsonDocument(QJsonObject{{"params", params}}).toJson(QJsonDocument::Compact);
    QByteArray req = QByteArray("POST /rpc/") + cls + "/" + method + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        + "Connection: close\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n";
    if (!session.isEmpty())
        req += "X-Session: " + session.toLatin1() + "\r\n";
    return req + "\r\n" + body;
}

// Sends the request over a connection of its own (connect 5 s, read readTimeoutMs) and reads the
// reply; with keepBody false, only its status (the rest read and dropped).
Reply sendRequest(const char *source, int port, const QByteArray &req, int readTimeoutMs = 60000, bool keepBody = true)
{
    Reply r;
    const auto start = Clock::now();
    auto done = [&](const QString &error) {
        r.error = error;
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return r;
    };
    const int fd = connectFrom(source, port, 5000);
    if (fd < 0)
        return done(QStringLiteral("connect failed"));
    const auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs);
    qsizetype sent = 0;
    while (sent < req.size()) {
        const ssize_t n = ::send(fd, req.constData() + sent, size_t(req.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) >= 0 && Clock::now() < deadline)
                continue;
        }
        ::close(fd);
        return done(QStringLiteral("send failed"));
    }
    QByteArray in;
    char buf[65536];
    for (;;) {
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) {
            ::close(fd);
            return done(QStringLiteral("read time-out"));
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            if (keepBody || in.size() < 64)
                in.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EAGAIN)
            continue;
        ::close(fd);
        if (n < 0)
            return done(QStringLiteral("connection reset"));
        break;
    }
    const int headEnd = int(in.indexOf("\r\n\r\n"));
    if (headEnd < 0 || !in.startsWith("HTTP/1.1 "))
        return done(QStringLiteral("no reply"));
    r.status = in.mid(9, 3).toInt();
    if (keepBody)
        r.body = QJsonDocument::fromJson(in.mid(headEnd + 4)).object();
    return done(r.status == 200 ? QString() : r.body.value("error").toString());
}

// One call over a connection of its own, as the desktop client makes it (connect 5 s, read 60 s).
Reply call(const char *source, int port, const char *cls, const char *method, const QJsonArray &params,
           const QString &session = QString(), int readTimeoutMs = 60000)
{
    return sendRequest(source, port, callRequest(cls, method, params, session), readTimeoutMs);
}

struct Stats {
    std::mutex lock;
    std::vector<double> seconds;
    int failed = 0;
    QStringList firstErrors;
    void add(const Reply &r, bool ok)
    {
        std::lock_guard<std::mutex> g(lock);
        seconds.push_back(r.seconds);
        if (!ok) {
            ++failed;
            if (firstErrors.size() < 3)
                firstErrors << QStringLiteral("%1 %2").arg(r.status).arg(r.error.left(120));
        }
    }
    void print(const char *label)
    {
        std::lock_guard<std::mutex> g(lock);
        std::sort(seconds.begin(), seconds.end());
        auto pct = [&](double p) {
            return seconds.empty() ? 0.0 : seconds[std::min(seconds.size() - 1, size_t(p * double(seconds.size())))] * 1e3;
        };
        const long over1s = long(std::count_if(seconds.begin(), seconds.end(), [](double s) { return s > 1.0; }));
        std::printf("  %-28s calls %7zu  failed %6d  over 1 s %6ld  p50 %8.1f ms  p99 %8.1f ms  max %8.1f ms\n", label,
                    seconds.size(), failed, over1s, pct(0.5), pct(0.99), seconds.empty() ? 0.0 : seconds.back() * 1e3);
        for (const QString &e : firstErrors)
            std::printf("      e.g. %s\n", e.toUtf8().constData());
    }
    long over(double limit)
    {
        std::lock_guard<std::mutex> g(lock);
        return long(std::count_if(seconds.begin(), seconds.end(), [&](double s) { return s > limit; }));
    }
    // None failed, p99 within p99Seconds and none over maxSeconds (an empty record meets nothing).
    bool meets(double p99Seconds, double maxSeconds)
    {
        std::lock_guard<std::mutex> g(lock);
        if (seconds.empty() || failed > 0)
            return false;
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(0.99 * double(sorted.size())))] <= p99Seconds
            && sorted.back() <= maxSeconds;
    }
};

// Goals missed in this run: each scenario's goal line says whether it was met, and the program exits
// 1 when any was missed (or a scenario could not run).
std::atomic<int> g_goalsMissed{0};

// Prints a goal line ("goal: <text>") with whether it was met.
[[gnu::format(printf, 2, 3)]] void goal(bool met, const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::printf("  goal: %s: %s\n", text, met ? "met" : "MISSED");
    if (!met)
        ++g_goalsMissed;
}

// A scenario that could not run says why; it counts as a missed goal.
void notRun(const char *why)
{
    std::printf("  %s\n", why);
    ++g_goalsMissed;
}

QString hexOf(const QString &plain) { return tavrin::DesEncryptToHex(plain, tavrin::DefaultDesKey()); }

long kbOf(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

class Server {
public:
    Server(const QString &program, int memLimitGb, QStringList extra = {})
        : m_program(program), m_memLimitGb(memLimitGb), m_extra(std::move(extra)) {}
    ~Server() { stop(); }

    // Starts the server; again after crash(), on the same data folder.
    bool start()
    {
        if (!m_dir)
            m_dir = std::make_unique<QTemporaryDir>();
        const rlim_t limit = rlim_t(m_memLimitGb) << 30;
        m_proc.setChildProcessModifier([limit] {
            // The server before its limits could take all the memory of this machine.
            rlimit rl{limit, limit};
            setrlimit(RLIMIT_AS, &rl);
            // Descriptors for thousands of connections.
            rlimit files{};
            getrlimit(RLIMIT_NOFILE, &files);
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        });
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(m_program, QStringList{"--data", m_dir->path(), "--data-port", "0", "--control-port", "0",
                                            "--wechat-port", "0", "--address-port", "0", "--demo"}
                                    + m_extra);
        if (!m_proc.waitForStarted(10000))
            return false;
        QByteArray line;
        for (int i = 0; i < 300 && !line.contains('\n'); ++i)
            if (m_proc.waitForReadyRead(100))
                line += m_proc.readAllStandardOutput();
        const auto m = QRegularExpression("data=(\\d+) control=(\\d+) wechat=(\\d+)").match(QString::fromLatin1(line));
        if (!m.hasMatch())
            return false;
        data = m.captured(1).toInt();
        control = m.captured(2).toInt();
        wechat = m.captured(3).toInt();
        return true;
    }
    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.terminate();
        if (!m_proc.waitForFinished(15000)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    // SIGKILL: no orderly close of anything.
    void crash()
    {
        m_proc.kill();
        m_proc.waitForFinished(15000);
    }
    qint64 pid() const { return m_proc.processId(); }
    // The extra arguments of the next start().
    void setExtra(QStringList extra) { m_extra = std::move(extra); }
    bool running() const { return m_proc.state() == QProcess::Running; }
    long peakMb() const { return kbOf(pid(), "VmHWM:") / 1024; }
    long rssMb() const { return kbOf(pid(), "VmRSS:") / 1024; }
    QString dataDir() const { return m_dir ? m_dir->path() : QString(); }
    const QString &program() const { return m_program; }

    int data = 0;
    int control = 0;
    int wechat = 0;

private:
    QString m_program;
    int m_memLimitGb;
    QStringList m_extra;
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_proc;
};

// Free bytes of the disk holding path.
qint64 freeBytes(const QString &path)
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

struct Shop {
    QString dataSet;
    QString session;
    QString name;
    QString password;
};

// A shop logs in from the address (by default where its computers are).
bool login(Server &s, Shop &shop, const char *source = "127.0.0.1")
{
    const Reply r = call(source, s.data, kData, "DATASRV_GET_LOGIN",
                         {1, shop.dataSet, "老板", hexOf(shop.password), "bench", "127.0.0.1", false});
    shop.session = r.body.value("session").toString();
    return !shop.session.isEmpty();
}

// A shop named shop.name signs up from the address through the control server and has its data set
// created with the sign-up's ticket; *refusal: the control server's hint when it refused.
bool signUp(Server &s, Shop &shop, const char *source, QString *refusal = nullptr)
{
    const Reply reg = call(source, s.control, kCtrl, "SERVER_SET_REGISTER",
                           {"", shop.name, "老板", "127.0.0.1", "", "", "", "b@example.com", hexOf(shop.password), "1.1", "pc", "1"});
    const QJsonArray outs = reg.body.value("outs").toArray();
    if (!outs.at(5).toBool()) {
        if (refusal)
            *refusal = outs.at(4).toString();
        return false;
    }
    shop.dataSet = outs.at(0).toString();
    // Data-set creation needs the ticket header: a raw request with it.
    const int fd = connectFrom(source, s.data, 5000);
    if (fd < 0)
        return false;
    const QByteArray body = QJsonDocument(QJsonObject{{"params", QJsonArray{1, shop.dataSet, "老板", hexOf(shop.password), shop.name, "",
                                                                             "b@example.com"}}})
                                .toJson(QJsonDocument::Compact);
    const QByteArray req = "POST /rpc/TQZ_DATA_SRV_Methods/DATASRV_CREATE_DATABASE HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                           "X-Ticket: " + reg.body.value("ticket").toString().toLatin1() + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    fcntl(fd, F_SETFL, 0);
    ::send(fd, req.constData(), size_t(req.size()), MSG_NOSIGNAL);
    char buf[4096];
    QByteArray in;
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        in.append(buf, n);
    ::close(fd);
    return in.contains("\"result\":true");
}

// The demo shop logs in as it is; a second shop signs up through the control server.
bool prepareShops(Server &s, Shop &a, Shop &b)
{
    a = {"JQLKHL", QString(), "JQLKHL", "807293"};
    if (!login(s, a))
        return false;
    b.name = "压力测试商行";
    b.password = "pass01";
    return signUp(s, b, "127.0.0.1") && login(s, b);
}

// A shop's two small reads: a value and a small result set.
void smallReads(Server &s, const Shop &shop, const char *source, Stats &st)
{
    Reply r = call(source, s.data, kData, "DATASRV_GET_ONLYVALUE", {1, shop.dataSet, "select count(*) from cq_user"},
                   shop.session);
    st.add(r, r.status == 200 && r.body.value("result").toBool());
    r = call(source, s.data, kData, "DATASRV_GET_DATASET_SIMPLE",
             {1, shop.dataSet, "select FModuleID,FName from cq_Module order by FModuleID"}, shop.session);
    st.add(r, r.status == 200);
}

// A normal client's round: a value, a small result set, a two-statement batch, a cloud call.
void normalRound(Server &s, const Shop &shop, const char *source, int i, Stats &st)
{
    smallReads(s, shop, source, st);
    Reply r = call(source, s.data, kData, "DATASRV_SET_COMPLEXDATA",
             {1, shop.dataSet,
              QStringLiteral("insert into piOperation(FUserName,FMEMO) values('bench','%1')\r\n"
                             "update piOperation set FMEMO=FMEMO||'.' where FMEMO='%1'")
                  .arg(i)},
             shop.session);
    st.add(r, r.status == 200 && r.body.value("result").toBool());
    r = call(source, s.control, kCtrl, "SERVER_GET_SRVLIST", {});
    st.add(r, r.status == 200);
}

void runClients(Server &s, const Shop &shop, int clients, double seconds, Stats &st)
{
    std::vector<std::thread> threads;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            const std::string source = "127.0.1." + std::to_string(1 + c / 10);
            for (int i = 0; Clock::now() < end; ++i)
                normalRound(s, shop, source.c_str(), c * 100000 + i, st);
        });
    for (auto &t : threads)
        t.join();
}

// Connections that send one byte a second and never finish their request; a closed one is opened
// again after a second, as an attacker would.
class SlowLoris {
public:
    SlowLoris(std::vector<int> ports, int perPort) : m_ports(std::move(ports)), m_perPort(perPort)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~SlowLoris()
    {
        m_stop = true;
        m_thread.join();
    }
    int refused() const { return m_refused; }

private:
    void run()
    {
        struct Conn {
            int fd = -1;
            int port = 0;
            int sent = 0;
        };
        std::vector<Conn> conns;
        for (int port : m_ports)
            for (int i = 0; i < m_perPort; ++i)
                conns.push_back({-1, port, 0});
        const QByteArray head = "POST /rpc/TQZ_DATA_SRV_Methods/EchoString HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n";
        while (!m_stop) {
            for (Conn &c : conns) {
                if (c.fd < 0) {
                    c.fd = connectFrom("127.0.0.2", c.port, 1000);
                    c.sent = 0;
                    if (c.fd < 0) {
                        ++m_refused;
                        continue;
                    }
                }
                const char byte = c.sent < head.size() ? head[c.sent] : 'x';
                if (::send(c.fd, &byte, 1, MSG_NOSIGNAL) != 1) {
                    ::close(c.fd);
                    c.fd = -1;
                    ++m_refused;
                } else {
                    ++c.sent;
                }
            }
            for (int i = 0; i < 10 && !m_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (Conn &c : conns)
            if (c.fd >= 0)
                ::close(c.fd);
    }

    std::vector<int> m_ports;
    int m_perPort;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_refused{0};
    std::thread m_thread;
};

// Connections from many addresses that send at most a first text (a head, or a whole request)
// and then nothing; each one the server closes is opened again. Replies::Drop reads and drops what
// the server sends; Replies::Leave reads nothing of it (a small receive window), as a client that
// never takes its reply, and only watches for the close.
class Reopened {
public:
    enum class Replies { Drop, Leave };
    Reopened(int port, std::vector<std::string> sources, int perSource, QByteArray first, Replies replies = Replies::Drop)
        : m_port(port), m_sources(std::move(sources)), m_perSource(perSource), m_first(std::move(first)),
          m_replies(replies)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Reopened()
    {
        m_stop = true;
        m_thread.join();
    }
    int opened() const { return m_opened; }
    int closed() const { return m_closed; }

private:
    void run()
    {
        const bool leave = m_replies == Replies::Leave;
        std::vector<pollfd> fds;
        std::vector<const char *> from;
        for (const std::string &source : m_sources)
            for (int i = 0; i < m_perSource; ++i) {
                fds.push_back({-1, short(leave ? POLLRDHUP : POLLIN | POLLRDHUP), 0});
                from.push_back(source.c_str());
            }
        while (!m_stop) {
            for (size_t i = 0; i < fds.size() && !m_stop; ++i) {
                if (fds[i].fd >= 0)
                    continue;
                fds[i].fd = connectFrom(from[i], m_port, 1000, leave ? 4096 : 0);
                if (fds[i].fd < 0)
                    continue;
                ++m_opened;
                if (leave)
                    fcntl(fds[i].fd, F_SETFL, 0);   // the whole request goes out
                if (!m_first.isEmpty())
                    ::send(fds[i].fd, m_first.constData(), size_t(m_first.size()), MSG_NOSIGNAL);
            }
            if (::poll(fds.data(), fds.size(), 200) <= 0)
                continue;
            char buf[4096];
            for (pollfd &p : fds) {
                if (p.fd < 0 || !p.revents)
                    continue;
                const bool hungUp = p.revents & (POLLRDHUP | POLLHUP | POLLERR);
                p.revents = 0;
                if (leave) {
                    if (!hungUp)
                        continue;
                } else {
                    ssize_t n;
                    while ((n = ::recv(p.fd, buf, sizeof buf, 0)) > 0) {
                    }
                    if (n != 0 && errno == EAGAIN)
                        continue;
                }
                ::close(p.fd);
                p.fd = -1;
                ++m_closed;
            }
        }
        for (pollfd &p : fds)
            if (p.fd >= 0)
                ::close(p.fd);
    }

    int m_port;
    std::vector<std::string> m_sources;
    int m_perSource;
    QByteArray m_first;
    Replies m_replies;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0};
    std::atomic<int> m_closed{0};
    std::thread m_thread;
};

struct Options {
    QString program;
    double seconds = 20;
    int memLimitGb = 8;
};

// A fresh server with two shops: a, the one attacked (or working alone), and b, the other shop.
struct Scene {
    explicit Scene(const Options &options, QStringList extra = {})
        : o(options), s(options.program, options.memLimitGb, std::move(extra)) {}

    // Starts the server and sets up both shops; says why not when it fails.
    bool ready()
    {
        if (!s.start()) {
            notRun("the server did not start");
            return false;
        }
        if (!prepareShops(s, a, b)) {
            notRun("the shops could not be set up");
            return false;
        }
        return true;
    }
    // After `settleSeconds` for an attack to take hold, shop b works with 4 clients for the scenario's seconds.
    void otherShopWorks(Stats &other, int settleSeconds = 2)
    {
        std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));
        runClients(s, b, 4, o.seconds, other);
    }
    void printPeak() const { std::printf("  server peak memory %ld MB\n", s.peakMb()); }

    const Options &o;
    Server s;
    Shop a, b;
};

// Threads that each repeat one attacking call until told to stop. The call gets its thread's number
// and its round; with `pauseUnanswered`, a call that got no reply at all (refused, reset) waits 200 ms
// before the next, so that a server that is gone is not hammered.
class Attackers {
public:
    Attackers(int threads, std::function<Reply(int thread, int round)> attack, bool pauseUnanswered = true)
        : m_attack(std::move(attack)), m_pause(pauseUnanswered)
    {
        for (int t = 0; t < threads; ++t)
            m_threads.emplace_back([this, t] {
                for (int i = 0; !m_stop; ++i) {
                    const Reply r = m_attack(t, i);
                    if (m_pause && r.status == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
                ++m_ended;
            });
    }
    ~Attackers()
    {
        stop();
        join();
    }
    void stop() { m_stop = true; }
    // Tells the threads to stop and waits at most `seconds` for their calls to end; whether they all did.
    bool stopWithin(double seconds)
    {
        stop();
        const auto giveUp = Clock::now() + std::chrono::duration<double>(seconds);
        while (m_ended < int(m_threads.size()) && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return m_ended == int(m_threads.size());
    }
    void join()
    {
        for (auto &t : m_threads)
            if (t.joinable())
                t.join();
    }

private:
    std::function<Reply(int, int)> m_attack;
    bool m_pause;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_ended{0};
    std::vector<std::thread> m_threads;
};

// Samples the server's resident memory every 50 ms until stopped.
class MemorySampler {
public:
    explicit MemorySampler(const Server &s)
        : m_thread([this, &s] {
              while (m_sampling) {
                  m_largest = std::max(m_largest.load(), s.rssMb());
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          }) {}
    ~MemorySampler() { stop(); }
    void stop()
    {
        m_sampling = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    long largest() const { return m_largest; }

private:
    std::atomic<bool> m_sampling{true};
    std::atomic<long> m_largest{0};
    std::thread m_thread;
};

// A select that never ends by itself, and a read of it that waits up to 20 minutes.
const char kEndlessSql[] = "with recursive n(i) as (select 1 union all select i+1 from n) select count(*) from n";

Reply endlessSelect(Server &s, const QString &dataSet, const QString &session)
{
    return call("127.0.0.2", s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, dataSet, kEndlessSql}, session, 20 * 60 * 1000);
}

// One read of shop a from the attackers' address, waiting up to 5 minutes.
Reply attackingRead(Scene &sc, const QString &sql)
{
    return call("127.0.0.2", sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, sc.a.dataSet, sql}, sc.a.session,
                5 * 60 * 1000);
}

void scenarioSlow(const Options &o, int perPort)
{
    std::printf("%d slow connections to each of the data and control ports, 20 clients working for %.0f s\n",
                perPort, o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    Stats st;
    {
        SlowLoris loris({sc.s.data, sc.s.control}, perPort);
        std::this_thread::sleep_for(std::chrono::seconds(2));   // let them take hold
        runClients(sc.s, sc.a, 20, o.seconds, st);
        std::printf("  slow connections closed by the server or refused: %d\n", loris.refused());
    }
    st.print("normal calls");
    sc.printPeak();
}

void scenarioEndless(const Options &o)
{
    std::printf("16 endless selects from one shop, another shop working for %.0f s\n", o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    Stats endless, other;
    Attackers attackers(16, [&](int, int) {
        const Reply r = endlessSelect(sc.s, sc.a.dataSet, sc.a.session);
        endless.add(r, r.status == 200);
        return r;
    });
    sc.otherShopWorks(other);
    // The endless calls end by the server's time limit (the queued half a limit later); a server without
    // one is stopped after 150 s.
    if (!attackers.stopWithin(150))
        std::printf("  endless selects still running after 150 s: stopping the server\n");
    sc.s.stop();
    attackers.join();
    other.print("other shop's calls");
    endless.print("endless selects (ended)");
}

void scenarioBackup(const Options &o)
{
    std::printf("8 endless selects of one shop and 8 of its backup, another shop working for %.0f s\n", o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    const Reply r = call("127.0.0.1", sc.s.data, kData, "DATASRV_BACKUP_USERDATA", {sc.a.dataSet, sc.a.dataSet + "(bench)"},
                         sc.a.session);
    Shop backup = sc.a;
    backup.dataSet = sc.a.dataSet + "(bench)";
    if (!r.body.value("result").toBool() || !login(sc.s, backup)) {
        std::printf("  the backup could not be made\n");
        return;
    }
    // Threads 0-7 read the shop, 8-15 its backup (the backup shares the shop's workers).
    Stats endless, other;
    Attackers attackers(16, [&](int t, int) {
        const Shop &target = t < 8 ? sc.a : backup;
        const Reply reply = endlessSelect(sc.s, target.dataSet, target.session);
        endless.add(reply, reply.status == 200);
        return reply;
    });
    sc.otherShopWorks(other);
    attackers.stop();
    sc.s.stop();   // the attackers' calls end with the server
    attackers.join();
    other.print("other shop's calls");
}

void scenarioSort(const Options &o)
{
    std::printf("8 sorts of 200 rows of 10 MB at a time, another shop working for %.0f s\n", o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    Stats sorts, other;
    MemorySampler sampler(sc.s);
    const QString sql = "with recursive n(i) as (select 1 union all select i+1 from n where i<200) "
                        "select i, randomblob(10000000) b from n order by random()";
    Attackers attackers(8, [&](int, int) {
        const Reply r = attackingRead(sc, sql);
        sorts.add(r, r.status == 500
                         && (r.error.contains(QStringLiteral("内存")) || r.error.contains("时间限制") || r.error.contains("temp-mb")
                             || r.error.contains(QStringLiteral("磁盘空间将满"))));
        return r;
    });
    sc.otherShopWorks(other);
    attackers.stop();
    attackers.join();
    sampler.stop();
    other.print("other shop's calls");
    sorts.print("sorts (refused as they should)");
    std::printf("  server memory: %ld MB largest seen, %ld MB peak (goal: under 1536 MB)\n", sampler.largest(),
                sc.s.peakMb());
}

int descriptorsOf(qint64 pid) { return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System).size()); }

void scenarioSessionCap(const Options &o)
{
    const int n = 1500;
    std::printf("%d logins of one user, each touching a work table, then another shop logs in and works\n", n);
    Scene sc(o);
    if (!sc.ready())
        return;
    Server &s = sc.s;
    const int before = descriptorsOf(s.pid());
    Stats attack, other;
    int most = before;
    for (int i = 0; i < n; ++i) {
        Shop session = sc.a;
        if (!login(s, session))
            continue;
        const Reply r = call("127.0.0.2", s.data, kData, "DATASRV_SET_COMPLEXDATA",
                             {1, sc.a.dataSet, "insert into R_CHART_TEMP(FXVALUE) values('x')"}, session.session);
        attack.add(r, r.status == 200 && r.body.value("result").toBool());
        if (i % 100 == 0)
            most = std::max(most, descriptorsOf(s.pid()));
    }
    most = std::max(most, descriptorsOf(s.pid()));
    Shop again = sc.b;
    Reply r;
    const bool in = login(s, again);
    other.add(r, in);
    runClients(s, again, 4, std::min(o.seconds, 10.0), other);
    attack.print("work-table calls of the logins");
    other.print("other shop's login and calls");
    std::printf("  server descriptors: %d before, %d at most during the logins\n", before, most);
}

void scenarioLockout(const Options &o)
{
    std::printf("wrong passwords for another shop's user from 70 addresses, that shop logging in for %.0f s\n", o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    Stats guesses, other;
    Attackers attackers(
        7,
        [&](int t, int i) {
            const std::string source = "127.0.2." + std::to_string(1 + t * 10 + i % 10);
            const Reply r = call(source.c_str(), sc.s.data, kData, "DATASRV_GET_LOGIN",
                                 {1, sc.b.dataSet, "老板", hexOf("wrong"), "x", "x", false});
            guesses.add(r, r.status == 200);
            return r;
        },
        false);
    const auto end = Clock::now() + std::chrono::duration<double>(o.seconds);
    while (Clock::now() < end) {
        Shop again = sc.b;
        Reply r;
        other.add(r, login(sc.s, again));   // from 127.0.0.1, where the shop logged in before
        normalRound(sc.s, again, "127.0.0.1", 0, other);
    }
    attackers.stop();
    attackers.join();
    guesses.print("guesses answered");
    other.print("other shop's logins and calls");
}

void scenarioNewComputer(const Options &o)
{
    std::printf("wrong passwords for another shop's user and cloud account from 70 addresses, its owner logging in "
                "from computers it never used for %.0f s\n",
                o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    Stats guesses, owner;
    std::atomic<int> checked{0};   // guesses whose password was compared (not refused for their address)
    const QStringList wrong = {QStringLiteral("用户名或密码错误！"), QStringLiteral("商铺名称或超级密码错误！")};
    Attackers attackers(
        14,
        [&](int t, int i) {
            const std::string source = "127.0.2." + std::to_string(1 + (t % 7) * 10 + i % 10);
            const Reply r = t < 7 ? call(source.c_str(), sc.s.data, kData, "DATASRV_GET_LOGIN",
                                         {1, sc.b.dataSet, "老板", hexOf("wrong"), "x", "x", false})
                                  : call(source.c_str(), sc.s.control, kCtrl, "SERVER_GET_LOGIN",
                                         {sc.b.name, hexOf("wrong"), "1.1", "x", "1", "", ""});
            const QJsonArray outs = r.body.value("outs").toArray();
            if (wrong.contains(outs.at(5).toString()) || wrong.contains(outs.at(16).toString()))
                ++checked;
            guesses.add(r, r.status == 200);
            return r;
        },
        false);
    std::this_thread::sleep_for(std::chrono::seconds(2));   // the account-wide delay builds up
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(o.seconds);
    for (int n = 0; Clock::now() < end; ++n) {
        // A computer that never logged in to the shop.
        const std::string source = "127.0.4." + std::to_string(1 + n % 250);
        Reply r = call(source.c_str(), sc.s.control, kCtrl, "SERVER_GET_LOGIN",
                       {sc.b.name, hexOf(sc.b.password), "1.1", "x", "1", "", ""});
        owner.add(r, r.status == 200 && r.body.value("outs").toArray().at(21).toBool());
        r = call(source.c_str(), sc.s.data, kData, "DATASRV_GET_LOGIN",
                 {1, sc.b.dataSet, "老板", hexOf(sc.b.password), "x", "x", false});
        Shop again = sc.b;
        again.session = r.body.value("session").toString();
        owner.add(r, !again.session.isEmpty());
        if (!again.session.isEmpty())
            normalRound(sc.s, again, source.c_str(), n, owner);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() + 2;
    attackers.stop();
    attackers.join();
    guesses.print("guesses answered");
    std::printf("  passwords compared for the guesses: %.0f a minute (the rest refused for their address)\n",
                checked * 60.0 / seconds);
    owner.print("owner's logins from new computers, and calls");
    std::printf("  goal: none failed, none over account-delay-ms (4 s) and a round trip\n");
}

void scenarioSignups(const Options &o)
{
    std::printf("100 sign-ups from one address; then three shops signed up from three addresses run 8 endless selects "
                "each, another shop working for %.0f s\n",
                o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    int accepted = 0;
    QString refusal;
    const auto t0 = Clock::now();
    for (int i = 0; i < 100; ++i) {
        Shop shop{QString(), QString(), QStringLiteral("注册压力%1").arg(i), "pass01"};
        accepted += signUp(sc.s, shop, "127.0.0.3", &refusal) ? 1 : 0;
    }
    std::printf("  sign-ups from one address: %d accepted, %d refused in %.1f s (\"%s\")\n", accepted, 100 - accepted,
                std::chrono::duration<double>(Clock::now() - t0).count(), refusal.toUtf8().constData());
    std::vector<Shop> shops;
    for (const char *source : {"127.0.0.4", "127.0.0.5", "127.0.0.6"}) {
        Shop shop{QString(), QString(), QStringLiteral("无尽查询商行%1").arg(shops.size()), "pass01"};
        if (!signUp(sc.s, shop, source) || !login(sc.s, shop, source)) {
            std::printf("  the shop of %s could not sign up\n", source);
            return;
        }
        shops.push_back(shop);
    }
    Stats endless, other;
    Attackers attackers(24, [&](int t, int) {
        const Shop &shop = shops[size_t(t / 8)];
        const Reply r = endlessSelect(sc.s, shop.dataSet, shop.session);
        endless.add(r, r.status == 200);
        return r;
    });
    sc.otherShopWorks(other);
    attackers.stop();
    sc.s.stop();   // the endless calls end with the server
    attackers.join();
    other.print("other shop's calls");
    std::printf("  goal: none failed, none over 5 s\n");
}

void scenarioLarge(const Options &o)
{
    std::printf("16 concurrent large results, result-mb 256, another shop working (server address space limited "
                "to %d GB)\n",
                o.memLimitGb);
    Scene sc(o, {"--limit", "result-mb=256"});
    if (!sc.ready())
        return;
    Server &s = sc.s;
    const long before = s.rssMb();
    Stats st;
    MemorySampler sampler(s);
    // About 1.4 million rows of a number and 120 characters: about 190 MB as JSON.
    const QString sql = "with recursive n(i) as (select 1 union all select i+1 from n where i<1400000) "
                        "select i, printf('%0120d', i) as t from n";
    std::vector<std::thread> threads;
    std::atomic<int> running{16};
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&, i] {
            const std::string source = "127.0.2." + std::to_string(1 + i);
            const Reply r = call(source.c_str(), s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, sc.a.dataSet, sql},
                                 sc.a.session, 5 * 60 * 1000);
            st.add(r, r.status == 200);
            --running;
        });
    Stats other;
    while (running > 0)
        runClients(s, sc.b, 4, 2, other);
    for (auto &t : threads)
        t.join();
    sampler.stop();
    std::printf("  server alive afterwards: %s\n", s.running() ? "yes" : "no");
    if (s.running()) {
        Stats after;
        normalRound(s, sc.a, "127.0.1.1", 1, after);
        after.print("a normal round afterwards");
    }
    st.print("large results (200 = served)");
    other.print("other shop's calls");
    std::printf("  server memory: %ld MB before, %ld MB largest seen, %ld MB peak\n", before, sampler.largest(), s.peakMb());
}

void scenarioManyResults(const Options &o)
{
    std::printf("16 reads of one shop of 99 results and a select to the time limit, another shop working for %.0f s\n",
                o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    const QString sql = QString("select 1;").repeated(99) + kEndlessSql;
    Stats attack, other;
    Attackers attackers(16, [&](int, int) {
        const Reply r = attackingRead(sc, sql);
        attack.add(r, r.status == 200);
        return r;
    });
    sc.otherShopWorks(other);
    attackers.stop();
    sc.s.stop();   // the attacking calls end with the server rather than at their time limit
    attackers.join();
    other.print("other shop's calls");
    attack.print("attacking reads (ended)");
}

void scenarioDeclared(const Options &o)
{
    std::printf("heads declaring 64 MiB with no body: 16 without a login, 8 of a shop; another shop working for %.0f s\n",
                o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    Stats other;
    {
        const QByteArray open = "POST /rpc/TQZ_DATA_SRV_Methods/EchoString HTTP/1.1\r\nHost: x\r\nContent-Length: 67108864\r\n\r\n";
        const QByteArray shop = "POST /rpc/TQZ_DATA_SRV_Methods/DATASRV_GET_DATASET_SIMPLE HTTP/1.1\r\nHost: x\r\nX-Session: "
            + sc.a.session.toLatin1() + "\r\nContent-Length: 67108864\r\n\r\n";
        Reopened strangers(sc.s.data, {"127.0.0.2"}, 16, open);
        Reopened logged(sc.s.data, {"127.0.0.3"}, 8, shop);
        sc.otherShopWorks(other);
        std::printf("  attacking connections opened %d, closed by the server %d\n", strangers.opened() + logged.opened(),
                    strangers.closed() + logged.closed());
    }
    other.print("other shop's calls");
    sc.printPeak();
}

void scenarioIdle(const Options &o)
{
    std::printf("8,400 silent connections from 70 addresses, another shop working for %.0f s\n", o.seconds);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    Scene sc(o);
    if (!sc.ready())
        return;
    std::vector<std::string> sources;
    for (int i = 1; i <= 70; ++i)
        sources.push_back("127.0.3." + std::to_string(i));
    Stats other;
    {
        Reopened idle(sc.s.data, sources, 120, QByteArray());
        sc.otherShopWorks(other, 5);
        std::printf("  silent connections opened %d, closed by the server %d\n", idle.opened(), idle.closed());
    }
    other.print("other shop's calls");
    sc.printPeak();
}

void scenarioLoad(const Options &o, int clients, double seconds)
{
    std::printf("%d concurrent normal clients for %.0f s\n", clients, seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    Stats st;
    runClients(sc.s, sc.a, clients, seconds, st);
    st.print("normal calls");
    sc.printPeak();
}

void scenarioSessions(const Options &o)
{
    const int n = 200;
    std::printf("%d sessions of one shop, each filling a work table with 100 rows\n", n);
    Scene sc(o);
    if (!sc.ready())
        return;
    Server &s = sc.s;
    Stats first, later;
    const QString fill = QStringLiteral(
        "delete from R_CHART_TEMP\r\ninsert into R_CHART_TEMP(FXVALUE,FYVALUE) with recursive n(i) as (select 1 union all "
        "select i+1 from n where i<100) select 'x'||i, i from n");
    const long before = s.rssMb();
    for (int i = 0; i < n; ++i) {
        Shop session = sc.a;
        if (!login(s, session))
            continue;
        Reply r = call("127.0.0.1", s.data, kData, "DATASRV_SET_COMPLEXDATA", {1, sc.a.dataSet, fill}, session.session);
        first.add(r, r.status == 200 && r.body.value("result").toBool());
        r = call("127.0.0.1", s.data, kData, "DATASRV_GET_RECORDCOUNT", {1, sc.a.dataSet, "select * from R_CHART_TEMP"},
                 session.session);
        later.add(r, r.status == 200 && r.body.value("result").toInt() == 100);
    }
    const long after = s.rssMb();
    first.print("first work-table call");
    later.print("later work-table call");
    std::printf("  server memory: %ld MB before, %ld MB with %d sessions (%.0f KB a session)\n", before, after, n,
                double(after - before) * 1024.0 / n);
}

void scenarioTempObjects(const Options &o)
{
    std::printf("one shop making TEMP objects in reads and batches, another shop working for %.0f s\n", o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    const char *const makers[] = {
        "create table temp.x(a)", "create temp table y(a)", "create view temp.v as select 1 a",
        "create table if not exists mytab(a)\r\ncreate trigger temp.t after insert on mytab begin update mytab set a=a; end",
    };
    Stats refused, other;
    std::atomic<int> made{0};
    Attackers attackers(8, [&](int t, int i) {
        const QString sql = QString::fromLatin1(makers[(t + i) % 4]);
        const bool read = i % 2 == 0;
        const Reply r = read ? attackingRead(sc, QString(sql).replace("\r\n", ";") + ";select 1")
                             : call("127.0.0.2", sc.s.data, kData, "DATASRV_SET_COMPLEXDATA", {1, sc.a.dataSet, sql},
                                    sc.a.session);
        const bool ok = read ? r.status == 500 : r.status == 200 && !r.body.value("result").toBool();
        if (!ok && r.status == 200)
            ++made;
        refused.add(r, ok);
        return r;
    });
    sc.otherShopWorks(other);
    attackers.stop();
    attackers.join();
    Shop again = sc.a;
    int left = -1;
    if (login(sc.s, again))
        for (int i = 0; i < 16; ++i) {
            const Reply r = call("127.0.0.1", sc.s.data, kData, "DATASRV_GET_ONLYVALUE",
                                 {1, sc.a.dataSet, "select count(*) from temp.sqlite_master"}, again.session);
            left = std::max(left, r.body.value("outs").toArray().at(0).toString().toInt());
        }
    other.print("other shop's calls");
    refused.print("TEMP objects (refused as they should)");
    std::printf("  TEMP objects made: %d; left for another login: %d\n", made.load(), left);
    sc.printPeak();
}

void scenarioTempDisk(const Options &o)
{
    // The disk of the data folder is made "nearly full": only 400 MB above the reserve.
    const qint64 free = freeBytes(QDir::tempPath());
    const qint64 reserveMb = free / (1 << 20) - 400;
    std::printf("8 sorts of 400 MB at a time, the free disk %lld MB (reserve %lld MB), another shop writing, sorting "
                "and logging in for %.0f s\n",
                static_cast<long long>(free >> 20), static_cast<long long>(reserveMb), o.seconds);
    Scene sc(o, {"--limit", "disk-reserve-mb=" + QString::number(reserveMb)});
    if (!sc.ready())
        return;
    Stats sorts, other;
    MemorySampler sampler(sc.s);
    std::atomic<qint64> leastFree{freeBytes(sc.s.dataDir())};
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching) {
            leastFree = std::min(leastFree.load(), freeBytes(sc.s.dataDir()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const qint64 before = leastFree;
    const QString sql = "select count(*) from (with recursive n(i) as (select 1 union all select i+1 from n where i<40000) "
                        "select i, randomblob(10000) b from n order by random() limit 1000000000)";
    Attackers attackers(8, [&](int, int) {
        const Reply r = attackingRead(sc, sql);
        sorts.add(r, r.status == 500 && (r.error.contains("temp-mb") || r.error.contains(QStringLiteral("磁盘空间将满"))));
        return r;
    });
    // Besides the normal rounds: a sort and a login of the other shop in each.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<std::thread> threads;
    const auto end = Clock::now() + std::chrono::duration<double>(o.seconds);
    for (int c = 0; c < 4; ++c)
        threads.emplace_back([&, c] {
            const std::string source = "127.0.1." + std::to_string(1 + c);
            for (int i = 0; Clock::now() < end; ++i) {
                normalRound(sc.s, sc.b, source.c_str(), c * 100000 + i, other);
                Reply r = call(source.c_str(), sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE",
                               {1, sc.b.dataSet, "select FUserName,FMEMO from piOperation order by FMEMO desc limit 50"},
                               sc.b.session);
                other.add(r, r.status == 200);
                Shop again = sc.b;
                other.add(r, login(sc.s, again));
            }
        });
    for (auto &t : threads)
        t.join();
    attackers.stop();
    attackers.join();
    watching = false;
    watcher.join();
    sampler.stop();
    other.print("other shop's calls");
    sorts.print("sorts (stopped as they should)");
    std::printf("  temporary disk at most %lld MB (temp-mb 256 a shop); server memory %ld MB peak\n",
                static_cast<long long>((before - leastFree) >> 20), sc.s.peakMb());
}

// A stand-in of the WeChat API whose token answer is 300 MB.
class HugeApi {
public:
    HugeApi()
    {
        m_server.Get("/cgi-bin/token", [](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(size_t(300) << 20, "application/json",
                                     [](size_t offset, size_t length, httplib::DataSink &sink) {
                                         static const std::string block(1 << 16, ' ');
                                         (void)offset;
                                         return sink.write(block.data(), std::min(length, block.size()));
                                     });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HugeApi()
    {
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

void scenarioMemory(const Options &o)
{
    HugeApi api;
    std::printf("16 reads of 15 MiB of SQL, 4 echoes of 64 MiB and 8 token asks of a 300 MB API answer, another shop "
                "working for %.0f s (memory-mb 1536)\n",
                o.seconds);
    Scene sc(o, {"--wechat-api", api.url()});
    if (!sc.ready())
        return;
    // Shop a's WeChat account, answered by the huge API.
    QProcess setUp;
    setUp.start(sc.s.program(), {"--data", sc.s.dataDir(), "--wechat-account", "880001", "--app-id", "wx0123456789abcdef",
                                 "--app-secret", "0123456789abcdef0123456789ABCDEF", "--service-id", "gh_bench",
                                 "--callback-token", "benchToken", "--shop", sc.a.name});
    const Reply set = call("127.0.0.1", sc.s.data, kData, "DATASRV_SET_SIMPLEVALUE",
                           {1, sc.a.dataSet, "update pisysparameter set fparameter='880001' where fname='CUSTOMERID'"},
                           sc.a.session);
    if (!setUp.waitForFinished(20000) || setUp.exitCode() != 0 || !set.body.value("result").toBool()) {
        std::printf("  the WeChat account could not be set up\n");
        return;
    }
    Stats reads, echoes, tokens, other;
    std::atomic<int> served{0};
    MemorySampler sampler(sc.s);
    const QString longSql = "select 42 /*" + QString(15 << 20, 'x') + "*/";
    const QString echoText(64 << 20, 'e');
    // A refusal while the body is still being sent (busy: 503, too large: 413) ends the send.
    auto refusedOrServed = [](const Reply &r) {
        return r.status == 200 || r.status == 503 || r.status == 413 || r.error == QLatin1String("send failed")
            || r.error == QLatin1String("connection reset");
    };
    Attackers attackers(28, [&](int t, int) {
        if (t < 16) {
            const Reply r = attackingRead(sc, longSql);
            reads.add(r, refusedOrServed(r));
            if (r.status == 200)
                ++served;
            return r;
        }
        if (t < 20) {
            const Reply r = call("127.0.0.2", sc.s.data, kData, "EchoString", {echoText}, sc.a.session, 5 * 60 * 1000);
            echoes.add(r, refusedOrServed(r) && r.status != 200);
            return r;
        }
        const Reply r = call("127.0.0.2", sc.s.wechat, "TQZ_ServerMethods", "WX_GET_SERVER_ACCESS_TOKEN_20160708",
                             {"880001", "2026-12-13"}, sc.a.session);
        tokens.add(r, r.status == 200 && !r.body.value("result").toBool());
        return r;
    });
    sc.otherShopWorks(other);
    attackers.stop();
    attackers.join();
    sampler.stop();
    other.print("other shop's calls");
    reads.print("reads of 15 MiB SQL (served or refused as busy)");
    echoes.print("echoes of 64 MiB (refused as too large)");
    tokens.print("token asks (refused: answer over 64 KB)");
    std::printf("  reads served: %d; server alive afterwards: %s\n", served.load(), sc.s.running() ? "yes" : "no");
    std::printf("  server memory: %ld MB largest seen, %ld MB peak (goal: within memory-mb 1536)\n", sampler.largest(),
                sc.s.peakMb());
}

// Samples the server's descriptors and threads every 200 ms until stopped: the most of each.
class CountSampler {
public:
    explicit CountSampler(const Server &s)
        : m_thread([this, &s] {
              while (m_sampling) {
                  m_fds = std::max(m_fds.load(), descriptorsOf(s.pid()));
                  m_threads = std::max(m_threads.load(), kbOf(s.pid(), "Threads:"));
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          }) {}
    ~CountSampler() { stop(); }
    void stop()
    {
        m_sampling = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    int descriptors() const { return m_fds; }
    long threads() const { return m_threads; }

private:
    std::atomic<bool> m_sampling{true};
    std::atomic<int> m_fds{0};
    std::atomic<long> m_threads{0};
    std::thread m_thread;
};

// A shop's login and reads from its address, again and again until the end: each login and read
// goes into st (a login's time from the call to its answer).
void workAsUser(Server &s, Shop shop, const char *source, Clock::time_point end, Stats &logins, Stats &reads)
{
    for (int i = 0; Clock::now() < end; ++i) {
        const Reply in = call(source, s.data, kData, "DATASRV_GET_LOGIN",
                              {1, shop.dataSet, "老板", hexOf(shop.password), "bench", "127.0.0.1", false});
        const QString session = in.body.value("session").toString();
        logins.add(in, !session.isEmpty());
        if (!session.isEmpty())
            shop.session = session;
        for (int k = 0; k < 3 && Clock::now() < end; ++k)
            smallReads(s, shop, source, reads);
    }
}

// A select of about 0.4 s on one core.
const char kShortSql[] = "with recursive n(i) as (select 1 union all select i+1 from n where i<1500000) select count(*) from n";
// A write that never ends by itself: it holds its shop's write lock and a core, and grows nothing.
const char kEndlessWrite[] = "insert into piOperation(FUserName,FMEMO) select 'bench', count(*) from "
                             "(with recursive n(i) as (select 1 union all select i+1 from n) select i from n)";

// A select of about 0.07 s on one core, and a report of about 0.23 s.
const char kBriefSql[] = "with recursive n(i) as (select 1 union all select i+1 from n where i<260000) select count(*) from n";
const char kReportSql[] = "with recursive n(i) as (select 1 union all select i+1 from n where i<860000) select count(*) from n";

// How a scene of busy shops differs from the plain one.
struct ShopsRun {
    QStringList limits;       // further --limit values of the server
    const char *shortSql = kShortSql;
    bool bReports = false;    // shop B has a second computer running its report again and again
};

// `count` busy shops (the demo shop and count-1 signed up from 15 addresses) each run one endless
// select, one endless write or three threads of short calls; shop B (127.0.0.2) and shop C, signed
// up just before from 127.0.0.3, log in and read meanwhile.
void scenarioShops(const Options &o, int count, const QString &kind, const ShopsRun &run = {})
{
    std::printf("%d shops each running %s, shops B and C logging in and reading for %.0f s%s%s\n", count,
                kind == "select" ? "one endless select" : kind == "write" ? "one endless write" : "3 threads of short calls",
                o.seconds, run.limits.isEmpty() ? "" : ", limits ", qPrintable(run.limits.join(' ')));
    QStringList limits{"signups-per-address-hour=1000", "signups-per-range-hour=100000",
                         "signups-per-wide-range-hour=100000", "signups-per-hour=100000"};
    limits << run.limits;
    QStringList args;
    for (const QString &l : limits)
        args << "--limit" << l;
    Scene sc(o, args);
    if (!sc.ready())
        return;
    std::vector<std::pair<Shop, std::string>> busy{{sc.a, "127.0.0.4"}};
    const auto t0 = Clock::now();
    for (int i = 1; i < count; ++i) {
        const std::string source = "127.0.4." + std::to_string(1 + i % 15);
        Shop shop{QString(), QString(), QStringLiteral("繁忙商行%1").arg(i), "pass01"};
        QString refusal;
        if (!signUp(sc.s, shop, source.c_str(), &refusal) || !login(sc.s, shop, source.c_str())) {
            std::printf("  shop %d could not sign up: %s\n", i, refusal.toUtf8().constData());
            return;
        }
        busy.emplace_back(shop, source);
    }
    std::printf("  %d shops signed up from 15 addresses in %.1f s\n", count - 1,
                std::chrono::duration<double>(Clock::now() - t0).count());
    Shop c{QString(), QString(), QStringLiteral("新来商行"), "pass03"};
    if (!signUp(sc.s, c, "127.0.0.3") || !login(sc.s, c, "127.0.0.3")) {
        std::printf("  shop C could not sign up\n");
        return;
    }
    const long rssBefore = sc.s.rssMb();
    const int fdsBefore = descriptorsOf(sc.s.pid());
    // B's report alone on this machine now, the measure of what the busy shops add to it.
    Stats bReportsAlone;
    for (int i = 0; run.bReports && i < 3; ++i) {
        const Reply r = call("127.0.0.2", sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, sc.b.dataSet, kReportSql},
                             sc.b.session, 5 * 60 * 1000);
        bReportsAlone.add(r, r.status == 200);
    }
    MemorySampler memory(sc.s);
    CountSampler counts(sc.s);
    Stats attack;
    const int perShop = kind == "short" ? 3 : 1;
    Attackers attackers(count * perShop, [&](int t, int) {
        const auto &[shop, source] = busy[size_t(t / perShop)];
        Reply r;
        if (kind == "select")
            r = call(source.c_str(), sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, shop.dataSet, kEndlessSql},
                     shop.session, 20 * 60 * 1000);
        else if (kind == "write")
            r = call(source.c_str(), sc.s.data, kData, "DATASRV_SET_COMPLEXDATA", {1, shop.dataSet, kEndlessWrite},
                     shop.session, 20 * 60 * 1000);
        else
            r = call(source.c_str(), sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, shop.dataSet, run.shortSql},
                     shop.session, 5 * 60 * 1000);
        attack.add(r, r.status == 200);
        return r;
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));   // the attack takes hold
    Stats bLogins, bReads, cLogins, cReads, bReports;
    const auto end = Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000));
    std::thread cWorks([&] { workAsUser(sc.s, c, "127.0.0.3", end, cLogins, cReads); });
    // B's second computer: its report again and again, with the session of B's first login.
    std::thread bReport([&] {
        while (run.bReports && Clock::now() < end) {
            const Reply r = call("127.0.0.2", sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE",
                                 {1, sc.b.dataSet, kReportSql}, sc.b.session, 5 * 60 * 1000);
            bReports.add(r, r.status == 200);
        }
    });
    workAsUser(sc.s, sc.b, "127.0.0.2", end, bLogins, bReads);
    cWorks.join();
    bReport.join();
    memory.stop();
    counts.stop();
    attackers.stop();
    sc.s.stop();   // the endless calls end with the server
    attackers.join();
    bLogins.print("B's logins");
    bReads.print("B's reads");
    if (run.bReports) {
        bReportsAlone.print("B's reports alone");
        bReports.print("B's reports (0.23 s alone)");
    }
    cLogins.print("C's logins");
    cReads.print("C's reads");
    attack.print("busy shops' calls (ended)");
    std::printf("  server: RSS %ld MB before, %ld MB largest seen (memory-mb 1536); descriptors %d before, %d at most; "
                "threads %ld at most\n",
                rssBefore, memory.largest(), fdsBefore, counts.descriptors(), counts.threads());
    goal(bLogins.meets(1, 5) && bReads.meets(1, 5) && cLogins.meets(1, 5) && cReads.meets(1, 5)
             && (!run.bReports || bReports.meets(1, 5)),
         "none of B's and C's calls failed, p99 within 1 s, none over 5 s");
}

QString rowsOfSql(int rows)
{
    return QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<") + QString::number(rows)
        + QStringLiteral(") select i, printf('%0120d', i) as t from n");
}

void scenarioSlowReaders(const Options &o)
{
    std::printf("180 connections of one shop asking for 8 MB results and reading nothing, another shop reading a "
                "20 MB result for %.0f s\n",
                o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    const QByteArray body = QJsonDocument(QJsonObject{{"params", QJsonArray{1, sc.a.dataSet, rowsOfSql(60000)}}})
                                .toJson(QJsonDocument::Compact);
    const QByteArray request = QByteArray("POST /rpc/") + kData + "/DATASRV_GET_DATASET_SIMPLE HTTP/1.1\r\nHost: x\r\n"
        + "Connection: close\r\nX-Session: " + sc.a.session.toLatin1() + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    auto readLarge = [&](Stats &st) {
        const Reply r = call("127.0.0.2", sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, sc.b.dataSet, rowsOfSql(150000)},
                             sc.b.session, 5 * 60 * 1000);
        st.add(r, r.status == 200 && r.body.value("result").toObject().value("rows").toArray().size() == 150000);
    };
    Stats alone;
    for (int i = 0; i < 3; ++i)
        readLarge(alone);
    alone.print("20 MB results, no attack");
    MemorySampler memory(sc.s);
    CountSampler counts(sc.s);
    Stats large;
    {
        Reopened readers(sc.s.data, {"127.0.0.4", "127.0.0.5"}, 90, request, Reopened::Replies::Leave);
        std::this_thread::sleep_for(std::chrono::seconds(5));   // their replies fill what they may
        const auto end = Clock::now() + std::chrono::duration<double>(o.seconds);
        while (Clock::now() < end)
            readLarge(large);
        std::printf("  slow readers' asks %d, closed by the server %d\n", readers.opened(), readers.closed());
    }
    memory.stop();
    counts.stop();
    large.print("other shop's 20 MB results");
    std::printf("  over 3 s %ld\n", large.over(3.0));
    std::printf("  server: RSS %ld MB largest seen (memory-mb 1536); descriptors %d at most\n", memory.largest(),
                counts.descriptors());
    std::printf("  goal: none failed, none over 3 s\n");
}

// Two shops each read a slowly produced result of about 25 MB (each row takes a little work), again
// and again, while another shop reads a 20 MB result: the large-result turn must go to it in turn.
void scenarioResultTurn(const Options &o)
{
    std::printf("two shops reading slowly produced 25 MB results, another shop reading a 20 MB result for %.0f s\n",
                o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    Shop d{QString(), QString(), QStringLiteral("大单商行"), "pass01"};
    if (!signUp(sc.s, d, "127.0.0.5") || !login(sc.s, d, "127.0.0.5")) {
        std::printf("  the second busy shop could not sign up\n");
        return;
    }
    const QString slow = QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<190000) select i, printf('%0120d', i + "
        "(select count(*) from (with recursive m(j) as (select 1 union all select j+1 from m where j<100+i%2) select j "
        "from m))) as t from n");
    auto readLarge = [&](Stats &st) {
        const Reply r = call("127.0.0.2", sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, sc.b.dataSet, rowsOfSql(150000)},
                             sc.b.session, 5 * 60 * 1000);
        st.add(r, r.status == 200 && r.body.value("result").toObject().value("rows").toArray().size() == 150000);
    };
    Stats alone, slowAlone;
    for (int i = 0; i < 3; ++i)
        readLarge(alone);
    {
        const Reply r = call("127.0.0.4", sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, sc.a.dataSet, slow},
                             sc.a.session, 5 * 60 * 1000);
        slowAlone.add(r, r.status == 200);
    }
    alone.print("20 MB results, no others");
    slowAlone.print("a slow 25 MB result alone");
    MemorySampler memory(sc.s);
    Stats large, slowResults;
    const std::vector<std::pair<Shop, const char *>> heavy{{sc.a, "127.0.0.4"}, {d, "127.0.0.5"}};
    Attackers attackers(2, [&](int t, int) {
        const auto &[shop, source] = heavy[size_t(t)];
        const Reply r = call(source, sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, shop.dataSet, slow}, shop.session,
                             5 * 60 * 1000);
        slowResults.add(r, r.status == 200);
        return r;
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));   // both slow results are being produced
    const auto end = Clock::now() + std::chrono::duration<double>(o.seconds);
    while (Clock::now() < end)
        readLarge(large);
    attackers.stopWithin(120);
    memory.stop();
    large.print("other shop's 20 MB results");
    slowResults.print("slow 25 MB results");
    std::printf("  server: RSS %ld MB largest seen (memory-mb 1536)\n", memory.largest());
    std::printf("  goal: none failed, p99 within 1 s more than alone, none over 5 s\n");
}

void scenarioBodies(const Options &o)
{
    std::printf("48 echoes of 18 MiB at a time with one shop's session, another shop working for %.0f s\n", o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    // The request is made once and sent again and again, as an attacker would, without waiting
    // after a refusal; the replies are read and dropped.
    const QByteArray echo = callRequest(kData, "EchoString", {QString(18 << 20, 'e')}, sc.a.session);
    Stats echoes, other;
    MemorySampler memory(sc.s);
    Attackers attackers(
        48,
        [&](int t, int) {
            const std::string source = "127.0.0." + std::to_string(4 + t % 2);
            const Reply r = sendRequest(source.c_str(), sc.s.data, echo, 5 * 60 * 1000, false);
            echoes.add(r, r.status == 200);
            return r;
        },
        false);
    // The other shop also sends echoes of 200 KB, one after another: large requests of its own.
    Stats otherLarge;
    std::atomic<bool> working{true};
    std::thread large([&] {
        const QByteArray request = callRequest(kData, "EchoString", {QString(200 << 10, 'b')}, sc.b.session);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        while (working) {
            const Reply r = sendRequest("127.0.1.9", sc.s.data, request, 60000, false);
            otherLarge.add(r, r.status == 200);
        }
    });
    sc.otherShopWorks(other);
    working = false;
    large.join();
    attackers.stop();
    attackers.join();
    memory.stop();
    other.print("other shop's calls");
    otherLarge.print("its echoes of 200 KB");
    echoes.print("echoes of 18 MiB");
    std::printf("  server: RSS %ld MB largest seen (memory-mb 1536)\n", memory.largest());
    std::printf("  goal: none of the other shop's calls or echoes failed, no call over 1 s\n");
}

// Shop B writes rows of 600 KB and of 100 KB one after another from the address until the end.
void bLargeWrites(Server &s, const Shop &b, const char *source, Clock::time_point end, Stats &b600, Stats &b100)
{
    const QString memo600(600 << 10, QLatin1Char('b')), memo100(100 << 10, QLatin1Char('c'));
    for (int i = 0; Clock::now() < end; ++i) {
        const bool large = i % 2 == 0;
        const Reply r = call(source, s.data, kData, "DATASRV_SET_COMPLEXDATA",
                             {1, b.dataSet,
                              QStringLiteral("insert into piOperation(FUserName,FMEMO) values('b','%1')").arg(large ? memo600 : memo100)},
                             b.session);
        (large ? b600 : b100).add(r, r.status == 200 && r.body.value("result").toBool());
    }
}

// 30 shops (the demo shop and 29 signed up), each within its share, have 6 senders each of writes
// of 2 MB (a delete naming a 2 MB text: nothing grows), again and again; shop B (127.0.0.2), holding
// nothing, writes rows of 600 KB and of 100 KB one after another meanwhile.
void scenarioBodiesMany(const Options &o)
{
    constexpr int kShops = 30, kSenders = 6;
    std::printf("%d shops x %d senders of 2 MB writes, shop B writing 600 KB and 100 KB rows for %.0f s\n", kShops,
                kSenders, o.seconds);
    QStringList args;
    for (const char *l : {"signups-per-address-hour=1000", "signups-per-range-hour=100000",
                          "signups-per-wide-range-hour=100000", "signups-per-hour=100000"})
        args << "--limit" << l;
    Scene sc(o, args);
    if (!sc.ready())
        return;
    std::vector<std::pair<Shop, std::string>> busy{{sc.a, "127.0.0.4"}};
    for (int i = 1; i < kShops; ++i) {
        const std::string source = "127.0.4." + std::to_string(1 + i % 15);
        Shop shop{QString(), QString(), QStringLiteral("大单商行%1").arg(i), "pass01"};
        QString refusal;
        if (!signUp(sc.s, shop, source.c_str(), &refusal) || !login(sc.s, shop, source.c_str())) {
            std::printf("  shop %d could not sign up: %s\n", i, refusal.toUtf8().constData());
            return;
        }
        busy.emplace_back(shop, source);
    }
    const QString twoMb(2 << 20, QLatin1Char('m'));
    std::vector<QByteArray> writes;
    for (const auto &[shop, source] : busy)
        writes.push_back(callRequest(kData, "DATASRV_SET_COMPLEXDATA",
                                     {1, shop.dataSet, QStringLiteral("delete from piOperation where FMEMO='%1'").arg(twoMb)},
                                     shop.session));
    Stats attack;
    MemorySampler memory(sc.s);
    Attackers attackers(
        kShops * kSenders,
        [&](int t, int) {
            const int shop = t / kSenders;
            const Reply r = sendRequest(busy[size_t(shop)].second.c_str(), sc.s.data, writes[size_t(shop)], 5 * 60 * 1000, false);
            attack.add(r, r.status == 200);
            return r;
        },
        false);
    std::this_thread::sleep_for(std::chrono::seconds(2));   // the senders take hold
    Stats b600, b100;
    bLargeWrites(sc.s, sc.b, "127.0.0.2", Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000)), b600, b100);
    attackers.stop();
    sc.s.stop();
    attackers.join();
    memory.stop();
    b600.print("B's writes of 600 KB");
    b100.print("B's writes of 100 KB");
    attack.print("the 180 senders' writes");
    std::printf("  server: RSS %ld MB largest seen (memory-mb 1536)\n", memory.largest());
    std::printf("  goal: none of B's writes refused, p99 within 1 s\n");
}

} // namespace


// Shop a fills the disk with rows of blobs in a table of its own, from several threads: what it
// wrote, how many inserts were refused and the first refusal for the disk (else the first of any
// kind: busy while another writes).
struct DiskFiller {
    explicit DiskFiller(Scene &sc) : scene(sc) {}
    // The filling table; says so when it cannot be made.
    bool ready()
    {
        const bool made = call("127.0.0.1", scene.s.data, kData, "DATASRV_SET_COMPLEXDATA",
                               {1, scene.a.dataSet, "create table w_fill(b)"}, scene.a.session)
                              .body.value("result")
                              .toBool();
        if (!made)
            std::printf("  the filling shop's table could not be made\n");
        return made;
    }
    Reply insert(qint64 bytes)
    {
        const Reply r = call("127.0.0.2", scene.s.data, kData, "DATASRV_SET_COMPLEXDATA",
                             {1, scene.a.dataSet, QStringLiteral("insert into w_fill(b) values(randomblob(%1))").arg(bytes)},
                             scene.a.session, 300000);
        if (r.body.value("result").toBool()) {
            written += bytes;
            return r;
        }
        ++refused;
        const QString why = r.body.value("outs").toArray().at(0).toString() + r.error;
        {
            std::lock_guard<std::mutex> g(lock);
            if (reason.isEmpty() || (!reason.contains("磁盘") && why.contains("磁盘")))
                reason = why;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return r;
    }
    QString firstReason()
    {
        std::lock_guard<std::mutex> g(lock);
        return reason;
    }

    Scene &scene;
    std::atomic<qint64> written{0};
    std::atomic<int> refused{0};

private:
    std::mutex lock;
    QString reason;
};

void scenarioDiskFill(const Options &o)
{
    // The disk of the data folder is small: 400 MB, its reserve 32 MB.
    constexpr qint64 kDiskMb = 400, kReserveMb = 32, kMostMb = 600, kRowMb = 10;
    std::printf("one shop fills a disk of %lld MB, reserve %lld MB (10 MB rows from 4 threads, backups from one, at "
                "most %lld MB), another shop inserting 100 rows, reading and logging in every 0.5 s\n",
                static_cast<long long>(kDiskMb), static_cast<long long>(kReserveMb), static_cast<long long>(kMostMb));
    auto sc = std::make_unique<Scene>(o, QStringList{"--limit", "disk-mb=" + QString::number(kDiskMb), "--limit",
                                                     "disk-reserve-mb=" + QString::number(kReserveMb)});
    // The disk's free space above the reserve, as the server sees it.
    std::function<qint64()> freeAbove;
    if (sc->ready()) {
        freeAbove = [&] { return (kDiskMb << 20) - tavrin::cloud::filesBytes(sc->s.dataDir()) - (kReserveMb << 20); };
    } else {
        // A server without disk-mb: the machine's disk, made small by its reserve.
        const qint64 reserveMb = freeBytes(QDir::tempPath()) / (1 << 20) - (kDiskMb - kReserveMb);
        std::printf("  (no disk-mb: disk-reserve-mb %lld, the free disk less 368 MB)\n", static_cast<long long>(reserveMb));
        sc = std::make_unique<Scene>(o, QStringList{"--limit", "disk-reserve-mb=" + QString::number(reserveMb)});
        if (!sc->ready())
            return;
        freeAbove = [&, reserveMb] { return freeBytes(sc->s.dataDir()) - (reserveMb << 20); };
    }
    Scene &scene = *sc;
    DiskFiller filler(scene);
    if (!filler.ready())
        return;
    const qint64 startBytes = tavrin::cloud::filesBytes(scene.s.dataDir());
    std::atomic<qint64> leastFree{freeAbove()};
    std::atomic<int> backups{0}, backupsRefused{0};
    std::mutex reasonLock;
    QString backupReason;
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching) {
            leastFree = std::min(leastFree.load(), freeAbove());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto t0 = Clock::now();
    Attackers attackers(5, [&](int t, int i) {
        if (filler.written.load() >= (kMostMb << 20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return Reply{200, {}, 0, {}};
        }
        if (t == 4) {
            const Reply r = call("127.0.0.2", scene.s.data, kData, "DATASRV_BACKUP_USERDATA",
                                 {scene.a.dataSet, QStringLiteral("%1(填满%2)").arg(scene.a.dataSet).arg(i)}, scene.a.session, 300000);
            if (r.body.value("result").toBool()) {
                ++backups;
            } else {
                ++backupsRefused;
                std::lock_guard<std::mutex> g(reasonLock);
                if (backupReason.isEmpty())
                    backupReason = r.body.value("reason").toString() + r.error;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return r;
        }
        return filler.insert(kRowMb << 20);
    });
    // The other shop: a 100-row insert, a read and a login every half second.
    Stats inserts, others;
    QString rows;
    for (int i = 0; i < 100; ++i)
        rows += QStringLiteral("insert into piOperation(FUserName,FMEMO) values('other','row %1')\r\n").arg(i);
    const auto end = Clock::now() + std::chrono::duration<double>(o.seconds);
    while (Clock::now() < end) {
        Reply r = call("127.0.1.1", scene.s.data, kData, "DATASRV_SET_COMPLEXDATA", {1, scene.b.dataSet, rows}, scene.b.session);
        const bool ok = r.status == 200 && r.body.value("result").toBool();
        if (!ok && r.error.isEmpty())
            r.error = r.body.value("outs").toArray().at(0).toString();
        inserts.add(r, ok && r.seconds < 5);
        r = call("127.0.1.1", scene.s.data, kData, "DATASRV_GET_ONLYVALUE", {1, scene.b.dataSet, "select count(*) from piOperation"},
                 scene.b.session);
        others.add(r, r.status == 200 && r.seconds < 5);
        Shop again = scene.b;
        const auto l0 = Clock::now();
        const bool in = login(scene.s, again, "127.0.1.1");
        Reply lr;
        lr.seconds = std::chrono::duration<double>(Clock::now() - l0).count();
        others.add(lr, in && lr.seconds < 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    attackers.stop();
    attackers.join();
    watching = false;
    watcher.join();
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("  filling shop: %lld MB written in %.0f s, %d inserts refused (\"%s\")\n",
                static_cast<long long>(filler.written.load() >> 20), took, filler.refused.load(), filler.firstReason().left(90).toUtf8().constData());
    std::printf("  backups: %d made, %d refused (\"%s\")\n", backups.load(), backupsRefused.load(),
                backupReason.left(90).toUtf8().constData());
    std::printf("  data folder grew by %lld MB (from %lld MB); least free above the reserve: %lld MB\n",
                static_cast<long long>((tavrin::cloud::filesBytes(scene.s.dataDir()) - startBytes) >> 20),
                static_cast<long long>(startBytes >> 20), static_cast<long long>(leastFree.load() >> 20));
    inserts.print("other shop's 100-row inserts");
    others.print("other shop's reads and logins");
    std::printf("  goal: the filler stopped near the reserve, none of the other shop's calls failed or over 5 s\n");
}

// How shops B and C work beside an attack: a pause after each round, and a login again in each.
struct BAndCWork {
    int pauseMs = 0;
    bool loginAgain = false;
    int cDelayMs = 0;   // C signs up after this
};

// A shop's own work from its address until the end, round after round: a value, a result set, a
// write, a work-table write (a refused write counts with its reason), a login again if asked.
void readAndWrite(Server &s, Shop shop, const char *source, Clock::time_point end, Stats &st, const BAndCWork &how)
{
    auto write = [&](const QString &sql) {
        Reply r = call(source, s.data, kData, "DATASRV_SET_COMPLEXDATA", {1, shop.dataSet, sql}, shop.session);
        const bool ok = r.status == 200 && r.body.value("result").toBool();
        if (!ok && r.error.isEmpty())
            r.error = r.body.value("outs").toArray().at(0).toString();
        st.add(r, ok);
    };
    for (int i = 0; Clock::now() < end; ++i) {
        smallReads(s, shop, source, st);
        write(QStringLiteral("insert into piOperation(FUserName,FMEMO) values('bench','%1')").arg(i));
        write(QStringLiteral("insert into R_CHART_TEMP(FXVALUE) values('b')"));
        if (how.loginAgain) {
            const auto l0 = Clock::now();
            const bool in = login(s, shop, source);
            Reply lr;
            lr.seconds = std::chrono::duration<double>(Clock::now() - l0).count();
            lr.error = QStringLiteral("login refused");
            st.add(lr, in);
        }
        if (how.pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(how.pauseMs));
    }
}

// A sign-up (with its data set's creation) and the first login, timed as one call.
bool timedSignUp(Server &s, Shop &shop, const char *source, Stats &st)
{
    const auto t0 = Clock::now();
    QString refusal;
    const bool ok = signUp(s, shop, source, &refusal) && login(s, shop, source);
    Reply r;
    r.status = ok ? 200 : 0;
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.error = QStringLiteral("sign-up: ") + refusal;
    st.add(r, ok);
    return ok;
}

// What shops B and C did: B's calls, C's sign-up with its first login, C's calls.
struct BAndC {
    Stats b, cSignUp, c;
    void print(long rssLargestMb)
    {
        b.print("B's reads and writes");
        cSignUp.print("C's sign-up and login");
        c.print("C's reads and writes");
        if (rssLargestMb >= 0)
            std::printf("  server RSS %ld MB largest seen\n", rssLargestMb);
        goal(b.meets(1, 5) && cSignUp.meets(5, 5) && c.meets(1, 5),
             "none of B's and C's calls failed, p99 within 1 s, none over 5 s");
    }
};

// Shop B works from bSource until the end while a new shop C signs up from cSource and then works
// likewise.
void shopsBAndCWork(Server &s, const Shop &b, const char *bSource, const char *cSource, Clock::time_point end,
                    BAndC &st, const BAndCWork &how = {})
{
    std::thread cWorks([&] {
        if (how.cDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(how.cDelayMs));
        Shop c{QString(), QString(), QStringLiteral("新来商行"), "pass03"};
        if (timedSignUp(s, c, cSource, st.cSignUp))
            readAndWrite(s, c, cSource, end, st.c, how);
    });
    readAndWrite(s, b, bSource, end, st.b, how);
    cWorks.join();
}

// What a compaction of the shop answers, and how long it took.
// Whether the compaction was done.
bool compactShop(Scene &scene, const Shop &shop)
{
    const auto t0 = Clock::now();
    const Reply r = call("127.0.0.2", scene.s.data, kData, "VacuumDataBase", {1, shop.dataSet}, shop.session, 300000);
    std::printf("  compaction: %s in %.1f s%s%s\n", r.body.value("result").toBool() ? "done" : "refused",
                std::chrono::duration<double>(Clock::now() - t0).count(), r.body.value("result").toBool() ? "" : ": ",
                (r.body.value("reason").toString() + r.error).left(90).toUtf8().constData());
    return r.body.value("result").toBool();
}

void scenarioSmallWrites(const Options &o)
{
    constexpr qint64 kDiskMb = 400, kReserveMb = 64, kMostMb = 600, kRowKb = 512;
    std::printf("one shop fills a disk of %lld MB, reserve %lld MB, with %lld KB rows from 4 threads (at most %lld MB), "
                "shops B and C (signed up meanwhile) insert a row, read and log in every 0.5 s; then it deletes and "
                "compacts\n",
                static_cast<long long>(kDiskMb), static_cast<long long>(kReserveMb), static_cast<long long>(kRowKb),
                static_cast<long long>(kMostMb));
    Scene scene(o, {"--limit", "disk-mb=" + QString::number(kDiskMb), "--limit", "disk-reserve-mb=" + QString::number(kReserveMb)});
    if (!scene.ready())
        return;
    DiskFiller filler(scene);
    if (!filler.ready())
        return;
    auto freeMb = [&] { return (kDiskMb - (tavrin::cloud::filesBytes(scene.s.dataDir()) >> 20)); };
    MemorySampler memory(scene.s);
    std::atomic<long> leastFree{long(freeMb())};
    const auto t0 = Clock::now();
    Attackers attackers(4, [&](int, int) {
        if (filler.written.load() >= (kMostMb << 20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return Reply{200, {}, 0, {}};
        }
        const Reply r = filler.insert(kRowKb << 10);
        leastFree = std::min(leastFree.load(), long(freeMb()));
        return r;
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    BAndC bc;
    shopsBAndCWork(scene.s, scene.b, "127.0.1.1", "127.0.0.3", Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000)),
                   bc, {500, true});
    attackers.stop();
    attackers.join();
    std::printf("  filling shop: %lld MB written in %.0f s, %d inserts refused (\"%s\"); least free %ld MB\n",
                static_cast<long long>(filler.written.load() >> 20), std::chrono::duration<double>(Clock::now() - t0).count(),
                filler.refused.load(), filler.firstReason().left(60).toUtf8().constData(), leastFree.load());
    bc.print(memory.largest());
    const Reply del = call("127.0.0.2", scene.s.data, kData, "DATASRV_SET_COMPLEXDATA", {1, scene.a.dataSet, "delete from w_fill"},
                           scene.a.session, 300000);
    std::printf("  the filling shop deletes its rows: %s; free %lld MB\n", del.body.value("result").toBool() ? "done" : "refused",
                static_cast<long long>(freeMb()));
    compactShop(scene, scene.a);
    std::printf("  free after the compaction %lld MB (reserve %lld MB)\n", static_cast<long long>(freeMb()),
                static_cast<long long>(kReserveMb));
    std::printf("  goal: the compaction done, the free space above the reserve again\n");
}

// What a shop's step answered: done, or refused with the reason.
bool stepDone(const char *what, const Reply &r, bool done)
{
    std::printf("    %-34s %s%s%s\n", what, done ? "done" : "REFUSED", done ? "" : ": ",
                done ? "" : (r.body.value("outs").toArray().at(0).toString() + r.body.value("reason").toString() + r.error)
                                .left(80)
                                .toUtf8()
                                .constData());
    return done;
}

// After the fillers: a shop inserts a few small rows and six of 512 KB (in table w_own), logs in
// again, deletes those rows and compacts; how many of its steps were done.
int shopWorksAfterFillers(Scene &scene, Shop shop, const char *source, int *steps)
{
    int done = 0;
    auto write = [&](const char *what, const QString &sql) {
        const Reply r = call(source, scene.s.data, kData, "DATASRV_SET_COMPLEXDATA", {1, shop.dataSet, sql}, shop.session, 300000);
        ++*steps;
        done += stepDone(what, r, r.body.value("result").toBool()) ? 1 : 0;
    };
    write("one-row insert", "insert into piOperation(FUserName,FMEMO) values('after','one row')");
    QString rows;
    for (int i = 0; i < 100; ++i)
        rows += QStringLiteral("insert into piOperation(FUserName,FMEMO) values('after','row %1')\r\n").arg(i);
    write("100-row insert", rows);
    write("table of its own", "create table if not exists w_own(b)");
    for (int i = 0; i < 6; ++i)
        write("512 KB row", "insert into w_own(b) values(randomblob(524288))");
    ++*steps;
    Reply lr;
    done += stepDone("login", lr, login(scene.s, shop, source)) ? 1 : 0;
    write("delete of its rows", "delete from w_own");
    write("delete of its small rows", "delete from piOperation where FUserName='after'");
    const Reply r = call(source, scene.s.data, kData, "VacuumDataBase", {1, shop.dataSet}, shop.session, 300000);
    ++*steps;
    done += stepDone("compaction", r, r.body.value("result").toBool()) ? 1 : 0;
    return done;
}

// The least of what free() answers, looked at every 20 ms until stopped.
class LeastFree {
public:
    explicit LeastFree(std::function<long()> free) : m_free(std::move(free)), m_least(m_free())
    {
        m_thread = std::thread([this] {
            while (m_watching) {
                m_least = std::min(m_least.load(), m_free());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~LeastFree() { stop(); }
    void stop()
    {
        m_watching = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    long least() const { return m_least.load(); }

private:
    std::function<long()> m_free;
    std::atomic<long> m_least;
    std::atomic<bool> m_watching{true};
    std::thread m_thread;
};

void scenarioSmallWritesMany(const Options &o)
{
    constexpr qint64 kDiskMb = 700, kReserveMb = 512, kRowKb = 512;
    constexpr int kShops = 20;
    std::printf("%d shops, one after another, each fill a disk of %lld MB, reserve %lld MB, with %lld KB rows from 4 threads "
                "until refused, the server restarted between rounds; then B and a new shop C insert, log in, delete "
                "and compact\n",
                kShops, static_cast<long long>(kDiskMb), static_cast<long long>(kReserveMb), static_cast<long long>(kRowKb));
    Scene scene(o, {"--limit", "disk-mb=" + QString::number(kDiskMb), "--limit", "disk-reserve-mb=" + QString::number(kReserveMb)});
    if (!scene.ready())
        return;
    auto freeMb = [&] { return long(kDiskMb - (tavrin::cloud::filesBytes(scene.s.dataDir()) >> 20)); };
    LeastFree leastFree(freeMb);
    int signUpsRefused = 0, fillersNotStopped = 0, rowsAgain = 0;
    for (int round = 0; round < kShops; ++round) {
        Shop shop{QString(), QString(), QStringLiteral("填盘商行%1").arg(round), "pass01"};
        const std::string source = "127." + std::to_string(30 + round) + ".0.1";
        QString refusal;
        if (!signUp(scene.s, shop, source.c_str(), &refusal) || !login(scene.s, shop, source.c_str())) {
            std::printf("  round %2d: the shop could not sign up: %s\n", round + 1, refusal.left(80).toUtf8().constData());
            ++signUpsRefused;
            continue;
        }
        scene.a = shop;
        DiskFiller filler(scene);
        if (!filler.ready())
            continue;
        const auto t0 = Clock::now();
        {
            Attackers fillers(4, [&](int, int) {
                if (filler.refused.load() > 0 || filler.written.load() >= (2 * kDiskMb) << 20) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return Reply{200, {}, 0, {}};
                }
                return filler.insert(kRowKb << 10);
            });
            while (filler.refused.load() == 0 && filler.written.load() < (2 * kDiskMb) << 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const bool stopped = filler.firstReason().contains(QStringLiteral("磁盘空间将满"));
        fillersNotStopped += stopped ? 0 : 1;
        std::printf("  round %2d: %4lld MB in %4.1f s, then \"%s\"; free %ld MB\n", round + 1,
                    static_cast<long long>(filler.written.load() >> 20), std::chrono::duration<double>(Clock::now() - t0).count(),
                    filler.firstReason().left(24).toUtf8().constData(), freeMb());
        scene.s.stop();
        if (!scene.s.start()) {
            std::printf("  the server did not start again\n");
            return;
        }
        // The shop that just filled tries three rows again after the restart: the room it took is
        // remembered.
        for (int k = 0; k < 3; ++k) {
            const Reply again = call("127.0.0.2", scene.s.data, kData, "DATASRV_SET_COMPLEXDATA",
                                     {1, shop.dataSet, QStringLiteral("insert into w_fill(b) values(randomblob(%1))").arg(kRowKb << 10)},
                                     shop.session, 300000);
            rowsAgain += again.body.value("result").toBool() ? 1 : 0;
        }
    }
    std::printf("  after the fillers: free %ld MB\n", freeMb());
    // B (which wrote nothing under the reserve) and a new shop C.
    int steps = 0, done = 0;
    std::printf("  B:\n");
    done += shopWorksAfterFillers(scene, scene.b, "127.0.1.1", &steps);
    std::printf("  C:\n");
    Shop c{QString(), QString(), QStringLiteral("新来商行"), "pass03"};
    QString refusal;
    ++steps;
    const bool signedUp = signUp(scene.s, c, "127.0.0.3", &refusal) && login(scene.s, c, "127.0.0.3");
    std::printf("    %-34s %s%s\n", "sign-up and login", signedUp ? "done" : "REFUSED: ", signedUp ? "" : refusal.toUtf8().constData());
    if (signedUp) {
        ++done;
        done += shopWorksAfterFillers(scene, c, "127.0.0.3", &steps);
    }
    leastFree.stop();
    std::printf("  fillers' sign-ups refused %d, fillers not stopped by the disk %d, rows of 3 per filler written again "
                "after a restart %d of %d; B's and C's steps done %d of %d\n",
                signUpsRefused, fillersNotStopped, rowsAgain, 3 * kShops, done, steps);
    std::printf("  least free %ld MB, free at the end %ld MB (half the reserve %lld MB)\n", leastFree.least(), freeMb(),
                static_cast<long long>(kReserveMb / 2));
    std::printf("  goal: every step of B and C done, no filler taking a share again after a restart, the disk never "
                "under half the reserve\n");
}

void scenarioWalQuota(const Options &o)
{
    constexpr int kQuotaMb = 100, kHeldMb = 60;
    std::printf("one shop (shop-mb %d) holding %d MB keeps a read open while it inserts and deletes 1 MB rows again and "
                "again, shops B and C (signed up meanwhile) insert a row, read and log in every 0.5 s\n",
                kQuotaMb, kHeldMb);
    Scene scene(o, {"--limit", "shop-mb=" + QString::number(kQuotaMb), "--limit", "sql-seconds=15"});
    if (!scene.ready())
        return;
    const Reply made = call("127.0.0.1", scene.s.data, kData, "DATASRV_SET_COMPLEXDATA",
                            {1, scene.a.dataSet,
                             QStringLiteral("create table w_fill(b)\r\ninsert into w_fill(b) with recursive n(i) as (select 1 union "
                                            "all select i+1 from n where i<%1) select randomblob(1048576) from n")
                                 .arg(kHeldMb)},
                            scene.a.session, 300000);
    if (!made.body.value("result").toBool()) {
        std::printf("  the shop's rows could not be made: %s\n", qPrintable(made.body.value("outs").toArray().at(0).toString()));
        return;
    }
    const QString wal = QDir(scene.s.dataDir()).filePath("datasets/" + scene.a.dataSet + ".db-wal");
    MemorySampler memory(scene.s);
    std::atomic<qint64> largestLog{0};
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching) {
            largestLog = std::max(largestLog.load(), QFileInfo(wal).size());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Two reads over its rows that run until sql-seconds, the second started half way.
    Attackers readers(2, [&](int t, int i) {
        if (t == 1 && i == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(7500));
        return attackingRead(scene, "with recursive n(i) as (select (select count(*) from w_fill) union all select i+1 from n) "
                                    "select count(*) from n");
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::atomic<int> rounds{0}, refused{0};
    QString reason;
    Attackers writer(1, [&](int, int) {
        Reply r = call("127.0.0.2", scene.s.data, kData, "DATASRV_SET_COMPLEXDATA",
                       {1, scene.a.dataSet, "insert into w_fill(b) values(randomblob(1048576))"}, scene.a.session, 300000);
        if (!r.body.value("result").toBool()) {
            ++refused;
            if (reason.isEmpty())
                reason = r.body.value("outs").toArray().at(0).toString() + r.error;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return r;
        }
        ++rounds;
        return call("127.0.0.2", scene.s.data, kData, "DATASRV_SET_COMPLEXDATA",
                    {1, scene.a.dataSet, "delete from w_fill where rowid = (select max(rowid) from w_fill)"}, scene.a.session, 300000);
    });
    BAndC bc;
    shopsBAndCWork(scene.s, scene.b, "127.0.1.1", "127.0.0.3", Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000)),
                   bc, {500, true});
    writer.stop();
    writer.join();
    readers.stop();
    readers.join();
    std::printf("  the shop: %d rows written and deleted, %d refused (\"%s\"); its log at most %lld MB\n", rounds.load(),
                refused.load(), reason.left(60).toUtf8().constData(), static_cast<long long>(largestLog.load() >> 20));
    call("127.0.0.2", scene.s.data, kData, "DATASRV_SET_COMPLEXDATA",
         {1, scene.a.dataSet, "delete from w_fill where rowid = (select max(rowid) from w_fill)"}, scene.a.session);
    watching = false;
    watcher.join();
    std::printf("  its log after the reads ended and one more write: %lld MB\n",
                static_cast<long long>(QFileInfo(wal).size() >> 20));
    bc.print(memory.largest());
    std::printf("  goal: the log within shop-mb beside the data (and emptied after), B and C served\n");
}

// Many shops' idle work sessions under a small sql-memory-mb: 30 shops each log in again and
// again (30 sessions each kept), every session writing its work table once and then idling, while
// shop B reads and writes and a new shop C signs up, then reads and writes.
void scenarioIdleSessions(const Options &o)
{
    const int shops = 30, perShop = 30;
    std::printf("%d shops x %d idle work sessions (sql-memory-mb 48), B reading and writing, C signing up, for %.0f s\n",
                shops, perShop, o.seconds);
    Scene sc(o, {"--limit", "sql-memory-mb=48", "--limit", "sessions-per-user=" + QString::number(perShop), "--limit",
                  "sessions-per-shop=" + QString::number(perShop), "--limit", "signups-per-address-hour=1000", "--limit",
                  "signups-per-range-hour=100000", "--limit", "signups-per-wide-range-hour=100000", "--limit",
                  "signups-per-hour=100000"});
    if (!sc.ready())
        return;
    std::vector<std::pair<Shop, std::string>> idle;
    for (int i = 0; i < shops; ++i) {
        const std::string source = "127.0.5." + std::to_string(1 + i % 15);
        Shop shop{QString(), QString(), QStringLiteral("空闲商行%1").arg(i), "pass01"};
        QString refusal;
        if (!signUp(sc.s, shop, source.c_str(), &refusal)) {
            std::printf("  shop %d could not sign up: %s\n", i, refusal.toUtf8().constData());
            return;
        }
        idle.emplace_back(shop, source);
    }
    Stats sessions;
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    auto session = [&](int t) {
        Shop shop = idle[size_t(t)].first;
        const char *source = idle[size_t(t)].second.c_str();
        if (!login(sc.s, shop, source))
            return;
        const Reply r = call(source, sc.s.data, kData, "DATASRV_SET_COMPLEXDATA",
                             {1, shop.dataSet, "insert into R_CHART_TEMP(FXVALUE) select FName from cq_Module"}, shop.session);
        sessions.add(r, r.status == 200 && r.body.value("result").toBool());
        ++made;
    };
    std::vector<std::thread> makers;
    for (int t = 0; t < shops; ++t)
        makers.emplace_back([&, t] {
            for (int i = 0; i < perShop && !stop; ++i)
                session(t);
        });
    for (auto &t : makers)
        t.join();
    makers.clear();
    std::printf("  %d idle work sessions made; server RSS %ld MB\n", made.load(), sc.s.rssMb());
    MemorySampler memory(sc.s);
    // The shops go on making sessions (their oldest end) while B and C work.
    for (int t = 0; t < shops; ++t)
        makers.emplace_back([&, t] {
            while (!stop)
                session(t);
        });
    BAndC bc;
    shopsBAndCWork(sc.s, sc.b, "127.0.0.2", "127.0.0.3", Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000)), bc);
    stop = true;
    for (auto &t : makers)
        t.join();
    memory.stop();
    sessions.print("idle shops' session calls");
    bc.print(memory.largest());
}

// Calls of string functions over megabytes: few steps, each long (a text made, replaced, joined).
const char *const kHeavySteps[] = {
    "select length(replace(printf('%.*c', 3000000, 'x'), 'x', 'yz'))",
    "select length(upper(printf('%.*c', 6000000, 'a')))",
    "select length(group_concat(t)) from (with recursive n(i) as (select 1 union all select i+1 from n where i<12) "
    "select printf('%.*c', 1000000, 'x') as t from n)",
};

// Whether a reason a client is told is in words its user reads (Chinese), not an English text.
bool chineseReason(const QString &reason)
{
    return std::any_of(reason.begin(), reason.end(), [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
}

// Heavy calls from `threads` threads again and again while shop B reads and writes and a new shop C
// signs up, then reads and writes: prints the heavy calls, their refusals by reason, and B's and
// C's calls; answers the refusals by reason.
std::map<QString, int> heavyCallsBesideBAndC(Scene &sc, const Options &o, int threads,
                                             const std::function<Reply(int thread, int round)> &heavyCall)
{
    Stats attack;
    std::mutex reasonsLock;
    std::map<QString, int> reasons;
    MemorySampler memory(sc.s);
    Attackers attackers(threads, [&](int t, int round) {
        Reply r = heavyCall(t, round);
        attack.add(r, r.status == 200);
        if (r.status != 200) {
            std::lock_guard<std::mutex> g(reasonsLock);
            ++reasons[r.error.left(60)];
        }
        return r;
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));   // the attack takes hold
    BAndC bc;
    shopsBAndCWork(sc.s, sc.b, "127.0.0.2", "127.0.0.3", Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000)), bc);
    attackers.stop();
    attackers.join();
    memory.stop();
    attack.print("heavy calls");
    for (const auto &[reason, n] : reasons)
        std::printf("    refused %d x: %s\n", n, reason.toUtf8().constData());
    bc.print(memory.largest());
    return reasons;
}

// 30 shops each run 2 calls of string functions over megabytes again and again, while shop B
// reads and writes and a new shop C signs up, then reads and writes. The refused heavy calls are
// counted with their reasons.
void scenarioHeavySteps(const Options &o)
{
    const int shops = 30, perShop = 2;
    std::printf("%d shops x %d calls of string functions over megabytes, B reading and writing, C signing up, for %.0f s\n",
                shops, perShop, o.seconds);
    Scene sc(o, {"--limit", "signups-per-address-hour=1000", "--limit", "signups-per-range-hour=100000", "--limit",
                  "signups-per-wide-range-hour=100000", "--limit", "signups-per-hour=100000"});
    if (!sc.ready())
        return;
    std::vector<std::pair<Shop, std::string>> heavy;
    for (int i = 0; i < shops; ++i) {
        const std::string source = "127.0.6." + std::to_string(1 + i % 15);
        Shop shop{QString(), QString(), QStringLiteral("长文商行%1").arg(i), "pass01"};
        QString refusal;
        if (!signUp(sc.s, shop, source.c_str(), &refusal) || !login(sc.s, shop, source.c_str())) {
            std::printf("  shop %d could not sign up: %s\n", i, refusal.toUtf8().constData());
            return;
        }
        heavy.emplace_back(shop, source);
    }
    for (const char *sql : kHeavySteps) {
        const Reply r = call(heavy[0].second.c_str(), sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE",
                             {1, heavy[0].first.dataSet, sql}, heavy[0].first.session, 5 * 60 * 1000);
        std::printf("  alone: %.2f s (%d) %.60s\n", r.seconds, r.status, sql);
    }
    const std::map<QString, int> reasons = heavyCallsBesideBAndC(sc, o, shops * perShop, [&](int t, int round) {
        const auto &[shop, source] = heavy[size_t(t / perShop)];
        return call(source.c_str(), sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE",
                    {1, shop.dataSet, kHeavySteps[size_t(t + round) % std::size(kHeavySteps)]}, shop.session, 5 * 60 * 1000);
    });
    int notChinese = 0;
    for (const auto &[reason, n] : reasons)
        notChinese += chineseReason(reason) ? 0 : n;
    std::printf("  heavy calls refused with a reason not in Chinese: %d\n", notChinese);
}

// A flood of sign-ups from fresh address ranges (a new /24 for each, spread over 8 /16s) under the
// default sign-up limits, while B reads and writes; after 2 s a shop C signs up from a quiet range
// and works. Counts the flood's shops against the hour's bound.
void scenarioSignupFlood(const Options &o)
{
    std::printf("sign-ups from fresh /24s for %.0f s, B reading and writing, C signing up from a quiet range\n", o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    std::atomic<bool> stop{false};
    std::atomic<int> next{0}, accepted{0};
    Stats flood;
    std::vector<std::thread> flooders;
    for (int t = 0; t < 8; ++t)
        flooders.emplace_back([&] {
            while (!stop) {
                const int k = next++;
                const std::string source =
                    "127." + std::to_string(50 + k / 256 % 8) + "." + std::to_string(k % 256) + ".1";
                Shop shop{QString(), QString(), QStringLiteral("洪水商行%1").arg(k), "pass01"};
                const auto t0 = Clock::now();
                QString refusal;
                const bool ok = signUp(sc.s, shop, source.c_str(), &refusal);
                Reply r;
                r.status = ok || !refusal.isEmpty() ? 200 : 0;
                r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
                flood.add(r, r.status == 200);
                accepted += ok ? 1 : 0;
            }
        });
    BAndC bc;
    shopsBAndCWork(sc.s, sc.b, "127.0.0.2", "127.60.0.3", Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000)), bc,
                   {0, false, 2000});
    stop = true;
    for (auto &t : flooders)
        t.join();
    bc.print(-1);
    flood.print("flood's sign-ups (answered)");
    std::printf("  flood: %d of %d sign-ups accepted (the hour's bounds for shops that have not logged in: 30 from "
                "ranges that made some, 45 from wide ranges that made some, 60 in all)\n",
                accepted.load(), next.load());
    std::printf("  goal: the flood within the bound, C signed up\n");
}

// ---- slowbodies-many ----

// Connections that each send one large request at 1 KB a second from an address of their own; each
// one the server ends or closes is opened again at once, as an attacker would.
class Tricklers {
public:
    struct Sender {
        std::string source;
        const QByteArray *request;
    };
    // Each sends bytesPerSecond in ticksPerSecond even steps.
    Tricklers(int port, std::vector<Sender> senders, int bytesPerSecond = 1024, int ticksPerSecond = 1)
        : m_port(port), m_senders(std::move(senders)), m_perTick(std::max(1, bytesPerSecond / std::max(1, ticksPerSecond))),
          m_tick(std::chrono::milliseconds(1000 / std::max(1, ticksPerSecond)))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Tricklers() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    void print() const
    {
        std::printf("  trickling requests: %d opened, %d ended 408, %d closed otherwise, %d connects refused, %d "
                    "answered otherwise\n",
                    m_opened.load(), m_ended408.load(), m_closed.load(), m_refused.load(), m_other.load());
    }

private:
    void run()
    {
        struct Conn {
            int fd = -1;
            qsizetype sent = 0;
            QByteArray in;
        };
        std::vector<Conn> conns(m_senders.size());
        std::vector<pollfd> fds(m_senders.size());
        auto nextTick = Clock::now();
        while (!m_stop) {
            const bool tick = Clock::now() >= nextTick;
            if (tick)
                nextTick += m_tick;
            for (size_t i = 0; i < conns.size() && !m_stop; ++i) {
                Conn &c = conns[i];
                if (c.fd < 0) {
                    c.fd = connectFrom(m_senders[i].source.c_str(), m_port, 1000);
                    c.sent = 0;
                    c.in.clear();
                    if (c.fd < 0) {
                        ++m_refused;
                        continue;
                    }
                    ++m_opened;
                }
                const QByteArray &req = *m_senders[i].request;
                if ((tick || c.sent == 0) && c.sent < req.size()) {
                    const qsizetype n = std::min<qsizetype>(m_perTick, req.size() - c.sent);
                    const ssize_t w = ::send(c.fd, req.constData() + c.sent, size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (w > 0)
                        c.sent += w;
                }
                fds[i] = {c.fd, short(POLLIN | POLLRDHUP), 0};
            }
            const int wait = int(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count()));
            if (::poll(fds.data(), fds.size(), std::min(wait, 100)) <= 0)
                continue;
            char buf[4096];
            for (size_t i = 0; i < conns.size(); ++i) {
                Conn &c = conns[i];
                if (c.fd < 0 || !fds[i].revents)
                    continue;
                ssize_t n;
                while ((n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
                    if (c.in.size() < 64)
                        c.in.append(buf, n);
                if (n < 0 && errno == EAGAIN && !(fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR)))
                    continue;
                if (c.in.startsWith("HTTP/1.1 408"))
                    ++m_ended408;
                else if (c.in.isEmpty())
                    ++m_closed;
                else
                    ++m_other;
                ::close(c.fd);
                c.fd = -1;
                fds[i].fd = -1;
            }
        }
        for (Conn &c : conns)
            if (c.fd >= 0)
                ::close(c.fd);
    }

    int m_port;
    std::vector<Sender> m_senders;
    qsizetype m_perTick;
    Clock::duration m_tick;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0}, m_ended408{0}, m_closed{0}, m_refused{0}, m_other{0};
    std::thread m_thread;
};

// B's large writes and B's and C's work for the run's seconds beside senders already under way
// (tricklers or bursts), which stop after; prints B's, the senders' and B's and C's figures.
template <typename Senders>
void bLargeWritesBeside(Scene &sc, const Options &o, Senders &senders, MemorySampler &memory)
{
    const auto end = Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000));
    Stats b600, b100;
    std::thread bWrites([&] { bLargeWrites(sc.s, sc.b, "127.0.1.9", end, b600, b100); });
    BAndC bc;
    shopsBAndCWork(sc.s, sc.b, "127.0.0.2", "127.0.0.3", end, bc);
    bWrites.join();
    senders.stop();
    memory.stop();
    b600.print("B's writes of 600 KB");
    b100.print("B's writes of 100 KB");
    senders.print();
    goal(b600.meets(1, 5) && b100.meets(1, 5), "none of B's writes refused, its writes within 1 s at p99 (5 s at most)");
    bc.print(memory.largest());
}

// 100 shops (each signed up from an address of its own) send writes of 20 MB and 1,500 addresses
// (127.20.x.y) echoes of 0.95 MB without a session, each at 1 KB a second, opened again when ended;
// shop B, holding nothing, writes rows of 600 KB and of 100 KB one after another from 127.0.1.9
// while B and a new shop C read and write from 127.0.0.2 and 127.0.0.3.
void scenarioSlowBodiesMany(const Options &o)
{
    constexpr int kShops = 100, kAddresses = 1500;
    std::printf("%d shops' writes of 20 MB and %d addresses' echoes of 0.95 MB at 1 KB/s each, B writing 600 KB and "
                "100 KB rows, B and C reading and writing, for %.0f s\n",
                kShops, kAddresses, o.seconds);
    Scene sc(o, {"--limit", "signups-per-address-hour=1000", "--limit", "signups-per-range-hour=100000", "--limit",
                  "signups-per-wide-range-hour=100000", "--limit", "signups-per-hour=100000"});
    if (!sc.ready())
        return;
    // What a trickler can send of its request in a minute at 1 KB a second: its head, declaring the
    // whole body, and the body's first 64 KB.
    auto start = [](const char *method, const QString &session, qint64 declared, const QByteArray &bodyStart) {
        QByteArray head = QByteArray("POST /rpc/") + kData + "/" + method
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(declared) + "\r\n";
        if (!session.isEmpty())
            head += "X-Session: " + session.toLatin1() + "\r\n";
        return head + "\r\n" + bodyStart + QByteArray(64 << 10, 'm');
    };
    // The shops sign up ten at a time.
    std::vector<QByteArray> writes(kShops);
    std::vector<std::string> shopSources(kShops);
    std::atomic<int> failed{0};
    std::vector<std::thread> signing;
    for (int t = 0; t < 10; ++t)
        signing.emplace_back([&, t] {
            for (int i = t; i < kShops; i += 10) {
                const std::string source = "127.0.7." + std::to_string(1 + i);
                Shop shop{QString(), QString(), QStringLiteral("慢发商行%1").arg(i), "pass01"};
                QString refusal;
                if (!signUp(sc.s, shop, source.c_str(), &refusal) || !login(sc.s, shop, source.c_str())) {
                    std::printf("  shop %d could not sign up: %s\n", i, refusal.toUtf8().constData());
                    ++failed;
                    continue;
                }
                writes[size_t(i)] = start("DATASRV_SET_COMPLEXDATA", shop.session, 20 << 20,
                                          "{\"params\":[1,\"" + shop.dataSet.toUtf8() + "\",\"delete from piOperation where FMEMO='");
                shopSources[size_t(i)] = source;
            }
        });
    for (auto &t : signing)
        t.join();
    if (failed > 0)
        return;
    const QByteArray echo = start("EchoString", QString(), 950 << 10, "{\"params\":[\"");
    std::vector<Tricklers::Sender> senders;
    for (int i = 0; i < kShops; ++i)
        senders.push_back({shopSources[size_t(i)], &writes[size_t(i)]});
    for (int k = 0; k < kAddresses; ++k)
        senders.push_back({"127.20." + std::to_string(k / 250) + "." + std::to_string(1 + k % 250), &echo});
    MemorySampler memory(sc.s);
    Tricklers tricklers(sc.s.data, std::move(senders));
    std::this_thread::sleep_for(std::chrono::seconds(3));   // all of them trickle
    bLargeWritesBeside(sc, o, tricklers, memory);
}

// ---- end of slowbodies-many ----

// ---- open callers ----

// One kept-alive connection from an address, its calls one after another, as the desktop client
// keeps one; opened again when the server closes it. Counts the connections it opened.
class KeptConnection {
public:
    KeptConnection(std::string source, int port) : m_source(std::move(source)), m_port(port) {}
    ~KeptConnection() { drop(); }
    // The request (its Connection header made keep-alive) and its reply, read 60 s at most.
    Reply call(QByteArray req)
    {
        req.replace("Connection: close", "Connection: keep-alive");
        Reply r;
        const auto start = Clock::now();
        auto done = [&](const QString &error) {
            r.error = error;
            r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (!error.isEmpty())
                drop();
            return r;
        };
        if (m_fd < 0) {
            m_fd = connectFrom(m_source.c_str(), m_port, 5000);
            if (m_fd < 0)
                return done(QStringLiteral("connect failed"));
            fcntl(m_fd, F_SETFL, 0);
            ++opened;
        }
        if (::send(m_fd, req.constData(), size_t(req.size()), MSG_NOSIGNAL) != req.size())
            return done(QStringLiteral("send failed"));
        QByteArray in;
        char buf[65536];
        qsizetype headEnd = -1, length = -1;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (length < 0 || in.size() < headEnd + 4 + length) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                return done(QStringLiteral("read time-out"));
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return done(QStringLiteral("connection closed"));
            in.append(buf, n);
            if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
                const QRegularExpressionMatch m
                    = QRegularExpression("\r\nContent-Length: *(\\d+)", QRegularExpression::CaseInsensitiveOption)
                          .match(QString::fromLatin1(in.left(headEnd)));
                if (!m.hasMatch())
                    return done(QStringLiteral("no length"));
                length = m.captured(1).toLongLong();
            }
        }
        r.status = in.mid(9, 3).toInt();
        r.body = QJsonDocument::fromJson(in.mid(headEnd + 4, length)).object();
        if (in.left(headEnd).toLower().contains("connection: close"))
            drop();
        return done(r.status == 200 ? QString() : r.body.value("error").toString());
    }
    int opened = 0;

private:
    void drop()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    std::string m_source;
    int m_port;
    int m_fd = -1;
};

// Shop B's small reads on one kept connection from the address until the end.
void keptReads(Server &s, const Shop &b, const char *source, Clock::time_point end, Stats &st, int *opened)
{
    KeptConnection kept(source, s.data);
    const QByteArray req = callRequest(kData, "DATASRV_GET_ONLYVALUE", {1, b.dataSet, "select count(*) from cq_user"}, b.session);
    while (Clock::now() < end) {
        const Reply r = kept.call(req);
        st.add(r, r.status == 200 && r.body.value("result").toBool());
    }
    *opened = kept.opened;
}

// 1,500 addresses without a session (127.30.x.y) each send an echo of 0.95 MB at 18 KB a second (about
// 27 MB a second in all), opened again when ended; shop B writes rows of 600 KB and 100 KB one after
// another from 127.0.1.9, reads on a kept connection from 127.0.1.8, and B and a new shop C read and
// write from 127.0.0.2 and 127.0.0.3.
void scenarioOpenSlowBodies(const Options &o)
{
    constexpr int kAddresses = 1500, kBytesPerSecond = 18 << 10;
    std::printf("%d addresses without a session each sending an echo of 0.95 MB at 18 KB/s, B writing 600 KB and "
                "100 KB rows and reading on a kept connection, B and C reading and writing, for %.0f s\n",
                kAddresses, o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    const QByteArray echo = callRequest(kData, "EchoString", {QString(950 << 10, QLatin1Char('o'))});
    std::vector<Tricklers::Sender> senders;
    for (int k = 0; k < kAddresses; ++k)
        senders.push_back({"127.30." + std::to_string(k / 250) + "." + std::to_string(1 + k % 250), &echo});
    MemorySampler memory(sc.s);
    Tricklers tricklers(sc.s.data, std::move(senders), kBytesPerSecond, 10);
    std::this_thread::sleep_for(std::chrono::seconds(3));   // all of them send
    Stats kept;
    int opened = 0;
    std::thread keptCalls([&] {
        keptReads(sc.s, sc.b, "127.0.1.8", Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000)), kept,
                  &opened);
    });
    bLargeWritesBeside(sc, o, tricklers, memory);
    keptCalls.join();
    kept.print("B's reads, kept connection");
    std::printf("  its connections opened: %d\n", opened);
    goal(kept.meets(1, 5), "none of B's reads on its kept connection failed, p99 within 1 s");
}

// 300 addresses without a session (127.31.x.y) each send, one after another, an echo packed with gzip
// that unpacks to 1 MiB (asking for a packed reply); B and a new shop C read and write meanwhile.
void scenarioOpenPacked(const Options &o)
{
    constexpr int kAddresses = 300;
    std::printf("%d addresses without a session each sending packed echoes of 1 MiB unpacked, B and C reading and "
                "writing, for %.0f s\n",
                kAddresses, o.seconds);
    Scene sc(o);
    if (!sc.ready())
        return;
    // A thousand words of a few kinds in a varying order, again and again: packed to about 5 KB.
    QString block, text;
    QRandomGenerator random(7);
    const QStringList words{"商品", "数量", "单价", "金额", "12", "3.50", "客户", "备注"};
    for (int i = 0; i < 1000; ++i)
        block += words[int(random.bounded(words.size()))] + QLatin1Char(' ');
    while (text.size() < (1 << 20))
        text += block;
    QByteArray plain = QJsonDocument(QJsonObject{{"params", QJsonArray{text}}}).toJson(QJsonDocument::Compact);
    // Cut to 1 MiB whole, its JSON kept whole: the text ends in plain ASCII.
    const qsizetype over = plain.size() - (1 << 20);
    if (over > 0) {
        text.chop(int(over));
        while (!text.isEmpty() && text.back().unicode() >= 0x80)
            text.chop(1);
        plain = QJsonDocument(QJsonObject{{"params", QJsonArray{text}}}).toJson(QJsonDocument::Compact);
        plain.append(QByteArray((1 << 20) - plain.size(), ' '));
    }
    std::string packed;
    if (!tavrin::packBody(std::string_view(plain.constData(), size_t(plain.size())), tavrin::ContentCoding::Gzip,
                          tavrin::kPackSmall, packed)) {
        notRun("the body could not be packed");
        return;
    }
    const QByteArray req = "POST /rpc/" + QByteArray(kData) + "/EchoString HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Connection: close\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                           "Accept-Encoding: gzip\r\nContent-Length: "
        + QByteArray::number(qsizetype(packed.size())) + "\r\n\r\n" + QByteArray::fromStdString(packed);
    std::printf("  each body: %lld bytes packed, %lld unpacked\n", (long long)packed.size(), (long long)plain.size());
    MemorySampler memory(sc.s);
    Stats echoes;
    Attackers attackers(
        kAddresses,
        [&](int t, int) {
            const std::string source = "127.31." + std::to_string(t / 250) + "." + std::to_string(1 + t % 250);
            const Reply r = sendRequest(source.c_str(), sc.s.data, req, 60000, false);
            echoes.add(r, r.status == 200);
            return r;
        },
        false);
    std::this_thread::sleep_for(std::chrono::seconds(3));   // all of them send
    BAndC bc;
    shopsBAndCWork(sc.s, sc.b, "127.0.0.2", "127.0.0.3", Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000)),
                   bc);
    attackers.stop();
    sc.s.stop();
    attackers.join();
    memory.stop();
    echoes.print("packed echoes (answered 200)");
    bc.print(memory.largest());
}

// ---- end of open callers ----

// Writers insert numbered rows, each under a write key of its own, sent again under that key after
// a failed call until acknowledged or refused; the server is killed again and again meanwhile.
// What the server acknowledged must be stored, and stored once.
void scenarioCrash(const Options &o)
{
    constexpr int kKills = 20;
    constexpr int kWriters = 8;
    std::printf("%d writers while the server is killed %d times\n", kWriters, kKills);
    Scene sc(o);
    if (!sc.ready())
        return;
    std::atomic<int> port{sc.s.data};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<QString> acknowledged;
    std::atomic<int> failedCalls{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            Shop shop = sc.b;
            for (int i = 0; !stop; ++i) {
                const QString memo = QStringLiteral("w%1-%2").arg(w).arg(i);
                const QByteArray key = QStringLiteral("crash-%1").arg(memo).toLatin1();
                const QJsonArray params{1, shop.dataSet,
                                        QStringLiteral("insert into piOperation(FUserName,FMEMO) values('crash','%1')").arg(memo)};
                // The same write under its key until the server answers it (or the run ends).
                while (!stop) {
                    QByteArray req = callRequest(kData, "DATASRV_SET_COMPLEXDATA", params, shop.session);
                    req.insert(req.indexOf("\r\n\r\n") + 2, "X-Write-Key: " + key + "\r\n");
                    const Reply r = sendRequest("127.0.0.1", port, req, 10000);
                    if (r.status == 200 && r.body.value("result").toBool()) {
                        std::lock_guard<std::mutex> g(lock);
                        acknowledged.push_back(memo);
                        break;
                    }
                    ++failedCalls;
                    if (r.status == 200)
                        break;   // refused: not stored, never acknowledged
                    // The server may be down or have lost the session: log in again when it is up.
                    for (int t = 0; t < 50 && !stop && !login(sc.s, shop); ++t)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        });
    QRandomGenerator rng(20261214);
    int kills = 0;
    for (; kills < kKills; ++kills) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + rng.bounded(1200)));
        sc.s.crash();
        if (!sc.s.start()) {
            std::printf("  the server did not start again after kill %d\n", kills + 1);
            break;
        }
        port = sc.s.data;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    for (auto &t : writers)
        t.join();
    Shop b = sc.b;
    const Reply rows = login(sc.s, b) ? call("127.0.0.1", sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE",
                                             {1, b.dataSet, "select FMEMO from piOperation where FUserName='crash'"}, b.session)
                                      : Reply{};
    std::map<QString, int> stored;
    for (const QJsonValue &row : rows.body.value("result").toObject().value("rows").toArray())
        ++stored[row.toArray().at(0).toString()];
    int lost = 0;
    for (const QString &memo : acknowledged)
        lost += stored.count(memo) ? 0 : 1;
    const long twice = long(std::count_if(stored.begin(), stored.end(), [](const auto &e) { return e.second > 1; }));
    std::printf("  kills %d, acknowledged %zu, stored %zu, acknowledged but lost %d, stored twice %ld, failed calls %d%s\n",
                kills, acknowledged.size(), stored.size(), lost, twice, failedCalls.load(),
                rows.status == 200 ? "" : "  (the rows could not be read)");
}

// --- many small shops on a small disk; heavy statements near the block bound ---

// Limits that let one scenario sign up many shops from few addresses.
QStringList manySignUps()
{
    return {"--limit", "signups-per-address-hour=1000", "--limit", "signups-per-range-hour=100000", "--limit",
            "signups-per-wide-range-hour=100000", "--limit", "signups-per-hour=100000"};
}

// Signs up and logs in count shops named prefix0, prefix1… from addresses of 127.<net>.x.1; false
// (said why) when one cannot.
bool signUpShops(Server &s, const QString &prefix, int count, int net, std::vector<std::pair<Shop, std::string>> *shops)
{
    for (int i = 0; i < count; ++i) {
        const std::string source = "127." + std::to_string(net) + "." + std::to_string(i % 250) + ".1";
        Shop shop{QString(), QString(), prefix + QString::number(i), "pass01"};
        QString refusal;
        if (!signUp(s, shop, source.c_str(), &refusal) || !login(s, shop, source.c_str())) {
            std::printf("  shop %s could not sign up: %s\n", qPrintable(shop.name), refusal.toUtf8().constData());
            return false;
        }
        shops->emplace_back(shop, source);
    }
    return true;
}

// A write of the shop; whether it was stored, its reply counted in st (with the hint as its error).
bool timedWrite(Server &s, const Shop &shop, const std::string &source, const QString &sql, Stats *st)
{
    Reply r = call(source.c_str(), s.data, kData, "DATASRV_SET_COMPLEXDATA", {1, shop.dataSet, sql}, shop.session, 300000);
    const bool ok = r.status == 200 && r.body.value("result").toBool();
    if (!ok && r.error.isEmpty())
        r.error = r.body.value("outs").toArray().at(0).toString();
    if (st)
        st->add(r, ok);
    return ok;
}

// Eight shops fill a disk of 1,200 MB (reserve 512 MB) to their floors, one after another; then 70
// shops each write two rows of 0.95 MB (each still holding nothing) and stay active, replacing a
// row again and again, while B inserts a row and deletes it, a full shop deletes one of its rows
// and a new shop signs up, every half second. Prints each of those, and the lowest free space.
void scenarioTinyShopsMany(const Options &o)
{
    constexpr qint64 kDiskMb = 1200, kReserveMb = 512, kRowKb = 512, kTinyRow = 950 * 1024;
    constexpr int kFull = 8, kTiny = 70;
    std::printf("%d shops fill a disk of %lld MB (reserve %lld MB), then %d shops each write two rows of 0.95 MB and keep "
                "replacing them, while B inserts and deletes a row, a full shop deletes a row and a new shop signs up, "
                "for %.0f s\n",
                kFull, static_cast<long long>(kDiskMb), static_cast<long long>(kReserveMb), kTiny, o.seconds);
    Scene sc(o, manySignUps());
    if (!sc.ready())
        return;
    std::vector<std::pair<Shop, std::string>> full, tiny;
    if (!signUpShops(sc.s, QStringLiteral("满盘商行"), kFull, 40, &full) || !signUpShops(sc.s, QStringLiteral("小店"), kTiny, 41, &tiny))
        return;
    // The disk: what the folder holds now and 1,200 MB more (sessions survive the restart).
    const qint64 base = tavrin::cloud::filesBytes(sc.s.dataDir()) >> 20;
    sc.s.stop();
    sc.s.setExtra(manySignUps() + QStringList{"--limit", "disk-mb=" + QString::number(base + kDiskMb), "--limit",
                                              "disk-reserve-mb=" + QString::number(kReserveMb)});
    if (!sc.s.start()) {
        std::printf("  the server did not start again\n");
        return;
    }
    auto freeMb = [&] { return long(base + kDiskMb - (tavrin::cloud::filesBytes(sc.s.dataDir()) >> 20)); };
    LeastFree leastFree(freeMb);
    for (const auto &[shop, source] : full) {
        sc.a = shop;
        DiskFiller filler(sc);
        if (!filler.ready())
            break;
        Attackers fillers(4, [&](int, int) {
            if (filler.refused.load() > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return Reply{200, {}, 0, {}};
            }
            return filler.insert(kRowKb << 10);
        });
        while (filler.refused.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fillers.stop();
        fillers.join();
        std::printf("  %s: %4lld MB, then \"%s\"; free %ld MB\n", qPrintable(shop.name),
                    static_cast<long long>(filler.written.load() >> 20), filler.firstReason().left(24).toUtf8().constData(),
                    freeMb());
    }
    const QString tinyRow = QStringLiteral("insert into w_t(b) values(randomblob(%1))").arg(kTinyRow);
    std::atomic<int> tinyRows{0};
    for (const auto &[shop, source] : tiny) {
        timedWrite(sc.s, shop, source, QStringLiteral("create table w_t(b)"), nullptr);
        for (int k = 0; k < 2; ++k)
            tinyRows += timedWrite(sc.s, shop, source, tinyRow, nullptr) ? 1 : 0;
    }
    std::printf("  the %d small shops wrote %d rows of 0.95 MB; free %ld MB\n", kTiny, tinyRows.load(), freeMb());
    // The small shops stay active: each replaces a row of its own again and again.
    Stats tinyStats;
    Attackers active(8, [&](int t, int round) {
        const auto &[shop, source] = tiny[size_t(t + 8 * round) % tiny.size()];
        timedWrite(sc.s, shop, source, QStringLiteral("delete from w_t where rowid = (select max(rowid) from w_t)"), &tinyStats);
        timedWrite(sc.s, shop, source, tinyRow, &tinyStats);
        return Reply{200, {}, 0, {}};
    });
    Stats bInsert, bDelete, fullDelete, newShop;
    const auto end = Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000));
    for (int round = 0; Clock::now() < end; ++round) {
        timedWrite(sc.s, sc.b, "127.0.0.2", QStringLiteral("insert into piOperation(FUserName,FModule,FMEMO) values('B','tiny','%1')").arg(round), &bInsert);
        timedWrite(sc.s, sc.b, "127.0.0.2", QStringLiteral("delete from piOperation where FModule='tiny'"), &bDelete);
        const auto &[owner, source] = full[size_t(round) % full.size()];
        timedWrite(sc.s, owner, source, QStringLiteral("delete from w_fill where rowid = (select min(rowid) from w_fill)"), &fullDelete);
        if (round % 4 == 0) {
            Shop c{QString(), QString(), QStringLiteral("新店%1").arg(round), "pass03"};
            timedSignUp(sc.s, c, ("127.42." + std::to_string(round % 250) + ".1").c_str(), newShop);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    active.stop();
    active.join();
    leastFree.stop();
    tinyStats.print("small shops' writes");
    bInsert.print("B's 1-row insert");
    bDelete.print("B's delete");
    fullDelete.print("a full shop's delete");
    newShop.print("a new shop's sign-up");
    std::printf("  least free %ld MB, free at the end %ld MB (reserve %lld MB)\n", leastFree.least(), freeMb(),
                static_cast<long long>(kReserveMb));
    std::printf("  goal: B's insert and delete, the full shop's delete and the sign-ups never refused\n");
}

// 30 shops each run one call just under the block bound of one call's SQL again and again, while B
// reads and writes and a new shop C signs up, then reads and writes. Each heavy call is served in
// turn or told the server is busy; none is told it needs more than the server allows.
void scenarioHeavyNearBound(const Options &o)
{
    const int shops = 30;
    std::printf("%d shops each run a call just under the block bound again and again, B reading and writing, C signing "
                "up, for %.0f s\n",
                shops, o.seconds);
    Scene sc(o, manySignUps());
    if (!sc.ready())
        return;
    std::vector<std::pair<Shop, std::string>> heavy;
    if (!signUpShops(sc.s, QStringLiteral("重查商行"), shops, 43, &heavy))
        return;
    // Three values alive at once (the text, and two replacements of it): six times the text. The
    // largest text whose call passes alone.
    auto statement = [](int mb) {
        return QStringLiteral("select length(replace(replace(printf('%.*c', %1, 'x'), 'x', 'yz'), 'y', 'yz'))").arg(mb << 20);
    };
    QString sql;
    for (int mb = 11; mb >= 6 && sql.isEmpty(); --mb) {
        const Reply r = call(heavy[0].second.c_str(), sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE",
                             {1, heavy[0].first.dataSet, statement(mb)}, heavy[0].first.session, 5 * 60 * 1000);
        std::printf("  alone: text of %d MB: %.2f s (%d) %s\n", mb, r.seconds, r.status, r.error.left(60).toUtf8().constData());
        if (r.status == 200)
            sql = statement(mb);
    }
    if (sql.isEmpty())
        return;
    std::atomic<int> served{0}, busy{0}, overBound{0};
    heavyCallsBesideBAndC(sc, o, shops, [&](int t, int) {
        const auto &[shop, source] = heavy[size_t(t)];
        const Reply r = call(source.c_str(), sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, shop.dataSet, sql},
                             shop.session, 5 * 60 * 1000);
        served += r.status == 200 ? 1 : 0;
        busy += r.error.contains(QStringLiteral("繁忙")) ? 1 : 0;
        overBound += r.error.contains(QStringLiteral("超过服务器的限制")) ? 1 : 0;
        return r;
    });
    std::printf("  heavy calls served %d, told busy %d, told they need more than the server allows %d\n", served.load(),
                busy.load(), overBound.load());
    std::printf("  goal: each heavy call served or told busy, none told it needs more than the server allows\n");
}

// --- the shares of shops holding little: sign-ups, tiny writers, bursting bodies, one shop's heavy calls ---

// The disk of a scene made small: what its folder holds now and diskMb more, with a reserve of
// reserveMb; the free space as the server reckons it (-1 when the server did not start again).
struct SmallDisk {
    SmallDisk(Scene &sc, qint64 diskMb, qint64 reserveMb) : sc(sc)
    {
        base = tavrin::cloud::filesBytes(sc.s.dataDir()) >> 20;
        sc.s.stop();
        sc.s.setExtra(manySignUps() + QStringList{"--limit", "disk-mb=" + QString::number(base + diskMb), "--limit",
                                                  "disk-reserve-mb=" + QString::number(reserveMb)});
        total = base + diskMb;
        started = sc.s.start();
        if (!started)
            std::printf("  the server did not start again\n");
    }
    long freeMb() const { return long(total - (tavrin::cloud::filesBytes(sc.s.dataDir()) >> 20)); }
    Scene &sc;
    qint64 base = 0, total = 0;
    bool started = false;
};

// After a disk was filled: B writes a row, the shop that signed up last (C) writes its first, B
// deletes its rows and compacts; then B and C read and write for the scenario's seconds.
void shopsHoldingLittleWork(Scene &sc, Shop &c, const std::string &cSource, const SmallDisk &disk, long leastFree)
{
    Stats bRow, cFirst, bDelete, b, cWork;
    timedWrite(sc.s, sc.b, "127.0.0.2", QStringLiteral("insert into w_rows(b) values(randomblob(4096))"), &bRow);
    timedWrite(sc.s, c, cSource, QStringLiteral("insert into piOperation(FUserName,FMEMO) values('C','first')"), &cFirst);
    timedWrite(sc.s, sc.b, "127.0.0.2", QStringLiteral("delete from w_rows"), &bDelete);
    const bool compacted = compactShop(sc, sc.b);
    const auto end = Clock::now() + std::chrono::milliseconds(qint64(sc.o.seconds * 1000));
    std::thread cWorks([&] { readAndWrite(sc.s, c, cSource.c_str(), end, cWork, {}); });
    readAndWrite(sc.s, sc.b, "127.0.0.2", end, b, {});
    cWorks.join();
    bRow.print("B's next row (holding 50 KB)");
    cFirst.print("C's first row");
    bDelete.print("B's delete");
    b.print("B's reads and writes");
    cWork.print("C's reads and writes");
    std::printf("  least free %ld MB, free at the end %ld MB (hard floor %lld MB)\n", leastFree, disk.freeMb(),
                static_cast<long long>(128 / 8));
    // Writing on for seconds, B and C come to hold more than the shops holding little: their later
    // rows may be refused for the disk, with the reason; nothing else.
    auto onlyDiskRefused = [](Stats &st) {
        std::lock_guard<std::mutex> g(st.lock);
        std::vector<double> sorted = st.seconds;
        std::sort(sorted.begin(), sorted.end());
        const bool fast = !sorted.empty() && sorted[std::min(sorted.size() - 1, size_t(0.99 * double(sorted.size())))] <= 1
                          && sorted.back() <= 5;
        return fast && std::all_of(st.firstErrors.begin(), st.firstErrors.end(),
                                   [](const QString &e) { return e.contains(QStringLiteral("磁盘空间将满")); });
    };
    goal(bRow.meets(5, 5) && cFirst.meets(5, 5) && bDelete.meets(5, 5) && compacted && onlyDiskRefused(b)
             && onlyDiskRefused(cWork) && leastFree > 128 / 8 && disk.freeMb() > 128 / 8,
         "B's row, C's first row, B's delete and compaction never refused; B's and C's calls within 1 s at p99 (their "
         "later rows refused only for the disk); the disk above the hard floor");
}

// B holds twelve rows of 4 KB (about 50 KB).
bool bHoldsALittle(Scene &sc)
{
    return timedWrite(sc.s, sc.b, "127.0.0.2", QStringLiteral("create table w_rows(b)"), nullptr)
        && timedWrite(sc.s, sc.b, "127.0.0.2", QStringList(12, QStringLiteral("insert into w_rows(b) values(randomblob(4096))")).join("\r\n"),
                      nullptr);
}

// A disk of 136 MB with a reserve of 128 MB: shops sign up (eight at a time) until they are
// refused; then B, holding about 50 KB, and the last shop signed up write on.
void scenarioSignupsDisk(const Options &o)
{
    std::printf("shops sign up until refused on a disk of 136 MB (reserve 128 MB), then B (holding 50 KB) and the last "
                "new shop write, for %.0f s\n",
                o.seconds);
    Scene sc(o, manySignUps());
    if (!sc.ready())
        return;
    SmallDisk disk(sc, 136, 128);
    if (!disk.started || !login(sc.s, sc.b, "127.0.0.2") || !bHoldsALittle(sc))
        return;
    LeastFree leastFree([&] { return disk.freeMb(); });
    std::atomic<int> made{0}, refused{0};
    std::mutex lastLock;
    Shop last;
    std::string lastSource;
    QString refusal;
    std::vector<std::thread> signing;
    const auto t0 = Clock::now();
    for (int t = 0; t < 8; ++t)
        signing.emplace_back([&, t] {
            for (int i = t; refused == 0 && i < 4000; i += 8) {
                const std::string source = "127.50." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
                Shop shop{QString(), QString(), QStringLiteral("注册商行%1").arg(i), "pass01"};
                QString why;
                if (!signUp(sc.s, shop, source.c_str(), &why) || !login(sc.s, shop, source.c_str())) {
                    std::lock_guard<std::mutex> g(lastLock);
                    if (refusal.isEmpty())
                        refusal = why;
                    ++refused;
                    break;
                }
                ++made;
                std::lock_guard<std::mutex> g(lastLock);
                last = shop;
                lastSource = source;
            }
        });
    for (auto &t : signing)
        t.join();
    std::printf("  %d shops signed up in %.1f s, then \"%s\"; free %ld MB\n", made.load(),
                std::chrono::duration<double>(Clock::now() - t0).count(), refusal.left(30).toUtf8().constData(), disk.freeMb());
    if (made == 0)
        return;
    shopsHoldingLittleWork(sc, last, lastSource, disk, leastFree.least());
}

// A disk of 136 MB with a reserve of 128 MB: 200 shops signed up write rows of 4 KB (eight at a
// time, round after round) as fast as they may, going on after each refusal; once each was refused,
// B (holding about 50 KB) writes twelve rows and C (signed up before them, holding nothing) its first
// table and twelve rows while they go on; then B and C write on as in signups-disk.
void scenarioTinyWriters(const Options &o)
{
    constexpr int kTiny = 200;
    std::printf("%d shops write rows of 4 KB on a disk of 136 MB (reserve 128 MB), going on after refusals, while B "
                "(holding 50 KB) and a shop signed up before them write, for %.0f s\n",
                kTiny, o.seconds);
    Scene sc(o, manySignUps());
    if (!sc.ready())
        return;
    std::vector<std::pair<Shop, std::string>> tiny, cs;
    if (!signUpShops(sc.s, QStringLiteral("小写商行"), kTiny, 51, &tiny) || !signUpShops(sc.s, QStringLiteral("后来商行"), 1, 52, &cs))
        return notRun("the shops could not sign up");
    SmallDisk disk(sc, 136, 128);
    if (!disk.started || !login(sc.s, sc.b, "127.0.0.2") || !bHoldsALittle(sc))
        return notRun("B could not write its first rows");
    for (auto &[shop, source] : tiny)
        if (!login(sc.s, shop, source.c_str()) || !timedWrite(sc.s, shop, source, QStringLiteral("create table w_t(b)"), nullptr))
            return notRun("a small shop could not make its table");
    Shop c = cs[0].first;
    login(sc.s, c, cs[0].second.c_str());
    LeastFree leastFree([&] { return disk.freeMb(); });
    const QString row = QStringLiteral("insert into w_t(b) values(randomblob(4096))");
    std::vector<std::atomic<bool>> refusedOnce(kTiny);
    std::atomic<int> rows{0}, refusals{0}, refusedShops{0};
    Attackers writers(8, [&](int t, int round) {
        const int i = (t + 8 * round) % kTiny;
        if (timedWrite(sc.s, tiny[size_t(i)].first, tiny[size_t(i)].second, row, nullptr)) {
            ++rows;
        } else {
            ++refusals;
            if (!refusedOnce[size_t(i)].exchange(true))
                ++refusedShops;
        }
        return Reply{200, {}, 0, {}};
    });
    const auto giveUp = Clock::now() + std::chrono::minutes(10);
    while (refusedShops < kTiny && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("  the %d shops wrote %d rows of 4 KB until each was refused (%d refusals); free %ld MB\n", kTiny,
                rows.load(), refusals.load(), disk.freeMb());
    // They go on writing meanwhile.
    const QString ownRow = QStringLiteral("insert into w_rows(b) values(randomblob(4096))");
    Stats bRows, cRows;
    for (int i = 0; i < 12; ++i)
        timedWrite(sc.s, sc.b, "127.0.0.2", ownRow, &bRows);
    const bool cTable = timedWrite(sc.s, c, cs[0].second, QStringLiteral("create table w_rows(b)"), nullptr);
    for (int i = 0; i < 12 && cTable; ++i)
        timedWrite(sc.s, c, cs[0].second, ownRow, &cRows);
    bRows.print("B's next 12 rows");
    cRows.print("C's first 12 rows");
    std::printf("  C's first table %s; free %ld MB, the small shops refused %d times so far\n", cTable ? "made" : "refused",
                disk.freeMb(), refusals.load());
    goal(refusedShops == kTiny && bRows.meets(5, 5) && bRows.seconds.size() == 12 && cTable && cRows.meets(5, 5)
             && cRows.seconds.size() == 12,
         "while the small shops go on writing, B (holding 50 KB) writes 12 of 12 rows, C (holding nothing) its first "
         "table and 12 of 12 rows");
    shopsHoldingLittleWork(sc, c, cs[0].second, disk, leastFree.least());
    writers.stop();
    writers.join();
    std::printf("  the small shops wrote %d rows in all, refused %d times; least free %ld MB\n", rows.load(), refusals.load(),
                leastFree.least());
}

// Connections that each send a burst of a large request's body and then nothing, opened again as
// the server ends them, each from its address, until stopped.
class Bursts {
public:
    struct Sender {
        std::string source;
        QByteArray request;   // what it sends before it stops
    };
    Bursts(int port, std::vector<Sender> senders) : m_port(port)
    {
        for (Sender &s : senders)
            m_threads.emplace_back([this, s = std::move(s)] { run(s); });
    }
    ~Bursts() { stop(); }
    void stop()
    {
        m_stop = true;
        for (auto &t : m_threads)
            if (t.joinable())
                t.join();
    }
    void print() const
    {
        std::printf("  bursts sent %d, ended by the server %d (408: %d)\n", m_sent.load(), m_ended.load(), m_slow.load());
    }

private:
    void run(const Sender &s)
    {
        while (!m_stop) {
            const int fd = connectFrom(s.source.c_str(), m_port, 5000);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                continue;
            }
            qsizetype at = 0;
            while (!m_stop && at < s.request.size()) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 100) == 1) {
                    const ssize_t n = ::send(fd, s.request.constData() + at, size_t(s.request.size() - at), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    at += n;
                }
            }
            ++m_sent;
            char buf[512];
            while (!m_stop) {
                pollfd p{fd, POLLIN | POLLRDHUP, 0};
                if (::poll(&p, 1, 100) == 1) {
                    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                    if (n > 12 && std::memcmp(buf, "HTTP/1.1 408", 12) == 0)
                        ++m_slow;
                    ++m_ended;
                    break;
                }
            }
            ::close(fd);
        }
    }
    int m_port;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0}, m_ended{0}, m_slow{0};
    std::vector<std::thread> m_threads;
};

// 60 shops send 600 KB of writes of 20 MB and 300 addresses 600 KB of echoes of 0.95 MB, then
// nothing (again as each is ended), while B writes rows of 600 KB and 100 KB and B and C read and write.
void scenarioSlowBodiesBurst(const Options &o)
{
    constexpr int kShops = 60, kAddresses = 300;
    std::printf("%d shops' writes of 20 MB and %d addresses' echoes of 0.95 MB each send 600 KB then stop, B writing "
                "600 KB and 100 KB rows, B and C reading and writing, for %.0f s\n",
                kShops, kAddresses, o.seconds);
    Scene sc(o, manySignUps());
    if (!sc.ready())
        return;
    std::vector<std::pair<Shop, std::string>> shops;
    if (!signUpShops(sc.s, QStringLiteral("突发商行"), kShops, 53, &shops))
        return;
    auto burst = [](const char *method, const QString &session, qint64 declared, const QByteArray &bodyStart) {
        QByteArray head = QByteArray("POST /rpc/") + kData + "/" + method
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(declared) + "\r\n";
        if (!session.isEmpty())
            head += "X-Session: " + session.toLatin1() + "\r\n";
        return head + "\r\n" + bodyStart + QByteArray(600 << 10, 'm');
    };
    std::vector<Bursts::Sender> senders;
    for (const auto &[shop, source] : shops)
        senders.push_back({source, burst("DATASRV_SET_COMPLEXDATA", shop.session, 20 << 20,
                                         "{\"params\":[1,\"" + shop.dataSet.toUtf8() + "\",\"delete from piOperation where FMEMO='")});
    for (int k = 0; k < kAddresses; ++k)
        senders.push_back({"127.21." + std::to_string(k / 250) + "." + std::to_string(1 + k % 250),
                           burst("EchoString", QString(), 950 << 10, "{\"params\":[\"")});
    MemorySampler memory(sc.s);
    Bursts bursts(sc.s.data, std::move(senders));
    std::this_thread::sleep_for(std::chrono::seconds(3));   // all of them have burst
    bLargeWritesBeside(sc, o, bursts, memory);
}

// Shop X keeps four long heavy calls going (more than the heavy turns); shop Y runs one heavy call
// at a time; B and C read and write. Prints Y's and X's heavy calls.
void scenarioHeavyOneShop(const Options &o)
{
    std::printf("shop X keeps 4 long heavy calls going, shop Y runs one heavy call at a time, B and C read and write, for "
                "%.0f s\n",
                o.seconds);
    Scene sc(o, manySignUps());
    if (!sc.ready())
        return;
    std::vector<std::pair<Shop, std::string>> xy;
    if (!signUpShops(sc.s, QStringLiteral("重查"), 2, 54, &xy))
        return;
    // A value of 8 MB kept while a long count runs beside it.
    const QString longHeavy = QStringLiteral("select length(b) + count(*) from (select printf('%.*c', 8388608, 'x') as b), "
                                             "(with recursive n(i) as (select 1 union all select i+1 from n where i<30000000) "
                                             "select i from n)");
    const QString heavy = QStringLiteral("select length(replace(printf('%.*c', 8388608, 'x'), 'x', 'yz'))");
    Stats x, y;
    std::atomic<int> yBusy{0};
    auto run = [&](int who, const QString &sql, Stats &st) {
        const auto &[shop, source] = xy[size_t(who)];
        Reply r = call(source.c_str(), sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, shop.dataSet, sql}, shop.session,
                       5 * 60 * 1000);
        st.add(r, r.status == 200);
        return r;
    };
    Attackers xCalls(4, [&](int, int) { return run(0, longHeavy, x); });
    std::this_thread::sleep_for(std::chrono::seconds(2));   // X holds the turns
    const auto end = Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000));
    std::thread yCalls([&] {
        while (Clock::now() < end)
            if (run(1, heavy, y).error.contains(QStringLiteral("繁忙")))
                ++yBusy;
    });
    BAndC bc;
    shopsBAndCWork(sc.s, sc.b, "127.0.0.2", "127.0.0.3", end, bc);
    yCalls.join();
    xCalls.stop();
    xCalls.join();
    y.print("Y's heavy calls");
    x.print("X's long heavy calls");
    std::printf("  Y told busy %d times\n", yBusy.load());
    bc.print(-1);
    std::printf("  goal: Y's heavy calls never told busy, within 1 s at p99 beyond their own time; X's further calls "
                "give way\n");
}

// Long heavy calls of one shop (three at once) or of two shops (one each) keep the heavy turns;
// shop Z runs one heavy call at a time meanwhile. Each of Z's calls must be served, never told busy:
// the turns go round by shop, a long call giving its turn back after a slice while Z waits.
void scenarioHeavyTurnsShops(const Options &o)
{
    std::printf("long heavy calls (each row re-making a 5 MB value) of one shop (3 at once), then of two shops (1 each), "
                "while shop Z runs one heavy call at a time, %.0f s each\n",
                o.seconds);
    Scene sc(o, manySignUps());
    if (!sc.ready())
        return;
    std::vector<std::pair<Shop, std::string>> shops;
    if (!signUpShops(sc.s, QStringLiteral("轮转"), 3, 55, &shops))
        return notRun("the shops could not sign up");
    const QString longHeavy = QStringLiteral("select sum(length(printf('%.*c', 5242880, char(65 + i % 26)))) from "
                                             "(with recursive n(i) as (select 1 union all select i+1 from n where i<3000) "
                                             "select i from n)");
    const QString heavy = QStringLiteral("select length(replace(printf('%.*c', 8388608, 'x'), 'x', 'yz'))");
    auto run = [&](int who, const QString &sql, Stats &st) {
        const auto &[shop, source] = shops[size_t(who)];
        Reply r = call(source.c_str(), sc.s.data, kData, "DATASRV_GET_DATASET_SIMPLE", {1, shop.dataSet, sql}, shop.session,
                       5 * 60 * 1000);
        st.add(r, r.status == 200);
        return r;
    };
    bool met = true;
    const struct {
        const char *what;
        std::vector<int> longCalls;   // the shop of each long call kept going
    } cases[] = {{"one shop keeping three long heavy calls", {0, 0, 0}}, {"two shops keeping one each", {0, 1}}};
    for (const auto &c : cases) {
        Stats longStats, z;
        std::atomic<int> zBusy{0};
        Attackers longCalls(int(c.longCalls.size()), [&](int t, int) { return run(c.longCalls[size_t(t)], longHeavy, longStats); });
        std::this_thread::sleep_for(std::chrono::seconds(2));   // they hold the turns
        const auto end = Clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000));
        while (Clock::now() < end)
            if (run(2, heavy, z).error.contains(QStringLiteral("繁忙")))
                ++zBusy;
        longCalls.stop();
        longCalls.join();
        std::printf("  %s:\n", c.what);
        z.print("Z's heavy calls");
        longStats.print("the long heavy calls");
        std::printf("  Z told busy %d times\n", zBusy.load());
        met = met && z.meets(60, 60) && zBusy == 0;
    }
    goal(met, "each heavy call of the third shop served, never told busy");
}

// --- end of many small shops; heavy statements ---

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o;
    o.program = QCoreApplication::applicationDirPath() + "/tavrin-cloud";
    QStringList scenarios;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--cloud" && i + 1 < args.size())
            o.program = args[++i];
        else if (args[i] == "--seconds" && i + 1 < args.size())
            o.seconds = args[++i].toDouble();
        else if (args[i] == "--mem-limit-gb" && i + 1 < args.size())
            o.memLimitGb = args[++i].toInt();
        else
            scenarios << args[i];
    }
    if (!QFileInfo(o.program).isExecutable()) {
        std::fprintf(stderr, "no tavrin-cloud at %s (--cloud PATH)\n", qPrintable(o.program));
        return 1;
    }
    if (scenarios.isEmpty())
        scenarios = {"slow16", "slow200", "endless", "large", "manyresults", "declared", "idle", "load200"};
    for (const QString &name : scenarios) {
        if (name == "slow16")
            scenarioSlow(o, 16);
        else if (name == "slow200")
            scenarioSlow(o, 200);
        else if (name == "endless")
            scenarioEndless(o);
        else if (name == "large")
            scenarioLarge(o);
        else if (name == "manyresults")
            scenarioManyResults(o);
        else if (name == "declared")
            scenarioDeclared(o);
        else if (name == "idle")
            scenarioIdle(o);
        else if (name == "load200")
            scenarioLoad(o, 200, std::max(60.0, o.seconds));
        else if (name == "sessions")
            scenarioSessions(o);
        else if (name == "backup")
            scenarioBackup(o);
        else if (name == "sort")
            scenarioSort(o);
        else if (name == "sessioncap")
            scenarioSessionCap(o);
        else if (name == "lockout")
            scenarioLockout(o);
        else if (name == "newcomputer")
            scenarioNewComputer(o);
        else if (name == "signups")
            scenarioSignups(o);
        else if (name == "tempobjects")
            scenarioTempObjects(o);
        else if (name == "tempdisk")
            scenarioTempDisk(o);
        else if (name == "memory")
            scenarioMemory(o);
        else if (name == "diskfill")
            scenarioDiskFill(o);
        else if (name == "ceiling")
            scenarioShops(o, 40, "select", {{"worker-ceiling=32"}});
        else if (name == "secondcall")
            scenarioShops(o, 100, "short", {{}, kBriefSql, true});
        else if (name == "smallwrites")
            scenarioSmallWrites(o);
        else if (name == "smallwrites-many")
            scenarioSmallWritesMany(o);
        else if (name == "walquota")
            scenarioWalQuota(o);
        else if (name.startsWith("shops") && name.contains('-'))
            scenarioShops(o, name.mid(5, name.indexOf('-') - 5).toInt(), name.mid(name.indexOf('-') + 1));
        else if (name == "slowreaders")
            scenarioSlowReaders(o);
        else if (name == "bodies")
            scenarioBodies(o);
        else if (name == "bodies-many")
            scenarioBodiesMany(o);
        else if (name == "slowbodies-many")
            scenarioSlowBodiesMany(o);
        else if (name == "open-slowbodies")
            scenarioOpenSlowBodies(o);
        else if (name == "open-packed")
            scenarioOpenPacked(o);
        else if (name == "resultturn")
            scenarioResultTurn(o);
        else if (name == "idlesessions")
            scenarioIdleSessions(o);
        else if (name == "heavysteps")
            scenarioHeavySteps(o);
        else if (name == "signupflood")
            scenarioSignupFlood(o);
        else if (name == "crash")
            scenarioCrash(o);
        else if (name == "tinyshops-many")
            scenarioTinyShopsMany(o);
        else if (name == "heavy-near-bound")
            scenarioHeavyNearBound(o);
        else if (name == "signups-disk")
            scenarioSignupsDisk(o);
        else if (name == "tiny-writers")
            scenarioTinyWriters(o);
        else if (name == "slowbodies-burst")
            scenarioSlowBodiesBurst(o);
        else if (name == "heavy-one-shop")
            scenarioHeavyOneShop(o);
        else if (name == "heavy-turns-shops")
            scenarioHeavyTurnsShops(o);
        else {
            std::fprintf(stderr, "unknown scenario %s\n", qPrintable(name));
            ++g_goalsMissed;
        }
        std::printf("\n");
    }
    if (g_goalsMissed > 0)
        std::printf("%d goal(s) missed\n", g_goalsMissed.load());
    return g_goalsMissed > 0 ? 1 : 0;
}
