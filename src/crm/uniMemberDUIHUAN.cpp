/*
 * A points-redemption window built on the list base: the member's header and the redemption boxes
 * sit above the points-history viewer. OpeningReads asks for the header and history statements
 * when the window opens, and FormShow shows them. Redeeming checks the typed amount, reads the
 * member's current points in a waiting call, and sends the redeem batch only if the member holds
 * enough. The history's popup menu toggles the viewer toolbar, refreshes the display template, or
 * deletes a row through DeleteCurrentHistoryRow, which is shared with the record search and
 * reloads through the caller's callback.
 */
#include "crm/uniMemberDUIHUAN.h"

#include "common/Messages.h"
#include "crm/MemberHeader.h"
#include "common/SqlText.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/ui/FormKit.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "crm/MemberSql.h"
#include "platform/UiSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

// Declared ahead so the public wrapper above its definition can call it.
static void DeleteHistoryRow(TfrmListBase *window, const QString &memberId, const std::function<void()> &deleted);

void DeleteCurrentHistoryRow(TfrmListBase *window, const QString &memberId, std::function<void()> deleted)
{
    // memberId and deleted are captured by value because the right's check finishes later, after
    // this call has returned.
    RequirePermissionWaiting(window, 170013, [window, memberId, deleted = std::move(deleted)] {
        DeleteHistoryRow(window, memberId, deleted);
    });
}

static void DeleteHistoryRow(TfrmListBase *window, const QString &memberId, const std::function<void()> &deleted)
{
    TGridppReport *r = window->GR();
    // Nothing happens unless the viewer is running and has a current record (RecNo of 0 or more).
    if (!window->GRDV()->Running() || r->RecNo() < 0)
        return;
    // Reads a field of the current record as trimmed text.
    auto field = [&](const char *name) { return r->FieldByName(QString::fromLatin1(name)).AsString().trimmed(); };
    const auto interId = ParseInteger(field("FInterID"), EmptyText::IsError);
    const QString style = field("FSTYLE");
    const QString pointsText = field("FJIFEN");
    const auto points = ParseInteger(pointsText, EmptyText::IsError);
    // An empty memberId, as the record search passes, takes the row's own FCSID; this window
    // passes its l_CSID.
    const auto member = ParseInteger(memberId.isEmpty() ? field("FCSID") : memberId.trimmed(), EmptyText::IsError);
    // Any field that is empty or not a whole number stops the delete without a message.
    if (!interId || !points || !member)
        return;
    // For example FSTYLE "X" and FJIFEN "30" give "X:30", shown in the question and written to the
    // operation log.
    const QString memo = style + QLatin1Char(':') + pointsText;
    // The log statement travels in the same batch as the delete.
    const QString log = BuildOperationLogSQL(membersql::kLogModule, QStringLiteral("删除积分明细"), memo);
    const ui::Message ask{msg::caption(), QStringLiteral("你确定要删除选中的积分明细吗？\r\r") + memo, ui::Icon::Question,
                          ui::Ok | ui::Cancel, ui::Ok};
    // Only Ok goes on; Cancel or closing the box stops here.
    if (ui::seam().message(ask) != ui::Ok)
        return;
    // The row's id, member and points all go into the batch; the caller's deleted runs only after
    // the success message.
    SendWaitingBatch(window, QStringLiteral("正在删除…"), membersql::HistoryDeleteBatch(*interId, *member, *points, log),
                     [deleted] {
                         ui::information(msg::caption(), QStringLiteral("成功删除了选中的积分明细。"));
                         deleted();
                     });
}

TfrmMemberDUIHUAN::TfrmMemberDUIHUAN(QWidget *parent) : TfrmListBase(parent)
{
    setObjectName(QStringLiteral("frmMemberDUIHUAN"));
    setWindowTitle(QStringLiteral("积分兑换"));
    // No base features, so the search box and date range are not used; template 21 drives the
    // viewer.
    setFeatures(0);
    setTitleText(QStringLiteral("  积分记录"));
    addView(21, QStringLiteral("ZELMOR - 积分兑换记录"));
    sbsearch->hide();
    sbmore->hide();
    resize(760, 520);

    // The member header and the redemption boxes above the history.
    lCSNAME = formkit::label(this, "lCSNAME", QStringLiteral("会员名称: "));
    lJIFEN = formkit::label(this, "lJIFEN", QStringLiteral("当前积分: "));
    lDJNAME = formkit::label(this, "lDJNAME", QStringLiteral("会员等级: "));
    edDHJIFEN = formkit::lineEdit(this, "edDHJIFEN");
    edDHMEMO = formkit::lineEdit(this, "edDHMEMO");
    sbSave = formkit::pushButton(this, "sbSave", QStringLiteral("兑换"));
    sbExit = formkit::pushButton(this, "sbExit", QStringLiteral("退出"));
    sbSave->setAutoDefault(false);
    sbExit->setAutoDefault(false);
    auto *header = new QHBoxLayout;
    header->addWidget(lCSNAME, 2);
    header->addWidget(lJIFEN, 1);
    header->addWidget(lDJNAME, 1);
    auto *redeem = new QHBoxLayout;
    redeem->addWidget(new QLabel(QStringLiteral("兑换积分:"), this));
    redeem->addWidget(edDHJIFEN);
    redeem->addWidget(new QLabel(QStringLiteral("兑换说明:"), this));
    redeem->addWidget(edDHMEMO, 1);
    redeem->addWidget(sbSave);
    redeem->addWidget(sbExit);
    // The base's layout is taken as a QVBoxLayout; inserting header at 0 after redeem puts the
    // header first, the redemption row second, then the base's own rows.
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertLayout(0, redeem);
    box->insertLayout(0, header);

    // The history's menu.
    pmhistory = new QMenu(this);
    NPRINT = pmhistory->addAction(QStringLiteral("打印（导出）"));
    NPRINT->setObjectName(QStringLiteral("NPRINT"));
    NREFRESHTEMPLATE = pmhistory->addAction(QStringLiteral("更新列表内容显示样式"));
    NREFRESHTEMPLATE->setObjectName(QStringLiteral("NREFRESHTEMPLATE"));
    pmhistory->addSeparator();
    NDELETE = pmhistory->addAction(QStringLiteral("删除选中的积分明细"));
    NDELETE->setObjectName(QStringLiteral("NDELETE"));
    // The menu becomes the viewer's popup menu.
    GRDV()->SetPopupMenu(pmhistory);

    connect(sbSave, &QPushButton::clicked, this, &TfrmMemberDUIHUAN::sbSaveClick);
    connect(sbExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(NPRINT, &QAction::triggered, this, &TfrmMemberDUIHUAN::NPRINTClick);
    // Refreshing the display template is handled by the base's N2Click.
    connect(NREFRESHTEMPLATE, &QAction::triggered, this, &TfrmListBase::N2Click);
    connect(NDELETE, &QAction::triggered, this, &TfrmMemberDUIHUAN::NDELETEClick);
    formkit::installFormKeys(this);
}

QStringList TfrmMemberDUIHUAN::OpeningReads() const
{
    // An empty or non-numeric l_CSID asks for nothing at opening.
    const auto id = ParseInteger(l_CSID, EmptyText::IsError);
    if (!id)
        return {};
    return {membersql::MemberHeaderSQL(*id), membersql::MemberHistorySQL(*id)};
}

void TfrmMemberDUIHUAN::FormShow()
{
    TfrmListBase::FormShow();
    // The redemption amount starts at 0 on each show.
    edDHJIFEN->setText(QStringLiteral("0"));
    // The member's head and history came with the opening's reads (OpeningReads, one call) and are
    // taken from them here; when those failed, the opening says why and nothing is shown.
    const auto id = ParseInteger(l_CSID, EmptyText::IsError);
    if (!id)
        return;
    DataSet head;
    // The header is shown only when the read succeeds and MemberHeaderFrom gives a header.
    if (DATASRV_OpenDataSet(membersql::MemberHeaderSQL(*id), head))
        if (const auto m = MemberHeaderFrom(head))
            showMember(*m);
    const QString history = membersql::MemberHistorySQL(*id);
    DataSet rows;
    // Rows are shown only when the read succeeds and TemplateCheck(0) passes.
    if (DATASRV_OpenDataSet(history, rows) && TemplateCheck(0))
        ShowRows(history, 0, &rows);
}

void TfrmMemberDUIHUAN::showMember(const MemberHeader &m)
{
    lCSNAME->setText(QStringLiteral("会员名称: ") + m.name);
    lJIFEN->setText(QStringLiteral("当前积分: ") + m.points);
    lDJNAME->setText(QStringLiteral("会员等级: ") + m.level);
}

void TfrmMemberDUIHUAN::ShowHistory()
{
    if (const auto id = ParseInteger(l_CSID, EmptyText::IsError))
        ShowListWaiting(membersql::MemberHistorySQL(*id), 0);
}

void TfrmMemberDUIHUAN::sbSaveClick()
{
    formkit::BusyGuard busy(m_busy);
    if (!busy)
        return;
    const auto member = ParseInteger(l_CSID.trimmed(), EmptyText::IsError);
    // A missing, non-numeric or zero member id stops the redemption without a message.
    if (!member || *member == 0)
        return;
    const QString typed = edDHJIFEN->text().trimmed();
    edDHJIFEN->setText(typed);
    const auto n = ParseInteger(typed);
    if (!n) {
        ui::information(msg::caption(), QStringLiteral("【兑换积分】必须是整数！"));
        edDHJIFEN->setFocus();
        return;
    }
    // For example "0" and "-5" are refused; redemption only takes points away.
    if (*n <= 0) {
        ui::information(msg::caption(), QStringLiteral("【兑换积分】必须大于零！"));
        edDHJIFEN->setFocus();
        return;
    }
    // The points read now decide the message; the batch checks them again when it runs, so two
    // redemptions at once cannot take the member below what he holds.
    using Held = std::optional<QString>;
    // The read lambda captures only the statement text, not the window, and gives nullopt when the
    // value can't be read; the second lambda handles the result and ignores its bool.
    RunWaitingCall<Held>(
        this, QStringLiteral("正在读取…"),
        [sql = membersql::MemberPointsSQL(*member)]() -> Held {
            QString held;
            if (!DATASRV_GetValue(sql, held))
                return std::nullopt;
            return held;
        },
        [this, member = *member, n = *n](Held &held, bool) {
            if (!held) {
                msg::showReadFailure();
                return;
            }
            // Points that are not a whole number count as too few; with 120 held, 150 is refused
            // and 120 passes.
            const auto have = ParseInteger(*held);
            if (!have || *have < n) {
                ui::information(msg::caption(), membersql::kTooManyPoints);
                edDHJIFEN->setFocus();
                return;
            }
            // The memo goes in as typed, untrimmed; the IFJIFENGUANLI switch and gUserName go into
            // the batch as well.
            const QString batch = membersql::RedeemBatch(member, n, gSysParas.IFJIFENGUANLI().on(), gUserName,
                                                         edDHMEMO->text());
            // accept runs only from the success callback; the last callback puts focus back on the
            // amount box.
            SendWaitingBatch(this, QStringLiteral("正在保存…"), batch, [this] { accept(); }, false,
                             [this] { edDHJIFEN->setFocus(); });
        });
}

void TfrmMemberDUIHUAN::NPRINTClick()
{
    // Printing and export go through the viewer's toolbar, so this toggles that toolbar once right
    // 170013 passes.
    RequirePermissionWaiting(this, 170013, [this] { GRDV()->SetShowToolbar(!GRDV()->ShowToolbar()); });
}

void TfrmMemberDUIHUAN::NDELETEClick()
{
    // Passes this window's member, and reloads only that member's history after a delete.
    DeleteCurrentHistoryRow(this, l_CSID, [this] { ShowHistory(); });
}

} // namespace tavrin
