#pragma once
// The one table of document kinds. Everything that depends on the kind of a document reads its row
// here instead of switching over kind numbers: the loader (which TBillParas fields a cqStockBillType
// row fills), numbering (prefix, last-id query, head table and id column), and the later document,
// list, print and report windows (tables, view, print source and kinds, grid settings, permission
// module, window class).
//
//   const BillKindInfo *k = FindBillKind(103);
//   if (k) {
//       const QString name = k->nameIn(gBillParas);          // "发货单" as the data set names it
//       const int deleteRight = k->permission(12);           // 110212
//       const QString sql = k->printQuery(QStringLiteral("42"));   // PNT_STOCKBILL rows of document 42
//   }
//
// The loaded texts (prefix, name, numbering query, head table, id column) are data of the data set
// (cqStockBillType, edited in the system settings) and live in TBillParas; the row names the fields
// that hold them. Everything else in a row is fixed by the program.
#include "server/uniType.h"

#include <QList>
#include <QString>

namespace tavrin {

// The kind numbers (FTypeID of cqStockBillType; each is also its document's print kind).
namespace billkind {
inline constexpr int Order = 102;      // 订货单: the customer order
inline constexpr int Delivery = 103;   // 发货单: the delivery note
inline constexpr int Receipt = 104;    // 销售收款单: the sales receipt
inline constexpr int Purchase = 112;   // 进货单: the purchase bill
inline constexpr int Payment = 113;    // 付款单: the purchase payment
inline constexpr int Income = 150;     // 收入单
inline constexpr int Expense = 151;    // 支出单
} // namespace billkind

struct BillKindInfo {
    int kind = 0;               // 102, 103, 104, 112, 113, 150, 151
    QString code;               // suffix of its TBillParas fields: "ss" for BillPrefix_ss ...
    QString windowClass;        // the document window: "TfrmSaleBill"
    int module = 0;             // permission module: a right is module * 100 + operation (1102 -> 110210)

    // The TBillParas fields filled from its cqStockBillType row.
    QString TBillParas::*prefix = nullptr;       // number prefix (FPrefix)
    QString TBillParas::*name = nullptr;         // display name (FCaptionName)
    QString TBillParas::*numberSql = nullptr;    // last-id query ending in a where clause (FBillNoSQL)
    QString TBillParas::*numberTable = nullptr;  // head table the number is read back from (FTableName)
    QString TBillParas::*numberId = nullptr;     // its id column (FInterIDFieldByName)

    // Where its documents are kept.
    QString headTable;          // cqStockBill
    QString lineTable;          // cqStockBillEntry; empty for the money documents, which have no lines
    QString idField;            // FInterID (FItemID in piperfinance)
    QString typeCondition;      // "FType=103" where the head table holds several kinds, else empty
    QString view;               // one row per line (goods) or per document (money), with the merchant's name
    QString gridTable;          // pigridsetting table of its entry grid (cqsalebill ...); empty without one

    // Printing: the rows a print template of the kind reads, and the print kinds.
    QString printSource;        // PNT_STOCKBILL, V_SHOUKUAN ...
    bool printByLines = false;  // the print rows are the document's lines, in line order
    int printKind = 0;          // template kind of the document (cq_doc_template.FGongneng)
    int listPrintKind = 0;      // template kind of its list window's printout (4101, 4102), 0 when none

    // Its audit moves the products' stock and the merchant's arrears (delivery note, purchase bill).
    bool movesStock = false;

    // The loaded texts of this kind.
    QString prefixIn(const TBillParas &p) const { return p.*prefix; }
    QString nameIn(const TBillParas &p) const { return p.*name; }
    // The right for an operation of this kind's module: module * 100 + operation.
    int permission(int operation) const { return module * 100 + operation; }
    // " where <idField>=<id>": the document's rows in its head (or line) table. id must be a whole
    // number already checked by the caller.
    QString idCondition(const QString &id) const;
    // The statement a print template of this document reads: its print rows (in line order for
    // goods documents). id as for idCondition.
    QString printQuery(const QString &id) const;
};

// The seven document kinds, in the order of their kind numbers.
const QList<BillKindInfo> &BillKinds();
// The row of a kind; nullptr for any other number (print-only kinds are no document kinds).
const BillKindInfo *FindBillKind(int kind);
inline bool IsBillKind(int kind) { return FindBillKind(kind) != nullptr; }
// True for a kind whose audit moves stock (its row's movesStock).
inline bool MovesStock(int kind)
{
    const BillKindInfo *k = FindBillKind(kind);
    return k && k->movesStock;
}
// The row whose document window has this class name; nullptr when none.
const BillKindInfo *FindBillKindByWindow(const QString &windowClass);

} // namespace tavrin
