// Audit and reversal batches of goods documents (see BillAudit.h).
#include "common/bill/BillAudit.h"

#include "common/AuditEffects.h"
#include "common/BatchGuard.h"
#include "common/BillKinds.h"
#include "common/SqlText.h"
#include "common/uniOperationLog.h"
#include "server/uniComDataSrv.h"

namespace tavrin {

QString BillAuditBatch::text() const { return JoinBatchLines(statements); }

QString ChangedDocumentText() { return QStringLiteral("本单已被其他用户修改，请重新打开本单后再操作！"); }

// The document as the effects are computed from it: merchant and every line (product, quantity,
// amounts, order link), as one text. The audit reads it before it builds its effects, and its guard
// compares it again when the batch runs, so that the effects always belong to the stored lines.
QString GoodsBillFingerprintSQL(const BillKindInfo &kind, const QString &interId)
{
    return QStringLiteral("(select IfNull((select FCSID from %1%3),'')||'#'||IfNull((select group_concat(x,';') "
                          "from (select FEntryID||':'||IfNull(FModelID,'')||':'||IfNull(FQTY,'')||':'||"
                          "IfNull(FAMOUNT,'')||':'||IfNull(FZHEKOUAMOUNT,'')||':'||IfNull(FQUOTEINTERID,'')||':'||"
                          "IfNull(FQUOTEENTRYID,'') as x from %2%3 order by FEntryID)),''))")
        .arg(kind.headTable, kind.lineTable, kind.idCondition(interId));
}

QString AuditedLockText() { return QStringLiteral("本单已在【已审核】状态，不能重复审核！"); }
QString UnauditedLockText() { return QStringLiteral("本单还在【未审核】状态，不能反审！"); }

BillAuditBatch BuildGoodsBillAuditBatch(const BillAuditInput &in)
{
    BillAuditBatch b;
    const BillKindInfo *kind = FindBillKind(in.kind);
    if (!kind || (in.kind != 103 && in.kind != 112)) {
        b.refusal = QStringLiteral("不是商品单据：%1").arg(in.kind);
        return b;
    }
    const auto id = in.interId.contains(QLatin1Char(',')) ? std::nullopt
                                                          : ParseInteger(in.interId, EmptyText::IsError);
    if (!id || *id <= 0) {
        b.refusal = QStringLiteral("单据内码无效：") + in.interId;
        return b;
    }
    const QString interId = QString::number(*id);

    // The document's state first: a save that lands between this read and the batch refuses the
    // batch instead of moving stock by lines the note no longer has.
    const QString fingerprintSql = GoodsBillFingerprintSQL(*kind, interId);
    QString fingerprint;
    if (!DATASRV_GetValue(QStringLiteral("select ") + fingerprintSql, fingerprint)) {
        b.refusal = QStringLiteral("读取单据失败");
        return b;
    }

    QString guard, effects, error;
    if (!BuildBillStatusGuardSQL(in.kind, interId, in.reversal ? QStringLiteral("未审核") : QStringLiteral("已审核"),
                                 in.reversal ? UnauditedLockText() : AuditedLockText(), guard, &error)) {
        b.refusal = error;
        return b;
    }
    const bool built = in.reversal ? BuildStockBillUnauditSQL(interId, in.csId, in.kind, effects, &error)
                                   : BuildStockBillAuditSQL(interId, in.csId, in.kind, effects, &error);
    if (!built) {
        b.refusal = error.isEmpty() ? QStringLiteral("审核语句无法生成") : error;
        return b;
    }
    QStringList orderLines;
    if (in.kind == 103 && !BuildOrderOutQtySQL(interId, in.reversal ? -1 : 1, orderLines, &error)) {
        b.refusal = error.isEmpty() ? QStringLiteral("订单数量语句无法生成") : error;
        return b;
    }

    b.statements << guard << BuildGuardSQL(fingerprintSql + QLatin1Char('=') + SqlQuote(fingerprint), ChangedDocumentText());
    for (const QString &line : effects.split(QStringLiteral("\r\n")))
        if (!line.trimmed().isEmpty())
            b.statements << line;
    b.statements << QStringLiteral("update %1 set FBillStatus=%2,FAuditor=%3%4")
                        .arg(kind->headTable,
                             SqlQuote(in.reversal ? QStringLiteral("未审核") : QStringLiteral("已审核")),
                             SqlQuote(in.reversal ? QString() : in.userName), kind->idCondition(interId));
    b.statements << orderLines;
    const QString log =
        BuildOperationLogSQL(in.logModule, in.reversal ? QStringLiteral("反审") : QStringLiteral("审核"), in.billNo);
    if (!log.isEmpty())
        b.statements << log;
    return b;
}

std::optional<QString> ReadBillField(const BillKindInfo &kind, const QString &interId, const QString &field)
{
    const auto id = SqlId(interId);
    if (!id)
        return std::nullopt;
    QString v;
    if (!DATASRV_GetValue(QStringLiteral("select %1 from %2%3").arg(field, kind.headTable, kind.idCondition(*id)), v))
        return std::nullopt;
    return v.trimmed();
}

} // namespace tavrin
