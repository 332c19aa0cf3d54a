/*
 * Grants or removes permission codes for one user (l_UserID, which must be set before the dialog
 * is shown). The first show reads the module tree. Picking a node clears the grid, reads the codes
 * that apply and the user's grants for them into the grid, and snapshots the ticks into
 * m_readGrants. "授权" sends statements only for ticks that differ from that snapshot, and after a
 * successful write the snapshot is updated to match. Double-clicking the title shows a hidden
 * panel whose "生成" writes the rows of ticked rights for the current module, after an administrator
 * check.
 */
#include "shell/uniModule.h"

#include "common/Messages.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/SharedWindowSql.h"
#include "common/SqlText.h"
#include "common/ui/ClassTree.h"
#include "common/ui/StoredSettings.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "shell/ShellWidgets.h"
#include "shell/UserSql.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace tavrin {


TfrmModule::TfrmModule(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmModule"));
    setWindowTitle(QStringLiteral("权限设置"));
    ltitle = new shell::ClickLabel(this);
    ltitle->setObjectName(QStringLiteral("ltitle"));
    ltitle->setText(QStringLiteral("用户权限设置"));
    tvproduct = new QTreeWidget(this);
    tvproduct->setObjectName(QStringLiteral("tvproduct"));
    tvproduct->setHeaderHidden(true);
    // The columns are code, tick and name; showRights fills them in that order, and shownGrants
    // and GrantStatements read columns 0 and 1.
    advgrid = new QTableWidget(0, 3, this);
    advgrid->setObjectName(QStringLiteral("advgrid"));
    advgrid->setHorizontalHeaderLabels({QStringLiteral("权限ID"), QStringLiteral("是/否"), QStringLiteral("权限名称")});
    advgrid->horizontalHeader()->setStretchLastSection(true);
    advgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto *split = new QSplitter(this);
    split->addWidget(tvproduct);
    split->addWidget(advgrid);
    split->setStretchFactor(1, 2);

    pgenerate = new QGroupBox(QStringLiteral("选择需生成权限项"), this);
    pgenerate->setObjectName(QStringLiteral("pgenerate"));
    auto *g = new QGridLayout(pgenerate);
    // Nine check boxes, each paired with a line edit and named P10..P18 and E10..E18. Only the
    // first four edits start with text, and GenerateStatements skips the later five while their
    // text is blank.
    static const char *boxes[9] = {"查看", "编辑", "删除", "打印", "特殊项1", "特殊项2", "特殊项3", "特殊项4", "特殊项4"};
    static const char *texts[9] = {"查看", "新增和编辑", "删除", "打印(导出)", "", "", "", "", ""};
    for (int i = 0; i < 9; ++i) {
        P[i] = new QCheckBox(QString::fromUtf8(boxes[i]), pgenerate);
        P[i]->setObjectName(QStringLiteral("P%1").arg(10 + i));
        E[i] = new QLineEdit(QString::fromUtf8(texts[i]), pgenerate);
        E[i]->setObjectName(QStringLiteral("E%1").arg(10 + i));
        g->addWidget(P[i], i, 0);
        g->addWidget(E[i], i, 1);
    }
    sbgenerate = new QPushButton(QStringLiteral("生成(&S)"), pgenerate);
    sbgenerate->setObjectName(QStringLiteral("sbgenerate"));
    g->addWidget(sbgenerate, 9, 1);
    // Hidden until the title is double-clicked (ltitleDblClick).
    pgenerate->hide();

    sbedit = new QPushButton(QStringLiteral("授权"), this);
    sbedit->setObjectName(QStringLiteral("sbedit"));
    sbexit = new QPushButton(QStringLiteral("关闭"), this);
    sbexit->setObjectName(QStringLiteral("sbexit"));
    // None of these buttons becomes the default when focused, so Enter in a field does not press
    // "授权" or "生成".
    for (QPushButton *b : {sbedit, sbexit, sbgenerate})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sbedit);
    buttons->addWidget(sbexit);
    auto *middle = new QHBoxLayout;
    middle->addWidget(split, 1);
    middle->addWidget(pgenerate);
    lbReadFailure = UnreadReasonLabel(this);
    auto *box = new QVBoxLayout(this);
    box->addWidget(ltitle);
    box->addLayout(middle, 1);
    box->addWidget(lbReadFailure);
    box->addLayout(buttons);
    resize(760, 520);

    // Only the new current item is passed on; the previous one is ignored.
    connect(tvproduct, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *n) { tvproductChange(n); });
    connect(sbedit, &QPushButton::clicked, this, &TfrmModule::sbeditClick);
    connect(sbexit, &QPushButton::clicked, this, &QDialog::reject);
    connect(ltitle, &shell::ClickLabel::doubleClicked, this, &TfrmModule::ltitleDblClick);
    connect(sbgenerate, &QPushButton::clicked, this, &TfrmModule::sbgenerateClick);
}

void TfrmModule::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The tree is read on the first show only; later shows do not read it again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmModule::FormShow()
{
    // The title uses l_UserName, so it has to be set before showing.
    setWindowTitle(QStringLiteral("权限设置 - 【") + l_UserName + QStringLiteral("】"));
    // The whole module tree in one read off the window thread; a failed read leaves it empty, and
    // the window stays, saying why in itself, with nothing to grant.
    ReadWaiting(this, QStringLiteral("正在读取…"), sharedsql::ModuleTreeSQL(), [this](DataSet *rows) {
        // Success returns here; a null result or a failure inside LoadModuleTree both fall through
        // to the failure text.
        if (rows && guarded("TfrmModule::FormShow", [&] { LoadModuleTree(tvproduct, *rows); }))
            return;
        // Only the text before the first CR is kept: "timeout\r\ndetail" becomes "timeout".
        lbReadFailure->setText(QStringLiteral("本窗口的内容未能读取：%1\n请关闭后重新打开。")
                                   .arg(FailureOr(msg::kReadFailed).section(QLatin1Char('\r'), 0, 0).trimmed()));
        lbReadFailure->show();
        // With an empty tree there is nothing to grant, so "授权" is switched off.
        sbedit->setEnabled(false);
        msg::showReadFailure();
    });
}

void TfrmModule::tvproductChange(QTreeWidgetItem *node)
{
    if (!node)
        return;
    if (!guarded("TfrmModule::tvproductChange", [&] {
        bool ok = false;
        const TBases b = NodeBase(node, &ok);
        if (!ok)
            return;
        // A node with a parent shows the codes of its own class ID. A top-level node first reads
        // its modules and then shows the codes of all of them, for example IDs 11 and 12 joined as
        // "11,12".
        if (b.FParentID != 0) {
            showCodes(QString::number(b.FClassID));
            return;
        }
        ReadWaiting(this, QStringLiteral("正在读取…"), usersql::ClassModulesSQL(b.FClassID), [this](DataSet *ds) {
            if (!ds) {
                msg::showReadFailure();
                return;
            }
            QStringList ids;
            for (ds->first(); !ds->eof(); ds->next())
                if (const auto id = ParseInteger(ds->text(QStringLiteral("FModuleID")), EmptyText::IsError))
                    ids << QString::number(*id);
            // When no ID is found, showCodes is not called and the grid keeps what it showed
            // before.
            if (!ids.isEmpty())
                showCodes(ids.join(QLatin1Char(',')));
        });
    }))
        msg::showReadFailure();
}

void TfrmModule::showCodes(const QString &ids)
{
    // The grid is cleared to one blank row before the read, so a failed or empty read leaves a row
    // whose empty code ParseInteger is told to treat as an error.
    advgrid->setRowCount(1);
    for (int c = 0; c < 3; ++c)
        advgrid->setItem(0, c, new QTableWidgetItem);
    // Without an integer user ID the grid stays cleared and nothing is read.
    if (!IsInt(l_UserID))
        return;
    ReadWaiting(this, QStringLiteral("正在读取…"), usersql::ModuleRightsSQL(l_UserID, ids), [this](DataSet *read) {
        if (!read) {
            msg::showReadFailure();
            return;
        }
        if (!read->isEmpty())
            showRights(*read);
    });
}

void TfrmModule::showRights(DataSet &ds)
{
    advgrid->setRowCount(ds.recordCount());
    int row = 0;
    for (ds.first(); !ds.eof(); ds.next(), ++row) {
        auto *code = new QTableWidgetItem(ds.text(QStringLiteral("FPerssionID")));
        // Code and name cannot be edited; only the tick in column 1 can change.
        code->setFlags(code->flags() & ~Qt::ItemIsEditable);
        auto *check = new QTableWidgetItem;
        check->setFlags((check->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        // Ticked when the row carries a non-blank FUserID.
        check->setCheckState(ds.text(QStringLiteral("FUserID")).trimmed().isEmpty() ? Qt::Unchecked : Qt::Checked);
        auto *name = new QTableWidgetItem(ds.text(QStringLiteral("FName")));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        advgrid->setItem(row, 0, code);
        advgrid->setItem(row, 1, check);
        advgrid->setItem(row, 2, name);
    }
    // The snapshot is taken after filling the grid, so GrantStatements compares against what was
    // read.
    m_readGrants = shownGrants();
}

QHash<qint64, bool> TfrmModule::shownGrants() const
{
    QHash<qint64, bool> grants;
    for (int r = 0; r < advgrid->rowCount(); ++r) {
        const QTableWidgetItem *code = advgrid->item(r, 0);
        // Rows without a parsable code are left out; if a code repeats, the later row's tick
        // replaces the earlier one.
        if (const auto id = code ? ParseInteger(code->text(), EmptyText::IsError) : std::nullopt) {
            const QTableWidgetItem *check = advgrid->item(r, 1);
            grants.insert(*id, check && check->checkState() == Qt::Checked);
        }
    }
    return grants;
}

QStringList TfrmModule::GrantStatements() const
{
    // Only the rights whose tick the user changed: another computer's newer grant or removal of
    // a right this user left alone stays.
    QStringList list;
    if (!IsInt(l_UserID))
        return list;
    const QString user = l_UserID.trimmed();
    for (int r = 0; r < advgrid->rowCount(); ++r) {
        const QTableWidgetItem *code = advgrid->item(r, 0);
        const auto id = code ? ParseInteger(code->text(), EmptyText::IsError) : std::nullopt;
        if (!id)
            continue;
        const QTableWidgetItem *check = advgrid->item(r, 1);
        const bool granted = check && check->checkState() == Qt::Checked;
        // Example: if the read gave {5: ticked, 7: unticked} and the user unticks 5, only code 5
        // yields statements, with granted false. A code missing from the snapshot always yields
        // statements.
        if (m_readGrants.contains(*id) && m_readGrants.value(*id) == granted)
            continue;
        list << usersql::GrantStatements(user, *id, granted);
    }
    return list;
}

void TfrmModule::sbeditClick()
{
    if (!guarded("TfrmModule::sbeditClick", [&] {
        // The ticks at the press, applied to the snapshot only after the write succeeds.
        const QHash<qint64, bool> grants = shownGrants();
        if (grants.isEmpty())
            return;   // no rights on show
        const QStringList list = GrantStatements();
        // With nothing changed, success is reported without writing, unless
        // KeyedWriteRoad::keptFor(this) holds; in that case the empty batch is still sent.
        if (list.isEmpty() && !KeyedWriteRoad::keptFor(this)) {
            ui::information(msg::caption(), QStringLiteral("权限分配成功。"));   // as shown: nothing to change
            return;
        }
        SendWaitingBatch(this, QStringLiteral("正在保存…"), list.join(QStringLiteral("\r\n")), [this, grants] {
            // What is stored now is what a later save compares with (the same rights still on show).
            for (auto it = grants.begin(); it != grants.end(); ++it)
                if (m_readGrants.contains(it.key()))
                    m_readGrants[it.key()] = it.value();
            ui::information(msg::caption(), QStringLiteral("权限分配成功。"));
        });
    }))
        msg::showWriteFailure();
}

void TfrmModule::ltitleDblClick()
{
    // Toggles the generator panel.
    pgenerate->setVisible(pgenerate->isHidden());
}

QStringList TfrmModule::GenerateStatements(int moduleId, const QString &moduleName) const
{
    QList<QPair<int, QString>> rights;
    for (int i = 0; i < 9; ++i) {
        if (!P[i]->isChecked())
            continue;
        const QString text = E[i]->text().trimmed();
        // Indices 4..8 are dropped while their text is blank, but the first four always count when
        // ticked. For module "发货单" with 查看 and 删除 ticked, this gives (0,"发货单-查看") and
        // (2,"发货单-删除").
        if (i >= 4 && text.isEmpty())
            continue;
        rights << qMakePair(i, moduleName + QLatin1Char('-') + text);
    }
    return usersql::ModuleRightsBatch(moduleId, rights);
}

void TfrmModule::sbgenerateClick()
{
    // The node and the ticked rights are the ones at the press; a clerk's administrator check is a
    // read on the waiting road. The rows go as one keyed write on the waiting road.
    std::optional<TBases> chosen;
    // The current node is read at the press, before the administrator check runs.
    if (QTreeWidgetItem *node = tvproduct->currentItem()) {
        bool ok = false;
        if (const TBases b = NodeBase(node, &ok); ok)
            chosen = b;
    }
    // Without a valid node the batch is empty, and the callback below sends nothing.
    const QString batch =
        chosen ? GenerateStatements(chosen->FClassID, chosen->FName).join(QStringLiteral("\r\n")) : QString();
    // The batch is captured by value, so ticks changed during the check do not alter what is
    // written.
    WhenAdministratorWaiting(this, [this, batch] {
        if (batch.isEmpty())
            return;
        SendWaitingBatch(this, QStringLiteral("正在生成…"), batch,
                         [] { ui::information(msg::caption(), QStringLiteral("插入或者更新成功提示。")); });
    });
}

} // namespace tavrin
