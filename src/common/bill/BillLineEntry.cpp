/*
 * Handles what the user does to the lines of a document window: a typed cell is checked and spread
 * to its related cells, a typed code or name/spec is matched to a product, a chosen product
 * becomes a line, and the quantity and amount totals and the header discount are refreshed. A
 * product match is split into a plan (PlanCellLookUp, or the planProductLookUp helper behind the
 * Plan*LookUp functions, which only queue reads) and a take (TakeCellLookUp, TakeBarcodeAnswer)
 * that runs any reads not yet run and writes the answer into the model. The reads can therefore
 * run off the window thread between the two calls. Whether gProductCache is in use decides, at
 * each step, whether a product's id and info come from the cache or from the server. The combo
 * lists of the name, spec and unit columns come from the same cache-or-server choice.
 */
#include "common/bill/BillLineEntry.h"
#include "common/Messages.h"
#include "common/PriceHistory.h"
#include "common/ReadBatch.h"
#include "common/SqlText.h"
#include "common/bill/BillLinePolicy.h"
#include "common/bill/BillLineSql.h"
#include "common/bill/BillLinesModel.h"
#include "common/uniGridSetting.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QSet>

namespace tavrin {

namespace {

const QString kFModelID = QStringLiteral("FModelID");

// A blank customer becomes "0", which is the customer id passed to GetSalePrice and SqlId.
QString customerOrZero(const QString &id)
{
    const QString t = id.trimmed();
    return t.isEmpty() ? QStringLiteral("0") : t;
}

// The product id of a look-up's answer: a whole number, else 0.
qint64 idOf(const QString &answer)
{
    // An empty or non-numeric answer gives 0, which the callers treat as no product.
    const auto n = ParseInteger(answer, EmptyText::IsError);
    return n ? *n : 0;
}

// Without a statement and without the cache nothing is found.
std::optional<int> countProducts(const QString &sql, const QString &filter)
{
    // Answers 0 rather than no value, so the caller treats this as nothing found and not as a
    // failed read.
    if (sql.isEmpty() && !UseCache(gProductCache))
        return 0;
    return TryCountProducts(sql, filter);
}

std::optional<QString> productValue(const QString &sql, const QString &filter)
{
    // An empty string here makes idOf return 0.
    if (sql.isEmpty() && !UseCache(gProductCache))
        return QString();
    return TryGetProductValue(sql, filter, kFModelID);
}

// The product and its price for a fill; no value when a read failed.
std::optional<ProductAnswer> answerFor(qint64 id, const LineEntryContext &ctx)
{
    ProductAnswer a;
    a.id = id;
    // An id of 0 or below is no failure: the answer keeps that id with empty info and no price.
    if (id <= 0)
        return a;
    if (TryGetProductInfo(QString::number(id), a.info) == LookupResult::Failed)
        return std::nullopt;
    if (ctx.params.autoPrice)
        a.price = ProposedPrice(*ctx.policy, id, a.info, ctx.customerId);
    return a;
}

EntryOutcome readFailure()
{
    EntryOutcome o;
    // The totals are still refreshed because the typed text has already been written to the row.
    o.message = msg::kReadFailed;
    o.refreshTotals = true;
    return o;
}

// The caption of a field's column, the field name when the grid lacks it.
QString captionOf(const BillLinesModel &model, const QString &field)
{
    const auto tc = model.cols(model.column(field));
    // Falls back to the field name when the grid has no column for the field.
    return tc ? tc->fshowname : field;
}

void applyChange(BillLinesModel &model, int row, int column, const QString &typed, const LineChange &change)
{
    // The typed text goes in first, and then the change's cells are applied on top of it.
    model.setText(row, column, typed);
    model.apply(row, change, column);
}

} // namespace

EntryOutcome ValidateLineCell(BillLinesModel &model, int row, int column, const QString &typed,
                              const LineEntryContext &ctx)
{
    EntryOutcome o;
    // Out-of-range cells, column 0 and a missing policy leave the model untouched and return the
    // default outcome.
    if (row < 0 || row >= model.rowCount() || column < 1 || column >= model.columnCount() || !ctx.policy)
        return o;
    // Code and name/spec cells are looked up here and now; the other columns fall through to the
    // arithmetic below.
    if (std::optional<CellLookUp> l = PlanCellLookUp(model, row, column, typed, ctx)) {
        l->lookUp.reads.run();
        return TakeCellLookUp(model, row, column, typed, *l, ctx);
    }
    int factor = 0;
    // RoleOfField fills factor only for factor columns; FactorEdited needs it to know which factor
    // was edited.
    const LineRole role = RoleOfField(model.field(column), &factor);
    LineChange change;
    const LineCells cells = model.lineCells(row);
    switch (role) {
    case LineRole::Quantity: change = QuantityEdited(cells, typed, ctx.params); break;
    case LineRole::Price: change = PriceEdited(cells, typed, ctx.params); break;
    case LineRole::Amount: change = AmountEdited(cells, typed, ctx.params); break;
    case LineRole::Factor: change = FactorEdited(cells, factor, typed, ctx.params); break;
    default: break;
    }
    // A refused edit writes nothing to the model and answers, for example, "【单价】输入错误！" with the
    // column caption of the refused field.
    if (!change.refusedField.isEmpty()) {
        o.accepted = false;
        o.message = QStringLiteral("【") + captionOf(model, change.refusedField) + QStringLiteral("】输入错误！");
        return o;
    }
    applyChange(model, row, column, typed, change);
    o.refreshTotals = true;
    return o;
}

std::optional<CellLookUp> PlanCellLookUp(const BillLinesModel &model, int row, int column, const QString &typed,
                                         const LineEntryContext &ctx)
{
    if (row < 0 || row >= model.rowCount() || column < 1 || column >= model.columnCount() || !ctx.policy)
        return std::nullopt;
    const LineRole role = RoleOfField(model.field(column));
    if (role != LineRole::Code && role != LineRole::NameOrSpec)
        return std::nullopt;
    CellLookUp l;
    l.code = role == LineRole::Code;
    const QString text = typed.trimmed();
    // An empty cell gets a plan without reads; TakeCellLookUp still decides what an emptied cell
    // does.
    if (text.isEmpty())
        return l;   // nothing to look up
    QString sql, filter;
    if (l.code) {
        sql = billsql::CodeSQL(text);
        filter = billsql::CodeFilter(text);
    } else {
        const bool isName = model.field(column).compare(QLatin1String("FNAME"), Qt::CaseInsensitive) == 0;
        // For the edited column the typed text is used as it stands; the other half of the pair
        // comes from the row, trimmed.
        const QString name = isName ? typed : model.cell(row, QStringLiteral("FNAME")).trimmed();
        const QString spec = isName ? model.cell(row, QStringLiteral("FXHGG")).trimmed() : typed;
        sql = billsql::NameSpecSQL(name, spec);
        filter = billsql::NameSpecFilter(name, spec);
    }
    // With the cache the id is found now, and only the product's price reads are queued.
    if (UseCache(gProductCache)) {
        // The id from the cache here; only the price, when one is proposed, goes to the server.
        if (l.code) {
            const auto count = countProducts(sql, filter);
            if (!count) {
                l.failed = true;
                return l;
            }
            // Zero or several products with this code give a plan without reads, so the row keeps
            // its typed code.
            if (*count != 1)
                return l;
        }
        const auto value = productValue(sql, filter);
        if (!value) {
            l.failed = true;
            return l;
        }
        // A non-numeric cache value gives id 0, and PlanProductLookUp then queues nothing.
        l.id = idOf(*value);
        l.lookUp = PlanProductLookUp(ctx, l.id);
        return l;
    }
    // A code names its product only when no other has it.
    if (l.code)
        sql += QStringLiteral(" and (select count(*) from cqproduct where ") + filter + QStringLiteral(")=1");
    l.lookUp = PlanIdLookUp(ctx, sql);
    return l;
}

EntryOutcome TakeCellLookUp(BillLinesModel &model, int row, int column, const QString &typed, CellLookUp &l,
                            const LineEntryContext &ctx)
{
    EntryOutcome o;
    if (row < 0 || row >= model.rowCount())
        return o;
    // The typed text is stored even when the read failed or found nothing.
    model.setText(row, column, typed);
    const bool typedEmpty = typed.trimmed().isEmpty();
    // Clearing a code cell changes nothing else, so the totals are not refreshed either.
    if (l.code && typedEmpty)
        return o;   // nothing at all, not even the totals
    if (l.failed)
        return readFailure();
    // Runs the queued reads unless they already ran elsewhere.
    BarcodeAnswer found = TakeBarcodeAnswer(l.lookUp);
    if (found.result == LookupResult::Failed)
        return readFailure();
    o.refreshTotals = true;
    if (l.code) {
        if (found.result != LookupResult::Found)
            return o;   // no product or several: the row stays as typed
        model.apply(row, CodeMatched(model.lineCells(row), found.answer, ctx.params), column);
        // After a match the cursor moves to the column GetMaterialToColumn names.
        o.moveToColumn = GetMaterialToColumn(&model);
        return o;
    }
    if (found.result != LookupResult::Found)
        found.answer = ProductAnswer{};
    model.apply(row, NameSpecLookedUp(model.lineCells(row), typedEmpty, found.answer, ctx.params), column);
    return o;
}

EntryOutcome AddProductLine(BillLinesModel &model, qint64 modelId, const LineEntryContext &ctx)
{
    EntryOutcome o;
    if (!ctx.policy)
        return o;
    const auto answer = answerFor(modelId, ctx);
    // A failed read adds no line and only reports the failure.
    if (!answer) {
        o.message = msg::kReadFailed;
        return o;
    }
    ProductAnswer a = *answer;
    a.id = modelId;   // the row takes the id it was given, found or not
    return AddAnsweredProductLine(model, a, ctx);
}

EntryOutcome AddAnsweredProductLine(BillLinesModel &model, const ProductAnswer &a, const LineEntryContext &ctx)
{
    EntryOutcome o;
    if (!ctx.policy)
        return o;
    // The product goes into the row after lastNamedRow. For example, with 5 rows and lastNamedRow
    // 4, row 5 is past the end, so a row is appended.
    int row = model.lastNamedRow() + 1;
    if (row >= model.rowCount())
        row = model.appendRow();
    model.apply(row, ProductAdded(model.lineCells(row), a, ctx.params));
    // Renumbering comes after the new line is filled, so that the new line is numbered too.
    model.renumber();
    o.row = row;
    o.moveToColumn = GetMaterialToColumn(&model);
    o.refreshTotals = true;
    return o;
}

QString ProposedPrice(const BillLinePolicy &policy, qint64 modelId, const TProductInfo &info,
                      const QString &customerId)
{
    if (modelId <= 0)
        return QString();
    // Purchase-priced kinds take the product's stored in-price. Other kinds ask GetSalePrice for
    // this customer, and a failed call gives an empty price.
    if (policy.price == BillLinePolicy::Price::Purchase)
        return info.InPrice;
    QString price;
    if (!GetSalePrice(QString::number(modelId), customerOrZero(customerId), price))
        return QString();
    return price;
}

namespace {

// The look-up of the product idSql selects (its first row), with its proposed price.
BarcodeLookUp planProductLookUp(const LineEntryContext &ctx, const QString &idSql)
{
    BarcodeLookUp l;
    if (!ctx.policy || idSql.isEmpty())
        return l;
    // The product, its price and the retail price the price falls back to, each found through the
    // barcode itself, so that one call answers them all.
    const QString id = QLatin1Char('(') + idSql + QStringLiteral(" limit 1)");
    // With the cache no product row is read; TakeBarcodeAnswer fills the info from the cache
    // instead.
    l.cached = UseCache(gProductCache);
    l.autoPrice = ctx.params.autoPrice;
    l.sale = ctx.params.autoPrice && ctx.policy->price != BillLinePolicy::Price::Purchase;
    QString priceSql;
    if (l.sale) {
        // As GetSalePrice: only the customer's own last price needs the customer.
        const QString source = gSysParas.FHPriceSource();
        // Only the customer's-last-price source needs a customer, and that source is dropped (so
        // no price is proposed) when SqlId rejects the customer id.
        const bool byCustomer = source == QStringLiteral("最近该客户售价");
        const std::optional<QString> customer = SqlId(customerOrZero(ctx.customerId));
        if (!byCustomer || customer)
            priceSql = SalePriceSQL(source, id, byCustomer ? *customer : QStringLiteral("0"));
    }
    l.priced = !priceSql.isEmpty();
    // Each read's index is kept so that TakeBarcodeAnswer can find its result. The retail read is
    // queued only when there is a price statement for it to back up.
    l.idRead = l.reads.add(idSql + QStringLiteral(" limit 1"));
    l.productRead = l.cached ? -1 : l.reads.add(QStringLiteral("select * from cqproduct where FModelID=") + id);
    l.priceRead = l.reads.add(priceSql);
    l.retailRead = priceSql.isEmpty() ? -1 : l.reads.add(RetailPriceSQL(id));
    return l;
}

} // namespace

BarcodeLookUp PlanBarcodeLookUp(const LineEntryContext &ctx, const QString &barcode)
{
    return ctx.policy ? planProductLookUp(ctx, billsql::BarcodeSQL(ctx.policy->barcodeColumn, barcode)) : BarcodeLookUp{};
}

BarcodeLookUp PlanIdLookUp(const LineEntryContext &ctx, const QString &idSql)
{
    return planProductLookUp(ctx, idSql);
}

BarcodeLookUp PlanProductLookUp(const LineEntryContext &ctx, qint64 modelId)
{
    return modelId > 0 ? planProductLookUp(ctx, QStringLiteral("select ") + QString::number(modelId)) : BarcodeLookUp{};
}

BarcodeAnswer TakeBarcodeAnswer(BarcodeLookUp &l)
{
    BarcodeAnswer out;
    if (l.reads.isEmpty())
        return out;
    // run reports false when the reads failed, whether they ran earlier off the window thread or
    // now.
    if (!l.reads.run()) {   // ran already (off the window thread), or now
        out.result = LookupResult::Failed;
        return out;
    }
    const auto modelId = ParseInteger(l.reads.value(l.idRead), EmptyText::IsError);
    // A missing or non-positive id returns without Found, which callers treat as no product.
    if (!modelId || *modelId <= 0)
        return out;
    ProductAnswer &a = out.answer;
    a.id = *modelId;
    if (l.cached) {
        if (TryGetProductInfo(QString::number(a.id), a.info) == LookupResult::Failed) {
            out.result = LookupResult::Failed;
            return out;
        }
    } else if (DataSet &product = l.reads.rows(l.productRead); !product.isEmpty()) {
        product.first();
        ProductInfoOf(product, a.info);
    }
    if (l.autoPrice)
        a.price = l.sale ? (l.priced ? ChooseSalePrice(l.reads.value(l.priceRead), l.reads.value(l.retailRead)) : QString())
                         : a.info.InPrice;
    out.result = LookupResult::Found;
    return out;
}

BarcodeAnswer LookUpBarcode(const LineEntryContext &ctx, const QString &barcode)
{
    BarcodeLookUp l = PlanBarcodeLookUp(ctx, barcode);
    return TakeBarcodeAnswer(l);
}

// ---- Totals and header discount ----------------------------------------------------------------

namespace {

QString sumOf(const BillLinesModel &model, const char *field, int kind)
{
    const int c = model.column(QString::fromLatin1(field));
    // A grid without the column sums an empty list. The kinds 1 and 3 match those in
    // EmptyLineTotals.
    return SumColumnTexts(c > 0 ? model.columnTexts(c) : QStringList(), kind);
}

} // namespace

BillTotalsText EmptyLineTotals()
{
    BillTotalsText t;
    t.qty = SumColumnTexts({}, 1);
    t.amount = SumColumnTexts({}, 3);
    // With no lines there is no discount, so the discounted total starts equal to the amount.
    t.discounted = t.amount;
    return t;
}

void SumLineTotals(const BillLinesModel &model, BillTotalsText &totals)
{
    totals.qty = sumOf(model, "FQTY", 1);
    totals.amount = sumOf(model, "FAMOUNT", 3);
}

void RefreshLineTotals(BillLinesModel &model, BillTotalsText &totals, const LineEntryContext &ctx)
{
    SumLineTotals(model, totals);
    // Kinds without a header discount stop after the plain sums.
    if (!ctx.policy || !ctx.policy->headerDiscount)
        return;
    // When the discounted total cannot be computed, the previous value is kept.
    if (const auto d = CalcDiscountedTotal(totals.amount, totals.rate, ctx.params.jinePattern))
        totals.discounted = *d;
    ApplyHeaderDiscount(model, totals, 2, ctx.params);
}

void ApplyHeaderDiscount(BillLinesModel &model, BillTotalsText &totals, int mode, const LineParams &p)
{
    const int amount = model.column(QStringLiteral("FAMOUNT"));
    const int rate = model.column(QStringLiteral("FZHEKOULV"));
    const int discount = model.column(QStringLiteral("FZHEKOUAMOUNT"));
    // A column the grid lacks reads as empty text for every row.
    const auto textAt = [&model](int row, int c) { return c > 0 ? model.text(row, c) : QString(); };
    QList<DiscountRow> rows;
    rows.reserve(model.rowCount());
    for (int r = 0; r < model.rowCount(); ++r)
        rows.append(DiscountRow{model.productId(r), textAt(r, amount), textAt(r, rate), textAt(r, discount)});
    const HeaderDiscount out = ApplyHeaderDiscount(totals.amount, totals.discounted, totals.rate, mode, rows, p);
    totals.rate = out.rate;
    totals.discounted = out.discounted;
    for (int r = 0; r < out.rows.size(); ++r) {
        // The rate is written back only for rows with a product, while the discount amount is
        // written for every row.
        if (rate > 0 && out.rows[r].productId > 0)
            model.setText(r, rate, out.rows[r].rate);
        if (discount > 0)
            model.setText(r, discount, out.rows[r].discount);
    }
}

// ---- Combo editors -----------------------------------------------------------------------------

namespace {

// Trimmed texts of a field, each once, in row order.
void addDistinct(QStringList &out, QSet<QString> &seen, const QString &text)
{
    const QString t = text.trimmed();
    // Deduplication is by the trimmed text, so a blank text is kept at most once.
    if (seen.contains(t))
        return;
    seen.insert(t);
    out << t;
}

QStringList cacheColumn(const DataSet &ds, const QString &field)
{
    QStringList out;
    QSet<QString> seen;
    const int col = ds.fieldIndex(field);
    // A cache without this field gives an empty list.
    if (col < 0)
        return out;
    for (int rec = 0; rec < ds.recordCount(); ++rec)
        addDistinct(out, seen, DataSet::valueToText(ds.rawValue(ds.rawIndex(rec), col)));
    return out;
}

QStringList serverColumn(const QString &sql, const QString &field = QString())
{
    QStringList out;
    DataSet ds;
    if (sql.isEmpty() || !DATASRV_OpenDataSet(sql, ds))
        return out;
    // Without a field name the first column is used. Unlike the cache lists, server lists are
    // neither trimmed nor deduplicated.
    const int col = field.isEmpty() ? 0 : ds.fieldIndex(field);
    if (col < 0 || col >= ds.fieldCount())
        return out;
    for (int rec = 0; rec < ds.recordCount(); ++rec)
        out << DataSet::valueToText(ds.rawValue(ds.rawIndex(rec), col));
    return out;
}

} // namespace

QStringList LineComboItems(const BillLinesModel &model, int row, int column)
{
    const QString field = model.field(column).toUpper();
    if (field == QLatin1String("FNAME")) {
        if (UseCache(gProductCache)) {
            DataSet all = *gProductCache;
            // The filter is cleared on the local DataSet, so the list covers every product
            // whatever filter the cache held.
            all.clearFilter();
            return cacheColumn(all, QStringLiteral("FCPNAME"));
        }
        return serverColumn(billsql::NameListSQL());
    }
    if (field == QLatin1String("FXHGG")) {
        const QString name = model.cell(row, QStringLiteral("FNAME")).trimmed();
        if (UseCache(gProductCache)) {
            DataSet all = *gProductCache;
            all.clearFilter();
            // Without a name on the row, every spec is offered; otherwise only the specs of
            // products with that name.
            if (name.isEmpty())
                return cacheColumn(all, QStringLiteral("FCPXHGG"));
            const auto filtered = FilteredCopy(all, QStringLiteral("FCPName=") + SqlQuote(name));
            // When the filter cannot be applied, the list is empty.
            return filtered ? cacheColumn(*filtered, QStringLiteral("FCPXHGG")) : QStringList();
        }
        return serverColumn(billsql::SpecListSQL(name));
    }
    if (field == QLatin1String("FUNIT"))
        return serverColumn(billsql::UnitListSQL(), QStringLiteral("fname"));
    return QStringList();
}

std::optional<QString> LineComboRead(const BillLinesModel &model, int row, int column)
{
    const QString field = model.field(column).toUpper();
    // Gives the statement that LineComboItems would run, so it can be read off the window thread.
    // There is no statement when the cache supplies the list or the column has no list.
    if (field == QLatin1String("FNAME"))
        return UseCache(gProductCache) ? std::nullopt : std::optional<QString>(billsql::NameListSQL());
    if (field == QLatin1String("FXHGG")) {
        if (UseCache(gProductCache))
            return std::nullopt;
        return billsql::SpecListSQL(model.cell(row, QStringLiteral("FNAME")).trimmed());
    }
    if (field == QLatin1String("FUNIT"))
        return billsql::UnitListSQL();
    return std::nullopt;
}

} // namespace tavrin
