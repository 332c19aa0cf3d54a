// The HTTPS client checks certificates: a server whose certificate no authority signed is refused.
#include "common/uniMsgHttp.h"
#include "support/FixtureCalls.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <thread>

TAVRIN_TEST_FILE_CALLS_OWN()

using namespace tavrin;

namespace {

// A self-signed certificate for 127.0.0.1 written as PEM files.
bool writeSelfSigned(const QString &certPath, const QString &keyPath)
{
    EVP_PKEY *key = EVP_RSA_gen(2048);
    if (!key)
        return false;
    X509 *x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key);
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_sign(x, key, EVP_sha256());
    FILE *c = fopen(certPath.toLocal8Bit().constData(), "wb");
    FILE *k = fopen(keyPath.toLocal8Bit().constData(), "wb");
    // True only when both files opened and both PEM writes succeeded.
    const bool ok = c && k && PEM_write_X509(c, x) && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Files are closed and the certificate and key freed on every path after the key exists.
    if (c)
        fclose(c);
    if (k)
        fclose(k);
    X509_free(x);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

TEST(MessagingTls, UntrustedCertificateIsRefused)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    ASSERT_TRUE(writeSelfSigned(cert, key));
    httplib::SSLServer server(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
    ASSERT_TRUE(server.is_valid());
    // Counts handler calls, to prove no request got through.
    int hits = 0;
    server.Post("/cgi-bin/message/template/send", [&](const httplib::Request &, httplib::Response &res) {
        ++hits;
        res.set_content("{\"errmsg\":\"ok\"}", "application/json");
    });
    // Any free port on the loopback address; a port of 0 or less means binding failed.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread t([&] { server.listen_after_bind(); });
    // Polls for at most 5000 ms until the server thread is listening.
    QDeadlineTimer ready(5000);
    while (!server.is_running() && !ready.hasExpired())
        QThread::msleep(1);
    ASSERT_TRUE(server.is_running());

    const msghttp::PostResult r = msghttp::post(
        QStringLiteral("https://127.0.0.1:%1/cgi-bin/message/template/send?access_token=x").arg(port), "{}",
        "application/json", 5, 5);
    // The handshake fails, so the call reports Unreachable and the error mentions verification.
    EXPECT_EQ(r.status, msghttp::PostStatus::Unreachable) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("Verif"), Qt::CaseInsensitive)) << r.error.toStdString();
    EXPECT_EQ(hits, 0);   // the request never reached the handler

    // Stopping ends listen_after_bind, so the thread can be joined before server and hits go out
    // of scope.
    server.stop();
    t.join();
}
