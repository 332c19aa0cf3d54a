/*
 * Edits the three points settings and offers the reset of every member's points. On first show the
 * controls take the in-memory values. A read of the stored settings then shows them again and
 * records what was displayed. Saving compares the controls against that record so that only
 * changed values are written, and gSysParas is updated only in the write's callback. Save and
 * reset both pass through a BusyGuard on m_busy, and the reset also needs the acknowledgement box,
 * the administrator step and a confirmation before its batch is sent.
 */
#include "crm/uniMemberSetting.h"

#include "common/Messages.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/ui/FormKit.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/StoredSettings.h"
#include "common/ui/WaitingCall.h"
#include "crm/MemberSql.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavrin {

TfrmMemberSetting::TfrmMemberSetting(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMemberSetting"));
    setWindowTitle(QStringLiteral("客户(会员)积分设置"));

    IFJIFENGUANLI_1 = formkit::radioButton(this, "IFJIFENGUANLI_1", QStringLiteral("启用积分管理"));
    IFJIFENGUANLI_0 = formkit::radioButton(this, "IFJIFENGUANLI_0", QStringLiteral("关闭积分管理"));
    auto *manage = new QButtonGroup(this);
    manage->addButton(IFJIFENGUANLI_1);
    manage->addButton(IFJIFENGUANLI_0);
    // A default choice is set so the group always has one checked; FormShow leaves it when the
    // stored value is neither on nor off.
    IFJIFENGUANLI_1->setChecked(true);
    JIFENSTYLE_1 = formkit::radioButton(this, "JIFENSTYLE_1", QStringLiteral("依据发货金额"));
    JIFENSTYLE_1->setToolTip(QStringLiteral("提示：按发货金额进行积分（以发货单审核为准，并以四舍五入方式计算）"));
    JIFENSTYLE_2 = formkit::radioButton(this, "JIFENSTYLE_2", QStringLiteral("依据发货数量"));
    JIFENSTYLE_2->setToolTip(QStringLiteral("提示：按发货数量进行积分，需到商品管理中设置每个商品的积分（以发货单审核为准）"));
    auto *style = new QButtonGroup(this);
    style->addButton(JIFENSTYLE_1);
    style->addButton(JIFENSTYLE_2);
    // This default stays when the stored style is neither "1" nor "2".
    JIFENSTYLE_1->setChecked(true);
    // The field accepts free text; sbSaveClick checks it with AmountPerPoint.
    edHOWMUCHJIFEN = formkit::lineEdit(this, "edHOWMUCHJIFEN");
    edHOWMUCHJIFEN->setMaximumWidth(90);

    // This label goes to ReadSettingsWaiting together with sbSave, so a failed opening read can
    // report itself there.
    lbReadFailure = UnreadReasonLabel(this);
    auto *box = new QVBoxLayout(this);
    box->addWidget(lbReadFailure);
    box->addWidget(new QLabel(QStringLiteral("是否启用积分管理:"), this));
    auto *manageRow = new QHBoxLayout;
    manageRow->addSpacing(20);
    manageRow->addWidget(IFJIFENGUANLI_1);
    manageRow->addWidget(IFJIFENGUANLI_0);
    manageRow->addStretch(1);
    box->addLayout(manageRow);
    box->addWidget(new QLabel(QStringLiteral("客户积分计算方式:"), this));
    auto *styleRow = new QHBoxLayout;
    styleRow->addSpacing(20);
    styleRow->addWidget(JIFENSTYLE_1);
    styleRow->addWidget(JIFENSTYLE_2);
    styleRow->addStretch(1);
    box->addLayout(styleRow);
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(new QLabel(QStringLiteral("按照金额兑换积分:"), this));
    amountRow->addWidget(edHOWMUCHJIFEN);
    amountRow->addWidget(new QLabel(QStringLiteral("元积1分"), this));
    amountRow->addStretch(1);
    box->addLayout(amountRow);
    box->addLayout(formkit::okCancelRow(this, &sbSave, &sbExit, QStringLiteral("保存"), "sbSave", QStringLiteral("退出"),
                                        "sbExit"));

    auto *reset = new QGroupBox(this);
    auto *resetBox = new QVBoxLayout(reset);
    resetBox->addWidget(new QLabel(QStringLiteral("提示：清空所有客户(会员)的积分，将删除全部积分\n相关的记录并将客户(会员)的积分归零处理。"), reset));
    cbimknown = formkit::checkBox(reset, "cbimknown", QStringLiteral("我已知晓清空积分的影响"));
    sbCLEARJIFEN = formkit::pushButton(reset, "sbCLEARJIFEN", QStringLiteral("【我要重新开始计算积分，清空所有客户(会员)积分】"));
    sbCLEARJIFEN->setAutoDefault(false);
    resetBox->addWidget(cbimknown);
    resetBox->addWidget(sbCLEARJIFEN);
    box->addWidget(reset);
    formkit::installFormKeys(this);

    connect(sbSave, &QPushButton::clicked, this, &TfrmMemberSetting::sbSaveClick);
    connect(sbExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbCLEARJIFEN, &QPushButton::clicked, this, &TfrmMemberSetting::sbCLEARJIFENClick);
}

void TfrmMemberSetting::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_shown lets FormShow run on the first show only, so hiding and showing the dialog again
    // does not overwrite the user's edits.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMemberSetting::FormShow()
{
    const auto show = [this] {
        if (gSysParas.IFJIFENGUANLI().on())
            IFJIFENGUANLI_1->setChecked(true);
        else if (gSysParas.IFJIFENGUANLI().off())
            IFJIFENGUANLI_0->setChecked(true);
        edHOWMUCHJIFEN->setText(gSysParas.HOWMUCHJIFEN());
        if (gSysParas.JIFENSTYLE() == QLatin1String("1"))
            JIFENSTYLE_1->setChecked(true);
        else if (gSysParas.JIFENSTYLE() == QLatin1String("2"))
            JIFENSTYLE_2->setChecked(true);
    };
    show();   // this run's copy, until the stored settings come
    // m_read stays false until the read's callback sets it. Until then sbSaveClick returns without
    // writing.
    m_read = false;
    ReadSettingsWaiting(this, membersql::SettingsKeys(), {}, lbReadFailure, sbSave, [this, show](QList<DataSet> &) {
        show();
        // This snapshot is what the user saw after the read, and sbSaveClick diffs against it.
        m_readEntries = entries();
        m_read = true;
    });
}

QStringList TfrmMemberSetting::entries() const
{
    // Each code is set only by its second button: IFJIFENGUANLI_0 alone gives "0" and JIFENSTYLE_2
    // alone gives "2"; anything else gives "1".
    return {IFJIFENGUANLI_0->isChecked() ? QStringLiteral("0") : QStringLiteral("1"),
            JIFENSTYLE_2->isChecked() ? QStringLiteral("2") : QStringLiteral("1"), edHOWMUCHJIFEN->text().trimmed()};
}

void TfrmMemberSetting::sbSaveClick()
{
    formkit::BusyGuard busy(m_busy);
    if (!busy || !m_read)
        return;   // a window that could not read the stored settings writes none
    // This is taken before the amount field is rewritten below, so the diff uses the trimmed text
    // the user typed.
    const QStringList before = entries();
    const QString typed = edHOWMUCHJIFEN->text().trimmed();
    const auto amount = membersql::AmountPerPoint(typed);
    // On success the field shows the normalized amount; on failure it keeps the trimmed text so
    // the user can correct it.
    edHOWMUCHJIFEN->setText(amount ? *amount : typed);
    if (!amount) {
        ui::warning(msg::caption(), QStringLiteral("“积分金额”输入错误，请更正!"));
        edHOWMUCHJIFEN->setFocus();
        return;
    }
    const QString manage = IFJIFENGUANLI_0->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
    const QString style = JIFENSTYLE_2->isChecked() ? QStringLiteral("2") : QStringLiteral("1");
    // Only the values the user changed: another computer's newer value of the others stays.
    auto ifChanged = [this, &before](int i, const QString &v) {
        // Indexes are 0 for management, 1 for style and 2 for the amount. For example, if the read
        // showed {"1","1","10"} and the user picks style 2, then before is {"1","2","10"} and only
        // the style is sent, with the freshly computed value v.
        return before[i] != m_readEntries[i] ? std::optional<QString>(v) : std::nullopt;
    };
    // Unchanged values go in as nullopt, and an empty batch means none of the three differs from
    // the read.
    const QString batch = membersql::SettingsBatch(ifChanged(0, manage), ifChanged(1, style), ifChanged(2, *amount));
    if (batch.isEmpty()) {
        accept();   // nothing changed: every stored value stays as it is
        return;
    }
    SendWaitingBatch(this, QStringLiteral("正在保存…"), batch,
                     [this, manage = ifChanged(0, manage), style = ifChanged(1, style), amount = ifChanged(2, *amount)] {
                         if (manage)
                             gSysParas.set(SysPara::IFJIFENGUANLI, *manage);
                         if (style)
                             gSysParas.set(SysPara::JIFENSTYLE, *style);
                         if (amount)
                             gSysParas.set(SysPara::HOWMUCHJIFEN, *amount);
                         accept();
                     });
}

void TfrmMemberSetting::sbCLEARJIFENClick()
{
    formkit::BusyGuard busy(m_busy);
    if (!busy)
        return;
    // The acknowledgement box is checked before the administrator step is even started.
    if (!cbimknown->isChecked()) {
        ui::information(msg::caption(), QStringLiteral("请知晓清空所有客户(会员)积分的后果。"));
        return;
    }
    WhenAdministratorWaiting(this, [this] {
        if (!ui::question(msg::caption(), QStringLiteral("我已知晓清空积分产生的影响，确认进行清空吗？")))
            return;
        // The log statement is built first so it goes into the same batch as the reset.
        const QString log = BuildOperationLogSQL(membersql::kLogModule, QStringLiteral("清空所有客户(会员)积分"),
                                                 QStringLiteral("已知晓清空积分产生的后果"));
        // The dialog stays open after the reset, and the three settings are not touched.
        SendWaitingBatch(this, QStringLiteral("正在清空…"), membersql::ResetBatch(log), [] {
            ui::information(msg::caption(), QStringLiteral("已清空所有客户(会员)的积分。"));
        });
    });
}

} // namespace tavrin
