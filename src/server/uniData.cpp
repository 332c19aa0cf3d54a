#include "server/uniData.h"
#include "server/RpcTransport.h"
#include "server/uniType.h"
#include "platform/Guarded.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tavrin {

TfrmData *frmData = nullptr;

namespace {
// The holds of the modules and which module is frmData change under this lock.
std::mutex g_useLock;
std::condition_variable g_useFreed;
} // namespace

DataModuleUse::DataModuleUse()
{
    const std::lock_guard<std::mutex> l(g_useLock);
    if (!frmData)
        return;
    if (frmData->m_closing) {
        m_ending = true;
        return;
    }
    m_module = frmData;
    ++m_module->m_uses;
}

DataModuleUse::~DataModuleUse()
{
    if (!m_module)
        return;
    const std::lock_guard<std::mutex> l(g_useLock);
    if (--m_module->m_uses == 0)
        g_useFreed.notify_all();
}

int TfrmData::uses() const
{
    const std::lock_guard<std::mutex> l(g_useLock);
    return m_uses;
}

bool TfrmData::endUses(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    std::unique_lock<std::mutex> l(g_useLock);
    m_closing = true;
    while (m_uses > 0) {
        // A call met before its request went makes a new connection: it is ended on the next turn.
        l.unlock();
        endCallsOnTheirWay();
        l.lock();
        if (deadline.hasExpired())
            return m_uses == 0;
        g_useFreed.wait_for(l, std::chrono::milliseconds(10), [this] { return m_uses == 0; });
    }
    return true;
}

TfrmData::TfrmData(QObject *parent)
    : QObject(parent),
      DS_DATA_SQLCONN(QStringLiteral("DS_DATA_SQLCONN"), QStringLiteral("127.0.0.1"), QStringLiteral("13414"), 5000),
      DS_CTRL_SQLCONN(QStringLiteral("DS_CTRL_SQLCONN"), QStringLiteral("127.0.0.1"), QStringLiteral("56280"), 5000),
      WX_SQLCONN(QStringLiteral("WX_SQLCONN"), QStringLiteral("127.0.0.1"), QStringLiteral("21308"), 5000),
      HZ_GETCTRLADDRESS(QStringLiteral("HZ_GETCTRLADDRESS"), QStringLiteral("127.0.0.1"), QStringLiteral("21211"),
                        5000)
{
    setObjectName(QStringLiteral("frmData"));
    TWX_GETTOKEN = new QTimer(this);
    TWX_GETTOKEN->setObjectName(QStringLiteral("TWX_GETTOKEN"));
    TWX_GETTOKEN->setInterval(300000);
    connect(TWX_GETTOKEN, &QTimer::timeout, this, &TfrmData::TWX_GETTOKENTimer);
    DataModuleCreate();
    const std::lock_guard<std::mutex> l(g_useLock);
    frmData = this;
}

TfrmData::~TfrmData()
{
    {
        const std::lock_guard<std::mutex> l(g_useLock);
        if (frmData == this)
            frmData = nullptr;
    }
    // The program ends its work first (it never destroys a module still held); elsewhere the work
    // still holding it is ended here. A module that work would read after it went is worse than
    // an end with its reason.
    if (!endUses(30000)) {
        std::fprintf(stderr, "tavrin: the data module goes while work still uses it\n");
        std::abort();
    }
    for (DataSet **cache : {&gProductCache, &gProductClassCache, &gCSCache, &gCSClassCache, &gEmployeeCache,
                            &gEmployeeClassCache}) {
        DataSet *d = *cache;
        if (d == &DS_CDS_MODEL_NOUSE || d == &DS_CDS_MODELCLASS_NOUSE || d == &DS_CDS_CS_NOUSE ||
            d == &DS_CDS_CSCLASS_NOUSE || d == &DS_CDS_EMPLOYEE_NOUSE || d == &DS_CDS_EMPLOYEECLASS_NOUSE)
            *cache = nullptr;
    }
}

void TfrmData::DataModuleCreate()
{
    TWX_GETTOKEN->stop();
}

void TfrmData::setDataServerAddress(const QString &host, const QString &port) { DS_DATA_SQLCONN.setHostPort(host, port); }
void TfrmData::setCtrlServerAddress(const QString &host, const QString &port) { DS_CTRL_SQLCONN.setHostPort(host, port); }
void TfrmData::setWeChatServerAddress(const QString &host, const QString &port) { WX_SQLCONN.setHostPort(host, port); }
void TfrmData::setAddressServerAddress(const QString &host, const QString &port)
{
    HZ_GETCTRLADDRESS.setHostPort(host, port);
}

void TfrmData::setTokenFetcher(std::function<void()> fetch) { m_tokenFetch = std::move(fetch); }

bool TfrmData::onMainThread() const { return QThread::currentThread() == thread(); }

namespace {
// Sets (and with start, starts) the token timer on its own thread. A QTimer with interval 0 would
// fire without pause: 0 stops it instead.
void setTokenTimer(QObject *owner, QTimer *timer, int ms, bool start)
{
    QMetaObject::invokeMethod(
        owner,
        [timer, ms, start] {
            if (ms <= 0) {
                timer->stop();
                return;
            }
            if (start)
                timer->start(ms);
            else
                timer->setInterval(ms);
        },
        Qt::AutoConnection);
}
} // namespace

void TfrmData::setTokenTimerInterval(int ms) { setTokenTimer(this, TWX_GETTOKEN, ms, false); }

void TfrmData::startTokenTimer(int ms) { setTokenTimer(this, TWX_GETTOKEN, ms, true); }

void TfrmData::stopTokenTimer()
{
    QMetaObject::invokeMethod(this, [this] { TWX_GETTOKEN->stop(); }, Qt::AutoConnection);
}

void TfrmData::TWX_GETTOKENTimer()
{
    guarded("TfrmData::TWX_GETTOKENTimer", [&] {
        if (m_tokenFetch)
            m_tokenFetch();
    });
}

} // namespace tavrin
