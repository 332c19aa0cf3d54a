/*
 * Builds the six trade report kinds once and composes their list and chart statements. sales()
 * fills the fields shared by the delivery note windows; purchases() starts from it and swaps the
 * document kind, merchant list, hints and search columns. makeKinds() derives each window from one
 * of the two and overrides what differs. sourceAndConditions() writes the from and where tail used
 * by both TradeListQuery and TradeChartStatement, so a chart always sums the same rows the list
 * shows.
 */
#include "reports/TradeReportSql.h"

namespace tavrin::tradesql {

namespace {

// The word search columns in order; the purchase list below drops forderno, fpaystyle and
// FQUOTEBILLNO.
const QStringList kSalesColumns = {"fbillno", "fjingshou", "fyewuyuan", "forderno", "fcsaddress", "fcsphone",
                                   "fcsfax", "fcslinker", "fpaystyle", "fzhidan", "FAuditor", "FSHFLAG",
                                   "FSMSNUMBER", "fmemo", "FQUOTEBILLNO", "fdescription", "FCSName", "FCPName",
                                   "FCPXHGG"};
const QStringList kPurchaseColumns = {"fbillno", "fjingshou", "fyewuyuan", "fcsaddress", "fcsphone", "fcsfax",
                                      "fcslinker", "fzhidan", "FAuditor", "FSHFLAG", "FSMSNUMBER", "fmemo",
                                      "fdescription", "FCSName", "FCPName", "FCPXHGG"};

const QString kCustomerPicker = QStringLiteral("双击选择客户");
const QString kSupplierPicker = QStringLiteral("双击选择供应商");
const QString kCustomerExact = QStringLiteral("不打勾，则严格按照客户名称匹配");
const QString kSupplierExact = QStringLiteral("不打勾，则严格按照供方名称匹配");

// Base kind: module 4201 gives windowClass "TfrmRPT_4201". Captions, templates and the flags stay
// at their defaults for makeKinds() to set.
TradeReportKind sales(int module)
{
    TradeReportKind k;
    k.module = module;
    k.windowClass = QStringLiteral("TfrmRPT_%1").arg(module);
    k.source = QStringLiteral("V_STOCKBILL");
    k.documentKind = 103;
    k.merchants = MerchantList::Customers;
    k.merchantChoice = QStringLiteral("按客户统计");
    k.pickerHint = kCustomerPicker;
    k.fuzzyHint = kCustomerExact;
    k.searchColumns = kSalesColumns;
    return k;
}

// Built on sales(), so module, windowClass and the V_STOCKBILL source carry over unchanged.
TradeReportKind purchases(int module)
{
    TradeReportKind k = sales(module);
    k.documentKind = 112;
    k.merchants = MerchantList::Suppliers;
    k.merchantChoice = QStringLiteral("按供方统计");
    k.pickerHint = kSupplierPicker;
    k.fuzzyHint = kSupplierExact;
    k.searchColumns = kPurchaseColumns;
    return k;
}

QList<TradeReportKind> makeKinds()
{
    QList<TradeReportKind> out;

    // Each reassignment from sales() or purchases() resets every field, so flags such as chart or
    // monthColumns never carry over from the previous window.
    TradeReportKind k = sales(4201);
    k.caption = k.title = QStringLiteral("销售统计分析");
    k.reportTitle = QStringLiteral("ZELMOR - 发货统计分析");
    k.chart = true;
    k.merchantTemplate = 501;
    k.productTemplate = 502;
    out << k;

    k = sales(4202);
    k.caption = QStringLiteral("销售月度报表");
    k.title = QStringLiteral("月度销售统计报表");
    k.reportTitle = QStringLiteral("ZELMOR - 发货月度统计");
    k.monthColumns = true;
    k.lineOrder = true;
    k.merchantTemplate = 511;
    k.productTemplate = 512;
    out << k;

    k = purchases(4203);
    k.caption = k.title = QStringLiteral("进货统计分析");
    k.reportTitle = QStringLiteral("ZELMOR - 进货统计分析");
    k.chart = true;
    k.merchantTemplate = 521;
    k.productTemplate = 522;
    out << k;

    k = purchases(4204);
    k.caption = QStringLiteral("进货月度报表");
    k.title = QStringLiteral("月度进货统计报表");
    k.reportTitle = QStringLiteral("ZELMOR - 进货月度统计");
    k.lineOrder = true;
    k.merchantTemplate = 531;
    k.productTemplate = 532;
    out << k;

    // Starts from purchases() only for its search columns, then turns back to customers;
    // documentKind 0 makes sourceAndConditions() write "1=1" instead of an FTYPE test.
    k = purchases(4205);   // the order lines search as the purchase lines, without FSHFLAG
    k.caption = k.title = QStringLiteral("客户订货统计分析");
    k.reportTitle = QStringLiteral("ZELMOR - 客户订货统计分析");
    k.source = QStringLiteral("V_ORDERBILL");
    k.documentKind = 0;
    k.merchants = MerchantList::Customers;
    k.merchantChoice = QStringLiteral("按客户统计");
    k.pickerHint = kCustomerPicker;
    k.fuzzyHint = kCustomerExact;
    k.searchColumns.removeAll(QStringLiteral("FSHFLAG"));
    k.chart = true;
    k.merchantTemplate = 541;
    k.productTemplate = 542;
    out << k;

    // chart stays false, so TradeChartStatement() returns empty; productTemplate 0 and the cleared
    // merchantChoice leave a single view.
    k = sales(4405);
    k.caption = k.title = QStringLiteral("销售综合分析表");
    k.reportTitle = QStringLiteral("ZELMOR - 销售综合分析表");
    k.monthColumns = true;
    k.lineOrder = true;
    k.merchantTemplate = 341;
    k.productTemplate = 0;
    k.merchantChoice.clear();
    out << k;
    return out;
}

// " from <source> where <kind> <dates> and <status><text>": the conditions shared by list and chart.
QString sourceAndConditions(const TradeReportKind &kind, const SearchParts &parts)
{
    const QString kindCondition = kind.documentKind != 0 ? QStringLiteral("FTYPE=%1").arg(kind.documentKind)
                                                         : QStringLiteral("1=1");
    // An empty status becomes " 1=1 " so the preceding " and " always has an operand.
    const QString status = parts.status.isEmpty() ? QStringLiteral(" 1=1 ") : parts.status;
    // For 4201 this gives " from V_STOCKBILL where FTYPE=103 " followed by the date text, " and ",
    // the status and the word search text, in that order.
    return QStringLiteral(" from ") + kind.source + QStringLiteral(" where ") + kindCondition + QLatin1Char(' ')
           + parts.dates + QStringLiteral(" and ") + status + parts.text;
}

} // namespace

const QList<TradeReportKind> &TradeReportKinds()
{
    // Built on the first call only; the list never changes afterwards, so returned references stay
    // valid.
    static const QList<TradeReportKind> kinds = makeKinds();
    return kinds;
}

const TradeReportKind &TradeReportOf(int module)
{
    for (const TradeReportKind &k : TradeReportKinds())
        if (k.module == module)
            return k;
    // Never fails: makeKinds() always adds six rows, so first() is the 4201 row.
    return TradeReportKinds().first();
}

QString TradeListQuery(const TradeReportKind &kind, const SearchParts &parts)
{
    QString head = QStringLiteral(" select ");
    // SQLite strftime: a March date gives 月份 "03月" and 年月 the four-digit year, "年", then "03月".
    if (kind.monthColumns)
        head += QStringLiteral("strftime('%Y年',FDATE)||strftime('%m月',FDATE) as 年月,strftime('%m月',FDATE) as 月份, ");
    head += QLatin1Char('*');
    QString sql = head + sourceAndConditions(kind, parts);
    if (kind.lineOrder)
        sql += QStringLiteral(" order by FInterID asc,FEntryID asc ");
    return sql;
}

QString TradeChartStatement(const TradeReportKind &kind, TradeGrouping grouping, const SearchParts &parts)
{
    // Kinds 4202, 4204 and 4405 have no chart and get an empty statement.
    if (!kind.chart)
        return QString();
    const bool byMerchant = grouping == TradeGrouping::ByMerchant;
    // IfNull turns a missing name or model into empty text; otherwise the whole concatenated
    // product label would be NULL.
    const QString label = byMerchant ? QStringLiteral("IfNull(FCSNAME,\"\")")
                                     : QStringLiteral("IfNull(FCPNAME,\"\")||\" \"||IfNull(FCPXHGG,\"\")");
    // By product, rows group on the full label, so the same name with different model texts gives
    // separate bars.
    const QString group = byMerchant ? QStringLiteral("FCSNAME") : label;
    const QString order = byMerchant ? QStringLiteral("FCSNAME") : QStringLiteral("FCPNAME");
    return QStringLiteral(" insert into R_CHART_TEMP(FXVALUE,FYVALUE)  select ") + label
           + QStringLiteral(", sum(FAmount-FZhekouAmount) ") + sourceAndConditions(kind, parts)
           + QStringLiteral(" group by ") + group + QStringLiteral("  order by ") + order + QStringLiteral(" asc ");
}

QString TradeChartRead()
{
    // Equal amounts keep a fixed order (by label), so a chart reads the same on every search.
    return QStringLiteral("select * from R_CHART_TEMP order by FYVALUE Desc,FXVALUE asc ");
}

} // namespace tavrin::tradesql
