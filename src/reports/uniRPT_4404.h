#pragma once
// The order progress report (客户订货发货进度表, TfrmRPT_4404): the lines of audited customer
// orders of a date range with their ordered, delivered and outstanding quantities, filtered by
// completion, and on a double-click the audited delivery lines made from that order (按整单) or
// from that order line (按单品) in the panel beside them.
#include "reports/OrderProgressSql.h"
#include "reports/ReportWindowBase.h"

class QRadioButton;

namespace tavrin {

class TfrmRPT_4404 : public TfrmReportBase {
    Q_OBJECT
public:
    explicit TfrmRPT_4404(QWidget *parent = nullptr);

    // The show steps of the order lines (GRDV_ORDER) and of the delivery lines (GRDV_DETAIL).
    void ShowOrders(const QString &SQL);
    void ShowDetail(const QString &SQL);
    orderprogresssql::OrderCompletion completion() const;

    // 标识选择
    QRadioButton *rball = nullptr;
    QRadioButton *rbywg = nullptr;
    QRadioButton *rbwwg = nullptr;
    // 发货明细查看方式
    QRadioButton *rbonebill = nullptr;
    QRadioButton *rbonesp = nullptr;

protected:
    void RunSearch(const SearchParts &parts) override;
    void DrillDown(TGridppReport *order) override;
};

} // namespace tavrin
