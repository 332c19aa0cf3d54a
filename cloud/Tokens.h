#pragma once
// Signed tokens of the cloud: the data-set session (X-Session) and the creation ticket (X-Ticket).
// A token is "<payload>.<mac>", both base64url; the payload names its kind, the data set, a subject,
// an expiry and (for a session) a random session id and the user's epoch; the mac is HMAC-SHA256 under a secret kept in
// the data folder (mode 0600), so tokens survive a restart and any server sharing the secret can
// check them.
#include <QByteArray>
#include <QString>

namespace tavrin::cloud {

class TokenSigner {
public:
    // Loads <dataDir>/secret.key, creating it (32 random bytes, mode 0600) on first use. A weak
    // secret (under 32 bytes, or of one repeated byte such as all zeros) is refused.
    bool load(const QString &dataDir, QString *error = nullptr);
    static bool weakSecret(const QByteArray &secret);
    bool loaded() const { return !m_secret.isEmpty(); }

    enum class Kind { Session, Ticket };
    struct Claims {
        Kind kind = Kind::Session;
        QString dataSet;
        QString subject;      // session: user id; ticket: empty
        qint64 expiry = 0;    // seconds since the epoch (UTC)
        QString session;      // session: its random id; ticket: empty
        qint64 epoch = 0;     // session: the user's epoch at the login (cq_user_epoch); 0 when none
        QByteArray profile;   // session: what the data server noted of the user at the login; may be empty
    };

    QString sign(const Claims &claims) const;
    // True when the token is well formed, correctly signed, of the kind and not expired.
    bool verify(const QString &token, Kind kind, Claims *claims = nullptr) const;

    QString issueSession(const QString &dataSet, const QString &userId, qint64 epoch = 0,
                         qint64 lifetimeSeconds = 12 * 3600, const QByteArray &profile = QByteArray()) const;
    QString issueTicket(const QString &dataSet, qint64 lifetimeSeconds = 24 * 3600) const;

    // HMAC-SHA256 of data under the secret (also used to keep mailed codes hashed).
    QByteArray mac(const QByteArray &data) const;

private:
    QByteArray m_secret;
};

// Constant-time comparison of two byte strings.
bool sameBytes(const QByteArray &a, const QByteArray &b);
QByteArray randomBytes(int n);

} // namespace tavrin::cloud
