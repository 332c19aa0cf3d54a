#pragma once
// What the program was started with and the process-wide pieces the shell windows share: the
// --local switch, the embedded cloud's address (kept in memory only, never in setting.ini), the
// single-instance guard and a pending restart.
#include <QString>
#include <QStringList>
#include <functional>

namespace tavrin::platform {
class SingleInstance;
}

namespace tavrin::shell {

struct LaunchOptions {
    bool local = false;          // --local: the embedded cloud with the demo shop
    QStringList unknown;         // arguments we do not know (reported, then ignored)
};

LaunchOptions parseArguments(const QStringList &arguments);   // arguments without the program name

// The addresses the embedded cloud listens on. While active, the login windows use them in place
// of the control-server address and ping address of setting.ini, and never start the control-server
// address refresh (the embedded cloud cannot move, and its answer must not reach setting.ini).
struct CloudOverride {
    bool active = false;
    QString ctrlHost;
    QString ctrlPort;
    QString pingHost;
};
const CloudOverride &cloudOverride();
void setCloudOverride(const CloudOverride &o);

// The arguments the program was started with (without the program name); a restart passes them on.
void setProgramArguments(const QStringList &arguments);
QStringList programArguments();

// The guard of this process (not owned); nullptr when there is none.
void setInstanceGuard(platform::SingleInstance *guard);
platform::SingleInstance *instanceGuard();

// Asks for a fresh copy of the program once this one has ended: the program's main block starts it
// after the embedded cloud has stopped and the guard is released, with the same arguments.
void requestRestart();
bool restartRequested();
// Withdraws the request (a test ends with none left for the next).
void withdrawRestart();
// Starts the fresh copy now (the main block calls this last); false when it could not start.
bool startFreshCopy();

// Starts the control-server address refresh unless the embedded cloud is in use. The refresh
// itself is replaceable (tests count the starts); an empty function restores the real one.
void startAddressRefresh();
void setAddressRefresher(std::function<void()> refresher);

} // namespace tavrin::shell
