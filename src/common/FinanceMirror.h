#pragma once
// The income and expense journal's mirror row of an audited receipt or payment: an audited row of
// piperfinance that ties the money to its source document (FSHOUKUANID / FFUKUANID), so that the
// journal and the account reports see it. Built from explicit inputs, without a server; the
// caller adds the statement to its audit batch (beside the arrears and account statements of
// AuditEffects.h) and sends the batch.
#include <QString>
#include <optional>

namespace tavrin {

struct FinanceMirrorInputs {
    int sourceKind = 104;   // 104 receipt: income row "销售收入"; 113 payment: expense row "采购支出"
    QString itemId;         // FItemID; empty: the next id (NewDocumentIdSQL plus one), taken inside the batch
    QString billNo;         // FBillNo: a fresh number of kind 150 (income) or 151 (expense), read ahead;
                            // the batch draws it again when it runs (DrawnBillNoSQL, BillNo.h), so
                            // that another audit storing it meanwhile does not refuse this one
    std::optional<QString> billNoHead;   // its head, when numbering gave it
    QString account;        // FAccount: the account name
    QString date;           // FDate, yyyy-MM-dd
    QString amount;         // FAmount and the in / out column; "," removed, must be a number
    QString userName;       // FZhidan, FJingShou, FAuditor
    QString csId;           // FCSID: the merchant id (whole number; empty counts as 0)
    QString sourceId;       // FSHOUKUANID (104) / FFUKUANID (113): the source's FInterID (whole number > 0)
    QString memo;           // FMemo
    // A source stored by the same batch, its id drawn there: the SQL expressions of its id (in place
    // of sourceId) and of the memo (in place of memo), as the code builds them (InsertedIdSQL,
    // BillNo.h); empty: not used.
    QString sourceIdSql, memoSql;
};

// The insert of the mirror row (one statement, no line break). False (with a reason, sql empty)
// when the kind is not 104 or 113, or the amount, an id or the merchant id is not a number: the
// caller then sends nothing.
bool BuildFinanceMirrorSQL(const FinanceMirrorInputs &in, QString &sql, QString *error = nullptr);

// The delete of the mirror rows of a source document (reversal of its audit); the same checks.
bool BuildFinanceMirrorDeleteSQL(int sourceKind, const QString &sourceId, QString &sql, QString *error = nullptr);

} // namespace tavrin
