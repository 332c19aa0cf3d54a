/*
 * Sets up the shell window fixture. SetUp saves TAVRIN_HOME, points it at the program folder,
 * installs a scripted pinger and a counter of address refreshes, and writes the test cloud's
 * control address into setting.ini as DES-encrypted hex. TearDown undoes these steps and restores
 * the old home. ModalScript hands each modal dialog, in order, to queued handlers through a
 * ScopedModalDriver. The remaining helpers read and write setting.ini, search the cloud's outbox
 * and build unique names.
 */
#include "ShellFixture.h"

#include "common/Settings.h"
#include "platform/TimerSeam.h"
#include "server/Des.h"
#include "server/uniType.h"
#include "shell/AppContext.h"
#include "shell/ShellWidgets.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <atomic>

namespace tavrin::test {

ModalScript::ModalScript()
{
    // The driver lives as long as the script. Each modal takes the front handler, which is popped
    // before it runs, so a modal opened from inside a handler goes to the next handler.
    m_driver = std::make_unique<ui::ScopedModalDriver>([this](QDialog *d) {
        // Keeps only the last part of the class name, so "a::b::Form" is recorded as "Form".
        const QString name = QString::fromLatin1(d->metaObject()->className()).section(QStringLiteral("::"), -1);
        opened << name;
        // With no handler left, the window is recorded as unexpected and rejected at once instead
        // of waiting for input.
        if (m_handlers.empty()) {
            unexpected << name;
            return int(QDialog::Rejected);
        }
        Handler h = std::move(m_handlers.front());
        m_handlers.pop_front();
        return h(d);
    });
}

ModalScript::~ModalScript() = default;

void ShellTest::SetUp()
{
    CloudTest::SetUp();
    // A fatal failure in the base setup leaves the rest of this setup undone.
    if (HasFatalFailure())
        return;
    // Kept for TearDown, which treats an empty saved value as unset.
    m_oldHome = qgetenv("TAVRIN_HOME");
    qputenv("TAVRIN_HOME", exePath().toUtf8());
    shell::applyApplicationFont();
    shell::setCloudOverride({});
    pinger = std::make_shared<ScriptedPinger>();
    platform::setPinger(pinger);
    refreshes = 0;
    shell::setAddressRefresher([this] { ++refreshes; });
    // The test cloud is the cloud given in setting.ini.
    WriteSetting(QStringLiteral("CTRLSERVER"), QStringLiteral("CTRLHOME"), DesEncryptToHex(QStringLiteral("127.0.0.1")));
    // The port comes from the running test cloud, so setting.ini names this cloud and no other.
    WriteSetting(QStringLiteral("CTRLSERVER"), QStringLiteral("CTRLPORT"), DesEncryptToHex(QString::number(ports().control)));
    WriteSetting(QStringLiteral("CTRLSERVER"), QStringLiteral("GNIPFVRS"), DesEncryptToHex(QStringLiteral("127.0.0.1")));
    // The first-use opener waits for the test to ask for it.
    timers::setOverride(QStringLiteral("TfrmNEWLOGIN.TimerAutoShowRegister"), 60000);
}

void ShellTest::TearDown()
{
    platform::setPinger(nullptr);
    shell::setAddressRefresher({});
    shell::setCloudOverride({});
    timers::clearOverrides();
    if (m_oldHome.isEmpty())
        qunsetenv("TAVRIN_HOME");
    else
        qputenv("TAVRIN_HOME", m_oldHome);
    CloudTest::TearDown();
}

QStringList ShellTest::settingsLines() const
{
    QFile f(exePath() + QStringLiteral("setting.ini"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // Each line is trimmed, which also drops a trailing carriage return, and blank lines are
    // skipped.
    for (const QString &l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    return lines;
}

QString ShellTest::setting(const char *section, const char *key) const
{
    // The "<missing>" default tells an absent key apart from an empty value.
    return ReadIniString(exePath() + QStringLiteral("setting.ini"), QString::fromLatin1(section), QString::fromLatin1(key),
                         QStringLiteral("<missing>"));
}

void ShellTest::writeSetting(const char *section, const char *key, const QString &value)
{
    WriteIniString(exePath() + QStringLiteral("setting.ini"), QString::fromLatin1(section), QString::fromLatin1(key), value);
}

QString ShellTest::newestMailTo(const QString &mail) const
{
    QDir outbox(QDir(CloudEnvironment::instance().dataDir()).filePath(QStringLiteral("outbox")));
    // Names are sorted in reverse, and the first matching file in that order is returned.
    const QStringList files = outbox.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString &name : files) {
        QFile f(outbox.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        // Only the first line is checked, and it must be exactly "To: " followed by the address
        // and a newline.
        if (text.startsWith(QStringLiteral("To: ") + mail + QLatin1Char('\n')))
            return text;
    }
    return QString();
}

QString ShellTest::unique(const QString &prefix)
{
    static std::atomic<int> n{0};
    // For example, a clock ending in 12345 on the third call gives prefix + "12345" + "3". The
    // counter separates calls made in the same millisecond.
    return prefix + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000) + QString::number(++n);
}

void pressKey(QWidget *w, int key, Qt::KeyboardModifiers mods)
{
    // The press and the release are both delivered synchronously, press first.
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

} // namespace tavrin::test
