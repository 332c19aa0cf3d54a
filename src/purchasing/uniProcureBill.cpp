/*
 * Adapts the goods-bill base to the purchase bill. It relabels inherited fields, hides the order
 * number, adds a handler combo, a quick-payment button and two payment-mark actions, and pins the
 * header discount fields. The base drives showing, new documents and saving through the overridden
 * hooks. These hooks feed it the handler box's query, an empty provisional numbering code and the
 * unpaid mark for unsaved bills. Marking a bill checks the right and sends its batch while the
 * window waits, and sets lSHFLAG only in the batch's callback.
 */
#include "purchasing/uniProcureBill.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/uniLookup.h"
#include "common/bill/QuickMoneySql.h"
#include "common/uniPermission.h"
#include "common/uniWXNotice.h"
#include "common/ui/FormKit.h"
#include "common/ui/QuickMoneyWindows.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/bill/TBillTotals.h"
#include "common/ui/uniCombos.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "purchasing/ProcureBillSql.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace tavrin {

namespace {

const QString kUnpaid = QStringLiteral("未付款");
const QString kPaid = QStringLiteral("已付款");

// A label the form lacks is skipped silently, so a wrong name relabels nothing.
void relabel(QWidget *root, const char *name, const QString &text)
{
    if (auto *l = root->findChild<QLabel *>(QString::fromLatin1(name)))
        l->setText(text);
}

} // namespace

TfrmProcureBill::TfrmProcureBill(QWidget *parent) : TfrmGoodsBillBase(112, parent)
{
    setObjectName(QStringLiteral("TfrmProcureBill"));
    // The labels as the purchase bill names them.
    L2->setText(QStringLiteral("供方名称:"));
    relabel(this, "lBillNo", QStringLiteral("进货单号:"));
    relabel(this, "lDate", QStringLiteral("进货日期:"));
    relabel(this, "lMemo", QStringLiteral("本单备注:"));
    relabel(this, "lcsaddress", QStringLiteral("供方地址:"));
    relabel(this, "lcsphone", QStringLiteral("联系电话:"));
    relabel(this, "lcsfax", QStringLiteral("传真号码:"));
    relabel(this, "lcslinker", QStringLiteral("联系人员:"));
    relabel(this, "lYewuyuan", QStringLiteral("业务人员:"));
    relabel(this, "lZhidan", QStringLiteral("制单人员:"));
    relabel(this, "lAuditor", QStringLiteral("审核人员:"));
    // The copy-cell and copy-row entries belong to the sales documents.
    mniN5->setVisible(false);
    mniN4->setVisible(false);
    // The number is drawn, never typed.
    edBillNo->setReadOnly(true);
    // A purchase bill has no order number.
    edorderno->hide();
    if (QLabel *l = findChild<QLabel *>(QStringLiteral("lorderno")))
        l->hide();
    // The order-number field gets a condition that never holds, matching its hidden box.
    if (FormField *f = binder().field(QStringLiteral("forderno")))
        f->when([] { return false; });

    // The handler, first in the row of salesman, maker and auditor; stored in fjingshou.
    edjingshou = formkit::comboBox(this, "edjingshou", {}, true);
    edjingshou->setMinimumWidth(120);
    // Positions 0 and 1 put the label and box ahead of the widgets already in that layout.
    functionLayout()->insertWidget(0, formkit::label(this, "ljingshou", QStringLiteral("经手人:")));
    functionLayout()->insertWidget(1, edjingshou);
    binder().text(QStringLiteral("fjingshou"), edjingshou);

    btnquickfukuan = formkit::pushButton(this, "btnquickfukuan", QStringLiteral("快捷付款"));
    btnquickfukuan->setToolTip(QStringLiteral("为本单添加付款记录"));
    // NoFocus keeps a click from taking focus away from the field being edited.
    btnquickfukuan->setFocusPolicy(Qt::NoFocus);
    functionLayout()->addWidget(btnquickfukuan);
    connect(btnquickfukuan, &QPushButton::clicked, this, &TfrmProcureBill::btnquickfukuanClick);

    // No header discount: rate 100, the discounted total is the amount of the lines.
    binder().custom(QStringLiteral("FTITLEZHEKOULV"), totals->edhjje, [] { return QStringLiteral("100"); },
                    [](const QString &) {});
    // Strips thousands separators from the shown total, e.g. "1,234.50" becomes "1234.50"; an
    // empty box stores "0". The setter ignores loaded values, so loading never overwrites the
    // computed total.
    binder().custom(QStringLiteral("FTITLEZHEHOUAMOUNT"), totals->edhjje,
                    [this] {
                        QString t = totals->edhjje->text().trimmed();
                        t.remove(QLatin1Char(','));
                        return t.isEmpty() ? QStringLiteral("0") : t;
                    },
                    [](const QString &) {});

    // The marks, before "反审本单".
    NWEIFUKUAN = new QAction(QStringLiteral("标记本单为未付款（需审核权限）"), this);
    NWEIFUKUAN->setObjectName(QStringLiteral("NWEIFUKUAN"));
    NYIFUKUAN = new QAction(QStringLiteral("标记本单为已付款（需审核权限）"), this);
    NYIFUKUAN->setObjectName(QStringLiteral("NYIFUKUAN"));
    // Both actions and then a separator go in just before actReverse, in that order.
    pmmore->insertAction(actReverse, NWEIFUKUAN);
    pmmore->insertAction(actReverse, NYIFUKUAN);
    pmmore->insertSeparator(actReverse);
    connect(NWEIFUKUAN, &QAction::triggered, this, &TfrmProcureBill::NWEIFUKUANClick);
    connect(NYIFUKUAN, &QAction::triggered, this, &TfrmProcureBill::NYIFUKUANClick);
}

QStringList TfrmProcureBill::showReads() const
{
    // The 2 passed here matches the one FillHandlerCombo gets in prepareShow, so the read and the
    // fill agree.
    return TfrmGoodsBillBase::showReads() << HandlerComboSQL(kind(), 2);   // the handler box's
}

void TfrmProcureBill::prepareShow()
{
    TfrmGoodsBillBase::prepareShow();
    FillHandlerCombo(edjingshou, kind(), 2);
    // Index -1 and empty edit text leave the handler blank instead of showing the first name.
    edjingshou->setCurrentIndex(-1);
    edjingshou->setEditText(QString());
    // The first bill of the window is unpaid, as a new or copied one.
    if (!isStored())
        lSHFLAG->setText(newFlagText());
}

void TfrmProcureBill::prepareNewDocument(bool fromNewButton)
{
    TfrmGoodsBillBase::prepareNewDocument(fromNewButton);
    // A new bill starts with no handler, as on first show.
    edjingshou->setCurrentIndex(-1);
    edjingshou->setEditText(QString());
}

QString TfrmProcureBill::numberingCode(bool definitive) const
{
    // The provisional number is drawn without the supplier's code; the save draws it with the code.
    return definitive ? TfrmGoodsBillBase::numberingCode(true) : QString();
}

QString TfrmProcureBill::newFlagText() const { return kUnpaid; }

void TfrmProcureBill::afterSave()
{
    WX_NotifyBill(112, storedBillNo(), l_InterID, merchantId(), 1);
}

void TfrmProcureBill::NWEIFUKUANClick() { setPaymentFlag(kUnpaid); }
void TfrmProcureBill::NYIFUKUANClick() { setPaymentFlag(kPaid); }

void TfrmProcureBill::setPaymentFlag(const QString &flag)
{
    formkit::guarded("TfrmProcureBill::setPaymentFlag", [&] {
        if (sendUnsettledAgain(QStringLiteral("标记")))
            return;   // the mark waits for the kept write's outcome
        // Built on the window thread before the wait, from the bill as it stands; an unsaved bill
        // yields no batch.
        const std::optional<QStringList> batch =
            isStored() ? procuresql::ProcurePaymentFlagSQL(l_InterID, flag, kindName(), storedBillNo()) : std::nullopt;
        // The right and the mark off the window thread, the window waiting.
        RequirePermissionWaiting(this, right(30), [this, flag, batch] {
            // isStored is tested before the batch so that an unsaved bill gets its own message
            // rather than the write-failure message a missing batch would show.
            if (!isStored()) {
                ui::information(msg::caption(), QStringLiteral("单据还未有保存，不能设置为：") + flag + QStringLiteral("！"));
                return;
            }
            if (!batch) {
                msg::showWriteFailure();
                return;
            }
            // Statements are joined with CR LF into one batch; lSHFLAG changes only in the
            // callback handed to SendWaitingBatch.
            SendWaitingBatch(this, QStringLiteral("正在标记…"), batch->join(QStringLiteral("\r\n")),
                             [this, flag] { lSHFLAG->setText(flag); });
        });
    }, msg::kWriteFailed);
}

void TfrmProcureBill::btnquickfukuanClick()
{
    // The factory defers building the history window to openQuickMoney; 113 goes to both as it
    // stands.
    openQuickMoney(113, [this] { return std::make_unique<TfrmQuickMoneyHistory>(113, this); });
}

} // namespace tavrin
