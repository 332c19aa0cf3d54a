#pragma once
// The receivables report (应收账款统计表, TfrmRPT_4301) and its twin, the payables report
// (应付账款统计表, TfrmRPT_4302): a summary per merchant for a date range and, on a double-click,
// that merchant's documents with a running balance.
#include "reports/ArrearsReportSql.h"
#include "reports/ReportWindowBase.h"

namespace tavrin {

class TfrmRPT_4301 : public TfrmReportBase {
    Q_OBJECT
public:
    explicit TfrmRPT_4301(QWidget *parent = nullptr) : TfrmRPT_4301(arrearssql::ReceivablesSide(), parent) {}
    TfrmRPT_4301(const arrearssql::ArrearsSide &side, QWidget *parent);

    void ShowTotal(const QString &condition, const QString &filter, const QString &from, const QString &to);
    void ShowDetail(const QString &merchantId, const QString &merchantName, const QString &from, const QString &to);
    void sbnewbillClick();

    QPushButton *sbnewbill = nullptr;

protected:
    void RunSearch(const SearchParts &parts) override;
    void SearchStarting() override { ClearForSearch(); }
    void SetReportParameters(int view) override;
    void DrillDown(TGridppReport *total) override;

private:
    // The detail once the merchant's figures came.
    void showDetail(const QString &merchantId, const QString &merchantName, const QString &from, const QString &to,
                    const BalanceFigures &figures);
    const arrearssql::ArrearsSide &m_side;
    // The figures of the last drill-down, for the detail's parameters.
    QString m_name;
    BalanceFigures m_figures;
};

class TfrmRPT_4302 : public TfrmRPT_4301 {
    Q_OBJECT
public:
    explicit TfrmRPT_4302(QWidget *parent = nullptr) : TfrmRPT_4301(arrearssql::PayablesSide(), parent) {}
};

} // namespace tavrin
