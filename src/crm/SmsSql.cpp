/*
 * Builds the SQL text and small text rules of the SMS windows as plain strings; nothing here runs
 * a query. Ids enter statements through QString::number, typed text through SqlQuote, and search
 * words through WordGroups, which ContactsSQL and HistorySQL both use. Batches are lines joined by
 * CR LF; a non-blank log statement is added as the last line.
 */
#include "crm/SmsSql.h"

#include "common/SqlText.h"
#include "common/ListQuery.h"

#include <QPair>
#include <QRegularExpression>

namespace tavrin::smssql {

namespace {

// Separator of the statements in a batch.
const QString kCrLf = QStringLiteral("\r\n");

QString id(qint64 n)
{
    return QString::number(n);
}

} // namespace

QString WordGroups(const QString &text, const QStringList &columns)
{
    // When WordConditions gives no group and there are columns, the fallback below builds one
    // group instead, so the caller's trailing " and " or "where ... and " is still followed by a
    // condition.
    const QString groups = WordConditions(text, columns, false);
    if (!groups.isEmpty() || columns.isEmpty())
        return groups;
    // One empty word.
    QStringList alternatives;
    // like '%%' matches any non-null value, so the group keeps rows where at least one search
    // column is filled.
    for (const QString &c : columns)
        alternatives << c + QStringLiteral(" like '%%'");
    return QStringLiteral(" (") + alternatives.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

// ---- Address book ----

QStringList ContactSearchColumns()
{
    return {QStringLiteral("FName"), QStringLiteral("FPhone"), QStringLiteral("FCompany"), QStringLiteral("FAddress"),
            QStringLiteral("FPostCode")};
}

QString GroupsSQL()
{
    return QStringLiteral("select FItemID,FName from SMS_Linker where FParentID=0 order by FItemID");
}

QString ContactsSQL(std::optional<qint64> groupId, const QString &searchText)
{
    const QString base = QStringLiteral("select NULL as FCHECK,* from SMS_Linker where FParentID<>0 and ");
    // With a group id the search text is not used at all; the words only filter the all-groups
    // view.
    if (groupId)
        return base + QStringLiteral("FParentID=") + id(*groupId);
    return base + WordGroups(searchText, ContactSearchColumns());
}

QString GroupItemText(const QString &id, const QString &name)
{
    return id + QStringLiteral(" : ") + name;
}

GroupItem SplitGroupItem(const QString &item)
{
    // Example: "12 : Staff" gives at = 2, id "12" and name mid(5) = "Staff". Without the separator
    // the whole trimmed item becomes the id and the name is empty.
    const int at = item.indexOf(QStringLiteral(" : "));
    if (at < 0)
        return {item.trimmed(), QString()};
    return {item.left(at).trimmed(), item.mid(at + 3).trimmed()};
}

QString GroupNameExpression()
{
    // A fragment that ends in FName so the caller can append its own comparison; only rows with
    // FParentID null or 0, the group rows, take part.
    return QStringLiteral("IfNull(FParentID,0)=0 and FName");
}

QString GroupInsertSQL(qint64 newId, const QString &name)
{
    // The caller supplies newId; FParentID 0 marks the row as a group.
    return QStringLiteral(" Insert into SMS_Linker(FItemID,FParentID,FName)values(") + id(newId) + QStringLiteral(",0,")
        + SqlQuote(name) + QLatin1Char(')');
}

QString GroupDeleteSQL(qint64 groupId)
{
    return QStringLiteral("delete from SMS_Linker where FItemID=") + id(groupId);
}

QString GroupContactsCountSQL(qint64 groupId)
{
    // Returns the rows and leaves the counting to the caller.
    return QStringLiteral("select FItemID from SMS_Linker where FParentID=") + id(groupId);
}

QString GroupCountSQL()
{
    return QStringLiteral("select FItemID from SMS_Linker where FParentID=0");
}

QString ContactsDeleteBatch(const QList<qint64> &ids)
{
    QStringList lines;
    for (qint64 n : ids)
        lines << QStringLiteral(" delete from SMS_Linker where FItemID=") + id(n);
    // An empty id list joins to an empty string.
    return lines.join(kCrLf);
}

// ---- Message texts ----

QString MubanListSQL(const QString &searchText)
{
    // The text is trimmed and wrapped in % inside the quoted literal, so a blank search becomes
    // '%%' and lists every text with a non-null FContent.
    return QStringLiteral("select FItemID,FContent from SMS_Muban where FContent like ")
        + SqlQuote(QLatin1Char('%') + searchText.trimmed() + QLatin1Char('%'));
}

QString MubanDeleteSQL(qint64 textId)
{
    return QStringLiteral("delete from SMS_Muban where FItemID=") + id(textId);
}

// ---- Sending ----

QString NumberList(const QString &numberBox)
{
    QStringList numbers;
    // CR LF is tried before a lone CR or LF, so a Windows line break splits once. Example: " 138
    // \r\n\r\n139" gives "138,139", the blank line being dropped.
    for (const QString &line : numberBox.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString n = line.trimmed();
        if (!n.isEmpty())
            numbers << n;
    }
    return numbers.join(QLatin1Char(','));
}

QString NumberLines(const QString &pickedNumbers)
{
    // Only spaces separate; SkipEmptyParts drops the empty parts that runs of spaces leave.
    // Example: "138  139 " gives "138\n139".
    return pickedNumbers.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char('\n'));
}

int CharacterCount(const QString &text, const QString &signature)
{
    // Counts UTF-16 units of both trimmed texts. Example: " hi " with signature "【A】" gives 2 + 3
    // = 5.
    return int(text.trimmed().size() + signature.trimmed().size());
}

QString WithoutSignature(const QString &text, const QString &signature)
{
    // Removing an empty string would leave the text unchanged anyway; the copy is needed because
    // text is a const reference.
    if (signature.isEmpty())
        return text;
    QString out = text;
    return out.remove(signature);
}

QString SendRecordSQL(qint64 recordId)
{
    return QStringLiteral("select * from SMS_SendDuanxin where FItemID=") + id(recordId);
}

// ---- Gateway settings ----

bool SignatureLengthOk(const QString &signature)
{
    const qsizetype n = signature.trimmed().size();
    // Example: "  A  " trims to 1 character and is refused; 8 characters are still accepted.
    return n >= 2 && n <= 8;
}

QStringList SettingsKeys()
{
    return {QStringLiteral("短信平台账号"), QStringLiteral("短信平台密码"), QStringLiteral("短信末尾签名"),
            QStringLiteral("短信产品ID")};
}

QString SettingsBatch(const GatewaySettings &s, const QString &logStatement)
{
    const QStringList keys = SettingsKeys();
    // The pairs take keys by index, so the order here must follow SettingsKeys: account, password,
    // signature, product id. Each value is trimmed before quoting.
    const QList<QPair<QString, QString>> rows{{keys[0], s.account.trimmed()},
                                              {keys[1], s.password.trimmed()},
                                              {keys[2], s.signature.trimmed()},
                                              {keys[3], s.productId.trimmed()}};
    QStringList lines;
    for (const auto &r : rows)
        lines << QStringLiteral(" update pisysparameter set fparameter=") + SqlQuote(r.second)
                     + QStringLiteral(" where fname=") + SqlQuote(r.first);
    if (!logStatement.trimmed().isEmpty())
        lines << logStatement;
    return lines.join(kCrLf);
}

// ---- History ----

QStringList HistorySearchColumns()
{
    return {QStringLiteral("FSendPhone"), QStringLiteral("FSendContent"), QStringLiteral("FBillNo"),
            QStringLiteral("FJINGSHOU"), QStringLiteral("FMEMO"), QStringLiteral("FSendResult")};
}

QString HistorySQL(const QString &searchText, const QDate &from, const QDate &to)
{
    // The dates are compared as "yyyy-MM-dd" text against FSendDate; the "\r" inside the statement
    // only acts as whitespace.
    return QStringLiteral(" select NULL as FCHECK,* from SMS_SendDuanxin \r where 1=1 and ")
        + WordGroups(searchText, HistorySearchColumns()) + QStringLiteral(" and FSendDate>=")
        + SqlQuote(from.toString(QStringLiteral("yyyy-MM-dd"))) + QStringLiteral(" and FSendDate<=")
        + SqlQuote(to.toString(QStringLiteral("yyyy-MM-dd"))) + QStringLiteral(" order by FItemID DESC ");
}

QString HistoryDeleteBatch(const QList<qint64> &ids, const QString &logStatement)
{
    QStringList list;
    for (qint64 n : ids)
        list << id(n);
    // The trailing 0 keeps the list non-empty: no ids gives "in(0)", and ids 5 and 7 give
    // "in(5,7,0)".
    list << QStringLiteral("0");
    QString batch = QStringLiteral("delete from SMS_SendDuanxin where FItemID in(") + list.join(QLatin1Char(',')) + QLatin1Char(')');
    if (!logStatement.trimmed().isEmpty())
        batch += kCrLf + logStatement;
    return batch;
}

} // namespace tavrin::smssql
