/*
 * Receivables and payables window on TfrmReportBase; the side picks texts, templates, rights and
 * SQL. A search hides the detail and rebuilds the per-merchant total work table. Double-clicking a
 * total row runs DrillDown, which checks the row's id and name, then ShowDetail. ShowDetail waits
 * for the merchant's balance figures, and showDetail stores them and fills the detail table.
 * SetReportParameters later writes those stored figures into the detail template.
 */
#include "reports/uniRPT_4301.h"

#include "common/Balance.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniComDataSrv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

namespace tavrin {

namespace {

// Example: the receivables side gives frmRPT_4301, templates 401 and 402 and toolbar right 430113;
// the payables side gives frmRPT_4302, 411, 412 and 430213.
ReportWindowSpec arrearsSpecOf(const arrearssql::ArrearsSide &side)
{
    const bool r = side.receivables;
    ReportWindowSpec s;
    ListSpec &l = s.list;
    l.completionAtStart = false;
    l.objectName = r ? QStringLiteral("frmRPT_4301") : QStringLiteral("frmRPT_4302");
    l.caption = r ? QStringLiteral("应收账款统计表") : QStringLiteral("应付账款统计表");
    l.title = l.caption;
    l.features = ListSpec::SearchBox | ListSpec::FuzzyBox | ListSpec::DateRange | ListSpec::DateMenu
                 | ListSpec::MerchantPicker;
    l.emptySearch = ListSpec::EmptySearch::SearchesAll;
    l.toolbar = ListSpec::ToolbarSwitch::Checked;
    // Toolbar right is module*100+13: 4301 gives 430113.
    l.toolbarPermission = r ? 430113 : 430213;
    l.searchColumns = {"fCSname", "fCSphone", "FCSBianma", "fCSaddress", "fCSlinker",
                       "fCSfax", "FCSNAME_QUANPIN", "FCSNAME_JIANPIN", "FCSEmail"};
    l.exactField = QStringLiteral("FCSName");
    l.merchants = r ? MerchantList::Customers : MerchantList::Suppliers;
    l.searchHint = QStringLiteral("可输入多个条件，以空格分隔");
    l.fuzzyHint = r ? QStringLiteral("不打勾，则严格按照客户名称匹配") : QStringLiteral("不打勾，则严格按照供方名称匹配");
    l.dateLabel = QStringLiteral("从");
    l.dateToLabel = QStringLiteral("到");
    s.totalTemplate = r ? 401 : 411;
    s.detailTemplate = r ? 402 : 412;
    s.totalTitle = r ? QStringLiteral("ZELMOR - 应收账款汇总表") : QStringLiteral("ZELMOR - 应付账款汇总表");
    s.detailTitle = r ? QStringLiteral("ZELMOR - 应收账款明细表") : QStringLiteral("ZELMOR - 应付账款明细表");
    s.totalHeading = r ? QStringLiteral("应收账款汇总表（双击某个客户可查看明细报表）")
                       : QStringLiteral("应付账款汇总表（双击某个供应商可查看明细报表）");
    s.detailHeading = r ? QStringLiteral("应收账款明细表") : QStringLiteral("应付账款明细表");
    s.detailFraction = 0.6;
    return s;
}

} // namespace

// m_side is a reference, so the side passed in must outlive the window.
TfrmRPT_4301::TfrmRPT_4301(const arrearssql::ArrearsSide &side, QWidget *parent) : TfrmReportBase(arrearsSpecOf(side), parent), m_side(side)
{
    Label3->setToolTip(side.receivables ? QStringLiteral("双击选择客户") : QStringLiteral("双击选择供应商"));
    sbnewbill = addToolButton(QStringLiteral("sbnewbill"), side.receivables ? QStringLiteral("新增收款单") : QStringLiteral("新增付款单"),
                              QStringLiteral("新增单据"));
    connect(sbnewbill, &QPushButton::clicked, this, [this] { sbnewbillClick(); });
}

void TfrmRPT_4301::RunSearch(const SearchParts &parts)
{
    // The old merchant's detail is hidden before the new total, so it never sits beside rows it no
    // longer matches.
    HideDetail();
    ShowTotal(parts.text, arrearssql::ArrearsMerchantFilter(m_side), parts.from, parts.to);
}

void TfrmRPT_4301::ShowTotal(const QString &condition, const QString &filter, const QString &from, const QString &to)
{
    RunWorkTable(kTotal, arrearssql::ArrearsTotalBatch(m_side, condition, filter, from, to), arrearssql::ArrearsTotalRead(m_side));
}

void TfrmRPT_4301::ShowDetail(const QString &merchantId, const QString &merchantName, const QString &from, const QString &to)
{
    // Stopping and clearing first keeps old rows out of sight while the figures are read; a failed
    // template check leaves the detail empty.
    GRDV(kDetail)->Stop();
    GR(kDetail)->Clear();
    if (!TemplateCheck(kDetail))
        return;
    ReadBalanceFiguresWaiting(m_side.receivables ? BalanceKind::Customer : BalanceKind::Supplier, merchantId, from,
                              [this, merchantId, merchantName, from, to](const BalanceFigures &figures) {
                                  showDetail(merchantId, merchantName, from, to, figures);
                              });
}

void TfrmRPT_4301::showDetail(const QString &merchantId, const QString &merchantName, const QString &from,
                              const QString &to, const BalanceFigures &figures)
{
    // Kept for SetReportParameters, which runs after this call returns.
    m_name = merchantName;
    m_figures = figures;
    // The title names the merchant also when its detail has no rows.
    const QString amount = FormatJine(ParseNumber(figures.current).value_or(0));
    PDETAIL_TITLE->setText(m_side.receivables
                               ? QStringLiteral("应收账款明细表  →【%1】合计应收账款：￥%2").arg(merchantName, amount)
                               : QStringLiteral("应付账款明细表  →【%1】合计应付账款：￥%2").arg(merchantName, amount));
    // The opening figure seeds the detail's running balance at the start date.
    RunWorkTable(kDetail, arrearssql::ArrearsDetailBatch(m_side, merchantId, figures.opening, from, to), arrearssql::ArrearsDetailRead(m_side));
}

void TfrmRPT_4301::DrillDown(TGridppReport *total)
{
    // Id must parse as a whole number after trimming and the name must be non-empty: "12a" or an
    // empty name ends the drill-down silently.
    const QString id = total->FieldByName(QStringLiteral("FCSID")).AsString().trimmed();
    const QString name = total->FieldByName(QStringLiteral("FCSNAME")).AsString().trimmed();
    bool isInt = false;
    id.toLongLong(&isInt);
    if (!isInt || name.isEmpty())
        return;
    // The dates are read from the pickers now, so a range changed after the search applies to the
    // detail.
    ShowDetail(id, name, dtpfrom->date().toString(QStringLiteral("yyyy-MM-dd")),
               dtpto->date().toString(QStringLiteral("yyyy-MM-dd")));
}

void TfrmRPT_4301::SetReportParameters(int view)
{
    // Only the detail template takes parameters here.
    if (view != kDetail)
        return;
    TGridppReport *r = GR(kDetail);
    const bool rc = m_side.receivables;
    const QList<QPair<QString, QString>> params = {
        {rc ? QStringLiteral("客户名称") : QStringLiteral("供方名称"), m_name},
        {rc ? QStringLiteral("客户应收账款") : QStringLiteral("供方应收账款"), m_figures.current},
        {rc ? QStringLiteral("客户初始余额") : QStringLiteral("供方初始余额"), m_figures.initial},
        {QStringLiteral("期初余额"), m_figures.opening},
    };
    // A parameter ParameterIndex does not report above zero is skipped, so templates may define
    // only some of these.
    for (const auto &p : params)
        if (r->ParameterIndex(p.first) > 0)
            r->ParameterByName(p.first).SetAsString(p.second);
}

void TfrmRPT_4301::sbnewbillClick()
{
    // Receivables opens the receipt window, payables the payment window, each with its own right
    // number.
    if (m_side.receivables)
        OpenNewDocument(110411, QStringLiteral("TfrmSaleShoukuan"));
    else
        OpenNewDocument(120411, QStringLiteral("TfrmProcureFukuan"));
}

} // namespace tavrin
