#pragma once
// The data module: the four server connections, the shared result datasets, the master-data cache
// datasets and the WeChat token timer. One process-wide instance, frmData, created before any
// window and living until the program ends.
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

public slots:
    void DataModuleCreate();
    void TWX_GETTOKENTimer();

private:
    std::function<void()> m_tokenFetch;
};

// The one instance (nullptr before it is created and after it is destroyed).
extern TfrmData *frmData;

} // namespace tavrin
