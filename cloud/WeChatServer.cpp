// The WeChat server (server class TQZ_ServerMethods): hands out the access token, renewal interval
// and service id of a customer's WeChat service account, and the follower who last sent "ID" to a
// service account, valid for two minutes.
#include "CloudHostImpl.h"

#include <QDateTime>

namespace tavrin::cloud {

namespace {
constexpr qint64 kFollowerValidSeconds = 120;

RpcReply reply(const QJsonValue &result, const QJsonArray &outs = {})
{
    RpcReply r;
    r.outs = outs;
    r.result = result;
    return r;
}
} // namespace

void CloudHost::Impl::installWeChat(RpcServer &server)
{
    server.add(QStringLiteral("EchoString"), [](const RpcRequest &req) { return reply(req.args.text(0)); });
    server.add(QStringLiteral("ReverseString"), [](const RpcRequest &req) {
        QString s = req.args.text(0);
        std::reverse(s.begin(), s.end());
        return reply(s);
    });

    // Inputs: FID (customer id), FDATE; outs ACCESS_TOKEN, TIMERTIME (ms), WEIXINID, then text, text, Integer.
    server.add(QStringLiteral("WX_GET_SERVER_ACCESS_TOKEN_20160708"), [this](const RpcRequest &req) {
        const QString id = req.args.text(0).trimmed();
        try {
            auto db = controlDb();
            const QVariantList r = db->row(
                QStringLiteral("select IfNull(FACCESS_TOKEN,''),IfNull(FINTERVAL,0),IfNull(FSERVICEID,'') from wx_account "
                               "where FCUSTOMERID=?"),
                {id});
            if (r.isEmpty() || r[0].toString().isEmpty())
                return reply(false, {QString(), 0, QString(), QString(), QString(), 0});
            return reply(true, {r[0].toString(), r[1].toLongLong(), r[2].toString(), QString(), QString(), 0});
        } catch (const SqlError &e) {
            throw RpcError(500, e.message());
        }
    });

    // Input: WEIXINID; out OPENID (empty when nobody sent "ID" in the last two minutes).
    server.add(QStringLiteral("WX_GET_LASTEST_OPENID"), [this](const RpcRequest &req) {
        const QString service = req.args.text(0).trimmed();
        try {
            auto db = controlDb();
            if (service.isEmpty()
                || db->row(QStringLiteral("select 1 from wx_account where FSERVICEID=?"), {service}).isEmpty())
                return reply(false, {QString()});
            const QVariantList r = db->row(
                QStringLiteral("select FOPENID from wx_follower where FSERVICEID=? and FTIME>=?"),
                {service, QDateTime::currentSecsSinceEpoch() - kFollowerValidSeconds});
            return reply(true, {r.value(0).toString()});
        } catch (const SqlError &e) {
            throw RpcError(500, e.message());
        }
    });
}

bool CloudHost::setWeChatAccount(const QString &customerId, const QString &accessToken, int renewIntervalMs,
                                 const QString &serviceId, QString *error)
{
    if (!d->ensureOpen(error))
        return false;
    try {
        auto db = d->controlDb();
        db->exec(QStringLiteral("insert or replace into wx_account(FCUSTOMERID,FACCESS_TOKEN,FINTERVAL,FSERVICEID) "
                                "values(?,?,?,?)"),
                 {customerId.trimmed(), accessToken, renewIntervalMs, serviceId.trimmed()});
        return true;
    } catch (const SqlError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

bool CloudHost::recordWeChatMessage(const QString &serviceId, const QString &openId, const QString &text,
                                    QString *error)
{
    if (!d->ensureOpen(error))
        return false;
    if (text.trimmed().compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0)
        return true;   // only "ID" asks for the follower's id
    try {
        auto db = d->controlDb();
        db->exec(QStringLiteral("insert or replace into wx_follower(FSERVICEID,FOPENID,FTIME) values(?,?,?)"),
                 {serviceId.trimmed(), openId.trimmed(), QDateTime::currentSecsSinceEpoch()});
        return true;
    } catch (const SqlError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

} // namespace tavrin::cloud
