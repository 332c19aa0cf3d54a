#include "crm/uniSMSMubanEdit.h"

#include "common/ui/FormKit.h"
#include "crm/SmsSql.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

TfrmSMSMubanEdit::TfrmSMSMubanEdit(QWidget *parent) : TfrmEditDialogBase(smssql::kMubanTable, smssql::kMubanKey, parent)
{
    setObjectName(QStringLiteral("frmSMSMubanEdit"));
    setWindowTitle(QStringLiteral("短信模板"));
    bindKey(&l_ItemID);
    auto *box = new QVBoxLayout(this);
    box->addWidget(new QLabel(QStringLiteral("短信内容:"), this));
    box->addLayout(buttonRow(&btnYES, &btnNO));
    // Enter moves on in the form but writes a line break in the text itself, so the text box gets
    // no form keys.
    formkit::installFormKeys(this);
    edcontent = new QPlainTextEdit(this);
    edcontent->setObjectName(QStringLiteral("edcontent"));
    box->insertWidget(1, edcontent, 1);
    setTabOrder(edcontent, btnYES);
    setTabOrder(btnYES, btnNO);
    resize(420, 260);

    m_binder.text(QStringLiteral("FContent"), edcontent).required(QStringLiteral("必须输入【短信内容】！"));
}

void TfrmSMSMubanEdit::prepareMode(bool isNew)
{
    // The caller's copy shows at once; the stored text is then loaded over it.
    if (!isNew)
        edcontent->setPlainText(l_Content);
    edcontent->setFocus();
}

} // namespace tavrin
