#pragma once
// The statements and text rules of the WeChat notice windows: the users and message templates,
// the master switch, the bindings of users and templates to document kinds, the notice setting of
// each kind, the WeChat customer id, the test send and the send log (wx_POSTMSGRecord). Typed text
// enters only through SqlQuote; ids only as numbers. Every statement is dialect-1 text.
#include <QDate>
#include <QString>
#include <QStringList>

namespace tavrin::wxsql {

inline const QString kUserTable = QStringLiteral("wx_user_list");
inline const QString kTemplateTable = QStringLiteral("wx_template_list");
inline const QString kKey = QStringLiteral("FItemID");
// The operation log's module of every logged WeChat change.
inline const QString kLogModule = QStringLiteral("微信通知");
// The document kinds that send WeChat notices, in the order the windows list them.
inline const QString kNoticeKinds = QStringLiteral("102,103,104,112,113");

// ---- Users and templates ----------------------------------------------------------------------
QString UsersSQL();
QString TemplatesSQL();
// Rows naming the user / template in a binding (a bound one cannot be deleted).
QString UserBoundSQL(qint64 userId);
QString TemplateBoundSQL(qint64 templateId);
// The delete, then the log statement when it is not empty; joined by CR LF.
QString UserDeleteBatch(qint64 userId, const QString &logStatement);
QString TemplateDeleteBatch(qint64 templateId, const QString &logStatement);
// Another user (not key) with this OPENID.
QString OpenIdUsedSQL(const QString &openId, qint64 key);
// The master switch's stored row.
QString SwitchSQL(bool on);

// ---- Template editor --------------------------------------------------------------------------
// The id-and-name list of the notice kinds (FillComboFromSQL).
QString NoticeKindsComboSQL();
// The marker names of a kind, in their order.
QString FieldListSQL(qint64 billType);
// The data source of a template goes into every notice's statement as a table name: only a plain
// name (a letter or "_", then letters, digits and "_") is accepted.
bool IsPlainTableName(const QString &name);

// ---- Bindings ---------------------------------------------------------------------------------
// The two binding tables as data: the user binding allows any number of users per kind, the
// template binding one template per kind.
struct BindingTable {
    QString table;       // wx_BillPos_User
    QString column;      // FUserID
    QString listTable;   // wx_user_list
    bool onePerKind = false;
};
BindingTable UserBinding();
BindingTable TemplateBinding();
// Every valid user / template (id, name).
QString FullListSQL(const BindingTable &b);
// The bindings of a kind with the bound row's name.
QString BoundListSQL(const BindingTable &b, qint64 billType);
QString AlreadyBoundSQL(const BindingTable &b, qint64 billType, qint64 id);
// Any binding of the kind (the one-per-kind test).
QString KindBoundSQL(const BindingTable &b, qint64 billType);
QString BindInsertSQL(const BindingTable &b, qint64 newId, qint64 billType, qint64 id);
QString UnbindSQL(const BindingTable &b, qint64 bindingId);

// The master switch as stored (one row, fparameter).
QString SwitchStoredSQL();

// ---- Parameters -------------------------------------------------------------------------------
QString NoticeKindsSQL();
// FWX_CONTROL of one kind ("保存时发送微信通知", "审核时发送微信通知" or "").
QString NoticeControlSQL(qint64 typeId, const QString &value);
// A customer id is a 32-bit integer other than 0.
bool IsCustomerId(const QString &text);
// The parameter update, then the log statement when it is not empty.
QString CustomerIdBatch(const QString &customerId, const QString &logStatement);

// ---- Test send --------------------------------------------------------------------------------
QString TemplateNamesSQL();
QString TemplateContentSQL(qint64 templateId);
QString UserOpenIdSQL(qint64 userId);
// The text with [#OPENID#], [#TEMPLATEID#] and [#URL#] replaced by the JSON-escaped values (they
// stand inside JSON strings); other markers stay.
QString FillTestMessage(const QString &content, const QString &openId, const QString &templateId, const QString &url);
// The inside of a JSON string literal holding the text.
QString JsonEscape(const QString &text);

// ---- Send log ---------------------------------------------------------------------------------
QStringList PostRecordSearchColumns();
// The log rows from `from` to the end of `to` (FDateTime begins with the date) with the word
// conditions (" and (...)" groups) and the row limit (" limit 0,n" or empty), newest first.
QString PostRecordSQL(const QDate &from, const QDate &to, const QString &words, const QString &limit);
// One delete of every id (whole numbers only, ended by the placeholder 0); empty without ids.
QString PostRecordDeleteSQL(const QStringList &ids);
// The user names offered in the search box.
QString PostRecordUserNamesSQL();

} // namespace tavrin::wxsql
