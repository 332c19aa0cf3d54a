/*
 * Checks the DES and MD5 helpers by turning hex into texts of one character per byte, running them
 * through encryption or decryption, and turning the result back into upper-case hex for
 * comparison. The tests cover published vectors, the default key, round trips of every code from 1
 * to 255, empty and malformed input, and hex parsing. They also cover the key in force set for the
 * whole process against keys passed per call, including from four threads at once, and MD5 output
 * as hex and in GUID form. The key-setting test puts the default key back with an empty key before
 * its threads start.
 */
#include "server/Des.h"
#include "server/MessageDigest5.h"

#include "QtPrint.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace tavrin;

namespace {

// A text of one character per byte of a hex string.
QString bytesText(const char *hex)
{
    // Each decoded byte becomes one QChar. The quint8 cast keeps bytes of 0x80 and up from being
    // sign-extended, so "80FF" gives U+0080 and U+00FF.
    const QByteArray b = QByteArray::fromHex(hex);
    QString s;
    for (char c : b)
        s.append(QChar(char16_t(quint8(c))));
    return s;
}

// This is the inverse of bytesText for codes 0 to 255. Only the low 8 bits of each character are
// kept, and the hex is upper-cased to match the expected vectors.
QString hexOf(const QString &s)
{
    QByteArray b;
    for (QChar c : s)
        b.append(char(c.unicode() & 0xFF));
    return QString::fromLatin1(b.toHex().toUpper());
}

} // namespace

TEST(DesCipher, ReproducesStandardTestVectors)
{
    struct Case { const char *key, *plain, *cipher; };
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        {"0101010101010101", "DD7F121CA5015619", "4000000000000000"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    };
    for (const Case &c : cases) {
        const QString key = bytesText(c.key);
        // Each vector is checked in both directions with the same key, so encryption and
        // decryption are tested separately.
        EXPECT_EQ(hexOf(DesEncryptString(bytesText(c.plain), key)), c.cipher) << c.key;
        EXPECT_EQ(hexOf(DesDecryptString(bytesText(c.cipher), key)), c.plain)
            << c.key;
    }
}

// The second check shows that characters after the eighth key character do not change the cipher,
// since extra text after a code 0 gives the same result as the default key.
TEST(DesCipher, SystemKeyIsPaddedWithCodeZero)
{
    // Reference from an independent DES implementation with key bytes "kwz7pra" + 0x00.
    EXPECT_EQ(DesEncryptToHex(QStringLiteral("807293"), DefaultDesKey()), "D5BF95D1FD856C88");
    EXPECT_EQ(DesEncryptToHex(QStringLiteral("807293"), QStringLiteral("kwz7pra") + QChar(0) + "ignored"),
              "D5BF95D1FD856C88");
    // Decryption accepts lower-case hex even though encryption produces upper case.
    EXPECT_EQ(DesDecryptFromHex(QStringLiteral("d5bf95d1fd856c88"), DefaultDesKey()), "807293");
}

TEST(DesCipher, RoundTripsEveryCharacterCode)
{
    const QString key = DefaultDesKey();
    QString all;
    // The loop starts at 1 because a trailing code 0 is refused, as the next test shows.
    for (int c = 1; c <= 255; ++c) {
        const QString one{QChar(char16_t(c))};
        ASSERT_EQ(DesDecryptFromHex(DesEncryptToHex(one, key), key), one) << c;
        all.append(one);
    }
    // The 255 characters fill 32 blocks with one padding byte. That byte is removed on decryption,
    // so the full text comes back.
    EXPECT_EQ(DesDecryptFromHex(DesEncryptToHex(all, key), key), all);
    // Code 0 inside the text survives; only the padding at the end goes.
    const QString inner = QStringLiteral("a") + QChar(0) + QChar(0) + QStringLiteral("b");
    EXPECT_EQ(DesDecryptFromHex(DesEncryptToHex(inner, key), key), inner);
}

TEST(DesCipher, LengthsEmptyTextAndErrors)
{
    const QString key = DefaultDesKey();
    EXPECT_EQ(DesEncryptString(QString(), key), QString());
    EXPECT_EQ(DesEncryptToHex(QString(), key), QString());
    EXPECT_EQ(DesDecryptFromHex(QString(), key), QString());
    // Eight characters fill one block, giving 16 hex digits. A ninth character starts a second
    // block, giving 32.
    EXPECT_EQ(DesEncryptToHex(QStringLiteral("12345678"), key).size(), 16);
    EXPECT_EQ(DesEncryptToHex(QStringLiteral("123456789"), key).size(), 32);

    try {
        // A trailing code 0 could not be told apart from padding after decryption, so encryption
        // throws DesError instead.
        DesEncryptString(QStringLiteral("ab") + QChar(0), key);
        FAIL() << "no error for a trailing code 0";
    } catch (const DesError &e) {
        EXPECT_EQ(e.text(), "Error: the last char is NULL char.");
    }
    try {
        DesDecryptFromHex(QStringLiteral("D5BF95D1FD856CXX"), key);
        FAIL() << "no error for a non-hex text";
    } catch (const DesError &e) {
        EXPECT_EQ(e.text(), "Error: not a Hex String");
    }
    // The Try variant uses the key in force and reports bad hex as an empty optional instead of
    // throwing.
    EXPECT_FALSE(DesTryDecryptFromHex(QStringLiteral("zz")).has_value());

    // An odd digit at the end is ignored; a wrong key gives other text without complaint.
    EXPECT_EQ(DesDecryptFromHex(QStringLiteral("D5BF95D1FD856C88F"), key), "807293");
    EXPECT_NE(DesDecryptFromHex(QStringLiteral("D5BF95D1FD856C88"), QStringLiteral("otherkey")), "807293");
}

TEST(DesCipher, HexStrToInt)
{
    EXPECT_EQ(HexStrToInt(QString()), 0);
    EXPECT_EQ(HexStrToInt(QStringLiteral("ff")), 255);
    EXPECT_EQ(HexStrToInt(QStringLiteral("1A2b")), 0x1A2B);
    // Eight F digits come back as -1, so the result is a signed 32-bit value.
    EXPECT_EQ(HexStrToInt(QStringLiteral("FFFFFFFF")), -1);
    EXPECT_THROW(HexStrToInt(QStringLiteral("1g")), DesError);
}

TEST(DesCipher, KeyInForceIsASettingAndCallsAreIndependentAcrossThreads)
{
    EXPECT_EQ(DesKey(), DefaultDesKey());
    // SetDesKey changes the key used by calls that pass none, and an empty key restores the
    // default. That is why the next encryption differs from the default-key cipher but still
    // decrypts.
    SetDesKey(QStringLiteral("another"));
    const QString other = DesEncryptToHex(QStringLiteral("807293"));
    EXPECT_NE(other, "D5BF95D1FD856C88");
    EXPECT_EQ(DesDecryptFromHex(other), "807293");
    SetDesKey(QString());
    EXPECT_EQ(DesEncryptToHex(QStringLiteral("807293")), "D5BF95D1FD856C88");

    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t) {
        // Each thread uses its own key and counts every round trip that fails, so a call affected
        // by another thread's key would show up in bad.
        threads.emplace_back([t, &bad] {
            const QString key = QStringLiteral("key%1").arg(t);
            for (int i = 0; i < 500; ++i) {
                const QString text = QStringLiteral("text %1 %2").arg(t).arg(i);
                if (DesDecryptFromHex(DesEncryptToHex(text, key), key) != text)
                    ++bad;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(MD5Digest, Rfc1321VectorsInUpperCase)
{
    EXPECT_EQ(MD5String(QString()), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(MD5String(QStringLiteral("abc")), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(MD5String(QStringLiteral("message digest")), "F96B697D7CB7938D525A2F31AAF161D0");
    // Chinese text is digested as its UTF-8 bytes.
    EXPECT_EQ(MD5String(QStringLiteral("中文")), MD5Bytes(QStringLiteral("中文").toUtf8()));

    auto d = MakeMD5();
    d->Update(QStringLiteral("message "));
    // The length 6 takes only "digest" from the buffer, so the whole input is "message digest" and
    // must match the vector above.
    d->Update(QByteArray("digestXYZ"), 6);
    // The same digest appears in braces, split into groups of 8, 4, 4, 4 and 12 hex digits.
    EXPECT_EQ(d->AsGUID(), "{F96B697D-7CB7-938D-525A-2F31AAF161D0}");
}
