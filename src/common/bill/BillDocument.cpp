/*
 * Turns a bill window's header and lines into one save batch of SQL statements, and builds the
 * small reads a bill window uses: status, status with save count, load, merchant code and product
 * lookup. BuildBillSaveSQL first checks its input. It then emits, in order: for a stored document
 * the status and version guards and the deletion of its lines; a guard that every product still
 * exists; the header update or insert; one insert per line, with the delivery note's price history
 * and the purchase bill's purchase price, each followed by the log statement; the order reset;
 * and, for a new document, DrawnAnswerSQL. A refusal returns a fresh batch carrying only the text
 * and, when known, a one-based row and a field. BillLinesOf and BillFieldCaptions turn a grid
 * model into the lines and captions that BuildBillSaveSQL takes.
 */
#include "common/bill/BillDocument.h"

#include "common/BatchGuard.h"
#include "common/BillKinds.h"
#include "common/BillNo.h"
#include "common/Decimal.h"
#include "common/PriceHistory.h"
#include "common/SqlText.h"
#include "common/bill/BillLinePolicy.h"
#include "common/bill/BillLinesModel.h"
#include "common/bill/BillSaveRules.h"
#include "common/uniOperationLog.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

#include <QRegularExpression>
#include <QSet>

namespace tavrin {

namespace {

// Field names come from the grid settings; only plain column names go into a statement.
bool isColumnName(const QString &field)
{
    // An anchored pattern: a letter or underscore followed by letters, digits or underscores, so
    // 'FQTY' passes and 'FQTY,1' or 'a b' do not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(field).hasMatch();
}

// row is one-based for the user; -1 and an empty field mean the refusal names no cell.
BillSaveBatch refuse(const QString &text, int row = -1, const QString &field = QString())
{
    BillSaveBatch b;
    b.refusal = text;
    b.refusedRow = row;
    b.refusedField = field;
    return b;
}

QString captionOf(const BillSaveInput &in, const QString &field)
{
    // Captions are keyed upper-case (BillFieldCaptions); a field with no caption is named by
    // itself.
    const QString c = in.fieldCaptions.value(field.toUpper());
    return c.isEmpty() ? field : c;
}

// The customer order's head row: exactly these columns after id and number, in this order (it has
// no type, no order numbers and no print flag).
const char *const kOrderHeadColumns[] = {"FDate", "FCSID", "fzhidan", "fyewuyuan", "fcsaddress", "fcsphone",
                                         "fcsfax", "fcslinker", "FBillStatus", "FSMSNUMBER", "FTITLEZHEKOULV",
                                         "FTITLEZHEHOUAMOUNT", "fmemo"};

// Builds the order head in kOrderHeadColumns' order and spelling, matching the window's columns
// without regard to case. A column missing from values is left out, any other column is dropped,
// and when a column appears twice the first one wins.
QList<recordsql::ColumnValue> orderHeader(const QList<recordsql::ColumnValue> &values)
{
    QList<recordsql::ColumnValue> out;
    for (const char *c : kOrderHeadColumns) {
        const QString column = QString::fromLatin1(c);
        for (const recordsql::ColumnValue &v : values)
            if (v.column.compare(column, Qt::CaseInsensitive) == 0) {
                out << recordsql::ColumnValue{column, v.value};
                break;
            }
    }
    return out;
}

} // namespace

QString NotANumberText(int row, const QString &caption)
{
    return QStringLiteral("第 %1 行的【%2】不是有效的数字，请检查！").arg(row).arg(caption);
}

BillSaveBatch BuildBillSaveSQL(const BillSaveInput &in)
{
    const BillKindInfo *kind = FindBillKind(in.kind);
    const BillLinePolicy *policy = FindBillLinePolicy(in.kind);
    // A kind without a line table or a line policy has nothing to save.
    if (!kind || !policy || kind->lineTable.isEmpty())
        return refuse(QStringLiteral("此类单据没有明细，不能保存！"));
    // A stored document must carry a positive id; a new one has its id drawn in the batch.
    if (in.stored && !SqlPositiveId(in.interId))
        return refuse(QStringLiteral("单据内码无效，不能保存！"));
    // A new document's id is drawn as its header is inserted; later statements name that row.
    const QString id = in.stored ? in.interId.trimmed() : InsertedIdSQL(kind->headTable, kind->idField);
    // Every save field goes unquoted into the line insert's column list, so each must pass
    // isColumnName first.
    for (const QString &f : in.saveFields)
        if (!isColumnName(f))
            return refuse(QStringLiteral("表格设置中的字段名【%1】无效，不能保存！").arg(f));
    // The empty-lines check runs before the required-columns check; a refusal's zero-based line
    // becomes a one-based row.
    for (const BillRefusal &r : {CheckBillHasLines(in.lines), CheckRequiredColumns(in.lines, in.required)})
        if (r.refused())
            return refuse(r.text, r.line >= 0 ? r.line + 1 : -1, r.field);

    QStringList out;
    if (in.stored) {
        // A save that races an audit must not put the audited note back as unaudited: the batch
        // runs only while the stored note is still not audited.
        QString guard;
        if (!BuildBillStatusGuardSQL(in.kind, id, QStringLiteral("已审核"),
                                     QStringLiteral("本单在【已审核】状态，并被锁定！请先反审本单才能继续编辑并保存！"), guard,
                                     nullptr, QStringLiteral("保存")))
            return refuse(QStringLiteral("单据内码无效，不能保存！"));
        out << guard;
        // Another computer's save since this one read the document: refused, so that neither
        // computer's lines silently replace the other's.
        if (!in.version.trimmed().isEmpty()) {
            // Only a nonempty version adds the save-count guard.
            if (!BuildBillVersionGuardSQL(in.kind, id, in.version, guard))
                return refuse(QStringLiteral("单据版本无效，不能保存！"));
            out << guard;
        }
        // Every stored line is deleted, and all lines are inserted again below with entry ids
        // counted from 1.
        out << QStringLiteral("delete from ") + kind->lineTable + kind->idCondition(id);
    }
    // A product another client deleted meanwhile would be saved without it: the batch runs only
    // while every line's product exists.
    QList<GuardedLine> guarded;
    // Rows are numbered from 1 in line order, the same numbers the line inserts use as entry ids.
    for (int q = 0; q < in.lines.size(); ++q) {
        const BillLineValues &line = in.lines.at(q);
        // The label is the name and the specification joined by a space, trimmed so that an empty
        // specification leaves no trailing space.
        const QString label = (line.cell(QStringLiteral("FNAME")).trimmed() + QLatin1Char(' ')
                               + line.cell(QStringLiteral("FXHGG")).trimmed()).trimmed();
        guarded << GuardedLine{q + 1, line.modelId, label};
    }
    // An empty guard is left out of the batch.
    if (const QString guard = BuildProductsExistGuardSQL(guarded, QStringLiteral("本单没有保存！")); !guard.isEmpty())
        out << guard;

    QList<recordsql::ColumnValue> header;
    if (in.stored) {
        // Updated in place: the marks other actions set (the print/paid mark, an order's closing)
        // stay as they are stored now, whatever the window read when it opened the document.
        header << recordsql::ColumnValue{QStringLiteral("fbillno"), in.billNo.trimmed()};
        // FSHFLAG is never written by an update, and an order writes only its own head columns.
        for (const recordsql::ColumnValue &v : in.kind == billkind::Order ? orderHeader(in.header) : in.header)
            if (v.column.compare(QLatin1String("FSHFLAG"), Qt::CaseInsensitive) != 0)
                header << v;
        // FVersion goes in as a Delta of 1 instead of a fixed value, so the stored save count
        // rises with each update.
        header << recordsql::ColumnValue{QStringLiteral("FVersion"), QStringLiteral("1"), recordsql::ColumnValue::Delta};
        const std::optional<QString> update = recordsql::UpdateSql(kind->headTable, header, kind->idField, id);
        if (!update || update->isEmpty())
            return refuse(QStringLiteral("单据内码无效，不能保存！"));
        out << *update;
    } else {
        // The new id is drawn inside the batch and marked Drawn, like a drawn number below.
        header << recordsql::ColumnValue{kind->idField, NewIdInBatchSQL(kind->headTable, kind->idField),
                                         recordsql::ColumnValue::Drawn};
        // Only a kind with a type condition writes its kind number into ftype.
        if (!kind->typeCondition.isEmpty())
            header << recordsql::ColumnValue{QStringLiteral("ftype"), QString::number(kind->kind)};
        // When the number is drawn and DrawnBillNoSQL gives text, the batch draws the number;
        // otherwise the typed number is stored trimmed.
        const QString drawnNo = in.numberDrawn ? DrawnBillNoSQL(in.kind, {in.billNo, in.numberHead}) : QString();
        if (drawnNo.isEmpty())
            header << recordsql::ColumnValue{QStringLiteral("fbillno"), in.billNo.trimmed()};
        else
            header << recordsql::ColumnValue{QStringLiteral("fbillno"), drawnNo, recordsql::ColumnValue::Drawn};
        header << (in.kind == billkind::Order ? orderHeader(in.header) : in.header);
        out << recordsql::InsertSql(kind->headTable, header);
    }

    // fieldList and each line's values follow the same saveFields order, so every value lands in
    // its column.
    const QString fieldList = in.saveFields.join(QLatin1Char(','));
    std::optional<QString> log;
    int q = 0;
    for (const BillLineValues &line : in.lines) {
        ++q;
        // A line without a product refuses the whole save and names its one-based row.
        if (line.modelId < 1)
            return refuse(QStringLiteral("第 %1 行没有商品，不能保存！").arg(q), q);
        QStringList values;
        for (const QString &field : in.saveFields) {
            // A numeric field has its thousands separators removed, an empty cell takes the
            // policy's default, and text that does not parse refuses the row. Example: '1,234.5'
            // becomes '1234.5' before it is parsed and goes in unquoted.
            if (const NumericSaveField *n = policy->numericSaveField(field)) {
                // A numeric field may read its value from another column, named by source.
                const QString source = n->source.isEmpty() ? field : n->source;
                QString text = line.cell(source);
                text.remove(QLatin1Char(','));
                if (text.trimmed().isEmpty())
                    text = n->defaultText;
                const std::optional<Decimal> v = Decimal::parse(text, EmptyText::IsError);
                if (!v)
                    return refuse(NotANumberText(q, captionOf(in, source)), q, source);
                values << v->toString();
            } else {
                // Every other field goes in as quoted text.
                values << SqlQuote(line.cell(field));
            }
        }
        QString insert = QStringLiteral(" insert into ") + kind->lineTable +
                         QStringLiteral("(FInterID,FEntryID,FModelID");
        if (!fieldList.isEmpty())
            insert += QLatin1Char(',') + fieldList;
        // id is either the stored id or the expression for the inserted header's id.
        insert += QStringLiteral(" )Values(") + id + QStringLiteral(", ") + QString::number(q) + QStringLiteral(", ") +
                  QString::number(line.modelId);
        if (!values.isEmpty())
            insert += QStringLiteral(", ") + values.join(QLatin1Char(','));
        insert += QLatin1Char(')');
        out << insert;

        if (in.kind == billkind::Delivery) {
            // The delivery note's price and cost must parse even when price history is off; either
            // one failing refuses the save.
            const std::optional<Decimal> price = Decimal::parse(line.cell(QStringLiteral("FPRICE")));
            if (!price)
                return refuse(NotANumberText(q, captionOf(in, QStringLiteral("FPRICE"))), q, QStringLiteral("FPRICE"));
            const std::optional<Decimal> cost = Decimal::parse(line.cell(QStringLiteral("FCBPRICE")));
            if (!cost)
                return refuse(NotANumberText(q, captionOf(in, QStringLiteral("FCBPRICE"))), q,
                              QStringLiteral("FCBPRICE"));
            // With price history on, a nonzero price is recorded under modes 1 and 2, and a
            // nonzero cost becomes the product's FCBPrice.
            if (in.priceHistory) {
                if (!price->isZero()) {
                    for (int mode : {1, 2}) {
                        QString sql;
                        if (!BuildPriceHistorySQL(in.customerId, QString::number(line.modelId), price->toString(),
                                                  in.date, mode, sql))
                            return refuse(NotANumberText(q, captionOf(in, QStringLiteral("FPRICE"))), q,
                                          QStringLiteral("FPRICE"));
                        // An empty history statement adds nothing.
                        if (!sql.isEmpty())
                            out << sql;
                    }
                }
                if (!cost->isZero())
                    out << QStringLiteral(" Update cqproduct set FCBPrice=") + SqlQuote(cost->toString()) +
                               QStringLiteral(" where FModelID=") + QString::number(line.modelId);
            }
        }

        if (in.kind == billkind::Purchase && in.priceHistory) {
            // The purchase bill keeps the product's purchase price at the last price paid.
            QString text = line.cell(QStringLiteral("FPRICE"));
            text.remove(QLatin1Char(','));
            // An empty purchase price counts as zero and changes nothing; unlike a numeric save
            // field, it takes no default.
            const std::optional<Decimal> price =
                text.trimmed().isEmpty() ? std::optional<Decimal>(Decimal()) : Decimal::parse(text, EmptyText::IsError);
            if (!price)
                return refuse(NotANumberText(q, captionOf(in, QStringLiteral("FPRICE"))), q, QStringLiteral("FPRICE"));
            if (!price->isZero())
                out << QStringLiteral(" update cqproduct set FInPrice=") + SqlQuote(price->toString()) +
                           QStringLiteral(" where FModelID=") + QString::number(line.modelId);
        }

        if (in.kind == billkind::Order)
            continue;   // an order's save writes no log row
        if (!log)   // the same row for every line: made once
            log = in.stored ? BuildOperationLogSQL(in.logModule, QStringLiteral("保存"), in.billNo.trimmed())
                            : BuildOperationLogSQLOf(in.logModule, QStringLiteral("保存"),
                                                     InsertedBillNoSQL(kind->headTable, kind->idField));
        // The log statement, built once, follows every line insert; an empty one is left out.
        if (!log->isEmpty())
            out << *log;
    }
    // The discount is compared with the lines only when the header carries FTITLEZHEHOUAMOUNT, and
    // a mismatch refuses the save.
    if (policy->headerDiscount) {
        for (const recordsql::ColumnValue &v : in.header)
            if (v.column.compare(QLatin1String("FTITLEZHEHOUAMOUNT"), Qt::CaseInsensitive) == 0)
                if (const BillRefusal r = CheckDiscountConsistency(in.lines, v.value); r.refused())
                    return refuse(r.text);
    }
    // Every save of an order starts its lines afresh: nothing delivered, all open.
    if (in.kind == billkind::Order)
        out << QStringLiteral(" update cqOrderBillEntry set FOUTQTY=0,FNOOUTQTY=FQTY where FInterID=") + id;
    // Only a new document's batch ends with DrawnAnswerSQL, after every statement that names the
    // inserted row.
    if (!in.stored)
        out << DrawnAnswerSQL(kind->headTable, kind->idField);

    BillSaveBatch b;
    b.statements = out;
    return b;
}

QList<BillLineValues> BillLinesOf(const BillLinesModel &model)
{
    QList<BillLineValues> out;
    // The columns' names, upper-cased once for all lines; a name two columns share takes the first.
    QList<std::pair<int, QString>> named;
    QSet<QString> seen;
    // Column 0 is skipped. Names are compared upper-cased, and a later column with the same name
    // is ignored.
    for (int c = 1; c < model.columnCount(); ++c) {
        const QString f = model.field(c).toUpper();
        if (!seen.contains(f)) {
            seen.insert(f);
            named.append({c, f});
        }
    }
    for (int r = 0; r < model.rowCount(); ++r) {
        // Rows whose product id is below 1 are not lines, so they are never saved.
        if (model.productId(r) < 1)
            continue;
        BillLineValues line;
        line.modelId = model.productId(r);
        line.cells.reserve(named.size());
        for (const auto &[c, f] : named)
            line.cells.insert(f, model.text(r, c));
        out << line;
    }
    return out;
}

QHash<QString, QString> BillFieldCaptions(const BillLinesModel &model)
{
    QHash<QString, QString> out;
    // The upper-cased keys match captionOf's lookup; a later setting with the same name replaces
    // an earlier one.
    for (const TCols &c : model.settings())
        out.insert(c.ffieldname.toUpper(), c.fshowname);
    return out;
}

std::optional<QString> BillStatusSQL(const BillKindInfo &kind, const QString &interId)
{
    // Positive ids only, trimmed before they go into the statement.
    if (!SqlPositiveId(interId))
        return std::nullopt;
    return QStringLiteral("select FBillStatus from ") + kind.headTable + kind.idCondition(interId.trimmed());
}

std::optional<QString> ReadBillStatus(const BillKindInfo &kind, const QString &interId)
{
    const std::optional<QString> sql = BillStatusSQL(kind, interId);
    if (!sql)
        return std::nullopt;
    QString v;
    // A failed read gives no value; a successful one gives the status trimmed.
    if (!DATASRV_GetValue(*sql, v))
        return std::nullopt;
    return v.trimmed();
}

std::optional<QString> StoredBillStatusSQL(const BillKindInfo &kind, const QString &interId)
{
    if (!SqlPositiveId(interId))
        return std::nullopt;
    return QStringLiteral("select FBillStatus,FVersion from ") + kind.headTable + kind.idCondition(interId.trimmed());
}

std::optional<StoredBillStatus> ReadStoredBillStatus(const BillKindInfo &kind, const QString &interId)
{
    const std::optional<QString> sql = StoredBillStatusSQL(kind, interId);
    DataSet rows;
    if (!sql || !DATASRV_OpenDataSet(*sql, rows))
        return std::nullopt;
    StoredBillStatus s;
    rows.first();
    // No row: stored stays false, and the status and version stay empty.
    s.stored = !rows.eof();
    if (s.stored) {
        s.status = rows.text(QStringLiteral("FBillStatus")).trimmed();
        s.version = rows.text(QStringLiteral("FVersion")).trimmed();
    }
    return s;
}

std::optional<QString> BillLoadSQL(const BillKindInfo &kind, const QString &interId)
{
    if (!SqlPositiveId(interId))
        return std::nullopt;
    // Rows come from the kind's view, ordered by entry id so that lines load in their saved order.
    return QStringLiteral("select * from ") + kind.view + kind.idCondition(interId.trimmed()) +
           QStringLiteral(" order by fentryid asc");
}

ValueLookup MerchantCodeByName(const QString &name)
{
    // Returns the statement and its condition separately, with the name quoted in both.
    const QString q = SqlQuote(name);
    return {QStringLiteral("select FCSBianma from picuslink where FCSName=") + q, QStringLiteral("FCSName=") + q};
}

std::optional<ValueLookup> MerchantCodeById(const QString &id)
{
    // Only a positive id gives a lookup.
    if (!SqlPositiveId(id))
        return std::nullopt;
    const QString i = id.trimmed();
    return ValueLookup{QStringLiteral("select FCSBianma from picuslink where FItemID=") + i,
                       QStringLiteral("FItemID=") + i};
}

QString ProductByNameSpecSQL(const QString &name, const QString &spec)
{
    // Matches the name and specification joined by '-', with a missing part counting as empty; the
    // arguments are joined the same way, so name 'A' with spec 'B' is compared against 'A-B'.
    return QStringLiteral(" select FModelID from cqproduct  where (IfNull(FCPNAME,\"\")||\"-\"||IfNull(FCPXHGG,\"\"))=") +
           SqlQuote(name + QLatin1Char('-') + spec);
}

} // namespace tavrin
