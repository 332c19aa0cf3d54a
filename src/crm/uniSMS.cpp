/*
 * Builds the SMS history window from a ListSpec, then adds the module's heading buttons and two
 * grid menu actions. HistorySQL receives the search words and the from and to dates, and the list
 * searches on opening over a one-week range. Deleting works on ticked rows and searches again
 * afterwards. Sending again passes the current row's id into the send dialog. Send and resend
 * first go through a permission step and settings through an administrator step; the balance query
 * and the help text open directly.
 */
#include "crm/uniSMS.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/SmsCommon.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/ui/FormKit.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "crm/SmsSql.h"
#include "crm/uniSMSSend.h"
#include "crm/uniSMSSetting.h"
#include "crm/uniSMS_README.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

// The constructor sets this pointer, and the destructor clears it only while it still points at
// that instance.
TfrmSMS *frmSMS = nullptr;

ListSpec SmsHistoryListSpec()
{
    ListSpec s;
    s.objectName = QStringLiteral("frmSMS");
    s.caption = QStringLiteral("增值服务 - 短信群发");
    s.title = QStringLiteral("  短信发送历史查询");
    s.views = {{121, QStringLiteral("ZELMOR - 短信管理")}};
    s.features = ListSpec::SearchBox | ListSpec::DateRange | ListSpec::DateMenu | ListSpec::LastPeriods
        | ListSpec::TickColumn;
    // An empty search box lists all history in the date range instead of doing nothing.
    s.emptySearch = ListSpec::EmptySearch::SearchesAll;
    s.openingRange = DateItem::Week;
    s.searchOnOpen = true;
    s.searchColumns = smssql::HistorySearchColumns();
    // The query gets the box's words and both dates of the range from SearchParts.
    s.query = [](const SearchParts &p) { return smssql::HistorySQL(p.searchText, p.fromDate, p.toDate); };
    s.toolbar = ListSpec::ToolbarSwitch::NoTest;
    s.searchHint = QStringLiteral("录入手机号码或者短信内容，多条件以空格分隔");
    s.searchButtonText = QStringLiteral("检索(刷新)");
    s.dateLabel = QStringLiteral("从");
    s.dateToLabel = QStringLiteral("到");
    s.moreButton = false;
    s.minimumWidth = 800;
    return s;
}

TfrmSMS::TfrmSMS(QWidget *parent) : TfrmListBase(SmsHistoryListSpec(), parent)
{
    frmSMS = this;
    setAttribute(Qt::WA_DeleteOnClose);
    sbsearch->setToolTip(QStringLiteral("搜索"));

    // The viewer's menu: delete, send again, the template refresh, the ticks.
    ndeletemessage = new QAction(QStringLiteral("删除选中历史短信"), pmgrid);
    ndeletemessage->setObjectName(QStringLiteral("ndeletemessage"));
    nrepeatmessage = new QAction(QStringLiteral("重新发送选中历史短信"), pmgrid);
    nrepeatmessage->setObjectName(QStringLiteral("nrepeatmessage"));
    // Each insert goes just before N7, so the order becomes: delete, resend, separator, N2,
    // separator, then N7 and what followed it.
    pmgrid->insertAction(N7, ndeletemessage);
    pmgrid->insertAction(N7, nrepeatmessage);
    pmgrid->insertSeparator(N7);
    pmgrid->insertAction(N7, N2);
    pmgrid->insertSeparator(N7);
    N2->setObjectName(QStringLiteral("nrefreshtemplate"));
    N7->setObjectName(QStringLiteral("N4"));
    N8->setObjectName(QStringLiteral("N5"));

    // The heading with the module's buttons.
    auto *head = new QHBoxLayout;
    lheader = formkit::label(this, "lheader", QStringLiteral("短信群发"));
    QFont f = lheader->font();
    f.setBold(true);
    // The heading uses a bold font at 1.3 times its size; a 9-point font, for example, becomes
    // 11.7 points.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    lheader->setFont(f);
    spsend = formkit::pushButton(this, "spsend", QStringLiteral("短信群发"));
    spbalance = formkit::pushButton(this, "spbalance", QStringLiteral("余额查询"));
    spsetting = formkit::pushButton(this, "spsetting", QStringLiteral("短信设置"));
    spnote = formkit::pushButton(this, "spnote", QStringLiteral("注意事项"));
    head->addWidget(lheader);
    head->addStretch(1);
    for (QPushButton *b : {spsend, spbalance, spsetting, spnote}) {
        b->setAutoDefault(false);
        head->addWidget(b);
    }
    // The cast relies on the base class's QVBoxLayout; index 0 puts the heading above the list.
    static_cast<QVBoxLayout *>(layout())->insertLayout(0, head);

    connect(spsend, &QPushButton::clicked, this, &TfrmSMS::spsendClick);
    connect(spbalance, &QPushButton::clicked, this, &TfrmSMS::spbalanceClick);
    connect(spsetting, &QPushButton::clicked, this, &TfrmSMS::spsettingClick);
    connect(spnote, &QPushButton::clicked, this, &TfrmSMS::spnoteClick);
    connect(ndeletemessage, &QAction::triggered, this, &TfrmSMS::ndeletemessageClick);
    connect(nrepeatmessage, &QAction::triggered, this, &TfrmSMS::nrepeatmessageClick);
}

TfrmSMS::~TfrmSMS()
{
    if (frmSMS == this)
        frmSMS = nullptr;
}

void TfrmSMS::spsendClick()
{
    RequirePermissionWaiting(this, 180017, [this] {
        if (gSysParas.SMS_ACCOUNT().isEmpty())
            ui::error(msg::caption(), sms::kNoAccount);
        auto *send = new TfrmSMSSend(this);
        ui::execModal(send);
        delete send;
    });
}

void TfrmSMS::spbalanceClick()
{
    // The balance query is handed the button and runs without a permission step.
    sms::QueryBalanceFrom(spbalance);
}

void TfrmSMS::spsettingClick()
{
    WhenAdministratorWaiting(this, [this] {
        auto *settings = new TfrmSMSSetting(this);
        ui::execModal(settings);
        delete settings;
    });
}

void TfrmSMS::spnoteClick()
{
    auto *help = new TfrmSMS_README(this);
    ui::execModal(help);
    delete help;
}

void TfrmSMS::ndeletemessageClick()
{
    // The confirmation comes first; if the viewer is not running after "yes", nothing happens.
    if (!ui::question(msg::caption(), QStringLiteral("确实要删除短信发送记录吗？")) || !GRDV(0)->Running())
        return;
    QList<qint64> ids;
    const TGridppReport *r = GR(0);
    const int idField = r->FieldIndex(QStringLiteral("FItemID"));
    // Rows whose FItemID is empty or not an integer are skipped; if none are left, the tick
    // message is shown.
    for (int rec : TickedRecords(0))
        if (const auto id = ParseInteger(DataSet::valueToText(r->RecordValue(rec, idField)).trimmed(), EmptyText::IsError))
            ids << *id;
    if (ids.isEmpty()) {
        ui::information(msg::caption(), msg::kTickFirst);
        return;
    }
    // The log statement goes into the same batch as the deletes.
    const QString log = BuildOperationLogSQL(QStringLiteral("短信群发"), QStringLiteral("删除"), QStringLiteral("删除历史短信"));
    // After success the search runs again with the same words and dates, so the deleted rows leave
    // the list.
    SendWaitingBatch(this, QStringLiteral("正在删除…"), smssql::HistoryDeleteBatch(ids, log), [this] { sbsearchClick(); });
}

void TfrmSMS::nrepeatmessageClick()
{
    RequirePermissionWaiting(this, 180017, [this] {
        TGridppReport *r = GR(0);
        // The id is empty when the viewer is not running or has no current row. It is only
        // trimmed, not parsed.
        const QString id = GRDV(0)->Running() && r->RecNo() >= 0 ? r->FieldByName(QStringLiteral("FItemID")).AsString().trimmed()
                                                                  : QString();
        if (id.isEmpty()) {
            ui::warning(msg::caption(), QStringLiteral("请选择历史短信后再进行操作！"));
            return;
        }
        // The log text joins the heading and the send button's text with a space, which gives
        // "短信群发 短信群发".
        DeferOperationLog(lheader->text().trimmed() + QLatin1Char(' ') + spsend->text().trimmed(),
                        QStringLiteral("重新发送历史短信"), QStringLiteral("进入功能"));
        auto *send = new TfrmSMSSend(this);
        // Only this path sets l_ItemID; the plain send in spsendClick leaves it unset.
        send->l_ItemID = id;
        ui::execModal(send);
        delete send;
    });
}

} // namespace tavrin
