/*
 * Builds a dialog that empties the shop's data set, and hides a reset of the system's start-up
 * parameters behind the red label. Clearing needs the acknowledgement box ticked and a confirming
 * answer. Its statements then go to the server as one batch. When that succeeds, m_vacuum compacts
 * the database in the background. The clear button stays disabled from sending until compaction
 * ends or the batch fails, and QPointer guards keep late callbacks away from a closed dialog.
 * l_Count counts double-clicks on the label, and only after the fifth does it offer the reset.
 */
#include "shell/uniClearData.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/ui/LongCall.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "shell/AdminSql.h"
#include "shell/ShellWidgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace tavrin {


TfrmClearData::TfrmClearData(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmClearData"));
    setWindowTitle(QStringLiteral("清空账套数据"));
    auto *title = new QLabel(QStringLiteral("  清空帐套数据"), this);
    title->setObjectName(QStringLiteral("ltitle"));
    title->setStyleSheet(QStringLiteral("font-size:15px; font-weight:bold;"));
    auto *warning = new QLabel(QStringLiteral("请注意：在清空帐套数据时，将清除帐套中所有以下数据：\n"
                                              "『业务数据、存货数据、应收应付数据、资金账户数据、客户(会员)积分数据』"),
                               this);
    warning->setObjectName(QStringLiteral("lwarning"));
    warning->setStyleSheet(QStringLiteral("color:red;"));
    warning->setWordWrap(true);
    auto *hint = new QLabel(QStringLiteral("本功能用于在系统正式使用前，清除试用期间录入的测试数据。"), this);
    hint->setObjectName(QStringLiteral("lhint"));
    hint->setWordWrap(true);
    cbbaoliujichu = new QCheckBox(QStringLiteral("清空时，保留客户资料、商品资料、职员资料"), this);
    cbbaoliujichu->setObjectName(QStringLiteral("cbbaoliujichu"));
    cbbaoliujichu->setChecked(true);
    cbimknown = new QCheckBox(QStringLiteral("我已阅读上述事项并知晓清空帐套数据的影响"), this);
    cbimknown->setObjectName(QStringLiteral("cbimknown"));
    lclear = new shell::ClickLabel(this);
    lclear->setObjectName(QStringLiteral("lclear"));
    lclear->setText(QStringLiteral("==以上操作不可逆，被清除后的数据不可恢复==\n==清除前，请再次确认是否有必要清除==\n==请谨慎进行以上操作=="));
    lclear->setAlignment(Qt::AlignCenter);
    lclear->setStyleSheet(QStringLiteral("color:red;"));
    sbQINGCHU = new QPushButton(QStringLiteral("【我要清空帐套数据】"), this);
    sbQINGCHU->setObjectName(QStringLiteral("sbQINGCHU"));
    sbexit = new QPushButton(QStringLiteral("退出"), this);
    sbexit->setObjectName(QStringLiteral("sbexit"));
    sbQINGCHU->setAutoDefault(false);
    sbexit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sbQINGCHU);
    buttons->addWidget(sbexit);
    auto *box = new QVBoxLayout(this);
    box->addWidget(title);
    box->addWidget(warning);
    box->addWidget(hint);
    box->addWidget(cbbaoliujichu);
    box->addWidget(cbimknown);
    box->addWidget(lclear);
    box->addLayout(buttons);
    resize(520, 330);

    // Owned by the dialog; compacting() and the click handler read its running state.
    m_vacuum = new LongCall(this);
    connect(sbQINGCHU, &QPushButton::clicked, this, &TfrmClearData::sbQINGCHUClick);
    connect(sbexit, &QPushButton::clicked, this, &QDialog::reject);
    connect(lclear, &shell::ClickLabel::doubleClicked, this, &TfrmClearData::lclearDblClick);
    formkit::installFormKeys(this);
}

bool TfrmClearData::compacting() const { return m_vacuum->running(); }

void TfrmClearData::sbQINGCHUClick()
{
    // When guarded reports a failure, the button is enabled again and the write failure is shown.
    if (!guarded("TfrmClearData::sbQINGCHUClick", [&] {
        // A new clear cannot start while the previous clear's compaction is still running.
        if (m_vacuum->running())
            return;
        if (!cbimknown->isChecked()) {
            ui::warning(msg::caption(), QStringLiteral("请先阅读清空帐套数据注意事项！"));
            return;
        }
        if (!ui::question(msg::caption(), QStringLiteral("我已知晓清空帐套数据的影响，确认进行数据清空操作吗？")))
            return;
        // A ticked box keeps the customer, goods and staff records; an empty list sends nothing.
        const QStringList statements = adminsql::ClearStatements(cbbaoliujichu->isChecked());
        if (statements.isEmpty())
            return;
        // The button is enabled again only by the failure callback or when compaction ends.
        sbQINGCHU->setEnabled(false);
        // The batch answers later; if the dialog is gone by then, the callbacks do nothing.
        QPointer<TfrmClearData> self(this);
        SendWaitingBatch(
            this, QStringLiteral("正在清空…"), statements.join(QStringLiteral("\r\n")),
            [self] {
                if (self)
                    self->compactAfterClearing();
            },
            false,
            [self] {
                if (self)
                    self->sbQINGCHU->setEnabled(true);
            });
    })) {
        sbQINGCHU->setEnabled(true);
        msg::showWriteFailure();
    }
}

void TfrmClearData::compactAfterClearing()
{
    // Success is reported before compaction starts; compaction's own result is reported only in
    // the case described below.
    ui::information(msg::caption(), QStringLiteral("成功清空帐套数据。请关闭软件重新登录。"));
    // The compaction's outcome is not reported, except the server's reason when it refused (a
    // nearly full disk): the cleared rows' space then stays with the data set.
    auto reason = std::make_shared<QString>();
    // The worker writes the reason and the finishing callback reads it, so both share one heap
    // string that outlives this call.
    m_vacuum->start(QStringLiteral("正在整理数据库，请稍候..."),
                    [reason] { return DATASRV_VacuumDataBase(reason.get()) ? 1 : 0; },
                    [this, reason](int ok) {
                        // Only here does a successful clear give the button back.
                        sbQINGCHU->setEnabled(true);
                        if (!ok && !reason->isEmpty())
                            ui::warning(msg::caption(), *reason);
                        // Emitted whether or not compaction succeeded.
                        emit compactionFinished();
                    });
}

void TfrmClearData::lclearDblClick()
{
    if (!guarded("TfrmClearData::lclearDblClick", [&] {
        // Double-clicks one to five only count. The sixth and every later one ask the question,
        // until a successful reset sets the count back to 0.
        ++l_Count;
        if (l_Count <= 5)
            return;
        const int answer = ui::seam().message(ui::Message{msg::caption(), QStringLiteral("确认要重置系统初始参数吗？"),
                                                          ui::Icon::Question, ui::Yes | ui::No, ui::Yes});
        // Closing the box or answering Yes both go on; only an explicit No stops. The count is not
        // reset, so the next double-click asks again.
        if (answer == ui::No)
            return;
        const QString ctrl = QString::fromLatin1(ini::CTRLSERVER);
        // Each of these control-server keys is written as an empty value.
        for (const char *key : {ini::CSNAME, ini::CSPWD, ini::FIRSTUSE, "FIRSTTMP"})
            WriteSetting(ctrl, QString::fromLatin1(key), QString());
        // The data-server login goes back to the user "老板" with an empty password.
        WriteSetting(QStringLiteral("DATASERVER"), QStringLiteral("DATAUSERNAME"), QStringLiteral("老板"));
        WriteSetting(QStringLiteral("DATASERVER"), QStringLiteral("DATAPASSWORD"), QString());
        const QStringList reset = adminsql::ResetStatements();
        if (reset.isEmpty())
            return;
        QPointer<TfrmClearData> self(this);
        // These steps run only when the server accepts the reset batch.
        SendWaitingBatch(this, QStringLiteral("正在重置…"), reset.join(QStringLiteral("\r\n")), [self] {
            if (self)
                self->l_Count = 0;
            gSysParas.WX_SWITCH = QStringLiteral("0");
            gSysParas.set(SysPara::DOWNLOADZILIAO, QStringLiteral("0"));
            // Every file in the three folders under the program's path is deleted.
            for (const char *folder : {"showtemplate", "printtemplate", "adv"})
                DeleteFolderFiles(gSysParas.ExePath() + QString::fromLatin1(folder));
            ui::information(msg::caption(), QStringLiteral("成功重置【系统初始参数】"));
        });
    }))
        msg::showWriteFailure();
}

} // namespace tavrin
