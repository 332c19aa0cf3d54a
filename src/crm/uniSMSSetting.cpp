/*
 * Edits the gateway account, password, product id and signature. On first show the boxes get the
 * values held in gSysParas; the stored settings are then read under a waiting call, after which
 * the boxes are filled again and their trimmed values remembered. OK checks the four entries and
 * queries the balance with them on a worker tied to the OK button. Only on the gateway's success
 * status are the settings written in one batch together with an operation log, after which
 * gSysParas is updated and the window closes. Entries unchanged since the read close the window
 * without writing.
 */
#include "crm/uniSMSSetting.h"

#include "common/Messages.h"
#include "common/SmsGateway.h"
#include "common/ui/BackgroundCall.h"
#include "common/ui/FormKit.h"
#include "common/ui/SmsCommon.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/StoredSettings.h"
#include "common/ui/WaitingCall.h"
#include "common/uniOperationLog.h"
#include "crm/SmsSql.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

TfrmSMSSetting::TfrmSMSSetting(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSMSSetting"));
    setWindowTitle(QStringLiteral("短信设置"));
    edaccount = formkit::lineEdit(this, "edaccount");
    edpassword = formkit::lineEdit(this, "edpassword", true);
    edproductid = formkit::lineEdit(this, "edproductid");
    edqianming = formkit::lineEdit(this, "edqianming");
    edqianming->setToolTip(QStringLiteral("短信签名会随短信一起发送；必须录入，签名要在2-8个字。"));
    auto *note = formkit::label(this, "lnote", QStringLiteral("签名必须录入，例如：【茶行】"));
    auto *signature = new QHBoxLayout;
    signature->addWidget(edqianming, 1);
    signature->addWidget(note);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("短信平台账号:"), edaccount);
    form->addRow(QStringLiteral("短信平台密码:"), edpassword);
    form->addRow(QStringLiteral("用户平台ＩＤ:"), edproductid);
    form->addRow(QStringLiteral("短信签名内容:"), signature);
    // Label that shows the reason when the stored settings cannot be read; it is handed to the
    // read call.
    lbReadFailure = UnreadReasonLabel(this);
    auto *box = new QVBoxLayout(this);
    box->addWidget(lbReadFailure);
    box->addLayout(form);
    box->addLayout(formkit::okCancelRow(this, &btnYESXUMB, &btnNO, QStringLiteral("确定"), "btnYESXUMB"));
    box->addWidget(formkit::label(this, "lbuy", sms::kWhereToBuy));
    resize(460, 220);
    formkit::installFormKeys(this);

    connect(btnYESXUMB, &QPushButton::clicked, this, &TfrmSMSSetting::btnYESXUMBClick);
    connect(btnNO, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmSMSSetting::testing() const
{
    // The OK button's running state marks a balance test in progress.
    return CallRunning(btnYESXUMB);
}

void TfrmSMSSetting::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmSMSSetting::FormShow()
{
    const auto show = [this] {
        edaccount->setText(gSysParas.SMS_ACCOUNT());
        edpassword->setText(gSysParas.SMS_PASSWORD());
        edqianming->setText(gSysParas.SMS_QIANMING());
        edproductid->setText(gSysParas.SMS_PRODUCTID());
    };
    show();   // this run's copy, until the stored settings come
    // Cleared before the read, so OK does nothing until the stored settings have arrived. If the
    // read never succeeds, it stays false.
    m_read = false;
    ReadSettingsWaiting(this, smssql::SettingsKeys(), {}, lbReadFailure, btnYESXUMB, [this, show](QList<DataSet> &) {
        show();
        // Snapshot of the entries as read, compared at save time so that an unchanged set is not
        // written.
        m_readEntries = entries();
        m_read = true;
    });
}

QStringList TfrmSMSSetting::entries() const
{
    // The order is account, password, signature, product id. The snapshot and the later comparison
    // both come from this method, so the lists line up.
    return {edaccount->text().trimmed(), edpassword->text().trimmed(), edqianming->text().trimmed(),
            edproductid->text().trimmed()};
}

void TfrmSMSSetting::btnYESXUMBClick()
{
    if (testing() || !m_read)
        return;   // a window that could not read the stored settings writes none
    struct Check {
        QLineEdit *box;
        QString refusal;
        bool ok;
    };
    const smssql::GatewaySettings s{edaccount->text().trimmed(), edpassword->text().trimmed(), edqianming->text().trimmed(),
                                    edproductid->text().trimmed()};
    // The checks run in form order and stop at the first failure, which shows its message and
    // focuses its box. The signature must also pass the 2 to 8 length rule.
    const Check checks[] = {
        {edaccount, QStringLiteral("必须输入【短信平台账号】！"), !s.account.isEmpty()},
        {edpassword, QStringLiteral("必须输入【短信平台密码】！"), !s.password.isEmpty()},
        {edproductid, QStringLiteral("必须输入【用户平台ID】！"), !s.productId.isEmpty()},
        {edqianming, QStringLiteral("必须输入【短信签名内容】，且必须输入2-8个字！"), smssql::SignatureLengthOk(s.signature)},
    };
    for (const Check &c : checks) {
        if (!c.ok) {
            ui::information(msg::caption(), c.refusal);
            c.box->setFocus();
            return;
        }
    }
    // The balance query doubles as a test of the four settings and uses only the captured copy s.
    // The changed flag is worked out at click time against the snapshot taken at show.
    RunFromButton<SmsBalanceReport>(
        btnYESXUMB, [s] { return SMS_QueryBalance(s.productId, s.account, s.password); },
        [this, s, changed = entries() != m_readEntries](const SmsBalanceReport &r) {
            // Any status other than the gateway's success word fails. An empty status means no
            // answer came; any other status shows the gateway's message.
            if (r.status != QLatin1String("Sucess")) {
                ui::error(msg::caption(), r.status.isEmpty() ? sms::kUnreachable : sms::kQueryFailed + r.message);
                return;
            }
            // overage is the remaining message count from the gateway's reply, shown as given.
            ui::information(msg::caption(), QStringLiteral("设置成功。您可以正常发送短信了！短信余额：") + r.overage
                                                + QStringLiteral("条"));
            if (!changed) {
                accept();   // the stored settings stay as they are
                return;
            }
            // The four go together: the gateway accepted them as a set.
            const QString log = BuildOperationLogSQL(QStringLiteral("短信群发"), QStringLiteral("短信设置"),
                                                     QStringLiteral("设置短信参数"));
            // gSysParas is set only in the batch callback, after the write was sent, so this run
            // then uses the values just stored.
            SendWaitingBatch(this, QStringLiteral("正在保存…"), smssql::SettingsBatch(s, log), [this, s] {
                gSysParas.set(SysPara::SMS_ACCOUNT, s.account);
                gSysParas.set(SysPara::SMS_PASSWORD, s.password);
                gSysParas.set(SysPara::SMS_QIANMING, s.signature);
                gSysParas.set(SysPara::SMS_PRODUCTID, s.productId);
                accept();
            });
        });
}

} // namespace tavrin
