/*
 * Builds the product receipts and issues window on the shared report base: a summary of the
 * matching products over a date range and, on a double-click, one product's detail beside it. The
 * name box is the base's search box, and a spec box is added next to it and filled from the spec
 * list each time the form shows. A search hides any open detail, remembers the name and spec, and
 * runs the summary work table. A drill-down first reads the product's balance figures and then
 * runs the detail work table from its opening quantity. SetReportParameters passes the remembered
 * texts and figures to the view it is asked about.
 */
#include "reports/uniRPT_4401.h"

#include "common/Balance.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/StockFlowReportSql.h"
#include "server/uniComDataSrv.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavrin {

namespace {

// Window settings for the base: a name search box fed by the product names statement, a date range
// with its menu and last-period choices, and templates 301 for the summary and 302 for the detail.
ReportWindowSpec stockSpec()
{
    ReportWindowSpec s;
    ListSpec &l = s.list;
    l.completionAtStart = false;
    l.objectName = QStringLiteral("frmRPT_4401");
    l.caption = QStringLiteral("商品收发汇总表");
    l.title = l.caption;
    l.features = ListSpec::SearchBox | ListSpec::DateRange | ListSpec::DateMenu | ListSpec::LastPeriods;
    // An empty name box still runs the search, over all products.
    l.emptySearch = ListSpec::EmptySearch::SearchesAll;
    l.toolbar = ListSpec::ToolbarSwitch::Checked;
    l.toolbarPermission = 440113;
    l.searchNamesSQL = stockflowsql::StockProductNames();
    l.searchLabel = QStringLiteral("名称规格:");
    l.dateLabel = QStringLiteral("从");
    l.dateToLabel = QStringLiteral("到");
    s.totalTemplate = 301;
    s.detailTemplate = 302;
    s.totalTitle = QStringLiteral("ZELMOR - 商品收发汇总报表");
    s.detailTitle = QStringLiteral("ZELMOR - 商品收发明细报表");
    s.totalHeading = QStringLiteral("商品收发汇总表（双击某个商品可查看收发明细报表）");
    s.detailHeading = QStringLiteral("商品收发明细表");
    // The detail panel's share of the window's width.
    s.detailFraction = 0.45;
    return s;
}

// Dates go to the SQL builders as text such as "2024-03-31", whatever the date edit's display
// format is.
QString stockDay(const QDateEdit *d) { return d->date().toString(QStringLiteral("yyyy-MM-dd")); }

// Sets only the names whose ParameterIndex is above zero, so a template that lacks one of them is
// left as it is.
void setStockParams(TGridppReport *r, const QList<QPair<QString, QString>> &params)
{
    for (const auto &p : params)
        if (r->ParameterIndex(p.first) > 0)
            r->ParameterByName(p.first).SetAsString(p.second);
}

} // namespace

TfrmRPT_4401::TfrmRPT_4401(QWidget *parent) : TfrmReportBase(stockSpec(), parent)
{
    // The name box is the base's own search box, renamed; the base keeps driving it.
    edCPNAME = edcs;
    edCPNAME->setObjectName(QStringLiteral("edCPNAME"));
    edCPNAME->lineEdit()->setPlaceholderText(QStringLiteral("商品名称"));
    edCPNAME->setToolTip(QString());
    edCPXHGG = new QComboBox(this);
    edCPXHGG->setObjectName(QStringLiteral("edCPXHGG"));
    edCPXHGG->setEditable(true);
    // NoInsert keeps typed specs out of the list, so it always holds only what fillSpecs read.
    edCPXHGG->setInsertPolicy(QComboBox::NoInsert);
    edCPXHGG->setMinimumWidth(160);
    edCPXHGG->lineEdit()->setPlaceholderText(QStringLiteral("商品规格"));
    // The model text box stands right of the name box in the search bar.
    if (auto *bar = qobject_cast<QBoxLayout *>(layout()->itemAt(0)->layout()); bar && bar->indexOf(edCPNAME) >= 0)
        bar->insertWidget(bar->indexOf(edCPNAME) + 1, edCPXHGG);
    // Registered with the base so that it switches completion together with the name box.
    addCompletionBox(edCPXHGG);
    dtpto->setObjectName(QStringLiteral("dtpend"));

    sbaddshouru = addToolButton(QStringLiteral("sbaddshouru"), QStringLiteral("开发货单"), QStringLiteral("开具发货单"));
    sbaddzhichu = addToolButton(QStringLiteral("sbaddzhichu"), QStringLiteral("开进货单"), QStringLiteral("开具进货单"));
    connect(sbaddshouru, &QPushButton::clicked, this, [this] { sbaddshouruClick(); });
    connect(sbaddzhichu, &QPushButton::clicked, this, [this] { sbaddzhichuClick(); });
}

QStringList TfrmRPT_4401::OpeningReads() const { return {stockflowsql::StockProductSpecs()}; }

void TfrmRPT_4401::FormShow()
{
    TfrmReportBase::FormShow();
    fillSpecs();
}

// Reloads the spec list from the first column of the specs statement.
void TfrmRPT_4401::fillSpecs()
{
    // Cleared first, so a failed or empty read leaves an empty list instead of the previous one.
    edCPXHGG->clear();
    guarded("TfrmRPT_4401::fillSpecs", [&] {
        DataSet ds;
        // A result with no columns is skipped, since the column name is taken from field 0.
        if (DATASRV_OpenDataSet(stockflowsql::StockProductSpecs(), ds) && ds.fieldCount() > 0) {
            QStringList specs;
            const QString column = ds.fieldName(0);
            for (ds.first(); !ds.eof(); ds.next())
                specs << ds.text(column);
            edCPXHGG->addItems(specs);
        }
    });
    // No spec is preselected and the text is blank, so the first search does not narrow by spec.
    edCPXHGG->setCurrentIndex(-1);
    edCPXHGG->setEditText(QString());
}

void TfrmRPT_4401::RunSearch(const SearchParts &parts)
{
    // Any open detail belongs to the previous search, so it is hidden before the new summary runs.
    HideDetail();
    ShowTotal(parts.from, parts.to, parts.searchText, edCPXHGG->currentText().trimmed());
}

void TfrmRPT_4401::ShowTotal(const QString &from, const QString &to, const QString &name, const QString &spec)
{
    // Kept for SetReportParameters, which fills the summary's name and spec parameters from them.
    m_name = name;
    m_spec = spec;
    RunWorkTable(kTotal, stockflowsql::StockTotalBatch(name, spec, from, to), stockflowsql::StockTotalRead());
}

void TfrmRPT_4401::ShowDetail(const QString &from, const QString &to, const QString &modelId, const QString &name,
                              const QString &spec)
{
    // The old detail is stopped and cleared before the template check, so it is gone even when the
    // check fails.
    GRDV(kDetail)->Stop();
    GR(kDetail)->Clear();
    if (!TemplateCheck(kDetail))
        return;
    // The balance figures are read off the window thread; the rest runs in the callback with the
    // figures of the product as of `from`.
    ReadBalanceFiguresWaiting(BalanceKind::Stock, modelId, from, [this, from, to, modelId, name, spec](const BalanceFigures &f) {
        m_figures = f;
        // The title names the product also when its detail has no rows. The stock is a quantity:
        // shown in the quantity format, without a currency sign.
        PDETAIL_TITLE->setText(QStringLiteral("商品收发明细表  →【%1 %2】商品存量：%3")
                                   .arg(name, spec, FormatQty(ParseNumber(m_figures.current).value_or(0))));
        // The opening quantity is passed to the batch as the start of the running quantity.
        RunWorkTable(kDetail, stockflowsql::StockDetailBatch(modelId, m_figures.opening, from, to),
                     stockflowsql::StockDetailRead());
    });
}

void TfrmRPT_4401::DrillDown(TGridppReport *total)
{
    // The product id, name and spec come from the summary's current record.
    const QString id = total->FieldByName(QStringLiteral("FModelID")).AsString().trimmed();
    const QString name = total->FieldByName(QStringLiteral("FCPNAME")).AsString().trimmed();
    const QString spec = total->FieldByName(QStringLiteral("FCPXHGG")).AsString().trimmed();
    // A row whose FModelID is not an integer opens no detail. The dates are those in the date
    // boxes at the double-click, not those of the last search.
    if (IsInt(id))
        ShowDetail(stockDay(dtpfrom), stockDay(dtpto), id, name, spec);
}

// The summary gets the last search's name and spec; any other view gets the three figures of the
// last drill-down.
void TfrmRPT_4401::SetReportParameters(int view)
{
    if (view == kTotal) {
        setStockParams(GR(kTotal), {{QStringLiteral("商品名称"), m_name}, {QStringLiteral("商品规格"), m_spec}});
        return;
    }
    setStockParams(GR(kDetail), {{QStringLiteral("商品初始余量"), m_figures.initial},
                            {QStringLiteral("上期结存"), m_figures.opening},
                            {QStringLiteral("商品库存"), m_figures.current}});
}

// Both buttons open a new document through OpenNewDocument with its own number and form class
// name.
void TfrmRPT_4401::sbaddshouruClick() { OpenNewDocument(110211, QStringLiteral("TfrmSaleBill")); }
void TfrmRPT_4401::sbaddzhichuClick() { OpenNewDocument(120211, QStringLiteral("TfrmProcureBill")); }

} // namespace tavrin
