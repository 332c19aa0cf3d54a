#include "common/ui/bill/TfrmBillBase.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WaitingWrite.h"
#include "server/WritePress.h"
#include "server/SessionRenewal.h"
#include "server/RpcTransport.h"
#include "server/WriteThreads.h"

#include "common/BillKinds.h"
#include "common/BillNo.h"
#include "common/Messages.h"
#include "common/SmsGateway.h"
#include "common/UnsettledWrites.h"
#include "common/uniOperationLog.h"
#include "common/bill/BillDocument.h"
#include "common/bill/StoredFigures.h"
#include "common/ui/FormKit.h"
#include "common/ui/SmsCommon.h"
#include "common/ui/bill/CustomerBox.h"
#include "common/ui/uniSMS_DIY_TEMPLATE.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "common/uniWXNotice.h"
#include "platform/TimerSeam.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/TitleBarClose.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QAbstractButton>
#include <QDebug>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrin {

namespace {

const QString kAudited = QStringLiteral("已审核");

QPushButton *titleButton(QWidget *parent, const char *name, const QString &text, QAction *action)
{
    auto *b = formkit::pushButton(parent, name, text);
    b->setFocusPolicy(Qt::NoFocus);   // the buttons never take the focus from the entry
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    return b;
}

} // namespace

TfrmBillBase::TfrmBillBase(int kind, QWidget *parent)
    : QWidget(parent),
      m_kind(FindBillKind(kind)),
      m_binder(m_kind ? m_kind->headTable : QString(), m_kind ? m_kind->idField : QString()),
      m_road(this, [this](bool kept) { lockForUnsettled(kept); })
{
    Q_ASSERT(m_kind);
    setWindowFlag(Qt::Window, true);
    setAttribute(Qt::WA_DeleteOnClose, true);
    setWindowTitle(kindName());
    buildFrame();
    setMinimumDocumentSize(900, 450);
    resize(1000, 600);
    // The title bar's close while a box of this window is open closes it once the box is answered.
    ui::CloseFromTitleBarWhenBlocked(this);
}

TfrmBillBase::~TfrmBillBase()
{
    qApp->removeEventFilter(this);
}

// ---- Kind ------------------------------------------------------------------------------------------

int TfrmBillBase::kind() const { return m_kind->kind; }
const BillKindInfo &TfrmBillBase::kindInfo() const { return *m_kind; }
QString TfrmBillBase::kindName() const { return m_kind->nameIn(gBillParas); }
bool TfrmBillBase::takeDrawnDocument(const QString &hint, QString &id, QString &billNo) const
{
    const std::optional<DrawnDocument> drawn = DrawnDocumentFrom(hint);
    if (!drawn) {
        qWarning().noquote() << "a new document was stored without naming its id:" << hint;
        ui::information(msg::caption(), msg::StoredUnnamedText(kindName()));
        return false;
    }
    id = drawn->id;
    billNo = drawn->billNo;
    return true;
}

int TfrmBillBase::right(int operation) const { return m_kind->permission(operation); }

TfrmBillBase::BillState TfrmBillBase::state() const
{
    if (!isStored())
        return BillState::New;
    return b_IfEdit ? BillState::Edit : BillState::View;
}

QString TfrmBillBase::titleText(BillState s) const
{
    const char *word = s == BillState::New ? "新增" : s == BillState::View ? "查看" : "编辑";
    return QStringLiteral(" ") + kindName() + QStringLiteral(" - ") + QString::fromUtf8(word);
}

QString TfrmBillBase::merchantId() const { return CustomerIdOf(edcs); }
QString TfrmBillBase::merchantName() const { return edcs ? edcs->text().trimmed() : QString(); }

QLabel *TfrmBillBase::sbPanel(int index) const { return m_panels.value(index); }

QString TfrmBillBase::editLockText() const
{
    return QStringLiteral("本单在【已审核】状态，并被锁定！请先反审本单才能继续编辑！");
}

QString TfrmBillBase::saveLockText() const
{
    return QStringLiteral("本单在【已审核】状态，并被锁定！请先反审本单才能继续编辑并保存！");
}

QString TfrmBillBase::notEditingText() const
{
    return QStringLiteral("本单不在编辑状态，不能保存！");
}

bool TfrmBillBase::enterMovesFocus(QWidget *w) const
{
    return w && w != edcs && !edcs->isAncestorOf(w) && w != this;
}

QDate TfrmBillBase::newDocumentDate() const
{
    return gServerDate.isValid() ? gServerDate.date() : QDate::currentDate();
}

// ---- Frame -----------------------------------------------------------------------------------------

void TfrmBillBase::buildFrame()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    actNew = new QAction(QStringLiteral("新增F2"), this);
    actSave = new QAction(QStringLiteral("保存F3"), this);
    actPreview = new QAction(QStringLiteral("预览F7"), this);
    actEdit = new QAction(QStringLiteral("编辑"), this);
    actAudit = new QAction(QStringLiteral("审核"), this);
    actReverse = new QAction(QStringLiteral("反审本单"), this);
    actClose = new QAction(QStringLiteral("关闭"), this);
    actReverse->setObjectName(QStringLiteral("nfanshen"));
    connect(actNew, &QAction::triggered, this, &TfrmBillBase::spnewbillClick);
    connect(actSave, &QAction::triggered, this, &TfrmBillBase::spsavebillClick);
    connect(actPreview, &QAction::triggered, this, [this] { sppreviewbillClick(); });
    connect(actEdit, &QAction::triggered, this, &TfrmBillBase::speditbillClick);
    connect(actAudit, &QAction::triggered, this, [this] { spauditClick(); });
    connect(actReverse, &QAction::triggered, this, [this] { nfanshenClick(); });
    connect(actClose, &QAction::triggered, this, &TfrmBillBase::spcloseClick);

    // Title panel: the state on the left, the buttons on the right.
    aptitle = new QWidget(this);
    aptitle->setObjectName(QStringLiteral("aptitle"));
    aptitle->setAutoFillBackground(true);
    QPalette pal = aptitle->palette();
    pal.setColor(QPalette::Window, QColor(0x2d, 0x6c, 0xa2));
    pal.setColor(QPalette::WindowText, Qt::white);
    aptitle->setPalette(pal);
    auto *title = new QHBoxLayout(aptitle);
    title->setContentsMargins(8, 4, 8, 4);
    pResult = formkit::label(aptitle, "pResult", QString());
    QFont f = pResult->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    pResult->setFont(f);
    title->addWidget(pResult, 1);
    m_unsettledNote = formkit::label(aptitle, "lUnsettled", QString());
    m_unsettledNote->setStyleSheet(QStringLiteral("color: #ffe08a; font-weight: bold;"));
    m_unsettledNote->setWordWrap(true);
    m_unsettledNote->hide();
    title->addWidget(m_unsettledNote, 1);
    spnewbill = titleButton(aptitle, "spnewbill", QStringLiteral("新增F2"), actNew);
    spsavebill = titleButton(aptitle, "spsavebill", QStringLiteral("保存F3"), actSave);
    sppreviewbill = titleButton(aptitle, "sppreviewbill", QStringLiteral("预览F7"), actPreview);
    spmore = formkit::pushButton(aptitle, "spmore", QStringLiteral("更多..."));
    spmore->setFocusPolicy(Qt::NoFocus);
    connect(spmore, &QPushButton::clicked, this, &TfrmBillBase::spmoreClick);
    speditbill = titleButton(aptitle, "speditbill", QStringLiteral("编辑"), actEdit);
    spaudit = titleButton(aptitle, "spaudit", QStringLiteral("审核"), actAudit);
    spclose = titleButton(aptitle, "spclose", QStringLiteral("关闭"), actClose);
    for (QPushButton *b : {spnewbill, spsavebill, sppreviewbill, spmore, speditbill, spaudit, spclose})
        title->addWidget(b);
    outer->addWidget(aptitle);

    pmmore = new QMenu(this);
    pmmore->setObjectName(QStringLiteral("pmmore"));

    // Header panel.
    ptitle = new QWidget(this);
    ptitle->setObjectName(QStringLiteral("ptitle"));
    m_headerGrid = new QGridLayout(ptitle);
    m_headerGrid->setContentsMargins(8, 6, 8, 6);
    L2 = formkit::label(ptitle, "L2", QStringLiteral("客户名称:"));
    edcs = formkit::lineEdit(ptitle, "edcs");
    SetCustomerId(edcs, QStringLiteral("0"));
    edBillNo = formkit::lineEdit(ptitle, "edBillNo");
    eddate = new QDateEdit(ptitle);
    eddate->setObjectName(QStringLiteral("eddate"));
    eddate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    eddate->setCalendarPopup(true);
    lBillStatus = formkit::label(ptitle, "lBillStatus", QString());
    QFont sf = lBillStatus->font();
    sf.setBold(true);
    lBillStatus->setFont(sf);
    lBillStatus->setStyleSheet(QStringLiteral("color: #c00000;"));
    edmemo = formkit::lineEdit(ptitle, "edmemo");
    m_headerGrid->addWidget(L2, 0, 0);
    m_headerGrid->addWidget(edcs, 0, 1);
    m_headerGrid->addWidget(formkit::label(ptitle, "lBillNo", QStringLiteral("单号:")), 0, 2);
    m_headerGrid->addWidget(edBillNo, 0, 3);
    m_headerGrid->addWidget(formkit::label(ptitle, "lDate", QStringLiteral("日期:")), 0, 4);
    m_headerGrid->addWidget(eddate, 0, 5);
    m_headerGrid->addWidget(lBillStatus, 0, 6);
    m_headerGrid->addWidget(formkit::label(ptitle, "lMemo", QStringLiteral("备注:")), 20, 0);
    m_headerGrid->addWidget(edmemo, 20, 1, 1, 5);
    m_headerGrid->setColumnStretch(1, 3);
    m_headerGrid->setColumnStretch(3, 2);
    m_headerGrid->setColumnStretch(5, 1);
    outer->addWidget(ptitle);

    // Body (lines or amounts), filled by the kind.
    m_body = new QVBoxLayout();
    m_body->setContentsMargins(4, 0, 4, 0);
    outer->addLayout(m_body, 1);

    // Bottom panel: the kind's totals (first row); salesman, maker and auditor (second row, pfunction).
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("apbottom"));
    auto *rows = new QVBoxLayout(bottom);
    rows->setContentsMargins(8, 4, 8, 4);
    rows->setSpacing(4);
    m_bottom = new QHBoxLayout();
    rows->addLayout(m_bottom);
    auto *function = new QWidget(bottom);
    function->setObjectName(QStringLiteral("pfunction"));
    m_function = new QHBoxLayout(function);
    m_function->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(function);
    edyewuyuan = formkit::comboBox(function, "edyewuyuan", {}, true);
    edyewuyuan->setMinimumWidth(120);
    edzhidan = formkit::lineEdit(function, "edzhidan");
    edzhidan->setReadOnly(true);
    edAuditor = formkit::lineEdit(function, "edAuditor");
    edAuditor->setReadOnly(true);
    for (QLineEdit *e : {edzhidan, edAuditor})
        e->setMaximumWidth(120);
    m_bottom->addStretch(1);
    m_function->addWidget(formkit::label(function, "lYewuyuan", QStringLiteral("业务员:")));
    m_function->addWidget(edyewuyuan);
    m_function->addWidget(formkit::label(function, "lZhidan", QStringLiteral("制单人:")));
    m_function->addWidget(edzhidan);
    m_function->addWidget(formkit::label(function, "lAuditor", QStringLiteral("审核人:")));
    m_function->addWidget(edAuditor);
    m_function->addStretch(1);
    outer->addWidget(bottom);

    SB = new QStatusBar(this);
    SB->setObjectName(QStringLiteral("SB"));
    SB->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        auto *p = new QLabel(SB);
        p->setObjectName(QStringLiteral("SBPanel%1").arg(i));
        p->setMinimumWidth(i == 2 ? 300 : 150);
        SB->addWidget(p, i == 2 ? 1 : 0);
        m_panels << p;
    }
    outer->addWidget(SB);

    // Header fields every kind stores and loads.
    m_binder.text(QStringLiteral("FCSName"), edcs).loadOnly();
    m_binder.custom(QStringLiteral("FCSID"), edcs, [this] { return merchantId(); },
                    [this](const QString &v) { SetCustomerId(edcs, v.trimmed().isEmpty() ? "0" : v.trimmed()); });
    m_binder.custom(QStringLiteral("FDate"), eddate, [this] { return eddate->date().toString("yyyy-MM-dd"); },
                    [this](const QString &v) {
                        const QDate d = QDate::fromString(v.left(10), QStringLiteral("yyyy-MM-dd"));
                        if (d.isValid())
                            eddate->setDate(d);
                    });
    m_binder.text(QStringLiteral("fzhidan"), edzhidan);
    m_binder.text(QStringLiteral("FAuditor"), edAuditor).loadOnly();
    m_binder.text(QStringLiteral("fmemo"), edmemo);
}

void TfrmBillBase::setMinimumDocumentSize(int w, int h)
{
    m_minWidth = w;
    m_minHeight = h;
    setMinimumSize(w, h);
}

void TfrmBillBase::setTitleState(BillState s)
{
    pResult->setText(titleText(s));
}

// ---- Show, keys, size ------------------------------------------------------------------------------

void TfrmBillBase::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    qApp->installEventFilter(this);   // the key preview: every key of this window's controls
    edzhidan->setText(gUserName);
    // One round trip for everything the show step reads, off the window thread (the window waits
    // with its note meanwhile); the opening's log row goes with it. The show step then takes its
    // rows from what was read ahead. When the server did not answer, the step's further reads fail
    // at once and its box says so.
    QStringList reads = showReads();
    reads.removeIf([](const QString &sql) { return sql.trimmed().isEmpty(); });
    // The window thread keeps no connection yet (the first window, minutes idle): the opening's
    // connection is handed over to it for the reads that still go from there (a scan, the press's
    // reads), and the write thread opens another for the first save.
    const bool windowCold = !DATASRV_ConnectionTrusted();
    const int renewals = SessionRenewalCount();
    struct Opening {
        std::optional<QList<DataSet>> rows;
        std::shared_ptr<PassedConnection> connection;
    };
    // What the user types while the window opens lands once it shows the document, never before.
    const KeepKeysWhileWaiting keys;
    RunWaitingCall<Opening>(
        this, QStringLiteral("正在打开…"),
        [reads, log = TakeDeferredOperationLog(), windowCold] {
            Opening o;
            QString hint;
            if (reads.isEmpty()) {
                if (!log.isEmpty())
                    DATASRV_ExecBatch(log, hint);
            } else if (QList<DataSet> rows; DATASRV_OpenDataSets(reads, rows, log, &hint) && rows.size() == reads.size()) {
                o.rows = std::move(rows);
            }
            if (windowCold)
                o.connection = DATASRV_PassConnection();
            return o;
        },
        [this, reads, renewals](Opening &o, bool) {
            if (o.connection)
                adoptKeptConnection(o.connection);
            if (!reads.isEmpty() && !o.rows) {
                // Nothing of what the window shows could be read (its settings, the number or the
                // stored document): it says why and closes rather than show half a document.
                msg::showReadFailure();
                QTimer::singleShot(0, this, &QWidget::close);
                return;
            }
            // The write thread's connection opens now, so that the first save pays no handshake:
            // the opening's thread counts its call done, so the warm-up goes to the thread the next
            // write takes (while the opening waited, it would have gone to the other one).
            if (!SilentServerScope::active())
                WarmWriteThread();
            std::optional<ReadAheadScope> ahead;
            if (o.rows)
                ahead.emplace(reads, std::move(*o.rows));
            if (!isStored())
                eddate->setDate(newDocumentDate());
            prepareShow();
            GetBillStatus();
            if (isStored() && m_loadFailed) {
                // The box said why; a window that shows nothing of the stored document must not
                // act on it (审核, 编辑): it closes.
                QTimer::singleShot(0, this, &QWidget::close);
                return;
            }
            opened();
            // A login in place renewed the session while the window opened: it stays open only when
            // the renewed session's user may open it (his administrator mark or rights may be what changed),
            // read on the waiting road.
            if (SessionRenewalCount() != renewals) {
                RunWaitingCall<QString>(
                    this, QStringLiteral("正在读取…"), [openRight = right(10)] { return PermissionRefusal(openRight); },
                    [this](QString &refusal, bool) {
                        if (refusal.isEmpty())
                            return;
                        ui::information(msg::caption(), refusal);
                        QTimer::singleShot(0, this, &QWidget::close);
                    });
            }
        });
}

QStringList TfrmBillBase::showReads() const
{
    QStringList reads;
    if (!isStored()) {
        reads << ServerDateSQL();
        reads << GetBillNoReadSQL(kind(), numberingCode(false));
    } else {
        reads << storedFiguresRead().value_or(QString());
    }
    return reads;
}

QStringList TfrmBillBase::newDocumentReads() const { return {GetBillNoReadSQL(kind(), numberingCode(false))}; }

std::optional<QString> TfrmBillBase::storedFiguresRead() const
{
    return StoredFiguresSQL(kindInfo(), l_InterID, storedBalanceColumn());
}

std::optional<TfrmBillBase::StoredFigures> TfrmBillBase::readStoredFigures() const
{
    const std::optional<QString> sql = storedFiguresRead();
    DataSet ds;
    if (!sql || !DATASRV_OpenDataSet(*sql, ds) || ds.isEmpty())
        return std::nullopt;   // each figure is then read on its own
    ds.first();
    StoredFigures f;
    f.sms = int(ds.asInt(QStringLiteral("FSMS")));
    f.wx = int(ds.asInt(QStringLiteral("FWX")));
    if (ds.hasField(QStringLiteral("FBALANCE")))
        f.balance = ds.text(QStringLiteral("FBALANCE"));
    return f;
}

void TfrmBillBase::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (width() < m_minWidth || height() < m_minHeight)
        resize(qMax(width(), m_minWidth), qMax(height(), m_minHeight));
}

void TfrmBillBase::closeEvent(QCloseEvent *e)
{
    // It closes once nothing modal is open any more (the box it parents would be freed with it).
    if (formkit::putOffCloseWhileModal(this, e, m_closePending))
        return;
    // What became of a kept write is asked off the window thread; the window closes once it is
    // told (at once when the answer came within a moment).
    if (!m_road.settleAtClose([self = QPointer<TfrmBillBase>(this)] {
            if (self)
                self->close();
        })) {
        e->ignore();
        return;
    }
    qApp->removeEventFilter(this);
    QWidget::closeEvent(e);
}

QString TfrmBillBase::unsettledWhat(const QString &action, bool numberDrawn) const
{
    if (numberDrawn)
        return NewDocumentWriteWhat(kindName(), action);
    const QString no = m_storedBillNo.isEmpty() ? edBillNo->text().trimmed() : m_storedBillNo;
    return QStringLiteral("%1 %2 的%3").arg(kindName(), no, action);
}

void TfrmBillBase::lockForUnsettled(bool kept)
{
    m_unsettledNote->setText(kept ? KeyedWriteRoad::keptNoteText(m_road.keptAction()) : QString());
    m_unsettledNote->setVisible(kept);
    if (!kept) {
        shutActions(false);
        if (m_billNoBeforeKept)
            edBillNo->setText(*std::exchange(m_billNoBeforeKept, std::nullopt));
        edBillNo->setReadOnly(m_billNoReadOnlyBeforeKept);
        if (std::exchange(m_editingBeforeKept, false))
            enterEditState();
        return;
    }
    // What the window shows is what was sent: nothing can be changed until its outcome is known.
    m_editingBeforeKept = b_IfEdit;
    m_billNoReadOnlyBeforeKept = edBillNo->isReadOnly();
    edBillNo->setReadOnly(true);
    if (m_sentDrawsNumber && m_road.keptAction() == QStringLiteral("保存")) {
        // The batch draws the number: the one read ahead may be another computer's by now.
        m_billNoBeforeKept = edBillNo->text();
        edBillNo->setText(QString::fromUtf16(kUnknownNewNumber));
    }
    shutActions(true);
    lockBoxes();
    emit stateChanged();
}

void TfrmBillBase::shutActions(bool shut)
{
    if (!shut) {
        for (const auto &[object, enabled] : std::exchange(m_shutWhileKept, {})) {
            if (auto *a = qobject_cast<QAction *>(object))
                a->setEnabled(enabled);
            else if (auto *w = qobject_cast<QWidget *>(object))
                w->setEnabled(enabled);
        }
        return;
    }
    if (!m_shutWhileKept.isEmpty())
        return;   // shut already
    const QList<QObject *> open{actSave, actEdit, actAudit, actReverse, actClose,
                                spsavebill, speditbill, spaudit, spmore, spclose};
    for (QAction *a : findChildren<QAction *>()) {
        if (open.contains(a))
            continue;
        m_shutWhileKept.append({QPointer<QObject>(a), a->isEnabled()});
        a->setEnabled(false);
    }
    for (QAbstractButton *b : findChildren<QAbstractButton *>()) {
        if (open.contains(b))
            continue;
        m_shutWhileKept.append({QPointer<QObject>(b), b->isEnabled()});
        b->setEnabled(false);
    }
}

bool TfrmBillBase::eventFilter(QObject *o, QEvent *e)
{
    // The user is back after minutes idle: the connections his next press takes open meanwhile.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) && o->isWidgetType()
        && static_cast<QWidget *>(o)->window() == this)
        WarmAheadOfPress();
    if (e->type() == QEvent::KeyPress && o->isWidgetType()) {
        auto *w = static_cast<QWidget *>(o);
        if (w->window() == this && isActiveWindow() && handlePreviewKey(o, e))
            return true;
    }
    return QWidget::eventFilter(o, e);
}

bool TfrmBillBase::handlePreviewKey(QObject *o, QEvent *e)
{
    auto *k = static_cast<QKeyEvent *>(e);
    if (k->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    switch (k->key()) {
    case Qt::Key_F2:
        actNew->trigger();
        return true;
    case Qt::Key_F3:
        actSave->trigger();
        return true;
    case Qt::Key_F7:
        actPreview->trigger();
        return true;
    case Qt::Key_F9:
        if (QWidget *box = barcodeBox(); box && box->isVisible())
            box->setFocus();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier) {
            QWidget *w = static_cast<QWidget *>(o);
            // Only the box that holds the focus moves it: an Enter its box left unused (the barcode
            // box's, after its scan) travels up to the panels, and must not carry the focus away.
            if (w == QApplication::focusWidget() && enterMovesFocus(w)) {
                focusNextChild();
                return true;
            }
        }
        return false;
    default:
        break;
    }
    if (k->text() == QLatin1String("{")) {
        actNew->trigger();
        return true;
    }
    return false;
}

// ---- States ----------------------------------------------------------------------------------------

void TfrmBillBase::GetBillStatus()
{
    if (isStored()) {
        setTitleState(BillState::View);
        m_storedFigures = readStoredFigures();
        m_loadFailed = !LoadBill();
        if (m_loadFailed)
            ui::warning(msg::caption(), msg::kReadFailed);
        edBillNo->setFocus();
        SetBillReadOnly(1);
    } else {
        drawBillNo(false);
        edBillNo->setFocus();
        setTitleState(BillState::New);
        SetBillReadOnly(0);
    }
    ShowSMSCount();
    ShowWXCount();
    m_storedFigures.reset();
}

void TfrmBillBase::lockBoxes()
{
    edcs->setReadOnly(true);
    edmemo->setReadOnly(true);
    eddate->setEnabled(false);
    edyewuyuan->setEnabled(false);
    applyEditState(false);
    b_IfEdit = false;
}

bool TfrmBillBase::SetBillReadOnly(int mode)
{
    if (mode == 1) {
        lockBoxes();
        setTitleState(BillState::View);
        emit stateChanged();
        return true;
    }
    if (isStored()) {
        if (m_loadFailed) {
            msg::showReadFailure();
            return false;
        }
        const std::optional<StoredBillStatus> status = ReadStoredBillStatus(*m_kind, l_InterID);
        if (!status) {
            msg::showReadFailure();
            return false;
        }
        if (!status->stored) {
            ui::information(msg::caption(), DeletedElsewhereText(QStringLiteral("编辑")));
            return false;
        }
        if (status->status == kAudited) {
            ui::information(msg::caption(), editLockText());
            return false;
        }
    }
    enterEditState();
    return true;
}

void TfrmBillBase::enterEditState()
{
    edcs->setEnabled(true);
    edcs->setReadOnly(false);
    edmemo->setReadOnly(false);
    eddate->setEnabled(true);
    edyewuyuan->setEnabled(true);
    applyEditState(true);
    b_IfEdit = true;
    setTitleState(isStored() ? BillState::Edit : BillState::New);
    emit stateChanged();
}

bool TfrmBillBase::drawBillNo(bool definitive, std::optional<QString> *drawnHead)
{
    QString no, error, head;
    BillNoFailure why = BillNoFailure::None;
    if (drawnHead)
        drawnHead->reset();
    if (!GetBillNo(kind(), numberingCode(definitive), no, &error, &why, &head)) {
        if (why == BillNoFailure::Setting) {
            // The settings cannot continue the stored numbers (a numbering style changed while
            // numbers of another style are stored): the user is told why, and a typed number saves.
            if (definitive && !edBillNo->text().trimmed().isEmpty())
                return true;
            if (!definitive)
                edBillNo->clear();
            ui::information(msg::caption(), NumberingRefusedText(error));
            if (definitive)
                edBillNo->setFocus();
            return false;
        }
        if (definitive)
            msg::showReadFailure();
        return false;
    }
    edBillNo->setText(no);
    if (drawnHead)
        *drawnHead = head;
    return true;
}

// ---- Toolbar ---------------------------------------------------------------------------------------

void TfrmBillBase::spnewbillClick()
{
    if (m_busy || WaitingWriteRunning(this))
        return;
    // The right and the new document's reads in one call off the window thread; the window shows
    // the new document only once both came (the last one stays as it was when they failed).
    readThenStep(QStringLiteral("正在读取…"), {right(11)}, newDocumentReads(), [this] { showNewDocument(); });
}

void TfrmBillBase::showNewDocument()
{
    formkit::BusyGuard busy(m_busy);
    if (!busy)
        return;
    if (sendUnsettledAgain(QStringLiteral("新增")))
        return;   // what became of the kept write is shown first
    l_InterID = QStringLiteral("0");
    m_loadFailed = false;
    m_storedBillNo.clear();
    SetBillReadOnly(0);
    edcs->clear();
    SetCustomerId(edcs, QStringLiteral("0"));
    edBillNo->setFocus();
    edzhidan->setText(gUserName);
    edAuditor->clear();
    lBillStatus->setText(QStringLiteral("未审核"));
    setTitleState(BillState::New);
    eddate->setDate(newDocumentDate());
    edmemo->clear();
    edyewuyuan->setCurrentIndex(-1);
    edyewuyuan->setEditText(QString());
    prepareNewDocument(true);
    edBillNo->clear();   // a number that cannot be drawn now leaves the box empty, never the last document's
    drawBillNo(false);
    ShowSMSCount();
    ShowWXCount();
    emit stateChanged();
}

void TfrmBillBase::spsavebillClick()
{
    if (WaitingWriteRunning(this))
        return;   // a write of this window still waits for its answer
    bool saved = false;
    {
        formkit::BusyGuard busy(m_busy);
        if (!busy)
            return;   // a save (or one of its boxes) is already running
        // The right is read in the save's decide step (SaveBill), off the window thread.
        if (sendKeptWriteWhenPermitted(right(11), QStringLiteral("保存")))
            return;
        WritePress press;
        if (!b_IfEdit) {
            ui::information(msg::caption(), notEditingText());
            return;
        }
        formkit::guarded("save", [&] { saved = SaveBill(); }, msg::kWriteFailed);
    }
    finishSave(saved);
}

void TfrmBillBase::finishSave(bool saved)
{
    if (!saved)
        return;
    SetBillReadOnly(1);
    afterSave();
    if (gSysParas.AutoNewBill().on())
        spnewbillClick();
}

TfrmBillBase::SaveSequel::SaveSequel(TfrmBillBase *window) : m_state(std::make_shared<State>())
{
    m_state->window = window;
    m_state->press = WritePress::activeKey();
}

void TfrmBillBase::SaveSequel::operator()(const std::function<bool()> &rest) const
{
    if (!m_state->window)
        return;
    std::optional<WritePress> continued;
    if (!m_state->press.isEmpty())
        continued.emplace(m_state->press);
    const bool saved = rest();
    if (m_state->returned)
        m_state->window->finishSave(saved);   // the press returned already
    else
        m_state->saved = saved;
}

bool TfrmBillBase::SaveSequel::returned() const
{
    m_state->returned = true;
    return m_state->saved;
}

bool TfrmBillBase::sendWrite(const QString &waitText, const QString &batch,
                             std::function<void(bool, const QString &, bool)> then, const QString &action,
                             const QStringList &reads, bool numberDrawn)
{
    m_sentDrawsNumber = numberDrawn;
    return m_road.send(waitText, batch, std::move(then), action, unsettledWhat(action, numberDrawn), reads);
}

void TfrmBillBase::keepUnsettled(const QString &key, const QString &batch, const QString &action,
                                 const QString &waitText, std::function<void(bool, const QString &, bool)> then,
                                 const QStringList &reads)
{
    m_road.keep(key, batch, action, waitText, unsettledWhat(action), std::move(then), reads);
}

bool TfrmBillBase::sendUnsettledAgain(const QString &pressAction) { return m_road.sendAgain(pressAction); }

void TfrmBillBase::speditbillClick()
{
    if (WaitingWriteRunning(this))
        return;
    // The right and the stored status (an audited document stays locked) in one call off the
    // window thread.
    QStringList reads;
    if (isStored() && !m_loadFailed)
        reads << StoredBillStatusSQL(*m_kind, l_InterID).value_or(QString());
    readThenStep(QStringLiteral("正在读取…"), {right(11)}, reads, [this] {
        if (sendUnsettledAgain(QStringLiteral("编辑")))
            return;
        if (SetBillReadOnly(0))
            edBillNo->setFocus();
    });
}

void TfrmBillBase::readThenStep(const QString &waitText, const QList<int> &rights, QStringList reads,
                                std::function<void()> step)
{
    reads.removeIf([](const QString &sql) { return sql.trimmed().isEmpty(); });
    struct Read {
        QString refusal;
        std::optional<QList<DataSet>> rows;
    };
    RunWaitingCall<Read>(
        this, waitText,
        [rights, reads] {
            Read r;
            for (int right : rights)
                if (r.refusal = PermissionRefusal(right); !r.refusal.isEmpty())
                    return r;
            if (QList<DataSet> rows; reads.isEmpty() || (DATASRV_OpenDataSets(reads, rows) && rows.size() == reads.size()))
                r.rows = std::move(rows);
            return r;
        },
        [this, reads, step = std::move(step)](Read &r, bool) {
            if (SilentServerScope::active() || (r.refusal.isEmpty() && !r.rows)) {
                msg::showReadFailure();   // names the silent server when it was one
                return;
            }
            if (!r.refusal.isEmpty()) {
                ui::information(msg::caption(), r.refusal);
                return;
            }
            std::optional<ReadAheadScope> ahead;
            if (!reads.isEmpty())
                ahead.emplace(reads, std::move(*r.rows));
            step();
        });
}

QStringList TfrmBillBase::storedReads() const { return {storedFiguresRead().value_or(QString())}; }

void TfrmBillBase::spcloseClick() { close(); }

void TfrmBillBase::spmoreClick() { pmmore->popup(QCursor::pos()); }


// ---- Status bar and SMS ----------------------------------------------------------------------------

void TfrmBillBase::ShowSMSCount()
{
    QLabel *p = sbPanel(0);
    p->clear();
    if (!isStored() || m_storedBillNo.isEmpty())
        return;
    const int n = m_storedFigures ? m_storedFigures->sms : SMS_GetBillSendCount(m_storedBillNo);
    if (n > 0)
        p->setText(QStringLiteral("本单短信通知：%1 次").arg(n));
}

void TfrmBillBase::ShowWXCount()
{
    QLabel *p = sbPanel(1);
    p->clear();
    if (!isStored() || m_storedBillNo.isEmpty())
        return;
    const int n = m_storedFigures ? m_storedFigures->wx : WX_GetBillPostCount(m_storedBillNo);
    if (n > 0)
        p->setText(QStringLiteral("本单微信通知：%1 次").arg(n));
}

void TfrmBillBase::sbSMSSETTINGClick()
{
    // A clerk's right is read on the waiting road; the window opens once it is held.
    WhenPermittedWaiting(this, 180017, [this] { openSmsSettings(); });
}

void TfrmBillBase::openSmsSettings()
{
    if (sendUnsettledAgain(QStringLiteral("短信")))
        return;
    if (gSysParas.SMS_ACCOUNT().isEmpty()) {
        ui::error(msg::caption(), sms::kNoAccount);
        return;
    }
    if (!isStored()) {
        ui::information(msg::caption(), QStringLiteral("单据保存后才能进行操作，请先保存单据!"));
        return;
    }
    auto *w = new TfrmSMS_DIY_TEMPLATE(this);
    w->l_INTERID = l_InterID;
    w->l_BILLNO = m_storedBillNo;
    w->l_SMSNUMBER = smsNumbers().trimmed();
    w->l_CSID = merchantId();
    ui::execModal(w);
    delete w;
}

} // namespace tavrin
