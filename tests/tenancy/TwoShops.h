#pragma once
// Two shops on a host of their own, and calls from chosen loopback addresses: shop A is the demo
// shop (JQLKHL, 老板 / 807293), shop B ("shopB", 老板 / 222222) works from 127.0.0.2.
#include "CloudHostImpl.h"
#include "support/RawHttp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace cloudtest {

// A call over a connection of its own from the given loopback address.
class Caller {
public:
    Caller(const char *source, int port) : m_source(source), m_port(port) {}

    // Sends the request and leaves the reply to reply(); false when the connection failed.
    bool send(const QString &method, const QJsonArray &params, const QString &session = QString())
    {
        m_fd = connectFrom(m_source, m_port);
        if (m_fd < 0)
            return false;
        timeval tv{90, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return sendAll(m_fd, callRequest(kDataClass, method, params, session));
    }
    Reply reply()
    {
        QByteArray in;
        char buf[65536];
        ssize_t n;
        while ((n = ::recv(m_fd, buf, sizeof buf, 0)) > 0)
            in.append(buf, n);
        hangUp();
        return replyOf(in);
    }
    Reply call(const QString &method, const QJsonArray &params, const QString &session = QString())
    {
        if (!send(method, params, session)) {
            hangUp();
            return Reply();
        }
        return reply();
    }
    // Whether the reply (or the connection's end) has come, without waiting for it.
    bool answered() const
    {
        pollfd p{m_fd, POLLIN, 0};
        return m_fd >= 0 && ::poll(&p, 1, 0) > 0;
    }
    void shutDown() { ::shutdown(m_fd, SHUT_RDWR); }
    void hangUp()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    ~Caller() { hangUp(); }

private:
    const char *m_source;
    int m_port;
    int m_fd = -1;
};

inline Reply loginFrom(const char *source, int port, const QString &dataSet, const QString &user, const QString &pwd)
{
    return Caller(source, port).call("DATASRV_GET_LOGIN", {1, dataSet, user, hexOf(pwd), "pc", "ip", false});
}

inline QString sessionOf(const Reply &r) { return r.body.value("session").toString(); }

// A shop signed up from the address through the control server (its super user 老板 / pass01),
// its data set created with the sign-up's ticket: the data set's name, or empty with the refusal in
// *hint.
inline QString signUpFrom(const tavrin::cloud::CloudHost &host, const char *source, const QString &shop,
                          QString *hint = nullptr)
{
    const Reply r = callFrom(source, host.ports().control, kCtrlClass, "SERVER_SET_REGISTER",
                             {"", shop, "老板", "127.0.0.1", "", "13800000000", "", "s@x.cn", hexOf("pass01"), "1.1", "pc", "1"});
    if (!r.outs().at(5).toBool()) {
        if (hint)
            *hint = r.outs().at(4).toString();
        return QString();
    }
    const QString dataSet = r.outs().at(0).toString();
    const QByteArray body = QJsonDocument(QJsonObject{{"params", QJsonArray{1, dataSet, "老板", hexOf("pass01"), shop, "", "s@x.cn"}}})
                                .toJson(QJsonDocument::Compact);
    const int fd = connectFrom(source, host.ports().data);
    if (fd < 0 || !sendAll(fd, "POST /rpc/" + kDataClass.toLatin1() + "/DATASRV_CREATE_DATABASE HTTP/1.1\r\nHost: x\r\n"
                                   "Connection: close\r\nX-Ticket: " + r.body.value("ticket").toString().toLatin1()
                                   + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body))
        return QString();
    return replyOf(readToClose(fd)).result().toBool() ? dataSet : QString();
}

inline const char *const kEndless = "with recursive n(i) as (select 1 union all select i+1 from n) select count(*) from n";

// A host with two shops: A (the demo shop, JQLKHL) and B ("shopB", its super user 老板 / 222222).
class TwoShops : public ::testing::Test {
protected:
    void start(const tavrin::cloud::CloudLimits &limits)
    {
        QString error;
        host = startHost(dir.path(), limits, true, &error);
        ASSERT_TRUE(host) << error.toStdString();
        ASSERT_TRUE(host->createDataSet("shopB", "老板", hexOf("222222"), "乙店", "", "b@x.cn", &error)) << error.toStdString();
        const Reply a = loginFrom("127.0.0.1", port(), "JQLKHL", "老板", "807293");
        const Reply b = loginFrom("127.0.0.2", port(), "shopB", "老板", "222222");
        ASSERT_TRUE(a.result().toBool() && b.result().toBool());
        sessionA = sessionOf(a);
        sessionB = sessionOf(b);
    }
    int port() const { return host->ports().data; }
    // Shop B reads from its own address.
    Reply readB(const QString &sql = QStringLiteral("select count(*) from cq_user"))
    {
        return Caller("127.0.0.2", port()).call("DATASRV_GET_ONLYVALUE", {1, "shopB", sql}, sessionB);
    }
    tavrin::cloud::DataSetStore &store() { return host->impl().store; }

    QTemporaryDir dir;
    std::unique_ptr<tavrin::cloud::CloudHost> host;
    QString sessionA, sessionB;
};

} // namespace cloudtest
