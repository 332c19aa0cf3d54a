/*
 * Sends a chosen message template, as edited in the memo, to the users in l_UserIDS as a test. On
 * the first show the template names fill the combo and the chosen one's content fills the memo,
 * each read ahead off the window thread; choosing another template reads its content again. A send
 * copies the inputs, runs sendToUsers on a worker thread and reports back on the window thread.
 * Until that report, m_sending stays set and the button stays disabled.
 */
#include "crm/uniWX_TEST.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "common/uniWXApi.h"
#include "common/uniWXNotice.h"
#include "common/uniWXToken.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/uniCombos.h"
#include "crm/WxBackground.h"
#include "crm/WxSql.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// Carries the worker's result back. reachable and templateChosen tell which early stop happened,
// sent counts the users whose reply was "ok", and lastReply keeps the last attempt's reply,
// whether it succeeded or not.
struct TestSendReport {
    bool reachable = false;
    bool templateChosen = false;
    int sent = 0;
    QString lastReply;
};

// Sends the text to each user in order; logs the users who received it. Runs on a worker thread.
TestSendReport sendToUsers(const QString &userIds, qint64 templateItemId, const QString &text,
                           const WxPostAuthor &author)
{
    TestSendReport r;
    r.reachable = WX_InternetReachable();
    // Without internet nothing is sent, and templateChosen stays false.
    if (!r.reachable)
        return r;
    // An id of 0 or below means no template is chosen; chosenTemplate gives 0 for an empty combo.
    r.templateChosen = templateItemId > 0;
    if (!r.templateChosen)
        return r;
    QStringList sentIds;
    // Pieces that do not parse, such as "x" or an empty one, are skipped. For example, "12, x, 7"
    // tries user 12 and then user 7.
    for (const QString &piece : SplitToList(userIds.trimmed(), QStringLiteral(","))) {
        const auto id = ParseInteger(piece.trimmed(), EmptyText::IsError);
        if (!id)
            continue;
        QString templateId, url, content, table;
        // The template is read again for each user, inside the loop.
        WX_GetTemplate(QString::number(templateItemId), templateId, url, content, table);
        const QString openId = GetSQLValue(wxsql::UserOpenIdSQL(*id));
        QString reply;
        // Only a reply of exactly "ok" counts as sent, but every reply, failed or not, replaces
        // lastReply.
        WX_SendTemplateMessage(wxsql::FillTestMessage(text, openId, templateId, url), reply);
        r.lastReply = reply;
        if (reply == QLatin1String("ok"))
            sentIds << QString::number(*id);
    }
    r.sent = int(sentIds.size());
    // One log row covers every user who got the message, with their ids joined by commas, e.g.
    // "12,7". When no one got it, nothing is logged.
    if (!sentIds.isEmpty()) {
        QString sql, hint;
        WX_BuildPostRecordSQL(sentIds.join(QLatin1Char(',')), QString(), QString(),
                              QStringLiteral("手工发送微信通知-测试窗口"), author, sql);
        // An empty statement from WX_BuildPostRecordSQL is not run.
        if (!sql.isEmpty())
            DATASRV_ExecBatch(sql, hint);   // a failed log row is not reported
    }
    return r;
}

} // namespace

TfrmWX_TEST::TfrmWX_TEST(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWX_TEST"));
    setWindowTitle(QStringLiteral("微信通知 - 测试窗口"));

    cbTemplate = formkit::comboBox(this, "cbTemplate");
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("选择通知模板:"), this));
    top->addWidget(cbTemplate, 1);

    auto *group = new QGroupBox(QStringLiteral("模板内容"), this);
    mContent = new QPlainTextEdit(group);
    mContent->setObjectName(QStringLiteral("mContent"));
    auto *groupBox = new QVBoxLayout(group);
    groupBox->addWidget(mContent);

    btnPostTempMSG = formkit::pushButton(this, "btnPostTempMSG", QStringLiteral("发送微信通知"));
    btnClose = formkit::pushButton(this, "btnClose", QStringLiteral("关闭"));
    for (QPushButton *b : {btnPostTempMSG, btnClose})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnPostTempMSG);
    buttons->addWidget(btnClose);
    auto *status = new QLabel(QStringLiteral("提示：双引号中的汉字，可修改成需要发送的任意文字（其他格式性英文，请不要修改）"), this);
    status->setWordWrap(true);

    auto *box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addWidget(group, 1);
    box->addLayout(buttons);
    box->addWidget(status);
    resize(620, 480);

    connect(cbTemplate, &QComboBox::activated, this, [this] { cbTemplateChange(); });
    connect(btnPostTempMSG, &QPushButton::clicked, this, &TfrmWX_TEST::btnPostTempMSGClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmWX_TEST::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

qint64 TfrmWX_TEST::chosenTemplate() const
{
    // An empty combo or no current item gives 0, which sendToUsers treats as no template chosen.
    if (cbTemplate->count() == 0 || cbTemplate->currentIndex() < 0)
        return 0;
    // The item data is a TCombos whose INT1 is the template's item id.
    return cbTemplate->currentData().value<TCombos>().INT1;
}

void TfrmWX_TEST::FormShow()
{
    mContent->clear();
    // The templates, then the chosen one's content, each read off the window thread.
    const QString names = wxsql::TemplateNamesSQL();
    // The combo is filled in the callback, once the names were read ahead. cbTemplateChange then
    // reads the content of whatever item is current.
    ReadAheadWaiting(this, QStringLiteral("正在读取…"), {names}, [this, names] {
        FillComboFromSQL(names, cbTemplate);
        cbTemplateChange();
    });
}

void TfrmWX_TEST::cbTemplateChange()
{
    // The memo is emptied first, so an old template's text never shows under the new name while
    // the read waits.
    mContent->clear();
    const QString content = wxsql::TemplateContentSQL(chosenTemplate());
    ReadAheadWaiting(this, QStringLiteral("正在读取…"), {content},
                     [this, content] { mContent->setPlainText(GetSQLValue(content)); });
}

void TfrmWX_TEST::btnPostTempMSGClick()
{
    // A click during a running send does nothing.
    if (m_sending)
        return;
    m_sending = true;
    btnPostTempMSG->setEnabled(false);
    // The inputs are copied here on the window thread, so the worker touches no widget.
    const QString ids = l_UserIDS;
    const qint64 templateItemId = chosenTemplate();
    const QString text = mContent->toPlainText();
    const WxPostAuthor author = WX_SessionAuthor();
    wx::RunInBackground<TestSendReport>(
        this, [ids, templateItemId, text, author] { return sendToUsers(ids, templateItemId, text, author); },
        [this](const TestSendReport &r) {
            // When the internet is reachable but no template is chosen, no message shows; the
            // button is simply enabled again.
            if (!r.reachable)
                ui::information(msg::caption(), QStringLiteral("网络（互联网）无法链接，发送失败！"));
            else if (r.templateChosen && r.sent > 0)
                ui::information(msg::caption(), QStringLiteral("成功发送微信通知消息。") + r.lastReply);
            else if (r.templateChosen)
                ui::error(msg::caption(), QStringLiteral("微信通知发送失败！") + r.lastReply);
            m_sending = false;
            btnPostTempMSG->setEnabled(true);
        });
}

} // namespace tavrin
