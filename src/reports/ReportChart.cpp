/*
 * Draws a list of labelled amounts as a pie or as bars, with a wrapped legend list under the
 * chart. ShowRows keeps every row in m_rows, cuts them to the drawn points and fills both series
 * at once. The radio buttons then only switch which series, axes and legend lines are visible, so
 * a switch rebuilds no data. Clear and ShowRows both end in applyActive, which refills the legend.
 */
#include "reports/ReportChart.h"

#include "common/SqlText.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLegend>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPieSeries>
#include <QPieSlice>
#include <QRadioButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

namespace tavrin {

namespace {

// A colour of its own for each of the drawn points (golden-angle hues).
QColor pointColour(int index)
{
    // Steps the hue by 137 degrees, so indices 0, 1, 2 and 3 give hues 0, 137, 274 and 51. Because
    // 137 and 360 share no factor, the first 360 indices all differ.
    return QColor::fromHsv((index * 137) % 360, 170, 225);
}

} // namespace

QList<ChartPoint> ChartDrawnPoints(const QList<ChartPoint> &rows, int limit)
{
    // A limit under 2, or a list that fits, returns the rows unchanged. With 35 rows and a limit
    // of 30, rows 0 to 28 are kept and "其他" sums rows 29 to 34, giving 30 points. Nothing is
    // sorted here.
    if (limit < 2 || rows.size() <= limit)
        return rows;
    QList<ChartPoint> out = rows.mid(0, limit - 1);
    double rest = 0;
    for (qsizetype i = limit - 1; i < rows.size(); ++i)
        rest += rows.at(i).value;
    out << ChartPoint{QStringLiteral("其他"), rest};
    return out;
}

QString PieSliceLabel(const QString &label, double percentage, double value)
{
    // The percentage arrives as a fraction, so 0.256 becomes "25.6% ".
    return label + QLatin1Char(' ') + FormatFloat(QStringLiteral("0.0"), percentage * 100) + QStringLiteral("% ")
           + FormatFloat(QStringLiteral("#,##0.00"), value);
}

TReportChart::TReportChart(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PCHART"));
    chart = new QChart;
    // The chart's own legend cuts long names short; the pane's legend list shows them in full.
    chart->legend()->setVisible(false);
    DB_PIE = new QPieSeries;
    DB_PIE->setObjectName(QStringLiteral("DB_PIE"));
    DB_BAR = new QBarSeries;
    DB_BAR->setObjectName(QStringLiteral("DB_BAR"));
    DB_BAR->setLabelsVisible(true);
    chart->addSeries(DB_PIE);
    chart->addSeries(DB_BAR);
    // Each bar set holds one value, so a single blank category carries all the bars side by side.
    m_axisX = new QBarCategoryAxis;
    m_axisX->append(QStringLiteral(" "));
    m_axisY = new QValueAxis;
    m_axisY->setLabelFormat(QStringLiteral("%.2f"));
    chart->addAxis(m_axisX, Qt::AlignBottom);
    chart->addAxis(m_axisY, Qt::AlignLeft);
    DB_BAR->attachAxis(m_axisX);
    DB_BAR->attachAxis(m_axisY);

    DBC = new QChartView(chart, this);
    DBC->setObjectName(QStringLiteral("DBC"));
    DBC->setRenderHint(QPainter::Antialiasing);
    DBC->setMinimumSize(0, 0);

    RB_PIE = new QRadioButton(QStringLiteral("饼图"), this);
    RB_PIE->setObjectName(QStringLiteral("RB_PIE"));
    RB_BAR = new QRadioButton(QStringLiteral("柱状图"), this);
    RB_BAR->setObjectName(QStringLiteral("RB_BAR"));
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(RB_PIE);
    kinds->addButton(RB_BAR);
    // This is ticked before the toggled handlers are connected, so no handler runs here; the Clear
    // at the end applies the state.
    RB_PIE->setChecked(true);
    connect(RB_PIE, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RB_PIEClick();
    });
    connect(RB_BAR, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RB_BARClick();
    });

    LEGEND = new QListWidget(this);
    LEGEND->setObjectName(QStringLiteral("LEGEND"));
    LEGEND->setWordWrap(true);
    LEGEND->setTextElideMode(Qt::ElideNone);
    LEGEND->setResizeMode(QListView::Adjust);
    LEGEND->setSelectionMode(QAbstractItemView::NoSelection);
    LEGEND->setFocusPolicy(Qt::NoFocus);
    LEGEND->setFrameShape(QFrame::NoFrame);
    LEGEND->setMaximumHeight(160);

    auto *radios = new QHBoxLayout;
    radios->addWidget(RB_PIE);
    radios->addWidget(RB_BAR);
    radios->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(DBC, 1);
    layout->addWidget(LEGEND);
    layout->addLayout(radios);
    setMinimumWidth(1);
    Clear();
}

void TReportChart::Clear()
{
    m_rows.clear();
    DB_PIE->clear();
    DB_BAR->clear();
    m_axisY->setRange(0, 1);
    chart->setTitle(QString::fromUtf8(kEmptyChartTitle));
    applyActive();
}

void TReportChart::ShowRows(const QList<ChartPoint> &rows)
{
    if (rows.isEmpty()) {
        Clear();
        return;
    }
    m_rows = rows;
    DB_PIE->clear();
    DB_BAR->clear();
    // Only the drawn points feed the series, while m_rows keeps all rows, including those summed
    // into "其他".
    const QList<ChartPoint> drawn = ChartDrawnPoints(rows);
    double low = 0, high = 0;
    QList<QBarSet *> sets;
    for (int i = 0; i < drawn.size(); ++i) {
        const ChartPoint &p = drawn.at(i);
        auto *set = new QBarSet(p.label);
        set->append(p.value);
        // A point's slice and bar take the same index colour. A skipped non-positive pie value
        // leaves its colour unused instead of shifting the colours that follow.
        set->setColor(pointColour(i));
        sets << set;
        low = std::min(low, p.value);
        high = std::max(high, p.value);
        if (p.value > 0) {
            QPieSlice *slice = DB_PIE->append(p.label, p.value);
            slice->setColor(pointColour(i));
        }
    }
    DB_BAR->append(sets);
    // Labels are rewritten only after every slice is in, because each slice's percentage depends
    // on the sum of all of them.
    for (QPieSlice *slice : DB_PIE->slices())
        slice->setLabel(PieSliceLabel(slice->label(), slice->percentage(), slice->value()));
    // Since low and high start at 0, zero is always in range. All values 0 give a range of 0 to 1;
    // values -5 and 20 give -5 to 20.
    m_axisY->setRange(low, high > low ? high : low + 1);
    chart->setTitle(QString());
    applyActive();
}

QString TReportChart::TitleText() const { return chart->title(); }

bool TReportChart::PieActive() const { return DB_PIE->isVisible(); }

bool TReportChart::BarActive() const { return DB_BAR->isVisible(); }

void TReportChart::RB_PIEClick() { applyActive(); }

void TReportChart::applyActive()
{
    // The two buttons share an exclusive group, so one is checked and one series shows. The axes
    // belong to the bars only.
    const bool pie = RB_PIE->isChecked();
    const bool bar = RB_BAR->isChecked();
    DB_PIE->setVisible(pie);
    DB_BAR->setVisible(bar);
    m_axisX->setVisible(bar);
    m_axisY->setVisible(bar);
    fillLegend();
}

void TReportChart::fillLegend()
{
    LEGEND->clear();
    auto add = [this](const QString &text, const QColor &colour) {
        QPixmap swatch(12, 12);
        swatch.fill(colour);
        auto *item = new QListWidgetItem(QIcon(swatch), text, LEGEND);
        item->setToolTip(text);
    };
    // Legend lines come from the visible series, so a pie lists only positive values. With nothing
    // listed, as after Clear, the list is hidden.
    if (DB_PIE->isVisible()) {
        for (QPieSlice *slice : DB_PIE->slices())
            add(slice->label(), slice->color());
    } else if (DB_BAR->isVisible()) {
        for (QBarSet *set : DB_BAR->barSets())
            add(set->label() + QLatin1Char(' ') + FormatFloat(QStringLiteral("#,##0.00"), set->at(0)), set->color());
    }
    LEGEND->setVisible(LEGEND->count() > 0);
}

} // namespace tavrin
