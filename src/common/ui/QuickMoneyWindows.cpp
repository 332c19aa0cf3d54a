// Quick receipt / quick payment windows (see QuickMoneyWindows.h).
#include "common/ui/QuickMoneyWindows.h"
#include "server/WritePress.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WaitingWrite.h"
#include "common/ui/DecidedPress.h"
#include "server/Session.h"
#include "server/WriteThreads.h"

#include "common/BillKinds.h"
#include "common/BillNo.h"
#include "common/Messages.h"
#include "common/UnsettledWrites.h"
#include "common/bill/QuickMoneySql.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "common/ui/FormKit.h"
#include "common/ui/bill/CustomerBox.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QApplication>
#include <QDebug>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tavrin {

namespace {

const quickmoneysql::QuickMoneyKind &quickKindOrReceipt(int sourceKind)
{
    const quickmoneysql::QuickMoneyKind *k = quickmoneysql::FindQuickMoneyKind(sourceKind);
    return k ? *k : *quickmoneysql::FindQuickMoneyKind(104);
}

// The first column of a statement's rows, trimmed and without empty texts; false when the read failed.
bool readNames(const QString &sql, QStringList &names)
{
    names.clear();
    DataSet rows;
    if (!DATASRV_OpenDataSet(sql, rows))
        return false;
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString v = rows.value(0).toString().trimmed();
        if (!v.isEmpty() && !names.contains(v))
            names << v;
    }
    return true;
}

} // namespace

// ---- History -----------------------------------------------------------------------------------

TfrmQuickMoneyHistory::TfrmQuickMoneyHistory(int sourceKind, QWidget *parent)
    : TfrmListBase(parent), m_kind(&quickKindOrReceipt(sourceKind))
{
    const quickmoneysql::QuickMoneyKind &k = *m_kind;
    setObjectName(k.sourceKind == billkind::Receipt ? QStringLiteral("frmSaleQuickShoukuan") : QStringLiteral("frmProcureQuickFukuan"));
    setWindowTitle(k.noteName + k.quickWord());
    setFeatures(0);
    sbsearch->hide();   // the history has no search: it shows the note's rows
    setToolbarSwitch(ToolbarSwitch::Checked, k.printRight);
    addView(k.templateId, QString());

    lcaption = formkit::label(this, "lcaption", QStringLiteral("%1%2 - 本单%3历史").arg(k.noteName, k.quickWord(), k.word));
    QFont f = lcaption->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    lcaption->setFont(f);
    btnsaveclauses = formkit::pushButton(this, "btnsaveclauses", QStringLiteral("新增一笔") + k.word);
    btnsaveclauses->setToolTip(QStringLiteral("保存") + k.quickWord() + QStringLiteral("单"));
    btnsaveclauses->setAutoDefault(false);
    spclose = formkit::pushButton(this, "spclose", QStringLiteral("关闭"));
    spclose->setToolTip(QStringLiteral("关闭窗口"));
    spclose->setAutoDefault(false);
    pCSQK = formkit::label(this, "pCSQK", QString());
    pCSQK->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    SB = new QStatusBar(this);
    SB->setObjectName(QStringLiteral("SB"));
    SB->setSizeGripEnabled(false);
    SB->showMessage(QStringLiteral("提示：1、%1记录提交后，如需修改或删除，请到%2管理中进行； 2、如%3未审核会造成欠款统计不正确，请及时审核%3。")
                        .arg(k.quickWord(), k.word, k.noteName));

    auto *top = new QHBoxLayout;
    top->addWidget(lcaption, 1);
    top->addWidget(btnsaveclauses);
    top->addWidget(spclose);
    if (auto *tools = qobject_cast<QHBoxLayout *>(PTOOLS->layout()))
        tools->addWidget(pCSQK);
    if (auto *main = qobject_cast<QVBoxLayout *>(layout())) {
        main->insertLayout(0, top);
        main->addWidget(SB);
    }

    connect(btnsaveclauses, &QPushButton::clicked, this, [this] { btnsaveclausesClick(); });
    connect(spclose, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 560);
}

void TfrmQuickMoneyHistory::FormShow()
{
    TfrmListBase::FormShow();
    // The header names the merchant in full ("客户名称" / "供应商名称"); the refusals keep merchantWord.
    setTitleText(QStringLiteral("  单号：%1  %2名称：%3").arg(l_BillNo, m_kind->merchantShort, l_CSName));
    // The figures and the rows came with the opening's reads.
    ShowBalances();
    ShowHistory();
}

int TfrmQuickMoneyHistory::OpenRight() const { return m_kind->openRight; }

QStringList TfrmQuickMoneyHistory::historyReads() const
{
    return quickmoneysql::QuickMoneyArrearsReads(*m_kind, l_BillNo, 11)
        + quickmoneysql::QuickMoneyArrearsReads(*m_kind, l_CSID.trimmed(), 5)
        + QStringList{quickmoneysql::QuickMoneyHistorySQL(*m_kind, l_BillNo)};
}

void TfrmQuickMoneyHistory::ShowBalancesAndHistory()
{
    // The figures' statements and the history's rows in one call on the waiting road.
    const QStringList reads = historyReads();
    ReadWaitingSets(this, QStringLiteral("正在读取…"), reads, [this, reads](QList<DataSet> *rows) {
        if (!rows) {
            // Nothing half-shown: the figures and rows from before go with the failed read.
            pCSQK->clear();
            GRDV()->Stop();
            GR()->Clear();
            msg::showReadFailure();
            return;
        }
        const ReadAheadScope ahead(reads, std::move(*rows));
        ShowBalances();
        ShowHistory();
    });
}

void TfrmQuickMoneyHistory::ShowBalances()
{
    QString open, balance;
    if (!quickmoneysql::QuickMoneyArrears(*m_kind, l_BillNo, 11, open) || !quickmoneysql::QuickMoneyArrears(*m_kind, l_CSID.trimmed(), 5, balance)) {
        pCSQK->clear();
        msg::showReadFailure();
        return;
    }
    pCSQK->setText(QStringLiteral("本单未%1：%2；此%3共欠款%4").arg(m_kind->word, open, m_kind->merchantShort, balance));
}

void TfrmQuickMoneyHistory::ShowHistory() { ShowList(quickmoneysql::QuickMoneyHistorySQL(*m_kind, l_BillNo)); }

void TfrmQuickMoneyHistory::SetReportParameters(int view)
{
    // The report title names the note (set before the viewer starts).
    GR(view)->SetTitle(QStringLiteral("ZELMOR - %1(%2)").arg(m_kind->quickWord(), l_BillNo));
}

std::unique_ptr<TfrmQuickMoneyEntry> TfrmQuickMoneyHistory::createEntry()
{
    return std::make_unique<TfrmQuickMoneyEntry>(m_kind->sourceKind, this);
}

void TfrmQuickMoneyHistory::btnsaveclausesClick()
{
    const std::unique_ptr<TfrmQuickMoneyEntry> entry = createEntry();
    entry->l_NOTEBILLID = l_NoteInterID;
    entry->l_InterID = QStringLiteral("0");
    entry->l_CSID = l_CSID;
    entry->l_CSName = l_CSName;
    entry->l_NOTEBillNo = l_BillNo;
    entry->l_NOTEYWY = l_YWY;
    ui::execModal(entry.get());
    // An entry that could not read its opening saved nothing, and its server was found silent.
    if (!entry->openingFailed())
        ShowBalancesAndHistory();
}

// ---- Entry -------------------------------------------------------------------------------------

namespace {
enum EntryField { FieldNone, FieldMerchant, FieldNumber, FieldAccount, FieldAmount };
}

TfrmQuickMoneyEntry::TfrmQuickMoneyEntry(int sourceKind, QWidget *parent)
    : QDialog(parent), m_kind(&quickKindOrReceipt(sourceKind)), m_road(this, [this](bool kept) { lockForUnsettled(kept); })
{
    const quickmoneysql::QuickMoneyKind &k = *m_kind;
    setObjectName(k.sourceKind == billkind::Receipt ? QStringLiteral("frmSaleQuickShoukuanEDIT")
                                      : QStringLiteral("frmProcureQuickFukuanEDIT"));
    setWindowTitle(k.quickWord() + QStringLiteral("单"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    pResult = formkit::label(this, "pResult", QString());
    QFont f = pResult->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    pResult->setFont(f);
    spsavebill = formkit::pushButton(this, "spsavebill", QStringLiteral("保存并审核"));
    spsavebill->setToolTip(QStringLiteral("保存%1单，并自动审核").arg(k.word));
    spsavebill->setAutoDefault(false);
    spclose = formkit::pushButton(this, "spclose", QStringLiteral("关闭"));
    spclose->setAutoDefault(false);

    edcs = formkit::lineEdit(this, "edcs");
    edcs->setReadOnly(true);
    edBillNo = formkit::lineEdit(this, "edBillNo");
    edBillNo->setReadOnly(true);
    eddate = new QDateEdit(this);
    eddate->setObjectName(QStringLiteral("eddate"));
    eddate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    eddate->setCalendarPopup(true);
    edaccount = formkit::comboBox(this, "edaccount", {}, true);
    edamount = formkit::lineEdit(this, "edamount");
    edstyle = formkit::comboBox(this, "edstyle", {}, true);
    edmemo = formkit::lineEdit(this, "edmemo");
    edmemo->setText(k.quickWord());
    edyewuyuan = formkit::label(this, "edyewuyuan", QString());
    ednoteno = formkit::label(this, k.sourceKind == billkind::Receipt ? "edoutstockno" : "edinstockno", QString());

    auto *head = new QHBoxLayout;
    head->addWidget(pResult, 1);
    head->addWidget(spsavebill);
    head->addWidget(spclose);
    auto *form = new QFormLayout;
    form->addRow(k.merchantWord + QLatin1Char(':'), edcs);
    form->addRow(QStringLiteral("系统单号:"), edBillNo);
    form->addRow(k.word + QStringLiteral("日期:"), eddate);
    form->addRow(QStringLiteral("结算账户:"), edaccount);
    form->addRow(k.word + QStringLiteral("金额:"), edamount);
    form->addRow(k.word + QStringLiteral("方式:"), edstyle);
    form->addRow(QStringLiteral("备         注:"), edmemo);
    form->addRow(QStringLiteral("业  务  员:"), edyewuyuan);
    form->addRow(k.noteName + QStringLiteral("号:"), ednoteno);
    lUnsettled = formkit::label(this, "lUnsettled", QString());
    lUnsettled->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    lUnsettled->setWordWrap(true);
    lUnsettled->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    layout->addWidget(lUnsettled);
    layout->addLayout(form);

    connect(spsavebill, &QPushButton::clicked, this, [this] { spsavebillClick(); });
    connect(spclose, &QPushButton::clicked, this, &QDialog::reject);
    formkit::installFormKeys(this);
    edcs->installEventFilter(this);   // after the form keys: Enter here goes to the amount
    setMinimumWidth(630);
    resize(630, 380);
}

void TfrmQuickMoneyEntry::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    qApp->installEventFilter(this);   // a key or click anywhere in the entry (see eventFilter)
    // The write thread's connection opens meanwhile, so that the press pays no handshake.
    WarmWriteThread();
    formkit::guarded("TfrmQuickMoneyEntry::showEvent", [&] { FormShow(); });
}

void TfrmQuickMoneyEntry::FormShow()
{
    eddate->setDate(gServerDate.isValid() ? gServerDate.date() : QDate::currentDate());
    edcs->setText(l_CSName);
    SetCustomerId(edcs, l_CSID);
    edyewuyuan->setText(l_NOTEYWY);
    ednoteno->setText(l_NOTEBillNo);
    pResult->setText(QStringLiteral(" %1单 - 新增").arg(m_kind->quickWord()));
    edamount->setFocus();
    // The open amount, both lists and the number in one call on the waiting road; nothing is
    // saved before they came. What the user types meanwhile lands once they show.
    spsavebill->setEnabled(false);
    const QStringList reads = quickmoneysql::QuickMoneyArrearsReads(*m_kind, l_NOTEBillNo, 11)
        + QStringList{quickmoneysql::QuickMoneyAccountsSQL(), quickmoneysql::QuickMoneyPayStylesSQL(*m_kind),
                      GetBillNoReadSQL(m_kind->sourceKind, QString())}
        .filter(QRegularExpression(QStringLiteral("\\S")));
    const KeepKeysWhileWaiting keys;
    ReadWaitingSets(this, QStringLiteral("正在读取…"), reads, [this, reads](QList<DataSet> *rows) {
        if (!rows) {
            // The entry says why and saves nothing: its opening is read again when it opens anew.
            m_openingFailed = true;
            lUnsettled->setText(QStringLiteral("本窗口的内容未能读取：%1\n请关闭后重新打开。")
                                    .arg(FailureOr(msg::kReadFailed).section(QLatin1Char('\r'), 0, 0).trimmed()));
            lUnsettled->show();
            msg::showReadFailure();
            return;
        }
        const ReadAheadScope ahead(reads, std::move(*rows));
        showOpening();
        spsavebill->setEnabled(true);
    });
}

void TfrmQuickMoneyEntry::showOpening()
{
    QString open;
    edamount->setText(quickmoneysql::QuickMoneyArrears(*m_kind, l_NOTEBillNo, 11, open) ? open : QString());
    edamount->selectAll();   // an amount typed while the entry opened takes its place
    bool readFailed = false;
    QStringList names;
    edaccount->clear();
    if (readNames(quickmoneysql::QuickMoneyAccountsSQL(), names))
        edaccount->addItems(names);
    else
        readFailed = true;
    edaccount->setCurrentIndex(names.isEmpty() ? -1 : 0);
    edstyle->clear();
    if (readNames(quickmoneysql::QuickMoneyPayStylesSQL(*m_kind), names))
        edstyle->addItems(names);
    else
        readFailed = true;
    edstyle->setCurrentIndex(-1);
    edstyle->setEditText(QString());
    if (readFailed)
        msg::showReadFailure();
    QString number;
    if (GetBillNo(m_kind->sourceKind, QString(), number))
        edBillNo->setText(number);
}

void TfrmQuickMoneyEntry::focusField(int field)
{
    switch (field) {
    case FieldMerchant: edcs->setFocus(); break;
    case FieldNumber: edBillNo->setFocus(); break;
    case FieldAccount: edaccount->setFocus(); break;
    case FieldAmount: edamount->setFocus(); break;
    default: break;
    }
}

namespace {

// What the entry's press decides off the window thread: the right, the one read before the batch
// and the batch composed from it for the session it runs under.
struct QuickMoneyPlan {
    QString refusal;                    // a box instead of the batch (the right, or a failed read)
    std::optional<QString> question;    // the over-payment question (empty text: none)
    QString number;                     // the number read ahead (the batch draws the one it stores)
    quickmoneysql::QuickMoneyBatch batch;
};

} // namespace

bool TfrmQuickMoneyEntry::SaveBill()
{
    // A batch of unknown outcome goes again as it was (its answer ends the press when it comes).
    if (m_road.sendAgain(QStringLiteral("保存")))
        return false;
    const quickmoneysql::QuickMoneyKind &k = *m_kind;
    const quickmoneysql::QuickMoneyCheck check =
        quickmoneysql::CheckQuickMoneyEntry(k, CustomerIdOf(edcs), edBillNo->text(), edaccount->currentText(), edamount->text());
    if (!check.ok()) {
        ui::information(msg::caption(), check.message);
        focusField(int(check.focus));
        return false;
    }
    // What the batch needs of the entry, taken here; the press's right, its read (the note's status
    // and open amount, the new id and both numbers, one call) and the batch are decided off the
    // window thread under the press's session, again from the top after a login in place. A failed
    // read refuses the save: the over-payment question is never skipped.
    quickmoneysql::QuickMoneyInput in;
    in.sourceKind = k.sourceKind;
    in.date = FormatShortDate(eddate->date());
    in.noteNo = l_NOTEBillNo;
    in.noteId = l_NOTEBILLID;
    in.csId = CustomerIdOf(edcs);
    in.amount = check.amount;
    in.salesman = edyewuyuan->text();
    in.account = edaccount->currentText();
    in.payStyle = edstyle->currentText();
    in.memo = edmemo->text();
    in.logModule = k.sourceKind == billkind::Receipt ? gBillParas.BillName_sk : gBillParas.BillName_fk;
    auto plan = std::make_shared<QuickMoneyPlan>();
    auto savedNow = std::make_shared<bool>(false);
    const quickmoneysql::QuickMoneyKind *kind = m_kind;
    DecidePress(
        this, "TfrmQuickMoneyEntry::SaveBill", k.addRight, QStringLiteral("正在保存…"),
        [plan, kind, in](bool) {
            *plan = QuickMoneyPlan{};
            plan->refusal = PermissionRefusal(kind->addRight);
            if (!plan->refusal.isEmpty())
                return;
            plan->refusal = msg::kReadFailed;   // until it is decided
            const std::optional<quickmoneysql::QuickMoneySaveRead> read =
                quickmoneysql::ReadQuickMoneySave(*kind, in.noteId, in.noteNo);
            if (!read)
                return;
            // The over-payment question, only for an audited note.
            plan->question = QString();
            if (read->noteStatus == QStringLiteral("已审核")) {
                plan->question = read->openAmount
                    ? quickmoneysql::QuickMoneyOverpayQuestion(*kind, in.amount, *read->openAmount)
                    : std::nullopt;
                if (!plan->question)
                    return;
            }
            quickmoneysql::QuickMoneyInput batchIn = in;
            batchIn.billNo = read->billNo;
            batchIn.billNoHead = read->billNoHead;
            batchIn.journalNo = read->journalNo;
            batchIn.journalNoHead = read->journalNoHead;
            batchIn.userName = CurrentSession().userName;   // maker and auditor: the press's session's user
            plan->batch = quickmoneysql::BuildQuickMoneySQL(batchIn);
            plan->number = read->billNo;
            plan->refusal.clear();
        },
        [this, plan, savedNow](bool decidedLate) {
            if (!plan->refusal.isEmpty()) {
                ui::information(msg::caption(), msg::saveRefusalText(plan->refusal));
                return;
            }
            if (plan->question && !plan->question->isEmpty()) {
                ui::Message m;
                m.caption = msg::caption();
                m.text = *plan->question;
                m.icon = ui::Icon::None;
                m.buttons = ui::Yes | ui::No;
                m.defaultButton = ui::Yes;
                if (ui::seam().message(m) != ui::Yes)
                    return;
            }
            edBillNo->setText(plan->number);
            if (!plan->batch.ok()) {
                msg::showWriteFailure();
                return;
            }
            *savedNow = sendBatch(plan->batch.text(), decidedLate);
        });
    return *savedNow;
}

bool TfrmQuickMoneyEntry::sendBatch(const QString &text, bool decidedLate)
{
    // The receipt, saved and audited with the note's paid mark in one batch, goes off the window
    // thread: a slow line leaves the entry painting (WaitingWrite.h).
    auto writtenNow = std::make_shared<bool>(false);
    m_road.send(
        QStringLiteral("正在保存…"), text,
        [this, writtenNow, decidedLate](bool written, const QString &hint, bool late) {
            // The batch drew the id and number (another computer may have stored the one read
            // ahead meanwhile); its answer names those stored.
            if (!written) {
                msg::showWriteFailure(hint);
            } else if (const std::optional<DrawnDocument> drawn = DrawnDocumentFrom(hint)) {
                l_InterID = drawn->id;
                edBillNo->setText(drawn->billNo);
            } else {
                qWarning().noquote() << "a new receipt was stored without naming its id:" << hint;
            }
            if (late || decidedLate)
                saveDone(written);   // the press returned already
            else
                *writtenNow = written;
        },
        // The batch draws the number: the one read ahead names no write of unknown outcome.
        QStringLiteral("保存"), NewDocumentWriteWhat(m_kind->quickWord(), QStringLiteral("保存")));
    return *writtenNow;
}

void TfrmQuickMoneyEntry::lockForUnsettled(bool kept)
{
    // What the entry shows is what was sent: nothing can be changed until its outcome is known.
    lUnsettled->setText(kept ? KeyedWriteRoad::keptNoteText(QStringLiteral("保存")) : QString());
    lUnsettled->setVisible(kept);
    // The number read ahead may be another computer's by now: none is shown until the answer names one.
    if (kept) {
        m_billNoBeforeKept = edBillNo->text();
        edBillNo->setText(QString::fromUtf16(kUnknownNewNumber));
    } else if (m_billNoBeforeKept) {
        edBillNo->setText(*std::exchange(m_billNoBeforeKept, std::nullopt));
    }
    eddate->setEnabled(!kept);
    edaccount->setEnabled(!kept);
    edstyle->setEnabled(!kept);
    edamount->setReadOnly(kept);
    edmemo->setReadOnly(kept);
}

void TfrmQuickMoneyEntry::done(int r)
{
    // A kept write is asked after off the window thread first; the entry ends once the user is
    // told (kept open when its write could not be kept in the data folder either).
    if (r != QDialog::Accepted && !m_road.settleAtClose([self = QPointer<TfrmQuickMoneyEntry>(this), r] {
            if (self)
                self->done(r);
        }))
        return;
    QDialog::done(r);
}

void TfrmQuickMoneyEntry::saveDone(bool saved)
{
    if (!saved)
        return;
    ui::information(msg::caption(), m_kind->quickWord() + QStringLiteral("成功。"));
    accept();
}

void TfrmQuickMoneyEntry::spsavebillClick()
{
    if (WaitingWriteRunning(this))
        return;
    WritePress press;   // 保存并审核: the receipt, its audit and the paid mark, one press
    formkit::BusyGuard busy(m_busy);
    if (!busy)
        return;
    formkit::guarded("TfrmQuickMoneyEntry::spsavebillClick", [&] {
        if (SaveBill())
            saveDone(true);
    }, msg::kWriteFailed);
}

bool TfrmQuickMoneyEntry::eventFilter(QObject *o, QEvent *e)
{
    // The user is back after minutes idle: the connections his press takes open meanwhile.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) && o->isWidgetType()
        && static_cast<QWidget *>(o)->window() == this)
        WarmAheadOfPress();
    if (o == edcs && e->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            edamount->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace tavrin
