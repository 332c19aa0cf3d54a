// The whole test program keeps its setting.ini in a temporary data folder, never in the user's.
#include <QTemporaryDir>
#include <memory>

namespace {
struct TemporaryHome {
    TemporaryHome()
    {
        if (dir.isValid())
            qputenv("TAVRIN_HOME", dir.path().toUtf8());
    }
    QTemporaryDir dir;
};
const TemporaryHome g_home;
} // namespace
