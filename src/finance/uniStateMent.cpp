/*
 * Sets up the two merchant statement windows from one row of constants per side, then runs the
 * search as a chain of reads off the window thread. SearchQuery checks the typed merchant name,
 * resolves it to an id and hands over to BuildStatement. BuildStatement reads three balances,
 * fills the balance label, builds the work-table batch and runs it. The balances and the range are
 * kept in members, so SetReportParameters can pass them to the report. sbprintClick opens the
 * print selection after a permission check and logs the print.
 */
#include "finance/uniStateMent.h"

#include "common/Balance.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/uniBillPrintSelect.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavrin {

namespace {

// Turns a statement row into the list base's spec. The spec has one view from the row's template,
// a name search over this side's merchants, a date range and a merchant picker. An empty search
// searches everything, and the row's permission gates the toolbar.
ListSpec specOf(const StatementWindowRow &r)
{
    ListSpec s;
    s.objectName = r.objectName;
    s.caption = r.caption;
    s.title = r.title;
    s.views = {{r.templateId, r.reportTitle, false}};
    s.features = ListSpec::SearchBox | ListSpec::DateRange | ListSpec::DateMenu | ListSpec::LastPeriods
                 | ListSpec::MerchantPicker | ListSpec::SortToggle;
    s.emptySearch = ListSpec::EmptySearch::SearchesAll;
    s.completionAtStart = false;
    s.searchLabel = r.nameLabel;
    s.searchNamesSQL = statementsql::StatementMerchantNamesSQL(r.customers);
    s.toolbar = ListSpec::ToolbarSwitch::Checked;
    s.toolbarPermission = r.permission;
    return s;
}

// Picks the customer or the supplier arrears reader from the row's flag and passes mode and date
// through unchanged. A false result means the read failed, and amount is not used then.
bool balanceOf(bool customers, const QString &id, int mode, const QString &date, QString &amount)
{
    return customers ? GetCustomerArrears(id, mode, date, amount) : GetSupplierArrears(id, mode, date, amount);
}

} // namespace

// Built on the first call and kept for the program's life; each window copies it into m_row.
// Values follow StatementWindowRow's field order, so 101 is templateId, 110513 is permission and
// 1105 is printKind.
const StatementWindowRow &SaleStatementRow()
{
    static const StatementWindowRow r{&statementsql::SaleStatementSide(), true,
                                      QStringLiteral("frmSaleStateMent"), QStringLiteral("客户销售应收对账单"),
                                      QStringLiteral("销售应收对账单"), 101, QStringLiteral("ZELMOR - 发货应收对账单"), 110513,
                                      QStringLiteral("客户名称:"), QStringLiteral("双击选择客户"),
                                      QStringLiteral("请输入或下拉选择客户名称"), QStringLiteral("必须输入客户名称！"),
                                      QStringLiteral("客户名称不存在！"), QStringLiteral("客户名称"),
                                      QStringLiteral("客户初始余额"), 1105, QStringLiteral("销售应收对账单"),
                                      QStringLiteral("销售应收对账")};
    return r;
}

// Same layout for the supplier side. customers is false, so the supplier arrears reader and
// merchant names are used; 106, 120513 and 1205 are its template, permission and print kind.
const StatementWindowRow &ProcureStatementRow()
{
    static const StatementWindowRow r{&statementsql::ProcureStatementSide(), false,
                                      QStringLiteral("frmProcureStateMent"), QStringLiteral("供应商采购应付对账单"),
                                      QStringLiteral("采购应付对账单"), 106, QStringLiteral("ZELMOR - 进货应付对账单"), 120513,
                                      QStringLiteral("供方名称:"), QStringLiteral("双击选择供应商"),
                                      QStringLiteral("请输入或下拉选择供方名称"), QStringLiteral("必须输入供方名称！"),
                                      QStringLiteral("供方名称不存在！"), QStringLiteral("供方名称"),
                                      QStringLiteral("供方初始余额"), 1205, QStringLiteral("进货应付对账单"),
                                      QStringLiteral("采购应付对账")};
    return r;
}

TfrmStatementBase::TfrmStatementBase(const StatementWindowRow &row, QWidget *parent)
    : TfrmListBase(specOf(row), parent), m_row(row)
{
    // f_PAIXU goes into both the statement query and the print query, so the view and the printout
    // are sorted the same way; it starts true.
    f_PAIXU = true;
    Label3->setToolTip(row.nameHint);
    edcs->lineEdit()->setPlaceholderText(row.nameEmptyText);
    // The balance label stays hidden until a statement with a non-empty total is built, and every
    // new search hides it again.
    LBALENCE = new QLabel(PTOOLS);
    LBALENCE->setObjectName(QStringLiteral("LBALENCE"));
    LBALENCE->hide();
    sbprint = new QPushButton(QStringLiteral("打印对账单"), PTOOLS);
    sbprint->setObjectName(QStringLiteral("sbprint"));
    sbprint->setToolTip(QStringLiteral("打印"));
    sbprint->setAutoDefault(false);
    // The label and the button get a slot only when the tool panel has a horizontal layout;
    // otherwise they stay unplaced children of PTOOLS.
    if (auto *tools = qobject_cast<QHBoxLayout *>(PTOOLS->layout())) {
        tools->addWidget(LBALENCE);
        tools->addWidget(sbprint);
    }
    connect(sbprint, &QPushButton::clicked, this, [this] { sbprintClick(); });
}

QString TfrmStatementBase::SearchQuery(const SearchParts &parts)
{
    const QString name = edcs->currentText().trimmed();
    // An empty name stops the search before any read: the user gets a message and focus returns to
    // the name box.
    if (name.isEmpty()) {
        ui::information(msg::caption(), m_row.mustEnter);
        edcs->setFocus();
        return QString();
    }
    // Hides the previous merchant's total first, so it does not stay visible if the lookup below
    // fails or finds nothing.
    LBALENCE->hide();
    // The merchant's id, then his balances, then the work table: each off the window thread.
    const QString idSql = statementsql::StatementMerchantIdSQL(name);
    // The callback runs after this method returns, so the name, the id query and the trimmed range
    // are captured by value. The callback reads the same idSql text that was listed as a read
    // ahead.
    WithReadsAhead({idSql}, [this, idSql, name, from = parts.from.trimmed(), to = parts.to.trimmed()] {
        QString id;
        if (!DATASRV_GetValue(idSql, id)) {
            ui::warning(msg::caption(), msg::kReadFailed);
            return;
        }
        id = id.trimmed();
        // An id of "0" is treated like a missing id: the name matches no merchant, so nothing is
        // built.
        if (id.isEmpty() || id == QStringLiteral("0")) {
            ui::information(msg::caption(), m_row.notFound);
            edcs->setFocus();
            return;
        }
        BuildStatement(from, to, id, name);
    });
    // Always empty, so the base runs no list query of its own; the view is filled by RunWorkTable
    // inside BuildStatement.
    return QString();
}

void TfrmStatementBase::BuildStatement(const QString &from, const QString &to, const QString &merchantId,
                                       const QString &name)
{
    // The running report is stopped and cleared before the template check, so a failed
    // TemplateCheck(0) leaves an empty view rather than the previous statement.
    GRDV()->Stop();
    GR()->Clear();
    if (!TemplateCheck(0))
        return;
    const BalanceKind kind = m_row.customers ? BalanceKind::Customer : BalanceKind::Supplier;
    // All three balances are fetched ahead in one go. Modes 5 and 12 are read with no date, and
    // mode 6 is read at the start date. In the callback they become current, opening and atStart.
    const QStringList reads = BalanceReads(kind, merchantId, 5, QString()) + BalanceReads(kind, merchantId, 12, QString())
                              + BalanceReads(kind, merchantId, 6, from);
    WithReadsAhead(reads, [this, from, to, merchantId, name] {
        // Every balance must be read: a statement is never built on a balance that failed to come.
        QString current, opening, atStart;
        // If any of the three reads fails, the method stops. No label, batch or member is touched
        // then.
        if (!balanceOf(m_row.customers, merchantId, 5, QString(), current)
            || !balanceOf(m_row.customers, merchantId, 12, QString(), opening)
            || !balanceOf(m_row.customers, merchantId, 6, from, atStart)) {
            ui::warning(msg::caption(), msg::kReadFailed);
            return;
        }
        // The label appears only when a name was given and the total is non-empty. The default
        // empty name, as for a direct BuildStatement call, shows no label.
        if (!name.isEmpty() && !current.isEmpty()) {
            LBALENCE->setText(QStringLiteral("【") + name + QStringLiteral("】: 合计欠款 ￥ ") + current);
            LBALENCE->show();
        }
        // The separators are removed after the label has used the formatted text. The batch and
        // the report parameters get plain numbers: "1,234.50" becomes "1234.50".
        for (QString *s : {&current, &opening, &atStart})
            s->remove(QLatin1Char(','));
        const QString batch = statementsql::StatementBatch(*m_row.side, merchantId, atStart, from, to);
        // An empty batch is treated as a read failure, and no member is changed.
        if (batch.isEmpty()) {
            ui::warning(msg::caption(), msg::kReadFailed);
            return;
        }
        // The members are set together and only after every check has passed, so
        // SetReportParameters sees a complete set from one statement.
        m_current = current;
        m_opening = opening;
        m_atStart = atStart;
        m_from = from;
        m_to = to;
        // The batch rebuilds the work table, then the query fills view 0. The query is sorted by
        // the current f_PAIXU.
        RunWorkTable(0, batch, statementsql::StatementQuery(*m_row.side, f_PAIXU));
    });
}

// Reads the merchant name from the box at the time of the call, and every other value from the
// members stored by the last BuildStatement. A parameter is set only when ParameterIndex returns
// more than zero, so templates without it are skipped.
void TfrmStatementBase::SetReportParameters(int view)
{
    TGridppReport *gr = GR(view);
    const QList<std::pair<QString, QString>> values{{m_row.nameParameter, edcs->currentText().trimmed()},
                                                   {QStringLiteral("开始日期"), m_from},
                                                   {QStringLiteral("结束日期"), m_to},
                                                   {m_row.initialParameter, m_opening},
                                                   {QStringLiteral("期初余额"), m_atStart},
                                                   {QStringLiteral("合计欠款"), m_current}};
    for (const auto &[name, value] : values)
        if (gr->ParameterIndex(name) > 0)
            gr->ParameterByName(name).SetAsString(value);
}

void TfrmStatementBase::sbprintClick()
{
    // The right off the window thread; the log row goes on a write thread after the print.
    RequirePermissionWaiting(this, m_row.permission, [this] {
        formkit::guarded("TfrmStatementBase::sbprintClick", [&] {
            // The print query uses the same side and sort flag as the view, so the printout
            // matches the rows shown. No document id is set, and preview is switched on.
            auto *w = new Tfrmbillprintselect(this);
            w->l_DATASQL = statementsql::StatementPrintQuery(*m_row.side, f_PAIXU);
            w->l_InterID.clear();
            w->l_GongnengID = m_row.printKind;
            w->l_IfPreview = 1;
            ui::execModal(w);
            // The log row is queued once the modal dialog returns; the dialog's result is not
            // checked.
            DeferOperationLog(m_row.logModule, QStringLiteral("打印"), m_row.logMemo);
        });
    });
}

} // namespace tavrin
