// setting.ini: a small ini reader and writer of our own, so that lines keep their order and
// spelling, values are never escaped, and a write replaces the file atomically.
#include "common/Settings.h"
#include "platform/BlockingCall.h"

#include "platform/PrivateFiles.h"
#include "server/Des.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStringList>
#include <optional>

namespace tavrin {

namespace {

// The mutex is a function-local static, built on first use and shared by the whole process.
// readRaw holds it around the read, and WriteIniString holds it around the full read, change and
// replace.
QMutex &fileMutex()
{
    static QMutex m;
    return m;
}

// The lines of the file; a missing file has none. *ok is false when the file is there but cannot
// be read (a write must then not replace it).
QStringList readLines(const QString &fileName, bool *ok = nullptr)
{
    QFile f(fileName);
    if (ok)
        *ok = true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = !f.exists();
        return {};
    }
    QByteArray bytes = f.readAll();
    // A leading UTF-8 byte-order mark is dropped so it does not stick to the first section or key
    // name.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Splitting on LF and then chopping one trailing CR accepts files with LF and with CR LF line
    // ends alike.
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // Each write ends the file with a newline, which leaves an empty last element; dropping it
    // keeps a read and rewrite from adding a blank line every time.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// The section name of a "[name]" line, or no value.
std::optional<QString> sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

// The key name of a "key=value" line, or no value.
std::optional<QString> keyOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || isComment(t))
        return std::nullopt;
    // Only the first '=' splits the line, so a value may itself hold '='; "key = a=b" gives the
    // key "key".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return line.left(eq).trimmed();
}

std::optional<QString> lookup(const QStringList &lines, const QString &section, const QString &ident)
{
    bool inSection = false;
    for (const QString &line : lines) {
        if (const auto s = sectionOf(line)) {
            // Each header ends the previous section. A section that appears twice is searched in
            // both blocks, and the first matching key wins.
            inSection = s->compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const auto k = keyOf(line);
        if (k && k->compare(ident, Qt::CaseInsensitive) == 0)
            return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
    return std::nullopt;
}

std::optional<QString> readRaw(const QString &fileName, const QString &section, const QString &ident)
{
    QMutexLocker lock(&fileMutex());
    return lookup(readLines(fileName), section, ident);
}

QString oneLine(QString value)
{
    // Line breaks become blanks, so a value can never start a line that would read back as another
    // key or section.
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

} // namespace

QString DataFolderPath()
{
    QString dir = qEnvironmentVariable("TAVRIN_HOME");
    // A TAVRIN_HOME that is set but empty falls back to the home folder, as an unset one does.
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share/tavrin");
    return QDir::cleanPath(dir);
}

QString DataFolder()
{
    QString dir = DataFolderPath();
    // Only this user reads the remembered passwords and the caches: an existing folder is tightened.
    platform::MakePrivateFolder(dir);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString SettingsFilePath()
{
    return DataFolder() + QStringLiteral("setting.ini");
}

bool CreateDataFolders(const QString &dataFolder)
{
    const QDir base(dataFolder);
    bool ok = platform::MakePrivateFolder(base.absolutePath());
    for (const char *sub : {"adv", "images", "resource", "showtemplate", "printtemplate"})
        ok = platform::MakePrivateFolder(base.filePath(QString::fromLatin1(sub))) && ok;
    return ok;
}

QString ReadIniString(const QString &fileName, const QString &section, const QString &ident,
                      const QString &defaultValue)
{
    return readRaw(fileName, section, ident).value_or(defaultValue);
}

bool WriteIniString(const QString &fileName, const QString &section, const QString &ident,
                    const QString &value)
{
    QMutexLocker lock(&fileMutex());
    bool readable = false;
    QStringList lines = readLines(fileName, &readable);
    // A file that is there but cannot be read is not replaced, since rewriting it from an empty
    // list would drop all of its other lines.
    if (!readable)
        return false;
    const QString v = oneLine(value);

    int sectionStart = -1;      // line of the section header
    // lastInSection starts at the header, so a new key in an empty section goes straight below it,
    // and the section's trailing blank lines stay after the new key.
    int lastInSection = -1;     // last non-empty line of the section
    bool inSection = false;
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        if (const auto s = sectionOf(lines.at(i))) {
            // The loop stops at the next header after the matching section, so only the first
            // block of a repeated section is searched and extended.
            if (inSection)
                break;   // the section ended without the key
            inSection = s->compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                sectionStart = lastInSection = i;
            continue;
        }
        if (!inSection)
            continue;
        if (!lines.at(i).trimmed().isEmpty())
            lastInSection = i;
        const auto k = keyOf(lines.at(i));
        if (k && k->compare(ident, Qt::CaseInsensitive) == 0) {
            // The key keeps its stored spelling and case; blanks around the old '=' are dropped.
            lines[i] = *k + QLatin1Char('=') + v;
            done = true;
        }
    }
    if (!done) {
        if (sectionStart >= 0) {
            lines.insert(lastInSection + 1, ident + QLatin1Char('=') + v);
        } else {
            // An appended section is set off by a blank line after any non-blank last line, e.g.
            // "X=1", "", "[PRINT]", "TEMPLATENAME=a".
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines << QString();
            lines << QLatin1Char('[') + section + QLatin1Char(']') << ident + QLatin1Char('=') + v;
        }
    }

    const QFileInfo info(fileName);
    QDir().mkpath(info.absolutePath());
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    platform::MakePrivateFile(out);   // remembered passwords: this user's only
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    const BlockingCall blocking("file sync", BlockingCall::Bounded, fileName);
    return out.commit();
}

QString ReadSetting(const QString &section, const QString &ident, const QString &defaultValue)
{
    return ReadIniString(SettingsFilePath(), section, ident, defaultValue);
}

bool WriteSetting(const QString &section, const QString &ident, const QString &value)
{
    return WriteIniString(SettingsFilePath(), section, ident, value);
}

QString ReadCipherSetting(const QString &section, const QString &ident, const QString &plainDefault,
                          QString *error)
{
    // readRaw tells a missing key, which gives plainDefault, from a key with empty text, which is
    // still deciphered.
    const auto raw = readRaw(SettingsFilePath(), section, ident);
    if (!raw)
        return plainDefault;
    try {
        return DesDecryptFromHex(*raw);
    } catch (const DesError &e) {
        if (error)
            *error = e.text();
        // Stored text the cipher rejects gives an empty result, not plainDefault.
        return QString();
    }
}

bool WriteCipherSetting(const QString &section, const QString &ident, const QString &plainValue)
{
    QString hex;
    try {
        hex = DesEncryptToHex(plainValue);
    } catch (const DesError &) {
        // Nothing is written when enciphering fails, so any earlier value stays.
        return false;
    }
    return WriteSetting(section, ident, hex);
}

bool UpdateRememberedPassword(const QString &userName, const QString &passwordHex)
{
    const QString sec = QString::fromLatin1(ini::DATASERVER);
    const QString remembered = ReadSetting(sec, QString::fromLatin1(ini::DATAUSERNAME)).trimmed();
    // An empty remembered name never matches, so no password is stored when no user is remembered.
    if (remembered.isEmpty() || remembered.compare(userName.trimmed(), Qt::CaseInsensitive) != 0
        || ReadSetting(sec, QString::fromLatin1(ini::REMEMBER)) != QLatin1String("1"))
        return false;
    return WriteSetting(sec, QString::fromLatin1(ini::DATAPASSWORD), passwordHex);
}

QString ReadConfigValue(const QString &ident, const QString &builtInDefault)
{
    const QString v = ReadSetting(QString::fromLatin1(ini::CONFIG), ident);
    // An entry that is there but empty counts as missing here, unlike ReadSetting, which returns
    // the empty value.
    return v.isEmpty() ? builtInDefault : v;
}

void ApplyProcessSettings()
{
    // [CONFIG] is read in plain text, so the cipher key is known before any cipher setting is
    // read.
    SetDesKey(ReadConfigValue(QString::fromLatin1(ini::DESKEY), DefaultDesKey()));
}

} // namespace tavrin
