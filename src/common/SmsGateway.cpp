/*
 * Talks to the SMS gateway with form-encoded POSTs signed by an MD5 of the GBK bytes of account,
 * password and timestamp, and reads the gateway's flat XML replies. A send goes from
 * SMS_SendAndRecord to SMS_Send, then gatewayCall, which runs formBody, the HTTP post and
 * parseReply. When the gateway answered, SMS_AddSendRecord writes a log row under the current
 * session. The only shared state is the atomic count of sends in progress, which the main window
 * reads through SMS_SendsRunning. The account comes in by value from SMS_SessionAccount, so the
 * sending thread does not read the system parameters.
 */
#include "common/SmsGateway.h"

#include "common/Settings.h"
#include "common/SqlText.h"
#include "common/uniMsgHttp.h"
#include "platform/Guarded.h"
#include "server/Session.h"
#include "server/SessionRenewal.h"
#include "server/WritePress.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>
#include <QXmlStreamReader>

#include <atomic>
#include <cerrno>
#include <iconv.h>

namespace tavrin {

namespace sms {

QString defaultGatewayAddress()
{
    return QStringLiteral("http://sms.tavrin.example:8888");
}

QString gatewayAddress()
{
    // The setting key is SMSGATEWAY, and the built-in address is the fallback when it is not set.
    return ReadConfigValue(QStringLiteral("SMSGATEWAY"), defaultGatewayAddress());
}

QByteArray toGbk(const QString &text)
{
    QByteArray out;
    if (text.isEmpty())
        return out;
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == iconv_t(-1))
        return text.toLatin1();   // no converter: ASCII stays right, the rest becomes "?"
    // A GBK character takes one or two bytes, so two bytes per UTF-16 unit is enough room, and the
    // 8-byte buffer below holds any single character.
    out.reserve(text.size() * 2);
    // Convert code point by code point so that a character GBK lacks becomes "?" and the rest
    // goes on, as the system's ANSI conversion does.
    const QList<uint> points = text.toUcs4();
    for (uint cp : points) {
        // ASCII has the same bytes in GBK and skips iconv.
        if (cp < 0x80) {
            out.append(char(cp));
            continue;
        }
        // The single code point is re-encoded as UTF-8 because the converter was opened with UTF-8
        // as its input.
        QByteArray in = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1).toUtf8();
        char buf[8];
        char *inp = in.data();
        size_t inLeft = size_t(in.size());
        char *outp = buf;
        size_t outLeft = sizeof buf;
        // Resetting the conversion state before each character keeps a failed character from
        // affecting the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        // Either a conversion error or input left unconverted turns the whole character into one
        // "?".
        if (rc == size_t(-1) || inLeft != 0)
            out.append('?');
        else
            out.append(buf, int(sizeof buf - outLeft));
    }
    iconv_close(cd);
    return out;
}

QString sign(const QString &account, const QString &password, const QString &timestamp)
{
    // The timestamp must be the same text that goes into the form's timestamp field, or the
    // gateway's recomputed signature will not match.
    const QByteArray bytes = toGbk(account + password + timestamp);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()).toLower();
}

QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QByteArray formBody(const QList<QPair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &f : fields) {
        if (!body.isEmpty())
            body += '&';
        // Keys and values are percent-encoded as UTF-8 and joined with "&" in list order. An empty
        // value gives "key=", and an empty list gives an empty body.
        body += QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second);
    }
    return body;
}

bool parseReply(const QByteArray &xml, const QStringList &names, QStringList &values)
{
    // The outs are filled with one empty text per name before parsing. A reply without some node
    // still leaves an entry at that index, so callers can index by position.
    values = QStringList();
    for (int i = 0; i < names.size(); ++i)
        values << QString();
    QStringList found;
    for (int i = 0; i < names.size(); ++i)
        found << QString();
    // Only the first child with a given name counts; later duplicates are skipped.
    QList<bool> seen(names.size(), false);

    // Trimming keeps leading whitespace from coming before the XML declaration, which the reader
    // would report as an error.
    QXmlStreamReader r(xml.trimmed());
    int depth = 0;
    bool root = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            // The root element's name is not checked; any root is accepted.
            if (depth == 1) {
                root = true;
                continue;
            }
            if (depth == 2) {
                const QString name = r.name().toString();
                const int i = names.indexOf(name);
                // With IncludeChildElements, the text of nested elements is gathered too, so the
                // loop never sees depth 3. For example, <x><message> ok </message></x> gives "ok"
                // for "message".
                const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                // Without this decrement, depth would drift upward after each child and later
                // siblings would no longer be seen at depth 2.
                --depth;   // readElementText consumed the end element
                if (i >= 0 && !seen[i]) {
                    seen[i] = true;
                    found[i] = text;
                }
            }
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    // A truncated or malformed document, or one with no element at all, gives false. values then
    // keeps its empty entries, and callers return before reading them.
    if (r.hasError() || !root)
        return false;
    values = found;
    return true;
}

namespace {

// Posts the fields to the gateway; true with the reply when it answered with a readable reply.
bool gatewayCall(const QList<QPair<QString, QString>> &fields, const QStringList &names, QStringList &values)
{
    values.clear();
    const QString url = msghttp::joinUrl(gatewayAddress(), QString::fromLatin1(kGatewayPath));
    const msghttp::PostResult res =
        msghttp::post(url, formBody(fields), "application/x-www-form-urlencoded; charset=utf-8", 5, 60);
    // Any status of the post other than Ok fails without trying to parse the body.
    if (res.status != msghttp::PostStatus::Ok)
        return false;
    return parseReply(res.body, names, values);
}

} // namespace
} // namespace sms

bool SMS_GetBalance(const QString &userId, const QString &account, const QString &password,
                    QString &returnStatus, QString &message, QString &payInfo, QString &overage,
                    QString &sendTotal)
{
    // The outs are cleared before the guarded call. A failure of any kind therefore leaves them
    // empty, and SMS_SendAndRecord relies on that.
    returnStatus.clear();
    message.clear();
    payInfo.clear();
    overage.clear();
    sendTotal.clear();
    return guardedValue("SMS_GetBalance", false, [&] {
        // One timestamp is taken and used both for the field and inside the signature, so the two
        // agree.
        const QString ts = sms::timeStamp();
        const QList<QPair<QString, QString>> fields{
            {QStringLiteral("action"), QStringLiteral("overage")},
            {QStringLiteral("userid"), userId},
            {QStringLiteral("timestamp"), ts},
            {QStringLiteral("sign"), sms::sign(account, password, ts)},
        };
        QStringList v;
        if (!sms::gatewayCall(fields,
                              {QStringLiteral("returnstatus"), QStringLiteral("message"), QStringLiteral("payinfo"),
                               QStringLiteral("overage"), QStringLiteral("sendTotal")},
                              v))
            return false;
        // The indexes follow the order of the names list passed above. parseReply always returns
        // five entries on success.
        returnStatus = v[0];
        message = v[1];
        payInfo = v[2];
        overage = v[3];
        sendTotal = v[4];
        return true;
    });
}

bool SMS_Send(const QString &userId, const QString &account, const QString &password,
              const QString &mobile, const QString &content, const QString &sendTime,
              const QString &extNo, QString &returnStatus, QString &message, QString &remainPoint,
              QString &taskID, QString &successCounts)
{
    // As in SMS_GetBalance, the outs are emptied first, so an unreachable gateway leaves
    // returnStatus empty.
    returnStatus.clear();
    message.clear();
    remainPoint.clear();
    taskID.clear();
    successCounts.clear();
    return guardedValue("SMS_Send", false, [&] {
        const QString ts = sms::timeStamp();
        const QList<QPair<QString, QString>> fields{
            {QStringLiteral("action"), QStringLiteral("send")},
            {QStringLiteral("userid"), userId},
            {QStringLiteral("timestamp"), ts},
            {QStringLiteral("sign"), sms::sign(account, password, ts)},
            {QStringLiteral("mobile"), mobile},
            {QStringLiteral("content"), content},
            {QStringLiteral("sendTime"), sendTime},
            {QStringLiteral("extno"), extNo},
        };
        QStringList v;
        if (!sms::gatewayCall(fields,
                              {QStringLiteral("returnstatus"), QStringLiteral("message"), QStringLiteral("remainpoint"),
                               QStringLiteral("taskID"), QStringLiteral("successCounts")},
                              v))
            return false;
        returnStatus = v[0];
        message = v[1];
        remainPoint = v[2];
        taskID = v[3];
        successCounts = v[4];
        return true;
    });
}

bool SMS_AddSendRecord(const QString &phone, const QString &content, const QString &result,
                       const QString &billNo, const QString &memo, QString &hint)
{
    Q_UNUSED(hint);
    return guardedValue("SMS_AddSendRecord", false, [&] {
        const QDateTime now = QDateTime::currentDateTime();
        // stored stays false if the callback never runs.
        bool stored = false;
        // Under the sender's session; when the write meets the ended session and the login in
        // place renews it, the row is written again under the renewed one (its user, the same key).
        DecideUnderSession([&](bool) {
            // Phone, content and result are trimmed; billNo and memo are quoted as given.
            const QString sql =
                QStringLiteral(" Insert into SMS_SendDuanxin(FSendTime,FSendDate,FSendPhone,FSendContent,FSendResult,"
                               "FJINGSHOU,FBILLNO,FMEMO)values(")
                + SqlQuote(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) + QLatin1Char(',')
                + SqlQuote(now.toString(QStringLiteral("yyyy-MM-dd"))) + QLatin1Char(',')
                + SqlQuote(phone.trimmed()) + QLatin1Char(',') + SqlQuote(content.trimmed()) + QLatin1Char(',')
                + SqlQuote(result.trimmed()) + QLatin1Char(',') + SqlQuote(CurrentSession().userName) + QLatin1Char(',')
                + SqlQuote(billNo) + QLatin1Char(',') + SqlQuote(memo) + QLatin1Char(')');
            QString ignored;
            stored = DATASRV_ExecSQL(sql, ignored);
        });
        return stored;
    });
}

QString SMS_BillSendRowsSQL(const QString &billNoSql)
{
    // billNoSql goes in unquoted. Callers pass either a quoted text, as SMS_GetBillSendCount does,
    // or a column name.
    return QStringLiteral("from SMS_SendDuanxin where FBillNo=") + billNoSql;
}

int SMS_GetBillSendCount(const QString &billNo)
{
    int count = 0;
    // A failed read returns 0, the same as a document with no sends.
    if (!DATASRV_GetRecordCount(QStringLiteral("select FItemID ") + SMS_BillSendRowsSQL(SqlQuote(billNo)), count))
        return 0;
    return count;
}

void SMS_GetDefaultTemplateID(QString &id)
{
    // "0" is the result when neither query gives a number.
    id = QStringLiteral("0");
    QString value;
    DATASRV_GetValue(QStringLiteral("select FItemID from sms_diy_template where IfNull(FDefault,0)=1 order by FItemID limit 1"),
                     value);
    // A value that does not parse as an integer, for example an empty one when no template is
    // marked default, falls back to the lowest id of all templates.
    if (!ParseInt32(value))
        DATASRV_GetValue(QStringLiteral("select FItemID from sms_diy_template order by FItemID limit 1"), value);
    if (const auto n = ParseInt32(value))
        id = QString::number(*n);
}

SmsAccount SMS_SessionAccount()
{
    return SmsAccount{gSysParas.SMS_PRODUCTID(), gSysParas.SMS_ACCOUNT(), gSysParas.SMS_PASSWORD()};
}

namespace {

std::atomic<int> g_sendsRunning{0};

} // namespace

int SMS_SendsRunning() { return g_sendsRunning.load(); }

SmsSendReport SMS_SendAndRecord(const SmsAccount &account, const QString &mobiles, const QString &text,
                                const QString &billNo, const QString &memo, const QString &recordedPhones)
{
    // Counted from the request to the stored row: the program does not end in between.
    ++g_sendsRunning;
    struct Done {
        ~Done() { --g_sendsRunning; }
    } done;
    // A press of the user: its record may ask for the login in place when the session ended
    // during the gateway's wait (SessionRenewal.h), and goes under a write key of its own.
    const WritePress press;
    const QString phones = recordedPhones.trimmed().isEmpty() ? mobiles : recordedPhones;
    SmsSendReport rep;
    QString status, message, remain, task, counts;
    // The boolean result is not used. The outcome is judged from the outs instead, which stay
    // empty unless a readable reply came.
    SMS_Send(account.userId, account.account, account.password, mobiles, text, QString(), QString(), status, message,
             remain, task, counts);
    QString hint;
    // Both texts must match exactly, including case. Any other non-empty status counts as a
    // refusal and is recorded with the gateway's message.
    if (status == QLatin1String("Success") && message == QLatin1String("ok")) {
        rep.outcome = SmsOutcome::Sent;
        rep.message = message;
        rep.recorded = SMS_AddSendRecord(phones, text, QStringLiteral("短信提交成功"), billNo, memo, hint);
    } else if (!status.isEmpty()) {
        rep.outcome = SmsOutcome::Refused;
        rep.message = message;
        rep.recorded = SMS_AddSendRecord(phones, text, QStringLiteral("发送失败：") + message, billNo, memo, hint);
    } else {
        // Both an unreachable gateway and a reply without returnstatus end up here. No row is
        // written and message stays empty.
        rep.outcome = SmsOutcome::Unreachable;
    }
    return rep;
}

SmsBalanceReport SMS_QueryBalance(const QString &userId, const QString &account, const QString &password)
{
    SmsBalanceReport rep;
    QString payInfo, sendTotal;
    // payInfo and sendTotal are read but dropped; only status, message and overage reach the
    // report.
    rep.answered = SMS_GetBalance(userId, account, password, rep.status, rep.message, payInfo, rep.overage, sendTotal);
    return rep;
}

} // namespace tavrin
