#pragma once
// Calls of the cloud servers' wire protocol from a test, over JSON and HTTP, and a cloud host of
// its own on free loopback ports: for the test programs of the cloud servers.
#include "CloudHost.h"
#include "server/Des.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <map>
#include <memory>
#include <string>

namespace cloudtest {

inline const QString kDataClass = QStringLiteral("TQZ_DATA_SRV_Methods");
inline const QString kCtrlClass = QStringLiteral("TQZ_CTRL_SRV_Methods");
inline const QString kWxClass = QStringLiteral("TQZ_ServerMethods");
inline const QString kAddrClass = QStringLiteral("TUSERVER_ServerMethods");

struct Reply {
    int status = 0;
    QJsonObject body;
    QJsonArray outs() const { return body.value(QStringLiteral("outs")).toArray(); }
    QJsonValue result() const { return body.value(QStringLiteral("result")); }
    QString error() const { return body.value(QStringLiteral("error")).toString(); }
};

// The cipher hex text the client sends.
inline QString hexOf(const QString &plain) { return tavrin::DesEncryptToHex(plain, tavrin::DefaultDesKey()); }

inline Reply post(int port, const QString &cls, const QString &method, const QByteArray &body,
                  const std::map<std::string, std::string> &headers = {})
{
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(60, 0);
    httplib::Headers h;
    for (const auto &[k, v] : headers)
        h.emplace(k, v);
    const std::string path = ("/rpc/" + cls + "/" + method).toStdString();
    auto res = cli.Post(path, h, body.constData(), size_t(body.size()), "application/json");
    Reply r;
    if (!res)
        return r;
    r.status = res->status;
    r.body = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
    return r;
}

inline Reply call(int port, const QString &cls, const QString &method, const QJsonArray &params,
                  const std::map<std::string, std::string> &headers = {})
{
    return post(port, cls, method, QJsonDocument(QJsonObject{{"params", params}}).toJson(QJsonDocument::Compact),
                headers);
}

// A host of its own on free loopback ports over dir; with demo, the demo shop (JQLKHL, 老板 / 807293)
// is made. Null when it does not start, and why in error.
inline std::unique_ptr<tavrin::cloud::CloudHost> startHost(const QString &dir, const tavrin::cloud::CloudLimits &limits,
                                                           bool demo = true, QString *error = nullptr)
{
    tavrin::cloud::CloudOptions o;
    o.dataDir = dir;
    o.dataPort = o.controlPort = o.wechatPort = o.addressPort = 0;
    o.demo = demo;
    o.limits = limits;
    auto host = std::make_unique<tavrin::cloud::CloudHost>(o);
    QString why;
    if (!host->start(&why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    return host;
}

} // namespace cloudtest
