#pragma once
// The product receipts and issues report (商品收发汇总表, TfrmRPT_4401): for a date range one row
// per product with its opening quantity, the quantities delivered and purchased and the closing
// quantity; a double-click on a product shows its audited delivery and purchase lines with a
// running quantity beside the summary. The name and model text boxes choose the products.
#include "reports/ReportWindowBase.h"

class QComboBox;

namespace tavrin {

class TfrmRPT_4401 : public TfrmReportBase {
    Q_OBJECT
public:
    explicit TfrmRPT_4401(QWidget *parent = nullptr);

    void ShowTotal(const QString &from, const QString &to, const QString &name, const QString &spec);
    void ShowDetail(const QString &from, const QString &to, const QString &modelId, const QString &name,
                    const QString &spec);
    void sbaddshouruClick();
    void sbaddzhichuClick();

    QComboBox *edCPNAME = nullptr;   // the list base's search box
    QComboBox *edCPXHGG = nullptr;   // switches completion together with edCPNAME
    QPushButton *sbaddshouru = nullptr;
    QPushButton *sbaddzhichu = nullptr;

protected:
    void RunSearch(const SearchParts &parts) override;
    void SetReportParameters(int view) override;
    void DrillDown(TGridppReport *total) override;
    void FormShow() override;
    QStringList OpeningReads() const override;

private:
    void fillSpecs();
    // The boxes' texts of the last search and the figures of the last drill-down, for the parameters.
    QString m_name, m_spec;
    BalanceFigures m_figures;
};

} // namespace tavrin
