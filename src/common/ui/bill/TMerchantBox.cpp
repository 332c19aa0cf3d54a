#include "common/ui/bill/TMerchantBox.h"
#include "common/Balance.h"
#include "common/BillKinds.h"
#include "common/Messages.h"
#include "common/SessionWork.h"
#include "common/bill/TypeAheadRows.h"
#include "common/uniLookup.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "common/uniWXNotice.h"
#include "common/ui/ExitStep.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/bill/CustomerBox.h"
#include "common/ui/bill/TBillTotals.h"
#include "common/ui/bill/TypeAheadList.h"
#include "common/ui/uniListBase.h"
#include "platform/TimerSeam.h"
#include "platform/UiSeam.h"
#include "server/SessionRenewal.h"
#include "server/WritePress.h"
#include "server/WriteThreads.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <memory>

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

// The WeChat hint of a merchant, off the window thread: its reads in one call; none when that failed
// (it is not asked for again, read by read).
QString readHint(const QString &type, const QString &id)
{
    const QStringList reads = WX_BillNoticeHintReads(type, id);
    if (reads.isEmpty())
        return QString();
    const ReadAheadScope ahead(reads);
    if (!ahead.ok())
        return QString();
    QString hint;
    WX_GetBillNoticeHint(type, id, hint);
    return hint;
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
    } else if (event->type() == QEvent::Close && watched == edcs->window() && m_adds && m_adds->kept()) {
        // An add whose outcome is unknown is asked after first, off the window thread; the window
        // closes once the user is told (kept, it stays).
        if (!m_adds->settleAtClose([w = QPointer<QWidget>(edcs->window())] {
                if (w)
                    w->close();
            })) {
            event->ignore();
            return true;
        }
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
    else if (l.pick && !hintType.isEmpty())
        l.hint = readHint(hintType, l.pick->id);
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

void TMerchantBox::chooseWaiting(std::function<void()> then)
{
    if (!m_boxes.edcs || sendKeptAdd(then))
        return;
    if (chooseNobody()) {
        if (then)
            then();
        return;
    }
    const QString name = m_boxes.edcs->text().trimmed();
    const bool grade = m_policy.gradeStep && gSysParas.IFJIFENGUANLI().on();
    // The look-up runs off the window thread; what the user types meanwhile waits for its answer.
    const KeepKeysWhileWaiting keys;
    RunWaitingCall<Looked>(
        m_boxes.edcs, QStringLiteral("正在查询…"), [name, grade, type = hintType()] { return lookUp(name, grade, type); },
        [this, name, grade, then = std::move(then)](Looked &l, bool) { applyChoice(name, grade, l, then); });
}

void TMerchantBox::applyChoice(const QString &name, bool grade, Looked looked, const std::function<void()> &then)
{
    QLineEdit *edcs = m_boxes.edcs;
    const std::optional<MerchantPick> &pick = looked.pick;
    if (!pick) {
        // A failed look-up is no proof that the merchant is missing: no quick add (it would make
        // a duplicate), the typed name stays, and a name unchanged since its merchant was chosen
        // keeps that merchant (a save pressed after the session ended is not told it is missing).
        // The merchant kept keeps the balance it shows: it is read again with his next choice,
        // not now from a server that has just failed.
        if (name != CustomerIdNameOf(edcs)) {
            SetCustomerId(edcs, QStringLiteral("0"));
            refreshBalance();   // nobody chosen: reads nothing
        }
        msg::showReadFailure();
        emit chosen(QStringLiteral("0"));
        return;
    }
    if (pick->id == QLatin1String("0")) {
        const bool ask = looked.mayAdd;
        if (!ask)
            ui::error(msg::caption(), m_policy.notFoundRefusal);
        if (ask && ui::question(msg::caption(), m_policy.notFoundQuestion)) {
            addMerchant(name, grade, then);
            return;
        }
        edcs->clear();
        chooseNone();
    } else {
        applyFound(grade, *pick, looked.hint);
    }
    if (then)
        then();
}

void TMerchantBox::chooseNone()
{
    SetCustomerId(m_boxes.edcs, QStringLiteral("0"));
    refreshBalance();
    emit chosen(QStringLiteral("0"));
}

bool TMerchantBox::sendKeptAdd(const std::function<void()> &then)
{
    if (!m_adds || !m_adds->kept())
        return false;
    const KeepKeysWhileWaiting keys;
    const QString typed = m_boxes.edcs->text().trimmed();
    if (typed.isEmpty() || typed == m_addName) {
        m_adds->sendAgain();   // the same add: its answer is this choice's
        return true;
    }
    // Another name: the kept add goes first (its answer shows its merchant), then the name typed is
    // chosen as this press asked; while the kept add stays unknown, this choice is not made.
    const QString who = m_policy.side == MerchantBoxPolicy::Side::Customer ? QStringLiteral("客户") : QStringLiteral("供方");
    m_adds->sendAgainThen(
        [this, typed, then] {
            {
                const QSignalBlocker block(m_boxes.edcs);
                m_boxes.edcs->setText(typed);
            }
            chooseWaiting(then);
        },
        {}, QStringLiteral("%1“%2”的选择").arg(who, typed));
    return true;
}

void TMerchantBox::addMerchant(const QString &name, bool grade, std::function<void()> then)
{
    QLineEdit *edcs = m_boxes.edcs;
    const bool header = m_policy.quickAddFromHeader;
    const std::optional<QString> sql =
        QuickAddCSSQL(name, QString(), header ? boxText(m_boxes.edcsaddress) : QString(),
                      header ? boxText(m_boxes.edcsphone) : QString(), header ? boxText(m_boxes.edcsfax) : QString(),
                      header ? boxText(m_boxes.edcslinker) : QString(), m_policy.quickAddType, QStringLiteral("1"));
    if (!sql) {
        chooseNone();
        return;
    }
    const QString who = m_policy.side == MerchantBoxPolicy::Side::Customer ? QStringLiteral("客户") : QStringLiteral("供方");
    if (!m_adds) {
        m_adds = std::make_unique<KeyedWriteRoad>(edcs, nullptr);
        m_adds->setUnknownTexts([who, name](bool again) {
            return QStringLiteral("%1，无法确认%2资料“%3”是否已添加到资料库中；网络恢复后请在%2名称中再按一次回车（不会重复添加）。")
                .arg(again ? QStringLiteral("网络仍未恢复") : QStringLiteral("网络中断"), who, name);
        });
    }
    // What the answer shows, read on the write thread right after the add: the new merchant's
    // figures (they come with the add's own call), its WeChat hint and the merchant cache's rows.
    struct Added {
        std::optional<MerchantPick> pick;
        std::optional<QString> hint;
        std::optional<DataSet> cache;
    };
    auto added = std::make_shared<Added>();
    const QStringList reads = MerchantPickReads(name, grade);
    const bool preRead = !gSysParas.DOWNLOADZILIAO().off();
    auto follow = [added, name, grade, preRead, type = hintType()](const QList<DataSet> &rows) {
        QList<DataSet> got = rows;
        *added = Added{};
        added->pick = got.isEmpty() ? ReadMerchantPick(name, grade) : MerchantPickOf(got, grade);
        if (!added->pick)
            return;   // the server stopped answering: nothing more is asked of it
        if (added->pick->id != QLatin1String("0") && !type.isEmpty()) {
            QString hint;
            WX_GetBillNoticeHint(type, added->pick->id, hint);
            added->hint = hint;
        }
        added->cache = DATASRV_FetchCache(MasterCache::CS, preRead);
    };
    auto answered = [this, name, grade, added, then = std::move(then)](bool written, const QString &hint, bool) {
        QLineEdit *box = m_boxes.edcs;
        if (!written) {
            // Not added: the typed name stays, without a merchant.
            msg::showWriteFailure(hint);
            chooseNone();
            return;
        }
        // Only the window thread changes the shared cache (a failed read closes it: look-ups then
        // ask the server).
        DATASRV_InstallCache(MasterCache::CS, std::move(added->cache));
        {
            const QSignalBlocker block(box);
            box->setText(name);
        }
        if (!added->pick || added->pick->id == QLatin1String("0")) {
            // Added, its figures unread: the name stays, and choosing it again finds the merchant.
            msg::showReadFailure();
            chooseNone();
            return;
        }
        applyFound(grade, *added->pick, added->hint);
        if (then)
            then();
    };
    // The add goes under a write key of its own, with the right to add as its renewal check; keys
    // typed meanwhile reach their controls once it was answered.
    const KeepKeysWhileWaiting keys;
    const RenewalCheckScope checked([] { return PermissionRefusal(kQuickAddPermission); });
    const WritePress press;
    m_addName = name;
    m_adds->send(QStringLiteral("正在保存…"), *sql, std::move(answered), QStringLiteral("添加"),
                 QStringLiteral("%1资料“%2”的添加").arg(who, name), reads, std::move(follow));
}

void TMerchantBox::applyFound(bool grade, const MerchantPick &pick, const std::optional<QString> &hint)
{
    if (m_boxes.LHUIYUANTYPE) {
        m_boxes.LHUIYUANTYPE->clear();
        m_boxes.LHUIYUANTYPE->hide();
    }
    if (m_boxes.totals && m_boxes.totals->edtitlezhekoulv && m_policy.gradeStep) {
        QLineEdit *rate = m_boxes.totals->edtitlezhekoulv;
        if (!IsFloat(rate->text().trimmed()) || rate->text().trimmed().toDouble() == 0)
            rate->setText(QStringLiteral("100.00"));
    }
    if (grade)
        applyGrade(pick);
    SetCustomerId(m_boxes.edcs, pick.id);
    showBalance(m_policy.balance == MerchantBoxPolicy::Balance::Receivable ? pick.receivable : pick.payable);
    if (hint)
        showHint(*hint);
    const TCSInfo &info = pick.info;
    fillBox(m_boxes.edcsaddress, info.Address);
    fillBox(m_boxes.edcsphone, info.Phone);
    fillBox(m_boxes.edcsfax, info.Fax);
    fillBox(m_boxes.edcslinker, info.Linker);
    fillBox(m_boxes.edSMSNUMBER, info.SMSNumber);
    if (m_boxes.edyewuyuan && !info.Salesman.trimmed().isEmpty())
        m_boxes.edyewuyuan->setCurrentText(info.Salesman.trimmed());
    emit chosen(pick.id);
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
    showHint(QString());
    const quint64 asked = ++m_hintsAsked;
    QPointer<TMerchantBox> self(this);
    RunInBackgroundLane(InStartersSession([self, asked, id, type = m_policy.wxBillType] {
        const QString hint = readHint(type, id);
        QMetaObject::invokeMethod(
            qApp,
            [self, asked, id, hint] {
                if (self && self->m_hintsAsked == asked && self->merchantId() == id)
                    self->showHint(hint);
            },
            Qt::QueuedConnection);
    }));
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
