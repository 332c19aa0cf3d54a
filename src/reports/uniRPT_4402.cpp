/*
 * Builds the fund flow window on the money report base: one list of a fund account's movements, or
 * of all accounts, after an opening balance, with a running balance. A search hides the balance
 * label and calls ShowReport. ShowReport reads the account's balance figures off the window thread
 * and then, in the callback, shows the current balance above the list, remembers the account and
 * figures, and runs the work table from the opening balance. SetReportParameters hands the account
 * and the figures to the template, each figure formatted like its balance column.
 */
#include "reports/uniRPT_4402.h"

#include "common/Balance.h"
#include "common/Messages.h"
#include "platform/UiSeam.h"
#include "common/SqlText.h"
#include "reportengine/Format.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/FundFlowReportSql.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace tavrin {

namespace {

// Window settings: an account search box fed by the account names, a date range with its menu and
// last-period choices, and template 311. There is no detail template.
ReportWindowSpec fundFlowSpec()
{
    ReportWindowSpec s;
    ListSpec &l = s.list;
    l.completionAtStart = false;
    l.objectName = QStringLiteral("frmRPT_4402");
    l.caption = QStringLiteral("资金流水汇总表");
    l.title = l.caption;
    l.features = ListSpec::SearchBox | ListSpec::DateRange | ListSpec::DateMenu | ListSpec::LastPeriods;
    l.emptySearch = ListSpec::EmptySearch::SearchesAll;
    l.toolbar = ListSpec::ToolbarSwitch::Checked;
    l.toolbarPermission = 440213;
    l.searchNamesSQL = arrearssql::AccountNames();
    l.searchLabel = QStringLiteral("资金账户:");
    l.dateLabel = QStringLiteral("从");
    l.dateToLabel = QStringLiteral("到");
    s.totalTemplate = 311;
    s.totalTitle = QStringLiteral("ZELMOR - 资金流水汇总表");
    s.totalResortable = false;   // the running balance follows the order of the rows
    return s;
}

// Shown in the label and passed as the account parameter when the account box is empty.
const QString kAllAccounts = QStringLiteral("所有账户");

// A balance of the heading as the body's balance column shows its figures ("1,204,698.46").
QString headingFigure(const report::ReportTemplate &t, const QString &figure)
{
    // Takes the format of the template's FBALANCE column. With no such column or an empty format
    // it uses "#,##0.00": 1204698.46 becomes "1,204,698.46".
    const int c = t.columnIndex(QStringLiteral("FBALANCE"));
    const QString format = c >= 0 && !t.columns[c].format.isEmpty() ? t.columns[c].format : QStringLiteral("#,##0.00");
    const auto value = ParseNumber(figure);
    // A figure that does not parse as a number, such as an empty one, is returned unchanged.
    return value ? report::formatNumber(*value, format) : figure;
}

} // namespace

TfrmRPT_4402::TfrmRPT_4402(QWidget *parent) : TfrmMoneyReportBase(fundFlowSpec(), parent)
{
    // The account box is the base's search box, renamed.
    edaccount = edcs;
    edaccount->setObjectName(QStringLiteral("edaccount"));
    edaccount->lineEdit()->setPlaceholderText(QStringLiteral("请输入或下拉选择资金账户"));
    edaccount->setToolTip(QString());
    dtpto->setObjectName(QStringLiteral("dtpend"));
    AdvPanel1->hide();   // the list alone, under the title panel
    LBALENCE = new QLabel(PTOOLS);
    LBALENCE->setObjectName(QStringLiteral("LBALENCE"));
    LBALENCE->setStyleSheet(QStringLiteral("font-weight: bold;"));
    // Hidden until a read returns a current balance.
    LBALENCE->hide();
    // Goes at index 1 of the tool panel, but only when that panel's layout is a box layout.
    if (auto *tools = qobject_cast<QBoxLayout *>(PTOOLS->layout()))
        tools->insertWidget(1, LBALENCE);
}

void TfrmRPT_4402::RunSearch(const SearchParts &parts)
{
    // Hidden first, so a previous account's balance does not stay up when the new read returns no
    // current balance.
    LBALENCE->hide();
    ShowReport(parts.from, parts.to, parts.searchText);
}

void TfrmRPT_4402::ShowReport(const QString &from, const QString &to, const QString &account)
{
    // The old list is stopped and cleared before the template check, so it is gone even when the
    // check fails.
    GRDV(kTotal)->Stop();
    GR(kTotal)->Clear();
    if (!TemplateCheck(kTotal))
        return;
    // The figures (the current balance among them, for the heading) off the window thread, then
    // the work table.
    ReadBalanceFiguresWaiting(BalanceKind::Account, account, from, [this, from, to, account](const BalanceFigures &f) {
        // An empty current balance leaves the label hidden. An unparseable one is shown as zero.
        if (!f.current.isEmpty()) {
            LBALENCE->setText(QStringLiteral("【%1】: 账户余额 ￥ %2")
                                  .arg(account.isEmpty() ? kAllAccounts : account,
                                       FormatJine(ParseNumber(f.current).value_or(0))));
            LBALENCE->show();
        }
        // Stored before the run, for SetReportParameters.
        m_account = account;
        m_figures = f;
        // The opening balance is passed to the batch as the start of the running balance.
        RunWorkTable(kTotal, fundflowsql::FundFlowBatch(account, f.opening, from, to), fundflowsql::FundFlowRead());
    });
}

void TfrmRPT_4402::SetReportParameters(int view)
{
    // Only the list has parameters.
    if (view != kTotal)
        return;
    // Each figure is formatted with this template's balance column format, so the heading matches
    // the body. Names whose ParameterIndex is not above zero are skipped.
    TGridppReport *r = GR(kTotal);
    const QList<QPair<QString, QString>> params = {
        {QStringLiteral("资金账户"), m_account.isEmpty() ? kAllAccounts : m_account},
        {QStringLiteral("账户初始余额"), headingFigure(r->Template(), m_figures.initial)},
        {QStringLiteral("期初余额"), headingFigure(r->Template(), m_figures.opening)},
        {QStringLiteral("账户余额"), headingFigure(r->Template(), m_figures.current)},
    };
    for (const auto &p : params)
        if (r->ParameterIndex(p.first) > 0)
            r->ParameterByName(p.first).SetAsString(p.second);
}

} // namespace tavrin
