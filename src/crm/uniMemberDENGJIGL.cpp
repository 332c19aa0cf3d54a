/*
 * A level manager: a grid of member levels with an edit panel beside it, which widens the window
 * while it is open. The grid is filled on first show and again after each save or delete. 新增 and
 * 编辑 fill the panel and set l_ITEMID ("0" for a new level, the row's id for an edit). 保存 checks
 * the fields, then counts levels with the same name, and only then sends the save statement; 删除
 * counts the level's uses before asking. openPanel locks the grid so the selection cannot change
 * under an edit, and closePanel unlocks it and resets the panel to a new level.
 */
#include "crm/uniMemberDENGJIGL.h"

#include "common/Messages.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/ui/PlainGrid.h"
#include "crm/MemberSql.h"
#include "platform/UiSeam.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// Column order must match the headers given to PlainGrid::attach and the field list in LoadLevels;
// LevelColId also names the column that is hidden after the first load.
enum LevelColumn { LevelColNo = 0, LevelColId, LevelColName, LevelColRate, LevelColMemo };
constexpr int kLevelNarrow = 348;   // window width with the edit panel hidden
constexpr int kLevelWide = 585;     // and shown
} // namespace

TfrmMemberDENGJIGL::TfrmMemberDENGJIGL(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMemberDENGJIGL"));
    setWindowTitle(QStringLiteral("会员等级管理"));

    auto *tools = new QHBoxLayout;
    sbADD = formkit::pushButton(this, "sbADD", QStringLiteral("新增"));
    sbedit = formkit::pushButton(this, "sbedit", QStringLiteral("编辑"));
    sbDELETE = formkit::pushButton(this, "sbDELETE", QStringLiteral("删除"));
    sbCLOSE = formkit::pushButton(this, "sbCLOSE", QStringLiteral("关闭"));
    for (QPushButton *b : {sbADD, sbedit, sbDELETE, sbCLOSE}) {
        b->setAutoDefault(false);
        tools->addWidget(b);
    }
    tools->addStretch(1);

    advgrid = new QTableWidget(this);
    advgrid->setObjectName(QStringLiteral("advgrid"));
    // Five headers for the five LevelColumn values; the blank first header sits over LevelColNo,
    // and LevelColId is passed with them.
    m_list = PlainGrid::attach(advgrid, {QString(), QStringLiteral("FItemID"), QStringLiteral("等级名称"),
                                         QStringLiteral("折扣率"), QStringLiteral("说明")},
                               LevelColId);
    advgrid->setColumnWidth(LevelColNo, 30);
    advgrid->setColumnWidth(LevelColName, 110);
    advgrid->setColumnWidth(LevelColRate, 60);
    advgrid->horizontalHeader()->setStretchLastSection(true);

    pedit = new QWidget(this);
    pedit->setObjectName(QStringLiteral("pedit"));
    edDJNAME = formkit::lineEdit(pedit, "edDJNAME");
    edDJZHEKOULV = formkit::lineEdit(pedit, "edDJZHEKOULV");
    edMEMO = formkit::lineEdit(pedit, "edMEMO");
    sbsave = formkit::pushButton(pedit, "sbsave", QStringLiteral("保存"));
    sbCancel = formkit::pushButton(pedit, "sbCancel", QStringLiteral("取消"));
    sbsave->setAutoDefault(false);
    sbCancel->setAutoDefault(false);
    auto *rate = new QHBoxLayout;
    rate->addWidget(edDJZHEKOULV, 1);
    rate->addWidget(new QLabel(QStringLiteral("%"), pedit));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("等级名称:"), edDJNAME);
    form->addRow(QStringLiteral("折扣率:"), rate);
    form->addRow(QStringLiteral("说明:"), edMEMO);
    auto *panelButtons = new QHBoxLayout;
    panelButtons->addStretch(1);
    panelButtons->addWidget(sbsave);
    panelButtons->addWidget(sbCancel);
    auto *panelBox = new QVBoxLayout(pedit);
    panelBox->setContentsMargins(0, 0, 0, 0);
    panelBox->addLayout(form);
    panelBox->addLayout(panelButtons);
    panelBox->addStretch(1);
    // 585 - 348 - 12 = 225 pixels, so the panel fits only when the window is resized to
    // kLevelWide.
    pedit->setFixedWidth(kLevelWide - kLevelNarrow - 12);
    pedit->hide();

    auto *body = new QHBoxLayout;
    body->addWidget(advgrid, 1);
    body->addWidget(pedit);
    auto *box = new QVBoxLayout(this);
    box->addLayout(tools);
    box->addLayout(body, 1);
    resize(kLevelNarrow, 360);

    connect(sbADD, &QPushButton::clicked, this, &TfrmMemberDENGJIGL::sbADDClick);
    connect(sbedit, &QPushButton::clicked, this, &TfrmMemberDENGJIGL::sbeditClick);
    connect(sbsave, &QPushButton::clicked, this, &TfrmMemberDENGJIGL::sbsaveClick);
    connect(sbCancel, &QPushButton::clicked, this, &TfrmMemberDENGJIGL::sbCancelClick);
    connect(sbDELETE, &QPushButton::clicked, this, &TfrmMemberDENGJIGL::sbDELETEClick);
    connect(sbCLOSE, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmMemberDENGJIGL::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        LoadLevels();
        // The id column is hidden only after the first load; its cells stay in the grid for the
        // edit and delete buttons.
        advgrid->setColumnHidden(LevelColId, true);
    }
}

void TfrmMemberDENGJIGL::LoadLevels()
{
    // A failed read clears the grid, so no stale row can be edited or deleted, and shows the read
    // failure.
    ReadWaiting(this, QStringLiteral("正在读取…"), membersql::LevelsSQL(), [this](DataSet *found) {
        if (!found) {
            m_list->clear();
            msg::showReadFailure();
            return;
        }
        DataSet &rows = *found;
        // The four fields fill the id, name, rate and memo columns in that order.
        m_list->fill(rows, {QStringLiteral("FItemID"), QStringLiteral("FDJNAME"), QStringLiteral("FDJZHEKOULV"),
                            QStringLiteral("FMEMO")});
        // Centres the name and rate cells, skipping cells that have no item.
        for (int row = 0; row < advgrid->rowCount(); ++row)
            for (int col : {int(LevelColName), int(LevelColRate)})
                if (QTableWidgetItem *item = advgrid->item(row, col))
                    item->setTextAlignment(Qt::AlignCenter);
    });
}

void TfrmMemberDENGJIGL::openPanel()
{
    advgrid->setEnabled(false);
    // The tint shows the grid is locked while the panel is open.
    advgrid->setStyleSheet(QStringLiteral("QTableWidget { background-color: #C0DCC0; }"));
    pedit->show();
    resize(kLevelWide, height());
}

void TfrmMemberDENGJIGL::closePanel()
{
    advgrid->setStyleSheet(QString());
    advgrid->setEnabled(true);
    // Back to the new-level state: id "0", empty name and memo, rate "100".
    l_ITEMID = QStringLiteral("0");
    edDJNAME->clear();
    edMEMO->clear();
    edDJZHEKOULV->setText(QStringLiteral("100"));
    pedit->hide();
    resize(kLevelNarrow, height());
}

void TfrmMemberDENGJIGL::sbADDClick()
{
    // Same reset as closePanel, then the panel opens for a new level with the name box focused.
    l_ITEMID = QStringLiteral("0");
    edDJNAME->clear();
    edMEMO->clear();
    edDJZHEKOULV->setText(QStringLiteral("100"));
    openPanel();
    edDJNAME->setFocus();
}

void TfrmMemberDENGJIGL::sbeditClick()
{
    const QString id = m_list->currentId();
    const auto n = ParseInteger(id, EmptyText::IsError);
    // Refuses a missing, non-numeric or zero id; "0" is the new-level id, so it can never be
    // edited.
    if (!n || *n == 0) {
        ui::information(msg::caption(), QStringLiteral("请在表格中选择需要编辑的会员等级！"));
        return;
    }
    // l_ITEMID is rebuilt from the parsed number, not copied from the cell text.
    l_ITEMID = QString::number(*n);
    // The panel takes the grid's shown texts, so the rate is edited as it is displayed.
    edDJNAME->setText(m_list->currentText(LevelColName));
    edDJZHEKOULV->setText(m_list->currentText(LevelColRate));
    edMEMO->setText(m_list->currentText(LevelColMemo));
    openPanel();
    edDJNAME->setFocus();
}

void TfrmMemberDENGJIGL::sbCancelClick() { closePanel(); }

void TfrmMemberDENGJIGL::sbsaveClick()
{
    const QString name = edDJNAME->text().trimmed();
    const QString rate = edDJZHEKOULV->text().trimmed();
    // An empty message means both fields passed; otherwise field says which box gets focus.
    const membersql::LevelCheck check = membersql::CheckLevel(name, rate);
    if (!check.message.isEmpty()) {
        ui::information(msg::caption(), check.message);
        (check.field == membersql::LevelField::Name ? edDJNAME : edDJZHEKOULV)->setFocus();
        return;
    }
    // A name check that cannot be read refuses the save: a duplicate must not slip through.
    CountWaiting(this, membersql::LevelNameCountSQL(l_ITEMID, name), [this, name, rate](std::optional<int> count) {
        // A failed count read stops the save.
        if (!count) {
            msg::showReadFailure();
            return;
        }
        // Any matching name that the count statement finds, built from l_ITEMID and the name,
        // refuses the save.
        if (*count > 0) {
            ui::information(msg::caption(), QStringLiteral("等级名称【") + name + QStringLiteral("】已存在！"));
            edDJNAME->setFocus();
            return;
        }
        // An empty or blank l_ITEMID is sent as "0", the new-level id.
        const QString sql = membersql::LevelSaveSQL(l_ITEMID.trimmed().isEmpty() ? QStringLiteral("0") : l_ITEMID,
                                                    name, rate, edMEMO->text());
        // An empty statement means none could be built; the write failure is shown and nothing is
        // sent.
        if (sql.isEmpty()) {
            msg::showWriteFailure();
            return;
        }
        // Success closes the panel first, resetting it to a new level, then reloads the grid.
        SendWaitingBatch(this, QStringLiteral("正在保存…"), sql, [this] {
            closePanel();
            LoadLevels();
        }, true);
    });
}

void TfrmMemberDENGJIGL::sbDELETEClick()
{
    const auto id = ParseInteger(m_list->currentId(), EmptyText::IsError);
    const QString name = m_list->currentText(LevelColName);
    // Needs a whole, non-zero id and a name; the name is used in the messages that follow.
    if (!id || *id == 0 || name.isEmpty()) {
        ui::information(msg::caption(), QStringLiteral("请在表格中选择需要删除的会员等级！"));
        return;
    }
    // The id is captured as a plain number, so the callbacks do not depend on the optional.
    CountWaiting(this, membersql::LevelUsedCountSQL(*id), [this, id = *id, name](std::optional<int> used) {
        if (!used) {
            // If the use count can't be read, a message is shown and nothing is deleted.
            ui::information(msg::caption(), FailureOr(QStringLiteral("小二开小差了！未能及时获取数据，请稍后再试！")));
            return;
        }
        // A level with any use is kept; the user is asked only about a level that can go.
        if (*used > 0) {
            ui::information(msg::caption(), QStringLiteral("【") + name + QStringLiteral("】已经被使用，不能删除！"));
            return;
        }
        if (!ui::question(msg::caption(), QStringLiteral("确实要删除会员等级【") + name + QStringLiteral("】吗？")))
            return;
        // The grid reloads after the delete.
        SendWaitingBatch(this, QStringLiteral("正在删除…"), membersql::LevelDeleteSQL(id), [this] { LoadLevels(); },
                         true);
    });
}

} // namespace tavrin
