#pragma once
// MD5 message digest of bytes or texts, given as upper-case hex text. A digest object is used once:
// Init (done on creation), one or more Update, then one of Final, AsString or AsGUID.
#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <memory>

namespace tavrin {

class IMD5 {
public:
    virtual ~IMD5() = default;
    virtual void Init() = 0;
    virtual void Update(const QByteArray &input, qsizetype len) = 0;   // the first len bytes
    virtual void Update(const QString &input) = 0;                    // the text's UTF-8 bytes
    virtual QByteArray Final() = 0;                                   // the 16 digest bytes
    virtual QString AsString() = 0;                                   // 32 upper-case hex digits
    virtual QString AsGUID() = 0;   // "{8-4-4-4-12}" upper-case hex, bytes in digest order
};

class TMD5 : public IMD5 {
public:
    TMD5();
    void Init() override;
    void Update(const QByteArray &input, qsizetype len) override;
    void Update(const QString &input) override;
    QByteArray Final() override;
    QString AsString() override;
    QString AsGUID() override;

private:
    QCryptographicHash m_hash;
};

// A fresh digest object, freed when its last reference goes.
std::shared_ptr<IMD5> MakeMD5();

// Short forms: the upper-case hex digest of a text's UTF-8 bytes, or of bytes.
QString MD5String(const QString &text);
QString MD5Bytes(const QByteArray &bytes);

} // namespace tavrin
