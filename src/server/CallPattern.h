#pragma once
// The per-call pattern shared by the wrappers: count the call on the connection, set its address
// when the wrapper says so, create the proxy, make the one call, and clean up also when the call
// raises. Calls of several threads run side by side (each thread keeps its own HTTP connection). The
// outcome tells apart: could not connect, the call failed, the call went through.
#include "server/RpcTransport.h"
#include "server/SilentScope.h"
#include "server/SqlConnection.h"
#include "server/U_DATA_SRV_INTERFACE.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include <QDebug>

namespace tavrin {

enum class Outcome { Ok, ConnectFailed, CallFailed };

// Runs body (one server call) and tells its outcome apart: a refused connection, a failed call
// (an error reply, a read time-out, anything raised), or the call went through.
template <class F>
Outcome callOutcome(F &&body)
{
    try {
        body();
        return Outcome::Ok;
    } catch (const ConnectError &e) {
        qInfo().noquote() << "could not connect:" << e.text();
        return Outcome::ConnectFailed;
    } catch (const RpcError &e) {
        qInfo().noquote() << "call failed:" << e.text();
        return Outcome::CallFailed;
    } catch (const std::exception &e) {
        qInfo().noquote() << "call failed:" << e.what();
        return Outcome::CallFailed;
    }
}

template <class Proxy, class F>
Outcome runCall(SqlConnection TfrmData::*which, F &&body, const HostPort *setAddress = nullptr)
{
    // The module stays while the call uses it; once the program ends it, calls fail at once.
    const DataModuleUse module;
    if (!module) {
        if (!module.ending())
            qWarning() << "server call without the data module";
        return Outcome::CallFailed;
    }
    return callOutcome([&] {
        ConnectionCall hold(module.module()->*which);
        if (setAddress)
            hold.connection().setHostPort(setAddress->host, setAddress->port);
        Proxy proxy(hold.connection());
        body(proxy);
    });
}

template <class F>
inline Outcome dataCall(F &&body, const HostPort *setAddress = nullptr)
{
    if (dataCallsHeld())
        return Outcome::CallFailed;
    return runCall<TQZ_DATA_SRV_MethodsClient>(&TfrmData::DS_DATA_SQLCONN, std::forward<F>(body), setAddress);
}


} // namespace tavrin
