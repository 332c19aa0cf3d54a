#pragma once
// Inside of CloudHost: the four servers and what they share (secret, data sets, control data).
#include "CloudHost.h"
#include "DataServer.h"
#include "DataSetStore.h"
#include "Rpc.h"
#include "Tokens.h"

#include <QMutex>

#include <memory>

namespace tavrin::cloud {

struct CloudHost::Impl {
    CloudOptions options;
    CloudPorts ports;
    bool running = false;

    QMutex openLock;
    bool opened = false;
    TokenSigner signer;
    DataSetStore store;
    QString controlPath;   // <data>/control.db

    std::unique_ptr<RpcServer> data, control, wechat, address;
    std::unique_ptr<DataServer> dataServer;

    bool ensureOpen(QString *error);
    QString publicHost() const;   // where clients reach this host's servers

    // Control, WeChat and address servers (ControlServer.cpp, WeChatServer.cpp, AddressServer.cpp).
    bool openControl(QString *error);
    bool registerOwnDataServer(QString *error);
    std::unique_ptr<Db> controlDb() const;
    void installControl(RpcServer &server);
    void installWeChat(RpcServer &server);
    void installAddress(RpcServer &server);
};

} // namespace tavrin::cloud
