#pragma once
// The texts a client is told when SQLite, the JSON parser or the program itself refuses something:
// always in Chinese words, with the names the message gives (a table, a column, where the syntax
// failed), never English in brackets.
#include <QString>

class QJsonParseError;

namespace tavrin::cloud {

// SQLite's English error message as the Chinese text a client is shown, with the detail that helps
// (the constraint's columns, the unknown table or column, where the syntax failed). A text of ours
// (Chinese words and no English phrase) stands as it is; a message that has no translation of its
// own gets a general Chinese sentence naming what it quoted.
QString chineseSqlError(const QString &message);

// A failed file or folder operation's error number (errno) in Chinese words, as strerror gives it
// in English; a number without words of its own keeps the system's text and the number.
QString chineseFileError(int error);

// Why a request body is no JSON, in Chinese (what is wrong and at which byte).
QString chineseJsonError(const QJsonParseError &error);

// text when it reads as Chinese (Chinese words and no English phrase outside its quotes), else
// chinese: an English text (a library's, an exception's) is never shown.
QString chineseOr(const QString &text, const QString &chinese);

} // namespace tavrin::cloud
