#pragma once
// DES string cipher: short texts (passwords, server addresses, ports) enciphered with the DES block
// cipher in ECB mode and written as upper-case hex text. One character becomes one byte (the low 8
// bits of its code); the text is padded with code-0 characters to whole blocks of 8.
//
// The key: only its first 8 characters count, a shorter key is padded with code-0 characters. The
// system uses one key, kept as a process-wide setting whose default is the built-in key; the
// settings file may name another (see common/Settings.h). Every call derives its own round keys, so
// calls from several threads never share state.
#include <QString>
#include <optional>
#include <stdexcept>

namespace tavrin {

// Raised by the cipher: "Error: the last char is NULL char." and "Error: not a Hex String".
class DesError : public std::runtime_error {
public:
    explicit DesError(const QString &message);
    QString text() const { return QString::fromUtf8(what()); }
};

// The built-in key ("kwz7pra").
QString DefaultDesKey();
// The key in force for this process (the built-in key until SetDesKey is called). Thread-safe.
QString DesKey();
// Replaces the key in force; an empty key restores the built-in one. Thread-safe.
void SetDesKey(const QString &key);

// Cipher text of Text: one character per cipher byte, a multiple of 8 characters. Throws DesError
// when Text ends in a code-0 character. An empty text gives an empty result.
QString DesEncryptString(const QString &text, const QString &key);
// Plain text of a cipher text; characters after the last whole block are ignored, code-0
// characters at the end of the result are removed.
QString DesDecryptString(const QString &text, const QString &key);

// DesEncryptString, then each character as two upper-case hex digits. Throws DesError.
QString DesEncryptToHex(const QString &text, const QString &key);
// Hex pairs read back (a last unpaired digit is ignored, lower case accepted), then
// DesDecryptString. Throws DesError on a character that is no hex digit.
QString DesDecryptFromHex(const QString &hex, const QString &key);

// The same with the key in force (DesKey()).
QString DesEncryptToHex(const QString &text);
QString DesDecryptFromHex(const QString &hex);
// DesDecryptFromHex with the key in force; no value when the text is not hex.
std::optional<QString> DesTryDecryptFromHex(const QString &hex);

// Value of a text of hex digits (32-bit; a longer text wraps around); empty gives 0.
// Throws DesError("Error: not a Hex String") on any other character.
int HexStrToInt(const QString &text);

} // namespace tavrin
