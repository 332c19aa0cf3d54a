#include "server/RpcTransport.h"
#include "server/SqlConnection.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <httplib.h>

namespace tavrin {

namespace {

void setTimeout(httplib::Client &cli, int ms, void (httplib::Client::*setter)(time_t, time_t))
{
    if (ms <= 0)
        ms = 1;
    (cli.*setter)(ms / 1000, (ms % 1000) * 1000);
}

QString errorText(httplib::Error e)
{
    return QString::fromStdString(httplib::to_string(e));
}

} // namespace

RpcReply rpcCall(SqlConnection &conn, const QString &serverClass, const QString &method, const QJsonArray &params,
                 const RpcHeaders &headers)
{
    QString host, portText;
    conn.address(&host, &portText);
    bool ok = false;
    const int port = portText.trimmed().toInt(&ok);
    if (host.trimmed().isEmpty() || !ok || port <= 0 || port > 65535)
        throw ConnectError(QStringLiteral("invalid server address %1:%2").arg(host, portText));
    return rpcCallAt(host.trimmed(), port, conn.connectTimeoutMs(), conn.effectiveReadTimeoutMs(), serverClass,
                     method, params, headers);
}

RpcReply rpcCallAt(const QString &host, int port, int connectTimeoutMs, int readTimeoutMs, const QString &serverClass,
                   const QString &method, const QJsonArray &params, const RpcHeaders &headers)
{
    httplib::Client cli(host.toStdString(), port);
    setTimeout(cli, connectTimeoutMs, &httplib::Client::set_connection_timeout);
    setTimeout(cli, readTimeoutMs, &httplib::Client::set_read_timeout);
    setTimeout(cli, readTimeoutMs, &httplib::Client::set_write_timeout);
    cli.set_keep_alive(false);
    cli.set_tcp_nodelay(true);

    httplib::Headers h;
    for (const auto &p : headers)
        h.emplace(p.first.toStdString(), p.second.toStdString());

    QJsonObject req;
    req.insert(QStringLiteral("params"), params);
    const QByteArray body = QJsonDocument(req).toJson(QJsonDocument::Compact);
    const std::string path = "/rpc/" + serverClass.toStdString() + "/" + method.toStdString();

    auto res = cli.Post(path, h, body.constData(), size_t(body.size()), "application/json");
    if (!res) {
        const httplib::Error e = res.error();
        const QString where = QStringLiteral("%1:%2 %3.%4").arg(host).arg(port).arg(serverClass, method);
        switch (e) {
        case httplib::Error::Connection:
        case httplib::Error::ConnectionTimeout:
        case httplib::Error::BindIPAddress:
        case httplib::Error::SSLConnection:
            throw ConnectError(QStringLiteral("could not connect to %1: %2").arg(where, errorText(e)));
        default:
            throw CallError(QStringLiteral("call failed %1: %2").arg(where, errorText(e)));
        }
    }

    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(res->body), &perr);
    const QJsonObject obj = doc.object();
    if (res->status != 200) {
        QString text = obj.value(QStringLiteral("error")).toString();
        if (text.isEmpty())
            text = QStringLiteral("HTTP %1").arg(res->status);
        if (res->status == 403)
            throw SessionRefused(text, 403);
        throw CallError(text, res->status);
    }
    if (perr.error != QJsonParseError::NoError || !doc.isObject())
        throw CallError(QStringLiteral("malformed reply of %1.%2").arg(serverClass, method), res->status);
    RpcReply reply;
    const QJsonValue outs = obj.value(QStringLiteral("outs"));
    if (!outs.isUndefined() && !outs.isNull() && !outs.isArray())
        throw CallError(QStringLiteral("malformed outs of %1.%2").arg(serverClass, method), res->status);
    reply.outs = outs.toArray();
    reply.result = obj.value(QStringLiteral("result"));
    reply.body = obj;
    return reply;
}

QJsonValue bytesToJson(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray bytesFromJson(const QJsonValue &v)
{
    if (v.isObject())
        return QByteArray::fromBase64(v.toObject().value(QStringLiteral("b64")).toString().toLatin1());
    if (v.isString())
        return QByteArray::fromBase64(v.toString().toLatin1());
    return QByteArray();
}

QString textFromJson(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        const qint64 i = v.toInteger();
        if (double(i) == d)
            return QString::number(i);
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return QString();
    }
}

qint64 intFromJson(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toInteger();
    if (v.isString())
        return v.toString().trimmed().toLongLong();
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return 0;
}

bool boolFromJson(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        const QString s = v.toString().trimmed().toLower();
        return s == u"true" || s == u"1";
    }
    return false;
}

void fillDataSetFromJson(const QJsonValue &v, DataSet &target)
{
    if (!v.isObject())
        throw CallError(QStringLiteral("the reply holds no result set"));
    const QJsonObject o = v.toObject();
    const QJsonValue cols = o.value(QStringLiteral("columns"));
    const QJsonValue rows = o.value(QStringLiteral("rows"));
    if (!cols.isArray() || !(rows.isArray() || rows.isUndefined() || rows.isNull()))
        throw CallError(QStringLiteral("malformed result set"));
    QList<Field> fields;
    const QJsonArray colArr = cols.toArray();
    fields.reserve(colArr.size());
    for (const QJsonValue &c : colArr) {
        const QJsonObject co = c.toObject();
        FieldType t = fieldTypeFromName(co.value(QStringLiteral("type")).toString());
        if (t == FieldType::Unknown)
            t = FieldType::Text;
        fields.append(Field{co.value(QStringLiteral("name")).toString(), t});
    }
    DataSet ds;
    ds.setFields(fields);
    const QJsonArray rowArr = rows.toArray();
    const int n = int(fields.size());
    ds.reserveRows(int(rowArr.size()));
    for (const QJsonValue &r : rowArr) {
        if (!r.isArray())
            throw CallError(QStringLiteral("malformed result row"));
        const QJsonArray cells = r.toArray();
        DataSet::Row row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) {
            const QJsonValue c = i < cells.size() ? cells.at(i) : QJsonValue();
            switch (c.type()) {
            case QJsonValue::Double: {
                const double d = c.toDouble();
                const qint64 iv = c.toInteger();
                if (double(iv) == d)
                    row.append(QVariant(iv));
                else
                    row.append(QVariant(d));
                break;
            }
            case QJsonValue::String: row.append(QVariant(c.toString())); break;
            case QJsonValue::Bool: row.append(QVariant(c.toBool())); break;
            case QJsonValue::Object: row.append(QVariant(bytesFromJson(c))); break;
            default: row.append(QVariant()); break;
            }
        }
        ds.appendRow(std::move(row));
    }
    ds.first();
    target = std::move(ds);
}

DataSet dataSetFromJson(const QJsonValue &v)
{
    DataSet ds;
    fillDataSetFromJson(v, ds);
    return ds;
}

} // namespace tavrin
