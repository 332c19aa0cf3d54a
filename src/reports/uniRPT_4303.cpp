/*
 * Account balance and income/expense item windows, both on a base that adds the record-income and
 * record-expense buttons. moneySpecOf() sets each window's texts, templates, rights and features.
 * The account window works like the arrears report: a total work-table batch, then on drill-down
 * it waits for the account's balance figures and runs a detail batch seeded with the opening
 * figure. The item window has no work table and no balance figures. It reads directly through
 * ShowListWaiting, filtered by the ticked statuses and the class radio buttons. Each window's
 * SetReportParameters writes the stored account figures or item name into its templates.
 */
#include "reports/uniRPT_4303.h"

#include "common/Balance.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "platform/UiSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tavrin {

namespace {

// Accounts give frmRPT_4303, templates 421 and 422 and right 430313; items give frmRPT_4304, 431,
// 432 and 430413.
ReportWindowSpec moneySpecOf(bool accounts)
{
    ReportWindowSpec s;
    ListSpec &l = s.list;
    l.objectName = accounts ? QStringLiteral("frmRPT_4303") : QStringLiteral("frmRPT_4304");
    l.caption = accounts ? QStringLiteral("账户余额统计表") : QStringLiteral("收支项目统计表");
    l.title = l.caption;
    // Only the item window gets the status filter; accounts add 0u so the combined flags stay
    // unsigned.
    l.features = ListSpec::SearchBox | ListSpec::DateRange | ListSpec::DateMenu
                 | (accounts ? 0u : unsigned(ListSpec::StatusFilter));
    l.emptySearch = ListSpec::EmptySearch::SearchesAll;
    l.toolbar = ListSpec::ToolbarSwitch::Checked;
    l.toolbarPermission = accounts ? 430313 : 430413;
    l.searchNamesSQL = accounts ? arrearssql::AccountNames() : arrearssql::ItemNames();
    l.searchLabel = accounts ? QStringLiteral("资金账户:") : QStringLiteral("收支项目:");
    l.dateLabel = QStringLiteral("从");
    l.dateToLabel = QStringLiteral("到");
    s.totalTemplate = accounts ? 421 : 431;
    s.detailTemplate = accounts ? 422 : 432;
    s.totalTitle = accounts ? QStringLiteral("ZELMOR - 账户余额统计汇总表") : QStringLiteral("ZELMOR - 收支项目汇总表");
    s.detailTitle = accounts ? QStringLiteral("ZELMOR - 账户余额统计明细表") : QStringLiteral("ZELMOR - 收支项目明细表");
    s.detailResortable = !accounts;
    s.totalHeading = accounts ? QStringLiteral("资金账户余额汇总表（双击某个资金账户可查看明细报表）")
                              : QStringLiteral("收支项目汇总表（双击某个收支项目可查看明细报表）");
    s.detailHeading = accounts ? QStringLiteral("资金账户流水明细表") : QStringLiteral("收支项目明细表");
    s.detailFraction = accounts ? 0.6 : 0.75;
    return s;
}

// yyyy-MM-dd matches the date texts the batches compare against.
QString day(const QDateEdit *d) { return d->date().toString(QStringLiteral("yyyy-MM-dd")); }

void setParams(TGridppReport *r, const QList<QPair<QString, QString>> &params)
{
    for (const auto &p : params)
        if (r->ParameterIndex(p.first) > 0)
            r->ParameterByName(p.first).SetAsString(p.second);
}

} // namespace

TfrmMoneyReportBase::TfrmMoneyReportBase(const ReportWindowSpec &spec, QWidget *parent) : TfrmReportBase(spec, parent)
{
    sbaddshouru = addToolButton(QStringLiteral("sbaddshouru"), QStringLiteral("记收入"), QStringLiteral("增加一笔收入"));
    sbaddzhichu = addToolButton(QStringLiteral("sbaddzhichu"), QStringLiteral("记支出"), QStringLiteral("增加一笔支出"));
    connect(sbaddshouru, &QPushButton::clicked, this, [this] { sbaddshouruClick(); });
    connect(sbaddzhichu, &QPushButton::clicked, this, [this] { sbaddzhichuClick(); });
}

void TfrmMoneyReportBase::sbaddshouruClick() { OpenNewDocument(160011, QStringLiteral("TfrmShouRuDan")); }
void TfrmMoneyReportBase::sbaddzhichuClick() { OpenNewDocument(160111, QStringLiteral("TfrmZhiChuDan")); }

// ---- Accounts ----------------------------------------------------------------------------------

TfrmRPT_4303::TfrmRPT_4303(QWidget *parent) : TfrmMoneyReportBase(moneySpecOf(true), parent)
{
    edcs->setObjectName(QStringLiteral("edaccount"));
    edcs->lineEdit()->setPlaceholderText(QStringLiteral("请输入或下拉选择资金账户"));
}

void TfrmRPT_4303::RunSearch(const SearchParts &parts)
{
    HideDetail();
    // The raw box text is passed, not the word search condition, since the account batch takes one
    // account name.
    ShowTotal(parts.searchText, parts.from, parts.to);
}

void TfrmRPT_4303::ShowTotal(const QString &account, const QString &from, const QString &to)
{
    m_account = account;
    RunWorkTable(kTotal, arrearssql::AccountTotalBatch(account, from, to), arrearssql::AccountTotalRead());
}

void TfrmRPT_4303::ShowDetail(const QString &from, const QString &to, const QString &account)
{
    GRDV(kDetail)->Stop();
    GR(kDetail)->Clear();
    if (!TemplateCheck(kDetail))
        return;
    // The lambda copies from, to and account; m_figures and m_account change only when the figures
    // arrive.
    ReadBalanceFiguresWaiting(BalanceKind::Account, account, from, [this, from, to, account](const BalanceFigures &f) {
        m_figures = f;
        m_account = account;
        // The title names the account also when its detail has no rows.
        PDETAIL_TITLE->setText(QStringLiteral("资金账户流水明细表  →【%1】账户余额：￥%2")
                                   .arg(account, FormatJine(ParseNumber(m_figures.current).value_or(0))));
        RunWorkTable(kDetail, arrearssql::AccountDetailBatch(account, m_figures.opening, from, to),
                     arrearssql::AccountDetailRead());
    });
}

void TfrmRPT_4303::DrillDown(TGridppReport *total)
{
    const QString account = total->FieldByName(QStringLiteral("FACCOUNT")).AsString().trimmed();
    // An empty account cell ends the drill-down without showing a detail.
    if (!account.isEmpty())
        ShowDetail(day(dtpfrom), day(dtpto), account);
}

void TfrmRPT_4303::SetReportParameters(int view)
{
    if (view == kTotal) {
        // Reads the box as it is at print time, so text edited after the search is what the total
        // prints.
        setParams(GR(kTotal), {{QStringLiteral("资金账户"), edcs->currentText().trimmed()}});
        return;
    }
    setParams(GR(kDetail), {{QStringLiteral("资金账户"), m_account},
                            {QStringLiteral("账户初始余额"), m_figures.initial},
                            {QStringLiteral("期初余额"), m_figures.opening},
                            {QStringLiteral("账户余额"), m_figures.current}});
}

// ---- Items -------------------------------------------------------------------------------------

TfrmRPT_4304::TfrmRPT_4304(QWidget *parent) : TfrmMoneyReportBase(moneySpecOf(false), parent)
{
    edcs->setObjectName(QStringLiteral("edstyle"));
    edcs->lineEdit()->setPlaceholderText(QStringLiteral("请输入或下拉选择收支项目"));
    auto *classLabel = new QLabel(QStringLiteral("类别选择:"), this);
    rball = new QRadioButton(QStringLiteral("全部"), this);
    rball->setObjectName(QStringLiteral("rball"));
    rbshouru = new QRadioButton(QStringLiteral("收入类"), this);
    rbshouru->setObjectName(QStringLiteral("rbshouru"));
    rbzhichu = new QRadioButton(QStringLiteral("支出类"), this);
    rbzhichu->setObjectName(QStringLiteral("rbzhichu"));
    // Income is the class used until another button is clicked.
    rbshouru->setChecked(true);
    toolRow()->addWidget(classLabel);
    for (QRadioButton *b : {rball, rbshouru, rbzhichu}) {
        toolRow()->addWidget(b);
        // Each class click only clears results; the new class takes effect at the next search.
        connect(b, &QRadioButton::clicked, this, [this] { ClassClick(); });
    }
    toolRow()->addStretch(1);
}

void TfrmRPT_4304::FormShow()
{
    TfrmMoneyReportBase::FormShow();
    edStatus->showAll();
}

arrearssql::ItemClass TfrmRPT_4304::itemClass() const
{
    // 全部 wins over the others, then 支出类; any other state counts as income.
    return rball->isChecked() ? arrearssql::ItemClass::All : rbzhichu->isChecked() ? arrearssql::ItemClass::Expense : arrearssql::ItemClass::Income;
}

void TfrmRPT_4304::RunSearch(const SearchParts &parts)
{
    HideDetail();
    ShowTotal(parts.searchText, parts.from, parts.to);
}

void TfrmRPT_4304::ShowTotal(const QString &item, const QString &from, const QString &to)
{
    const QStringList ticked = edStatus->checkedItems();
    if (ticked.isEmpty())
        edStatus->showAll();
    // No work table: the read goes straight to the total viewer.
    ShowListWaiting(arrearssql::ItemTotalRead(item, ticked, itemClass(), from, to), kTotal);
}

void TfrmRPT_4304::ShowDetail(const QString &item, const QString &from, const QString &to)
{
    // Stored before the template check, so the parameter follows the last drill-down even when the
    // detail is not shown.
    m_item = item;
    const QStringList ticked = edStatus->checkedItems();
    if (ticked.isEmpty())
        edStatus->showAll();
    if (!TemplateCheck(kDetail))
        return;
    ShowListWaiting(arrearssql::ItemDetailRead(item, ticked, itemClass(), from, to), kDetail);
    PDETAIL_TITLE->setText(QStringLiteral("收支项目明细表  →【%1】").arg(item));
}

void TfrmRPT_4304::DrillDown(TGridppReport *total)
{
    // An empty item cell does nothing.
    const QString item = total->FieldByName(QStringLiteral("FSTYLE")).AsString().trimmed();
    if (!item.isEmpty())
        ShowDetail(item, day(dtpfrom), day(dtpto));
}

void TfrmRPT_4304::ClassClick()
{
    // Only the total viewer is stopped and cleared here; the detail is just hidden.
    GRDV(kTotal)->Stop();
    GR(kTotal)->Clear();
    HideDetail();
}

void TfrmRPT_4304::SetReportParameters(int view)
{
    // The total template gets no parameters in this window.
    if (view == kDetail)
        setParams(GR(kDetail), {{QStringLiteral("收支项目"), m_item}});
}

} // namespace tavrin
