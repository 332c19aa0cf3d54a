#pragma once
// GBK, the common Chinese code page: the pinyin codes work on its bytes, and CSV files written by
// many spreadsheet programs arrive in it.
#include <QByteArray>
#include <QString>

namespace tavrin {

// GBK bytes of a text (characters that GBK lacks become "?"), and back (a byte sequence that is
// not GBK becomes "?").
QByteArray ToGbk(const QString &text);
QString FromGbk(const QByteArray &bytes);

} // namespace tavrin
