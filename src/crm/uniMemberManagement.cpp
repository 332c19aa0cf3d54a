/*
 * Builds the member list window on top of TfrmListBase. It adds a row of four action buttons above
 * the list and a two-panel status bar below it, and it supplies the search and class-tree queries
 * from membersql. Redemption, the level window and the settings window each pass through
 * RequirePermissionWaiting before their modal dialog opens. Redemption and the level window also
 * need a valid member id from the current grid row. The status bar is filled from gSysParas when
 * the window shows, and again after the settings dialog closes, so a saved change appears without
 * reopening the window.
 */
#include "crm/uniMemberManagement.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/uniPermission.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
#include "crm/MemberSql.h"
#include "crm/uniMemberDENGJI.h"
#include "crm/uniMemberDUIHUAN.h"
#include "crm/uniMemberJIFENRECORD.h"
#include "crm/uniMemberSetting.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniType.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tavrin {

// The constructor sets this pointer, and the destructor clears it only when it still points at
// that instance. An older window's destruction therefore never clears a newer one.
TfrmMemberManagement *frmMemberManagement = nullptr;

TfrmMemberManagement::TfrmMemberManagement(QWidget *parent) : TfrmListBase(parent)
{
    frmMemberManagement = this;
    setObjectName(QStringLiteral("frmMemberManagement"));
    setWindowTitle(QStringLiteral("客户（会员）积分管理"));
    // The window frees itself on close, which runs the destructor that clears frmMemberManagement.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(800);
    setFeatures(SearchBox);
    // An empty search box runs no query here, while the SMS lists search everything on an empty
    // box.
    setEmptySearch(EmptySearch::DoesNothing);
    setSearchColumns(membersql::MemberSearchColumns());
    setTitleText(QStringLiteral("  客户（会员）列表"));
    addView(11, QStringLiteral("ZELMOR - 客户（会员）管理"));
    enableClassTree(membersql::ClassTreeSQL(), QStringLiteral("picuslinkclass"), 2);
    setFillParameters(true);
    sbsearch->setText(QStringLiteral("查询"));
    edcs->setObjectName(QStringLiteral("edsearch"));
    sbsearch->setObjectName(QStringLiteral("spsearch"));
    sbmore->setToolTip(QStringLiteral("更多其它功能"));

    auto *head = new QHBoxLayout;
    sbduihuan = formkit::pushButton(this, "sbduihuan", QStringLiteral("积分兑换"));
    sbdetail = formkit::pushButton(this, "sbdetail", QStringLiteral("积分查询"));
    sbdengji = formkit::pushButton(this, "sbdengji", QStringLiteral("会员设置"));
    sbshezhi = formkit::pushButton(this, "sbshezhi", QStringLiteral("参数设置"));
    for (QPushButton *b : {sbduihuan, sbdetail, sbdengji, sbshezhi}) {
        b->setAutoDefault(false);
        head->addWidget(b);
    }
    head->addStretch(1);
    // The cast relies on the base class laying the window out with a QVBoxLayout. Inserting at
    // index 0 puts the button row above everything the base placed.
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertLayout(0, head);

    SB = new QStatusBar(this);
    SB->setObjectName(QStringLiteral("SB"));
    SB->setSizeGripEnabled(false);
    SBPanel0 = formkit::label(SB, "SBPanel0", QString());
    SBPanel1 = formkit::label(SB, "SBPanel1", QString());
    SB->addWidget(SBPanel0, 1);
    SB->addWidget(SBPanel1, 1);
    box->addWidget(SB);

    connect(sbduihuan, &QPushButton::clicked, this, &TfrmMemberManagement::sbduihuanClick);
    connect(sbdetail, &QPushButton::clicked, this, &TfrmMemberManagement::sbdetailClick);
    connect(sbdengji, &QPushButton::clicked, this, &TfrmMemberManagement::sbdengjiClick);
    connect(sbshezhi, &QPushButton::clicked, this, &TfrmMemberManagement::sbshezhiClick);
    // A double-click on a cell behaves like the redemption button, with its permission step and
    // its member-id check.
    connect(GRDV(), &TGRDisplayViewer::ContentCellDblClick, this, [this](const QString &) { sbduihuanClick(); });
}

TfrmMemberManagement::~TfrmMemberManagement()
{
    if (frmMemberManagement == this)
        frmMemberManagement = nullptr;
}

void TfrmMemberManagement::FormShow()
{
    // The base runs first so the list is set up; then the status bar takes the current settings.
    TfrmListBase::FormShow();
    RefreshStatusBar();
}

QString TfrmMemberManagement::SearchQuery(const SearchParts &parts) { return membersql::MembersSearchSQL(parts.searchText); }

QString TfrmMemberManagement::ClassQuery(const TBases &node) { return membersql::MembersOfClassSQL(node.FNumber); }

void TfrmMemberManagement::RefreshStatusBar()
{
    // StatusTexts returns optional texts, and a panel whose text is absent keeps whatever it
    // showed before.
    const auto p = membersql::StatusTexts(gSysParas.IFJIFENGUANLI().text(), gSysParas.JIFENSTYLE(), gSysParas.HOWMUCHJIFEN());
    if (p.manage)
        SBPanel0->setText(*p.manage);
    if (p.style)
        SBPanel1->setText(*p.style);
}

QString TfrmMemberManagement::currentField(const QString &field) const
{
    TGridppReport *r = GR();
    // There is no current row when the viewer is not running or RecNo is negative; both give an
    // empty string.
    if (!GRDV()->Running() || r->RecNo() < 0)
        return QString();
    return r->FieldByName(field).AsString().trimmed();
}

QString TfrmMemberManagement::currentMemberId() const
{
    const QString id = currentField(QStringLiteral("FItemID"));
    // An empty id counts as an error. Empty, non-numeric, zero and negative ids all show the
    // message and return an empty string, which every caller treats as "stop".
    const auto n = ParseInteger(id, EmptyText::IsError);
    if (!n || *n <= 0) {
        ui::information(msg::caption(), QStringLiteral("请选择一个客户(会员)"));
        return QString();
    }
    // The id is rebuilt from the parsed integer, so the dialog gets a plain decimal form.
    return QString::number(*n);
}

void TfrmMemberManagement::sbduihuanClick()
{
    // The member id is read inside the callback, after the permission step, so the selection
    // message only follows that step.
    RequirePermissionWaiting(this, 170011, [this] {
        const QString id = currentMemberId();
        if (id.isEmpty())
            return;
        auto *w = new TfrmMemberDUIHUAN(this);
        w->l_CSID = id;
        ui::execModal(w);
        // execModal returns when the dialog closes. The explicit delete frees it at once;
        // otherwise it would stay alive as a child of this window.
        delete w;
    });
}

void TfrmMemberManagement::sbdetailClick()
{
    auto *w = new TfrmMemberJIFENRECORD(this);
    // This takes the current row's FCSNAME, or an empty string with no row. It has no permission
    // step and no id check.
    w->l_CSNAME = currentField(QStringLiteral("FCSNAME"));
    ui::execModal(w);
    delete w;
}

void TfrmMemberManagement::sbdengjiClick()
{
    RequirePermissionWaiting(this, 170016, [this] {
        const QString id = currentMemberId();
        if (id.isEmpty())
            return;
        auto *w = new TfrmMemberDENGJI(this);
        w->l_CSID = id;
        ui::execModal(w);
        delete w;
    });
}

void TfrmMemberManagement::sbshezhiClick()
{
    RequirePermissionWaiting(this, 170015, [this] {
        auto *w = new TfrmMemberSetting(this);
        ui::execModal(w);
        delete w;
        // The refresh runs after the dialog closes, so it picks up the values the dialog put into
        // gSysParas after a successful save.
        RefreshStatusBar();
    });
}

} // namespace tavrin
