/*
 * A dialog that sets one member's level and adjusts that member's points by a signed whole number.
 * On first show it clears the level choice and calls LoadMember, which asks for the level list and
 * the member's name, points and level in one call. The "..." button opens the level manager once
 * an administrator check passes. Save checks the member id, the chosen level and the typed number
 * in that order, sends one batch built from them, and closes the dialog with accept from the
 * batch's success callback.
 */
#include "crm/uniMemberDENGJI.h"

#include "common/Messages.h"
#include "crm/MemberHeader.h"
#include "common/SqlText.h"
#include "common/uniPermission.h"
#include "common/ui/FormKit.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/uniCombos.h"
#include "crm/MemberSql.h"
#include "crm/uniMemberDENGJIGL.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

// Builds the form and wires the buttons; sbSave and sbExit exist only after okCancelRow returns,
// so the connects must stay below it.
TfrmMemberDENGJI::TfrmMemberDENGJI(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMemberDENGJI"));
    setWindowTitle(QStringLiteral("会员等级"));
    lCSNAME = formkit::label(this, "lCSNAME", QStringLiteral("会员名称 :"));
    lJIFEN = formkit::label(this, "lJIFEN", QStringLiteral("当前积分 :"));
    cbDENGJI = formkit::comboBox(this, "cbDENGJI");
    sbdengjimanagement = formkit::pushButton(this, "sbdengjimanagement", QStringLiteral("..."));
    sbdengjimanagement->setToolTip(QStringLiteral("管理会员等级"));
    sbdengjimanagement->setAutoDefault(false);
    sbdengjimanagement->setFixedWidth(32);
    edTZJIFEN = formkit::lineEdit(this, "edTZJIFEN");
    auto *level = new QHBoxLayout;
    level->addWidget(cbDENGJI, 1);
    level->addWidget(sbdengjimanagement);
    auto *form = new QFormLayout;
    form->addRow(lCSNAME);
    form->addRow(lJIFEN);
    form->addRow(QStringLiteral("会员等级:"), level);
    form->addRow(QStringLiteral("调整积分:"), edTZJIFEN);
    form->addRow(QString(), formkit::label(this, "lnote", QStringLiteral("正数为增加积分，负数为减少积分")));
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    // okCancelRow creates the two buttons and writes them through the pointers passed here; until
    // then sbSave and sbExit are still null.
    box->addLayout(formkit::okCancelRow(this, &sbSave, &sbExit, QStringLiteral("保存"), "sbSave", QStringLiteral("退出"),
                                        "sbExit"));
    resize(360, 200);
    formkit::installFormKeys(this);

    connect(sbSave, &QPushButton::clicked, this, &TfrmMemberDENGJI::sbSaveClick);
    connect(sbExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbdengjimanagement, &QPushButton::clicked, this, &TfrmMemberDENGJI::sbdengjimanagementClick);
}

void TfrmMemberDENGJI::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_shown limits the clearing and the member read to the first show, so a dialog shown again
    // keeps what was typed.
    if (m_shown)
        return;
    m_shown = true;
    // Leaves no level chosen while the read is still out.
    cbDENGJI->setCurrentIndex(-1);
    LoadMember();
}

void TfrmMemberDENGJI::LoadMember()
{
    // The adjustment box starts at 0 on each load.
    edTZJIFEN->setText(QStringLiteral("0"));
    // The levels and the member's head in one call.
    ReadMemberHeader(
        this, l_CSID,
        [this](const MemberHeader &m) {
            lCSNAME->setText(QStringLiteral("会员名称 :") + m.name);
            lJIFEN->setText(QStringLiteral("当前积分 :") + m.points);
            // An empty level gives -1; a level text missing from the combo also gives -1 from
            // findText, and save then refuses with the 会员等级 message.
            cbDENGJI->setCurrentIndex(m.level.isEmpty() ? -1 : cbDENGJI->findText(m.level, Qt::MatchExactly));
        },
        {membersql::LevelComboSQL()},
        [this](QList<DataSet> &rows) {
            FillComboFromRows(rows.first(), cbDENGJI);
            // Filling the combo leaves no level chosen; the member's level is picked by text in
            // the header callback.
            cbDENGJI->setCurrentIndex(-1);
        });
}

void TfrmMemberDENGJI::sbdengjimanagementClick()
{
    // The manager opens only after the administrator check passes; it is parented to this dialog
    // and deleted as soon as its modal run returns.
    WhenAdministratorWaiting(this, [this] {
        auto *w = new TfrmMemberDENGJIGL(this);
        ui::execModal(w);
        delete w;
    });
}

void TfrmMemberDENGJI::sbSaveClick()
{
    // BusyGuard on m_busy: a click that comes while the guard holds returns at once.
    formkit::BusyGuard busy(m_busy);
    if (!busy)
        return;
    // An empty or non-numeric member id stops the save without a message.
    const auto member = ParseInteger(l_CSID.trimmed(), EmptyText::IsError);
    if (!member)
        return;
    // Refuses both no selection (index -1) and an item whose text is empty.
    if (cbDENGJI->currentIndex() < 0 || cbDENGJI->currentText().isEmpty()) {
        ui::information(msg::caption(), QStringLiteral("【会员等级】必须选择！"));
        cbDENGJI->setFocus();
        return;
    }
    // The level id comes from the item's TCombos data (INT1), not from the shown text.
    const int levelId = cbDENGJI->currentData().value<TCombos>().INT1;
    const QString typed = edTZJIFEN->text().trimmed();
    // Writes the trimmed text back so the box shows exactly what was checked.
    edTZJIFEN->setText(typed);
    // Whole decimal numbers only: the text goes into the statement as the parsed number.
    const auto n = ParseInteger(typed);
    // For example "12.5" or "abc" stops here; "-20" passes and, per the note on the form, takes 20
    // points away.
    if (!n) {
        ui::information(msg::caption(), QStringLiteral("【调整积分】必须是整数！"));
        edTZJIFEN->setFocus();
        return;
    }
    // The IFJIFENGUANLI switch decides whether the batch carries the history row as well;
    // gUserName goes into the batch with the member, level id and amount.
    const QString batch = membersql::AdjustBatch(*member, levelId, *n, gSysParas.IFJIFENGUANLI().on(),
                                                 gUserName);
    // accept runs only from the success callback.
    SendWaitingBatch(this, QStringLiteral("正在保存…"), batch, [this] { accept(); });
}

} // namespace tavrin
