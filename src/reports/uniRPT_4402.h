#pragma once
// The fund flow report (资金流水汇总表, TfrmRPT_4402): the audited income and expense documents of
// one fund account, or of all accounts, over a date range after the opening-balance row, with a
// running balance; the account's current balance stands above the list (LBALENCE).
#include "reports/uniRPT_4303.h"

class QLabel;

namespace tavrin {

class TfrmRPT_4402 : public TfrmMoneyReportBase {
    Q_OBJECT
public:
    explicit TfrmRPT_4402(QWidget *parent = nullptr);

    // Rebuilds the work table and shows it; true when the batch went through. A balance that
    // cannot be read stops the run with the read-failure text before anything is sent.
    void ShowReport(const QString &from, const QString &to, const QString &account);

    QComboBox *edaccount = nullptr;   // the list base's search box
    QLabel *LBALENCE = nullptr;

protected:
    void RunSearch(const SearchParts &parts) override;
    void SetReportParameters(int view) override;
    void DrillDown(TGridppReport *) override {}

private:
    QString m_account;
    BalanceFigures m_figures;
};

} // namespace tavrin
