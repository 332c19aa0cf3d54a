#pragma once
// The save rules of a goods document (delivery note, customer order, purchase bill), without a
// window. Each rule reads what the document holds and gives a refusal: the text to show and the
// field or cell to put the focus on; none when the rule holds. The window only shows the text and
// focuses; the save builder (BuildBillSaveSQL) runs the line rules again on its input, so no batch
// is built for an empty, incomplete or inconsistent document, whoever builds it.
//
// In the order the save runs them (between them the window resolves products typed by hand and
// drops the rows without a product):
//
//   rule              refused when                                   text                               focus
//   merchant          no merchant chosen (id "0" or empty)            必须输入【<label>】！                merchant box
//   number            the number is blank                            必须输入【<kind>号】！               number box
//   lines             no line holds a product                        必须在表格至少录入一个商品！         -
//   required columns  a required column (FNULL) has a blank cell, or  【<caption>】列数据录入不完整，请检查！ that cell
//                     0 in a number column (edFloat); the last such      (warning icon)
//                     column in grid order is named
//   discounted total  not a number (blank takes the total)           【折后金额】录入错误！               discounted-total box
//   rate              not a number (blank is 100.00)                 【折扣率】录入错误！                 rate box
//   consistency       discounted total + the lines' discounts differ  【折扣率】【折扣金额】运算错误！…     number box
//                     from the lines' amounts at 4 decimals
//
// The last three hold only for kinds with a header discount (delivery note, customer order).
#include "common/bill/BillDocument.h"

#include <QList>
#include <QString>

namespace tavrin {

struct BillTotalsText;
struct TCols;

// Where a refusal puts the focus.
enum class BillFocus { None, Merchant, BillNo, Cell, Discounted, Rate };

struct BillRefusal {
    QString text;                       // empty: the rule holds
    BillFocus focus = BillFocus::None;
    int line = -1;                      // Cell: the line, 0-based in the lines' order
    QString field;                      // Cell: its field name
    bool warning = false;               // shown with the warning icon, else the information icon
    bool refused() const { return !text.isEmpty(); }
};

// The merchant and the number. merchantLabel is the merchant box's label ("客户名称:"; the colon
// is dropped), numberRequired the kind's text for a blank number.
BillRefusal CheckBillHead(const QString &merchantId, const QString &merchantLabel, const QString &billNo,
                          const QString &numberRequired);

// At least one line (lines holds only the rows with a product).
BillRefusal CheckBillHasLines(const QList<BillLineValues> &lines);

// The required columns of grid settings (FNULL not 0), in column order.
QList<BillRequiredColumn> RequiredColumnsOf(const QList<TCols> &columns);
// Every required column filled on every line. A number column's cell that is no number is left to
// the batch, which names it by line and column.
BillRefusal CheckRequiredColumns(const QList<BillLineValues> &lines, const QList<BillRequiredColumn> &required);

// The header's discounted total and rate as the save reads them: trimmed in place, a blank
// discounted total takes the total, a blank rate "100.00"; refused when either is no number.
BillRefusal CheckHeaderAmounts(BillTotalsText &totals);

// The discounted total plus the lines' discounts (FZHEKOUAMOUNT) equals the lines' amounts
// (FAMOUNT), compared at 4 decimals; a cell that is no number counts as 0 (the batch refuses it).
BillRefusal CheckDiscountConsistency(const QList<BillLineValues> &lines, const QString &discounted);

} // namespace tavrin
