// The delivery note's follow-up actions beside audit, reversal and preview (which the document base
// holds): the paid mark and the quick receipt.
#include "sales/uniSaleBill.h"

#include "common/AuditEffects.h"
#include "common/BillKinds.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/bill/QuickMoneySql.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "common/ui/FormKit.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "sales/uniSaleQuickShoukuan.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace tavrin {

// The paid mark joins the base's pmmore menu. The quick-receipt button goes into the title row
// just before spclose; if that layout is not a QHBoxLayout, the button is created but not placed.
void TfrmSaleBill::buildFollowUps()
{
    nshoukuan = pmmore->addAction(QStringLiteral("标记本单为已收款（需审核权限）"));
    nshoukuan->setObjectName(QStringLiteral("nshoukuan"));
    connect(nshoukuan, &QAction::triggered, this, &TfrmSaleBill::nshoukuanClick);
    btnquickshoukuan = formkit::pushButton(aptitle, "btnquickshoukuan", QStringLiteral("快捷收款"));
    btnquickshoukuan->setToolTip(QStringLiteral("为本单添加收款记录"));
    // NoFocus stops a click on the button from taking focus away from the box being edited.
    btnquickshoukuan->setFocusPolicy(Qt::NoFocus);
    if (auto *row = qobject_cast<QHBoxLayout *>(aptitle->layout()))
        row->insertWidget(row->indexOf(spclose), btnquickshoukuan);
    connect(btnquickshoukuan, &QPushButton::clicked, this, &TfrmSaleBill::btnquickshoukuanClick);
}

void TfrmSaleBill::nshoukuanClick()
{
    formkit::guarded("TfrmSaleBill::nshoukuanClick", [&] {
        if (sendUnsettledAgain(QStringLiteral("标记")))
            return;   // the mark waits for the kept write's outcome
        // The stored test runs before any right or batch work, so an unsaved note is refused
        // without a call.
        if (!isStored()) {
            ui::information(msg::caption(), QStringLiteral("单据还未有保存，不能设置为：已收款！"));
            return;
        }
        // The batch for quick-money kind 104 sets the note's paid flag and carries the
        // operation-log line. An empty batch means it could not be built, and nothing is sent.
        const auto batch =
            quickmoneysql::QuickMoneyPaidMarkBatch(*quickmoneysql::FindQuickMoneyKind(104), l_InterID,
                                    BuildOperationLogSQL(kindName(), QStringLiteral("设置发货单标识：已收款"), storedBillNo()));
        if (batch.isEmpty()) {
            msg::showWriteFailure();
            return;
        }
        // The right and the mark off the window thread, the window waiting.
        RequirePermissionWaiting(this, right(30), [this, batch = JoinBatchLines(batch)] {
            // lSHFLAG changes only in the sent batch's completion callback, not before the send.
            SendWaitingBatch(this, QStringLiteral("正在标记…"), batch,
                             [this] { lSHFLAG->setText(QStringLiteral("已收款")); });
        });
    }, msg::kWriteFailed);
}

void TfrmSaleBill::btnquickshoukuanClick()
{
    // Kind 104 selects the receipt windows. The factory makes the history window with this note as
    // parent, and openQuickMoney runs it.
    openQuickMoney(104, [this] { return std::make_unique<TfrmSaleQuickShoukuan>(this); });
}

} // namespace tavrin
