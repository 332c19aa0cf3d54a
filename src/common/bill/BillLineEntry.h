#pragma once
// The entry steps of a goods document's lines on its line model, without a widget: the cell
// validation when an edited cell is left, a product added by the picker or a barcode, the totals
// refresh and the header discount, and the lists of the combo editors. They run the look-ups
// (product cache or data server), call the rules of BillLineRules and apply the result; what the
// window must show comes back as text in the outcome.
//
//   LineEntryContext ctx{policy, LineParams::current(*policy), customerId};
//   const EntryOutcome o = ValidateLineCell(model, row, column, typed, ctx);
//   if (!o.message.isEmpty()) ui::information(msg::caption(), o.message);
//   if (o.moveToColumn > 0) grid->setCurrentIndex(model.index(row, o.moveToColumn));
//   if (o.refreshTotals) totals->refresh();
//
// A look-up whose call fails is not taken for "no product": the row keeps its product id and the
// outcome carries the read-failure text.
#include "common/ReadBatch.h"
#include "common/bill/BillLineRules.h"
#include "common/uniLookup.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin {

class BillLinesModel;
struct BillLinePolicy;

struct LineEntryContext {
    const BillLinePolicy *policy = nullptr;
    LineParams params;
    QString customerId;   // the document's customer (picuslink.FItemID); empty or "0" = none
};

struct EntryOutcome {
    bool accepted = true;        // false: the typed text was refused and the cell keeps its old text
    bool refreshTotals = false;  // the totals refresh must follow
    int moveToColumn = -1;       // the cursor's new column in the same row; -1: it stays
    int row = -1;                // the row written (a product added)
    QString message;             // a text for an information box; empty: nothing to show
};

// An edited cell left with the text typed. The role of the column decides the step (code, name or
// model text (规格), quantity, price, amount, derived-quantity factor, anything else); the cell keeps
// the typed text (rewritten by the step where it formats it) unless the step refuses it.
EntryOutcome ValidateLineCell(BillLinesModel &model, int row, int column, const QString &typed,
                              const LineEntryContext &ctx);

// The "add product" step: the product goes into the row after the last row holding a name or
// model text (规格) (a row is appended when there is none after it); totals and FROWID follow. A
// product whose look-up fails adds nothing (read-failure text).
EntryOutcome AddProductLine(BillLinesModel &model, qint64 modelId, const LineEntryContext &ctx);
// The same with the product and its price already looked up.
EntryOutcome AddAnsweredProductLine(BillLinesModel &model, const ProductAnswer &answer, const LineEntryContext &ctx);

// A scanned barcode's product with its proposed price, in one call (the product from the cache when
// it is in use). Found, Absent (no product has the barcode: the id is no integer above 0) or Failed
// (the call failed).
struct BarcodeAnswer {
    LookupResult result = LookupResult::Absent;
    ProductAnswer answer;
};
BarcodeAnswer LookUpBarcode(const LineEntryContext &ctx, const QString &barcode);
// The same in steps, for a look-up off the window thread: planned on the window thread (the
// parameters, the customer and whether the cache serves the product), its reads run on any thread
// (reads.run()), the answer taken on the window thread (from the cache when it is in use).
struct BarcodeLookUp {
    ReadBatch reads;
    int idRead = -1, productRead = -1, priceRead = -1, retailRead = -1;
    bool cached = false, autoPrice = false, sale = false, priced = false;
};
BarcodeLookUp PlanBarcodeLookUp(const LineEntryContext &ctx, const QString &barcode);
// The same for a product by its id (a picked product): Found with the id whether or not a product
// has it (an unknown id gives an empty product, as AddProductLine takes it), Failed when the call
// failed.
BarcodeLookUp PlanProductLookUp(const LineEntryContext &ctx, qint64 modelId);
// The same for the product the statement idSql selects (its first row).
BarcodeLookUp PlanIdLookUp(const LineEntryContext &ctx, const QString &idSql);
BarcodeAnswer TakeBarcodeAnswer(BarcodeLookUp &lookUp);

// A code or name/spec cell left, in steps as ValidateLineCell takes it, for a look-up off the window
// thread: PlanCellLookUp on the window thread (no value: the column looks nothing up), its reads
// run on any thread, TakeCellLookUp on the window thread writes the typed text and the answer.
struct CellLookUp {
    bool code = false;     // the code column (else name or model text)
    bool failed = false;   // the cache's part failed already
    qint64 id = 0;         // the cache's answer
    BarcodeLookUp lookUp;
};
std::optional<CellLookUp> PlanCellLookUp(const BillLinesModel &model, int row, int column, const QString &typed,
                                         const LineEntryContext &ctx);
EntryOutcome TakeCellLookUp(BillLinesModel &model, int row, int column, const QString &typed, CellLookUp &lookUp,
                            const LineEntryContext &ctx);

// The price a new line of the kind proposes: the sale price look-up (empty when it fails), or the
// product's purchase price.
QString ProposedPrice(const BillLinePolicy &policy, qint64 modelId, const TProductInfo &info,
                      const QString &customerId);


// ---- Totals and header discount ----------------------------------------------------------------

// The four boxes of a document's foot as text.
struct BillTotalsText {
    QString qty = QStringLiteral("0.00");          // 合计数量
    QString amount = QStringLiteral("0.00");       // 合计金额
    QString rate = QStringLiteral("100.00");       // 折扣率
    QString discounted = QStringLiteral("0.00");   // 折后金额
};

// The totals of a document without lines, in the quantity and amount patterns (#0.000 shows 0.000).
BillTotalsText EmptyLineTotals();
// The column sums of quantity and amount.
void SumLineTotals(const BillLinesModel &model, BillTotalsText &totals);
// The refresh that ends every change of the lines: the sums, and for a kind with a header discount
// the discounted total from the rate (mode 2) spread over the rows.
void RefreshLineTotals(BillLinesModel &model, BillTotalsText &totals, const LineEntryContext &ctx);
// ApplyHeaderDiscount on the model's rows and the boxes (mode 1: rate from the discounted total,
// mode 2: discounted total from the rate).
void ApplyHeaderDiscount(BillLinesModel &model, BillTotalsText &totals, int mode, const LineParams &p);

// ---- Combo editors -----------------------------------------------------------------------------

// The list of a combo editor of a row's column, built anew at every edit start: product names,
// the model texts (规格) of the row's name, unit names; empty for other columns. A read that fails ends
// the list with what it holds.
QStringList LineComboItems(const BillLinesModel &model, int row, int column);
// The statement LineComboItems reads from the server for that cell (read ahead of it off the window
// thread); none when its list comes from the cache or it has none.
std::optional<QString> LineComboRead(const BillLinesModel &model, int row, int column);

} // namespace tavrin
