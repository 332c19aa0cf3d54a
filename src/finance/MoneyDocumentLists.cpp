/*
 * Describes the three money document lists as DocumentListSpec values that the list windows pass
 * to the shared list base, which drives querying, opening and deleting from them. The receipt and
 * payment lists each hold one kind. The income/expense list holds income at index 0 and expense at
 * index 1. Its window adds two radio buttons that pick the query head and the current kind. It
 * maps a row's FTYPE of 1 or 2 to that same index, and clears the viewer when the kind changes.
 */
#include "finance/MoneyDocumentLists.h"

#include "common/DocumentListSql.h"
#include "common/bill/MoneyBill.h"
#include "common/SqlText.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QRadioButton>

namespace tavrin {

namespace {

// The second column is each list's linked number: FOutStockNo for receipts, FInStockNo for
// payments.
QStringList moneyColumns(const QString &linkedBillNo)
{
    return {QStringLiteral("fbillno"),  linkedBillNo,               QStringLiteral("FZhidan"),
            QStringLiteral("fjingshou"), QStringLiteral("fyewuyuan"), QStringLiteral("FAccount"),
            QStringLiteral("FPayStyle"), QStringLiteral("FAuditor"),  QStringLiteral("fmemo"),
            QStringLiteral("FCSName")};
}

// FInterID breaks ties between documents of the same date, so the order is stable.
const QString kMoneyNewest = QStringLiteral(" order by FDate Desc,FInterID Desc ");
const QString kMoneyOldest = QStringLiteral(" order by FDate asc,FInterID asc ");

} // namespace

DocumentListSpec ReceiptListSpec()
{
    DocumentListSpec s = StandardDocumentListSpec(QStringLiteral("frmshoukuanmanagement"), QStringLiteral("收款单查询"),
                                                  QStringLiteral("收款单列表"), 66, QStringLiteral("ZELMOR - 收款单管理"), 410313);
    // Only the receipt list adds EnterInDateTo; the payment list keeps the standard features.
    s.features |= ListSpec::EnterInDateTo;
    s.searchColumns = moneyColumns(QStringLiteral("FOutStockNo"));
    s.ownRowsUnlessPermission = 110418;
    s.merchants = MerchantList::Customers;
    s.fuzzyHint = QStringLiteral("不打勾，则严格按照客户名称匹配");
    s.queryHead = doclistsql::DocumentListHead(104);
    s.orderNewestFirst = kMoneyNewest;
    s.orderOldestFirst = kMoneyOldest;
    // The open number is passed in both open slots and the last number in the remove slot,
    // matching DocumentKindOf(kind, cls, open, open, remove) below.
    DocumentKindActions k = DocumentKindOf(104, QStringLiteral("TfrmSaleShoukuan"), 110411, 110411, 110412);
    // The question names both number and merchant, for example "R001-Name".
    k.confirmText = [](const QString &no, const QString &cs) { return QStringLiteral("确实要删除销售收款单【%1-%2】吗？").arg(no, cs); };
    k.logMemo = [](const QString &no, const QString &cs) { return no + QLatin1Char('-') + cs; };
    s.kinds = {k};
    return s;
}

DocumentListSpec PaymentListSpec()
{
    DocumentListSpec s = StandardDocumentListSpec(QStringLiteral("frmfukuanmanagement"), QStringLiteral("付款单查询"),
                                                  QStringLiteral("付款单列表"), 71, QStringLiteral("ZELMOR - 付款单管理"), 410413);
    s.searchColumns = moneyColumns(QStringLiteral("FInStockNo"));
    s.ownRowsUnlessPermission = 120418;
    s.merchants = MerchantList::Suppliers;
    s.fuzzyHint = QStringLiteral("不打勾，则严格按照供方名称匹配");
    s.queryHead = doclistsql::DocumentListHead(113);
    s.orderNewestFirst = kMoneyNewest;
    s.orderOldestFirst = kMoneyOldest;
    DocumentKindActions k = DocumentKindOf(113, QStringLiteral("TfrmProcureFukuan"), 120411, 120411, 120412);
    k.confirmText = [](const QString &no, const QString &cs) { return QStringLiteral("确实要删除采购付款单【%1-%2】吗？").arg(no, cs); };
    k.logMemo = [](const QString &no, const QString &cs) { return no + QLatin1Char('-') + cs; };
    s.kinds = {k};
    return s;
}

DocumentListSpec IncomeExpenseListSpec()
{
    DocumentListSpec s = StandardDocumentListSpec(QStringLiteral("frmshouzhimanagement"), QStringLiteral("现金收支单查询"),
                                                  QStringLiteral("收支单列表"), 76, QStringLiteral("ZELMOR - 收支单管理"), 410513);
    // Clears the MerchantPicker bit and adds EnterInDateTo, because this list searches by money
    // account through exactField and searchNamesSQL instead of by merchant.
    s.features = (s.features & ~unsigned(ListSpec::MerchantPicker)) | ListSpec::EnterInDateTo;
    s.searchColumns = {QStringLiteral("fbillno"),  QStringLiteral("FStyle"),   QStringLiteral("FAccount"),
                       QStringLiteral("FZhidan"),  QStringLiteral("fjingshou"), QStringLiteral("FAuditor"),
                       QStringLiteral("fmemo"),    QStringLiteral("FCSName")};
    s.exactField = QStringLiteral("FAccount");
    s.fuzzyHint = QStringLiteral("不打勾，则严格按照资金账户匹配");
    s.searchNamesSQL = MoneyAccountListSQL();
    s.queryHead = doclistsql::DocumentListHead(150);
    // Ordered by date alone, with no FInterID tie-break as in the other two lists.
    s.orderNewestFirst = QStringLiteral(" order by FDate Desc ");
    s.orderOldestFirst = QStringLiteral(" order by FDate asc ");
    // The tuple order fixes the kinds index: 150 at 0 and 151 at 1. CurrentKind and RowKind index
    // by it.
    for (const auto &[kind, cls, open, remove, name] :
         {std::tuple{150, QStringLiteral("TfrmShouRuDan"), 160011, 160012, QStringLiteral("收入单")},
          std::tuple{151, QStringLiteral("TfrmZhiChuDan"), 160111, 160112, QStringLiteral("支出单")}}) {
        DocumentKindActions k = DocumentKindOf(kind, cls, open, open, remove);
        // These kinds are keyed by FItemID and read no merchant name, so their questions and log
        // memo carry the number only.
        k.keyField = QStringLiteral("FItemID");
        k.readsMerchantName = false;
        k.deleteLogModule = name;
        // The lambda outlives the loop pass, so it keeps its own copy of the name.
        const QString kindName = name;
        k.confirmText = [kindName](const QString &no, const QString &) {
            return QStringLiteral("确实要删除%1【%2】吗？").arg(kindName, no);
        };
        k.logMemo = [](const QString &no, const QString &) { return no; };
        s.kinds << k;
    }
    return s;
}

Tfrmshoukuanmanagement::Tfrmshoukuanmanagement(QWidget *parent) : TfrmDocumentListBase(ReceiptListSpec(), parent) {}

Tfrmfukuanmanagement::Tfrmfukuanmanagement(QWidget *parent) : TfrmDocumentListBase(PaymentListSpec(), parent) {}

Tfrmshouzhimanagement::Tfrmshouzhimanagement(QWidget *parent)
    : TfrmDocumentListBase(IncomeExpenseListSpec(), parent)
{
    // The buttons belong to the tool panel PTOOLS, which owns them.
    rbshouru = new QRadioButton(QStringLiteral("记收入"), PTOOLS);
    rbshouru->setObjectName(QStringLiteral("rbshouru"));
    rbzhichu = new QRadioButton(QStringLiteral("记支出"), PTOOLS);
    rbzhichu->setObjectName(QStringLiteral("rbzhichu"));
    // Income is checked at start, so the first query and kind are the income ones.
    rbshouru->setChecked(true);
    // The buttons go in at positions 1 and 2 only when the tool panel's layout is a QHBoxLayout.
    if (auto *tools = qobject_cast<QHBoxLayout *>(PTOOLS->layout())) {
        tools->insertWidget(1, rbshouru);
        tools->insertWidget(2, rbzhichu);
    }
    connect(rbshouru, &QRadioButton::clicked, this, [this] { radioClick(); });
    connect(rbzhichu, &QRadioButton::clicked, this, [this] { radioClick(); });
}

QString Tfrmshouzhimanagement::QueryHead() const
{
    // The expense head is built here; income uses the spec's head for 150. If neither button is
    // checked, the head is empty.
    if (rbzhichu->isChecked())
        return doclistsql::DocumentListHead(151);
    if (rbshouru->isChecked())
        return documentSpec().queryHead;
    return QString();
}

// Returns kinds 0 or 1 by the checked button, or null when neither is checked.
const DocumentKindActions *Tfrmshouzhimanagement::CurrentKind() const
{
    const auto &kinds = documentSpec().kinds;
    if (rbshouru->isChecked())
        return &kinds.at(0);
    if (rbzhichu->isChecked())
        return &kinds.at(1);
    return nullptr;
}

const DocumentKindActions *Tfrmshouzhimanagement::RowKind()
{
    // Null when there is no grid, no rows, or no current row.
    if (!GR() || GR()->RecordCount() == 0 || GR()->RecNo() < 0)
        return nullptr;
    // FTYPE is trimmed and parsed: " 2 " gives 2, so kinds[1], the expense. An unparseable value,
    // or any value other than 1 and 2, gives null.
    const auto type = ParseInt32(GR()->FieldByName(QStringLiteral("FTYPE")).AsString().trimmed());
    if (!type || (*type != 1 && *type != 2))
        return nullptr;
    return &documentSpec().kinds.at(*type - 1);
}

// A click on either kind clears the viewer, so that no row of the other kind stays on screen.
void Tfrmshouzhimanagement::radioClick()
{
    // Stops the viewer, drops its rows and forgets the print SQL, so the next print needs a new
    // query.
    GRDV()->Stop();
    GR()->Clear();
    ls_PrintSQL.clear();
}

} // namespace tavrin
