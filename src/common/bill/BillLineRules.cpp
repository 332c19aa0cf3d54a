/*
 * Pure rules for a line's cells: each step reads a row's current cells and the parameters and
 * returns a LineChange, a list of cell writes, without touching any model. The Work helper reads
 * through its pending writes, so a later part of a step sees an earlier write. The first text that
 * fails to parse is kept as refusedField, and result() then drops every write. Alongside these are
 * the mapping from field name to column role, the derived-quantity formulas, and the header
 * discount spread over the rows.
 */
#include "common/bill/BillLineRules.h"
#include "common/Decimal.h"
#include "common/SqlText.h"
#include "common/bill/BillLinePolicy.h"
#include "server/uniType.h"

namespace tavrin {

namespace {

// Digits kept by a division before the result goes through a display pattern.
constexpr int kDivisionDecimals = 18;

const QString kFQTY = QStringLiteral("FQTY");
const QString kFPRICE = QStringLiteral("FPRICE");
const QString kFAMOUNT = QStringLiteral("FAMOUNT");

Decimal hundred() { return Decimal::fromInt(100); }
Decimal percent() { return *Decimal::parse(QStringLiteral("0.01")); }

// A row being changed: reads see the writes made so far; a conversion that fails records the
// field and the step is refused.
class Work {
public:
    // Work keeps references, so the row and the parameters must outlive it.
    Work(const LineCells &row, const LineParams &params) : m_row(row), p(params) {}

    QString text(const QString &field) const
    {
        // A pending write wins over the row's original text.
        const auto written = change.value(field);
        return written ? *written : m_row.value(field);
    }
    void set(const QString &field, const QString &text) { change.set(field, text); }

    // The number of a cell (empty = 0); no value, and the step refused, when it is no number.
    std::optional<Decimal> number(const QString &field) { return parse(text(field), field); }
    std::optional<Decimal> parse(const QString &text, const QString &field)
    {
        // An empty text counts as 0. Only the first failing field is kept, so a later failure
        // cannot replace the field the refusal names.
        auto v = Decimal::parse(text, EmptyText::IsZero);
        if (!v && change.refusedField.isEmpty())
            change.refusedField = field;
        return v;
    }

    // FAMOUNT := qty x price written with the amount pattern.
    bool setAmount(const std::optional<Decimal> &qty, const std::optional<Decimal> &price)
    {
        // When either number is missing FAMOUNT is left as it was; for example qty 2 and price 3.5
        // write 7 through the amount pattern.
        if (!qty || !price)
            return false;
        set(kFAMOUNT, (*qty * *price).format(p.jinePattern));
        return true;
    }

    // The result, or a bare refusal.
    LineChange result() const
    {
        if (change.refusedField.isEmpty())
            return change;
        // A refusal carries no cell writes, no edited text and no totals refresh.
        LineChange refused;
        refused.refusedField = change.refusedField;
        refused.refreshTotals = false;
        return refused;
    }

private:
    const LineCells &m_row;

public:
    const LineParams &p;
    LineChange change;
};

// A proposed price written with the price pattern; none or no number gives 0.
QString priceText(const QString &price, const LineParams &p)
{
    // An empty or unreadable price such as "abc" becomes 0 in the price pattern.
    const auto v = Decimal::parse(price, EmptyText::IsZero);
    return (v ? *v : Decimal()).format(p.pricePattern);
}

QString stockText(const QString &stock) { return stock.isEmpty() ? QStringLiteral("0") : stock; }

void setLinkProperties(Work &w, const TProductInfo &i)
{
    w.set(QStringLiteral("FLINKPROPERTY1"), i.LinkProperty1);
    w.set(QStringLiteral("FLINKPROPERTY2"), i.LinkProperty2);
    w.set(QStringLiteral("FLINKPROPERTY3"), i.LinkProperty3);
    w.set(QStringLiteral("FLINKPROPERTY4"), i.LinkProperty4);
    w.set(QStringLiteral("FLINKPROPERTY5"), i.LinkProperty5);
}

// With the automatic price: the cost price (when the kind keeps one) and the price.
void setPrices(Work &w, const ProductAnswer &a, bool withCost)
{
    // The cost price needs both the caller's flag and the kind's writesCost; every caller here
    // passes true.
    if (withCost && w.p.writesCost)
        w.set(QStringLiteral("FCBPRICE"), a.info.CostPrice);
    w.set(kFPRICE, priceText(a.price, w.p));
}

// The quantity of the derived-quantity formula; no value for a formula other than "0" to "5".
std::optional<Decimal> formulaValue(const QString &formula, const Decimal t[4])
{
    // For example, factors 2, 3, 0, 0 give 5 under formula "1" and 0 under formula "0" (before
    // FactorEdited turns the zeros into 1).
    if (formula == QLatin1String("0"))
        return t[0] * t[1] * t[2] * t[3];
    if (formula == QLatin1String("1"))
        return t[0] + t[1] + t[2] + t[3];
    if (formula == QLatin1String("2"))
        return t[0] - t[1] - t[2] - t[3];
    if (formula == QLatin1String("3"))
        return t[0] + t[1] - t[2] - t[3];
    if (formula == QLatin1String("4"))
        return t[0] * t[1] + t[2] * t[3];
    if (formula == QLatin1String("5"))
        return t[0] * t[1] + t[2] + t[3];
    return std::nullopt;
}

QString factorField(int k) { return QStringLiteral("FTDQTY") + QString::number(k); }

} // namespace

// ---- Parameters and changes --------------------------------------------------------------------

LineParams LineParams::current(const BillLinePolicy &policy)
{
    LineParams p;
    p.qtyPattern = QtyPattern();
    p.pricePattern = PricePattern();
    p.jinePattern = JinePattern();
    p.ratePattern = ZhekoulvPattern();
    // The switches and formula are read from the global system parameters when this is called; the
    // returned value is a snapshot.
    p.autoPrice = policy.autoPriceOn(gSysParas);
    p.writesCost = policy.writesCost;
    p.headerDiscount = policy.headerDiscount;
    p.formula = gSysParas.TUIDAOSUANFA();
    p.denominator = gSysParas.GuigeToQtyFM();
    p.inputQty = gSysParas.TIAOMAINPUTQTY();
    return p;
}

QString RateCellText(const QString &stored, const LineParams &p)
{
    // An empty text counts as an error here, so it comes back unchanged. A number is rounded
    // through the rate pattern and parsed again, so the cell shows the plain number without the
    // pattern's formatting.
    const auto d = Decimal::parse(stored, EmptyText::IsError);
    if (!d)
        return stored;
    const auto rounded = Decimal::parse(d->format(p.ratePattern), EmptyText::IsError);
    return rounded ? rounded->toString() : d->toString();
}

void LineChange::set(const QString &field, const QString &text)
{
    // A name already present is replaced, ignoring case, and keeps its first spelling; a new name
    // is stored in upper case.
    for (auto &c : cells) {
        if (c.first.compare(field, Qt::CaseInsensitive) == 0) {
            c.second = text;
            return;
        }
    }
    cells.append({field.toUpper(), text});
}

std::optional<QString> LineChange::value(const QString &field) const
{
    for (const auto &c : cells)
        if (c.first.compare(field, Qt::CaseInsensitive) == 0)
            return c.second;
    return std::nullopt;
}

LineRole RoleOfField(const QString &field, int *factor)
{
    // Upper-casing the name makes every comparison below ignore case.
    const QString f = field.toUpper();
    if (f == QLatin1String("FBIANMA"))
        return LineRole::Code;
    if (f == QLatin1String("FNAME") || f == QLatin1String("FXHGG"))
        return LineRole::NameOrSpec;
    if (f == kFQTY)
        return LineRole::Quantity;
    if (f == kFPRICE)
        return LineRole::Price;
    if (f == kFAMOUNT)
        return LineRole::Amount;
    for (int k = 1; k <= 4; ++k) {
        if (f == factorField(k)) {
            if (factor)
                *factor = k;
            return LineRole::Factor;
        }
    }
    return LineRole::Other;
}

// ---- Cell validation ---------------------------------------------------------------------------

LineChange QuantityEdited(const LineCells &row, const QString &typed, const LineParams &p)
{
    Work w(row, p);
    // The typed text is parsed before the price, so when both fail the refusal names FQTY.
    const auto q = w.parse(typed, kFQTY);
    w.setAmount(q, w.number(kFPRICE));
    // An empty typed text counts as 0 for the amount but sets no edited text, so the cell stays
    // empty.
    if (q && !typed.trimmed().isEmpty())
        w.change.edited = q->format(p.qtyPattern);
    return w.result();
}

LineChange PriceEdited(const LineCells &row, const QString &typed, const LineParams &p)
{
    Work w(row, p);
    const auto price = w.parse(typed, kFPRICE);
    w.setAmount(w.number(kFQTY), price);
    if (price && !typed.trimmed().isEmpty())
        w.change.edited = price->format(p.pricePattern);
    return w.result();
}

LineChange AmountEdited(const LineCells &row, const QString &typed, const LineParams &p)
{
    Work w(row, p);
    // An edited amount derives the price as amount / quantity; for example amount 10 and qty 4
    // give price 2.5.
    const auto a = w.parse(typed, kFAMOUNT);
    const auto q = w.number(kFQTY);
    if (!a || !q)
        return w.result();
    // With quantity 0 no price can be derived: the price becomes 0 and the cell shows 0, whatever
    // was typed.
    if (q->isZero()) {
        w.set(kFPRICE, Decimal().format(p.pricePattern));
        w.change.edited = Decimal().format(p.jinePattern);
    } else {
        w.set(kFPRICE, a->divided(*q, kDivisionDecimals)->format(p.pricePattern));
        w.change.edited = a->format(p.jinePattern);
    }
    return w.result();
}

LineChange FactorEdited(const LineCells &row, int factor, const QString &typed, const LineParams &p)
{
    Work w(row, p);
    // A factor outside 1 to 4 gives an empty change.
    if (factor < 1 || factor > 4)
        return w.result();
    Decimal t[4];
    for (int k = 1; k <= 4; ++k) {
        // The typed text stands in for the stored text of the factor being edited.
        const QString text = k == factor ? typed : w.text(factorField(k));
        const auto v = w.parse(text, factorField(k));
        if (!v)
            continue;
        t[k - 1] = *v;
        // Under the product formula another factor left empty or 0 does not count.
        if (p.formula == QLatin1String("0") && k != factor && v->isZero())
            t[k - 1] = Decimal::fromInt(1);
    }
    // The price is read before the refusal check, so an unreadable price also refuses the step.
    const auto price = w.number(kFPRICE);
    if (!w.change.refusedField.isEmpty())
        return w.result();
    const auto denominator = Decimal::parse(p.denominator, EmptyText::IsError);
    const auto value = formulaValue(p.formula, t);
    if (!denominator || denominator->isZero() || !value)
        return w.result();   // no quantity can be derived: the row stays as it is
    // For example, formula "1" with factors 2 and 3 and denominator "1" gives qty 5; with
    // denominator "2" it gives 2.5.
    const QString qty = value->divided(*denominator, kDivisionDecimals)->format(p.qtyPattern);
    w.set(kFQTY, qty);
    // The amount uses the quantity as formatted, so it matches the quantity the cell shows.
    w.setAmount(Decimal::parse(qty), price);
    return w.result();
}

LineChange CodeMatched(const LineCells &row, const ProductAnswer &a, const LineParams &p)
{
    Work w(row, p);
    const TProductInfo &i = a.info;
    // The code match overwrites barcode, name, spec and unit even with empty text, unlike
    // NameSpecLookedUp, which writes only the texts given.
    w.change.productId = a.id;
    w.set(QStringLiteral("FTIAOMA"), i.Barcode);
    w.set(QStringLiteral("FNAME"), i.Name);
    w.set(QStringLiteral("FXHGG"), i.Spec);
    w.set(QStringLiteral("FUNIT"), i.Unit);
    setLinkProperties(w, i);
    w.set(QStringLiteral("FNAME_QUANPIN"), i.QuanPin);
    w.set(QStringLiteral("FSTOCKQTY"), stockText(i.StockQty));
    if (p.autoPrice)
        setPrices(w, a, true);
    w.setAmount(w.number(kFQTY), w.number(kFPRICE));
    w.change.moveToMaterial = true;
    return w.result();
}

LineChange NameSpecLookedUp(const LineCells &row, bool typedEmpty, const ProductAnswer &a, const LineParams &p)
{
    Work w(row, p);
    // With an empty typed text the product cells stay as they are; only the price is reset to 0
    // under the automatic price.
    if (!typedEmpty) {
        const TProductInfo &i = a.info;
        w.change.productId = a.id;
        const auto setWhenGiven = [&w](const char *field, const QString &text) {
            if (!text.isEmpty())
                w.set(QString::fromLatin1(field), text);
        };
        setWhenGiven("FTIAOMA", i.Barcode);
        setWhenGiven("FBIANMA", i.Code);
        setWhenGiven("FUNIT", i.Unit);
        setWhenGiven("FNAME_QUANPIN", i.QuanPin);
        setLinkProperties(w, i);
        w.set(QStringLiteral("FSTOCKQTY"), stockText(i.StockQty));
    }
    if (p.autoPrice) {
        if (typedEmpty)
            w.set(kFPRICE, Decimal().format(p.pricePattern));
        else
            setPrices(w, a, true);
        w.setAmount(w.number(kFQTY), w.number(kFPRICE));
    }
    return w.result();
}

LineChange ProductAdded(const LineCells &row, const ProductAnswer &a, const LineParams &p)
{
    Work w(row, p);
    const TProductInfo &i = a.info;
    w.change.productId = a.id;
    w.set(QStringLiteral("FTIAOMA"), i.Barcode);
    w.set(QStringLiteral("FBIANMA"), i.Code);
    w.set(QStringLiteral("FNAME"), i.Name);
    w.set(QStringLiteral("FXHGG"), i.Spec);
    w.set(QStringLiteral("FUNIT"), i.Unit);
    setLinkProperties(w, i);
    w.set(QStringLiteral("FNAME_QUANPIN"), i.QuanPin);
    w.set(QStringLiteral("FSTOCKQTY"), stockText(i.StockQty));
    // The discount cells are reset only for a kind with a header discount.
    if (p.headerDiscount) {
        w.set(QStringLiteral("FZHEKOULV"), QString());
        w.set(QStringLiteral("FZHEKOUAMOUNT"), QStringLiteral("0.00"));
    }
    // Quantity and price are cleared first, so a default quantity that is not a number leaves the
    // row without one.
    w.set(kFQTY, QString());
    w.set(kFPRICE, QString());
    w.set(kFAMOUNT, QStringLiteral("0.00"));
    if (!p.inputQty.isEmpty()) {
        // A default quantity that is no number adds the row without one.
        if (const auto q = Decimal::parse(p.inputQty, EmptyText::IsError))
            w.set(kFQTY, q->format(p.qtyPattern));
    }
    if (p.autoPrice)
        setPrices(w, a, true);
    // The amount is worked out only when there is a quantity; with no price it stays 0.00.
    if (!w.text(kFQTY).isEmpty()) {
        if (w.text(kFPRICE).isEmpty())
            w.set(kFAMOUNT, QStringLiteral("0.00"));
        else
            w.setAmount(w.number(kFQTY), w.number(kFPRICE));
    }
    return w.result();
}

// ---- Header discount ---------------------------------------------------------------------------

std::optional<QString> CalcDiscountedTotal(const QString &total, const QString &rate, const QString &jinePattern)
{
    // For example, total 200 and rate 85 give 200 × 85 × 0.01 = 170 in the amount pattern.
    const auto t = Decimal::parse(total, EmptyText::IsZero);
    const auto r = Decimal::parse(rate, EmptyText::IsZero);
    if (!t || !r)
        return std::nullopt;
    return (*t * *r * percent()).format(jinePattern);
}

namespace {

// The rate as a line's rate cell shows it: the zeros that end the rate's decimals (the header box
// may carry six) go, down to the decimals the cell showed; its value stays whole. A cell that held
// no number takes the rate as it is.
QString inCellPrecision(const QString &rate, const QString &cell)
{
    // For example, rate "85.000000" with a cell showing "90.0" gives "85.0", with "90" gives "85",
    // and rate "85.5" stays "85.5".
    const QString shown = cell.trimmed();
    QString r = rate.trimmed();
    if (!Decimal::parse(r, EmptyText::IsError) || !Decimal::parse(shown, EmptyText::IsError))
        return rate;
    const qsizetype shownDot = shown.indexOf(QLatin1Char('.'));
    const qsizetype keep = shownDot < 0 ? 0 : shown.size() - shownDot - 1;
    const qsizetype dot = r.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return r;
    while (r.size() - dot - 1 > keep && r.endsWith(QLatin1Char('0')))
        r.chop(1);
    if (r.endsWith(QLatin1Char('.')))
        r.chop(1);
    return r;
}

} // namespace

HeaderDiscount ApplyHeaderDiscount(const QString &total, const QString &discountedTotal, const QString &rate,
                                   int mode, QList<DiscountRow> rows, const LineParams &p)
{
    const auto numberOr = [](const QString &text, const Decimal &fallback) {
        const auto v = Decimal::parse(text, EmptyText::IsError);
        return v ? *v : fallback;
    };
    // An unreadable discounted total falls back to the total, and an unreadable rate falls back to
    // "100.00".
    const Decimal T = numberOr(total, Decimal());
    Decimal D = numberOr(discountedTotal, T);
    QString R = Decimal::parse(rate, EmptyText::IsError) ? rate.trimmed() : QStringLiteral("100.00");

    HeaderDiscount out;
    // Mode 1 gives rate = discounted × 100 / total; for example 170 of 200 gives 85. A total of 0
    // leaves the rate as given.
    if (mode == 1) {
        if (!T.isZero()) {
            const QString box = (D * hundred()).divided(T, kDivisionDecimals)->format(p.ratePattern).trimmed();
            R = box.isEmpty() ? QStringLiteral("100.00") : box;
        }
    } else if (mode == 2) {
        // Mode 2 formats the discounted total with the rate pattern, not the amount pattern,
        // before reading it back.
        const QString box = (T * numberOr(R, hundred()) * percent()).format(p.ratePattern).trimmed();
        D = box.isEmpty() ? T : numberOr(box, T);
    }
    out.rate = R;
    out.discounted = D.format(p.jinePattern);

    // The share of each amount taken as discount; for example rate 85 gives 0.15.
    const Decimal share = (hundred() - numberOr(R, hundred())) * percent();
    Decimal sum;
    bool sumReadable = true;
    for (DiscountRow &row : rows) {
        // Rows without a product keep their rate and discount, but their discount still counts in
        // the sum.
        if (row.productId > 0) {
            row.rate = inCellPrecision(R, row.rate);
            row.discount = (numberOr(row.amount, Decimal()) * share).format(p.jinePattern);
        }
        const auto v = Decimal::parse(row.discount, EmptyText::IsZero);
        if (v)
            sum += *v;
        else
            sumReadable = false;
    }
    // The rounding remainder total − discounted − sum goes onto the first row, so the discount
    // column adds up to the total discount. For example, total 100 at rate 90 with amounts 33.33,
    // 33.33 and 33.34 under a two-decimal pattern gives 3.33 each and S = 9.99, so the first row
    // gets 3.34.
    if (!rows.isEmpty()) {
        // The column sum as it is shown: a cell that is no number makes it 0.
        const Decimal S = sumReadable ? numberOr(sum.format(p.jinePattern), sum) : Decimal();
        const Decimal F = numberOr(rows[0].discount, Decimal());
        rows[0].discount = (F + (T - D - S)).format(p.jinePattern);
    }
    // The rows were taken by value and come back with their rates and discounts rewritten.
    out.rows = rows;
    return out;
}

} // namespace tavrin
