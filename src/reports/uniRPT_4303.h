#pragma once
// The account report (账户余额统计表, TfrmRPT_4303): one row per fund account for a date range and,
// on a double-click, the account's income and expense documents with a running balance; and the
// income and expense item report (收支项目统计表, TfrmRPT_4304): the documents summed by item and,
// on a double-click, the documents of one item.
#include "reports/ArrearsReportSql.h"
#include "reports/ReportWindowBase.h"

class QRadioButton;

namespace tavrin {

// The "记收入" and "记支出" buttons of both windows.
class TfrmMoneyReportBase : public TfrmReportBase {
    Q_OBJECT
public:
    explicit TfrmMoneyReportBase(const ReportWindowSpec &spec, QWidget *parent = nullptr);
    void sbaddshouruClick();
    void sbaddzhichuClick();

    QPushButton *sbaddshouru = nullptr;
    QPushButton *sbaddzhichu = nullptr;
};

class TfrmRPT_4303 : public TfrmMoneyReportBase {
    Q_OBJECT
public:
    explicit TfrmRPT_4303(QWidget *parent = nullptr);
    void ShowTotal(const QString &account, const QString &from, const QString &to);
    void ShowDetail(const QString &from, const QString &to, const QString &account);

protected:
    void RunSearch(const SearchParts &parts) override;
    void SearchStarting() override { ClearForSearch(); }
    void SetReportParameters(int view) override;
    void DrillDown(TGridppReport *total) override;

private:
    QString m_account;
    BalanceFigures m_figures;
};

class TfrmRPT_4304 : public TfrmMoneyReportBase {
    Q_OBJECT
public:
    explicit TfrmRPT_4304(QWidget *parent = nullptr);
    void ShowTotal(const QString &item, const QString &from, const QString &to);
    void ShowDetail(const QString &item, const QString &from, const QString &to);
    // A class button: both viewers stopped and cleared, the detail hidden.
    void ClassClick();

    QRadioButton *rball = nullptr;
    QRadioButton *rbshouru = nullptr;
    QRadioButton *rbzhichu = nullptr;

protected:
    void RunSearch(const SearchParts &parts) override;
    void SearchStarting() override { ClearForSearch(); }
    void SetReportParameters(int view) override;
    void DrillDown(TGridppReport *total) override;
    void FormShow() override;

private:
    arrearssql::ItemClass itemClass() const;
    QString m_item;
};

} // namespace tavrin
