// Audit, reversal and print preview of a stored document (TfrmBillBase), driven by the kind's row:
// rights of its module (30 audit, 14 reversal with the restriction 40, 13 print with the
// restriction 42), its head table, print kind and display name. The press's read runs off the window
// thread under the press's session (decidePress, auditReader); the batch is composed from it
// (composeAudit, or the kind's auditBatch) and the kind refreshes its own labels (afterAudit,
// afterPreview).
#include "common/ui/bill/TfrmBillBase.h"

#include "common/BillKinds.h"
#include "common/bill/BillDocument.h"
#include "common/Messages.h"
#include "common/ui/uniBillPrintSelect.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniWXNotice.h"
#include "common/ui/DecidedPress.h"
#include "common/ui/FormKit.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WaitingWrite.h"
#include "server/SessionRenewal.h"
#include "server/WritePress.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QLabel>
#include <QLineEdit>

#include <atomic>
#include <memory>

namespace tavrin {

namespace {
const QString kActionAudited = QStringLiteral("已审核");
const QString kActionUnaudited = QStringLiteral("未审核");
} // namespace

// Decides whether an audit or reversal press stops, using the read that auditReader filled. It
// returns true after showing one box, with the checks in this order: a right's refusal, a failed
// status read, a document deleted elsewhere, a shown version older than the stored one, and a
// document already in the target state. For example, reversing a document whose stored status is
// the unaudited text shows UnauditedLockText and returns true.
bool TfrmBillBase::refusedByRead(const AuditRead &read, bool reversal)
{
    // The action word goes into the deleted-elsewhere and changed-elsewhere texts, so each box
    // names the press that was refused.
    const QString action = reversal ? QStringLiteral("反审") : QStringLiteral("审核");
    if (!read.refusal.isEmpty()) {
        ui::information(msg::caption(), read.refusal);
        return true;
    }
    // An empty status means the read failed. The reader leaves it unset when the read fails, and
    // it also resets it when the reversal check could not read.
    if (!read.status) {
        msg::showReadFailure();
        return true;
    }
    if (!read.stored) {
        ui::information(msg::caption(), DeletedElsewhereText(action));
        return true;
    }
    // A window showing an older state than the stored one audits and reverses nothing: refused
    // before its question, the stored state shown.
    const QString shown = shownVersion().trimmed();
    // Versions are compared as numbers, so "05" and "5" count as equal. When either side is empty,
    // or when a text does not parse (both then give 0), the check is passed over.
    if (!shown.isEmpty() && !read.version.isEmpty()
        && shown.toLongLong() != read.version.toLongLong()) {
        showChangedElsewhere(action);
        return true;
    }
    // The target state is the unaudited text for a reversal and the audited text for an audit; a
    // document already there is refused with its lock text.
    if (*read.status == (reversal ? kActionUnaudited : kActionAudited)) {
        ui::information(msg::caption(), reversal ? UnauditedLockText() : AuditedLockText());
        return true;
    }
    return false;
}

// Shows the stored document in the window, then tells the user that the document was changed
// elsewhere during the press named by action.
void TfrmBillBase::showChangedElsewhere(const QString &action)
{
    // The stored document first (read off the window thread), so that the box's words are true
    // while it is open. When it cannot be read, the window keeps what it showed and shuts the
    // presses on it as a failed load does.
    QStringList reads = storedReads();
    // storedReads can hold empty texts when a load SQL could not be built; they are dropped so the
    // waiting read does not run them.
    reads.removeIf([](const QString &sql) { return sql.trimmed().isEmpty(); });
    // The step receives null rows when the read failed; otherwise it receives one data set for
    // each text in reads, in the same order.
    ReadWaitingSets(this, QStringLiteral("正在读取…"), reads, [this, action, reads](QList<DataSet> *rows) {
        if (!rows) {
            // Marking the load as failed makes the audit, reversal and save presses refuse with a
            // read failure until the document is read again.
            setLoadFailed(true);
            const QString text = msg::ChangedElsewhereOnPressText(action, false);
            ui::information(msg::caption(),
                            SilentServerScope::active() ? msg::withReason(msg::serverSilentText(), text) : text);
            return;
        }
        {
            // Inside this scope GetBillStatus takes the rows already read for these texts instead
            // of going to the server again; the scope ends before the box is shown.
            const ReadAheadScope ahead(reads, std::move(*rows));
            GetBillStatus();
        }
        // !loadFailed() tells the text whether the window now shows the stored state, since
        // GetBillStatus can still fail to load it.
        ui::information(msg::caption(), msg::ChangedElsewhereOnPressText(action, !loadFailed()));
    });
}

// A thin wrapper over DecidePress. decide runs off the window thread and fills what go reads; go
// then runs on the window thread, and its late flag is set when the answer came after the press
// had returned.
bool TfrmBillBase::decidePress(int right, const QString &waitText, std::function<void(bool renewed)> decide,
                               std::function<void(bool late)> go)
{
    return DecidePress(this, "TfrmBillBase::decidePress", right, waitText, std::move(decide), std::move(go));
}

QString TfrmBillBase::pressRightRefusal(int permissionId) { return PermissionRefusal(permissionId); }

// When an earlier write is still unsettled, the press resends that write once the right is
// confirmed, instead of doing its own work, and returns true so the caller stops. With no
// unsettled write it returns false and does nothing.
bool TfrmBillBase::sendKeptWriteWhenPermitted(int permissionId, const QString &pressAction)
{
    if (!hasUnsettledWrite())
        return false;
    WhenPermittedWaiting(this, permissionId, [this, pressAction] {
        // The resend runs under a press scope of its own, because the waiting step runs after the
        // clicking press has returned.
        const WritePress press;
        sendUnsettledAgain(pressAction);
    });
    return true;
}

// Stock-moving kinds carry the goods read, and their batch is composed from that same read. Other
// kinds fall back to the kind's auditBatch.
BillAuditBatch TfrmBillBase::composeAudit(bool reversal, const AuditRead &read)
{
    if (!read.goods)
        return auditBatch(reversal);
    BillAuditInput in;
    in.kind = kind();
    in.reversal = reversal;
    in.interId = l_InterID;
    in.csId = merchantId();
    in.billNo = storedBillNo();
    in.userName = gUserName;   // the window thread's session: the renewed one after a login in place
    in.logModule = kindName();
    // The batch carries the version that refusedByRead compared with the stored one, so a document
    // saved in between is caught by the write as well.
    in.version = shownVersion();
    return ComposeGoodsBillAuditBatch(in, *read.goods, PointsParas::fromSysParas());
}

// The default batch only refuses, naming the kind. A kind that can be audited without a goods read
// overrides it.
BillAuditBatch TfrmBillBase::auditBatch(bool)
{
    BillAuditBatch b;
    b.refusal = QStringLiteral("此类单据没有审核语句：%1").arg(kind());
    return b;
}

// Sends an audit or reversal batch. A batch that is not ok is shown as a write failure and nothing
// is sent; onDone runs only after the write succeeded.
void TfrmBillBase::sendAuditBatch(const BillAuditBatch &batch, const QString &waitText, const QString &action,
                                  std::function<void()> onDone)
{
    if (!batch.ok()) {
        msg::showWriteFailure(batch.userText);
        return;
    }
    // What afterAudit shows comes back with the batch.
    QStringList reads = afterAuditReads();
    reads.removeIf([](const QString &sql) { return sql.trimmed().isEmpty(); });
    sendWrite(
        waitText, batch.text(),
        [this, onDone = std::move(onDone), action](bool written, const QString &hint, bool) {
            if (!written) {
                // A write refused because the stored document changed takes the same path as the
                // pre-check in refusedByRead: the stored state is shown and the press's own
                // message is given.
                if (msg::IsChangedElsewhere(hint)) {
                    // Saved elsewhere since this window read it: the stored document on screen,
                    // and the press's own words.
                    showChangedElsewhere(action);
                    return;
                }
                msg::showWriteFailure(msg::hintFor(hint, action));
                return;
            }
            onDone();
        },
        action, reads);
}

// Builds the off-thread decide step for an audit or reversal press, writing its results into the
// shared read that the window-thread step inspects afterwards. The kind's row is captured by
// address, not by copy.
std::function<void(bool)> TfrmBillBase::auditReader(const BillKindInfo &info, const QString &id, bool reversal,
                                                    int right, int ownAuditsRight, const std::shared_ptr<AuditRead> &read,
                                                    std::function<std::optional<QString>()> reversalCheck)
{
    const BillKindInfo *kindInfo = &info;
    return [kindInfo, id, reversal, right, ownAuditsRight, read, reversalCheck](bool renewed) {
        *read = AuditRead{};
        // The press's right is read first; once it is refused, nothing more is read.
        read->refusal = pressRightRefusal(right);
        if (!read->refusal.isEmpty())
            return;
        if (MovesStock(kindInfo->kind)) {
            // One read for the status and everything the batch is composed from.
            read->goods = ReadGoodsBillAudit(kindInfo->kind, id);
            if (read->goods) {
                read->status = read->goods->status;
                read->stored = read->goods->stored;
                read->version = read->goods->version;
            }
        } else if (const std::optional<StoredBillStatus> s = ReadStoredBillStatus(*kindInfo, id)) {
            read->status = s->status;
            read->stored = s->stored;
            read->version = s->version;
        }
        // The remaining reads concern only the reversal of a stored, audited document. Every other
        // case returns here and is settled by refusedByRead.
        if (!reversal || !read->status || !read->stored || *read->status == kActionUnaudited)
            return;
        // The reversal check has three answers: no value means its read failed, and status is then
        // reset so the press shows a read failure; a non-empty text is a refusal; an empty text
        // lets the check go on.
        if (reversalCheck) {
            // A failed read refuses as the status's would.
            const std::optional<QString> refusal = reversalCheck();
            if (!refusal)
                read->status.reset();
            else
                read->refusal = *refusal;
            if (!refusal || !refusal->isEmpty())
                return;
        }
        // The restriction "own audits only": a failed read restricts, and the auditor must be read.
        read->ownAuditsOnly = QueryPermission(ownAuditsRight, PermRestriction);
        // The auditor is read only when the restriction is held, since only then is it compared
        // with the user.
        if (read->ownAuditsOnly == PermissionAnswer::Held)
            read->auditor = ReadBillField(*kindInfo, id, QStringLiteral("FAuditor"));
    };
}

// The audit press: it refuses while a write is waiting or another action is busy, then checks
// stored, loaded and edit state before starting the waiting read.
void TfrmBillBase::spauditClick()
{
    if (WaitingWriteRunning(this))
        return;
    WritePress press;
    // BusyGuard on m_actionBusy is false while another action of this window runs, so a second
    // click during the press is ignored.
    formkit::BusyGuard busy(m_actionBusy);
    if (!busy)
        return;
    formkit::guarded("TfrmBillBase::spauditClick", [&] {
        if (sendKeptWriteWhenPermitted(right(30), QStringLiteral("审核")))
            return;
        if (!isStored()) {
            ui::information(msg::caption(), QStringLiteral("单据还未有保存，不能审核！"));
            return;
        }
        if (loadFailed()) {   // the window does not show the stored document
            msg::showReadFailure();
            return;
        }
        // A window in edit state can audit only when the kind allows it, because unsaved edits
        // would otherwise be left out of the audited state.
        if (b_IfEdit && !auditsInEditState()) {
            ui::information(msg::caption(), QStringLiteral("本单正在处于编辑状态，需要先保存才能审核！"));
            return;
        }
        auto read = std::make_shared<AuditRead>();
        // The audit press reads no own-audits restriction, so 0 is passed as that right; the
        // reader returns before using it when reversal is false.
        decidePress(right(30), QStringLiteral("正在审核…"), auditReader(kindInfo(), l_InterID, false, right(30), 0, read),
                    [this, read](bool) {
                        if (refusedByRead(*read, false))
                            return;
                        sendAuditBatch(composeAudit(false, *read), QStringLiteral("正在审核…"),
                                       QStringLiteral("审核"), [this] {
                                           // On success the labels are set locally instead of
                                           // reloaded: the auditor is the window thread's user,
                                           // and the status is the audited text.
                                           edAuditor->setText(gUserName);
                                           lBillStatus->setText(kActionAudited);
                                           SetBillReadOnly(1);
                                           afterAudit(false);
                                           ui::information(msg::caption(), QStringLiteral("本单已被成功审核。"));
                                           WX_NotifyBill(kind(), storedBillNo(), l_InterID, merchantId(), 2);
                                       });
                    });
    }, msg::kWriteFailed);
}

// The reversal press follows the audit press but adds the reversal check, the own-audits
// restriction and a confirming question.
void TfrmBillBase::nfanshenClick()
{
    if (WaitingWriteRunning(this))
        return;
    WritePress press;
    formkit::BusyGuard busy(m_actionBusy);
    if (!busy)
        return;
    formkit::guarded("TfrmBillBase::nfanshenClick", [&] {
        if (sendKeptWriteWhenPermitted(right(14), QStringLiteral("反审")))
            return;
        if (!isStored()) {
            ui::information(msg::caption(), QStringLiteral("单据还未有保存，不能反审！"));
            return;
        }
        if (loadFailed()) {   // the window does not show the stored document
            msg::showReadFailure();
            return;
        }
        auto read = std::make_shared<AuditRead>();
        // right(40) is the restriction checked against the stored auditor, and reversalCheck()
        // lets the kind refuse or fail the press during the same off-thread read.
        decidePress(right(14), QStringLiteral("正在反审…"), auditReader(kindInfo(), l_InterID, true, right(14), right(40), read, reversalCheck()),
                    [this, read](bool) {
                        if (refusedByRead(*read, true))
                            return;
                        // A failed read of the restriction refuses, as the read step's comment
                        // gives it: not knowing whether it holds is never taken as not held.
                        if (read->ownAuditsOnly == PermissionAnswer::ReadFailed) {
                            msg::showReadFailure();
                            return;
                        }
                        if (read->ownAuditsOnly == PermissionAnswer::Held) {
                            if (!read->auditor) {
                                msg::showReadFailure();
                                return;
                            }
                            // Under the restriction the stored auditor must equal the current user
                            // name exactly; otherwise the auditor is named in the refusal.
                            if (*read->auditor != gUserName) {
                                ui::information(msg::caption(),
                                                QStringLiteral("此单由【%1】审核，您没有权限反审！").arg(*read->auditor));
                                return;
                            }
                        }
                        // The question is asked only after every check has passed, so a No leaves
                        // nothing changed.
                        if (!ui::question(msg::caption(), QStringLiteral("确实要将本单反审到【未审核】状态吗？")))
                            return;
                        sendAuditBatch(composeAudit(true, *read), QStringLiteral("正在反审…"),
                                       QStringLiteral("反审"), [this] {
                                           edAuditor->clear();
                                           lBillStatus->setText(kActionUnaudited);
                                           SetBillReadOnly(1);
                                           afterAudit(true);
                                           ui::information(msg::caption(), QStringLiteral("本单反审核成功。"));
                                       });
                    });
    }, msg::kWriteFailed);
}

// The preview press reads the print right and, under the "audited documents only" restriction, the
// stored status in one waiting call; previewRead then decides on the window thread.
void TfrmBillBase::sppreviewbillClick()
{
    if (WaitingWriteRunning(this))
        return;
    formkit::BusyGuard busy(m_actionBusy);
    if (!busy)
        return;
    formkit::guarded("TfrmBillBase::sppreviewbillClick", [&] {
        // The print right, the restriction "audited documents only" and, under it, the stored
        // status in one call on the waiting road.
        struct PreviewRead {
            QString refusal;
            PermissionAnswer auditedOnly = PermissionAnswer::ReadFailed;
            std::optional<QString> status;
        };
        // The values are taken here so the off-thread call touches no widget.
        const BillKindInfo *info = &kindInfo();
        const QString id = l_InterID;
        const bool stored = isStored();
        const int printRight = right(13), auditedRight = right(42);
        RunWaitingCall<PreviewRead>(
            this, QStringLiteral("正在读取…"),
            [info, id, stored, printRight, auditedRight] {
                PreviewRead r;
                r.refusal = pressRightRefusal(printRight);
                // For a document not yet stored, auditedOnly stays ReadFailed. previewRead checks
                // isStored first, so that document gets the save prompt and not a read failure.
                if (!r.refusal.isEmpty() || !stored)
                    return r;
                r.auditedOnly = QueryPermission(auditedRight, PermRestriction);
                if (r.auditedOnly == PermissionAnswer::Held)
                    r.status = ReadBillStatus(*info, id);
                return r;
            },
            [this](PreviewRead &r, bool) {
                // A second guard is needed because this step runs later, outside the guard of the
                // press.
                formkit::guarded("TfrmBillBase::sppreviewbillClick", [&] { previewRead(r.refusal, r.auditedOnly, r.status); });
            });
    });
}

// Applies the preview read in this order: refusal, unsettled write, not stored, failed restriction
// read, status not audited. The print selection opens only when all of them pass.
void TfrmBillBase::previewRead(const QString &refusal, PermissionAnswer auditedOnly, const std::optional<QString> &status)
{
    if (!refusal.isEmpty()) {
        ui::information(msg::caption(), refusal);
        return;
    }
    // When an unsettled write was resent, its outcome is what the user sees, and the preview does
    // not open.
    if (sendUnsettledAgain(QStringLiteral("预览")))
        return;
    if (!isStored()) {
        ui::information(msg::caption(), QStringLiteral("单据保存后才能进行打印操作，请先保存单据!"));
        return;
    }
    if (auditedOnly == PermissionAnswer::ReadFailed) {
        msg::showReadFailure();
        return;
    }
    if (auditedOnly == PermissionAnswer::Held) {
        // Under the restriction, a status that could not be read refuses as a read failure instead
        // of letting the print go ahead.
        if (!status) {
            msg::showReadFailure();
            return;
        }
        if (*status != kActionAudited) {
            ui::information(msg::caption(), QStringLiteral("本单必须在【已审核】状态，才能打印！"));
            return;
        }
    }
    // The print selection window opens in preview mode on this document's id, using the kind's
    // print kind, with no data SQL of its own.
    auto *w = new Tfrmbillprintselect(this);
    w->l_DATASQL.clear();
    w->l_InterID = l_InterID;
    w->l_GongnengID = kindInfo().printKind;
    w->l_IfPreview = 1;
    ui::execModal(w);
    // The log row goes on a write thread; the window does not wait for it.
    DeferOperationLog(kindName(), QStringLiteral("打印"), storedBillNo());
    // Runs after the modal window closes, so the kind can refresh labels that printing may have
    // changed.
    afterPreview();
}

} // namespace tavrin
