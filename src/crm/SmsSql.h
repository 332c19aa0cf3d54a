#pragma once
// The statements and text rules of the SMS windows: the address book (groups and contacts in
// SMS_Linker), the stored message texts (SMS_Muban), the bulk send, the gateway settings and the
// send history (SMS_SendDuanxin). Typed text enters only through SqlQuote; ids only as numbers.
// Every statement is dialect-1 text.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin::smssql {

// The tables of the address book and of the stored texts, with their keys.
inline const QString kLinkerTable = QStringLiteral("SMS_Linker");
inline const QString kLinkerKey = QStringLiteral("FItemID");
inline const QString kMubanTable = QStringLiteral("SMS_Muban");
inline const QString kMubanKey = QStringLiteral("FItemID");

// ---- Word search ----------------------------------------------------------------------------------
// One bracketed group per word of the trimmed text (words at blanks), each word matching at least
// one column as a substring, the groups joined by " and ". An empty text is one empty word: the
// group that matches every row with any of the columns filled.
QString WordGroups(const QString &text, const QStringList &columns);

// ---- Address book ---------------------------------------------------------------------------------
// The columns a search word may match.
QStringList ContactSearchColumns();
// Group rows, by id.
QString GroupsSQL();
// The contacts of one group (the words are not applied), or of every group matching the words.
QString ContactsSQL(std::optional<qint64> groupId, const QString &searchText);
// An item of the group list ("<id> : <name>") and its two halves.
QString GroupItemText(const QString &id, const QString &name);
struct GroupItem {
    QString id;
    QString name;
};
GroupItem SplitGroupItem(const QString &item);
// What a group's name is compared on (the uniqueness among the groups of the group dialog).
QString GroupNameExpression();
QString GroupInsertSQL(qint64 newId, const QString &name);
QString GroupDeleteSQL(qint64 id);
// Rows counted: the group's contacts; every group.
QString GroupContactsCountSQL(qint64 id);
QString GroupCountSQL();
// One statement per contact id, joined by CR LF (a batch); empty for no ids.
QString ContactsDeleteBatch(const QList<qint64> &ids);

// ---- Message texts --------------------------------------------------------------------------------
QString MubanListSQL(const QString &searchText);
QString MubanDeleteSQL(qint64 id);

// ---- Sending --------------------------------------------------------------------------------------
// The gateway's number list: every line of the box trimmed, the non-empty ones joined by ",".
QString NumberList(const QString &numberBox);
// The box's lines from picked numbers separated by blanks (one number a line).
QString NumberLines(const QString &pickedNumbers);
// Characters of the trimmed text plus those of the trimmed signature.
int CharacterCount(const QString &text, const QString &signature);
// The text with every occurrence of the signature removed (nothing removed for an empty one).
QString WithoutSignature(const QString &text, const QString &signature);
// A recorded send, to send again.
QString SendRecordSQL(qint64 id);

// ---- Gateway settings -----------------------------------------------------------------------------
struct GatewaySettings {
    QString account;
    QString password;
    QString signature;
    QString productId;
};
// A signature of 2 to 8 characters (after trimming).
bool SignatureLengthOk(const QString &signature);
// The four parameter updates in the order account, password, signature, product id, then the
// log statement when it is not empty; joined by CR LF.
QString SettingsBatch(const GatewaySettings &s, const QString &logStatement);
// The parameters (fname) the settings hold: account, password, signature, product id.
QStringList SettingsKeys();

// ---- History --------------------------------------------------------------------------------------
QStringList HistorySearchColumns();
// The sends of a date range (send dates, both days included) matching the words, newest first.
QString HistorySQL(const QString &searchText, const QDate &from, const QDate &to);
// One statement for all ids (ended by the placeholder 0), then the log statement when not empty.
QString HistoryDeleteBatch(const QList<qint64> &ids, const QString &logStatement);

} // namespace tavrin::smssql
