#pragma once
// Statements of the merchant dialog and the merchant picker (customers and suppliers in
// picuslink). Ids enter bare after a strict parse by the caller; typed text only through SqlQuote.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tavrin::masterdata {

// The typed columns of a merchant, in the order of the insert (all texts trimmed): FCSBianma,
// FCSName, FCSNAME_JIANPIN, FCSNAME_QUANPIN, FCSAddress, FPostCode, FCSPhone, FCSFax, FCSLinker,
// FCSLinkerPhone, FCSEmail, FCSYeWuYuan, FCSType, FCSSMSNUMBER, FQQ, FWX_OPENID1..5, FWX_AUTOMSG,
// FCSMemo.
using MerchantFields = QList<QPair<QString, QString>>;   // column, value

// The arrears pair of a type: {current column, opening column}; "供应商" gives the payables, any
// other type the receivables.
QPair<QString, QString> ArrearsColumns(const QString &type);

// A new merchant: id, class, number (class number + id), the fields, the current and opening
// values (plain numbers, already checked), fhide 0 and the order within the class.
QString MerchantInsertSQL(qint64 itemId, qint64 classId, const QString &number, const MerchantFields &fields,
                          const QString &type, const QString &current, const QString &opening, qint64 index);
// An edit: the fields, and, when move is not empty (a plain number, already checked), both columns
// of the type's pair moved by it: "col=IfNull(col,0)+(move)". Class, number, order and the hidden
// flag stay.
QString MerchantUpdateSQL(qint64 itemId, const MerchantFields &fields, const QString &type, const QString &move);

// "select * from picuslink where fitemid=<id>".
QString MerchantLoadSQL(qint64 itemId);
// Rows of another merchant with the same name / the same code (counted before a save).
QString MerchantNameCountSQL(qint64 itemId, const QString &name);
QString MerchantCodeCountSQL(qint64 itemId, const QString &code);
// The name of a WeChat user: "select FName from wx_user_list where FItemID=<id>".
QString WxUserNameSQL(qint64 userId);

} // namespace tavrin::masterdata
