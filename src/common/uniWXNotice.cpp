/*
 * Sends WeChat template notices for saved or audited documents and builds the send-log row and the
 * window hint around them. WX_NotifyBill checks the switch and the document id on the calling
 * thread, then hands a NoticeJob to a shared pool of up to four threads that runs under the
 * starter's session. There, the bill kind's control value decides whether this event is wanted and
 * the internet probe must pass. sendNotice then gathers the recipients, builds and sends one
 * message per recipient, and logs only those whose reply was "ok". Ids go into SQL bare, so each
 * is checked with isWhole first.
 */
#include "common/uniWXNotice.h"

#include "common/SessionWork.h"
#include "common/SqlText.h"
#include "common/uniMarkerFill.h"
#include "common/uniWXApi.h"
#include "common/uniWXToken.h"
#include "platform/Guarded.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDateTime>
#include <QThread>
#include <QThreadPool>

namespace tavrin {

namespace {

// A whole number that may go into SQL bare.
bool isWhole(const QString &t) { return SqlId(t).has_value(); }

// Reads WX_SWITCH from SessionSysParas rather than gSysParas, so that a pool thread follows the
// session it was started under.
bool switchOff()
{
    // A background read goes by the parameters of the session it runs under.
    return IsOff(SessionSysParas().WX_SWITCH.trimmed());
}

bool onMainThread()
{
    // When frmData exists it decides. Otherwise the current thread is compared with the
    // application's thread, and with no application instance the answer is false, so
    // readCustomerWx takes the data-server path.
    if (frmData)
        return frmData->onMainThread();
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

QThreadPool &noticePool()
{
    // Lives for the whole run: a started notice runs to its end independently of its window.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        p->setExpiryTimeout(10000);
        return p;
    }();
    return *pool;
}

QString firstValue(const QString &sql)
{
    QString v;
    // The call's success flag is ignored: a failed read gives an empty text, which callers treat
    // as "no value".
    DATASRV_GetValue(sql, v);
    return v.trimmed();
}

QString billTypeControlSQL(const QString &billType)
{
    // billType goes in bare. Both callers reach this only with a whole billType:
    // WX_GetBillTypeControl checks it, and WX_BillNoticeHintReads returns early otherwise.
    return QStringLiteral("select IfNull(FWX_CONTROL,'') from cqStockBillType where FTypeID=") + billType.trimmed();
}

QString hintNamesSQL(const QString &billType)
{
    return QStringLiteral("select distinct(t12.FName) from wx_BillPos_User t11 left join wx_user_list t12 "
                          "on t11.FUserID=t12.FItemID where t11.FBillType=")
        + billType.trimmed();
}

QString customerWxSQL(const QString &csId)
{
    // csId goes in bare; each caller passes it only after isWhole has accepted it.
    return QStringLiteral("select FWX_AUTOMSG,FWX_OPENID1,FWX_OPENID2,FWX_OPENID3,FWX_OPENID4,FWX_OPENID5 from picuslink "
                          "where FItemID=")
        + csId;
}

// The customer's FWX_AUTOMSG and FWX_OPENID1..5 (row 0 of out); false when there is no row.
// The main thread may use the customer cache; a background thread reads the data server, so that
// it never touches the cache while the main thread filters it.
bool readCustomerWx(const QString &csId, QStringList &out)
{
    out.clear();
    static const QStringList cols{QStringLiteral("FWX_AUTOMSG"), QStringLiteral("FWX_OPENID1"),
                                  QStringLiteral("FWX_OPENID2"), QStringLiteral("FWX_OPENID3"),
                                  QStringLiteral("FWX_OPENID4"), QStringLiteral("FWX_OPENID5")};
    // The cache is used only on the main thread, only when it has columns, and only when
    // DOWNLOADZILIAO is on; every other case reads the data server.
    if (onMainThread() && gCSCache && gCSCache->fieldCount() > 0
        && gSysParas.DOWNLOADZILIAO().on()) {
        DataSet cache = *gCSCache;   // own copy: the window's filter stays as it is
        cache.setFilter([csId](const DataSet &ds, int row) {
            // A row matches when the trimmed text of its FItemID equals csId exactly, and only the
            // first matching row is read.
            return DataSet::valueToText(ds.rawValue(row, ds.fieldIndex(QStringLiteral("FItemID")))).trimmed() == csId;
        });
        if (cache.recordCount() == 0)
            return false;
        for (const QString &c : cols)
            out << cache.textAt(0, c);
        return true;
    }
    DataSet rows;
    if (!DATASRV_OpenDataSet(customerWxSQL(csId), rows)
        || rows.recordCount() == 0)
        return false;
    for (const QString &c : cols)
        out << rows.textAt(0, c);
    return true;
}

struct NoticeJob {
    QString billNo, where, interId, csId, billType;
    WxPostAuthor author;
};

void sendNotice(const NoticeJob &job)
{
    const QStringList recipients = WX_GetBillRecipients(job.billType, job.csId);
    if (recipients.isEmpty())
        return;
    // billType goes in bare here; it came from QString::number in WX_NotifyBill.
    const QString templateItem = firstValue(QStringLiteral("select FTemplateID from wx_BillPos_Template where FBillType=")
                                            + job.billType);
    QStringList sent, failed, reasons;
    for (const QString &raw : recipients) {
        const QString id = raw.trimmed();
        if (id.isEmpty() || id == QLatin1String("0"))
            continue;
        // Without a template id every recipient is skipped before the failure bookkeeping, so
        // nothing is sent, nothing is logged as failed, and the function returns when sent is
        // empty.
        if (templateItem.isEmpty() || templateItem == QLatin1String("0"))
            continue;
        QString message;
        WX_BuildTemplateMessage(id, templateItem, job.billType, job.interId, job.csId, job.where, message);
        QString err;
        // An empty message is never sent; err then stays empty, and the recipient counts as failed
        // with the "no message" reason.
        if (!message.isEmpty())
            WX_SendTemplateMessage(message, err);
        if (err == QLatin1String("ok")) {
            sent << id;
        } else {
            failed << id;
            const QString reason = message.isEmpty() ? QStringLiteral("no message (template or document unreadable)")
                                   : err.isEmpty()   ? QStringLiteral("no usable answer from the WeChat API")
                                                     : err;
            // Reasons are kept once each: three recipients failing with the same errmsg put one
            // reason in the warning.
            if (!reasons.contains(reason))
                reasons << reason;
        }
    }
    // A failed send is no notice: the shop's send log names only who received one; the program's
    // log tells why the others did not.
    if (!failed.isEmpty())
        qWarning().noquote() << QStringLiteral("WeChat notice of document %1 not sent to the WeChat users with wx_user_list ids %2: %3")
                                    .arg(job.billNo, failed.join(QLatin1Char(',')), reasons.join(QStringLiteral("; ")));
    if (sent.isEmpty())
        return;
    QString sql;
    // Only recipients whose reply was "ok" are named. The content is left empty and the memo is
    // kWxAutoMemo, which is the mark that separates automatic rows.
    WX_BuildPostRecordSQL(sent.join(QLatin1Char(',')), QString(), job.billNo, QString::fromUtf8(kWxAutoMemo),
                          job.author, sql);
    if (sql.isEmpty())
        return;
    QString hint;
    if (!DATASRV_ExecBatch(sql, hint))
        qWarning().noquote() << QStringLiteral("WeChat notice of document %1 sent but not logged: %2").arg(job.billNo, hint);
}

void startNotice(const NoticeJob &job, int event)
{
    // The job and event are captured by value, because the window that started the notice may
    // close before the pool thread runs.
    noticePool().start(InStartersSession([job, event] {
        guarded("startNotice", [&] {
            if (switchOff())
                return;
            QString control;
            WX_GetBillTypeControl(job.billType, control);
            // Event 1 is a save and event 2 an audit; each sends only when the kind's control
            // value equals the matching constant. Any other control value, including an empty one,
            // sends nothing.
            const bool wanted = (event == 1 && control == QString::fromUtf8(kWxOnSave))
                || (event == 2 && control == QString::fromUtf8(kWxOnAudit));
            if (!wanted)
                return;
            if (!WX_InternetReachable())
                return;
            sendNotice(job);
        });
    }));
}

} // namespace

void WX_NotifyBill(int billType, const QString &billNo, const QString &billId, const QString &csId, int event)
{
    guarded("WX_NotifyBill", [&] {
        // The switch is checked here and again on the pool thread, since the switch can change
        // before the job runs.
        if (switchOff())
            return;
        if (event != 1 && event != 2)
            return;
        const QString id = billId.trimmed();
        if (!isWhole(id))
            return;
        // The job carries the document id twice: as the condition " FInterID=<id>" for the field
        // map, and bare as interId.
        NoticeJob job{billNo, QStringLiteral(" FInterID=") + id, id, csId.trimmed(), QString::number(billType),
                      WX_SessionAuthor()};
        // The kind's setting is read on the notice thread too, so the window never waits.
        startNotice(job, event);
    });
}

void WX_GetBillTypeControl(const QString &billType, QString &control)
{
    control.clear();
    if (!isWhole(billType.trimmed()))
        return;
    DATASRV_GetValue(billTypeControlSQL(billType), control);
}

QStringList WX_GetBillRecipients(const QString &billType, const QString &csId)
{
    QStringList list;
    guarded("WX_GetBillRecipients", [&] {
        if (!isWhole(billType.trimmed()))
            return;
        DataSet bound;
        // Users bound to the bill kind come first. A failed read leaves the list empty but still
        // goes on to the customer's own users.
        if (DATASRV_OpenDataSet(QStringLiteral("select FUserID from wx_BillPos_User where FBillType=") + billType.trimmed(),
                                bound))
            for (int i = 0; i < bound.recordCount(); ++i)
                list << bound.textAt(i, QStringLiteral("FUserID"));
        const QString cs = csId.trimmed();
        if (cs.isEmpty() || !isWhole(cs))
            return;
        QStringList row;
        // The customer's named users are added only when the customer row exists and FWX_AUTOMSG
        // is exactly "1".
        if (!readCustomerWx(cs, row) || row.value(0).trimmed() != QLatin1String("1"))
            return;
        for (int i = 1; i <= 5; ++i) {
            const QString name = row.value(i).trimmed();
            if (name.isEmpty())
                continue;
            const QString item = firstValue(QStringLiteral("select FItemID from wx_User_list where FName=") + SqlQuote(name));
            const auto n = ParseInt32(item);
            // A name with no matching row, or whose id is not a 32-bit integer or is 0, is
            // skipped.
            if (!n || *n == 0)
                continue;
            const QString itemText = QString::number(*n);
            // Duplicates are dropped: when the bound users already hold "7" and a customer name
            // maps to 7, it is listed once.
            bool present = false;
            for (const QString &l : list)
                if (l.trimmed() == itemText)
                    present = true;
            if (!present)
                list << itemText;
        }
    });
    return list;
}

void WX_GetTemplate(const QString &itemId, QString &templateId, QString &url, QString &content, QString &tableName)
{
    templateId.clear();
    url.clear();
    content.clear();
    tableName.clear();
    const QString id = itemId.trimmed();
    if (id.isEmpty() || id == QLatin1String("0") || !isWhole(id))
        return;
    DataSet rows;
    if (!DATASRV_OpenDataSet(QStringLiteral(" select FTemplateID,FContent,FUrl,FTableName from wx_template_list where FItemID=")
                                 + id,
                             rows)
        || rows.recordCount() == 0)
        return;
    content = rows.textAt(0, QStringLiteral("FContent"));
    templateId = rows.textAt(0, QStringLiteral("FTemplateID"));
    url = rows.textAt(0, QStringLiteral("FURL"));
    tableName = rows.textAt(0, QStringLiteral("FTableName"));
}

void WX_BuildTemplateMessage(const QString &userItemId, const QString &templateItemId, const QString &billType,
                             const QString &interId, const QString &csId, const QString &where, QString &json)
{
    json.clear();
    if (!guarded("WX_BuildTemplateMessage", [&] {
        QString templateId, url, content, view;
        WX_GetTemplate(templateItemId, templateId, url, content, view);
        if (content.isEmpty())
            return;
        QString openId;
        // A user id that is not whole leaves openId empty, and the [#OPENID#] marker is then
        // filled with an empty text.
        if (isWhole(userItemId.trimmed()))
            openId = firstValue(QStringLiteral("select FOpenID from wx_user_list where FItemID=") + userItemId.trimmed());
        MarkerList markers{{QStringLiteral("[#OPENID#]"), openId},
                           {QStringLiteral("[#TEMPLATEID#]"), templateId},
                           {QStringLiteral("[#URL#]"), url}};
        const QString kind = billType.trimmed();
        // The field map is filled only for a real document (interId not "0") of a whole, non-zero
        // kind; otherwise only the three base markers are applied.
        if (interId.trimmed() != QLatin1String("0") && kind != QLatin1String("0") && isWhole(kind)) {
            DataSet map;
            if (!DATASRV_OpenDataSet(QStringLiteral("select * from WX_fieldMAP where IfNull(FValid,0)=1 and FBillType=")
                                         + kind,
                                     map))
                return;   // the document's values cannot be read: nothing half-filled goes out
            const FieldMapFillResult fill =
                FillFieldMap(FieldMapRulesFrom(map), view.trimmed(), csId, where, false, DataServerMarkerReader());
            // A failed document query drops the whole message. A query that was never built keeps
            // only the base markers.
            if (fill.queryFailed)
                return;
            if (fill.queryBuilt)
                markers += fill.markers;
        }
        json = ApplyMarkersToJson(content, markers);
    }))
        json.clear();
}

WxPostAuthor WX_SessionAuthor()
{
    // The user name comes from the current session, and the computer name and IP from gSysParas as
    // FillDeviceInfo set them.
    return WxPostAuthor{CurrentSession().userName, gSysParas.DS_COMPUTERNAME(), gSysParas.DS_INTERNALIP()};
}

void WX_BuildPostRecordSQL(const QString &userIds, const QString &content, const QString &billNo,
                           const QString &memo, const WxPostAuthor &author, QString &sql)
{
    sql.clear();
    // With the switch off, sql stays empty and callers write no log row.
    if (switchOff())
        return;
    QString names;
    const QString ids = userIds.trimmed();
    if (!ids.isEmpty()) {
        QStringList clean;
        for (const QString &part : ids.split(QLatin1Char(','))) {
            const QString p = part.trimmed();
            // One part that is not whole cancels the whole record, because the ids go bare into
            // the in() list.
            if (!isWhole(p))
                return;
            clean << p;
        }
        DataSet rows;
        // A failed name read leaves FPostUsers empty, but the row is still built.
        if (DATASRV_OpenDataSet(QStringLiteral("select FName from wx_user_list where FItemID in(") + clean.join(QLatin1Char(','))
                                    + QLatin1Char(')'),
                                rows)) {
            QStringList list;
            for (int i = 0; i < rows.recordCount(); ++i)
                list << rows.textAt(i, QStringLiteral("FName"));
            names = list.join(QLatin1Char(','));
        }
    }
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QChar c(QLatin1Char(','));
    // author.userName fills both FUserName and FJINGSHOU, and every value passes through SqlQuote.
    sql = QStringLiteral(" Insert into wx_POSTMSGRecord(FDateTime,FUserName,FPostUsers,FPostContent,FBillno,FJINGSHOU,"
                         "FDeviceName,FDeviceIP,FMemo)values(")
        + SqlQuote(now) + c + SqlQuote(author.userName) + c + SqlQuote(names) + c + SqlQuote(content) + c
        + SqlQuote(billNo) + c + SqlQuote(author.userName) + c + SqlQuote(author.computerName) + c
        + SqlQuote(author.internalIp) + c + SqlQuote(memo) + QLatin1Char(')');
}

QString WX_BillPostRowsSQL(const QString &billNoSql)
{
    // Gives a fragment that starts with "from", for the caller to put its own select list in
    // front. billNoSql must already be quoted, and rows with the automatic-failure memo do not
    // count.
    return QStringLiteral("from wx_POSTMSGRecord where FBILLNO=") + billNoSql + QStringLiteral(" and IfNull(FMemo,'')<>")
        + SqlQuote(QString::fromUtf8(kWxAutoFailedMemo));
}

int WX_GetBillPostCount(const QString &billNo)
{
    int count = 0;
    // A failed count reads as 0, which is the same as "never sent".
    if (!DATASRV_GetRecordCount(QStringLiteral("select FItemID ") + WX_BillPostRowsSQL(SqlQuote(billNo)), count))
        return 0;
    return count;
}

void WX_GetBillNoticeHint(const QString &billType, const QString &csId, QString &hint)
{
    hint.clear();
    if (!guarded("WX_GetBillNoticeHint", [&] {
        if (switchOff())
            return;
        QString control;
        WX_GetBillTypeControl(billType, control);
        control = control.trimmed();
        if (control.isEmpty())
            return;
        QStringList names;
        DataSet rows;
        if (DATASRV_OpenDataSet(hintNamesSQL(billType), rows)) {
            for (int i = 0; i < rows.recordCount(); ++i) {
                const QString n = DataSet::valueToText(rows.rawValue(rows.rawIndex(i), 0)).trimmed();
                if (!n.isEmpty())
                    names << n;
            }
        }
        const QString cs = csId.trimmed();
        QStringList row;
        if (!cs.isEmpty() && isWhole(cs) && readCustomerWx(cs, row) && row.value(0).trimmed() == QLatin1String("1")) {
            for (int i = 1; i <= 5; ++i) {
                const QString n = row.value(i).trimmed();
                if (n.isEmpty())
                    continue;
                bool listed = false;
                for (const QString &have : names)
                    listed = listed || have.toUpper() == n.toUpper();
                if (!listed)
                    names << n;
            }
        }
        if (names.isEmpty())
            return;
        const QString list = names.join(QLatin1Char(','));
        // A control value that matches neither constant gives no hint, even when names were found.
        if (control == QString::fromUtf8(kWxOnSave))
            hint = QStringLiteral("保存时微信通知: ") + list;
        else if (control == QString::fromUtf8(kWxOnAudit))
            hint = QStringLiteral("审核时微信通知: ") + list;
    }))
        hint.clear();
}

QStringList WX_BillNoticeHintReads(const QString &billType, const QString &csId)
{
    if (switchOff() || !isWhole(billType.trimmed()))
        return {};
    // Gives the same statements WX_GetBillNoticeHint reads, for a read-ahead step. The customer
    // statement is added only for a whole csId.
    QStringList reads{billTypeControlSQL(billType), hintNamesSQL(billType)};
    if (isWhole(csId.trimmed()))
        reads << customerWxSQL(csId.trimmed());
    return reads;
}

bool WX_WaitForNotices(int msecs)
{
    // Returns false when msecs runs out with notices still running. Under QThreadPool, -1 waits
    // with no limit.
    return noticePool().waitForDone(msecs);
}

} // namespace tavrin
