#include "MessagingEnv.h"

#include "common/Settings.h"

#include <QTemporaryDir>

namespace tavrin::test {

void useTemporaryDataFolder()
{
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir;
        qputenv("TAVRIN_HOME", d->path().toUtf8());
        return d;
    }();
    Q_UNUSED(dir);
}

void setConfig(const QString &key, const QString &value)
{
    useTemporaryDataFolder();
    WriteSetting(QString::fromLatin1(ini::CONFIG), key, value);
}

} // namespace tavrin::test
