/*
 * Builds SQL text for the document lists without touching a database. The list query joins a
 * kind's head, the quoted date range, the search pieces and an order. The delete batch joins a
 * status guard, the line and header deletes, and a log row into one batch. Kinds resolve through
 * FindBillKind, and an unknown kind gives empty text.
 */
#include "common/DocumentListSql.h"

#include "common/AuditEffects.h"
#include "common/BatchGuard.h"
#include "common/BillKinds.h"
#include "common/SqlText.h"
#include "common/uniOperationLog.h"

#include <QStringList>

namespace tavrin::doclistsql {

QString DocumentListSQL(const QString &head, const SearchParts &parts, const QString &orderNewestFirst,
                        const QString &orderOldestFirst, bool oldestFirst)
{
    // Gives empty text when the head or either date is missing. Dates go through SqlQuote, and the
    // other pieces are appended unchanged.
    if (head.isEmpty() || parts.from.isEmpty() || parts.to.isEmpty())
        return QString();
    return head + SqlQuote(parts.from) + QStringLiteral(" and ") + SqlQuote(parts.to) + QStringLiteral(" and ")
           + parts.status + parts.text + parts.user + (oldestFirst ? orderOldestFirst : orderNewestFirst);
}

QStringList GoodsListColumns()
{
    return {QStringLiteral("fbillno"),      QStringLiteral("fjingshou"),  QStringLiteral("fyewuyuan"),
            QStringLiteral("forderno"),     QStringLiteral("fcsaddress"), QStringLiteral("fcsphone"),
            QStringLiteral("fcsfax"),       QStringLiteral("fcslinker"),  QStringLiteral("fpaystyle"),
            QStringLiteral("fzhidan"),      QStringLiteral("FAuditor"),   QStringLiteral("FSHFLAG"),
            QStringLiteral("FSMSNUMBER"),   QStringLiteral("fmemo"),      QStringLiteral("FQUOTEBILLNO"),
            QStringLiteral("fdescription"), QStringLiteral("FCSName"),    QStringLiteral("FCPName"),
            QStringLiteral("FCPXHGG")};
}

QString AuditedNoDeleteText() { return QStringLiteral("本单已在【已审核】状态，不能删除！请先执行反审操作！"); }

QString DocumentListHead(int kind)
{
    const BillKindInfo *k = FindBillKind(kind);
    if (!k)
        return QString();
    // Without a type condition, "1=1" keeps the where clause valid before " and fdate between ".
    const QString condition = k->typeCondition.isEmpty() ? QStringLiteral("1=1") : k->typeCondition.toUpper();
    return QStringLiteral(" select * from ") + k->view + QStringLiteral(" where ") + condition
           + QStringLiteral("  and fdate between ");
}

QString DocumentDeleteSQL(int kind, const QString &id, const QString &logModule, const QString &memo)
{
    const BillKindInfo *k = FindBillKind(kind);
    QString guard;
    // Nothing is built when the guard cannot be built, so no batch deletes without the audited
    // check.
    if (!k || !BuildBillStatusGuardSQL(kind, id, QStringLiteral("已审核"), AuditedNoDeleteText(), guard))
        return QString();
    const QString key = id.trimmed();
    QStringList out{guard};
    // Lines are deleted before the header, and kinds without a line table skip that step.
    if (!k->lineTable.isEmpty())
        out << QStringLiteral(" delete from ") + k->lineTable + k->idCondition(key);
    out << QStringLiteral(" delete from ") + k->headTable + k->idCondition(key);
    const QString log = BuildOperationLogSQL(logModule, QStringLiteral("删除"), memo);
    // The log line is added only when BuildOperationLogSQL returns text.
    if (!log.isEmpty())
        out << log;
    return JoinBatchLines(out);
}

} // namespace tavrin::doclistsql
