#pragma once
// The chart pane of the statistics reports (PCHART): a chart of labelled amounts, drawn as a pie
// (series 0, DB_PIE: each slice labelled with its label, percentage and value) or as bars (series 1,
// DB_BAR: one bar and one colour per amount), with the legend shown and the radio buttons RB_PIE
// "饼图" (ticked at start) and RB_BAR "柱状图" under it. Switching between them queries nothing.
//
// The legend (LEGEND, a list under the chart) shows each slice's label, or each bar's label and
// value, in full beside its colour, its lines wrapped to the pane's width. The slice labels stand
// there only: beside a pie in a narrow pane the chart would cut them short.
//
// The pane keeps its own copy of the rows it draws, so a later search of another window never
// changes it. Until the first chart, and whenever a search brings no chart rows, it is empty and
// titled "图形报表".
//
// A chart of many rows draws the largest ones and one more slice or bar "其他" with the sum of the
// rest (see ChartDrawnPoints); the pie leaves out amounts of 0 or less, which it cannot draw.
#include <QFrame>
#include <QList>
#include <QString>

class QListWidget;
class QRadioButton;

QT_BEGIN_NAMESPACE
class QBarSeries;
class QBarCategoryAxis;
class QChart;
class QChartView;
class QPieSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace tavrin {

struct ChartPoint {
    QString label;
    double value = 0;
    bool operator==(const ChartPoint &o) const { return label == o.label && value == o.value; }
};

// The title of an empty chart.
inline constexpr const char *kEmptyChartTitle = "图形报表";
// At most this many slices or bars are drawn.
inline constexpr int kChartMaxDrawn = 30;

// What a chart draws of rows given largest first: all of them when there are at most `limit`,
// else the limit-1 first ones and "其他" with the sum of the rest.
QList<ChartPoint> ChartDrawnPoints(const QList<ChartPoint> &rows, int limit = kChartMaxDrawn);
// A slice's label: the label, the percentage (one decimal) and the value ("#,##0.00").
QString PieSliceLabel(const QString &label, double percentage, double value);

class TReportChart : public QFrame {
    Q_OBJECT
public:
    explicit TReportChart(QWidget *parent = nullptr);

    // Draws the rows (largest first); no rows: Clear.
    void ShowRows(const QList<ChartPoint> &rows);
    // Empties both series and titles the chart "图形报表".
    void Clear();
    // The rows of the chart on show (all of them, also those summed into "其他").
    const QList<ChartPoint> &Rows() const { return m_rows; }
    QString TitleText() const;
    bool PieActive() const;
    bool BarActive() const;
    // RB_PIEClick / RB_BARClick: the pie is active exactly when RB_PIE is ticked, the bars exactly
    // when RB_BAR is.
    void RB_PIEClick();
    void RB_BARClick() { RB_PIEClick(); }

    QChartView *DBC = nullptr;
    QChart *chart = nullptr;
    QPieSeries *DB_PIE = nullptr;
    QBarSeries *DB_BAR = nullptr;
    QRadioButton *RB_PIE = nullptr;
    QRadioButton *RB_BAR = nullptr;
    QListWidget *LEGEND = nullptr;

private:
    void applyActive();
    void fillLegend();
    QList<ChartPoint> m_rows;
    QBarCategoryAxis *m_axisX = nullptr;
    QValueAxis *m_axisY = nullptr;
};

} // namespace tavrin
