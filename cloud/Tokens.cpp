/*
 * Loads or creates the secret that signs tokens, then turns claims into "<payload>.<mac>" strings
 * and back. verify refuses every token while the secret is empty, so load must succeed first; sign
 * and mac use whatever secret is held. A payload is line-feed-separated fields in a fixed order:
 * the kind tag, data set, subject, expiry and session id, then an optional epoch and an optional
 * base64url profile. verify checks the mac over the encoded payload before decoding anything, then
 * checks the kind and the expiry. randomBytes supplies both the secret file's content and each
 * session's id.
 */
#include "Tokens.h"

#include "ChineseTexts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::cloud {

namespace {
// Base64url without '=' padding, so neither a token nor a profile field carries '+', '/' or '='.
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// The kind tag is the payload's first field, and verify compares it with the kind asked for, so a
// ticket never passes as a session or the reverse.
QByteArray kindTag(TokenSigner::Kind k) { return k == TokenSigner::Kind::Session ? "session" : "ticket"; }
} // namespace

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Sizes are compared first because CRYPTO_memcmp needs equal lengths. The byte comparison then
    // takes the same time wherever the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, '\0');
    // When the generator fails, an empty array is returned rather than unfilled bytes; load turns
    // the short result into ENOMEM.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), n) != 1)
        return QByteArray();
    return out;
}

bool TokenSigner::load(const QString &dataDir, QString *error)
{
    const QByteArray path = QFile::encodeName(QDir(dataDir).filePath(QStringLiteral("secret.key")));
    // Create it exclusively so that two processes starting at once agree on one secret.
    auto fail = [&](const QString &what, int err) {
        if (error)
            *error = QStringLiteral("%1 %2：%3").arg(what, QFile::decodeName(path), chineseFileError(err));
        return false;
    };
    // Mode 0600 applies only when this call creates the file; a file that already exists keeps its
    // mode and is just read below.
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const QByteArray secret = randomBytes(32);
        int err = secret.size() == 32 ? 0 : ENOMEM;
        // A short write counts as a failure; errno may be 0 then, so EIO is reported.
        if (err == 0 && ::write(fd, secret.constData(), 32) != 32)
            err = errno ? errno : EIO;
        if (err == 0 && ::fsync(fd) != 0)
            err = errno;
        ::close(fd);
        // A partly written or unsynced file is removed, so the next start creates a new one
        // instead of refusing a short secret.
        if (err != 0) {
            ::unlink(path.constData());
            return fail(QStringLiteral("不能写入签名密钥文件"), err);
        }
    } else if (errno != EEXIST) {
        return fail(QStringLiteral("不能建立签名密钥文件"), errno);
    }
    fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("不能读取签名密钥文件"), errno);
    m_secret.clear();
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Reads are retried on EINTR and go on in 256-byte chunks until end of file, so a secret
        // of any length is read whole.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            m_secret.clear();
            return fail(QStringLiteral("不能读取签名密钥文件"), err);
        }
        if (n == 0)
            break;
        m_secret.append(buffer, n);
    }
    ::close(fd);
    // An existing file is checked like a new one: a 16-byte file, for example, is refused and
    // m_secret is left empty, so loaded() is false.
    if (weakSecret(m_secret)) {
        m_secret.clear();
        if (error)
            *error = QStringLiteral("the secret file %1 is weak (under 32 bytes or one repeated byte): "
                                    "replace it with 32 random bytes")
                         .arg(QFile::decodeName(path));
        return false;
    }
    return true;
}

bool TokenSigner::weakSecret(const QByteArray &secret)
{
    if (secret.size() < 32)
        return true;
    // A 32-byte secret made of one repeated byte passes the size test but fails here, because
    // every byte equals the first.
    return std::all_of(secret.cbegin(), secret.cend(), [&](char c) { return c == secret.front(); });
}

QByteArray TokenSigner::mac(const QByteArray &data) const
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // HMAC returns null on failure; mac then returns an empty array.
    if (!HMAC(EVP_sha256(), m_secret.constData(), int(m_secret.size()),
              reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), out, &len))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(out), int(len));
}

QString TokenSigner::sign(const Claims &c) const
{
    // Fields are separated by line feeds: data-set names and subjects never hold control characters.
    const QByteArray payload = kindTag(c.kind) + '\n' + c.dataSet.toUtf8() + '\n' + c.subject.toUtf8() + '\n'
        + QByteArray::number(c.expiry) + '\n' + c.session.toUtf8()
        + (c.epoch || !c.profile.isEmpty() ? '\n' + QByteArray::number(c.epoch) : QByteArray())
        + (c.profile.isEmpty() ? QByteArray() : '\n' + c.profile.toBase64(kB64));
    const QByteArray p = payload.toBase64(kB64);
    // The mac covers the base64url text of the payload, not its raw bytes, so verify can check it
    // before decoding.
    return QString::fromLatin1(p + '.' + mac(p).toBase64(kB64));
}

bool TokenSigner::verify(const QString &token, Kind kind, Claims *claims) const
{
    // The 4096-character cap bounds the decoding and hashing done per token; with no secret
    // loaded, every token is refused.
    if (m_secret.isEmpty() || token.size() > 4096)
        return false;
    const QByteArray t = token.toLatin1();
    const int dot = t.indexOf('.');
    // indexOf finds the first dot, and a base64url payload holds none; a dot at position 0 means
    // an empty payload and is refused.
    if (dot <= 0)
        return false;
    const QByteArray p = t.left(dot);
    const auto sig = QByteArray::fromBase64Encoding(t.mid(dot + 1), QByteArray::Base64UrlEncoding
                                                                      | QByteArray::AbortOnBase64DecodingErrors);
    // AbortOnBase64DecodingErrors makes malformed signature text fail instead of decoding partly.
    // The signature is checked before the payload is decoded, so unsigned content is never parsed.
    if (!sig || !sameBytes(*sig, mac(p)))
        return false;
    const auto payload = QByteArray::fromBase64Encoding(p, QByteArray::Base64UrlEncoding
                                                              | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        return false;
    const QList<QByteArray> parts = payload.decoded.split('\n');
    // A session made before epochs were signed has five fields: its epoch is 0; the profile is
    // the seventh, when there is one.
    if (parts.size() < 5 || parts.size() > 7 || parts[0] != kindTag(kind))
        return false;
    bool ok = false;
    const qint64 expiry = parts[3].toLongLong(&ok);
    // The expiry is compared with wall-clock seconds, since it is a signed absolute time; a token
    // whose expiry equals the current second still passes.
    if (!ok || expiry < QDateTime::currentSecsSinceEpoch())
        return false;
    // With exactly five fields, ok stays true from the expiry parse and the epoch is 0.
    const qint64 epoch = parts.size() >= 6 ? parts[5].toLongLong(&ok) : 0;
    if (!ok)
        return false;
    QByteArray profile;
    if (parts.size() == 7) {
        const auto decoded = QByteArray::fromBase64Encoding(parts[6], QByteArray::Base64UrlEncoding
                                                                          | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return false;
        profile = decoded.decoded;
    }
    if (claims) {
        claims->kind = kind;
        claims->dataSet = QString::fromUtf8(parts[1]);
        claims->subject = QString::fromUtf8(parts[2]);
        claims->expiry = expiry;
        claims->session = QString::fromUtf8(parts[4]);
        claims->epoch = epoch;
        claims->profile = profile;
    }
    return true;
}

QString TokenSigner::issueSession(const QString &dataSet, const QString &userId, qint64 epoch, qint64 lifetimeSeconds,
                                  const QByteArray &profile) const
{
    // The session id is 16 random bytes written as 32 hex characters; the expiry is now plus the
    // lifetime, e.g. now + 43200 with the default 12 hours.
    return sign({Kind::Session, dataSet, userId, QDateTime::currentSecsSinceEpoch() + lifetimeSeconds,
                 QString::fromLatin1(randomBytes(16).toHex()), epoch, profile});
}

QString TokenSigner::issueTicket(const QString &dataSet, qint64 lifetimeSeconds) const
{
    // A ticket has an empty subject and session id, epoch 0 and no profile, so sign writes five
    // fields.
    return sign({Kind::Ticket, dataSet, QString(), QDateTime::currentSecsSinceEpoch() + lifetimeSeconds, QString(), 0, {}});
}

} // namespace tavrin::cloud
