#pragma once
// Another computer of the shop, logged in to the data set with a session of its own (its own login,
// as another client makes it), sending statements and batches over the wire as that client would:
// what it changes (a user's password, rights) ends this computer's session as another computer's
// change does.
#include "support/CloudCalls.h"

#include <QJsonArray>
#include <QString>

namespace tavrin::test {

class OtherComputer {
public:
    bool login(int port, const QString &dataSet, const QString &user, const QString &passwordHex)
    {
        m_port = port;
        m_dataSet = dataSet;
        const cloudtest::Reply r = cloudtest::call(port, cloudtest::kDataClass, "DATASRV_GET_LOGIN",
                                                   {1, dataSet, user, passwordHex, "PC2", "127.0.0.2", false});
        m_session = r.body.value("session").toString();
        return !m_session.isEmpty();
    }
    // Changes the user's password (cipher hex) here: his sessions on other computers end.
    bool changePassword(const QString &user, const QString &newHex) const
    {
        return run("update cq_user set FPassword='" + newHex + "' where FUserName='" + user + "'");
    }
    // A batch (statements one a line, CR LF between); true when it ran. hint: its answer (a refusal's
    // reason, or what the batch answered when it ran).
    bool run(const QString &sql, QString *hint = nullptr) const
    {
        const cloudtest::Reply r = cloudtest::call(m_port, cloudtest::kDataClass, "DATASRV_SET_COMPLEXDATA",
                                                   {1, m_dataSet, sql}, {{"X-Session", m_session.toStdString()}});
        if (hint)
            *hint = r.body.value("outs").toArray().at(0).toString();
        return r.status == 200 && r.result().toBool();
    }
    // The rows of a statement; -1 when the read failed.
    int count(const QString &sql) const
    {
        const cloudtest::Reply r = cloudtest::call(m_port, cloudtest::kDataClass, "DATASRV_GET_RECORDCOUNT",
                                                   {1, m_dataSet, sql}, {{"X-Session", m_session.toStdString()}});
        return r.status == 200 ? r.result().toInt() : -1;
    }

private:
    int m_port = 0;
    QString m_dataSet, m_session;
};

} // namespace tavrin::test
