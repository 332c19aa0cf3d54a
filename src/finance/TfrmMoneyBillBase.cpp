#include "finance/TfrmMoneyBillBase.h"
#include "server/WritePress.h"
#include "common/ui/WaitingWrite.h"

#include "common/BillKinds.h"
#include "common/Messages.h"
#include "common/uniLookup.h"
#include "common/uniOperationLog.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/uniCombos.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "finance/uniACCOUNTGL.h"
#include "server/DataSet.h"
#include "server/Session.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QDebug>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <memory>

namespace tavrin {

namespace {

void setBoxEnabled(QWidget *w, bool on)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setReadOnly(!on);
    w->setEnabled(on);
}

} // namespace

bool TfrmMoneyBillBase::fillNames(QComboBox *combo, const QString &sql)
{
    combo->clear();
    DataSet ds;
    if (!DATASRV_OpenDataSet(sql, ds))
        return false;
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString name = DataSet::valueToText(ds.value(0)).trimmed();
        if (!name.isEmpty())
            combo->addItem(name);
    }
    combo->setCurrentIndex(-1);
    return true;
}

TfrmMoneyBillBase::TfrmMoneyBillBase(int kind, QWidget *parent) : TfrmBillBase(kind, parent), m_spec(FindMoneyBill(kind))
{
    Q_ASSERT(m_spec);
    // A money document is edited in place: no separate edit button; its number is drawn, not typed.
    speditbill->hide();
    edBillNo->setReadOnly(true);
    actReverse->setText(QStringLiteral("反审"));
    pmmore->addAction(actReverse);

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("pbody"));
    m_grid = new QGridLayout(body);
    m_grid->setContentsMargins(8, 6, 8, 6);
    edaccount = formkit::comboBox(body, "edaccount", {}, true);
    sbACCOUNTmanagement = formkit::pushButton(body, "sbACCOUNTmanagement", QStringLiteral("..."));
    sbACCOUNTmanagement->setToolTip(QStringLiteral("资金账号管理"));
    sbACCOUNTmanagement->setFixedWidth(28);
    sbACCOUNTmanagement->setAutoDefault(false);
    auto *account = new QWidget(body);
    auto *accountRow = new QHBoxLayout(account);
    accountRow->setContentsMargins(0, 0, 0, 0);
    accountRow->setSpacing(2);
    accountRow->addWidget(edaccount, 1);
    accountRow->addWidget(sbACCOUNTmanagement);
    edamount = formkit::lineEdit(body, "edamount");
    addBodyRow(0, 0, QStringLiteral("结算账户:"), account, "lAccount");
    addBodyRow(0, 2, QStringLiteral("金额:"), edamount, "lAmount");
    m_grid->setColumnStretch(1, 1);
    m_grid->setColumnStretch(3, 1);
    bodyLayout()->addWidget(body);
    bodyLayout()->addStretch(1);

    edjingshou = formkit::comboBox(this, "edjingshou", {}, true);
    edjingshou->setMinimumWidth(120);
    // The handler leads the row of the people (salesman, maker, auditor).
    functionLayout()->insertWidget(0, formkit::label(this, "lJingshou", QStringLiteral("经手人:")));
    functionLayout()->insertWidget(1, edjingshou);

    connect(sbACCOUNTmanagement, &QPushButton::clicked, this,
            [this] { formkit::guarded("accounts", [this] { sbACCOUNTmanagementClick(); }); });
    setMinimumDocumentSize(600, 330);
    resize(820, 350);
}

void TfrmMoneyBillBase::addBodyRow(int row, int column, const QString &label, QWidget *box, const char *labelName)
{
    QLabel *l = labelName ? formkit::label(box->parentWidget(), labelName, label) : new QLabel(label, box->parentWidget());
    m_grid->addWidget(l, row, column);
    m_grid->addWidget(box, row, column + 1);
}

void TfrmMoneyBillBase::setHeaderLabel(const char *name, const QString &text)
{
    if (auto *l = findChild<QLabel *>(QString::fromLatin1(name)))
        l->setText(text);
}

QWidget *TfrmMoneyBillBase::focusFor(MoneyField field) const
{
    switch (field) {
    case MoneyField::Merchant:
        return edcs;
    case MoneyField::BillNo:
        return edBillNo;
    case MoneyField::Account:
        return edaccount;
    case MoneyField::Amount:
        return edamount;
    case MoneyField::Style:
        return nullptr;
    }
    return nullptr;
}

MoneyBillEntry TfrmMoneyBillBase::entry() const
{
    MoneyBillEntry e;
    e.date = eddate->date().toString(QStringLiteral("yyyy-MM-dd"));
    e.billNo = edBillNo->text().trimmed();
    e.csId = QStringLiteral("0");
    e.account = edaccount->currentText().trimmed();
    e.amount = edamount->text().trimmed();
    e.zhidan = edzhidan->text().trimmed();
    e.jingshou = edjingshou->currentText().trimmed();
    e.memo = edmemo->text().trimmed();
    gatherKind(e);
    return e;
}

void TfrmMoneyBillBase::fillAccounts()
{
    if (!fillNames(edaccount, MoneyAccountListSQL()))
        msg::showReadFailure();
}

QStringList TfrmMoneyBillBase::showReads() const
{
    QStringList reads = TfrmBillBase::showReads();
    if (isStored())
        reads << MoneyBillLoadSQL(*m_spec, l_InterID).value_or(QString());
    return reads << HandlerComboSQL(kind(), 2) << MoneyAccountListSQL() << kindListReads();
}

QStringList TfrmMoneyBillBase::storedReads() const
{
    return TfrmBillBase::storedReads() << MoneyBillLoadSQL(*m_spec, l_InterID).value_or(QString());
}

void TfrmMoneyBillBase::prepareShow()
{
    FillHandlerCombo(edjingshou, kind(), 2);
    edjingshou->setCurrentIndex(-1);
    fillAccounts();
    fillKindLists();
}

void TfrmMoneyBillBase::opened()
{
    // A stored, unaudited document opens editable (its status was just read with the show step's).
    if (isStored() && !loadFailed() && lBillStatus->text().trimmed() != kAudited)
        enterEditState();
}

bool TfrmMoneyBillBase::enterMovesFocus(QWidget *w) const
{
    // Buttons and lists keep Enter for themselves.
    return TfrmBillBase::enterMovesFocus(w) && !qobject_cast<QAbstractButton *>(w)
        && !qobject_cast<QAbstractItemView *>(w);
}

QString TfrmMoneyBillBase::notEditingText() const
{
    // An audited money document is locked against saving, with the lock's own words.
    return isStored() && lBillStatus->text().trimmed() == kAudited ? saveLockText() : TfrmBillBase::notEditingText();
}

void TfrmMoneyBillBase::prepareNewDocument(bool fromNewButton)
{
    edamount->clear();
    edjingshou->setCurrentIndex(-1);
    edjingshou->setEditText(QString());
    edaccount->setCurrentIndex(-1);
    edaccount->setEditText(QString());
    m_version.clear();
}

bool TfrmMoneyBillBase::LoadBill()
{
    const auto sql = MoneyBillLoadSQL(*m_spec, l_InterID);
    DataSet ds;
    if (!sql || !DATASRV_OpenDataSet(*sql, ds) || ds.recordCount() < 1)
        return false;
    ds.first();
    binder().load(ds);
    m_version = ds.hasField(QStringLiteral("FVersion")) ? ds.text(QStringLiteral("FVersion")).trimmed() : QString();
    const QString billNo = ds.text(QStringLiteral("FBillNo")).trimmed();
    edBillNo->setText(billNo);
    setStoredBillNo(billNo);
    edaccount->setEditText(ds.text(QStringLiteral("FAccount")).trimmed());
    edamount->setText(ds.text(QStringLiteral("FAmount")).trimmed());
    edjingshou->setEditText(ds.text(QStringLiteral("fjingshou")).trimmed());
    lBillStatus->setText(ds.text(QStringLiteral("FBillStatus")).trimmed());
    loadKindFields(ds);
    return true;
}

namespace {

// A money press's read and batch off the window thread, under the press's session (its user as
// maker, auditor or whose audits are his own). What it needs of the window is taken as it starts.
std::function<void(bool)> moneyPlanner(int kind, MoneyPress press, int right, const QString &id,
                                       const QString &version, const MoneyBillEntry &entry,
                                       const std::shared_ptr<MoneyPressPlan> &plan)
{
    const QString startedAs = CurrentSession().userName.trimmed();
    return [kind, press, right, id, version, entry, plan, startedAs](bool renewed) {
        *plan = MoneyPressPlan{};
        plan->refusal = msg::kReadFailed;   // until it is decided
        MoneyPressInput in = MoneyPressInput::ofSession(press, id);
        in.version = version;
        in.entry = entry;
        // A clerk's right goes with the press's reads in one call.
        const MoneyBillSpec *spec = FindMoneyBill(kind);
        const ReadAheadScope ahead(RightReads(right) + (spec ? MoneyPressReads(*spec, in) : QStringList()));
        if (!ahead.ok())
            return;   // nothing is read again (a silent server is waited for once)
        if (const QString refusal = TfrmBillBase::pressRightRefusal(right); !refusal.isEmpty()) {
            plan->refusal = refusal;
            return;
        }
        // A new document's maker is the user of the session it is stored under.
        if (renewed && entry.zhidan == startedAs)
            in.entry.zhidan = in.userName;
        *plan = PlanMoneyPress(kind, in);
    };
}

} // namespace

bool TfrmMoneyBillBase::SaveBill()
{
    const MoneyBillEntry e = entry();
    if (const auto refusal = CheckMoneyBillEntry(kind(), e)) {
        ui::information(msg::caption(), refusal->text);
        if (QWidget *w = focusFor(refusal->field))
            w->setFocus();
        return false;
    }
    // One read (number and id, or the stored status and save count) and the batch composed from it
    // off the window thread; then the batch goes under the press's key (the window paints meanwhile).
    auto plan = std::make_shared<MoneyPressPlan>();
    auto savedNow = std::make_shared<bool>(false);
    decidePress(right(11), QStringLiteral("正在保存…"),
                moneyPlanner(kind(), MoneyPress::Save, right(11), l_InterID, isStored() ? m_version : QString(), e, plan),
                [this, plan, savedNow](bool decidedLate) {
                    if (!plan->ok()) {
                        ui::information(msg::caption(), msg::saveRefusalText(plan->refusal));
                        return;
                    }
                    edBillNo->setText(plan->billNo);   // the number it is stored under, or the batch's candidate
                    sendWrite(QStringLiteral("正在保存…"), plan->batch(),
                              [this, plan, savedNow, decidedLate](bool written, const QString &hint, bool late) {
                                  const bool saved = saveAnswered(written, hint, *plan);
                                  if (late || decidedLate)
                                      finishSave(saved);   // the press returned long ago
                                  else
                                      *savedNow = saved;
                              },
                              QStringLiteral("保存"), {}, plan->isNew && !plan->typedNumber);
                });
    return *savedNow;
}

bool TfrmMoneyBillBase::saveAnswered(bool written, const QString &hint, const MoneyPressPlan &plan)
{
    if (!written) {
        if ((!plan.isNew || plan.typedNumber) && msg::IsNumberClash(hint)) {
            // A number the user typed (or edited in a stored document) that another document
            // holds (a drawn one is drawn again by the batch itself, and the id always is).
            ui::information(msg::caption(), msg::TypedNumberTakenText(plan.billNo));
            edBillNo->setFocus();
            return false;
        }
        msg::showWriteFailure(hint);
        return false;
    }
    QString id = plan.id, billNo = plan.billNo;
    if (plan.isNew && !takeDrawnDocument(hint, id, billNo))
        return false;
    l_InterID = id;
    // The save count now stored: this window's next save is not taken for another computer's.
    m_version = plan.version;
    edBillNo->setText(billNo);
    setStoredBillNo(billNo);
    lBillStatus->setText(kUnaudited);
    ui::information(msg::caption(), kindName() + QStringLiteral("保存成功。"));
    return true;
}

void TfrmMoneyBillBase::afterSave()
{
    // The base shows a saved document in view mode; a money document just saved is unaudited and
    // stays editable.
    enterEditState();
}

void TfrmMoneyBillBase::applyEditState(bool edit)
{
    for (QWidget *w : {static_cast<QWidget *>(edaccount), static_cast<QWidget *>(sbACCOUNTmanagement),
                       static_cast<QWidget *>(edamount), static_cast<QWidget *>(edjingshou)})
        setBoxEnabled(w, edit);
    applyKindEditState(edit);
}

bool TfrmMoneyBillBase::planStatusPress(MoneyPress press, const QString &waitText,
                                        std::function<void(const MoneyPressPlan &plan)> go)
{
    const int code = right(press == MoneyPress::Audit ? 30 : 14);
    // Else the right is read in the press's decide step.
    if (sendKeptWriteWhenPermitted(code, press == MoneyPress::Audit ? QStringLiteral("审核") : QStringLiteral("反审")))
        return false;
    auto plan = std::make_shared<MoneyPressPlan>();
    decidePress(code, waitText, moneyPlanner(kind(), press, code, l_InterID, m_version, MoneyBillEntry{}, plan),
                [this, plan, press, go = std::move(go)](bool) {
                    if (!plan->ok()) {
                        // Saved elsewhere meanwhile: the stored document, then the text.
                        if (plan->stale)
                            showChangedElsewhere(press == MoneyPress::Audit ? QStringLiteral("审核")
                                                                            : QStringLiteral("反审"));
                        else
                            ui::information(msg::caption(), plan->refusal);
                        return;
                    }
                    go(*plan);
                });
    return true;
}

void TfrmMoneyBillBase::spauditClick()
{
    if (WaitingWriteRunning(this))
        return;
    WritePress press;
    formkit::guarded("TfrmMoneyBillBase::spauditClick", [&] {
        planStatusPress(MoneyPress::Audit, QStringLiteral("正在审核…"), [this](const MoneyPressPlan &plan) {
            BillAuditBatch batch;
            batch.statements = plan.statements;
            sendAuditBatch(batch, QStringLiteral("正在审核…"), QStringLiteral("审核"), [this, auditor = plan.userName] {
                edAuditor->setText(auditor);
                lBillStatus->setText(kAudited);
                SetBillReadOnly(1);
                afterAudit(false);
                ui::information(msg::caption(), QStringLiteral("本单已被成功审核。"));
            });
        });
    }, msg::kWriteFailed);
}

void TfrmMoneyBillBase::nfanshenClick()
{
    if (WaitingWriteRunning(this))
        return;
    WritePress press;
    formkit::guarded("TfrmMoneyBillBase::nfanshenClick", [&] {
        // Refused before the question when the stored document does not allow it.
        planStatusPress(MoneyPress::Reversal, QStringLiteral("正在反审…"), [this](const MoneyPressPlan &plan) {
            if (!ui::question(msg::caption(), QStringLiteral("确实要将本单反审到【未审核】状态吗？")))
                return;
            BillAuditBatch batch;
            batch.statements = plan.statements;
            sendAuditBatch(batch, QStringLiteral("正在反审…"), QStringLiteral("反审"), [this, notice = plan.notice] {
                edAuditor->clear();
                lBillStatus->setText(kUnaudited);
                if (editableAfterReversal())
                    enterEditState();   // just reversed: unaudited
                else
                    SetBillReadOnly(1);
                afterAudit(true);
                ui::information(msg::caption(), notice.isEmpty() ? QStringLiteral("本单反审核成功。")
                                                                 : QStringLiteral("本单反审核成功。\r\r") + notice);
            });
        });
    }, msg::kWriteFailed);
}

void TfrmMoneyBillBase::openAdministration(const std::function<QDialog *()> &make)
{
    // A clerk's administrator check is a read on the waiting road; the owner's reads nothing.
    WhenAdministratorWaiting(this, [make] {
        QDialog *d = make();
        ui::execModal(d);
        delete d;
    });
}

void TfrmMoneyBillBase::sbACCOUNTmanagementClick()
{
    openAdministration([this] { return new TfrmACCOUNTGL(this); });
}

} // namespace tavrin
