#include "finance/TfrmMoneyBillBase.h"
#include "server/WritePress.h"
#include "common/ui/WaitingWrite.h"

#include "common/BillKinds.h"
#include "common/Messages.h"
#include "common/uniLookup.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/ui/FormKit.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/uniCombos.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "finance/uniACCOUNTGL.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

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

void TfrmMoneyBillBase::prepareShow()
{
    FillHandlerCombo(edjingshou, kind(), 2);
    edjingshou->setCurrentIndex(-1);
    fillAccounts();
    fillKindLists();
}

void TfrmMoneyBillBase::showEvent(QShowEvent *e)
{
    TfrmBillBase::showEvent(e);
    if (m_opened)
        return;
    m_opened = true;
    // A stored, unaudited document opens editable.
    if (isStored() && !loadFailed() && lBillStatus->text().trimmed() != kAudited)
        SetBillReadOnly(0);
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

bool TfrmMoneyBillBase::SaveBill()
{
    const MoneyBillEntry e = entry();
    if (const auto refusal = CheckMoneyBillEntry(kind(), e)) {
        ui::information(msg::caption(), refusal->text);
        if (QWidget *w = focusFor(refusal->field))
            w->setFocus();
        return false;
    }
    // The save runs off the window thread: a slow line leaves the window painting (WaitingWrite.h).
    struct Saving {
        QString id;
        MoneyBillEntry entry;
        MoneyBillResult result;
    };
    auto saving = std::make_shared<Saving>(Saving{l_InterID, e, {}});
    saving->entry.version = isStored() ? m_version : QString();
    const int k = kind();
    return RunWaitingWrite(
               this, QStringLiteral("正在保存…"),
               [k, saving] {
                   saving->result = SaveMoneyBill(k, saving->id, saving->entry);
                   return saving->result.ok;
               },
               [this, saving](bool, bool late) {
            const MoneyBillResult &r = saving->result;
            if (!r.unsettledKey.isEmpty()) {
                // Kept; sent again by the next press, it ends as this save would have.
                MoneyBillEntry asSaved = saving->entry;
                asSaved.billNo = r.savedBillNo;
                asSaved.version = r.savedVersion;
                keepUnsettled(r.unsettledKey, r.unsettledBatch, QStringLiteral("保存"), QStringLiteral("正在保存…"),
                              [this, id = r.savedId, asSaved](bool written, const QString &hint, bool) {
                                  MoneyBillResult again;
                                  again.ok = written;
                                  again.text = hint.isEmpty() ? msg::kWriteFailed : hint;
                                  finishSave(saveAnswered(again, id, asSaved));
                              });
                return false;
            }
            const bool saved = saveAnswered(r, saving->id, saving->entry);
            if (late)
                finishSave(saved);   // the press returned long ago
            return saved;
        })
        .value_or(false);
}

bool TfrmMoneyBillBase::saveAnswered(const MoneyBillResult &r, const QString &id, const MoneyBillEntry &saved)
{
    if (!r.ok) {
        ui::information(msg::caption(), r.text);
        if (r.numberTaken)
            drawBillNo(false);   // the next number, shown for the next save
        return false;
    }
    l_InterID = id;
    // The save count now stored: this window's next save is not taken for another computer's.
    m_version = saved.version;
    edBillNo->setText(saved.billNo);
    setStoredBillNo(saved.billNo);
    lBillStatus->setText(kUnaudited);
    ui::information(msg::caption(), kindName() + QStringLiteral("保存成功。"));
    return true;
}

void TfrmMoneyBillBase::afterSave()
{
    // The base shows a saved document in view mode; an unaudited money document stays editable.
    SetBillReadOnly(0);
}

void TfrmMoneyBillBase::applyEditState(bool edit)
{
    for (QWidget *w : {static_cast<QWidget *>(edaccount), static_cast<QWidget *>(sbACCOUNTmanagement),
                       static_cast<QWidget *>(edamount), static_cast<QWidget *>(edjingshou)})
        setBoxEnabled(w, edit);
    applyKindEditState(edit);
}

void TfrmMoneyBillBase::runStatusWrite(const QString &waitText, const QString &action,
                                       MoneyBillResult (*write)(int, const QString &, const QString &),
                                       std::function<void(const MoneyBillResult &)> done)
{
    auto r = std::make_shared<MoneyBillResult>();
    RunWaitingWrite(
        this, waitText,
        [write, k = kind(), id = l_InterID, version = m_version, r] {
            *r = write(k, id, version);
            return r->ok;
        },
        [this, r, waitText, action, done = std::move(done)](bool, bool) {
            if (!r->unsettledKey.isEmpty()) {
                keepUnsettled(r->unsettledKey, r->unsettledBatch, action, waitText,
                              [done](bool written, const QString &hint, bool) {
                                  if (!written) {
                                      msg::showWriteFailure(hint);
                                      return;
                                  }
                                  MoneyBillResult audited;
                                  audited.ok = true;
                                  done(audited);
                              });
                return false;
            }
            if (!r->ok) {
                ui::information(msg::caption(), r->text);
                return false;
            }
            done(*r);
            return true;
        });
}

void TfrmMoneyBillBase::spauditClick()
{
    if (WaitingWriteRunning(this))
        return;
    WritePress press;
    if (!RequirePermission(right(30)))
        return;
    if (sendUnsettledAgain())
        return;
    runStatusWrite(QStringLiteral("正在审核…"), QStringLiteral("审核"), AuditMoneyBill, [this](const MoneyBillResult &) {
        edAuditor->setText(gUserName);
        lBillStatus->setText(kAudited);
        SetBillReadOnly(1);
        ui::information(msg::caption(), QStringLiteral("本单已被成功审核。"));
        afterAuditChange(true);
    });
}

void TfrmMoneyBillBase::nfanshenClick()
{
    if (WaitingWriteRunning(this))
        return;
    WritePress press;
    if (!RequirePermission(right(14)))
        return;
    if (sendUnsettledAgain())
        return;
    const MoneyBillResult check = CheckMoneyBillReversal(kind(), l_InterID);
    if (!check.ok) {
        ui::information(msg::caption(), check.text);
        return;
    }
    if (!ui::question(msg::caption(), QStringLiteral("确实要将本单反审到【未审核】状态吗？")))
        return;
    runStatusWrite(QStringLiteral("正在反审…"), QStringLiteral("反审"), ReverseMoneyBill, [this](const MoneyBillResult &r) {
        edAuditor->clear();
        lBillStatus->setText(kUnaudited);
        if (editableAfterReversal())
            SetBillReadOnly(0);
        else
            SetBillReadOnly(1);
        afterAuditChange(false);
        ui::information(msg::caption(), r.notice.isEmpty() ? QStringLiteral("本单反审核成功。")
                                                       : QStringLiteral("本单反审核成功。\r\r") + r.notice);
    });
}

void TfrmMoneyBillBase::openAdministration(const std::function<QDialog *()> &make)
{
    if (!CheckPermission(0, 0)) {
        msg::showNoPermission();
        return;
    }
    QDialog *d = make();
    ui::execModal(d);
    delete d;
}

void TfrmMoneyBillBase::sbACCOUNTmanagementClick()
{
    openAdministration([this] { return new TfrmACCOUNTGL(this); });
}

} // namespace tavrin
