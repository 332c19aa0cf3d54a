/*
 * Runs the WeChat notice management window: users on the left, templates on the right, a master
 * switch below, and buttons and menus that open the editors, the test send, the guides, the
 * binding windows, the parameters and the send log. On first show a background probe checks the
 * network while ReadAll reads both lists and the stored switch in one call; together they set the
 * red hint. After a failed full read, m_readFailed makes the next single-list reload read
 * everything again. Each modal window is created, run and deleted in turn, and after an editor
 * closes its list is reread; deletes go through DeleteUnbound, which refuses rows that are still
 * bound.
 */
#include "crm/uniWX_MANAGEMENT.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "common/uniWXToken.h"
#include "common/ui/FormKit.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/PlainGrid.h"
#include "crm/WxBackground.h"
#include "crm/WxSql.h"
#include "crm/uniWX_BINDINGSETTING.h"
#include "crm/uniWX_MERVA_QRCODE.h"
#include "crm/uniWX_PARAMETER.h"
#include "crm/uniWX_PostRecord.h"
#include "crm/uniWX_README.h"
#include "crm/uniWX_TEST.h"
#include "crm/uniWX_TemplateEdit.h"
#include "crm/uniWX_UserEdit.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// Shown when the background probe finds no network; while m_offline is set, ReadAll leaves the
// hint as the probe set it.
const QString kWxNoInternet = QStringLiteral("注意：网络不通！微信通知功能暂不可用。");
const QString kWxSwitchOff = QStringLiteral("还没有启用微信功能，请选择右下角的“微信总开关”！ ");
const QString kWxNoToken = QStringLiteral("无法获取TOKEN，暂无法发送微信通知，请稍后再试！ ");

// Reads the in-memory switch, which CBWXSWITCHClick changes only after the new value was stored;
// which texts mean off is left to IsOff.
bool wxSwitchOn()
{
    return !IsOff(gSysParas.WX_SWITCH.trimmed());
}

// Runs a modal window of this one and frees it.
template <typename Window>
void runWxModal(QWidget *parent, const std::function<void(Window *)> &prepare = {})
{
    // Window needs a constructor taking the parent; prepare runs before the window is shown, so
    // fields such as l_ItemID are set in time, and the window is deleted when execModal returns,
    // so each open starts fresh.
    auto *w = new Window(parent);
    if (prepare)
        prepare(w);
    ui::execModal(w);
    delete w;
}

// Deletes the row under the list's selection after the right, a check that nothing is bound to it
// and the question, all on the waiting road; reload runs when it went.
void DeleteUnbound(QWidget *owner, PlainGrid *list, const QString &what, QString (*boundSql)(qint64),
                   QString (*deleteBatch)(qint64, const QString &), std::function<void()> reload)
{
    // Right 190060 is checked first, the same right the add actions and the send log ask for;
    // nothing below runs without it.
    RequirePermissionWaiting(owner, 190060, [=] {
        const auto id = ParseInteger(list->currentId(), EmptyText::IsError);
        // Column 2 holds the name in both the user and the template grid, so the messages can
        // quote it.
        const QString name = list->currentText(2);
        // An empty, unparsable or zero id stops here without a message.
        if (!id || *id == 0)
            return;
        // id is copied as a plain value because the reply arrives after this lambda has returned.
        CountWaiting(owner, boundSql(*id), [=, id = *id](std::optional<int> bound) {
            if (!bound) {
                msg::showReadFailure();
                return;
            }
            // For example, a user still in a binding list is refused with a message; nothing is
            // asked or deleted.
            if (*bound > 0) {
                ui::information(msg::caption(), what + QStringLiteral("【") + name + QStringLiteral("】已被绑定，不能删除！"));
                return;
            }
            if (!ui::question(msg::caption(), QStringLiteral("确实要删除") + what + QStringLiteral("【") + name + QStringLiteral("】吗？")))
                return;
            // The log row is built here and handed to the delete batch, so the deletion and its
            // log entry go in one send.
            const QString log = BuildOperationLogSQL(wxsql::kLogModule, QStringLiteral("删除") + what, name);
            SendWaitingBatch(owner, QStringLiteral("正在删除…"), deleteBatch(id, log), reload);
        });
    });
}

} // namespace

TfrmWX_MANAGEMENT::TfrmWX_MANAGEMENT(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWX_MANAGEMENT"));
    setWindowTitle(QStringLiteral("微信通知管理"));
    setMinimumSize(960, 600);

    // The title bar: the window's title text, the red hint and the buttons.
    auto *title = formkit::label(this, "ltitle", QStringLiteral("  微信通知设置"));
    QFont f = title->font();
    f.setBold(true);
    // 1.3 times the current size, e.g. 9 points becomes 11.7.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    lhint = formkit::label(this, "lhint", QString());
    lhint->setStyleSheet(QStringLiteral("color: red;"));
    lhint->setWordWrap(true);   // a reason is shown whole, on as many lines as it takes
    lhint->hide();
    sbnewwxuser = formkit::pushButton(this, "sbnewwxuser", QStringLiteral("新增微信用户"));
    sbnewwxuser->setToolTip(QStringLiteral("新增一个微信用户"));
    sntest = formkit::pushButton(this, "sntest", QStringLiteral("发送微信"));
    sntest->setToolTip(QStringLiteral("给选中用户发送微信通知"));
    sbreadme = formkit::pushButton(this, "sbreadme", QStringLiteral("使用指南"));
    snparameter = formkit::pushButton(this, "snparameter", QStringLiteral("更多..."));
    sbexit = formkit::pushButton(this, "sbexit", QStringLiteral("退出"));
    auto *head = new QHBoxLayout;
    head->addWidget(title);
    head->addWidget(lhint, 1);
    // Without autoDefault, pressing Enter in the dialog does not press one of these buttons.
    for (QPushButton *b : {sbnewwxuser, sntest, sbreadme, snparameter, sbexit}) {
        b->setAutoDefault(false);
        head->addWidget(b);
    }

    advgrid_User = new QTableWidget(this);
    advgrid_User->setObjectName(QStringLiteral("advgrid_User"));
    // After an untitled first column the titles follow the fields fillUsers passes: FItemID,
    // FName, FOpenID, FMemo.
    m_users = PlainGrid::attach(advgrid_User,
                                {QString(), QStringLiteral("FItemID"), QStringLiteral("用户名称"), QStringLiteral("OPENID"),
                                 QStringLiteral("备注")},
                                1);
    // Rows are added to the selection one by one with Ctrl and a click (the test send takes them).
    advgrid_User->setSelectionMode(QAbstractItemView::ExtendedSelection);
    advgrid_User->setColumnWidth(2, 100);
    advgrid_User->setColumnWidth(3, 200);
    advgrid_User->horizontalHeader()->setStretchLastSection(true);
    // A custom policy makes the table send customContextMenuRequested, which pops up pmUser.
    advgrid_User->setContextMenuPolicy(Qt::CustomContextMenu);

    advgrid_Template = new QTableWidget(this);
    advgrid_Template->setObjectName(QStringLiteral("advgrid_Template"));
    // The eight titles after the untitled column follow the field list of fillTemplates in order.
    m_templates = PlainGrid::attach(advgrid_Template,
                                    {QString(), QStringLiteral("FItemID"), QStringLiteral("模板名称"),
                                     QStringLiteral("模板原型"), QStringLiteral("模板内容"), QStringLiteral("模板ID"),
                                     QStringLiteral("网址"), QStringLiteral("取数来源"), QStringLiteral("备注")},
                                    1);
    // One template at a time: deleting and double-clicking work on a single row.
    advgrid_Template->setSelectionMode(QAbstractItemView::SingleSelection);
    advgrid_Template->setColumnWidth(3, 160);
    advgrid_Template->setColumnWidth(4, 200);
    advgrid_Template->setContextMenuPolicy(Qt::CustomContextMenu);

    // The user list fills the left half, the template list the right half.
    auto *lists = new QHBoxLayout;
    lists->addWidget(advgrid_User, 1);
    lists->addWidget(advgrid_Template, 1);

    auto *note = formkit::label(
        this, "lnote",
        QStringLiteral("提示：【1】请联系客服了解微信通知流程；【2】微信对消息格式有严格要求，请联系客服调整消息模板。"));
    CBWXSWITCH = formkit::checkBox(this, "CBWXSWITCH", QStringLiteral(" 微信总开关"));
    CBWXSWITCH->setToolTip(QStringLiteral("勾选开通微信通知功能"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(note, 1);
    bottom->addWidget(CBWXSWITCH);

    auto *box = new QVBoxLayout(this);
    box->addLayout(head);
    box->addLayout(lists, 1);
    box->addLayout(bottom);
    resize(1000, 620);

    pmUser = new QMenu(this);
    nNEWUser = pmUser->addAction(QStringLiteral("新增微信用户"));
    nNEWUser->setObjectName(QStringLiteral("nNEWUser"));
    ndelUser = pmUser->addAction(QStringLiteral("删除微信用户"));
    ndelUser->setObjectName(QStringLiteral("ndelUser"));
    pmTEMPLATE = new QMenu(this);
    nnewtemplate = pmTEMPLATE->addAction(QStringLiteral("新增消息模板"));
    nnewtemplate->setObjectName(QStringLiteral("nnewtemplate"));
    ndeltemplate = pmTEMPLATE->addAction(QStringLiteral("删除消息模板"));
    ndeltemplate->setObjectName(QStringLiteral("ndeltemplate"));
    pmMore = new QMenu(this);
    pmsnREADME = pmMore->addAction(QStringLiteral("关注「Tavi服务」公众号"));
    pmsnREADME->setObjectName(QStringLiteral("pmsnREADME"));
    pmMore->addSeparator();
    pmautopostbangdinguser = pmMore->addAction(QStringLiteral("自动通知绑定设置-微信用户"));
    pmautopostbangdinguser->setObjectName(QStringLiteral("pmautopostbangdinguser"));
    pmautopostbangdingtemplate = pmMore->addAction(QStringLiteral("自动通知绑定设置-通知模板"));
    pmautopostbangdingtemplate->setObjectName(QStringLiteral("pmautopostbangdingtemplate"));
    pmsnparameter = pmMore->addAction(QStringLiteral("微信参数设置"));
    pmsnparameter->setObjectName(QStringLiteral("pmsnparameter"));
    pmMore->addSeparator();
    pmpostrecord = pmMore->addAction(QStringLiteral("微信通知发送日志"));
    pmpostrecord->setObjectName(QStringLiteral("pmpostrecord"));

    connect(sbnewwxuser, &QPushButton::clicked, this, &TfrmWX_MANAGEMENT::nNEWUserClick);
    connect(sntest, &QPushButton::clicked, this, &TfrmWX_MANAGEMENT::sntestClick);
    connect(sbreadme, &QPushButton::clicked, this, &TfrmWX_MANAGEMENT::sbreadmeClick);
    // The More button pops up its menu at the mouse position instead of opening a window.
    connect(snparameter, &QPushButton::clicked, this, [this] { pmMore->popup(QCursor::pos()); });
    connect(sbexit, &QPushButton::clicked, this, &QDialog::reject);
    // clicked is sent only for a user click, not for setChecked, so ReadAll and the save failure
    // can set the box without saving again.
    connect(CBWXSWITCH, &QCheckBox::clicked, this, &TfrmWX_MANAGEMENT::CBWXSWITCHClick);
    connect(advgrid_User, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { advgrid_UserDblClick(row); });
    connect(advgrid_Template, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { advgrid_TemplateDblClick(row); });
    // The requested position is in viewport coordinates, so it is mapped from the viewport, not
    // from the table.
    connect(advgrid_User, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmUser->popup(advgrid_User->viewport()->mapToGlobal(at)); });
    connect(advgrid_Template, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmTEMPLATE->popup(advgrid_Template->viewport()->mapToGlobal(at)); });
    connect(nNEWUser, &QAction::triggered, this, &TfrmWX_MANAGEMENT::nNEWUserClick);
    connect(ndelUser, &QAction::triggered, this, &TfrmWX_MANAGEMENT::ndelUserClick);
    connect(nnewtemplate, &QAction::triggered, this, &TfrmWX_MANAGEMENT::nnewtemplateClick);
    connect(ndeltemplate, &QAction::triggered, this, &TfrmWX_MANAGEMENT::ndeltemplateClick);
    connect(pmsnREADME, &QAction::triggered, this, &TfrmWX_MANAGEMENT::pmsnREADMEClick);
    connect(pmautopostbangdinguser, &QAction::triggered, this, &TfrmWX_MANAGEMENT::pmautopostbangdinguserClick);
    connect(pmautopostbangdingtemplate, &QAction::triggered, this, &TfrmWX_MANAGEMENT::pmautopostbangdingtemplateClick);
    connect(pmsnparameter, &QAction::triggered, this, &TfrmWX_MANAGEMENT::pmsnparameterClick);
    connect(pmpostrecord, &QAction::triggered, this, &TfrmWX_MANAGEMENT::pmpostrecordClick);
}

void TfrmWX_MANAGEMENT::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // FormShow runs on the first show only.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmWX_MANAGEMENT::showHint(const QString &text)
{
    lhint->setText(text);
    // An empty text hides the label, so passing an empty string clears the hint.
    lhint->setVisible(!text.isEmpty());
}

void TfrmWX_MANAGEMENT::FormShow()
{
    m_probing = true;
    // The probe and ReadAll run at the same time and may finish in either order; the no-network
    // hint wins both ways, since a later probe overwrites the hint ReadAll set and a later ReadAll
    // skips the hint while m_offline is set.
    wx::RunInBackground<bool>(this, [] { return WX_InternetReachable(); }, [this](const bool &up) {
        m_probing = false;
        m_offline = !up;
        if (!up)
            showHint(kWxNoInternet);
    });
    ReadAll();
}

void TfrmWX_MANAGEMENT::ReadAll()
{
    // The users, the templates and the stored switch in one call, off the window thread.
    const QStringList reads{wxsql::UsersSQL(), wxsql::TemplatesSQL(), wxsql::SwitchStoredSQL()};
    ReadWaitingSets(this, QStringLiteral("正在读取…"), reads, [this](QList<DataSet> *rows) {
        // Recorded so that a later single-list reload in readList reads everything again instead.
        m_readFailed = !rows;
        if (!rows) {
            // The window says why it is empty; the next refresh reads everything again.
            m_users->clear();
            m_templates->clear();
            showHint(FailureOr(msg::kReadFailed));
            msg::showReadFailure();
            return;
        }
        fillUsers((*rows)[0]);
        fillTemplates((*rows)[1]);
        DataSet &stored = (*rows)[2];
        // The stored switch is the first row of the third result; an empty result counts as off.
        stored.first();
        // The box shows the switch as stored; notices may be off in this run all the same (a token
        // fetch that failed turns them off until the program starts again): the hint says so.
        const bool storedOn = !stored.isEmpty() && !IsOff(stored.text(QStringLiteral("fparameter")).trimmed());
        CBWXSWITCH->setChecked(storedOn);
        if (!m_offline)
            showHint(!storedOn ? kWxSwitchOff : !wxSwitchOn() || gWxAccessToken.isEmpty() ? kWxNoToken : QString());
    });
}

void TfrmWX_MANAGEMENT::LoadUsers() { readList(wxsql::UsersSQL(), m_users, &TfrmWX_MANAGEMENT::fillUsers); }

void TfrmWX_MANAGEMENT::LoadTemplates()
{
    readList(wxsql::TemplatesSQL(), m_templates, &TfrmWX_MANAGEMENT::fillTemplates);
}

void TfrmWX_MANAGEMENT::readList(const QString &sql, PlainGrid *grid, void (TfrmWX_MANAGEMENT::*fill)(DataSet &))
{
    // After a failed full read both lists were cleared, so a single-list reload reads everything
    // again.
    if (m_readFailed)
        return ReadAll();
    // grid and the member pointer fill let one routine reload either list.
    ReadWaiting(this, QStringLiteral("正在读取…"), sql, [this, grid, fill](DataSet *rows) {
        if (!rows) {
            // A failed reload empties the list rather than leaving rows that may be out of date.
            grid->clear();
            msg::showReadFailure();
            return;
        }
        (this->*fill)(*rows);
    });
}

void TfrmWX_MANAGEMENT::fillUsers(DataSet &rows)
{
    m_users->fill(rows, {QStringLiteral("FItemID"), QStringLiteral("FName"), QStringLiteral("FOpenID"), QStringLiteral("FMemo")});
}

void TfrmWX_MANAGEMENT::fillTemplates(DataSet &rows)
{
    m_templates->fill(rows, {QStringLiteral("FItemID"), QStringLiteral("FName"), QStringLiteral("FYUANXING"),
                             QStringLiteral("FContent"), QStringLiteral("FTEMPLATEID"), QStringLiteral("FURL"),
                             QStringLiteral("FTableName"), QStringLiteral("FMemo")});
}

void TfrmWX_MANAGEMENT::CBWXSWITCHClick(bool checked)
{
    // Each click saves at once; e.g. ticking the box while the save fails leaves it unticked
    // again, and gSysParas keeps its old value.
    SendWaitingBatch(
        this, QStringLiteral("正在保存…"), wxsql::SwitchSQL(checked),
        // The token thread reads the switch too.
        [checked] { gSysParas.WX_SWITCH.set(FlagText(checked)); }, true,
        // Nothing was stored (the failure is shown): the box shows the state that is stored.
        [this, checked] { CBWXSWITCH->setChecked(!checked); });
}

void TfrmWX_MANAGEMENT::openUserEditor(const QString &id)
{
    // The id "0" opens the editor for a new user, as nNEWUserClick passes it; the list is reread
    // after the editor closes, whether or not anything was saved.
    runWxModal<TfrmWX_UserEdit>(this, [id](TfrmWX_UserEdit *w) { w->l_ItemID = id; });
    LoadUsers();
}

void TfrmWX_MANAGEMENT::openTemplateEditor(const QString &id)
{
    runWxModal<TfrmWX_TemplateEdit>(this, [id](TfrmWX_TemplateEdit *w) { w->l_ItemID = id; });
    LoadTemplates();
}

void TfrmWX_MANAGEMENT::advgrid_UserDblClick(int row)
{
    const QString id = m_users->text(row, m_users->idColumn());
    // Rows with an empty or zero id open nothing.
    if (!id.isEmpty() && id != QLatin1String("0"))
        openUserEditor(id);
}

void TfrmWX_MANAGEMENT::advgrid_TemplateDblClick(int row)
{
    const QString id = m_templates->text(row, m_templates->idColumn());
    if (!id.isEmpty() && id != QLatin1String("0"))
        openTemplateEditor(id);
}

void TfrmWX_MANAGEMENT::nNEWUserClick()
{
    // Adding needs right 190060; the editor then opens with id "0".
    RequirePermissionWaiting(this, 190060, [this] { openUserEditor(QStringLiteral("0")); });
}

void TfrmWX_MANAGEMENT::nnewtemplateClick()
{
    RequirePermissionWaiting(this, 190060, [this] { openTemplateEditor(QStringLiteral("0")); });
}

void TfrmWX_MANAGEMENT::ndelUserClick()
{
    // Deleting goes through the right, the bound check and the question in DeleteUnbound; the user
    // list is reread after a delete.
    DeleteUnbound(this, m_users, QStringLiteral("微信用户"), &wxsql::UserBoundSQL, &wxsql::UserDeleteBatch,
                  [this] { LoadUsers(); });
}

void TfrmWX_MANAGEMENT::ndeltemplateClick()
{
    DeleteUnbound(this, m_templates, QStringLiteral("通知模板"), &wxsql::TemplateBoundSQL, &wxsql::TemplateDeleteBatch,
                  [this] { LoadTemplates(); });
}

void TfrmWX_MANAGEMENT::sntestClick()
{
    QStringList ids;
    QItemSelectionModel *selection = advgrid_User->selectionModel();
    // Collects the ids of the selected rows from top to bottom, skipping rows with an empty id;
    // e.g. selected rows with ids 3 and 7 give "3,7".
    for (int row = 0; row < advgrid_User->rowCount(); ++row) {
        const QString id = m_users->text(row, m_users->idColumn());
        // isRowSelected counts a row only when all of its cells are selected.
        if (!id.isEmpty() && selection->isRowSelected(row, QModelIndex()))
            ids << id;
    }
    if (ids.isEmpty()) {
        ui::information(msg::caption(), QStringLiteral("请在微信用户列表中选择一个或多个需要接收通知的微信用户！"));
        return;
    }
    // ids is captured by reference; runWxModal calls prepare before it returns, so the list is
    // still alive.
    runWxModal<TfrmWX_TEST>(this, [&ids](TfrmWX_TEST *w) { w->l_UserIDS = ids.join(QLatin1Char(',')); });
}

void TfrmWX_MANAGEMENT::sbreadmeClick()
{
    // The guide opens with no right check, as does the QR code window below.
    runWxModal<TfrmWX_README>(this);
}

void TfrmWX_MANAGEMENT::pmsnREADMEClick()
{
    runWxModal<TfrmWX_MERVA_QRCODE>(this);
}

void TfrmWX_MANAGEMENT::pmautopostbangdinguserClick()
{
    // The binding windows and the parameters need an administrator; the send log needs right
    // 190060 instead.
    WhenAdministratorWaiting(this, [this] { runWxModal<TfrmWX_BINDINGSETTING_USER>(this); });
}

void TfrmWX_MANAGEMENT::pmautopostbangdingtemplateClick()
{
    WhenAdministratorWaiting(this, [this] { runWxModal<TfrmWX_BINDINGSETTING_TEMPLATE>(this); });
}

void TfrmWX_MANAGEMENT::pmsnparameterClick()
{
    WhenAdministratorWaiting(this, [this] { runWxModal<TfrmWX_PARAMETER>(this); });
}

void TfrmWX_MANAGEMENT::pmpostrecordClick()
{
    // The send log asks for the same right as adding and deleting users and templates.
    RequirePermissionWaiting(this, 190060, [this] { runWxModal<TfrmWX_PostRecord>(this); });
}

} // namespace tavrin
