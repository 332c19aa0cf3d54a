#pragma once
// Batch guards: the first statement of a batch that may run only while a condition still holds
// when the server runs it (the stored status is still the one the window tested, an account of the
// given name exists). When the condition does not hold, the data set refuses the whole batch and
// the refusal text comes back as the batch's hint (DATASRV_ExecBatch: false, Hint = the text), so
// the window shows it like any other refusal. The data set's table cqbatchguard and its trigger
// do the refusing; the client only inserts one row, which never stays.
//
// Batch text: put the guard first, then the statements it protects, every line ended by "\r\n"
// (JoinBatchLines).
#include <QList>
#include <QString>

namespace tavrin {

// The guard statement for an SQL condition (a boolean expression, e.g. "exists(select ...)");
// Hint is quoted here. The condition is the caller's SQL: values in it must already be quoted
// (SqlQuote) or strictly parsed.
QString BuildGuardSQL(const QString &Condition, const QString &Hint);

// Guard on a stored document of a kind of BillKinds (102 ... 151): the batch runs only while the
// document InterID exists and its stored FBillStatus (trimmed, NULL as "") is not RefusedStatus.
// Audit and save pass "已审核", reversal "未审核". The refusal's text is Hint; when action (保存,
// 审核, 反审, 删除) is given and the document is no longer stored, DeletedElsewhereText(action).
// False (with a reason, sql empty) when the kind is unknown or InterID is not a whole number.
bool BuildBillStatusGuardSQL(int BillType, const QString &InterID, const QString &RefusedStatus,
                             const QString &Hint, QString &sql, QString *error = nullptr,
                             const QString &action = QString());
// The refusal of a press (action: 保存, 审核, 反审, 编辑, 删除) on a document another computer
// deleted since this one read it. Its id is never given to another document (NewDocumentIdSQL),
// so the window can only be refused, never write over another document.
QString DeletedElsewhereText(const QString &action);

// Guard on a stored document's save count (FVersion, up by one with every save of it): the batch
// runs only while the stored count of the document InterID (NULL as 0) still equals Version, the
// count its window read when it opened the document; else it is refused with ChangedElsewhereText,
// so that neither computer's save silently replaces the other's. False (with a reason, sql empty)
// when the kind is unknown or InterID or Version is not a whole number.
bool BuildBillVersionGuardSQL(int BillType, const QString &InterID, const QString &Version, QString &sql,
                              QString *error = nullptr);
// The refusal of a save whose document another computer saved since this one opened it.
QString ChangedElsewhereText();

// Guard: the batch runs only while cqcwaccount has an account named AccountName (exactly as
// stored). Hint empty: "结算账户【<name>】不存在！".
QString BuildAccountGuardSQL(const QString &AccountName, const QString &Hint = QString());

// A line of a document as the product guard names it: its row as the user counts it, its product and
// the product as shown (name and model text; empty: the product is named by its id).
struct GuardedLine {
    int row = 0;
    qint64 productId = 0;
    QString label;
};
// "第 <row> 行的商品【<label>】已不存在（可能已被其他用户删除），" followed by outcome.
QString MissingProductText(const GuardedLine &line, const QString &outcome);
// Guard: every line's product still exists when the batch runs; else the batch is refused with
// MissingProductText of the first such line by row. Empty when there are no lines.
QString BuildProductsExistGuardSQL(const QList<GuardedLine> &lines, const QString &outcome);

} // namespace tavrin
