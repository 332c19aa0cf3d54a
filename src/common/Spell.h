#pragma once
// Pinyin codes of Chinese names. Both functions work on the GBK bytes of the text (a byte below
// 0x81 is a character of its own; a lead byte 0x81..0xFE with a trail byte 0x40..0xFE is one
// double-byte character). Every caller uses GetPYM(name, 1, 255) for the full pinyin.
#include "platform/Gbk.h"

#include <QByteArray>
#include <QChar>
#include <QString>

namespace tavrin {

// Options bit 0 (1): whole syllable per Chinese character, else its first letter; bit 1 (2): a
// character without pinyin gives "?", else nothing; bit 2 (4): every single-byte and full-width
// character goes into the result, else only letters and digits. Negative options give "".
// The result is cut to maxLength characters.
QString GetPYM(const QString &text, int options = 1, int maxLength = 255);
// One initial per Chinese character; every other character is kept as it stands.
QString GetPinyinInitials(const QString &text);
// Initial of one character by its GBK bytes (common characters, by code ranges), else by the
// character table; a null QChar when neither knows it.
QChar GetPinyinInitialGB(const QByteArray &gbkBytes, QChar ch);
// Initial of one character by the table of second-level characters; a null QChar when unknown.
QChar GetPinyinInitialW(QChar ch);

} // namespace tavrin
