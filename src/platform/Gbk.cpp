// GBK text conversion with glibc's iconv.
#include "platform/Gbk.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace tavrin {

namespace {

// Converts with iconv; a character that the target lacks becomes `bad` and is skipped.
QByteArray convert(const char *to, const char *from, const QByteArray &in, int unitOfFrom, const QByteArray &bad)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return QByteArray();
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
        if (unitOfFrom == 1) {
            // One byte of GBK: a lead byte takes its trail with it when there is one.
            skip = (quint8(src[0]) >= 0x81 && srcLeft >= 2) ? 2 : 1;
        }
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
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray ToGbk(const QString &text)
{
    return convert("GBK", "UTF-16LE",
                   QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2), 2, "?");
}

QString FromGbk(const QByteArray &bytes)
{
    const QByteArray u = convert("UTF-16LE", "GBK", bytes, 1, QByteArray("?\0", 2));
    return QString(reinterpret_cast<const QChar *>(u.constData()), u.size() / 2);
}

} // namespace tavrin
