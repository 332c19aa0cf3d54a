#include "sales/uniorderbillmanagement.h"

#include "common/BillKinds.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/bill/BillDocument.h"
#include "common/uniPermission.h"
#include "common/ui/FormKit.h"
#include "common/ui/WindowRegistry.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "report/Report.h"
#include "report/ReportViewer.h"
#include "sales/OrderBillSql.h"
#include "sales/uniOrderBatchUpdateFLAG.h"
#include "server/uniComDataSrv.h"

#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

namespace tavrin {

namespace {

QString orderKindName() { return FindBillKind(102)->nameIn(gBillParas); }

} // namespace

ListSpec OrderListSpec()
{
    ListSpec s;
    s.objectName = QStringLiteral("frmorderbillmanagement");
    s.caption = QStringLiteral("客户订货单查询");
    s.title = QStringLiteral("客户订货单列表");
    s.views = {{51, QStringLiteral("ZELMOR - 客户订货单查询")}};
    s.features = ListSpec::SearchBox | ListSpec::FuzzyBox | ListSpec::DateRange | ListSpec::DateMenu |
                 ListSpec::StatusFilter | ListSpec::MerchantPicker | ListSpec::SortToggle | ListSpec::EnterInDateTo;
    s.emptySearch = ListSpec::EmptySearch::SearchesAll;
    s.searchColumns = OrderSearchColumns();
    s.ownRowsUnlessPermission = 110118;
    s.merchants = MerchantList::Customers;
    s.toolbar = ListSpec::ToolbarSwitch::Checked;
    s.toolbarPermission = 410613;
    s.searchHint = QStringLiteral("可输入多个条件，以空格分隔");
    s.fuzzyHint = QStringLiteral("不打勾，则严格按照客户名称匹配");
    return s;
}

Tfrmorderbillmanagement::Tfrmorderbillmanagement(QWidget *parent) : TfrmListBase(OrderListSpec(), parent)
{
    sbnewbill = formkit::pushButton(this, "sbnewbill", QStringLiteral("新增"));
    sbdelete = formkit::pushButton(this, "sbdelete", QStringLiteral("删除"));
    sbdelete->setToolTip(QStringLiteral("删除选中的单据"));
    toolRow()->addWidget(sbnewbill);
    toolRow()->addWidget(sbdelete);
    toolRow()->addStretch(1);
    nbatchflag = new QAction(QStringLiteral("批量标识客户订货单完工情况(需管理员权限)"), this);
    nbatchflag->setObjectName(QStringLiteral("nbatchflag"));
    pmmore->insertAction(N2, nbatchflag);
    connect(sbnewbill, &QPushButton::clicked, this, &Tfrmorderbillmanagement::sbnewbillClick);
    connect(sbdelete, &QPushButton::clicked, this, &Tfrmorderbillmanagement::sbdeleteClick);
    connect(nbatchflag, &QAction::triggered, this, &Tfrmorderbillmanagement::nbatchflagClick);
    connect(GRDV(), &TGRDisplayViewer::ContentCellDblClick, this, [this](const QString &) { OpenCurrentOrder(); });
}

QString Tfrmorderbillmanagement::SearchQuery(const SearchParts &parts)
{
    return OrderListSQL(parts.dates, parts.status, parts.text, parts.user, f_PAIXU);
}

void Tfrmorderbillmanagement::OpenCurrentOrder()
{
    if (!RequirePermission(110111))
        return;
    TGridppReport *r = GR();
    if (!GRDV()->Running() || r->RecNo() < 0)
        return;
    const auto id = ParseInteger(r->FieldByName(QStringLiteral("FInterID")).AsString().trimmed(), EmptyText::IsError);
    if (!id || *id <= 0)
        return;
    OpenDocument(QStringLiteral("TfrmOrderBill"), QString::number(*id));
}

void Tfrmorderbillmanagement::sbnewbillClick()
{
    if (!RequirePermission(110111))
        return;
    OpenDocument(QStringLiteral("TfrmOrderBill"), QStringLiteral("0"), DocumentLog::New);
}

void Tfrmorderbillmanagement::sbdeleteClick()
{
    TGridppReport *r = GR();
    if (!GRDV()->Running() || r->RecNo() < 0)
        return;
    const QString id = r->FieldByName(QStringLiteral("FInterID")).AsString().trimmed();
    const auto idValue = ParseInteger(id, EmptyText::IsError);
    const auto csValue = ParseInteger(r->FieldByName(QStringLiteral("FCSID")).AsString().trimmed(), EmptyText::IsError);
    if (!idValue || !csValue)
        return;
    if (!RequirePermission(110112))
        return;
    const std::optional<QString> status = ReadBillStatus(*FindBillKind(102), QString::number(*idValue));
    if (!status) {
        msg::showReadFailure();
        return;
    }
    if (*status == QStringLiteral("已审核")) {
        ui::information(msg::caption(), OrderDeleteLockText());
        return;
    }
    const QString billNo = r->FieldByName(QStringLiteral("FBILLNO")).AsString();
    const QString csName = r->FieldByName(QStringLiteral("FCSNAME")).AsString();
    if (!ui::question(msg::caption(),
                      QStringLiteral("确实要删除客户订货单【") + billNo + QLatin1Char('-') + csName + QStringLiteral("】吗？")))
        return;
    const auto batch = BuildOrderDeleteBatch(id, billNo, csName, orderKindName());
    if (!batch)
        return;
    QString hint;
    if (!DATASRV_ExecBatch(batch->join(QStringLiteral("\r\n")), hint)) {
        msg::showWriteFailure(hint);
        return;
    }
    sbsearchClick();
}

void Tfrmorderbillmanagement::nbatchflagClick()
{
    if (gIfAdmin != QLatin1String("1")) {
        msg::showNoPermission();
        return;
    }
    TfrmOrderBatchUpdateFLAG f(this);
    f.dtpfrom->setDate(dtpfrom->date());
    f.dtpto->setDate(dtpto->date());
    ui::execModal(&f);
}

} // namespace tavrin
