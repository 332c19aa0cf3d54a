#include "server/uniData.h"
#include "server/uniType.h"
#include "platform/Guarded.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace tavrin {

TfrmData *frmData = nullptr;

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
    frmData = this;
}

TfrmData::~TfrmData()
{
    if (frmData == this)
        frmData = nullptr;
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
