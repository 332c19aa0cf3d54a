/*
 * Builds the SQL text and small text rules of the WeChat notice windows as plain strings; nothing
 * here runs a query or touches the network. The user and template binding statements share one set
 * of builders driven by a BindingTable, so UserBinding and TemplateBinding differ only in table,
 * column, list table and the one-per-kind flag. Deletes and parameter updates that are logged go
 * through wxWithLog, which adds the log statement after CR LF only when it is not blank. Test
 * messages are filled by splicing JSON-escaped values into a template text.
 */
#include "crm/WxSql.h"

#include "common/SqlText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace tavrin::wxsql {

namespace {

const QString kWxCrLf = QStringLiteral("\r\n");

QString wxNum(qint64 v)
{
    return QString::number(v);
}

QString wxWithLog(const QString &statement, const QString &logStatement)
{
    // A blank log statement, spaces included, leaves the statement alone.
    return logStatement.trimmed().isEmpty() ? statement : statement + kWxCrLf + logStatement;
}

} // namespace

// ---- Users and templates ----

QString UsersSQL()
{
    return QStringLiteral(" select FItemID,FName,FOpenID,FMemo from wx_user_list where IfNull(FValid,1)=1 order by FItemID ");
}

QString TemplatesSQL()
{
    return QStringLiteral("select * from wx_template_list where IfNull(FValid,1)=1 order by FItemID");
}

QString UserBoundSQL(qint64 userId)
{
    return QStringLiteral(" select FUserID from wx_BillPos_User where FUserID=") + wxNum(userId);
}

QString TemplateBoundSQL(qint64 templateId)
{
    return QStringLiteral(" select FTemplateID from wx_BillPos_Template where FTemplateID=") + wxNum(templateId);
}

QString UserDeleteBatch(qint64 userId, const QString &logStatement)
{
    return wxWithLog(QStringLiteral(" delete from wx_user_list where FItemID=") + wxNum(userId), logStatement);
}

QString TemplateDeleteBatch(qint64 templateId, const QString &logStatement)
{
    return wxWithLog(QStringLiteral(" delete from wx_template_list where FItemID=") + wxNum(templateId), logStatement);
}

QString OpenIdUsedSQL(const QString &openId, qint64 key)
{
    return QStringLiteral("select FOpenID from wx_user_list where FOpenID=") + SqlQuote(openId)
        + QStringLiteral(" and FItemID<>") + wxNum(key);
}

QString SwitchStoredSQL()
{
    return QStringLiteral(" select fparameter from pisysparameter where fname='微信总开关'");
}

QString SwitchSQL(bool on)
{
    // The switch is stored as the text '1' for on and '0' for off.
    return QStringLiteral(" update pisysparameter set fparameter='") + (on ? QLatin1Char('1') : QLatin1Char('0'))
        + QStringLiteral("' where fname='微信总开关'");
}

// ---- Template editor ----

QString NoticeKindsComboSQL()
{
    // FTypeID is renamed FItemID so the combo filler finds its id column under the usual name.
    return QStringLiteral("select FTypeID as FItemID,FTYPENAME from cqStockBillType where FTypeID in(") + kNoticeKinds
        + QStringLiteral(") order by FTypeID ");
}

QString FieldListSQL(qint64 billType)
{
    // Here a null FValid counts as not valid, unlike the lists that use IfNull(FValid,1), where a
    // null counts as valid.
    return QStringLiteral("select FMAPName from WX_fieldMAP where IfNull(FValid,0)=1 and FBillType=") + wxNum(billType)
        + QStringLiteral(" order by FIndex");
}

bool IsPlainTableName(const QString &name)
{
    // Anchored at both ends, so the whole name must match. Example: "t_Bill1" is accepted, "1abc",
    // "a.b" and "" are refused. The pattern is compiled once and then shared.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

// ---- Bindings ----

BindingTable UserBinding()
{
    // Users: any number per kind (onePerKind false); templates below: one per kind.
    return {QStringLiteral("wx_BillPos_User"), QStringLiteral("FUserID"), QStringLiteral("wx_user_list"), false};
}

BindingTable TemplateBinding()
{
    return {QStringLiteral("wx_BillPos_Template"), QStringLiteral("FTemplateID"), QStringLiteral("wx_template_list"), true};
}

QString FullListSQL(const BindingTable &b)
{
    return QStringLiteral(" select FItemID,FName from ") + b.listTable
        + QStringLiteral(" where IfNull(FValid,1)=1 order by FItemID ");
}

QString BoundListSQL(const BindingTable &b, qint64 billType)
{
    // The left join keeps a binding whose listed row is gone; its FName then comes back null.
    return QStringLiteral(" select t1.FItemID,t1.FBillType,t1.") + b.column + QStringLiteral(",t2.FName  from ") + b.table
        + QStringLiteral(" t1  left join ") + b.listTable + QStringLiteral(" t2 on t1.") + b.column
        + QStringLiteral("=t2.FItemID  where t1.FBillType=") + wxNum(billType) + QStringLiteral(" order by t1.FItemID ");
}

QString AlreadyBoundSQL(const BindingTable &b, qint64 billType, qint64 id)
{
    // Tests one kind and one id together, so the same user may be bound to several kinds.
    return QStringLiteral("select FItemID from ") + b.table + QStringLiteral(" where FBillType=") + wxNum(billType)
        + QStringLiteral(" and ") + b.column + QLatin1Char('=') + wxNum(id);
}

QString KindBoundSQL(const BindingTable &b, qint64 billType)
{
    return QStringLiteral("select FItemID from ") + b.table + QStringLiteral(" where FBillType=") + wxNum(billType);
}

QString BindInsertSQL(const BindingTable &b, qint64 newId, qint64 billType, qint64 id)
{
    // The caller supplies newId, the binding's own FItemID.
    return QStringLiteral("insert into ") + b.table + QStringLiteral("(FItemID,FBillType,") + b.column
        + QStringLiteral(")Values(") + wxNum(newId) + QLatin1Char(',') + wxNum(billType) + QLatin1Char(',') + wxNum(id)
        + QLatin1Char(')');
}

QString UnbindSQL(const BindingTable &b, qint64 bindingId)
{
    return QStringLiteral(" delete from ") + b.table + QStringLiteral(" where FItemID=") + wxNum(bindingId);
}

// ---- Parameters ----

QString NoticeKindsSQL()
{
    return QStringLiteral("select * from cqStockBillType where FTypeID in(") + kNoticeKinds
        + QStringLiteral(") order by FtypeID");
}

QString NoticeControlSQL(qint64 typeId, const QString &value)
{
    return QStringLiteral("update cqStockBillType set FWX_CONTROL=") + SqlQuote(value) + QStringLiteral(" where FTypeID=")
        + wxNum(typeId);
}

bool IsCustomerId(const QString &text)
{
    const auto v = ParseInt32(text.trimmed());
    // Accepted only when ParseInt32 yields a value of the trimmed text and that value is not 0.
    return v && *v != 0;
}

QString CustomerIdBatch(const QString &customerId, const QString &logStatement)
{
    // The id is quoted as text, so the stored fparameter keeps the typed spelling.
    return wxWithLog(QStringLiteral("update pisysparameter set fparameter=") + SqlQuote(customerId)
                       + QStringLiteral(" where fname=") + SqlQuote(QStringLiteral("CUSTOMERID")),
                   logStatement);
}

// ---- Test send ----

QString TemplateNamesSQL()
{
    return QStringLiteral("select FItemID,FName from wx_template_list where IfNull(FValid,1)=1 order by FItemID ");
}

QString TemplateContentSQL(qint64 templateId)
{
    return QStringLiteral("select FContent from wx_template_list where FItemID=") + wxNum(templateId);
}

QString UserOpenIdSQL(qint64 userId)
{
    return QStringLiteral("select FOpenID from wx_user_list where FItemID=") + wxNum(userId);
}

QString JsonEscape(const QString &text)
{
    // A one-element array written compactly is ["..."]: its inside is the escaped string.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The compact array is `["` + escaped text + `"]`: two bytes off each end leave the escaped
    // inside. Example: a"b gives ["a\"b"], whose middle four bytes are a\"b.
    return QString::fromUtf8(json.mid(2, json.size() - 4));
}

QString FillTestMessage(const QString &content, const QString &openId, const QString &templateId, const QString &url)
{
    QString text = content;
    // Each marker is replaced wherever it occurs; values are escaped because the markers stand
    // inside JSON strings.
    text.replace(QStringLiteral("[#OPENID#]"), JsonEscape(openId));
    text.replace(QStringLiteral("[#TEMPLATEID#]"), JsonEscape(templateId));
    text.replace(QStringLiteral("[#URL#]"), JsonEscape(url));
    return text;
}

// ---- Send log ----

QStringList PostRecordSearchColumns()
{
    return {QStringLiteral("FUserName"), QStringLiteral("FPostUsers"), QStringLiteral("FPostContent"),
            QStringLiteral("FBillno"),   QStringLiteral("FJINGSHOU"),  QStringLiteral("FDeviceName"),
            QStringLiteral("FDeviceIP"), QStringLiteral("FMemo")};
}

QString PostRecordSQL(const QDate &from, const QDate &to, const QString &words, const QString &limit)
{
    const QString fmt = QStringLiteral("yyyy-MM-dd");
    // The upper bound is the day after `to` as a bare date, so a stamp that begins with `to`'s
    // date and goes on with a time still compares below it. The words and limit texts are appended
    // as given by the caller.
    return QStringLiteral(" select * from wx_POSTMSGRecord  where FDateTime>=") + SqlQuote(from.toString(fmt))
        + QStringLiteral(" and FDateTime<=") + SqlQuote(to.addDays(1).toString(fmt)) + words
        + QStringLiteral(" order by FItemID desc ") + limit;
}

QString PostRecordDeleteSQL(const QStringList &ids)
{
    QStringList kept;
    for (const QString &id : ids)
        if (const auto v = ParseInteger(id.trimmed(), EmptyText::IsError))
            kept << wxNum(*v);
    // When no id survives there is no statement at all; otherwise the trailing 0 closes the list,
    // as in "in(4,9,0)".
    if (kept.isEmpty())
        return QString();
    return QStringLiteral("delete from wx_POSTMSGRecord where FItemID in(") + kept.join(QLatin1Char(','))
        + QStringLiteral(",0)");
}

QString PostRecordUserNamesSQL()
{
    // distinct lists each user name once.
    return QStringLiteral("select distinct(fusername) from cq_user");
}

} // namespace tavrin::wxsql
