/*
 * Builds the fixed table of line policies for the goods kinds once and answers look-ups on it.
 * buildPolicies makes the delivery row, copies it into the order row and overrides what differs,
 * then builds the purchase row on its own. BillLinePolicies keeps the result in a function-local
 * static built at the first call, so the pointers handed out by FindBillLinePolicy and
 * numericSaveField stay valid for the rest of the program. The grid table and the permission come
 * through kindInfo, which dereferences FindBillKind's result without a check.
 */
#include "common/bill/BillLinePolicy.h"
#include "common/BillKinds.h"
#include "server/uniType.h"

namespace tavrin {

namespace {

// Each listed field gets the same default text and no source field, so the save reads its own
// cell.
QList<NumericSaveField> numeric(std::initializer_list<const char *> fields, const char *defaultText)
{
    QList<NumericSaveField> out;
    for (const char *f : fields)
        out << NumericSaveField{QString::fromLatin1(f), QString::fromLatin1(defaultText), QString()};
    return out;
}

QList<BillLinePolicy> buildPolicies()
{
    BillLinePolicy sale;
    sale.kind = billkind::Delivery;
    sale.price = BillLinePolicy::Price::Sale;
    sale.autoPrice = SysPara::AutoGetSaveFHPrice;
    sale.writesCost = true;
    sale.headerDiscount = true;
    sale.renumberOnAddMove = true;
    sale.barcodeColumn = QStringLiteral("FCPTiaoma");
    sale.numericSaveFields = numeric({"FQTY", "FPRICE", "FAMOUNT", "FORDERQTY", "FCBPRICE", "FZHEKOUAMOUNT",
                                      "FTDQTY1", "FTDQTY2", "FTDQTY3", "FTDQTY4"},
                                     "0.00");
    // The two quote fields save the text of the sale-order cells named as their source, with "0"
    // when that text is empty.
    sale.numericSaveFields << NumericSaveField{QStringLiteral("FZHEKOULV"), QStringLiteral("100"), QString()}
                           << NumericSaveField{QStringLiteral("FQUOTEINTERID"), QStringLiteral("0"),
                                               QStringLiteral("FSaleOrderInterID")}
                           << NumericSaveField{QStringLiteral("FQUOTEENTRYID"), QStringLiteral("0"),
                                               QStringLiteral("FSaleOrderEntryID")};

    // The order row starts as a copy of the delivery row, so it inherits the price kind, automatic
    // price switch, cost price and header discount. Its save-field list is then replaced whole,
    // which drops FORDERQTY and the quote fields and uses the default "0" instead of "0.00".
    BillLinePolicy order = sale;
    order.kind = billkind::Order;
    order.discountWritableInView = true;
    order.renumberOnAddMove = false;
    order.barcodeColumn = QStringLiteral("fCPtiaoma");
    order.numericSaveFields = numeric({"FQTY", "FPRICE", "FAMOUNT", "FCBPRICE", "FZHEKOUAMOUNT", "FTDQTY1",
                                       "FTDQTY2", "FTDQTY3", "FTDQTY4"},
                                      "0");
    order.numericSaveFields << NumericSaveField{QStringLiteral("FZHEKOULV"), QStringLiteral("100"), QString()};

    BillLinePolicy purchase;
    purchase.kind = billkind::Purchase;
    purchase.price = BillLinePolicy::Price::Purchase;
    purchase.autoPrice = SysPara::AutoGetSaveJHPrice;
    purchase.writesCost = false;
    purchase.headerDiscount = false;
    purchase.renumberOnAddMove = true;
    purchase.barcodeColumn = QStringLiteral("fCPtiaoma");
    purchase.numericSaveFields =
        numeric({"FQTY", "FPRICE", "FAMOUNT", "FTDQTY1", "FTDQTY2", "FTDQTY3", "FTDQTY4"}, "0");

    // The list order is 103, 102, 112; FindBillLinePolicy returns the first row whose kind
    // matches.
    return {sale, order, purchase};
}

} // namespace

const BillKindInfo &BillLinePolicy::kindInfo() const
{
    // Every policy row names a goods kind of the kind table (checked by the tests).
    return *FindBillKind(kind);
}

QString BillLinePolicy::gridTable() const { return kindInfo().gridTable; }

int BillLinePolicy::addPermission() const { return kindInfo().permission(11); }

bool BillLinePolicy::autoPriceOn(const TSysParas &p) const
{
    return p.flag(autoPrice).on();
}

// A linear search ignoring case, where the first match wins. The pointer points into the policy's
// own list.
const NumericSaveField *BillLinePolicy::numericSaveField(const QString &field) const
{
    for (const NumericSaveField &f : numericSaveFields)
        if (f.field.compare(field, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const QList<BillLinePolicy> &BillLinePolicies()
{
    static const QList<BillLinePolicy> policies = buildPolicies();
    return policies;
}

const BillLinePolicy *FindBillLinePolicy(int kind)
{
    for (const BillLinePolicy &p : BillLinePolicies())
        if (p.kind == kind)
            return &p;
    return nullptr;
}

} // namespace tavrin
