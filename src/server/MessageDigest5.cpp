// MD5 digest through QCryptographicHash, hex text in upper case.
#include "server/MessageDigest5.h"

namespace tavrin {

TMD5::TMD5() : m_hash(QCryptographicHash::Md5) {}

void TMD5::Init()
{
    m_hash.reset();
}

void TMD5::Update(const QByteArray &input, qsizetype len)
{
    if (len <= 0)
        return;
    // A len beyond the array is cut to its size: Update(bytes, 1000) on 10 bytes hashes the 10.
    m_hash.addData(QByteArrayView(input.constData(), qMin(len, input.size())));
}

void TMD5::Update(const QString &input)
{
    const QByteArray bytes = input.toUtf8();
    // An empty text adds nothing, so the digest is the same as with no Update at all.
    if (!bytes.isEmpty())
        m_hash.addData(bytes);
}

QByteArray TMD5::Final()
{
    return m_hash.result();
}

QString TMD5::AsString()
{
    return QString::fromLatin1(Final().toHex().toUpper());
}

QString TMD5::AsGUID()
{
    const QString h = AsString();
    // The 32 hex digits are split 8-4-4-4-12 in digest order, with no reordering of bytes.
    return QLatin1Char('{') + h.mid(0, 8) + QLatin1Char('-') + h.mid(8, 4) + QLatin1Char('-') + h.mid(12, 4)
        + QLatin1Char('-') + h.mid(16, 4) + QLatin1Char('-') + h.mid(20, 12) + QLatin1Char('}');
}

std::shared_ptr<IMD5> MakeMD5()
{
    return std::make_shared<TMD5>();
}

QString MD5String(const QString &text)
{
    TMD5 d;
    d.Update(text);
    return d.AsString();
}

QString MD5Bytes(const QByteArray &bytes)
{
    TMD5 d;
    d.Update(bytes, bytes.size());
    return d.AsString();
}

} // namespace tavrin
