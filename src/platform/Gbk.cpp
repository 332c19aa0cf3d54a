// GBK and code-page text conversion with glibc's iconv.
#include "platform/Gbk.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace tavrin {

namespace {

// Converts with an open iconv; a character that the target lacks becomes `bad` and is skipped.
// With doubleByte, a source byte from 0x81 up that cannot be converted takes its trail byte with it.
QByteArray convertWith(iconv_t cd, const QByteArray &in, int unitOfFrom, bool doubleByte, const QByteArray &bad)
{
    QByteArray out;
    out.resize(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
            continue;
        }
        // EILSEQ or EINVAL: one unit of the source cannot be converted.
        qsizetype skip = unitOfFrom;
        if (unitOfFrom == 2 && srcLeft >= 4) {
            const char16_t u = char16_t(quint8(src[0]) | (quint8(src[1]) << 8));
            if (u >= 0xD800 && u <= 0xDBFF)
                skip = 4;   // a surrogate pair is one character
        }
        if (unitOfFrom == 1 && doubleByte)
            skip = (quint8(src[0]) >= 0x81 && srcLeft >= 2) ? 2 : 1;
        skip = qMin<qsizetype>(skip, qsizetype(srcLeft));
        src += skip;
        srcLeft -= size_t(skip);
        if (dstLeft < size_t(bad.size()) + 1) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2 + bad.size());
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
        }
        memcpy(dst, bad.constData(), size_t(bad.size()));
        dst += bad.size();
        dstLeft -= size_t(bad.size());
    }
    out.resize(dst - out.data());
    iconv(cd, nullptr, nullptr, nullptr, nullptr);   // back to the initial state for the next text
    return out;
}

QByteArray convert(const char *to, const char *from, const QByteArray &in, int unitOfFrom, const QByteArray &bad)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return QByteArray();
    const QByteArray out = convertWith(cd, in, unitOfFrom, true, bad);
    iconv_close(cd);
    return out;
}

QString fromUtf16Le(const QByteArray &u) { return QString(reinterpret_cast<const QChar *>(u.constData()), u.size() / 2); }

// The iconv name of a Windows code page.
QByteArray iconvName(int codePage)
{
    switch (codePage) {
    case 936: return "GBK";
    case 950: return "BIG5";
    case 367: return "ASCII";
    case 10000:
    case 32768: return "MACINTOSH";
    case 1200:   // the UTF-16 marker of newer workbooks: their 8-bit texts are Latin-1
    case 32769: return "CP1252";
    default: return "CP" + QByteArray::number(codePage);
    }
}

} // namespace

QByteArray ToGbk(const QString &text)
{
    return convert("GBK", "UTF-16LE",
                   QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2), 2, "?");
}

QString FromGbk(const QByteArray &bytes) { return fromUtf16Le(convert("UTF-16LE", "GBK", bytes, 1, QByteArray("?\0", 2))); }

CodePageDecoder::CodePageDecoder(int codePage)
    : m_doubleByte(codePage == 936 || codePage == 950 || codePage == 932 || codePage == 949 || codePage == 1361)
{
    for (const QByteArray &name : {iconvName(codePage), QByteArray("CP1252")}) {
        const iconv_t cd = iconv_open("UTF-16LE", name.constData());
        if (cd != iconv_t(-1)) {
            m_iconv = cd;
            return;
        }
        m_doubleByte = false;
    }
}

CodePageDecoder::~CodePageDecoder()
{
    if (m_iconv)
        iconv_close(iconv_t(m_iconv));
}

QString CodePageDecoder::decode(const QByteArray &bytes) const
{
    bool ascii = true;
    for (const char c : bytes)
        if (quint8(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii || !m_iconv)
        return QString::fromLatin1(bytes);
    return fromUtf16Le(convertWith(iconv_t(m_iconv), bytes, 1, m_doubleByte, QByteArray("?\0", 2)));
}

} // namespace tavrin
