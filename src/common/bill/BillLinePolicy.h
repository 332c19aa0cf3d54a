#pragma once
// What the product lines of one kind of goods document do differently: one row per kind.
//
//   const BillLinePolicy *p = FindBillLinePolicy(103);      // the delivery note
//   LoadGridSetting(model, p->gridTable(), DefRowCount);     // "cqsalebill"
//   if (!RequirePermission(p->addPermission())) return;      // 110211
//
// The settings table and the permission come from the document-kind table (BillKinds); the rest
// is fixed here:
//   delivery note (103): sale price under AutoGetSaveFHPrice, cost price, header discount, FROWID
//                        renumbered after adding and moving rows;
//   customer order (102): the same prices, header discount whose boxes stay writable in view state
//                        (their exit steps then do nothing), no renumbering after adding and moving;
//   purchase bill  (112): purchase price (FInPrice) under AutoGetSaveJHPrice, no cost price, no
//                        discount: the totals are quantity and amount.
#include "server/uniType.h"

#include <QList>
#include <QString>

namespace tavrin {

struct BillKindInfo;

// A numeric line field as the save writes it: bare (commas removed, trimmed), Default when the
// cell is empty; when source is set, the text comes from the cell of that field instead.
struct NumericSaveField {
    QString field;
    QString defaultText;
    QString source;
};

struct BillLinePolicy {
    enum class Price { Sale, Purchase };

    int kind = 0;                         // 103, 102, 112
    Price price = Price::Sale;            // GetSalePrice, or the product's FInPrice
    SysPara autoPrice = SysPara::AutoGetSaveFHPrice;   // the switch of the automatic price
    bool writesCost = false;              // FCBPRICE takes the product's cost price
    bool headerDiscount = false;          // rate, discounted total and the row discounts
    bool discountWritableInView = false;  // the discount boxes stay writable in view state
    bool renumberOnAddMove = false;       // FROWID renumbered after adding and moving rows
    QString barcodeColumn;                // the barcode column as the kind's statement spells it
    QList<NumericSaveField> numericSaveFields;

    const BillKindInfo &kindInfo() const;
    // pigridsetting table of the entry grid ("cqsalebill", "cqorderbill", "cqcgbill").
    QString gridTable() const;
    // The right to add and edit this kind's documents (module * 100 + 11): barcode, picker, rows.
    int addPermission() const;
    // True when the automatic price switch of the kind is "1".
    bool autoPriceOn(const TSysParas &p) const;
    // The numeric save field of that name (case ignored); nullptr when the field is saved as text.
    const NumericSaveField *numericSaveField(const QString &field) const;
};

// The three goods documents with lines, in the order 103, 102, 112.
const QList<BillLinePolicy> &BillLinePolicies();
// The row of a kind; nullptr for a kind without lines.
const BillLinePolicy *FindBillLinePolicy(int kind);

} // namespace tavrin
