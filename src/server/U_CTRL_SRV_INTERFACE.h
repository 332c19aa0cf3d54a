#pragma once
// Proxy of the control server (server class TQZ_CTRL_SRV_Methods). Parameters in wire order; text
// out-parameters emptied before the call; failures raise ConnectError / CallError.
#include "server/DataSet.h"
#include "server/RpcTransport.h"
#include <QString>

namespace tavrin {

class SqlConnection;

// Out-parameters of SERVER_GET_LOGIN (positions 7 to 28), the unused ones kept under their types.
struct CtrlLoginOuts {
    QString OUT_CSNAME, OUT_CSCODE, OUT_CSID, OUT_VERSION, OUT_DBADDRESS, OUT_DBPORT, OUT_DBNAME;
    int unused14 = 0, unused15 = 0;
    QString OUT_CAPTION;
    QString unused17;
    QString OUT_SHOWHINT, OUT_SHOWBUTTOM, OUT_MSGBOXCAPTION;
    bool unused21 = false;
    QString OUT_ADVERTHINT, OUT_LOGINHINT;
    int unused24 = 0;
    QString OUT_SUPERUSER;
    int OUT_SQLTYPE = 0;
    bool OUT_SPECIALFALG = false;
    bool OUT_SUCCESS = false;
};

class TQZ_CTRL_SRV_MethodsClient {
public:
    static constexpr const char *ServerClass = "TQZ_CTRL_SRV_Methods";

    explicit TQZ_CTRL_SRV_MethodsClient(SqlConnection &conn);

    // The reply's "ticket" (permission to create the new data set) goes to *ticket when given.
    bool SERVER_SET_REGISTER(const QString &CSCODE, const QString &CSNAME, const QString &SSUPERUSER,
                             const QString &DATASERVER_ADDRESS, const QString &CSADDRESS, const QString &SPHONE,
                             const QString &SLINKER, const QString &SMAIL, const QString &SPWD,
                             const QString &SVERSION, const QString &SCOMPUTERNAME, const QString &SDRIVERSERIAL,
                             QString &OUT_DBNAME, QString &OUT_DBIP, QString &OUT_DBPORT, int &OUT_SQLTYPE,
                             QString &OUT_REGHINT, bool &OUT_SUCCESS, QString *ticket = nullptr);
    bool SERVER_GET_LOGIN(const QString &CSNAME, const QString &SPWD, const QString &SVERSION,
                          const QString &SCOMPUTERNAME, const QString &SDRIVERSERIAL, const QString &SLOGINUSER,
                          const QString &SLOGINOPWD, CtrlLoginOuts &outs);
    DataSet SERVER_GET_SRVLIST();
    bool SERVER_SEND_MAIL_GETPWD(const QString &CSNAME, QString &OUT_HINT);
    bool SERVER_SEND_MAIL_YZMCODE(const QString &CSNAME, QString &OUT_HINT);
    bool SERVER_MODIFY_YUMPWD(const QString &CSNAME, const QString &SYZM, const QString &SPWD, QString &OUT_HINT);
    DataSet SERVER_GET_ADVER(const QString &CSNAME, bool flag);

private:
    RpcReply call(const char *method, const QJsonArray &params);
    SqlConnection &m_conn;
};

} // namespace tavrin
