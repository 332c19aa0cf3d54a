// Audit and reversal batches of goods documents (see BillAudit.h).
#include "common/bill/BillAudit.h"

#include "common/BatchGuard.h"
#include "common/BillKinds.h"
#include "common/ReadBatch.h"
#include "common/SqlText.h"
#include "common/uniOperationLog.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

namespace tavrin {

namespace {

// The whole id of a goods document of a goods kind; no value otherwise.
std::optional<QString> goodsDocument(int kind, const QString &interId, const BillKindInfo **info = nullptr)
{
    // Only a kind that moves stock counts as a goods kind; info is set only when the kind
    // qualifies.
    const BillKindInfo *k = FindBillKind(kind);
    if (!k || !k->movesStock)
        return std::nullopt;
    if (info)
        *info = k;
    // The id must be whole and above zero; zero or a negative id gives no value.
    const std::optional<QString> id = SqlId(interId);
    if (!id || id->toLongLong() <= 0)
        return std::nullopt;
    return id;
}

// The document as the effects are composed from it: merchant and every line (product, quantity,
// amounts, order link), as one text. The audit reads it with its inputs, and its guard compares it
// again when the batch runs, so that the effects always belong to the stored lines.
QString fingerprintSQL(const BillKindInfo &kind, const QString &interId)
{
    // Builds one text per document: the merchant id and '#', then each line's entry id, product,
    // quantity, amount, discounted amount, order id and order line joined by ':', with lines
    // joined by ';' in entry order. A null column becomes empty but keeps its place. Example:
    // merchant 7 with one line (entry 1, product 42, quantity 3, amount 30, discounted 27, no
    // order) gives '7#1:42:3:30:27::'.
    return QStringLiteral("(select IfNull((select FCSID from %1%3),'')||'#'||IfNull((select group_concat(x,';') "
                          "from (select FEntryID||':'||IfNull(FModelID,'')||':'||IfNull(FQTY,'')||':'||"
                          "IfNull(FAMOUNT,'')||':'||IfNull(FZHEKOUAMOUNT,'')||':'||IfNull(FQUOTEINTERID,'')||':'||"
                          "IfNull(FQUOTEENTRYID,'') as x from %2%3 order by FEntryID)),''))")
        .arg(kind.headTable, kind.lineTable, kind.idCondition(interId));
}

// The positions of the four reads in the batch and in the returned rows; ReadCount is their
// number, which GoodsBillAuditReadFrom checks.
enum Read { Head, Lines, Net, Orders, ReadCount };

} // namespace

QString BillAuditBatch::text() const { return JoinBatchLines(statements); }

QString ChangedDocumentText() { return QStringLiteral("本单已被其他用户修改，请重新打开本单后再操作！"); }
QString AuditedLockText() { return QStringLiteral("本单已在【已审核】状态，不能重复审核！"); }
QString UnauditedLockText() { return QStringLiteral("本单还在【未审核】状态，不能反审！"); }

QStringList GoodsBillAuditReadSQL(int kind, const QString &interId)
{
    const BillKindInfo *k = nullptr;
    const auto id = goodsDocument(kind, interId, &k);
    if (!id)
        return {};
    QStringList reads(ReadCount);
    // The fingerprint is read in the same statement as status and version, so all three describe
    // one state of the head row.
    reads[Head] = QStringLiteral("select FBillStatus,FAuditor,FCSID,FVersion,%1 as FFingerprint from %2%3")
                      .arg(fingerprintSQL(*k, *id), k->headTable, k->idCondition(*id));
    reads[Lines] = StockBillLinesSQL(*id);
    reads[Net] = StockBillNetAmountSQL(*id);
    reads[Orders] = OrderOutQtyGroupsSQL(*id);
    return reads;
}

std::optional<GoodsBillAuditRead> GoodsBillAuditReadFrom(int kind, const QList<DataSet> &rows)
{
    // Rows in any other count, or for a kind that moves no stock, give no value.
    if (rows.size() != ReadCount || !MovesStock(kind))
        return std::nullopt;
    GoodsBillAuditRead r;
    DataSet head = rows[Head];
    head.first();
    // No head row means the document is gone; its fields stay empty and the status guard refuses
    // later.
    r.stored = !head.eof();
    if (r.stored) {
        r.status = head.text(QStringLiteral("FBillStatus")).trimmed();
        r.auditor = head.text(QStringLiteral("FAuditor")).trimmed();
        r.version = head.text(QStringLiteral("FVersion")).trimmed();
        r.csId = head.text(QStringLiteral("FCSID")).trimmed();
        r.fingerprint = head.text(QStringLiteral("FFingerprint"));
    }
    r.lines = StockBillLinesOf(rows[Lines]);
    DataSet net = rows[Net];
    net.first();
    // No row or no column gives an empty net amount; otherwise it is the first column as text,
    // trimmed.
    r.netAmount = net.eof() || net.fieldCount() == 0 ? QString() : DataSet::valueToText(net.value(0)).trimmed();
    // Only the delivery note reads its order groups; for the other kinds the Orders rows are
    // ignored.
    if (kind == billkind::Delivery)
        r.orderGroups = OrderLineGroupsOf(rows[Orders]);
    return r;
}

std::optional<GoodsBillAuditRead> ReadGoodsBillAudit(int kind, const QString &interId)
{
    const QStringList sqls = GoodsBillAuditReadSQL(kind, interId);
    if (sqls.isEmpty())
        return std::nullopt;
    ReadBatch reads;
    for (const QString &sql : sqls)
        reads.add(sql);
    // All reads go into one ReadBatch, and a failed run gives no value.
    if (!reads.run())
        return std::nullopt;
    QList<DataSet> rows;
    // Rows are taken in the order the statements were added, which matches the Read indexes.
    for (int i = 0; i < sqls.size(); ++i)
        rows << reads.rows(i);
    return GoodsBillAuditReadFrom(kind, rows);
}

BillAuditBatch ComposeGoodsBillAuditBatch(const BillAuditInput &in, const GoodsBillAuditRead &read,
                                          const PointsParas &points)
{
    BillAuditBatch b;
    const BillKindInfo *kind = nullptr;
    if (!MovesStock(in.kind)) {
        b.refusal = QStringLiteral("不是商品单据：%1").arg(in.kind);
        return b;
    }
    // An id that contains a comma is refused before it is parsed.
    const auto id = in.interId.contains(QLatin1Char(',')) ? std::nullopt : goodsDocument(in.kind, in.interId, &kind);
    if (!id) {
        b.refusal = QStringLiteral("单据内码无效：") + in.interId;
        return b;
    }
    // A line whose product another client deleted would move no stock: the audit refuses, naming it.
    QList<GuardedLine> products;
    for (const StockBillLine &line : read.lines) {
        // Lines are checked in read order, so the first line whose product is missing is the one
        // named.
        const GuardedLine g{int(line.entryId.toInt()), line.modelId.toLongLong(), line.productLabel};
        // Only an audit refuses a missing product; a reversal goes on and gets no products guard
        // below.
        if (!in.reversal && !line.productExists) {
            b.refusal = b.userText = MissingProductText(g, QStringLiteral("本单不能审核！"));
            return b;
        }
        products << g;
    }

    QString guard, error;
    // An audit is blocked while the stored status is 已审核, a reversal while it is 未审核; the matching
    // lock text becomes the batch's hint.
    if (!BuildBillStatusGuardSQL(in.kind, *id, in.reversal ? QStringLiteral("未审核") : QStringLiteral("已审核"),
                                 in.reversal ? UnauditedLockText() : AuditedLockText(), guard, &error,
                                 in.reversal ? QStringLiteral("反审") : QStringLiteral("审核"))) {
        b.refusal = error;
        return b;
    }
    QString versionGuard;
    // An empty version skips the save-count guard.
    if (!in.version.isEmpty() && !BuildBillVersionGuardSQL(in.kind, *id, in.version, versionGuard, &error)) {
        b.refusal = error;
        return b;
    }
    StockBillEffectInputs effects;
    effects.billType = in.kind;
    effects.reversal = in.reversal;
    effects.interId = *id;
    // The stored merchant comes first because the fingerprint guard pins it; the window's id is
    // used only when the read found none.
    effects.csId = read.csId.isEmpty() ? in.csId : read.csId;   // the stored merchant, which the guard keeps
    effects.lines = read.lines;
    effects.netAmount = read.netAmount;
    effects.points = points;
    effects.userName = in.userName;
    QStringList effectStatements;
    // A failed composition without its own text gets a generic refusal.
    if (!ComposeStockBillEffects(effects, effectStatements, &error)) {
        b.refusal = error.isEmpty() ? QStringLiteral("审核语句无法生成") : error;
        return b;
    }
    QStringList orderLines;
    if (in.kind == billkind::Delivery) {
        // The sign 1 adds the delivered quantities on audit, and -1 takes them back on reversal.
        if (!ComposeOrderOutQty(read.orderGroups, in.reversal ? -1 : 1, orderLines, &error)) {
            b.refusal = error.isEmpty() ? QStringLiteral("订单数量语句无法生成") : error;
            return b;
        }
    }

    // The guards come first, ahead of every effect statement in the batch.
    b.statements << guard;
    if (!versionGuard.isEmpty())
        b.statements << versionGuard;
    // The server recomputes the fingerprint and compares it with the text read, so any change to
    // the merchant or the lines between the read and the run refuses the batch.
    b.statements << BuildGuardSQL(fingerprintSQL(*kind, *id) + QLatin1Char('=') + SqlQuote(read.fingerprint),
                                  ChangedDocumentText());
    if (!in.reversal)
        if (const QString g = BuildProductsExistGuardSQL(products, QStringLiteral("本单不能审核！")); !g.isEmpty())
            b.statements << g;
    b.statements << effectStatements;
    // A reversal stores an empty quoted auditor.
    b.statements << QStringLiteral("update %1 set FBillStatus=%2,FAuditor=%3%4")
                        .arg(kind->headTable,
                             SqlQuote(in.reversal ? QStringLiteral("未审核") : QStringLiteral("已审核")),
                             SqlQuote(in.reversal ? QString() : in.userName), kind->idCondition(*id));
    b.statements << orderLines;
    const QString log =
        BuildOperationLogSQL(in.logModule, in.reversal ? QStringLiteral("反审") : QStringLiteral("审核"), in.billNo);
    // An empty log statement is left out.
    if (!log.isEmpty())
        b.statements << log;
    return b;
}

BillAuditBatch BuildGoodsBillAuditBatch(const BillAuditInput &in)
{
    // A failed read refuses the audit, and nothing is composed.
    const std::optional<GoodsBillAuditRead> read = ReadGoodsBillAudit(in.kind, in.interId);
    if (!read) {
        BillAuditBatch b;
        b.refusal = QStringLiteral("读取单据失败");
        return b;
    }
    // The points settings are taken from the system parameters each time a batch is built.
    return ComposeGoodsBillAuditBatch(in, *read, PointsParas::fromSysParas());
}

std::optional<QString> BillFieldSQL(const BillKindInfo &kind, const QString &interId, const QString &field)
{
    const auto id = SqlId(interId);
    if (!id)
        return std::nullopt;
    return QStringLiteral("select %1 from %2%3").arg(field, kind.headTable, kind.idCondition(*id));
}

std::optional<QString> ReadBillField(const BillKindInfo &kind, const QString &interId, const QString &field)
{
    const std::optional<QString> sql = BillFieldSQL(kind, interId, field);
    QString v;
    // v starts empty, so a read that sets nothing returns an empty string.
    if (!sql || !DATASRV_GetValue(*sql, v))
        return std::nullopt;
    return v.trimmed();
}

} // namespace tavrin
