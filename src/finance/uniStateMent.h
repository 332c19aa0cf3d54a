#pragma once
// The customer statement "客户销售应收对账单" (TfrmSaleStateMent, module 1105) and the supplier
// statement "供应商采购应付对账单" (TfrmProcureStateMent, module 1205): one merchant, a date range,
// the work table rebuilt in one batch (StatementSql.h) and its view shown and printed.
#include "common/ui/uniListBase.h"
#include "finance/StatementSql.h"

class QLabel;
class QPushButton;

namespace tavrin {

// What differs between the two statements.
struct StatementWindowRow {
    const statementsql::StatementSide *side = nullptr;
    bool customers = true;            // customers' balance functions and names, else suppliers'
    QString objectName, caption, title;
    int templateId = 0;
    QString reportTitle;
    int permission = 0;               // toolbar and print
    QString nameLabel, nameHint, nameEmptyText;
    QString mustEnter, notFound;      // "必须输入客户名称！", "客户名称不存在！"
    QString nameParameter, initialParameter;   // "客户名称", "客户初始余额"
    int printKind = 0;
    QString logModule, logMemo;       // "销售应收对账单", "销售应收对账"
};

const StatementWindowRow &SaleStatementRow();
const StatementWindowRow &ProcureStatementRow();

class TfrmStatementBase : public TfrmListBase {
    Q_OBJECT
public:
    TfrmStatementBase(const StatementWindowRow &row, QWidget *parent = nullptr);

    // Rebuilds the work table for the merchant id and the range, then shows the statement: the
    // balances, then the work table and its rows, each in one call off the window thread. name
    // (when given) heads the balance label.
    void BuildStatement(const QString &from, const QString &to, const QString &merchantId,
                        const QString &name = QString());
    void sbprintClick();

    QLabel *LBALENCE = nullptr;
    QPushButton *sbprint = nullptr;

protected:
    // The search: merchant checks, the balance label, then BuildStatement; never a query of its own.
    QString SearchQuery(const SearchParts &parts) override;
    void SetReportParameters(int view) override;

private:
    StatementWindowRow m_row;
    QString m_opening, m_atStart, m_current, m_from, m_to;
};

class TfrmSaleStateMent : public TfrmStatementBase {
    Q_OBJECT
public:
    explicit TfrmSaleStateMent(QWidget *parent = nullptr) : TfrmStatementBase(SaleStatementRow(), parent) {}
};

class TfrmProcureStateMent : public TfrmStatementBase {
    Q_OBJECT
public:
    explicit TfrmProcureStateMent(QWidget *parent = nullptr) : TfrmStatementBase(ProcureStatementRow(), parent) {}
};

} // namespace tavrin
