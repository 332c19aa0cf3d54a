#pragma once
// The session every window benchmark starts from: the test cloud started, the data module pointed at
// its data server, a data folder of its own (with the cache folders), and a fresh copy of the data set
// logged in to as its super user under the given name.
#include "support/CloudFixture.h"

#include "server/uniData.h"
#include "server/uniType.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace tavrin::bench {

inline bool loginToFreshSession(const QString &name, QString *error)
{
    static std::unique_ptr<QTemporaryDir> exeDir;
    auto &env = tavrin::test::CloudEnvironment::instance();
    if (!env.ensureStarted(error))
        return false;
    new TfrmData;
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(env.ports().data));
    exeDir = std::make_unique<QTemporaryDir>();
    for (const char *sub : {"adv", "images", "showtemplate", "printtemplate", "resource"})
        QDir(exeDir->path()).mkpath(QString::fromLatin1(sub));
    gSysParas.set(SysPara::ExePath, exeDir->path() + QLatin1Char('/'));
    qputenv("TAVRIN_HOME", exeDir->path().toUtf8());
    return env.loginToFreshCopy(name, error);
}

} // namespace tavrin::bench
