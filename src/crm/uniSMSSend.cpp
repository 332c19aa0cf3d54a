/*
 * Runs the bulk-send window, with a number box, a one-line text box showing a live count that
 * includes the signature, pickers for the address book and the stored texts, and send and balance
 * buttons. On first show, FormShow clears both boxes; when l_ItemID names a recorded send, it
 * loads that send's numbers and text with the signature stripped. A send first waits on a
 * permission check. sendChecked then validates the account, numbers and text, puts the signature
 * in front, and hands the gateway call and history write to a worker tied to the send button. The
 * reply is shown under this window's name.
 */
#include "crm/uniSMSSend.h"

#include "common/Messages.h"
#include "common/ui/WaitingCall.h"
#include "common/SmsGateway.h"
#include "common/SqlText.h"
#include "common/ui/BackgroundCall.h"
#include "common/ui/FormKit.h"
#include "common/ui/SmsCommon.h"
#include "common/uniPermission.h"
#include "crm/SmsSql.h"
#include "crm/uniSMSLinker.h"
#include "crm/uniSMSMuban.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// Memo passed to SendAndRecord with every send made from this window.
const QString kMemo = QStringLiteral("短信群发/发送");
} // namespace

TfrmSMSSend::TfrmSMSSend(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSMSSend"));
    setWindowTitle(QStringLiteral("短信群发"));
    resize(620, 520);

    mSendNos = new QPlainTextEdit(this);
    mSendNos->setObjectName(QStringLiteral("mSendNos"));
    mSendContent = new QPlainTextEdit(this);
    mSendContent->setObjectName(QStringLiteral("mSendContent"));
    // The filter keeps the text box to one line by swallowing Enter; see eventFilter.
    mSendContent->installEventFilter(this);
    lstringcount = formkit::label(this, "lstringcount", QString());
    btnTXL = formkit::pushButton(this, "btnTXL", QStringLiteral(" 通讯录"));
    btnDXMB = formkit::pushButton(this, "btnDXMB", QStringLiteral("短信模板"));
    btnSendXUMB = formkit::pushButton(this, "btnSendXUMB", QStringLiteral("发送短信"));
    btnBalanceXUMB = formkit::pushButton(this, "btnBalanceXUMB", QStringLiteral("余额查询"));
    btnNO = formkit::pushButton(this, "btnNO", QStringLiteral("关闭"));
    // With autoDefault off, no button becomes the dialog's default, so Enter never presses Send or
    // Close.
    for (QPushButton *b : {btnTXL, btnDXMB, btnSendXUMB, btnBalanceXUMB, btnNO})
        b->setAutoDefault(false);

    auto *numbersHead = new QHBoxLayout;
    auto *numbersLabel = new QLabel(
        QStringLiteral("短信接收号码列表 (提示：每行一个号码，不能超过20000个号码；为保证成功率，请在9:00~18:00间发送)"), this);
    numbersLabel->setWordWrap(true);
    numbersHead->addWidget(numbersLabel, 1);
    numbersHead->addWidget(btnTXL);
    auto *textHead = new QHBoxLayout;
    auto *textLabel = new QLabel(QStringLiteral("短信发送内容 (提示：请不要超过60个字。如果超过，则会拆分为多条发送)"), this);
    textLabel->setWordWrap(true);
    textHead->addWidget(textLabel, 1);
    textHead->addWidget(btnDXMB);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lstringcount);
    buttons->addStretch(1);
    buttons->addWidget(btnSendXUMB);
    buttons->addWidget(btnBalanceXUMB);
    buttons->addWidget(btnNO);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(numbersHead);
    lay->addWidget(mSendNos, 3);
    lay->addLayout(textHead);
    lay->addWidget(mSendContent, 2);
    lay->addLayout(buttons);

    // Shows the count for the empty text at once, before any textChanged signal has fired.
    updateCount();
    connect(mSendContent, &QPlainTextEdit::textChanged, this, &TfrmSMSSend::updateCount);
    connect(btnTXL, &QPushButton::clicked, this, &TfrmSMSSend::btnTXLClick);
    connect(btnDXMB, &QPushButton::clicked, this, &TfrmSMSSend::btnDXMBClick);
    connect(btnSendXUMB, &QPushButton::clicked, this, &TfrmSMSSend::btnSendXUMBClick);
    connect(btnBalanceXUMB, &QPushButton::clicked, this, &TfrmSMSSend::btnBalanceXUMBClick);
    connect(btnNO, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmSMSSend::sending() const
{
    // The send button's running state is the only running flag, so no separate member has to be
    // kept in step with it.
    return CallRunning(btnSendXUMB);
}

void TfrmSMSSend::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        // FormShow runs on the first show only; later shows keep what the boxes hold.
        FormShow();
    }
}

bool TfrmSMSSend::eventFilter(QObject *watched, QEvent *event)
{
    // The text is one line: Enter writes no line break into it.
    if (watched == mSendContent && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both Return and the keypad's Enter are consumed. Every other key, and every event for
        // other objects, goes on to the base class.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSMSSend::FormShow()
{
    mSendNos->clear();
    mSendContent->clear();
    updateCount();
    // l_ItemID "0" is a fresh send, and both boxes stay empty.
    if (l_ItemID == QLatin1String("0"))
        return;
    // Any other value must be a whole number; otherwise only the read-failure message shows and
    // nothing is read.
    const std::optional<qint64> id = ParseInteger(l_ItemID, EmptyText::IsError);
    if (!id) {
        msg::showReadFailure();
        return;
    }
    ReadWaiting(this, QStringLiteral("正在读取…"), smssql::SendRecordSQL(*id), [this](DataSet *row) {
        if (!row) {
            msg::showReadFailure();
            return;
        }
        // When no record has that id, the boxes stay empty and no message is shown.
        if (row->recordCount() == 0)
            return;
        row->first();
        mSendNos->setPlainText(row->text(QStringLiteral("FSendPhone")));
        mSendContent->setPlainText(
            smssql::WithoutSignature(row->text(QStringLiteral("FSendContent")), gSysParas.SMS_QIANMING()));
        updateCount();
    });
}

void TfrmSMSSend::updateCount()
{
    // The count passes the signature along with the text, so it reflects signature plus text,
    // which is what the send transmits.
    lstringcount->setText(QStringLiteral("字数(含签名): ")
                          + QString::number(smssql::CharacterCount(mSendContent->toPlainText(), gSysParas.SMS_QIANMING())));
}

void TfrmSMSSend::btnTXLClick()
{
    auto *book = new TfrmSMSLinker(this);
    ui::execModal(book);
    // Only a pick made with "选择" replaces the numbers. The blank-separated list from the address
    // book becomes one number per line.
    if (book->f_selected)
        mSendNos->setPlainText(smssql::NumberLines(book->s_SelLinker));
    delete book;
}

void TfrmSMSSend::btnDXMBClick()
{
    auto *texts = new TfrmSMSMuban(this);
    ui::execModal(texts);
    // A stored text may already start with the signature; stripping it keeps the later prefix from
    // doubling it.
    if (texts->f_selected)
        mSendContent->setPlainText(smssql::WithoutSignature(texts->s_SelContent, gSysParas.SMS_QIANMING()));
    delete texts;
}

void TfrmSMSSend::btnSendXUMBClick()
{
    // A click while a send is running is ignored before any permission read starts.
    if (sending())
        return;
    // The right is read off the window thread; the send follows when the user holds it.
    RequirePermissionWaiting(this, 180017, [this] { sendChecked(); });
}

void TfrmSMSSend::sendChecked()
{
    // Checked again because the permission read waits, and a send may have started in the
    // meantime.
    if (sending())
        return;
    // Without an account the send stops before the numbers or the text are checked.
    if (gSysParas.SMS_ACCOUNT().isEmpty()) {
        ui::error(msg::caption(), sms::kNoAccount);
        return;
    }
    // numbers is the list for the gateway. An empty result, for example a box of blank lines only,
    // counts as no numbers.
    const QString numbers = smssql::NumberList(mSendNos->toPlainText());
    if (numbers.isEmpty()) {
        ui::error(msg::caption(), QStringLiteral("请输入短信接收号码！"));
        mSendNos->setFocus();
        return;
    }
    // A text made only of blanks counts as empty.
    const QString message = mSendContent->toPlainText().trimmed();
    if (message.isEmpty()) {
        ui::error(msg::caption(), QStringLiteral("请输入短信发送内容！"));
        mSendContent->setFocus();
        return;
    }
    // The signature goes straight in front of the trimmed text, with no separator.
    const QString text = gSysParas.SMS_QIANMING() + message;
    // The history keeps the number box as it stands, line breaks and all.
    const QString box = mSendNos->toPlainText().trimmed();
    // The account and inputs are taken here on the window thread and captured by value, so the
    // worker lambda reads no widget.
    const SmsAccount account = SMS_SessionAccount();
    RunFromButton<sms::WindowSend>(
        btnSendXUMB, [account, numbers, text, box] { return sms::SendAndRecord(account, numbers, text, QString(), kMemo, box); },
        [this](const sms::WindowSend &s) {
            // The answer came while the user may have gone on elsewhere: its box names this window.
            const msg::BoxOwnerScope named(WaitingWindowName(this));
            const SmsSendReport &r = s.report;
            // What the history holds is told as well: a record the session did not let through, or
            // one the data server did not answer.
            const QString unrecorded = sms::RecordNote(s);
            // Sent and Refused both add the history note. Unreachable shows only the fixed
            // message, without a gateway message or note.
            switch (r.outcome) {
            case SmsOutcome::Sent:
                ui::information(msg::caption(), sms::kSent + unrecorded);
                break;
            case SmsOutcome::Refused:
                ui::error(msg::caption(), sms::kSendFailed + r.message + unrecorded);
                break;
            case SmsOutcome::Unreachable:
                ui::error(msg::caption(), sms::kUnreachable);
                break;
            }
        });
}

void TfrmSMSSend::btnBalanceXUMBClick()
{
    // The balance query runs tied to its own button, apart from any running send.
    sms::QueryBalanceFrom(btnBalanceXUMB);
}

} // namespace tavrin
