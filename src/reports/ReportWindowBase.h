#pragma once
// The base of the report windows with a summary and a detail beside it (receivables, payables,
// accounts, income and expense items). View 0 is the summary (GR_TOTAL / GRDV_TOTAL), view 1 the
// detail (GR_DETAIL / GRDV_DETAIL) in the panel PDETAIL on the right, hidden at opening and at each
// search and shown by a double-click on a summary row.
//
// Work-table reports rebuild a work table in one batch and then read its view (RunWorkTable);
// the statements come from the area's builder (reports/ArrearsReportSql.h).
//
// A report without a detail (detailTemplate 0) has the summary alone: no PDETAIL on show, and a
// double-click on a row does nothing unless the subclass handles it. Views a subclass adds after
// view 0 go where its placeView puts them.
#include "common/Balance.h"
#include "common/ui/uniListBase.h"

#include <functional>

class QFrame;
class QLabel;
class QPushButton;

namespace tavrin {

struct ReportWindowSpec {
    ListSpec list;                  // caption, title, features, toolbar permission
    int totalTemplate = 0;
    QString totalTitle;
    bool totalResortable = true;    // false for a summary whose rows carry a running balance
    int detailTemplate = 0;         // 0: the report has no detail view
    QString detailTitle;
    bool detailResortable = false;  // false for rows that carry a running balance
    QString totalHeading;           // AdvPanel1
    QString detailHeading;          // PDETAIL_TITLE at opening
    double detailFraction = 0.6;    // PDETAIL's share of the window's width
};

// The figures of one balance that a detail's heading and parameters show: current (mode 5),
// initial (mode 12) and as of the start date (mode 6), without thousands separators.
struct BalanceFigures {
    QString current;
    QString initial;
    QString opening;
};

class TfrmReportBase : public TfrmListBase {
    Q_OBJECT
public:
    static constexpr int kTotal = 0;
    static constexpr int kDetail = 1;

    explicit TfrmReportBase(const ReportWindowSpec &spec, QWidget *parent = nullptr);

    bool hasDetail() const { return m_report.detailTemplate != 0; }
    // Stops the detail, clears it and hides its panel (each search); nothing without a detail.
    void HideDetail();
    // The start of a search of the work-table reports: the detail hidden, the summary stopped and
    // cleared, so that a search refused for its template leaves no rows of the last one on show.
    void ClearForSearch();
    // The double-click on a summary row: the detail template's test, then the panel, then the drill.
    void TotalDblClick();
    // Reads the three figures of `key` as of `from` in one call; a failed read shows the read-failure
    // text and gives false, so no detail is built on a figure that was never read.
    static bool ReadBalanceFigures(BalanceKind kind, const QString &key, const QString &from, BalanceFigures &out);
    // The same figures read off the window thread: then(figures) runs on the window thread once they
    // came; a failed read shows its reason and then does not run.
    void ReadBalanceFiguresWaiting(BalanceKind kind, const QString &key, const QString &from,
                                   std::function<void(const BalanceFigures &)> then);
    // The new-document buttons: the right (read off the window thread), then the document window
    // with its "新增" log row.
    void OpenNewDocument(int permission, const QString &windowClass);

    QFrame *PTOTAL = nullptr;
    QLabel *AdvPanel1 = nullptr;
    QFrame *PDETAIL = nullptr;
    QLabel *PDETAIL_TITLE = nullptr;
    QSplitter *Splitter1 = nullptr;

protected:
    // Reads the current summary record and shows its detail.
    virtual void DrillDown(TGridppReport *total) = 0;
    void placeView(int view, QWidget *viewer) override;
    void FormShow() override;
    void resizeEvent(QResizeEvent *event) override;
    // A button on the tool panel beside the title.
    QPushButton *addToolButton(const QString &name, const QString &text, const QString &hint);

private:
    void fitDetail();
    ReportWindowSpec m_report;
};

} // namespace tavrin
