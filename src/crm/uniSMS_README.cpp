/*
 * Builds the SMS usage notes window: a fixed text shown read-only in a plain text box, with a
 * close button below it on the right.
 */
#include "crm/uniSMS_README.h"

#include "common/ui/FormKit.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// Kept as UTF-8 bytes because the constructor converts it with QString::fromUtf8; the notes are
// fixed, so changing them means changing this literal.
const char *kReadme =
    "一、开通短信服务\n"
    "1. 向您的软件服务商申请短信账号，取得短信平台账号、密码和用户平台ID。\n"
    "2. 在“短信群发”窗口点击“短信设置”，录入账号、密码、用户平台ID和短信签名，点击“确定”。\n"
    "3. 系统会向短信平台查询余额以检验设置；检验通过后设置才会保存，并显示当前短信余额。\n"
    "4. 之后即可在“短信群发”中发送短信，或在发货单、订货单、进货单中按单据发送短信。\n"
    "\n"
    "二、发送规则\n"
    "1. 测试时请发送真实内容，不要发送“测试”一类无实际内容的短信，否则可能被运营商拦截。\n"
    "2. 短信签名会自动加在短信内容的前面，签名请用【】括起来，例如：【茶行】。\n"
    "3. 短信签名必须为2-8个字。\n"
    "4. 严禁发送违反国家法律法规的内容，一经发现，短信服务将被停止。\n"
    "5. 为保证成功率，请在9:00~18:00间发送；每条短信超过60个字时会拆分为多条发送。\n"
    "\n"
    "如有疑问，请联系您的软件服务商。\n";

} // namespace

TfrmSMS_README::TfrmSMS_README(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSMS_README"));
    setWindowTitle(QStringLiteral("短信通知使用事项"));
    mREADME = new QPlainTextEdit(this);
    mREADME->setObjectName(QStringLiteral("mREADME"));
    mREADME->setReadOnly(true);
    mREADME->setPlainText(QString::fromUtf8(kReadme));
    btnClose = formkit::pushButton(this, "btnClose", QStringLiteral("关闭"));
    auto *row = new QHBoxLayout;
    // The stretch before the button pushes it to the right edge.
    row->addStretch(1);
    row->addWidget(btnClose);
    auto *box = new QVBoxLayout(this);
    box->addWidget(mREADME, 1);
    box->addLayout(row);
    resize(560, 400);
    // Closing rejects the dialog; nothing here accepts it.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace tavrin
