#pragma once
// The arithmetic and the product fills of a goods document's lines, as plain functions: a row's
// cells, the answers of the look-ups and the parameters go in, the cells to write come out. They
// read and write no grid, call no server and show nothing (BillLineEntry runs the look-ups, applies
// the change to the line model and shows its texts).
//
// Numbers: a cell is read with every "," removed and trimmed, an empty cell as 0 (Decimal); results
// are written through the precision patterns. A cell the step must convert that holds no number
// refuses the whole step (refusedField names it): nothing of the change applies, so the lines and
// the totals never disagree.
//
//   LineCells row = model.lineCells(r);
//   LineChange c = QuantityEdited(row, QStringLiteral("3"), LineParams::current(*policy));
//   // c.value("FAMOUNT") == "37.50" for a price of 12.50; c.edited == "3.00"
#include "common/uniLookup.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace tavrin {

struct BillLinePolicy;

// Patterns and parameters the line rules read.
struct LineParams {
    QString qtyPattern = QStringLiteral("0.00");        // qtyround
    QString pricePattern = QStringLiteral("0.00");      // priceround
    QString jinePattern = QStringLiteral("0.00");       // jineround
    QString ratePattern = QStringLiteral("0.000000");   // zhekoulvround
    bool autoPrice = false;       // the kind's automatic price switch is "1"
    bool writesCost = false;      // FCBPRICE takes the cost price (with the automatic price)
    bool headerDiscount = false;  // the kind has row discounts (FZHEKOULV, FZHEKOUAMOUNT)
    QString formula;              // TUIDAOSUANFA, "0" to "5"
    QString denominator;          // GuigeToQtyFM
    QString inputQty;             // TIAOMAINPUTQTY: the quantity of an added row, empty = none

    // The system parameters of the session for a kind.
    static LineParams current(const BillLinePolicy &policy);
};

// A stored rate (FZHEKOULV) as a line's cell shows it: rounded as the rate pattern rounds, without
// the zeros that end its decimals ("100", "90", "92.5"), as a rate typed or spread from the header
// shows; a text that is no number as it is.
QString RateCellText(const QString &stored, const LineParams &p);

// The cells of one row by field name (case ignored). A field the grid lacks reads as empty.
class LineCells {
public:
    QString value(const QString &field) const { return m_cells.value(field.toUpper()); }
    bool has(const QString &field) const { return m_cells.contains(field.toUpper()); }
    void set(const QString &field, const QString &text) { m_cells.insert(field.toUpper(), text); }

private:
    QHash<QString, QString> m_cells;
};

// What a step does to a row. When refusedField is set nothing of it applies.
struct LineChange {
    QList<QPair<QString, QString>> cells;   // field, new text; each field once, in writing order
    std::optional<qint64> productId;        // the row's new product id
    std::optional<QString> edited;          // the edited cell's new text; none: it keeps what was typed
    bool moveToMaterial = false;            // the cursor goes to the GetMaterialToColumn column
    bool refreshTotals = true;
    QString refusedField;                   // a cell the step had to convert holds no number

    void set(const QString &field, const QString &text);
    // The text written to a field; no value when the change leaves it alone.
    std::optional<QString> value(const QString &field) const;
};

// The answers of the look-ups behind a product fill.
struct ProductAnswer {
    qint64 id = 0;        // the product id found (0: none)
    TProductInfo info;    // empty texts when the product was not found
    QString price;        // the proposed price as the price look-up gave it; empty = none
};

// The role of a column in the cell validation.
enum class LineRole { Code, NameOrSpec, Quantity, Price, Amount, Factor, Other };
// The role of a field name (case ignored); *factor gets 1..4 for FTDQTY1..FTDQTY4.
LineRole RoleOfField(const QString &field, int *factor = nullptr);

// ---- Cell validation ---------------------------------------------------------------------------

// FQTY typed: FAMOUNT := typed x FPRICE; the typed text, when not empty, written with qtyround.
LineChange QuantityEdited(const LineCells &row, const QString &typed, const LineParams &p);
// FPRICE typed: FAMOUNT := FQTY x typed; the typed text, when not empty, written with priceround.
LineChange PriceEdited(const LineCells &row, const QString &typed, const LineParams &p);
// FAMOUNT typed: FPRICE := typed / FQTY and the amount written with jineround; with a quantity of 0
// both become 0.
LineChange AmountEdited(const LineCells &row, const QString &typed, const LineParams &p);
// FTDQTYk typed: FQTY := the formula over the four factors / the denominator, FAMOUNT := FQTY x
// FPRICE. Under formula "0" another factor that is empty or 0 counts 1, the edited one as typed;
// otherwise an empty factor counts 0. A denominator that is empty, 0 or no number, or a formula
// other than "0" to "5", leaves the row as it is (the typed factor is kept).
LineChange FactorEdited(const LineCells &row, int factor, const QString &typed, const LineParams &p);

// A code of exactly one product: the row takes the product (barcode, name, model text (规格), unit,
// linked properties, pinyin, stock), with the automatic price its cost and price; FAMOUNT := FQTY x
// FPRICE; the cursor moves to the material column. The code cell keeps what was typed.
LineChange CodeMatched(const LineCells &row, const ProductAnswer &a, const LineParams &p);
// A name or model text (规格) left: with a typed text the row takes the product found (id 0 when
// none): barcode, code, unit and pinyin only when the product has them, the linked properties and
// stock always; with the automatic price its cost and price, an emptied name or model text (规格)
// sets the price 0. Name and model text (规格) keep what was typed.
LineChange NameSpecLookedUp(const LineCells &row, bool typedEmpty, const ProductAnswer &a, const LineParams &p);
// A product added by the picker or a barcode: the row takes the product; quantity from
// TIAOMAINPUTQTY, price by the automatic price, amount; discount rate emptied and discount 0.
LineChange ProductAdded(const LineCells &row, const ProductAnswer &a, const LineParams &p);

// ---- Header discount ---------------------------------------------------------------------------

// total x rate / 100 written with the amount pattern ("," removed, trimmed, empty = 0); no value
// when either is no number.
std::optional<QString> CalcDiscountedTotal(const QString &total, const QString &rate, const QString &jinePattern);

// One row as the discount reads and writes it.
struct DiscountRow {
    qint64 productId = 0;
    QString amount;     // FAMOUNT
    QString rate;       // FZHEKOULV
    QString discount;   // FZHEKOUAMOUNT
};

struct HeaderDiscount {
    QString rate;         // the rate box
    QString discounted;   // the discounted-total box
    QList<DiscountRow> rows;
};

// Mode 1 derives the rate from the discounted total (not when the total is 0), mode 2 the
// discounted total from the rate; every row with a product takes the rate and amount x (100 -
// rate) / 100; data row 1 (rows[0]) then takes what the rounding left over, so that the row
// discounts add up to total - discounted total. A total that is empty or no number counts 0, a
// discounted total the total, a rate 100.
HeaderDiscount ApplyHeaderDiscount(const QString &total, const QString &discountedTotal, const QString &rate,
                                   int mode, QList<DiscountRow> rows, const LineParams &p);

} // namespace tavrin
