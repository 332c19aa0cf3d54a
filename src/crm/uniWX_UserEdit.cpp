/*
 * The window that adds or edits one WeChat user. The base dialog's binder carries name, OPENID and
 * remark, and this class adds two things to the save: a question when another user already has the
 * OPENID, and an operation-log line. Two background requests fill the form: "获取" first checks the
 * internet, then asks the server for the latest OPENID and its nickname, and a double-click on the
 * name asks for the nickname of the typed OPENID. Both requests share m_fetches, so only one runs
 * at a time, and each reply handler releases it and enables its widget again.
 */
#include "crm/uniWX_UserEdit.h"

#include "common/Messages.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "common/uniWXApi.h"
#include "common/uniWXToken.h"
#include "common/ui/FormKit.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/WaitingCall.h"
#include "crm/WxBackground.h"
#include "crm/WxSql.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "server/SqlConnection.h"
#include "server/WX_ServerMethodsClient.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtDebug>

namespace tavrin {

namespace {

// Shown before the OPENID request; answering No ends the request without calling the server.
const QString kFetchQuestion = QStringLiteral(
    "本次获取的是最新请求ID的公众号用户（OPENID）！两分钟内有效！\r\r"
    "注意：可能同一时间有多人请求ID，请检查自动获取的数据是否正确！\r\r"
    "继续自动获取吗？");
// Shown when the server answered but gave a blank OPENID.
const QString kNoOpenId = QStringLiteral(
    "无法获取数据，可能是以下原因造成，请检查：\r\r"
    "(1) 用户须关注微信公众号，并发送文字：ID；\r"
    "(2) 用户在微信请求ID后，有效时间是两分钟；\r"
    "(3) 网络连通性问题，请重新点击“获取”按钮。");

// Carried from the worker thread to the window thread. ok stays false when frmData is null or when
// the server call did not return true.
struct OpenIdReply {
    bool ok = false;
    QString openId;
    QString nickname;
};

// ok is set only after WX_GetNickname returns without throwing; error holds the text of a
// std::exception.
struct NicknameReply {
    bool ok = false;
    QString nickname;
    QString error;
};

} // namespace

TfrmWX_UserEdit::TfrmWX_UserEdit(QWidget *parent) : TfrmEditDialogBase(wxsql::kUserTable, wxsql::kKey, parent)
{
    setObjectName(QStringLiteral("frmWX_UserEdit"));
    setWindowTitle(QStringLiteral("微信用户"));
    // The base uses l_ItemID as the record key, so the caller sets it before the dialog loads.
    bindKey(&l_ItemID);

    edname = formkit::lineEdit(this, "edname");
    edname->setToolTip(QStringLiteral("双击可获取该用户的最新昵称"));
    edOpenid = formkit::lineEdit(this, "edOpenid");
    sbGETOPENID = formkit::pushButton(this, "sbGETOPENID", QStringLiteral("获取"));
    sbGETOPENID->setToolTip(QStringLiteral("自动获取最新请求ID的公众号用户（OPENID）"));
    sbGETOPENID->setAutoDefault(false);
    edmemo = formkit::lineEdit(this, "edmemo");

    auto *openIdRow = new QHBoxLayout;
    openIdRow->addWidget(edOpenid, 1);
    openIdRow->addWidget(sbGETOPENID);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名称:"), edname);
    form->addRow(QStringLiteral("OPENID:"), openIdRow);
    form->addRow(QStringLiteral("备注说明:"), edmemo);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addStretch(1);
    box->addLayout(buttonRow(&btnYES, &btnNO));
    resize(460, 180);
    formkit::installFormKeys(this);
    // Lets eventFilter see the double-click on the name box.
    edname->installEventFilter(this);

    m_binder.text(QStringLiteral("FName"), edname)
        .required(QStringLiteral("必须输入【用户名称】！"))
        .unique(QStringLiteral("【用户名称: %1】已经使用，请重新输入！"));
    // OPENID is required but not unique here; a duplicate is left to confirmSave's question.
    m_binder.text(QStringLiteral("FOpenID"), edOpenid).required(QStringLiteral("必须输入【OPENID】！"));
    m_binder.text(QStringLiteral("FMemo"), edmemo);

    connect(sbGETOPENID, &QPushButton::clicked, this, &TfrmWX_UserEdit::sbGETOPENIDClick);
}

void TfrmWX_UserEdit::prepareMode(bool isNew)
{
    setWindowTitle(isNew ? QStringLiteral("微信用户 - 新增") : QStringLiteral("微信用户 - 编辑"));
}

QStringList TfrmWX_UserEdit::saveReads(bool isNew) const
{
    // The right and the OPENID's users go with the save's checks in one call.
    return RightReads(190060) << openIdUsedSQL(isNew, recordKey());
}

// A new record passes 0; an edited one passes its key as a number, and toLongLong gives 0 for text
// that is not a number.
QString TfrmWX_UserEdit::openIdUsedSQL(bool isNew, const QString &key) const
{
    return wxsql::OpenIdUsedSQL(edOpenid->text().trimmed(), isNew ? 0 : key.toLongLong());
}

bool TfrmWX_UserEdit::confirmSave(bool isNew, const QString &key)
{
    if (!RequirePermission(190060))
        return false;
    // The same OPENID may stand on several users, once the user confirms it.
    const auto used = CountForDecision(openIdUsedSQL(isNew, key));
    // An empty optional means the count could not be read, so the save is refused with the
    // read-failure text.
    if (!used) {
        msg::showReadFailure();
        return false;
    }
    // A count above 0 needs a Yes. No puts the focus back on the OPENID box and refuses the save.
    if (*used > 0
        && !ui::question(msg::caption(), QStringLiteral("【OPENID: ") + edOpenid->text() + QStringLiteral("】已经使用，是否继续？"))) {
        FormBinder::reveal(edOpenid);
        return false;
    }
    return true;
}

QStringList TfrmWX_UserEdit::companionStatements(bool isNew, const QString &)
{
    // One operation-log statement with the trimmed name, handed to the base to go with the save.
    return {BuildOperationLogSQL(wxsql::kLogModule, isNew ? QStringLiteral("新增微信用户") : QStringLiteral("编辑微信用户"),
                                 edname->text().trimmed())};
}

bool TfrmWX_UserEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edname && event->type() == QEvent::MouseButtonDblClick)
        ednameDblClick();
    // The double-click is still passed on to the base, so it is not swallowed here.
    return TfrmEditDialogBase::eventFilter(watched, event);
}

void TfrmWX_UserEdit::sbGETOPENIDClick()
{
    // A second press while either request runs is ignored.
    if (m_fetches > 0)
        return;
    ++m_fetches;
    sbGETOPENID->setEnabled(false);
    wx::RunInBackground<bool>(this, [] { return WX_InternetReachable(); }, [this](const bool &up) {
        const QString serviceId = gWxServiceID.trimmed();
        // Runs on the window thread with the reachability result. If the network is down, or the
        // answer is No, or gWxServiceID is blank, the counter is released here. Otherwise
        // fetchOpenId keeps the counter and the disabled button until its own reply arrives.
        if (!up)
            ui::information(msg::caption(), QStringLiteral("网络（互联网）无法链接，不能获取OPENID！"));
        else if (ui::question(msg::caption(), kFetchQuestion) && !serviceId.isEmpty()) {
            fetchOpenId(serviceId);
            return;
        }
        --m_fetches;
        sbGETOPENID->setEnabled(true);
    });
}

void TfrmWX_UserEdit::fetchOpenId(const QString &serviceId)
{
    wx::RunInBackground<OpenIdReply>(
        this,
        [serviceId] {
            OpenIdReply r;
            // If frmData is null, r is returned with ok false and the reply only re-enables the
            // button.
            TfrmData *data = frmData;
            if (!data)
                return r;
            guarded("TfrmWX_UserEdit::fetchOpenId", [&] {
                ConnectionCall call(data->WX_SQLCONN);
                TQZ_ServerMethodsClient proxy(data->WX_SQLCONN);
                r.ok = proxy.WX_GET_LASTEST_OPENID(serviceId, r.openId);
                // The nickname is asked for only when a non-blank OPENID came back.
                if (r.ok && !r.openId.trimmed().isEmpty())
                    WX_GetNickname(r.openId.trimmed(), r.nickname);
            });
            return r;
        },
        [this](const OpenIdReply &r) {
            // Released before ok is checked, so a failed call also enables the button again.
            --m_fetches;
            sbGETOPENID->setEnabled(true);
            if (!r.ok)
                return;
            // Written even when blank, so a blank reply clears the box and then shows kNoOpenId.
            // The name is replaced only by a non-empty nickname.
            edOpenid->setText(r.openId);
            if (r.openId.trimmed().isEmpty())
                ui::information(msg::caption(), kNoOpenId);
            else if (!r.nickname.isEmpty())
                edname->setText(r.nickname);
        });
}

void TfrmWX_UserEdit::ednameDblClick()
{
    const QString openId = edOpenid->text().trimmed();
    // Nothing happens when the OPENID box is blank or another request is running.
    if (openId.isEmpty() || m_fetches > 0)
        return;
    ++m_fetches;
    edname->setEnabled(false);
    wx::RunInBackground<NicknameReply>(
        this,
        [openId] {
            NicknameReply r;
            // Exceptions are caught on the worker. A std::exception's text is added to the failure
            // message; any other exception is only logged, so the message has no detail.
            try {
                WX_GetNickname(openId, r.nickname);
                r.ok = true;
            } catch (const std::exception &e) {
                r.error = QString::fromUtf8(e.what());
            } catch (...) {
                qWarning() << "WeChat nickname fetch failed: unknown exception";
            }
            return r;
        },
        [this](const NicknameReply &r) {
            --m_fetches;
            edname->setEnabled(true);
            if (!r.ok)
                ui::information(msg::caption(), QStringLiteral("获取微信昵称失败！") + r.error);
            else if (!r.nickname.isEmpty())
                edname->setText(r.nickname);
        });
}

} // namespace tavrin
