#pragma once
// The save batch of a goods document, built without a window: the header, the lines and the kind in,
// the statements out, one a line of the batch. Also the few reads every document window makes of its
// stored row (status, the number).
//
//   BillSaveInput in;
//   in.kind = 103;
//   in.stored = false;  in.billNo = "XS2026120001";  in.numberDrawn = true;  in.numberHead = "XS202612";
//   in.header = binder.insertValues();            // FDate, FCSID, fzhidan, ... (without id, type, number)
//   in.saveFields = GetSaveFieldList(grid);       // FUNIT, FQTY, FPRICE ...
//   in.lines = BillLinesOf(*grid->lines());      // the rows with a product
//   in.customerId = "7";  in.date = "2026-12-13";
//   in.priceHistory = gSysParas.AutoGetSaveFHPrice().on();  in.logModule = gBillParas.BillName_ss;
//   const BillSaveBatch b = BuildBillSaveSQL(in);
//   if (!b.ok()) { show b.refusal; return; }
//   DATASRV_ExecBatch(b.statements.join("\r\n"), hint);
//
// The window checks the same rules first (BillSaveRules.h) and shows their refusals with the field
// to focus; here they guard every other writer.
//
// The batch: a stored document runs only while it is not audited and, when the input names the save
// count read at its opening, while no other save came in between (ChangedElsewhereText); its lines
// are deleted and its header updated in place (the number, the header values but the print/paid
// mark FSHFLAG, which the save never writes back, and the save count up by one). A new document's
// header is inserted (id and number drawn as the batch runs, the kind's type column where the head
// table holds several kinds, the header values), and the batch ends with the answer that names
// them. Then for
// every line in order its insert (FInterID, FEntryID 1, 2, 3 ..., FModelID, the save fields), for the
// delivery note its price-history pair and cost-price update, and one "保存" log row.
//
// Every numeric save field (and the order-link cells it takes its value from) is parsed as a
// Decimal and written from the parsed value; a cell that is no number refuses the whole batch naming
// its row and column. Text cells are quoted (SqlQuote), never trimmed.
#include "common/BatchGuard.h"   // ChangedElsewhereText: the refusal of a save read before another's
#include "common/RecordSql.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin {

class BillLinesModel;
struct BillKindInfo;

// One line of a document: its product and its cells by field name (upper-cased keys).
struct BillLineValues {
    qint64 modelId = 0;
    QHash<QString, QString> cells;
    QString cell(const QString &field) const { return cells.value(field.toUpper()); }
};

// A column every line must fill (grid settings FNULL); a number column (edFloat) must not hold 0.
struct BillRequiredColumn {
    QString field;
    QString caption;
    bool number = false;
};

struct BillSaveInput {
    int kind = 0;
    // A stored document: its id (a whole number). A new one's id is drawn inside the batch
    // (NewIdInBatchSQL, BillNo.h), and the batch ends with DrawnAnswerSQL: its answer names the id
    // and number stored (DrawnDocumentFrom); interId is not used then.
    QString interId;
    bool stored = false;                   // a stored document: delete, then insert again
    QString billNo;
    // A new document whose number numbering composed (not one the user typed): billNo is only a
    // candidate, drawn again inside the batch when another document took it meanwhile
    // (DrawnBillNoSQL), numberHead its head. A typed number is stored as it is (a clash refuses).
    bool numberDrawn = false;
    std::optional<QString> numberHead;
    QList<recordsql::ColumnValue> header;     // header columns besides id, type and number
    QStringList saveFields;                // the saved line fields in grid order
    QHash<QString, QString> fieldCaptions; // upper-cased field -> its column caption (refusals)
    QList<BillLineValues> lines;           // in grid order; every line has a product
    QList<BillRequiredColumn> required;    // the grid's required columns (RequiredColumnsOf)
    QString customerId;                    // the merchant (price history)
    QString date;                          // the document date (price history)
    bool priceHistory = false;             // the automatic price switch of the kind is on
    QString logModule;                     // the kind's display name (log rows)
    // A stored document: the save count (FVersion) read when it was opened; empty: not checked.
    QString version;
};

struct BillSaveBatch {
    QStringList statements;
    QString refusal;        // empty when the batch could be built
    int refusedRow = -1;    // the line (1-based) and field a refusal names
    QString refusedField;
    bool ok() const { return refusal.isEmpty(); }
};

// The whole save batch; a refusal (and no statement) when an id, a number or a cell is not valid,
// or when the lines break a save rule (BillSaveRules.h: no line, a required cell blank, and where
// the header carries FTITLEZHEHOUAMOUNT for a kind with a header discount, a discounted total that
// is not the lines' amounts less their discounts).
BillSaveBatch BuildBillSaveSQL(const BillSaveInput &in);

// The lines of a model that hold a product (id above 0), in row order, with every column's text.
QList<BillLineValues> BillLinesOf(const BillLinesModel &model);
// The captions of the model's columns by upper-cased field name.
QHash<QString, QString> BillFieldCaptions(const BillLinesModel &model);

// ---- Reads of the stored document ----
// "select FBillStatus from <head table> where <id field>=<id>"; no value when the id is not a whole
// number.
std::optional<QString> BillStatusSQL(const BillKindInfo &kind, const QString &interId);
// The stored status, trimmed (empty when the row is missing); no value when the read failed.
std::optional<QString> ReadBillStatus(const BillKindInfo &kind, const QString &interId);
// What a press of a document window reads of its stored row: whether it is still stored (another
// computer may have deleted it), its status and its save count.
struct StoredBillStatus {
    bool stored = false;
    QString status;    // FBillStatus, trimmed
    QString version;   // FVersion
};
// "select FBillStatus,FVersion from <head table> where <id field>=<id>"; no value when the id is not
// a whole number.
std::optional<QString> StoredBillStatusSQL(const BillKindInfo &kind, const QString &interId);
// No value when the read failed.
std::optional<StoredBillStatus> ReadStoredBillStatus(const BillKindInfo &kind, const QString &interId);
// "select * from <view> where <id field>=<id> order by fentryid asc" (goods kinds), the load of a
// stored document; no value when the id is not a whole number.
std::optional<QString> BillLoadSQL(const BillKindInfo &kind, const QString &interId);

// A look-up of one value: the statement for the server and the filter for the master-data cache.
struct ValueLookup {
    QString sql;
    QString filter;
};
// The merchant's code (numbering styles with the merchant code): by its name for the provisional
// number, by its id for the definitive one (no value when the id is not a whole number).
ValueLookup MerchantCodeByName(const QString &name);
std::optional<ValueLookup> MerchantCodeById(const QString &id);
// The product whose name and model text (规格) joined by "-" equal name + "-" + spec.
QString ProductByNameSpecSQL(const QString &name, const QString &spec);

// The refusal texts of a numeric cell.
QString NotANumberText(int row, const QString &caption);

} // namespace tavrin
