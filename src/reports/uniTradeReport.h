#pragma once
// The trade reports, one window class for six windows (their differences are a TradeReportKind row
// of reports/TradeReportSql.h):
//   销售统计分析 TfrmRPT_4201, 进货统计分析 TfrmRPT_4203, 客户订货统计分析 TfrmRPT_4205: the lines of a
//     range grouped by merchant or by product, beside a pie or bar chart of the amounts;
//   销售月度报表 TfrmRPT_4202, 进货月度报表 TfrmRPT_4204: the same lines grouped by month and by
//     merchant or product, without a chart; 销售综合分析表 TfrmRPT_4405: one view, no choice.
//
// View 0 is the merchant template, view 1 the product template; the radio buttons rbcs / rbsp
// choose the view of the next search (template test, chart statement, list) and change nothing by
// themselves. A search refills the chart work table and reads it largest first into the chart pane,
// then shows the list. The list keeps 60 % of the window's width beside the chart.
#include "reports/ReportWindowBase.h"
#include "reports/TradeReportSql.h"

class QRadioButton;

namespace tavrin {

class TReportChart;

class TfrmTradeReport : public TfrmReportBase {
    Q_OBJECT
public:
    TfrmTradeReport(const tradesql::TradeReportKind &kind, QWidget *parent = nullptr);

    const tradesql::TradeReportKind &kind() const { return m_kind; }
    bool hasGroupingChoice() const { return m_kind.productTemplate != 0; }
    // The grouping of the next search (the radio buttons).
    tradesql::TradeGrouping grouping() const;
    // The view whose rows are on show.
    int shownView() const { return m_shownView; }

    QRadioButton *rbcs = nullptr;     // by merchant (ticked at start)
    QRadioButton *rbsp = nullptr;     // by product
    TReportChart *PCHART = nullptr;   // the chart pane; none in the monthly lists

protected:
    QString SearchQuery(const SearchParts &parts) override;
    void RunSearch(const SearchParts &parts) override;
    void DrillDown(TGridppReport *) override {}
    void placeView(int view, QWidget *viewer) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showView(int view);
    // The chart from its rows (null: none could be made, the chart is emptied).
    void refillChart(DataSet *rows);
    void fitChart();

    tradesql::TradeReportKind m_kind;
    int m_shownView = 0;
};

class TfrmRPT_4201 : public TfrmTradeReport {
    Q_OBJECT
public:
    explicit TfrmRPT_4201(QWidget *parent = nullptr) : TfrmTradeReport(tradesql::TradeReportOf(4201), parent) {}
};

class TfrmRPT_4202 : public TfrmTradeReport {
    Q_OBJECT
public:
    explicit TfrmRPT_4202(QWidget *parent = nullptr) : TfrmTradeReport(tradesql::TradeReportOf(4202), parent) {}
};

class TfrmRPT_4203 : public TfrmTradeReport {
    Q_OBJECT
public:
    explicit TfrmRPT_4203(QWidget *parent = nullptr) : TfrmTradeReport(tradesql::TradeReportOf(4203), parent) {}
};

class TfrmRPT_4204 : public TfrmTradeReport {
    Q_OBJECT
public:
    explicit TfrmRPT_4204(QWidget *parent = nullptr) : TfrmTradeReport(tradesql::TradeReportOf(4204), parent) {}
};

class TfrmRPT_4205 : public TfrmTradeReport {
    Q_OBJECT
public:
    explicit TfrmRPT_4205(QWidget *parent = nullptr) : TfrmTradeReport(tradesql::TradeReportOf(4205), parent) {}
};

class TfrmRPT_4405 : public TfrmTradeReport {
    Q_OBJECT
public:
    explicit TfrmRPT_4405(QWidget *parent = nullptr) : TfrmTradeReport(tradesql::TradeReportOf(4405), parent) {}
};

} // namespace tavrin
