// DES string cipher: the text handling around the DES block cipher of libcrypto.
#define OPENSSL_SUPPRESS_DEPRECATED   // the low-level DES calls are deprecated in OpenSSL 3, still present
#include "server/Des.h"

#include <QMutex>
#include <QMutexLocker>
#include <openssl/des.h>

namespace tavrin {

namespace {

const char kNullCharError[] = "Error: the last char is NULL char.";
const char kNotHexError[] = "Error: not a Hex String";

// Built on first use, as a function-local static; DesKey and SetDesKey lock it around every read
// and write of the key in force.
QMutex &keyMutex()
{
    static QMutex m;
    return m;
}

QString &keyInForce()
{
    // Set to the built-in key on the first call only; after that only SetDesKey changes it, under
    // keyMutex.
    static QString k = DefaultDesKey();
    return k;
}

// Key bytes: the first 8 characters, padded with code 0, each its low 8 bits.
void makeSchedule(const QString &key, DES_key_schedule *schedule)
{
    // Only the low byte of each of the first 8 characters counts: the key "ab" gives the bytes
    // 'a', 'b', 0, 0, 0, 0, 0, 0. The unchecked call does not test parity or weak keys, so any 8
    // bytes give a schedule.
    DES_cblock bytes;
    for (int i = 0; i < 8; ++i)
        bytes[i] = i < key.size() ? static_cast<unsigned char>(key.at(i).unicode() & 0xFF) : 0;
    DES_set_key_unchecked(&bytes, schedule);
}

QString cryptBlocks(const QString &text, const QString &key, int direction)
{
    DES_key_schedule schedule;   // per call: no state shared between threads
    makeSchedule(key, &schedule);
    // Integer division drops a partial last block: a 13-character text gives 1 block and 8
    // characters out. Each output character holds one byte, so its code is 0 to 255.
    const qsizetype blocks = text.size() / 8;
    QString out;
    out.reserve(blocks * 8);
    for (qsizetype b = 0; b < blocks; ++b) {
        DES_cblock in, res;
        for (int i = 0; i < 8; ++i)
            in[i] = static_cast<unsigned char>(text.at(b * 8 + i).unicode() & 0xFF);
        DES_ecb_encrypt(&in, &res, &schedule, direction);
        for (int i = 0; i < 8; ++i)
            out.append(QChar(char16_t(res[i])));
    }
    return out;
}

} // namespace

DesError::DesError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString DefaultDesKey()
{
    return QStringLiteral("kwz7pra");
}

QString DesKey()
{
    QMutexLocker lock(&keyMutex());
    return keyInForce();
}

void SetDesKey(const QString &key)
{
    QMutexLocker lock(&keyMutex());
    keyInForce() = key.isEmpty() ? DefaultDesKey() : key;
}

QString DesEncryptString(const QString &text, const QString &key)
{
    // Checked before padding because decryption strips every trailing code-0 character, so such a
    // text could not come back whole.
    if (!text.isEmpty() && text.back().unicode() == 0)
        throw DesError(QString::fromLatin1(kNullCharError));
    if (text.isEmpty())
        return QString();
    QString padded = text;
    // For example, "abc" gets 5 code-0 characters and becomes one 8-character block.
    while (padded.size() % 8 != 0)
        padded.append(QChar(char16_t(0)));
    return cryptBlocks(padded, key, DES_ENCRYPT);
}

QString DesDecryptString(const QString &text, const QString &key)
{
    QString out = cryptBlocks(text, key, DES_DECRYPT);
    qsizetype n = out.size();
    // Removes the padding added on encryption, and with it any code-0 characters that ended the
    // plain text itself.
    while (n > 0 && out.at(n - 1).unicode() == 0)
        --n;
    out.truncate(n);
    return out;
}

QString DesEncryptToHex(const QString &text, const QString &key)
{
    const QString cipher = DesEncryptString(text, key);
    static const char digits[] = "0123456789ABCDEF";
    QString hex;
    hex.reserve(cipher.size() * 2);
    for (QChar c : cipher) {
        // Each cipher character is below 256, so two digits suffice: 0xA7 gives "A7".
        const int v = c.unicode() & 0xFF;
        hex.append(QLatin1Char(digits[v >> 4]));
        hex.append(QLatin1Char(digits[v & 0xF]));
    }
    return hex;
}

QString DesDecryptFromHex(const QString &hex, const QString &key)
{
    QString cipher;
    cipher.reserve(hex.size() / 2);
    // The test i + 1 < size reads whole pairs only, so "ABC" reads just "AB". A pair that is not
    // hex makes HexStrToInt throw DesError out of this call.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        cipher.append(QChar(char16_t(HexStrToInt(hex.mid(i, 2)) & 0xFFFF)));
    return DesDecryptString(cipher, key);
}

QString DesEncryptToHex(const QString &text)
{
    return DesEncryptToHex(text, DesKey());
}

QString DesDecryptFromHex(const QString &hex)
{
    return DesDecryptFromHex(hex, DesKey());
}

std::optional<QString> DesTryDecryptFromHex(const QString &hex)
{
    // Only DesError is caught; any other exception still leaves this call.
    try {
        return DesDecryptFromHex(hex, DesKey());
    } catch (const DesError &) {
        return std::nullopt;
    }
}

int HexStrToInt(const QString &text)
{
    quint32 value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        quint32 d;
        if (u >= '0' && u <= '9')
            d = u - '0';
        else if (u >= 'A' && u <= 'F')
            d = u - 'A' + 10;
        else if (u >= 'a' && u <= 'f')
            d = u - 'a' + 10;
        else
            throw DesError(QString::fromLatin1(kNotHexError));
        // Wraps modulo 2^32 beyond 8 digits, and a value with its top bit set turns negative in
        // the cast to int.
        value = value * 16 + d;
    }
    return static_cast<int>(value);
}

} // namespace tavrin
