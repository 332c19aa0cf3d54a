#pragma once
// GBK, the common Chinese code page: the pinyin codes work on its bytes, and CSV files written by
// many spreadsheet programs arrive in it. Old workbooks keep their texts in 8 bits of a Windows
// code page (GBK among them).
#include <QByteArray>
#include <QString>

namespace tavrin {

// GBK bytes of a text (characters that GBK lacks become "?"), and back (a byte sequence that is
// not GBK becomes "?").
QByteArray ToGbk(const QString &text);
QString FromGbk(const QByteArray &bytes);

// Texts in the bytes of a Windows code page (936 GBK, 950 Big5, 1252 Western...); an unknown code
// page reads as 1252, a byte sequence the code page lacks as "?". One decoder per thread.
class CodePageDecoder {
public:
    explicit CodePageDecoder(int codePage);
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder &) = delete;
    CodePageDecoder &operator=(const CodePageDecoder &) = delete;

    QString decode(const QByteArray &bytes) const;

private:
    void *m_iconv = nullptr;   // iconv_t, or null: Latin-1
    bool m_doubleByte = false;
};

} // namespace tavrin
