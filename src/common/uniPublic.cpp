// Small shared helpers: server values, texts, input checks, files, dates, device identity.
#include "common/uniPublic.h"

#include "common/SqlText.h"
#include "platform/DeviceIdentity.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tavrin {

// ---- Server values -----------------------------------------------------------------------------

namespace {

// Builds "select fn(field) as field from table where". The alias keeps the field's own name as the
// column name, and an empty where leaves only a trailing space.
QString extremeSQL(const QString &fn, const QString &table, const QString &field, const QString &where)
{
    return QStringLiteral("select ") + fn + QLatin1Char('(') + field + QStringLiteral(") as ") + field
        + QStringLiteral(" from ") + table + QLatin1Char(' ') + where;
}

// A failed call gives no value, so the caller never inserts under a guessed id. An empty reply
// means nothing is stored yet and gives "1" whatever the delta.
std::optional<QString> valuePlus(const QString &sql, int delta)
{
    QString value;
    if (!DATASRV_GetValue(sql, value))
        return std::nullopt;
    value = value.trimmed();
    if (value.isEmpty())
        return QStringLiteral("1");
    // The column may hold 41 or 41.0; anything else is no id to count on.
    bool ok = false;
    qint64 n = value.toLongLong(&ok);
    if (!ok) {
        // When toLongLong refuses, "41.0" still passes: ParseNumber gives 41.0, which equals
        // qint64(41.0), so with delta 1 the result is "42". "41.5" fails the equality test and
        // gives no value.
        const auto d = ParseNumber(value, EmptyText::IsError);
        if (!d || *d != double(qint64(*d)))
            return std::nullopt;
        n = qint64(*d);
    }
    return QString::number(n + delta);
}

} // namespace

// This is the exact text GetMaxPlusOne sends; the plus one is added afterwards in valuePlus, not
// in the SQL.
QString MaxPlusOneSQL(const QString &table, const QString &field, const QString &where)
{
    return extremeSQL(QStringLiteral("max"), table, field, where);
}

std::optional<QString> GetMaxPlusOne(const QString &table, const QString &field, const QString &where)
{
    return valuePlus(MaxPlusOneSQL(table, field, where), 1);
}

std::optional<QString> GetMinMinusOne(const QString &table, const QString &field, const QString &where)
{
    // min() with delta -1. An empty reply still gives "1", not "0" or "-1".
    return valuePlus(extremeSQL(QStringLiteral("min"), table, field, where), -1);
}

QString NewDocumentIdSQL(const QString &table, const QString &field)
{
    // Takes the larger of the table's highest id and its FLastID mark, each null read as 0. For
    // example, table max 40 and mark 45 give 45, and GetNewDocumentId returns "46". The table name
    // goes in bare as %1 and quoted as %3 for the mark lookup.
    return QStringLiteral("select max(IfNull((select max(%2) from %1),0),"
                          "IfNull((select FLastID from cq_id_mark where FTable=%3),0)) as %2")
        .arg(table, field, SqlQuote(table));
}

std::optional<QString> GetNewDocumentId(const QString &table, const QString &field)
{
    return valuePlus(NewDocumentIdSQL(table, field), 1);
}

QString GetSQLValue(const QString &sql)
{
    QString value;
    // A failed call and an empty first value both give an empty string, so the caller cannot tell
    // them apart.
    if (!DATASRV_GetValue(sql, value))
        return QString();
    return value.trimmed();
}

QString GetFieldValue(const QString &table, const QString &field, const QString &where)
{
    return GetSQLValue(QStringLiteral("select ") + field + QStringLiteral(" from ") + table + QLatin1Char(' ') + where);
}

int CountSQLRows(const QString &sql)
{
    // A failed read counts as 0 rows here; decisions that must not read failure as "none" use
    // CountForDecision.
    return CountForDecision(sql).value_or(0);
}

std::optional<int> CountForDecision(const QString &sql)
{
    int count = 0;
    if (!DATASRV_GetRecordCount(sql, count))
        return std::nullopt;
    return count;
}

int CountTableRows(const QString &table, const QString &field, const QString &where)
{
    return CountSQLRows(QStringLiteral("select ") + field + QStringLiteral(" from ") + table + QLatin1Char(' ') + where);
}

QString ChartRefillBatch(const QString &insertSql)
{
    // The delete and the insert are joined by CRLF into one batch text, so the table is emptied
    // just before each refill, in the same call.
    return QStringLiteral("delete from R_CHART_TEMP\r\n") + insertSql;
}

bool RefillChartTemp(const QString &insertSql)
{
    // hint receives the server's message but is dropped; the caller sees only true or false.
    QString hint;
    return DATASRV_ExecBatch(ChartRefillBatch(insertSql), hint);
}

// ---- Text and input ----------------------------------------------------------------------------

QStringList SplitToList(const QString &text, const QString &delimiter)
{
    QStringList list;
    QString rest = text;
    while (true) {
        // An empty delimiter never matches, so the whole text comes back as one untrimmed piece.
        const qsizetype pos = delimiter.isEmpty() ? -1 : rest.indexOf(delimiter);
        if (pos < 0) {
            list << rest;
            return list;
        }
        // For "a , b ,c" with ",": "a " trimmed gives "a", the rest becomes "b ,c", then "b", and
        // the final "c" is added as it stands.
        list << rest.left(pos).trimmed();
        rest = rest.mid(pos + delimiter.size()).trimmed();
    }
}

bool IsFloat(const QString &text)
{
    const QString t = text.trimmed();
    // A comma is refused before parsing, so neither "1,000" nor "1,5" is read as a number.
    if (t.isEmpty() || t.contains(QLatin1Char(',')))
        return false;
    return ParseNumber(t, EmptyText::IsError).has_value();
}

bool IsInt(const QString &text)
{
    return ParseInt32(text).has_value();
}

int CheckEmailAddress(const QString &text)
{
    const qsizetype len = text.size();
    const qsizetype at = text.indexOf(QLatin1Char('@')) + 1;    // positions from 1, 0 = missing
    const qsizetype dot = text.indexOf(QLatin1Char('.')) + 1;
    if (at <= 1)
        return 1;
    if (at == len)
        return 2;
    if (dot <= 1)
        return 3;
    if (dot == len)
        return 4;
    if (dot < at)
        return 5;
    return 0;
}

bool IsMobileNumber(const QString &text)
{
    if (text.trimmed().size() != 11)
        return false;
    const QString head = text.left(2);
    if (head != QLatin1String("13") && head != QLatin1String("14") && head != QLatin1String("15")
        && head != QLatin1String("18"))
        return false;
    // The expression is built once and shared by every call; the two-character head plus these
    // nine digits make the 11 characters.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{9}$"));
    return digits.match(text.mid(2, 9)).hasMatch();
}

// ---- Report engine and program set-up --------------------------------------------------------

bool IsReportEngineReady()
{
    return true;
}

bool RegisterReportEngine()
{
    return true;
}

void CreateDesktopShortcut(const QString &name)
{
    // When the platform reports no desktop location, nothing is written.
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        return;
    QDir().mkpath(desktop);
    const QString path = desktop + QLatin1Char('/') + name + QStringLiteral(".desktop");
    // Any launcher of the same name is removed first, so the file is created afresh.
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    const QString program = QCoreApplication::applicationFilePath();
    // Exec quotes the program path so that a path with spaces stays one argument. Path makes the
    // program's folder the working folder.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name
        + QStringLiteral("\nComment=") + name + QStringLiteral("-Tavrin\nExec=\"") + program
        + QStringLiteral("\"\nPath=") + QCoreApplication::applicationDirPath() + QStringLiteral("\nTerminal=false\n");
    f.write(text.toUtf8());
    f.close();
    // The execute bits are added after the file is closed; when this fails, nothing is reported.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// ---- Local time and files ----------------------------------------------------------------------

QString GetTimeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString GetDateTimeDigits()
{
    return GetTimeStamp();
}

void DeleteFolderFiles(const QString &folder)
{
    QDir dir(folder);
    // Hidden and System entries are listed too, so dot-files are deleted as well. Folders are not
    // listed, and failed removals are ignored.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &f : files)
        dir.remove(f);
}

QString GetFileSizeKB(const QString &fileName)
{
    const QFileInfo info(fileName);
    // A missing path or a folder gives -1 bytes before the division, not a size.
    const qint64 bytes = info.exists() && info.isFile() ? info.size() : -1;
    return FormatFloat(QStringLiteral("0"), double(bytes) / 1024.0);
}

bool IsFileLargerThanKB(const QString &fileName, int limitKB)
{
    // An empty text reads as 0 and an unparsable one gives 0 through value_or. The size must be
    // strictly above the limit, so a size equal to limitKB gives false.
    const auto kb = ParseInteger(GetFileSizeKB(fileName), EmptyText::IsZero);
    return limitKB < kb.value_or(0);
}

// ---- Dates -------------------------------------------------------------------------------------

namespace {

QMutex &dateMutex()
{
    // A function-local static is created on first use, and C++ makes that creation thread-safe, so
    // the mutex exists before any caller locks it.
    static QMutex m;
    return m;
}

QString &dateFormat()
{
    static QString f = QStringLiteral("yyyy-MM-dd");
    return f;
}

} // namespace

void SetShortDateFormat(const QString &format)
{
    QMutexLocker lock(&dateMutex());
    // An empty format resets to "yyyy-MM-dd" instead of leaving a format that would format and
    // parse nothing.
    dateFormat() = format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format;
}

QString ShortDateFormat()
{
    QMutexLocker lock(&dateMutex());
    // A copy is returned under the lock, so a concurrent SetShortDateFormat never changes the text
    // a caller is formatting with.
    return dateFormat();
}

QString FormatShortDate(const QDate &date)
{
    return date.toString(ShortDateFormat());
}

QDate ParseShortDate(const QString &text)
{
    return QDate::fromString(text.trimmed(), ShortDateFormat());
}

std::optional<QDateTime> GetServerDateTime()
{
    QString value;
    // The success flag is ignored. A failed call leaves value empty, and the local clock is
    // returned instead of the server's.
    DATASRV_GetValue(QStringLiteral("select datetime()"), value);
    value = value.trimmed();
    if (value.isEmpty())
        return QDateTime::currentDateTime();
    return ParseServerDateTime(value);
}

std::optional<QDateTime> ParseServerDateTime(const QString &text)
{
    const QString value = text.trimmed();
    // The formats are tried in order and the first valid one wins. When none fits, a short date is
    // taken at midnight.
    for (const char *f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm"}) {
        const QDateTime dt = QDateTime::fromString(value, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    const QDate d = ParseShortDate(value);
    if (d.isValid())
        return QDateTime(d, QTime(0, 0));
    return std::nullopt;
}

QString ServerDateSQL() { return QStringLiteral("select date()"); }

std::optional<QDate> GetServerDate()
{
    QString value;
    // Read as rows, so that a step that reads ahead (a document window's show step) can carry it.
    DataSet rows;
    // Reads the first field of the first row; rawIndex(0) maps row 0 to the data set's storage
    // position.
    if (DATASRV_OpenDataSet(ServerDateSQL(), rows) && rows.recordCount() > 0 && rows.fieldCount() > 0)
        value = DataSet::valueToText(rows.rawValue(rows.rawIndex(0), 0));
    value = value.trimmed();
    if (value.isEmpty())
        return QDate::currentDate();
    // The ISO form is tried first, then the program's short-date format.
    QDate d = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = ParseShortDate(value);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// ---- Device identity ---------------------------------------------------------------------------

void FillDeviceInfo()
{
    // The soft name and CSID "0" are fixed and the web IP is cleared; the other four values come
    // from the device identity read here.
    const DeviceIdentity id = ReadDeviceIdentity();
    gSysParas.set(SysPara::DS_SOFTNAME, QStringLiteral("ZELMOR"));
    gSysParas.set(SysPara::DS_CSID, QStringLiteral("0"));
    gSysParas.set(SysPara::DS_MACADDRESS, id.macAddress);
    gSysParas.set(SysPara::DS_DRIVERSERIAL, id.driverSerial);
    gSysParas.set(SysPara::DS_COMPUTERNAME, id.computerName);
    gSysParas.set(SysPara::DS_INTERNALIP, id.internalIp);
    gSysParas.set(SysPara::DS_WEBIP, QString());
}

} // namespace tavrin
