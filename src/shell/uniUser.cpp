/*
 * A user-management dialog that lists users in a grid with a hidden id column and offers buttons
 * and menu actions to add, rename and delete users, clear a password, set a user valid or invalid,
 * and assign or copy permissions. Each action reads the current grid row through selected(), which
 * accepts only whole-number ids. It then asks for confirmation, sends its statements through the
 * waiting helpers, and refreshes the grid with LoadUsers. The type column's text, compared with
 * kAdminType, is what marks an administrator for the assign and copy refusals.
 */
#include "shell/uniUser.h"

#include "common/Messages.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/Settings.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/Des.h"
#include "server/uniComDataSrv.h"
#include "shell/ShellWidgets.h"
#include "shell/UserSql.h"
#include "shell/uniModule.h"
#include "shell/uniPermissionCopy.h"
#include "shell/uniUserEdit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavrin {


namespace {
// The grid shows this text for administrators, and selectedOrdinaryUser compares against the same
// constant, so a change here changes both in step.
const QString kAdminType = QStringLiteral("系统管理员");
}

TfrmUser::TfrmUser(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUser"));
    setWindowTitle(QStringLiteral("用户权限管理"));
    menu = new QMenuBar(this);
    QMenu *ops = menu->addMenu(QStringLiteral("操作"));
    N4 = ops->addAction(QStringLiteral("清除当前用户密码（设置为空密码）"));
    N6 = ops->addAction(QStringLiteral("设置当前用户为生效"));
    N7 = ops->addAction(QStringLiteral("设置当前用户为失效"));
    ops->addSeparator();
    N9 = ops->addAction(QStringLiteral("关闭"));
    QMenu *perms = menu->addMenu(QStringLiteral("权限管理"));
    nfenpeiper = perms->addAction(QStringLiteral("分配权限"));
    ncopyper = perms->addAction(QStringLiteral("权限复制"));
    ncopyper->setToolTip(QStringLiteral("复制时并不会同时复制资料权限"));
    perms->setToolTipsVisible(true);
    nmodiusername = perms->addAction(QStringLiteral("更改用户名称"));
    N4->setObjectName(QStringLiteral("N4"));
    N6->setObjectName(QStringLiteral("N6"));
    N7->setObjectName(QStringLiteral("N7"));
    N9->setObjectName(QStringLiteral("N9"));
    nfenpeiper->setObjectName(QStringLiteral("nfenpeiper"));
    ncopyper->setObjectName(QStringLiteral("ncopyper"));
    nmodiusername->setObjectName(QStringLiteral("nmodiusername"));

    // ColCount and the Col* values index the columns; the header labels below must stay in the
    // same order.
    advgrid = new QTableWidget(0, ColCount, this);
    advgrid->setObjectName(QStringLiteral("advgrid"));
    advgrid->setHorizontalHeaderLabels({QStringLiteral("FUserID"), QStringLiteral("用户编码"), QStringLiteral("用户名称"),
                                        QStringLiteral("是否生效"), QStringLiteral("用户类型"), QStringLiteral("说明")});
    advgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    advgrid->setSelectionMode(QAbstractItemView::SingleSelection);
    advgrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    advgrid->setToolTip(QStringLiteral("双击:为某个用户分配权限"));
    advgrid->horizontalHeader()->setStretchLastSection(true);
    // The id column is hidden but still read by selected().
    advgrid->setColumnHidden(ColID, true);
    auto *hint = new QLabel(QStringLiteral("(双击用户分配权限)"), this);
    snnew = new QPushButton(QStringLiteral("新增用户"), this);
    snnew->setObjectName(QStringLiteral("snnew"));
    sbdelete = new QPushButton(QStringLiteral("删除用户"), this);
    sbdelete->setObjectName(QStringLiteral("sbdelete"));
    sbexit = new QPushButton(QStringLiteral("退出"), this);
    sbexit->setObjectName(QStringLiteral("sbexit"));
    for (QPushButton *b : {snnew, sbdelete, sbexit})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(snnew);
    buttons->addWidget(sbdelete);
    buttons->addStretch();
    buttons->addWidget(hint);
    buttons->addWidget(sbexit);
    auto *box = new QVBoxLayout(this);
    box->setMenuBar(menu);
    box->addWidget(advgrid, 1);
    box->addLayout(buttons);
    resize(680, 440);

    connect(snnew, &QPushButton::clicked, this, &TfrmUser::snnewClick);
    connect(sbdelete, &QPushButton::clicked, this, &TfrmUser::sbdeleteClick);
    connect(sbexit, &QPushButton::clicked, this, &QDialog::reject);
    connect(N4, &QAction::triggered, this, &TfrmUser::N4Click);
    connect(N6, &QAction::triggered, this, &TfrmUser::N6Click);
    connect(N7, &QAction::triggered, this, &TfrmUser::N7Click);
    connect(N9, &QAction::triggered, this, &QDialog::reject);
    connect(nfenpeiper, &QAction::triggered, this, &TfrmUser::nfenpeiperClick);
    connect(ncopyper, &QAction::triggered, this, &TfrmUser::ncopyperClick);
    connect(nmodiusername, &QAction::triggered, this, &TfrmUser::nmodiusernameClick);
    // A double-click on any cell runs the same path as the assign-permissions menu item.
    connect(advgrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { nfenpeiperClick(); });
}

void TfrmUser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        // Users are loaded on the first show only; later refreshes come from the actions.
        LoadUsers();
    }
}

void TfrmUser::LoadUsers()
{
    // Rows are cleared before the read, so the grid stays empty while waiting and after a failed
    // read.
    advgrid->setRowCount(0);
    // The users are read off the window thread; the window waits with its note meanwhile.
    ReadWaiting(this, QStringLiteral("正在读取…"), usersql::UserListSQL(), [this](DataSet *read) {
        if (!read) {
            ui::information(msg::caption(), msg::kWriteFailed);
            return;
        }
        if (!guarded("TfrmUser::LoadUsers", [&] {
        DataSet &ds = *read;
        // The row count is set from recordCount up front, and the loop fills rows by index.
        advgrid->setRowCount(ds.recordCount());
        int row = 0;
        for (ds.first(); !ds.eof(); ds.next(), ++row) {
            advgrid->setItem(row, ColID, new QTableWidgetItem(ds.text(QStringLiteral("FUserID"))));
            advgrid->setItem(row, ColCode, new QTableWidgetItem(ds.text(QStringLiteral("FUserCode"))));
            advgrid->setItem(row, ColName, new QTableWidgetItem(ds.text(QStringLiteral("FUserName"))));
            auto *valid = new QTableWidgetItem;
            // Without ItemIsUserCheckable the check box is drawn but cannot be toggled.
            valid->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);   // shown, not editable
            // Only a trimmed "1" gives Checked; any other text, empty included, gives Unchecked.
            // FIfAdmin is read the same way for the type column.
            valid->setData(Qt::CheckStateRole,
                           ds.text(QStringLiteral("FValid")).trimmed() == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
            advgrid->setItem(row, ColValid, valid);
            advgrid->setItem(row, ColType,
                             new QTableWidgetItem(ds.text(QStringLiteral("FIfAdmin")).trimmed() == QLatin1String("1")
                                                      ? kAdminType
                                                      : QStringLiteral("普通用户")));
            advgrid->setItem(row, ColMemo, new QTableWidgetItem(ds.text(QStringLiteral("FMEMO"))));
        }
        // The whole first row is chosen, not only the cell that has the keyboard focus.
        if (advgrid->rowCount() > 0)
            advgrid->selectRow(0);
    }))
            ui::information(msg::caption(), msg::kWriteFailed);
    });
}

// Names match regardless of case, and the first match wins. Both the current cell and the
// selection are set, because selected() reads currentRow. If no row matches, nothing changes and
// the result is false.
bool TfrmUser::selectUser(const QString &name)
{
    for (int r = 0; r < advgrid->rowCount(); ++r)
        if (advgrid->item(r, ColName) && advgrid->item(r, ColName)->text().compare(name, Qt::CaseInsensitive) == 0) {
            advgrid->setCurrentCell(r, ColName);
            advgrid->selectRow(r);
            return true;
        }
    return false;
}

bool TfrmUser::selected(QString &id, QString &name, QString &type) const
{
    const int row = advgrid->currentRow();
    // currentRow is -1 when no row is current, for example in an empty grid.
    if (row < 0 || row >= advgrid->rowCount())
        return false;
    // A missing cell reads as an empty string.
    auto cell = [this, row](int c) { return advgrid->item(row, c) ? advgrid->item(row, c)->text() : QString(); };
    id = cell(ColID).trimmed();
    name = cell(ColName);
    type = cell(ColType);
    // Ids go into the statements bare: only whole numbers.
    return !id.isEmpty() && IsInt(id);
}

void TfrmUser::snnewClick()
{
    formkit::guarded("TfrmUser::snnewClick", [&] {
        TfrmUserEdit dialog(this);
        // The id "0" and an empty name are what this dialog passes for a new user, while
        // nmodiusernameClick passes the row's own id and name.
        dialog.l_UserID = QStringLiteral("0");
        dialog.l_UserName.clear();
        ui::execModal(&dialog);
    });
    // The grid is reloaded after the edit dialog closes, whether or not anything was saved.
    LoadUsers();
}

void TfrmUser::nmodiusernameClick()
{
    QString id, name, type;
    // If no row is chosen or the name is blank, the method returns with no message.
    if (!selected(id, name, type) || name.trimmed().isEmpty())
        return;
    formkit::guarded("TfrmUser::nmodiusernameClick", [&] {
        TfrmUserEdit dialog(this);
        dialog.l_UserID = id;
        dialog.l_UserName = name;
        ui::execModal(&dialog);
    });
    LoadUsers();
}

void TfrmUser::sbdeleteClick()
{
    if (!guarded("TfrmUser::sbdeleteClick", [&] {
        QString id, name, type;
        if (!selected(id, name, type))
            return;
        // The logged-in user is matched by name regardless of case. The id "1" is refused
        // separately below; the id is already trimmed.
        if (name.compare(gUserName, Qt::CaseInsensitive) == 0) {
            ui::information(msg::caption(), QStringLiteral("当前登录用户不能删除！"));
            return;
        }
        if (id == QLatin1String("1")) {
            ui::information(msg::caption(), QStringLiteral("超级用户不能删除！"));
            return;
        }
        // Another administrator must remain; a count that cannot be read refuses the delete.
        RunWaitingCall<std::optional<int>>(
            this, QStringLiteral("正在读取…"), [sql = usersql::OtherAdminsSQL(id)] { return CountForDecision(sql); },
            [this, id, name](std::optional<int> &admins, bool) {
                if (!admins) {
                    msg::showReadFailure();
                    return;
                }
                if (*admins == 0) {
                    ui::information(msg::caption(), QStringLiteral("必须保留至少一个系统管理员用户！"));
                    return;
                }
                if (!ui::question(msg::caption(), QStringLiteral("确实要删除用户【") + name + QStringLiteral("】吗？")))
                    return;
                // The grid is reloaded only in the batch's callback.
                SendWaitingBatch(this, QStringLiteral("正在删除…"), usersql::UserDeleteBatch(id), [this] { LoadUsers(); });
            });
    }))
        msg::showWriteFailure();
}

void TfrmUser::N4Click()
{
    if (!guarded("TfrmUser::N4Click", [&] {
        QString id, name, type;
        if (!selected(id, name, type))
            return;
        if (!ui::question(msg::caption(), QStringLiteral("确实要清除用户【") + name + QStringLiteral("】的密码吗？")))
            return;
        // An empty password is stored as the DES hex of an empty string, not as an empty field.
        const QString empty = DesEncryptToHex(QString());
        SendWaitingBatch(
            this, QStringLiteral("正在保存…"), usersql::PasswordSetSQL(id, empty),
            [this, id, empty] {
                // Only the logged-in user's own password in memory, and his remembered login, follow.
                if (id == gUserID.trimmed()) {
                    // gLoginUserPwd changes only when UpdateRememberedPassword answers true.
                    gUserPwd = empty;
                    if (UpdateRememberedPassword(gUserName, empty))
                        gLoginUserPwd = empty;
                }
                LoadUsers();
            },
            true);
    }))
        msg::showWriteFailure();
}

void TfrmUser::setValid(bool valid)
{
    if (!guarded("TfrmUser::setValid", [&] {
        QString id, name, type;
        if (!selected(id, name, type))
            return;
        // The id "1" is refused whether the user is being set valid or invalid.
        if (id == QLatin1String("1")) {
            ui::information(msg::caption(), QStringLiteral("超级管理员不允许进行此设置！"));
            return;
        }
        // For example, with valid true the question ends with the "take effect" wording, and with
        // false with the "lose effect" wording.
        const QString question = QStringLiteral("确实要使用户【") + name
                                 + (valid ? QStringLiteral("】生效吗？") : QStringLiteral("】失效吗？"));
        if (!ui::question(msg::caption(), question))
            return;
        SendWaitingBatch(this, QStringLiteral("正在保存…"), usersql::ValidSetSQL(id, valid), [this] { LoadUsers(); }, true);
    }))
        msg::showWriteFailure();
}

void TfrmUser::N6Click() { setValid(true); }
void TfrmUser::N7Click() { setValid(false); }

// Returns false with no message when there is no usable row or the name is blank, and with the
// given refusal when the type text equals kAdminType. Only otherwise does it return true, with id
// and name filled.
bool TfrmUser::selectedOrdinaryUser(QString &id, QString &name, const QString &adminRefusal) const
{
    QString type;
    if (!selected(id, name, type) || name.trimmed().isEmpty())
        return false;
    if (type == kAdminType) {
        ui::information(msg::caption(), adminRefusal);
        return false;
    }
    return true;
}

void TfrmUser::nfenpeiperClick()
{
    formkit::guarded("TfrmUser::nfenpeiperClick", [&] {
        QString id, name;
        if (!selectedOrdinaryUser(id, name, QStringLiteral("系统管理员无须分配权限。")))
            return;
        // TfrmModule gets the user's id and name before it runs. The grid is not reloaded
        // afterwards because it shows no permissions.
        TfrmModule dialog(this);
        dialog.l_UserID = id;
        dialog.l_UserName = name;
        ui::execModal(&dialog);
    });
}

void TfrmUser::ncopyperClick()
{
    formkit::guarded("TfrmUser::ncopyperClick", [&] {
        QString id, name;
        if (!selectedOrdinaryUser(id, name, QStringLiteral("系统管理员权限不允许复制！")))
            return;
        // The chosen user becomes the source of the copy; TfrmPermissionCopy lists the possible
        // targets itself.
        TfrmPermissionCopy dialog(this);
        dialog.l_UserID = id;
        dialog.l_UserName = name;
        ui::execModal(&dialog);
    });
}

} // namespace tavrin
