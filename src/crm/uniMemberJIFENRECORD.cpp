/*
 * A search window over every member's points history, built on the list base with a search box and
 * date range. FormShow puts l_CSNAME into the box and selects the current month. The base builds
 * its searches through SearchQuery from the parsed search text and the two dates, while
 * ShowRecords builds the same statement from the raw box text after a row is deleted.
 * Double-clicking the box's text field opens the customer picker, whose chosen name replaces the
 * box text.
 */
#include "crm/uniMemberJIFENRECORD.h"

#include "common/ui/FormKit.h"
#include "crm/MemberSql.h"
#include "crm/uniMemberDUIHUAN.h"
#include "masterdata/uniCustomerSelect.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/ReportViewer.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace tavrin {

TfrmMemberJIFENRECORD::TfrmMemberJIFENRECORD(QWidget *parent) : TfrmListBase(parent)
{
    setObjectName(QStringLiteral("frmMemberJIFENRECORD"));
    setWindowTitle(QStringLiteral("客户（会员）积分记录查询"));
    setFeatures(SearchBox | DateRange | DateMenu);
    setEmptySearch(EmptySearch::SearchesAll);
    setSearchColumns(membersql::HistorySearchColumns());
    // The viewer toolbar switch starts checked and is tied to right 170013.
    setToolbarSwitch(ToolbarSwitch::Checked, 170013);
    setTitleText(QStringLiteral("  客户(会员)积分记录"));
    addView(16, QStringLiteral("ZELMOR - 客户(会员)积分记录"));
    resize(900, 560);
    edcs->setObjectName(QStringLiteral("edsearchcontent"));
    edcs->setToolTip(QStringLiteral("录入单据上的内容试试吧。可输入多个条件，以空格分隔（双击切换输入状态）"));
    lblDate->setText(QStringLiteral("从"));
    lblDateTo->setText(QStringLiteral("到"));
    lblDateTo->show();

    // The delete action is added to the base's more menu, and that menu also becomes the viewer's
    // popup menu.
    NDELETE = new QAction(QStringLiteral("删除选中的积分明细"), pmmore);
    NDELETE->setObjectName(QStringLiteral("NDELETE"));
    pmmore->addSeparator();
    pmmore->addAction(NDELETE);
    GRDV()->SetPopupMenu(pmmore);
    connect(NDELETE, &QAction::triggered, this, &TfrmMemberJIFENRECORD::NDELETEClick);
}

void TfrmMemberJIFENRECORD::FormShow()
{
    TfrmListBase::FormShow();
    edcs->setEditText(l_CSNAME);
    // The window opens on the current month, with the name already in the box.
    DateMenuClick(DateItem::Month);
}

QString TfrmMemberJIFENRECORD::SearchQuery(const SearchParts &parts)
{
    return membersql::HistorySearchSQL(parts.searchText, dtpfrom->date(), dtpto->date());
}

void TfrmMemberJIFENRECORD::ShowRecords()
{
    // Uses the box's raw text, where SearchQuery takes the parsed text it is given.
    ShowListWaiting(membersql::HistorySearchSQL(edcs->currentText(), dtpfrom->date(), dtpto->date()), 0);
}

void TfrmMemberJIFENRECORD::PickCustomer()
{
    auto *picker = new TfrmCustomerSelect(this);
    // The picker starts from the trimmed box text.
    picker->l_SearchContent = edcs->currentText().trimmed();
    ui::execModal(picker);
    // The name is copied before the picker is deleted; an empty name leaves the box as it was.
    const QString name = picker->l_SelectName;
    delete picker;
    if (!name.isEmpty())
        edcs->setEditText(name);
}

bool TfrmMemberJIFENRECORD::eventFilter(QObject *watched, QEvent *event)
{
    // Only a double-click on the combo's line edit opens the picker; returning true keeps the edit
    // from also handling it, and every other event goes to the base.
    if (event->type() == QEvent::MouseButtonDblClick && watched == edcs->lineEdit()) {
        formkit::guarded("TfrmMemberJIFENRECORD::PickCustomer", [this] { PickCustomer(); });
        return true;
    }
    return TfrmListBase::eventFilter(watched, event);
}

void TfrmMemberJIFENRECORD::NDELETEClick()
{
    // An empty member id makes each row use its own FCSID, since this list holds many members.
    DeleteCurrentHistoryRow(this, QString(), [this] { ShowRecords(); });
}

} // namespace tavrin
