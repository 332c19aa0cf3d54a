#pragma once
// Statements of the trade reports: the statistics with charts (销售统计分析 TfrmRPT_4201, 进货统计分析
// TfrmRPT_4203, 客户订货统计分析 TfrmRPT_4205) and the monthly lists (销售月度报表 TfrmRPT_4202,
// 进货月度报表 TfrmRPT_4204, 销售综合分析表 TfrmRPT_4405). The six windows are one build; a
// TradeReportKind row holds everything in which they differ.
//
// Every window lists the document lines of one source for a date range with the status filter and
// the word search of the list rules (common/ListQuery.h builds those pieces; typed text enters only
// through SqlQuote there). The chart windows also sum the line amounts less discounts per merchant
// or per product into the chart work table R_CHART_TEMP.
#include "common/ListQuery.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavrin::tradesql {

// The two groupings of a window: view 0 by merchant (rbcs), view 1 by product (rbsp).
enum class TradeGrouping { ByMerchant = 0, ByProduct = 1 };

struct TradeReportKind {
    int module = 0;                 // 4201 ... ; opening right module*100+10, toolbar module*100+13
    QString windowClass;            // TfrmRPT_4201
    QString caption;                // window caption
    QString title;                  // title label ltitle
    QString reportTitle;            // "ZELMOR - ..."
    QString source;                 // V_STOCKBILL / V_ORDERBILL
    int documentKind = 0;           // FTYPE 103 / 112; 0: the source holds one kind (orders)
    MerchantList merchants = MerchantList::Customers;
    bool chart = false;             // a chart of the amounts beside the list
    bool monthColumns = false;      // the rows carry 年月 and 月份
    bool lineOrder = false;         // the list comes in document and line order
    int merchantTemplate = 0;       // view 0
    int productTemplate = 0;        // view 1; 0: the window has one view and no grouping choice
    QString merchantChoice;         // rbcs "按客户统计" / "按供方统计"
    QString pickerHint;             // Label3: "双击选择客户"
    QString fuzzyHint;              // cbmohu: "不打勾，则严格按照客户名称匹配"
    QStringList searchColumns;      // the word search, first column first
};

// The six windows in module order: 4201, 4202, 4203, 4204, 4205, 4405.
const QList<TradeReportKind> &TradeReportKinds();
// The row of a module; the first row for an unknown one.
const TradeReportKind &TradeReportOf(int module);

// The list query: the source's lines of the range with the status and text conditions (the month
// columns first where the kind has them, line order where it asks for it).
QString TradeListQuery(const TradeReportKind &kind, const SearchParts &parts);
// The chart statement of a grouping: label and summed amount less discount per merchant or per
// product (name, a blank, model text; an absent one as empty text) into R_CHART_TEMP, with the
// same conditions as the list. Empty for a kind without a chart.
QString TradeChartStatement(const TradeReportKind &kind, TradeGrouping grouping, const SearchParts &parts);
// The chart rows, largest amount first.
QString TradeChartRead();

} // namespace tavrin::tradesql
