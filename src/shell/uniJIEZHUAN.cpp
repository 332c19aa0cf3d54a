/*
 * Runs a carry-over of the data set from a dialog: once the acknowledgement box is ticked and the
 * user confirms, the data server backs the data set up under a time-stamped name and then runs the
 * statements from adminsql::CarryOverStatements as one batch. Both server calls run in one worker
 * task started through LongCall. The button stays disabled until the completion callback
 * re-enables it and reports the outcome. Results leave the worker through shared pointers held by
 * both lambdas, and carryOverFinished carries the matching Outcome value.
 */
#include "shell/uniJIEZHUAN.h"

#include "common/Messages.h"
#include "common/ui/FormKit.h"
#include "common/ui/LongCall.h"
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
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace tavrin {


namespace {
// These are the ints carried by carryOverFinished. Because the worker backs up before it runs the
// batch, BatchFailed can only follow a backup that succeeded.
enum Outcome { BackupFailed = 0, BatchFailed = 1, Done = 2 };
}

TfrmJIEZHUAN::TfrmJIEZHUAN(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmJIEZHUAN"));
    setWindowTitle(QStringLiteral("帐套结转"));
    auto *cleared = new QLabel(QStringLiteral("结转时将清除以下数据：\n订货单、发货单、进货单、收款单、付款单、资金收支、操作日志、微信日志、短信日志"),
                               this);
    cleared->setObjectName(QStringLiteral("lcleared"));
    cleared->setStyleSheet(QStringLiteral("color:red;"));
    cleared->setWordWrap(true);
    auto *kept = new QLabel(QStringLiteral("结转后将保留以下数据：\n商品资料、客户资料、职员资料、库存存货、应收账款、应付账款、账户余额、会员积分"),
                            this);
    kept->setObjectName(QStringLiteral("lkept"));
    kept->setStyleSheet(QStringLiteral("color:red;"));
    kept->setWordWrap(true);
    auto *hint = new QLabel(QStringLiteral("提示：结转前，请先将需要保留的单据和报表导出。结转时系统会自动备份当前帐套。"), this);
    hint->setObjectName(QStringLiteral("lhint"));
    hint->setWordWrap(true);
    cbimknown = new QCheckBox(QStringLiteral("我已阅读上述事项并知晓数据结转的影响"), this);
    cbimknown->setObjectName(QStringLiteral("cbimknown"));
    sbJIEZHUAN = new QPushButton(QStringLiteral("【我要开始帐套结转】"), this);
    sbJIEZHUAN->setObjectName(QStringLiteral("sbJIEZHUAN"));
    sbexit = new QPushButton(QStringLiteral("退出"), this);
    sbexit->setObjectName(QStringLiteral("sbexit"));
    sbJIEZHUAN->setAutoDefault(false);
    sbexit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sbJIEZHUAN);
    buttons->addWidget(sbexit);
    auto *box = new QVBoxLayout(this);
    box->addWidget(cleared);
    box->addWidget(kept);
    box->addWidget(hint);
    box->addWidget(cbimknown);
    box->addLayout(buttons);
    resize(520, 300);
    // m_call is parented to the dialog and made before the click handler is connected, so
    // running() and sbJIEZHUANClick use it without a null check.
    m_call = new LongCall(this);
    connect(sbJIEZHUAN, &QPushButton::clicked, this, &TfrmJIEZHUAN::sbJIEZHUANClick);
    connect(sbexit, &QPushButton::clicked, this, &QDialog::reject);
    formkit::installFormKeys(this);
}

QString TfrmJIEZHUAN::BackupName(const QString &dbName, const QString &digits)
{
    // Example: dbName "shop" and digits "0123" give "shop(0123-结转备份)".
    return dbName + QLatin1Char('(') + digits + QStringLiteral("-结转备份)");
}

bool TfrmJIEZHUAN::running() const { return m_call->running(); }

void TfrmJIEZHUAN::sbJIEZHUANClick()
{
    // When guarded reports that the body failed, the button is turned back on here, because a
    // failure after setEnabled(false) would otherwise leave it off.
    if (!guarded("TfrmJIEZHUAN::sbJIEZHUANClick", [&] {
        // A second press while a carry-over still runs starts nothing.
        if (m_call->running())
            return;
        if (!cbimknown->isChecked()) {
            ui::warning(msg::caption(), QStringLiteral("请先阅读帐套结转注意事项！"));
            return;
        }
        if (!ui::question(msg::caption(), QStringLiteral("我已知晓帐套结转的影响，确认进行帐套结转吗？")))
            return;
        const QStringList statements = adminsql::CarryOverStatements();
        // An empty statement list ends the press quietly, before anything is disabled or backed
        // up.
        if (statements.isEmpty())
            return;
        // m_backup is set before the worker starts, so lastBackupName names this attempt even when
        // the backup then fails.
        m_backup = BackupName(gDBName, GetDateTimeDigits());
        // The worker captures copies of the name and the batch rather than this, so it reads no
        // dialog member off the window thread.
        const QString backup = m_backup;
        const QString batch = statements.join(QStringLiteral("\r\n"));
        // hint and reason are shared by the worker and the completion lambda; the shared pointers
        // keep both alive for whichever of the two runs last.
        auto hint = std::make_shared<QString>();
        auto reason = std::make_shared<QString>();   // why the server refused the backup
        sbJIEZHUAN->setEnabled(false);
        m_call->start(
            QStringLiteral("正在进行帐套结转，请稍候..."),
            [backup, batch, hint, reason] {
                // A failed backup returns before the batch is sent, so the batch never runs
                // without a backup made first.
                if (!DATASRV_BackupUserData(backup, reason.get()))
                    return int(BackupFailed);
                // h is filled by DATASRV_ExecBatch and copied into *hint whether or not the batch
                // succeeded, so showWriteFailure can show it.
                QString h;
                const bool ok = DATASRV_ExecBatch(batch, h);
                *hint = h;
                return ok ? int(Done) : int(BatchFailed);
            },
            [this, hint, reason](int outcome) {
                // The button is enabled again first, for every outcome, before any message is
                // shown.
                sbJIEZHUAN->setEnabled(true);
                // A backup that failed without the server's reason names the cause the program
                // holds (an ended session the user did not log in again for).
                if (outcome == BackupFailed)
                    ui::warning(msg::caption(),
                                msg::withReason(QStringLiteral("暂时不可以结转！请稍后再试试！"),
                                                reason->isEmpty() ? ui::failureNotice() : *reason));
                else if (outcome == BatchFailed)
                    msg::showWriteFailure(*hint);
                else
                    ui::information(msg::caption(), QStringLiteral("帐套数据结转成功，请退出软件重新登录。"));
                // The signal is emitted for every outcome, after the user has been told.
                emit carryOverFinished(outcome);
            });
    })) {
        sbJIEZHUAN->setEnabled(true);
        msg::showWriteFailure();
    }
}

} // namespace tavrin
