#pragma once
// The data module: the four server connections, the shared result datasets, the master-data cache
// datasets and the WeChat token timer. One process-wide instance, frmData, created before any
// window and living until the program ends. Work on other threads holds it (DataModuleUse) while it
// uses it; the module goes only once no hold is left.
#include "server/DataSet.h"
#include "server/SqlConnection.h"
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace tavrin {

class TfrmData : public QObject {
    Q_OBJECT
public:
    // Creates the module on the calling thread (the main thread) and makes it frmData.
    explicit TfrmData(QObject *parent = nullptr);
    ~TfrmData() override;

    // Server connections (built-in ports 13414, 56280, 21308, 21211 on 127.0.0.1).
    SqlConnection DS_DATA_SQLCONN;
    SqlConnection DS_CTRL_SQLCONN;
    SqlConnection WX_SQLCONN;
    SqlConnection HZ_GETCTRLADDRESS;

    // Result datasets. DS_CDS_GETCHART belongs to the main thread.
    DataSet DS_CDS_GETCHART;
    DataSet DS_CDS1;
    DataSet DS_CDS_MODEL_NOUSE;
    DataSet DS_CDS_MODELCLASS_NOUSE;
    DataSet DS_CDS_CS_NOUSE;
    DataSet DS_CDS_CSCLASS_NOUSE;
    DataSet DS_CDS_EMPLOYEE_NOUSE;
    DataSet DS_CDS_EMPLOYEECLASS_NOUSE;

    // Token timer: disabled at creation, 300000 ms; each tick starts the WeChat token fetch.
    QTimer *TWX_GETTOKEN = nullptr;

    // Built-in addresses of the four servers (settings loader and --local mode call these at
    // start; setting an address closes the connection first).
    void setDataServerAddress(const QString &host, const QString &port);
    void setCtrlServerAddress(const QString &host, const QString &port);
    void setWeChatServerAddress(const QString &host, const QString &port);
    void setAddressServerAddress(const QString &host, const QString &port);

    // The WeChat token fetch that each tick starts (installed by the common services).
    void setTokenFetcher(std::function<void()> fetch);
    // Re-times the token timer from any thread (handed to the main thread): ms > 0 sets the
    // interval (a running timer keeps running); 0 or less stops the timer.
    void setTokenTimerInterval(int ms);
    // Arms the token timer from any thread: enabled with the given first interval.
    void startTokenTimer(int ms);
    void stopTokenTimer();

    // True on the thread that created the module (the main thread).
    bool onMainThread() const;

    // As the program ends, on the main thread before the module is destroyed: no work takes a hold
    // any more (DataModuleUse: work that starts from now on finds no module), the calls still on
    // their way are ended as their read time-out would end them (the work holding the module then
    // runs to its end, its further calls failing at once), and the holds still taken are waited
    // for. True once none is left; false after waitMs: work still holds the module, which must stay.
    bool endUses(int waitMs);
    // Holds taken now (any thread).
    int uses() const;

public slots:
    void DataModuleCreate();
    void TWX_GETTOKENTimer();

private:
    friend class DataModuleUse;
    std::function<void()> m_tokenFetch;
    int m_uses = 0;          // under the holds' lock
    bool m_closing = false;  // under the holds' lock
};

// A hold of the data module by work on any thread: while one lives, the module is not destroyed
// (its destructor and endUses wait for it). Taken where the work starts running, before it reads
// the module; refused once the module is ending (endUses) or when there is none. A data call takes
// one for itself (CallPattern.h), and so does work bound to its starter's session (SessionWork.h).
class DataModuleUse {
public:
    DataModuleUse();
    ~DataModuleUse();
    DataModuleUse(const DataModuleUse &) = delete;
    DataModuleUse &operator=(const DataModuleUse &) = delete;
    // The module held; null when refused.
    TfrmData *module() const { return m_module; }
    explicit operator bool() const { return m_module != nullptr; }
    // Refused because the module is ending: the work has nothing left to do.
    bool ending() const { return m_ending; }

private:
    TfrmData *m_module = nullptr;
    bool m_ending = false;
};

// The one instance (nullptr before it is created and after it is destroyed).
extern TfrmData *frmData;

} // namespace tavrin
