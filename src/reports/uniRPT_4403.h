#pragma once
// The sales profit analysis (销售利润分析表, TfrmRPT_4403), on two tab pages:
// - TS_1 "发货进货对比计算利润": per product, the delivered against the purchased net amount and
//   quantity of a date range (work table R_CALCLIRUN_TOTAL); a double-click on a product shows its
//   delivery lines above its purchase lines.
// - TS_2 "发货单成本价计算利润": the delivery lines grouped by customer or by product, whose
//   templates set each line's amount against its cost price; a double-click on a group's header or
//   footer shows that customer's or product's lines.
// "更多" also offers the recompute of the delivery lines' cost prices from the products (N3 all
// lines, N4 lines without one), behind the right 440311 and a question.
//
// Seven views in five places: views 0-2 on TS_1 (summary, delivery lines, purchase lines); on TS_2
// the summary place shows view 3 (by customer) or 5 (by product) and the detail place view 4 or 6,
// as the radio buttons say.
#include "reports/ProfitReportSql.h"
#include "reports/ReportWindowBase.h"

class QAction;
class QRadioButton;
class QStackedWidget;
class QTabWidget;

namespace tavrin {

class TfrmRPT_4403 : public TfrmReportBase {
    Q_OBJECT
public:
    enum View {
        kCompareTotal = 0,       // 321 GRDV_TOTAL_NO1
        kCompareSales = 1,       // 322 GRDV_DETAIL_2
        kComparePurchases = 2,   // 323 GRDV_DETAIL_3
        kCostByCustomer = 3,     // 324 GRDV_TOTAL_NO2
        kCostCustomerLines = 4,  // 325 GRDV_DETAIL_NO2
        kCostByProduct = 5,      // 326 GRDV_TOTAL_NO2 (by product)
        kCostProductLines = 6,   // 327 GRDV_DETAIL_NO2 (by product)
    };

    explicit TfrmRPT_4403(QWidget *parent = nullptr);

    // Tab 1.
    void ShowCompareTotal(const QString &from, const QString &to);
    // The product's delivery and purchase lines, read in one call.
    void ShowCompareLines(const QString &modelId, const QString &name, const QString &from, const QString &to,
                          const QString &model);
    void CompareDblClick();
    // Tab 2.
    void ShowCostTotal(const QString &from, const QString &to);
    void ShowCostDetail(const QString &id, const QString &name, const QString &from, const QString &to,
                        const QString &model);
    // A double-click on a group header or footer of the tab 2 summary; firstRecord is the group's
    // first record.
    void CostSectionDblClick(int firstRecord);
    void PCChange(int index);
    void GroupingClick();
    // The recompute: all lines (N3) or lines without a cost price (N4).
    void RecomputeClick(bool all);

    // The view on show in the tab 2 places for the radio buttons.
    int costTotalView() const;
    int costDetailView() const;

    QTabWidget *PC = nullptr;
    QWidget *TS_1 = nullptr;
    QWidget *TS_2 = nullptr;
    QFrame *PDETAIL_2 = nullptr;
    QLabel *PDETAIL_2_TITLE = nullptr;
    QFrame *PDETAIL_3 = nullptr;
    QLabel *PDETAIL_3_TITLE = nullptr;
    QSplitter *S2 = nullptr;
    QFrame *PTOTAL_NO2 = nullptr;
    QLabel *PTOTAL_NO2_TITLE = nullptr;
    QFrame *PDETAIL_4 = nullptr;
    QLabel *PDETAIL_NO2_TITLE = nullptr;
    QRadioButton *rbcs = nullptr;
    QRadioButton *rbsp = nullptr;
    QAction *N3 = nullptr;
    QAction *N4 = nullptr;

protected:
    void RunSearch(const SearchParts &parts) override;
    void SetReportParameters(int view) override;
    void DrillDown(TGridppReport *) override {}
    void placeView(int view, QWidget *viewer) override;
    void FormShow() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString status() const;
    void hideCompareDetail();
    void hideCostDetail();
    void fitDetails();

    QStackedWidget *m_costTotals = nullptr;
    QStackedWidget *m_costDetails = nullptr;
    // The name and model of the last tab 2 drill-down, for the detail's parameters.
    QString m_costName, m_costModel;
};

} // namespace tavrin
