/*
 * Tests the INI settings store against a real file in a fresh temporary folder. Before each test
 * the fixture points the TAVRIN_HOME environment variable at that folder, and afterwards it
 * restores the variable, so DataFolder, SettingsFilePath and every read and write in a test reach
 * only that folder. The tests cover defaults for a missing file and how writes keep the lines they
 * did not change. They also cover case-tolerant lookup, values containing line breaks, the
 * remembered-password rule, enciphered values and their key, and several threads writing at once.
 */
#include "common/Settings.h"
#include "server/Des.h"

#include "QtPrint.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace tavrin;

namespace {

// Points the data folder at a temporary folder for one test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both the old value and whether the variable existed are kept, because TearDown must
        // unset a variable that was never set rather than leave it set but empty.
        m_saved = qgetenv("TAVRIN_HOME");
        m_hadHome = qEnvironmentVariableIsSet("TAVRIN_HOME");
        // This runs before any Settings call in the test, so the data folder resolves to the
        // temporary one.
        qputenv("TAVRIN_HOME", m_dir.path().toUtf8());
    }
    void TearDown() override
    {
        if (m_hadHome)
            qputenv("TAVRIN_HOME", m_saved);
        else
            qunsetenv("TAVRIN_HOME");
        // The cipher key is process-wide and ApplyProcessSettings can change it, so it is reset
        // here to stop one test's key from reaching the next.
        SetDesKey(QString());
    }
    QString file() const { return m_dir.path() + QStringLiteral("/setting.ini"); }
    QByteArray contents() const
    {
        QFile f(file());
        // The open result is not checked: a missing file reads as an empty array, which the tests
        // compare against.
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    void writeRaw(const QByteArray &bytes) const
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The fixture object is built anew for each test, so every test gets its own empty folder, and
    // the folder is removed when the fixture is destroyed.
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_hadHome = false;
};

} // namespace

TEST_F(SettingsTest, DataFolderAndItsSubFolders)
{
    EXPECT_EQ(DataFolder(), m_dir.path() + "/");
    EXPECT_EQ(SettingsFilePath(), file());
    ASSERT_TRUE(CreateDataFolders());
    for (const char *sub : {"adv", "images", "resource", "showtemplate", "printtemplate"})
        EXPECT_TRUE(QDir(m_dir.path() + "/" + sub).exists()) << sub;
}

TEST_F(SettingsTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt)
{
    EXPECT_FALSE(QFile::exists(file()));
    // A default applies only when the key is absent, and without a default an absent key reads as
    // empty.
    EXPECT_EQ(ReadSetting(ini::CTRLSERVER, ini::CSNAME, inidefault::CSNAME), "JQLKHL");
    EXPECT_EQ(ReadSetting(ini::CTRLSERVER, ini::FIRSTUSE), "");
    ASSERT_TRUE(WriteSetting(ini::CTRLSERVER, ini::ERRORCOUNT, "1"));
    // The first write creates the file holding only its section and key, with LF line endings.
    EXPECT_EQ(contents(), "[CTRLSERVER]\nERRORCOUNT=1\n");
    // An empty value is an entry of its own: it reads as empty, not as the default.
    ASSERT_TRUE(WriteSetting(ini::CTRLSERVER, ini::CSNAME, ""));
    EXPECT_EQ(ReadSetting(ini::CTRLSERVER, ini::CSNAME, inidefault::CSNAME), "");
}

TEST_F(SettingsTest, WritesKeepOtherLinesAndReadingIsTolerant)
{
    // The file starts with a UTF-8 byte-order mark, uses CRLF endings, a lower-case section name
    // and a key with spaces around it. The reads below find the trimmed values anyway.
    writeRaw("\xEF\xBB\xBF; kept comment\r\n[ctrlserver]\r\n  csname = 老店 \r\nFIRSTUSE=NO\r\n\r\n[PRINT]\r\nSHOWDIALOG=0\r\n");
    EXPECT_EQ(ReadSetting("CTRLSERVER", "CSNAME"), "老店");
    EXPECT_EQ(ReadSetting("Print", "ShowDialog", "1"), "0");
    ASSERT_TRUE(WriteSetting("CTRLSERVER", "ERRORCOUNT", "2"));   // new key joins its section
    ASSERT_TRUE(WriteSetting("PRINT", "SHOWDIALOG", "1"));        // existing key changes in place
    // A section missing from the file is appended at the end, after a blank line.
    ASSERT_TRUE(WriteSetting("TREE", "TREE4INVENTORYPRODUCT", "0"));
    ASSERT_TRUE(WriteSetting("PRINT", "TEMPLATENAME", "a=b;c"));  // values are not escaped
    // On rewrite the byte-order mark is dropped and CRLF becomes LF, but each existing line keeps
    // its text and spacing. The new ERRORCOUNT key lands after the last key of its section, before
    // the blank line.
    EXPECT_EQ(QString::fromUtf8(contents()),
              "; kept comment\n[ctrlserver]\n  csname = 老店 \nFIRSTUSE=NO\nERRORCOUNT=2\n\n[PRINT]\n"
              "SHOWDIALOG=1\nTEMPLATENAME=a=b;c\n\n[TREE]\nTREE4INVENTORYPRODUCT=0\n");
    // The value runs to the end of the line, so '=' and ';' inside it survive a round trip.
    EXPECT_EQ(ReadSetting("PRINT", "TEMPLATENAME"), "a=b;c");
    // A line break cannot enter a value (it would make a key of its own).
    ASSERT_TRUE(WriteSetting("PRINT", "TEMPLATENAME", "x\r\n[CTRLSERVER]\nCSNAME=evil"));
    // CSNAME still reads the original after the write, so the stored text did not create a section
    // line or key line of its own.
    EXPECT_EQ(ReadSetting("CTRLSERVER", "CSNAME"), "老店");
}

TEST_F(SettingsTest, RememberedPasswordFollowsOnlyItsOwnUsersChange)
{
    struct Case {
        const char *user, *remember, *changedBy;
        bool follows;
    } cases[] = {
        {"老板", "1", "老板", true},   {"Boss ", "1", "boss", true}, {"老板", "0", "老板", false},
        {"店员", "1", "老板", false}, {"", "1", "", false},
    };
    // Each case rewrites all three keys, so no case depends on the one before. Together the cases
    // show a user match that ignores case and a trailing space, a REMEMBER that must be "1", and
    // an empty user that never matches.
    for (const Case &c : cases) {
        WriteSetting(ini::DATASERVER, ini::DATAUSERNAME, QString::fromUtf8(c.user));
        WriteSetting(ini::DATASERVER, ini::REMEMBER, c.remember);
        WriteSetting(ini::DATASERVER, ini::DATAPASSWORD, "OLDHEX");
        EXPECT_EQ(UpdateRememberedPassword(QString::fromUtf8(c.changedBy), "NEWHEX"), c.follows) << c.user;
        EXPECT_EQ(ReadSetting(ini::DATASERVER, ini::DATAPASSWORD), c.follows ? "NEWHEX" : "OLDHEX") << c.user;
    }
}

TEST_F(SettingsTest, EncipheredKeysAreNeverInTheClear)
{
    EXPECT_EQ(ReadCipherSetting(ini::CTRLSERVER, ini::CSPWD, inidefault::CSPWD), "807293");
    ASSERT_TRUE(WriteCipherSetting(ini::CTRLSERVER, ini::CSPWD, "s3cret-密码"));
    ASSERT_TRUE(WriteCipherSetting(ini::CTRLSERVER, ini::CTRLHOME, "ctrl.example.test"));
    ASSERT_TRUE(WriteCipherSetting(ini::DATASERVER, ini::DATAPASSWORD, ""));
    const QByteArray raw = contents();
    EXPECT_FALSE(raw.contains("s3cret"));
    EXPECT_FALSE(raw.contains("example"));
    const QString hex = ReadSetting(ini::CTRLSERVER, ini::CSPWD);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]+$").match(hex).hasMatch()) << hex.toStdString();
    EXPECT_EQ(hex, DesEncryptToHex("s3cret-密码", DefaultDesKey()));
    EXPECT_EQ(ReadCipherSetting(ini::CTRLSERVER, ini::CTRLHOME, inidefault::CTRLHOME), "ctrl.example.test");
    EXPECT_EQ(ReadCipherSetting(ini::DATASERVER, ini::DATAPASSWORD, "default"), "");

    // A stored value that is not hex reports the cipher's error.
    ASSERT_TRUE(WriteSetting(ini::CTRLSERVER, ini::CTRLPORT, "56280"));   // plain by mistake: is hex
    // This value has characters outside hex, so deciphering fails.
    ASSERT_TRUE(WriteSetting(ini::CTRLSERVER, ini::GNIPFVRS, "host.name"));
    QString error;
    // On failure the result is empty, not the default "x", and the cipher's message comes back
    // through the optional error pointer.
    EXPECT_EQ(ReadCipherSetting(ini::CTRLSERVER, ini::GNIPFVRS, "x", &error), "");
    EXPECT_EQ(error, "Error: not a Hex String");
}

TEST_F(SettingsTest, CipherKeyComesFromTheSettingsFile)
{
    ApplyProcessSettings();
    EXPECT_EQ(DesKey(), DefaultDesKey());
    // A DESKEY in the CONFIG section takes effect only at the next ApplyProcessSettings.
    ASSERT_TRUE(WriteSetting(ini::CONFIG, ini::DESKEY, "newkey12"));
    ApplyProcessSettings();
    EXPECT_EQ(DesKey(), "newkey12");
    // When the key is absent, ReadConfigValue returns the given default.
    EXPECT_EQ(ReadConfigValue("SMSGATEWAY", "http://127.0.0.1:1/"), "http://127.0.0.1:1/");
}

TEST_F(SettingsTest, TwoThreadsWritingAtOnceLeaveAWholeFile)
{
    // STABLE is written before the threads start, so any read that misses it means one write lost
    // another's lines.
    ASSERT_TRUE(WriteSetting("CTRLSERVER", "STABLE", "keep"));
    std::atomic<bool> go{false};
    std::atomic<int> torn{0};
    auto writer = [&](const QString &section, int id) {
        // Each thread spins until go is set, so all three threads begin writing at about the same
        // moment.
        while (!go) {
        }
        for (int i = 0; i < 40; ++i) {
            // Keys cycle through i % 10, so each thread writes ten keys four times, and the last
            // write of key k is at i = 30 + k. For example, K1_3 ends as "33".
            WriteSetting(section, QStringLiteral("K%1_%2").arg(id).arg(i % 10), QString::number(i));
            if (ReadSetting("CTRLSERVER", "STABLE") != "keep")
                ++torn;
        }
    };
    std::thread a(writer, QStringLiteral("CTRLSERVER"), 1);
    std::thread b(writer, QStringLiteral("CTRLSERVER"), 2);
    std::thread c(writer, QStringLiteral("DATASERVER"), 3);
    go = true;
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(torn.load(), 0);
    for (int id : {1, 2})
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(ReadSetting("CTRLSERVER", QStringLiteral("K%1_%2").arg(id).arg(k)), QString::number(30 + k));
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(ReadSetting("DATASERVER", QStringLiteral("K3_%1").arg(k)), QString::number(30 + k));
    // Each section once, every key once.
    const QString text = QString::fromUtf8(contents());
    EXPECT_EQ(text.count("[CTRLSERVER]"), 1);
    EXPECT_EQ(text.count("[DATASERVER]"), 1);
    // Expected newlines: the CTRLSERVER header, STABLE, 20 keys from threads 1 and 2, the blank
    // separator, the DATASERVER header and 10 keys, which makes 34.
    EXPECT_EQ(text.count('\n'), 1 + 1 + 20 + 1 + 1 + 10);
}
