#include "common/ui/bill/TMerchantBox.h"
#include "common/Balance.h"
#include "common/BillKinds.h"
#include "common/Messages.h"
#include "common/bill/TypeAheadRows.h"
#include "common/uniLookup.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "common/uniWXNotice.h"
#include "common/ui/ExitStep.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/bill/CustomerBox.h"
#include "common/ui/bill/TBillTotals.h"
#include "common/ui/bill/TypeAheadList.h"
#include "common/ui/uniListBase.h"
#include "platform/TimerSeam.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace tavrin {

namespace {

constexpr int kQuickAddPermission = 100311;

TMerchantBox::PickerFn &merchantBoxPicker()
{
    static TMerchantBox::PickerFn picker;
    return picker;
}

QList<MerchantBoxPolicy> makeMerchantBoxPolicies()
{
    using P = MerchantBoxPolicy;
    const QString cRefuse = QStringLiteral("此客户资料不存在，请先在资料库中添加！");
    const QString cAsk = QStringLiteral("此客户资料不存在，是否马上添加到资料库中？");
    const QString customer = QStringLiteral("客户");
    const QString supplier = QStringLiteral("供应商");
    QList<P> out;
    // billType, side, refusal, question, type, header feeds quick add, balance, hint kind,
    // hint hidden when empty, grade step
    out << P{billkind::Delivery, P::Side::Customer, cRefuse, cAsk, customer, true, P::Balance::Receivable, QStringLiteral("103"), false, true};
    out << P{billkind::Order, P::Side::Customer, cRefuse, cAsk, customer, true, P::Balance::None, QStringLiteral("102"), false, true};
    out << P{billkind::Purchase, P::Side::Supplier, QStringLiteral("此供方资料不存在，请先在资料库中添加！"),
             QStringLiteral("此供方资料不存在，是否马上添加到资料库中？"), supplier, true, P::Balance::Payable,
             QStringLiteral("112"), false, false};
    out << P{billkind::Receipt, P::Side::Customer, cRefuse, cAsk, customer, false, P::Balance::Receivable, QStringLiteral("104"), true, false};
    out << P{billkind::Payment, P::Side::Supplier, QStringLiteral("此供方名称不存在，请先在资料库中添加！"),
             QStringLiteral("此供方名称不存在，是否马上添加到资料库中？"), supplier, false, P::Balance::Payable,
             QStringLiteral("113"), true, false};
    return out;
}

QString boxText(const QLineEdit *box) { return box ? box->text().trimmed() : QString(); }

void fillBox(QLineEdit *box, const QString &text)
{
    if (box)
        box->setText(text);
}

// A positive whole number, else "0".
QString merchantIdOf(const QString &value)
{
    bool ok = false;
    const qint64 id = value.trimmed().toLongLong(&ok);
    return ok && id > 0 ? QString::number(id) : QStringLiteral("0");
}

} // namespace

const MerchantBoxPolicy &MerchantBoxPolicy::forKind(int billType)
{
    static const QList<MerchantBoxPolicy> policies = makeMerchantBoxPolicies();
    for (const MerchantBoxPolicy &p : policies)
        if (p.billType == billType)
            return p;
    return policies.first();
}

QString MerchantBoxPolicy::balanceCaption() const
{
    switch (balance) {
    case Balance::Receivable: return QStringLiteral("应收账款：￥");
    case Balance::Payable: return QStringLiteral("应付账款：￥");
    case Balance::None: break;
    }
    return {};
}

void TMerchantBox::setPicker(PickerFn picker) { merchantBoxPicker() = std::move(picker); }

TMerchantBox::TMerchantBox(const MerchantBoxPolicy &policy, const MerchantBoxWidgets &boxes, QObject *parent)
    : QObject(parent ? parent : (boxes.edcs ? boxes.edcs->window() : nullptr)), m_policy(policy), m_boxes(boxes)
{
    QLineEdit *edcs = m_boxes.edcs;
    if (!edcs)
        return;
    QWidget *window = edcs->window();
    m_list = TypeAheadList::merchants(window);
    SetCustomerId(edcs, CustomerIdOf(edcs));
    edcs->installEventFilter(this);
    if (m_boxes.label)
        m_boxes.label->installEventFilter(this);
    window->installEventFilter(this);
    connect(edcs, &QLineEdit::textChanged, this, &TMerchantBox::onTextEdited);
    connect(m_list, &TypeAheadList::rowClicked, this, &TMerchantBox::takeListRow);
    OnExitWithinWindow(edcs, [this] {
        // A pick was chosen already when the picker closed.
        const bool picked = !m_picked.isEmpty() && m_picked == m_boxes.edcs->text().trimmed();
        m_picked.clear();
        if (active() && !picked)
            chooseWaiting();
    });
    m_timer = new QTimer(this);
    m_timer->setInterval(timers::interval(QStringLiteral("timercsgrid"), 300));
    connect(m_timer, &QTimer::timeout, this, &TMerchantBox::onTimer);
    m_timer->start();
}

TMerchantBox::~TMerchantBox() = default;

bool TMerchantBox::active() const
{
    return m_editState && m_boxes.edcs && !m_boxes.edcs->isReadOnly() && m_boxes.edcs->isEnabled();
}

void TMerchantBox::setEditState(bool on)
{
    m_editState = on;
    if (!on)
        hideList();
}

namespace {

TypeAheadRows::MerchantSide sideOf(const MerchantBoxPolicy &policy)
{
    return policy.side == MerchantBoxPolicy::Side::Customer ? TypeAheadRows::MerchantSide::Customer
                                                           : TypeAheadRows::MerchantSide::Supplier;
}

} // namespace

bool TMerchantBox::fill()
{
    return m_list && m_list->fillMerchants(sideOf(m_policy));
}

QString TMerchantBox::fillRead() const { return m_list ? TypeAheadRows::merchantsServerSQL(sideOf(m_policy)) : QString(); }

bool TMerchantBox::locate(const QString &text)
{
    if (!m_list)
        return false;
    placeList();
    return m_list->locate(text);
}

void TMerchantBox::placeList()
{
    if (!m_list || !m_boxes.edcs)
        return;
    QWidget *window = m_list->parentWidget();
    const QPoint at = m_boxes.edcs->mapTo(window, QPoint(0, m_boxes.edcs->height()));
    m_list->move(at);
}

void TMerchantBox::showList()
{
    if (!m_list || !active())
        return;
    placeList();
    m_list->show();
    m_list->raise();
}

void TMerchantBox::hideList()
{
    if (m_list)
        m_list->hide();
}

bool TMerchantBox::listVisible() const { return m_list && m_list->isVisible(); }

QString TMerchantBox::merchantId() const { return CustomerIdOf(m_boxes.edcs); }

void TMerchantBox::setMerchant(const QString &id, const QString &name)
{
    if (!m_boxes.edcs)
        return;
    const QSignalBlocker block(m_boxes.edcs);
    m_boxes.edcs->setText(name);
    SetCustomerId(m_boxes.edcs, merchantIdOf(id));
}

void TMerchantBox::clear() { setMerchant(QStringLiteral("0"), QString()); }

void TMerchantBox::onTextEdited()
{
    m_picked.clear();
    if (m_boxes.edcs && m_boxes.edcs->hasFocus() && active())
        locate(m_boxes.edcs->text().trimmed());
}

void TMerchantBox::onTimer()
{
    if (listVisible() && QApplication::focusWidget() != m_boxes.edcs)
        hideList();
}

void TMerchantBox::takeListRow(int row)
{
    if (!m_list || !m_boxes.edcs)
        return;
    const QString name = m_list->rows().text(row, 3);
    if (!name.trimmed().isEmpty()) {
        const QSignalBlocker block(m_boxes.edcs);
        m_boxes.edcs->setText(name);
    }
    m_boxes.edcs->setFocus();
    hideList();
}

bool TMerchantBox::eventFilter(QObject *watched, QEvent *event)
{
    QLineEdit *edcs = m_boxes.edcs;
    if (!edcs)
        return false;
    if (watched == edcs) {
        switch (event->type()) {
        case QEvent::FocusIn:
            showList();
            break;
        case QEvent::MouseButtonDblClick:
            if (!active())
                break;   // view state: the box's own double-click (select a word)
            openPicker();
            return true;
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && listVisible()) {
                const int row = m_list->step(key->key() == Qt::Key_Down ? 1 : -1);
                const QString name = m_list->rows().text(row, 3);
                if (!name.trimmed().isEmpty()) {
                    const QSignalBlocker block(edcs);
                    edcs->setText(name);
                }
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The listed name goes into the box before the focus moves on, so the choice
                // resolves the listed merchant rather than the typed fragment.
                if (listVisible()) {
                    const QString name = m_list->currentText(3).trimmed();
                    if (!name.isEmpty()) {
                        const QSignalBlocker block(edcs);
                        edcs->setText(name);
                    }
                }
                hideList();
                if (m_boxes.enterTarget)
                    m_boxes.enterTarget->setFocus(Qt::TabFocusReason);
                else if (QWidget *w = edcs->nextInFocusChain())
                    w->setFocus(Qt::TabFocusReason);
                return true;
            }
            break;
        }
        default:
            break;
        }
    } else if (watched == m_boxes.label && event->type() == QEvent::MouseButtonDblClick) {
        openPicker();
        return true;
    } else if (event->type() == QEvent::WindowActivate && watched == edcs->window()) {
        hideList();
    }
    return false;
}

void TMerchantBox::openPicker()
{
    const PickerFn picker = merchantBoxPicker() ? merchantBoxPicker() : TfrmListBase::merchantPicker();
    if (!active() || !picker)
        return;
    QLineEdit *edcs = m_boxes.edcs;
    hideList();
    QPointer<QLineEdit> guard(edcs);
    const QString name = picker(edcs->window(), edcs->text().trimmed());
    if (!guard || name.isEmpty())
        return;
    {
        const QSignalBlocker block(edcs);
        edcs->setText(name);
    }
    // The pick is taken up now: once the modal picker has closed, the window may become active only
    // later, and a focus move made before that is no exit from the box.
    chooseWaiting();
    if (!guard)
        return;
    m_picked = edcs->text().trimmed();
    if (QWidget *next = m_boxes.enterTarget ? m_boxes.enterTarget : edcs->nextInFocusChain())
        next->setFocus(Qt::TabFocusReason);
}

TMerchantBox::Looked TMerchantBox::lookUp(const QString &name, bool grade, const QString &hintType)
{
    Looked l;
    l.pick = ReadMerchantPick(name, grade);
    if (l.pick && l.pick->id == QLatin1String("0"))
        l.mayAdd = CheckPermission(kQuickAddPermission, PermRight);
    else if (l.pick && !hintType.isEmpty()) {
        QString hint;
        WX_GetBillNoticeHint(hintType, l.pick->id, hint);
        l.hint = hint;
    }
    return l;
}

QString TMerchantBox::hintType() const
{
    return m_boxes.wxHint ? m_policy.wxBillType : QString();
}

bool TMerchantBox::chooseNobody()
{
    QLineEdit *edcs = m_boxes.edcs;
    if (!edcs->text().trimmed().isEmpty())
        return false;
    SetCustomerId(edcs, QStringLiteral("0"));
    refreshBalance();
    emit chosen(QStringLiteral("0"));
    return true;
}

void TMerchantBox::choose()
{
    if (!m_boxes.edcs || chooseNobody())
        return;
    const QString name = m_boxes.edcs->text().trimmed();
    const bool grade = m_policy.gradeStep && gSysParas.IFJIFENGUANLI().on();
    applyChoice(name, grade, lookUp(name, grade, hintType()));
}

void TMerchantBox::chooseWaiting()
{
    if (!m_boxes.edcs || chooseNobody())
        return;
    const QString name = m_boxes.edcs->text().trimmed();
    const bool grade = m_policy.gradeStep && gSysParas.IFJIFENGUANLI().on();
    // The look-up runs off the window thread; what the user types meanwhile waits for its answer.
    const KeepKeysWhileWaiting keys;
    RunWaitingCall<Looked>(
        m_boxes.edcs, QStringLiteral("正在查询…"), [name, grade, type = hintType()] { return lookUp(name, grade, type); },
        [this, name, grade](Looked &l, bool) { applyChoice(name, grade, l); });
}

void TMerchantBox::applyChoice(const QString &name, bool grade, Looked looked)
{
    QLineEdit *edcs = m_boxes.edcs;
    std::optional<MerchantPick> pick = std::move(looked.pick);
    if (!pick) {
        // A failed look-up is no proof that the merchant is missing: no quick add (it would make
        // a duplicate), the typed name stays, and a name unchanged since its merchant was chosen
        // keeps that merchant (a save pressed after the session ended is not told it is missing).
        if (name != CustomerIdNameOf(edcs))
            SetCustomerId(edcs, QStringLiteral("0"));
        refreshBalance();
        msg::showReadFailure();
        emit chosen(QStringLiteral("0"));
        return;
    }
    QString id = pick->id;
    if (id == QLatin1String("0")) {
        const auto drop = [this, edcs] {
            edcs->clear();
            SetCustomerId(edcs, QStringLiteral("0"));
            refreshBalance();
            emit chosen(QStringLiteral("0"));
        };
        if (!looked.mayAdd) {
            ui::error(msg::caption(), m_policy.notFoundRefusal);
            drop();
            return;
        }
        if (!ui::question(msg::caption(), m_policy.notFoundQuestion)) {
            drop();
            return;
        }
        const bool header = m_policy.quickAddFromHeader;
        id = QuickAddCS(name, QString(), header ? boxText(m_boxes.edcsaddress) : QString(),
                        header ? boxText(m_boxes.edcsphone) : QString(),
                        header ? boxText(m_boxes.edcsfax) : QString(),
                        header ? boxText(m_boxes.edcslinker) : QString(), m_policy.quickAddType,
                        QStringLiteral("1"));
        if (merchantIdOf(id) == QLatin1String("0")) {
            // The add failed: the typed name stays, without a merchant.
            SetCustomerId(edcs, QStringLiteral("0"));
            refreshBalance();
            emit chosen(QStringLiteral("0"));
            return;
        }
        id = merchantIdOf(id);
        pick.reset();   // the new merchant's figures are read as a loaded document's
        looked.hint.reset();
    }

    if (m_boxes.LHUIYUANTYPE) {
        m_boxes.LHUIYUANTYPE->clear();
        m_boxes.LHUIYUANTYPE->hide();
    }
    if (m_boxes.totals && m_boxes.totals->edtitlezhekoulv && m_policy.gradeStep) {
        QLineEdit *rate = m_boxes.totals->edtitlezhekoulv;
        if (!IsFloat(rate->text().trimmed()) || rate->text().trimmed().toDouble() == 0)
            rate->setText(QStringLiteral("100.00"));
    }
    if (grade) {
        MerchantPick level;
        if (pick)
            level = *pick;
        else
            level.graded = GetCustomerGrade(id, level.levelId, level.levelName, level.discount);
        applyGrade(level);
    }

    SetCustomerId(edcs, id);
    if (pick)
        showBalance(m_policy.balance == MerchantBoxPolicy::Balance::Receivable ? pick->receivable : pick->payable);
    else
        refreshBalance();
    if (looked.hint)
        showHint(*looked.hint);
    else
        refreshHint();

    TCSInfo info;
    if (pick)
        info = pick->info;
    if (pick || GetCSInfo(id, info)) {
        fillBox(m_boxes.edcsaddress, info.Address);
        fillBox(m_boxes.edcsphone, info.Phone);
        fillBox(m_boxes.edcsfax, info.Fax);
        fillBox(m_boxes.edcslinker, info.Linker);
        fillBox(m_boxes.edSMSNUMBER, info.SMSNumber);
        if (m_boxes.edyewuyuan && !info.Salesman.trimmed().isEmpty())
            m_boxes.edyewuyuan->setCurrentText(info.Salesman.trimmed());
    }
    emit chosen(id);
}

void TMerchantBox::applyGrade(const MerchantPick &level)
{
    if (!level.graded || level.levelName.trimmed().isEmpty())
        return;
    if (m_boxes.totals && m_boxes.totals->edtitlezhekoulv) {
        const QString d = level.discount.trimmed();
        const bool usable = IsFloat(d) && d.toDouble() != 0;
        m_boxes.totals->edtitlezhekoulv->setText(usable ? d : QStringLiteral("100.00"));
    }
    if (m_boxes.LHUIYUANTYPE) {
        m_boxes.LHUIYUANTYPE->setText(QStringLiteral("[") + level.levelName.trimmed() + QStringLiteral("]"));
        m_boxes.LHUIYUANTYPE->show();
    }
    // The rate box's exit step recomputes the discounted total and the row discounts.
    if (m_boxes.totals)
        m_boxes.totals->edtitlezhekoulvExit();
}

namespace {
const QString kCurrentFigure = QStringLiteral("2016-07-20");   // mode 5 reads the current figure
} // namespace

void TMerchantBox::refreshBalance()
{
    QLabel *label = m_boxes.lCSQK;
    if (!label || m_policy.balance == MerchantBoxPolicy::Balance::None)
        return;
    const QString id = merchantId();
    QString amount;
    bool ok = false;
    if (id != QLatin1String("0")) {
        ok = m_policy.balance == MerchantBoxPolicy::Balance::Receivable
            ? GetCustomerArrears(id, 5, kCurrentFigure, amount)
            : GetSupplierArrears(id, 5, kCurrentFigure, amount);
    }
    showFigure(ok ? std::optional<QString>(amount) : std::nullopt);
}

QString TMerchantBox::balanceColumn() const
{
    if (!m_boxes.lCSQK)
        return QString();
    switch (m_policy.balance) {
    case MerchantBoxPolicy::Balance::Receivable: return QStringLiteral("FCQIANKUAN");
    case MerchantBoxPolicy::Balance::Payable: return QStringLiteral("FSQIANKUAN");
    case MerchantBoxPolicy::Balance::None: break;
    }
    return QString();
}

QStringList TMerchantBox::balanceReads() const
{
    const QString id = merchantId();
    BalancePlan plan;
    if (!m_boxes.lCSQK || m_policy.balance == MerchantBoxPolicy::Balance::None || id == QLatin1String("0")
        || !BuildBalancePlan(m_policy.balance == MerchantBoxPolicy::Balance::Receivable ? BalanceKind::Customer
                                                                                         : BalanceKind::Supplier,
                             id, 5, kCurrentFigure, plan))
        return {};
    QStringList reads;
    for (const BalanceTerm &t : plan.terms)
        reads << t.sql;
    return reads;
}

void TMerchantBox::showBalance(const QString &stored)
{
    if (!m_boxes.lCSQK || m_policy.balance == MerchantBoxPolicy::Balance::None)
        return;
    QString amount;
    showFigure(ArrearsFromStoredFigure(stored, amount) ? std::optional<QString>(amount) : std::nullopt);
}

void TMerchantBox::showFigure(const std::optional<QString> &amount)
{
    QLabel *label = m_boxes.lCSQK;
    // A figure that could not be read is not shown at all (never as 0.00).
    if (!amount) {
        label->clear();
        label->hide();
        return;
    }
    label->setText(m_policy.balanceCaption() + amount->trimmed());
    label->show();
}

void TMerchantBox::refreshHint()
{
    const QString id = merchantId();
    if (!m_boxes.wxHint || id == QLatin1String("0"))
        return;
    QString hint;
    WX_GetBillNoticeHint(m_policy.wxBillType, id, hint);
    showHint(hint);
}

void TMerchantBox::showHint(const QString &hint)
{
    QLabel *label = m_boxes.wxHint;
    if (!label)
        return;
    label->setText(hint);
    if (m_policy.hintHiddenWhenEmpty)
        label->setVisible(!hint.trimmed().isEmpty());
}

} // namespace tavrin
