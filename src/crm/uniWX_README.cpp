/*
 * Shows the fixed setup steps as read-only text beside the service account's QR picture at 200
 * pixels. Nothing is read or written, and closing only rejects the dialog.
 */
#include "crm/uniWX_README.h"

#include "common/ui/FormKit.h"
#include "crm/uniWX_MERVA_QRCODE.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// The steps are one UTF-8 literal: each "\n" ends a line in the text box, and blank lines separate
// the four sections.
const char *kWxReadme =
    "一、接收通知的人\n"
    "1. 用微信扫描右边的二维码，关注「Tavi服务」公众号。\n"
    "2. 在公众号里发送文字：ID。\n"
    "3. 两分钟内，在“新增微信用户”窗口点击“获取”，系统自动填入此人的OPENID和昵称，确认后保存。\n"
    "\n"
    "二、消息模板\n"
    "1. 在右边的模板列表中右击“新增消息模板”，填写模板名称、模板ID、网址和取数来源。\n"
    "2. 模板内容中可以使用[#字段名称#]，发送时换成单据的内容；字段名称见“取数字段参照表”。\n"
    "\n"
    "三、自动通知\n"
    "1. “更多...”中的“自动通知绑定设置”：为每种单据绑定接收通知的微信用户和一个通知模板。\n"
    "2. “微信参数设置”中右击单据类型，选择保存时或审核时发送微信通知。\n"
    "3. 需要通知客户联系人时，在【商户资料】中指定该客户的微信用户。\n"
    "4. 勾选右下角的“微信总开关”后，通知才会发出。\n"
    "\n"
    "四、测试\n"
    "在用户列表中选择一个或多个用户，点击“发送微信”，选择模板后发送测试通知。\n"
    "\n"
    "如有疑问，请联系您的软件服务商。\n";

} // namespace

TfrmWX_README::TfrmWX_README(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWX_README"));
    setWindowTitle(QStringLiteral("Vireon云 - 微信通知使用步骤"));
    mREADME = new QPlainTextEdit(this);
    mREADME->setObjectName(QStringLiteral("mREADME"));
    mREADME->setReadOnly(true);
    // fromUtf8 is needed because the literal holds Chinese text, which any other single-byte
    // conversion would garble.
    mREADME->setPlainText(QString::fromUtf8(kWxReadme));
    imgQR = formkit::label(this, "imgQR", QString());
    imgQR->setPixmap(WxServiceQrPicture(200));
    // The picture keeps its own size and sits top-centred, so it stays level with the first step.
    imgQR->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    btnClose = formkit::pushButton(this, "btnClose", QStringLiteral("关闭"));
    btnClose->setAutoDefault(false);
    auto *body = new QHBoxLayout;
    // The text takes all the extra width (stretch 1), and the picture beside it takes only what it
    // needs.
    body->addWidget(mREADME, 1);
    body->addWidget(imgQR);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnClose);
    auto *box = new QVBoxLayout(this);
    box->addLayout(body, 1);
    box->addLayout(row);
    resize(820, 440);
    // Close rejects, so a caller's exec() returns Rejected; the window has no accept path.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace tavrin
