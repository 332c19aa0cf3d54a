/*
 * Tests the shared helpers for splitting text, checking input, file sizes, time stamps, short
 * dates and device identity. Through the CloudTest fixture it also checks the server value and id
 * helpers against R_CHART_TEMP, the server clock, and quoting inside a batch. Tests that change
 * global state save it first and restore it at the end, namely gSysParas and the HOME and
 * XDG_CONFIG_HOME variables. The last test writes a desktop shortcut under a temporary home.
 */
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "platform/DeviceIdentity.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "support/CloudFixture.h"

#include "QtPrint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

TEST(PublicHelpers, SplitToList)
{
    // The expected pieces show that a text without the delimiter comes back untouched, that pieces
    // around a comma are trimmed, and that an empty text gives one empty piece.
    struct Case { const char *text, *delimiter; QStringList pieces; };
    const Case cases[] = {
        {"a  b", " ", {"a", "b"}},
        {"  word", " ", {"", "word"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"", " ", {""}},
        {"one", ",", {"one"}},
        {"x , y ,z ", ",", {"x", "y", "z"}},
        {" solo ", ",", {" solo "}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitToList(QString::fromUtf8(c.text), QString::fromUtf8(c.delimiter)), c.pieces) << c.text;
}

TEST(PublicHelpers, InputChecks)
{
    struct Mail { const char *text; int rule; };
    for (const Mail &m : {Mail{"shop@example.com", 0}, Mail{"first.last@example.com", 5}, Mail{"", 1},
                          Mail{"@x.com", 1}, Mail{"name@", 2}, Mail{"name@host", 3}, Mail{".a@b", 3},
                          Mail{"a@b.", 4}})
        EXPECT_EQ(CheckEmailAddress(QString::fromUtf8(m.text)), m.rule) << m.text;

    // Only 11-digit, all-digit texts with an accepted prefix pass. 13 and 18 are accepted here and
    // 17 is not.
    EXPECT_TRUE(IsMobileNumber("13812345678"));
    EXPECT_TRUE(IsMobileNumber("18012345678"));
    EXPECT_FALSE(IsMobileNumber("17012345678"));
    EXPECT_FALSE(IsMobileNumber(" 13812345678"));   // the prefix is read from the untrimmed text
    EXPECT_FALSE(IsMobileNumber("1381234567"));
    EXPECT_FALSE(IsMobileNumber("1381234567x"));
    EXPECT_FALSE(IsMobileNumber("13-12345678"));

    EXPECT_TRUE(IsInt("42"));
    // IsInt accepts the full signed 32-bit range and nothing beyond it, so one past the maximum
    // fails.
    EXPECT_TRUE(IsInt("-2147483648"));
    EXPECT_FALSE(IsInt("2147483648"));
    EXPECT_FALSE(IsInt("4.2"));
    EXPECT_FALSE(IsInt(""));
    EXPECT_TRUE(IsFloat(" 4.25 "));
    EXPECT_TRUE(IsFloat("-1e3"));
    // Unlike Decimal::parse, IsFloat refuses thousands commas.
    EXPECT_FALSE(IsFloat("1,000"));
    EXPECT_FALSE(IsFloat(""));
    EXPECT_FALSE(IsFloat("1.2.3"));
}

TEST(PublicHelpers, FilesAndTimeStamps)
{
    QTemporaryDir dir;
    auto make = [&](const QString &name, qint64 size) {
        QFile f(dir.path() + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(size, 'x'));
        return f.fileName();
    };
    // Sizes are rounded to the nearest KB: 100 bytes gives 0, 512 bytes gives 1, and 150000/1024 =
    // 146.48 gives 146. A missing file or a directory gives "0".
    EXPECT_EQ(GetFileSizeKB(make("a", 100)), "0");
    EXPECT_EQ(GetFileSizeKB(make("b", 150000)), "146");
    EXPECT_EQ(GetFileSizeKB(make("c", 512)), "1");
    EXPECT_EQ(GetFileSizeKB(dir.path() + "/missing"), "0");
    EXPECT_EQ(GetFileSizeKB(dir.path()), "0");
    // The rounded KB is what gets compared: 512511 bytes is 500.499 KB, which rounds to 500 and is
    // not larger. 512512 bytes is 500.5 KB, which rounds to 501.
    EXPECT_FALSE(IsFileLargerThanKB(make("d", 512511), 500));
    EXPECT_TRUE(IsFileLargerThanKB(make("e", 512512), 500));

    QDir(dir.path()).mkdir("sub");
    // DeleteFolderFiles removes the files but leaves subfolders, as the check on "sub" shows.
    DeleteFolderFiles(dir.path());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_TRUE(QDir(dir.path() + "/sub").exists());

    const QString stamp = GetTimeStamp();
    EXPECT_TRUE(QRegularExpression("^\\d{14}$").match(stamp).hasMatch()) << stamp.toStdString();
    EXPECT_EQ(GetDateTimeDigits().left(8), QDate::currentDate().toString("yyyyMMdd"));
}

TEST(PublicHelpers, ShortDates)
{
    EXPECT_EQ(ShortDateFormat(), "yyyy-MM-dd");
    EXPECT_EQ(FormatShortDate(QDate(2026, 3, 7)), "2026-03-07");
    EXPECT_EQ(ParseShortDate(" 2026-03-07 "), QDate(2026, 3, 7));
    EXPECT_FALSE(ParseShortDate("07/03/2026").isValid());
}

TEST(DeviceIdentity, PartsAreFilledOrEmpty)
{
    QTemporaryDir dir;
    QFile f(dir.path() + "/machine-id");
    f.open(QIODevice::WriteOnly);
    f.write("ffffffff0123456789abcdef01234567\n");
    f.close();
    EXPECT_EQ(MachineSerialFromFile(f.fileName()), "-1");
    EXPECT_EQ(MachineSerialFromFile(dir.path() + "/none"), "0");

    // FillDeviceInfo writes into the global gSysParas, so a copy is kept and put back at the end
    // for the tests that follow.
    const TSysParas saved = gSysParas;
    FillDeviceInfo();
    EXPECT_EQ(gSysParas.DS_SOFTNAME(), "ZELMOR");
    EXPECT_EQ(gSysParas.DS_CSID(), "0");
    EXPECT_FALSE(gSysParas.DS_COMPUTERNAME().isEmpty());
    EXPECT_FALSE(gSysParas.DS_DRIVERSERIAL().isEmpty());
    // Debian maps the host name to 127.0.1.1; the identity prefers a real address when there is one.
    if (!gSysParas.DS_INTERNALIP().isEmpty()) {
        EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(gSysParas.DS_INTERNALIP()).hasMatch());
    }
    // Names under .invalid never resolve, so the lookup gives empty text instead of an address.
    EXPECT_EQ(LookupIPv4("name.invalid"), "");
    gSysParas = saved;
}

using tavrin::test::CloudTest;

TEST_F(CloudTest, ServerValuesAndNewIds)
{
    QString hint;
    // Clearing the table first shows that both id helpers give "1" when there are no rows.
    ASSERT_TRUE(DATASRV_ExecSQL("delete from R_CHART_TEMP", hint)) << hint.toStdString();
    EXPECT_EQ(GetMaxPlusOne("R_CHART_TEMP", "FYVALUE", "").value(), "1");
    EXPECT_EQ(GetMinMinusOne("R_CHART_TEMP", "FYVALUE", "").value(), "1");
    EXPECT_EQ(CountTableRows("R_CHART_TEMP", "*", ""), 0);

    ASSERT_TRUE(RefillChartTemp("insert into R_CHART_TEMP(FXVALUE,FYVALUE) "
                                "select 'a',41 union all select 'b',5 union all select 'c',17"));
    EXPECT_EQ(GetMaxPlusOne("R_CHART_TEMP", "FYVALUE", "").value(), "42");
    // The largest value, 41, plus one gives 42, and the smallest, 5, minus one gives 4. The where
    // clause limits the max to the 'c' row, giving 17 + 1 = 18.
    EXPECT_EQ(GetMinMinusOne("R_CHART_TEMP", "FYVALUE", "").value(), "4");
    EXPECT_EQ(GetMaxPlusOne("R_CHART_TEMP", "FYVALUE", " where FXVALUE='c'").value(), "18");
    EXPECT_EQ(GetFieldValue("R_CHART_TEMP", "FXVALUE", " where FYVALUE=5"), "b");
    // GetSQLValue trims the value it returns.
    EXPECT_EQ(GetSQLValue("select ' padded '"), "padded");
    EXPECT_EQ(CountTableRows("R_CHART_TEMP", "FXVALUE", " where FYVALUE>10"), 2);
    EXPECT_EQ(CountSQLRows("select * from R_CHART_TEMP"), 3);

    // The batch is all or nothing: a failing insert leaves the old rows.
    EXPECT_FALSE(RefillChartTemp("insert into NO_SUCH_TABLE values(1)"));
    EXPECT_EQ(CountSQLRows("select * from R_CHART_TEMP"), 3);

    // A value that is no integer is no id; a failed read gives no id, zero rows, no value.
    EXPECT_FALSE(GetMaxPlusOne("R_CHART_TEMP", "FXVALUE", "").has_value());
    EXPECT_FALSE(GetMaxPlusOne("NO_SUCH_TABLE", "FID", "").has_value());
    EXPECT_EQ(CountSQLRows("select * from NO_SUCH_TABLE"), 0);
    EXPECT_EQ(GetSQLValue("select * from NO_SUCH_TABLE"), "");
    // The count for decisions tells a failed read from an empty result.
    EXPECT_EQ(CountForDecision("select * from R_CHART_TEMP where FYVALUE>10"), std::optional<int>(2));
    EXPECT_EQ(CountForDecision("select * from R_CHART_TEMP where FYVALUE>100"), std::optional<int>(0));
    EXPECT_FALSE(CountForDecision("select * from NO_SUCH_TABLE").has_value());
}

TEST_F(CloudTest, ServerClock)
{
    const auto date = GetServerDate();
    ASSERT_TRUE(date.has_value());
    // A one-day margin allows for the date changing at midnight between the two reads. The
    // 120-second margin allows for a difference between the two clocks.
    EXPECT_LE(std::abs(date->daysTo(QDate::currentDate())), 1);
    const auto now = GetServerDateTime();
    ASSERT_TRUE(now.has_value());
    EXPECT_LT(std::abs(now->secsTo(QDateTime::currentDateTime())), 120);
}

TEST_F(CloudTest, QuotedTextSurvivesABatch)
{
    // Quotes and line breaks inside typed text reach the table whole, and the CR LF inside a
    // literal does not split the batch into broken statements.
    const QString tricky = QStringLiteral("O'Brien\r\n第二行\rthird\nfourth; drop table R_CHART_TEMP;\r\n");
    const QString logText = QStringLiteral("say \"hi\"\r\nbye");
    const QString batch = QStringLiteral("delete from R_CHART_TEMP\r\n")
        + "insert into R_CHART_TEMP(FXVALUE,FYVALUE) values(" + SqlQuote(tricky) + ",1)\r\n"
        + "insert into R_CHART_TEMP(FXVALUE,FYVALUE) values(" + SqlDoubleQuote(logText) + ",2)\r\n";
    QString hint;
    ASSERT_TRUE(DATASRV_ExecBatch(batch, hint)) << hint.toStdString();
    QString v;
    ASSERT_TRUE(DATASRV_GetValue("select FXVALUE from R_CHART_TEMP where FYVALUE=1", v));
    // The length check below proves the trailing CR LF was stored, even though the value call
    // trims it from its reply.
    EXPECT_EQ(v, tricky.trimmed());   // the value call trims its reply
    ASSERT_TRUE(DATASRV_GetValue("select length(FXVALUE) from R_CHART_TEMP where FYVALUE=1", v));
    EXPECT_EQ(v.toInt(), tricky.size());
    EXPECT_EQ(GetSQLValue("select FXVALUE from R_CHART_TEMP where FYVALUE=2"), logText);
    // SqlEscape escapes the quote inside the like pattern, so exactly the row holding O'Brien
    // matches.
    EXPECT_EQ(CountSQLRows("select * from R_CHART_TEMP where FXVALUE like '%" + SqlEscape("O'Brien") + "%'"), 1);
}

TEST(PublicHelpers, DesktopShortcutStartsTheProgram)
{
    QTemporaryDir home;
    // HOME and XDG_CONFIG_HOME point into the temporary folder, so the shortcut is written there.
    // Both are restored at the end, and XDG_CONFIG_HOME is unset if it was empty before.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    const QString link = home.path() + "/Desktop/Tavrin.desktop";
    {
        tavrin::test::ScriptedUi ui;
        CreateDesktopShortcut("Tavrin");
        // The ScriptedUi count stays at 0 because CreateDesktopShortcut writes the file without
        // asking anything.
        EXPECT_EQ(ui.count(), 0);   // the menu asks, the service does not
    }
    QFile f(link);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The Exec line must quote this test program's own path.
    EXPECT_TRUE(text.contains("Exec=\"" + QCoreApplication::applicationFilePath() + "\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("Comment=Tavrin-Tavrin"));
    qputenv("HOME", savedHome);
    if (savedXdg.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedXdg);
}
