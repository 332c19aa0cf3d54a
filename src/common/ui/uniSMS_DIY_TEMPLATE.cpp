/*
 * Sends one document's SMS text, built from a template chosen in a grid. Clicking a row fills the
 * text box with that template's text filled in with the document's values (l_INTERID, l_CSID). On
 * the first show, FormShow reads the templates and, when a default exists, its filled text in one
 * waiting call. The context menu either marks the selected template as the default or opens
 * TfrmSMS_DIY_CONTENT on it, and both end by rereading the grid through LoadTemplates. The send
 * button checks right 180017 and then the account, number and text. It runs sms::SendAndRecord in
 * a QtConcurrent task watched by m_watcher, and sendDone reports the outcome.
 */
#include "common/ui/uniSMS_DIY_TEMPLATE.h"

#include "common/DocumentSmsSql.h"
#include "common/Messages.h"
#include "common/SessionWork.h"
#include "common/SqlText.h"
#include "common/ui/SmsCommon.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/uniMarkerFill.h"
#include "common/uniPermission.h"
#include "common/ui/uniSMS_DIY_CONTENT.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace tavrin {

namespace {

// Shown instead of sending when gSysParas has no SMS account.
const char *kNoAccount = "您还没有设置短信用户名或者密码！\r\n短信是付费增值服务，如需开通请联系您的软件服务商。";
// Passed to SendAndRecord as the memo for every send from this window.
const char *kDocMemo = "模板发送-单据";

// A whole number that may go into SQL bare.
bool isWhole(const QString &t) { return SqlId(t).has_value(); }

} // namespace

TfrmSMS_DIY_TEMPLATE::TfrmSMS_DIY_TEMPLATE(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSMS_DIY_TEMPLATE"));
    setWindowTitle(QStringLiteral("短信发送管理"));
    resize(760, 520);

    advgrid = new QTableWidget(this);
    advgrid->setObjectName(QStringLiteral("advgrid"));
    // The columns are the row number, FItemID, name, bill type, source table, content and memo.
    // FormShow hides columns 1, 3 and 4, but FItemID stays readable there for currentItemId and
    // advgridClick.
    advgrid->setColumnCount(7);
    advgrid->setHorizontalHeaderLabels({QString(), QStringLiteral("FItemID"), QStringLiteral("模板名称"),
                                        QStringLiteral("单据类型"), QStringLiteral("取数来源"),
                                        QStringLiteral("模板内容(右击编辑)"), QStringLiteral("备注说明")});
    advgrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    advgrid->horizontalHeader()->setStretchLastSection(true);
    advgrid->verticalHeader()->setVisible(false);
    advgrid->setColumnWidth(0, 40);
    advgrid->setColumnWidth(2, 120);
    advgrid->setColumnWidth(5, 380);
    // The grid is read-only, so template text is changed only through the menu's editor.
    advgrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    advgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    advgrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // A right-click emits customContextMenuRequested. pMENU then pops up at that point, mapped
    // from viewport coordinates to the screen.
    advgrid->setContextMenuPolicy(Qt::CustomContextMenu);

    pMENU = new QMenu(this);
    pMENU->setObjectName(QStringLiteral("pMENU"));
    NSETDEFAULT = pMENU->addAction(QStringLiteral("设置选中模板为默认"));
    NSETDEFAULT->setObjectName(QStringLiteral("NSETDEFAULT"));
    pMENU->addSeparator();
    NMODIFYCONTENT = pMENU->addAction(QStringLiteral("编辑选中模板内容"));
    NMODIFYCONTENT->setObjectName(QStringLiteral("NMODIFYCONTENT"));

    auto *numbers = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("短信号码:"), this);
    edSMSNUMBER = new QLineEdit(this);
    edSMSNUMBER->setObjectName(QStringLiteral("edSMSNUMBER"));
    edSMSNUMBER->setToolTip(QStringLiteral("号码之间以半角逗号分隔"));
    numbers->addWidget(label);
    numbers->addWidget(edSMSNUMBER, 1);

    mRETURN = new QPlainTextEdit(this);
    mRETURN->setObjectName(QStringLiteral("mRETURN"));
    mRETURN->installEventFilter(this);

    auto *buttons = new QHBoxLayout;
    sbPOS = new QPushButton(QStringLiteral("发送短信"), this);
    sbPOS->setObjectName(QStringLiteral("sbPOS"));
    sbPOS->setToolTip(QStringLiteral("发送短信"));
    sbPOS->setAutoDefault(false);
    sbexit = new QPushButton(QStringLiteral("退出"), this);
    sbexit->setObjectName(QStringLiteral("sbexit"));
    sbexit->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(sbPOS);
    buttons->addWidget(sbexit);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(advgrid, 3);
    lay->addLayout(numbers);
    lay->addWidget(mRETURN, 2);
    lay->addLayout(buttons);

    connect(advgrid, &QTableWidget::cellClicked, this, [this](int row, int) { advgridClick(row); });
    connect(advgrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { pMENU->popup(advgrid->viewport()->mapToGlobal(p)); });
    connect(NSETDEFAULT, &QAction::triggered, this, &TfrmSMS_DIY_TEMPLATE::NSETDEFAULTClick);
    connect(NMODIFYCONTENT, &QAction::triggered, this, &TfrmSMS_DIY_TEMPLATE::NMODIFYCONTENTClick);
    connect(sbPOS, &QPushButton::clicked, this, &TfrmSMS_DIY_TEMPLATE::sbPOSClick);
    connect(sbexit, &QPushButton::clicked, this, &TfrmSMS_DIY_TEMPLATE::reject);
    // sendDone runs on the window thread once the send task finishes.
    connect(&m_watcher, &QFutureWatcher<sms::WindowSend>::finished, this, &TfrmSMS_DIY_TEMPLATE::sendDone);
}

void TfrmSMS_DIY_TEMPLATE::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        // The flag limits this to the first show, so the templates and the default text are not
        // reread on later shows.
        FormShow();
    }
}

bool TfrmSMS_DIY_TEMPLATE::eventFilter(QObject *o, QEvent *e)
{
    if (o == mRETURN && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;   // the text box takes no line break from the Enter key
    }
    return QDialog::eventFilter(o, e);
}

void TfrmSMS_DIY_TEMPLATE::reject()
{
    QDialog::reject();
}

void TfrmSMS_DIY_TEMPLATE::LoadTemplates()
{
    // showTemplates gets a null pointer when the read fails.
    ReadWaiting(this, QStringLiteral("正在读取…"), docsmssql::TemplatesSQL(), [this](DataSet *rows) { showTemplates(rows); });
}

void TfrmSMS_DIY_TEMPLATE::showTemplates(DataSet *found)
{
    advgrid->clearContents();
    // Headers stay. A single blank row remains when the read fails or returns no records.
    advgrid->setRowCount(1);
    if (!found) {
        ui::warning(msg::caption(), FailureOr(msg::kReadFailed));
        return;
    }
    // The fill runs under guarded, and when it reports failure the user gets the read-failed
    // message.
    if (!guarded("TfrmSMS_DIY_TEMPLATE::showTemplates", [&] {
        DataSet &rows = *found;
        if (rows.recordCount() > 0)
            advgrid->setRowCount(rows.recordCount());
        int selected = -1;
        for (int i = 0; i < rows.recordCount(); ++i) {
            // The first cell is a 1-based row number, so record 0 shows "1".
            const QStringList cells{QString::number(i + 1),
                                    rows.textAt(i, QStringLiteral("FItemID")),
                                    rows.textAt(i, QStringLiteral("FName")),
                                    rows.textAt(i, QStringLiteral("FBillType")),
                                    rows.textAt(i, QStringLiteral("FTableName")),
                                    rows.textAt(i, QStringLiteral("FCONTENT")),
                                    rows.textAt(i, QStringLiteral("FMemo"))};
            // FDefault equal to "1" after trimming marks a default. Each cell of that row turns
            // orange, and the first such row is selected.
            const bool isDefault = rows.textAt(i, QStringLiteral("FDefault")).trimmed() == QLatin1String("1");
            for (int c = 0; c < cells.size(); ++c) {
                auto *it = new QTableWidgetItem(cells[c]);
                if (c == 0)
                    it->setTextAlignment(Qt::AlignCenter);
                if (isDefault)
                    it->setBackground(QColor(255, 128, 0));
                advgrid->setItem(i, c, it);
            }
            if (isDefault && selected < 0)
                selected = i;
        }
        if (selected >= 0)
            advgrid->selectRow(selected);
    }))
        ui::warning(msg::caption(), msg::kReadFailed);
}

void TfrmSMS_DIY_TEMPLATE::fillFromTemplate(const QString &templateId)
{
    // The template filled with the document's values, read off the window thread.
    const QString id = l_INTERID.trimmed();
    // Copies are captured so the worker thread reads no member of the window.
    const QString csid = l_CSID;
    RunWaitingCall<QString>(this, QStringLiteral("正在读取…"),
                            [templateId, id, csid] { return documentContent(templateId, id, csid); },
                            [this](QString &content, bool) { showContent(content); });
}

QString TfrmSMS_DIY_TEMPLATE::documentContent(const QString &templateId, const QString &interId, const QString &csid)
{
    QString content;
    // interId goes into the filter bare, so it must be whole. For example, "57" becomes "
    // FInterID=57". Otherwise the content comes back empty.
    if (isWhole(interId))
        SMS_BuildDiyContent(templateId, interId, csid, QStringLiteral(" FInterID=") + interId, content);
    return content;
}

void TfrmSMS_DIY_TEMPLATE::showContent(const QString &content)
{
    // The number box is reset to l_SMSNUMBER each time a text is shown, which replaces any numbers
    // typed before.
    edSMSNUMBER->setText(l_SMSNUMBER);
    mRETURN->setPlainText(content);
}

void TfrmSMS_DIY_TEMPLATE::FormShow()
{
    advgrid->setColumnHidden(1, true);
    advgrid->setColumnHidden(3, true);
    advgrid->setColumnHidden(4, true);
    mRETURN->setFocus();
    // The templates, the default one and its text filled for the document, in one wait off the
    // window thread; a read that failed ends it (the further reads would wait as long again).
    struct Opening {
        std::optional<DataSet> templates;
        bool filled = false;   // a default template exists: its text (maybe empty) replaces the boxes
        QString content;
    };
    const QString id = l_INTERID.trimmed();
    RunWaitingCall<Opening>(
        this, QStringLiteral("正在读取…"),
        [sql = docsmssql::TemplatesSQL(), id, csid = l_CSID] {
            Opening o;
            DataSet rows;
            // An empty statement or failed read leaves templates unset, so showTemplates warns and
            // no default is looked up.
            if (sql.isEmpty() || !DATASRV_OpenDataSet(sql, rows))
                return o;
            o.templates = std::move(rows);
            QString templateId;
            SMS_GetDefaultTemplateID(templateId);
            // Any id other than "0" counts as a default, and its filled text, even an empty one,
            // replaces both boxes.
            if (templateId != QLatin1String("0")) {
                o.filled = true;
                o.content = documentContent(templateId, id, csid);
            }
            return o;
        },
        [this](Opening &o, bool) {
            showTemplates(o.templates ? &*o.templates : nullptr);
            if (o.filled)
                showContent(o.content);
        });
}

QString TfrmSMS_DIY_TEMPLATE::currentItemId() const
{
    const int row = advgrid->currentRow();
    // Column 1 holds FItemID. The result is empty when no row is current or the cell is missing.
    const QTableWidgetItem *it = row >= 0 ? advgrid->item(row, 1) : nullptr;
    return it ? it->text().trimmed() : QString();
}

void TfrmSMS_DIY_TEMPLATE::advgridClick(int row)
{
    const QTableWidgetItem *it = advgrid->item(row, 1);
    const QString item = it ? it->text().trimmed() : QString();
    const QString id = l_INTERID.trimmed();
    // Clicks do nothing without a document (an id that is empty or "0") or on a row without a
    // template id.
    if (id.isEmpty() || id == QLatin1String("0") || item.isEmpty() || item == QLatin1String("0"))
        return;
    fillFromTemplate(item);
}

void TfrmSMS_DIY_TEMPLATE::sbPOSClick()
{
    if (m_watcher.isRunning())
        return;   // one send at a time
    // The right is read off the window thread; the send follows when the user holds it.
    RequirePermissionWaiting(this, 180017, [this] { sendChecked(); });
}

void TfrmSMS_DIY_TEMPLATE::sendChecked()
{
    // Checked again because the permission answer comes later, and a send may have started in the
    // meantime.
    if (m_watcher.isRunning())
        return;
    if (gSysParas.SMS_ACCOUNT().isEmpty()) {
        ui::information(msg::caption(), QString::fromUtf8(kNoAccount));
        return;
    }
    if (edSMSNUMBER->text().trimmed().isEmpty()) {
        ui::information(msg::caption(), QStringLiteral("请输入短信号码！"));
        edSMSNUMBER->setFocus();
        return;
    }
    if (mRETURN->toPlainText().trimmed().isEmpty()) {
        ui::information(msg::caption(), QStringLiteral("请输入短信发送内容！"));
        mRETURN->setFocus();
        return;
    }
    // The signature from gSysParas is put in front of the trimmed text.
    const QString text = gSysParas.SMS_QIANMING() + mRETURN->toPlainText().trimmed();
    const QString numbers = edSMSNUMBER->text();
    const QString billNo = l_BILLNO;
    // Every value is copied on the window thread, so the task touches no widget.
    const SmsAccount account = SMS_SessionAccount();
    // The button stays off until sendDone turns it back on.
    sbPOS->setEnabled(false);
    m_watcher.setFuture(QtConcurrent::run(InStartersSession([account, numbers, text, billNo] {
        // If the send fails under guardedValue, the task gives back a default-built
        // sms::WindowSend.
        return guardedValue("TfrmSMS_DIY_TEMPLATE::sbPOSClick", sms::WindowSend{}, [&] {
            return sms::SendAndRecord(account, numbers, text, billNo, QString::fromUtf8(kDocMemo));
        });
    })));
}

void TfrmSMS_DIY_TEMPLATE::sendDone()
{
    sbPOS->setEnabled(true);
    const msg::BoxOwnerScope named(WaitingWindowName(this));   // the answer came late: its box names this window
    const sms::WindowSend sent = m_watcher.result();
    const SmsSendReport &rep = sent.report;
    // A record the data server did not take is told as well (the text went out all the same).
    switch (rep.outcome) {
    case SmsOutcome::Sent:
        ui::information(msg::caption(), QStringLiteral("短信提交成功！") + sms::RecordNote(sent));
        break;
    case SmsOutcome::Refused:
        ui::error(msg::caption(), QStringLiteral("发送失败！失败原因：") + rep.message + sms::RecordNote(sent));
        break;
    case SmsOutcome::Unreachable:
        // This is the only outcome that adds no record note to its message.
        ui::error(msg::caption(), QStringLiteral("网络通讯失败，请检查资料是否正确，或请稍后再试！"));
        break;
    }
}

void TfrmSMS_DIY_TEMPLATE::NSETDEFAULTClick()
{
    QString id = currentItemId();
    // With no selection the id becomes "0", so the next check returns without writing.
    if (id.isEmpty())
        id = QStringLiteral("0");
    if (id == QLatin1String("0") || !isWhole(id))
        return;
    const QString batch = docsmssql::DefaultTemplateBatch(id);
    if (batch.isEmpty())
        return;
    // After the batch is saved, the grid is reread so that the new default row turns orange and is
    // selected.
    SendWaitingBatch(this, QStringLiteral("正在保存…"), batch, [this] { LoadTemplates(); });
}

void TfrmSMS_DIY_TEMPLATE::NMODIFYCONTENTClick()
{
    const QString id = currentItemId();
    if (id.isEmpty() || id == QLatin1String("0")) {
        ui::information(msg::caption(), QStringLiteral("请先在表格中选择一个模板！"));
        return;
    }
    auto *editor = new TfrmSMS_DIY_CONTENT(this);
    editor->l_ITEMID = id;
    // execModal blocks until the editor closes, so deleting it on the next line is done after it
    // is used.
    ui::execModal(editor);
    delete editor;
    // The grid is reread whether the editor saved or exited, so the content column follows the
    // stored text.
    LoadTemplates();
}

} // namespace tavrin
