#include "shell/uniBillInfoEdit.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "shell/AdminSql.h"
#include "shell/ShellWidgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {


TfrmBillInfoEdit::TfrmBillInfoEdit(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBillInfoEdit"));
    setWindowTitle(QStringLiteral("单据编号名称 - 编辑"));
    auto *form = new QFormLayout;
    edcaptionname = new QLineEdit(this);
    edcaptionname->setObjectName(QStringLiteral("edcaptionname"));
    edprefix = new QLineEdit(this);
    edprefix->setObjectName(QStringLiteral("edprefix"));
    eddescription = new QLineEdit(this);
    eddescription->setObjectName(QStringLiteral("eddescription"));
    form->addRow(QStringLiteral("显示名称:"), edcaptionname);
    form->addRow(QStringLiteral("编号前缀:"), edprefix);
    form->addRow(QStringLiteral("说        明:"), eddescription);
    QHBoxLayout *buttons = formkit::okCancelRow(this, &btnYES, &btnNO);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttons);
    resize(360, 170);
    connect(btnYES, &QPushButton::clicked, this, &TfrmBillInfoEdit::btnYESClick);
    connect(btnNO, &QPushButton::clicked, this, &QDialog::reject);
    formkit::installFormKeys(this);
}

void TfrmBillInfoEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmBillInfoEdit::FormShow()
{
    if (!guarded("TfrmBillInfoEdit::FormShow", [&] {
        if (!IsInt(TYPEID))
            return;
        DataSet ds;
        if (!DATASRV_OpenDataSet(adminsql::BillKindSQL(TYPEID), ds)) {
            msg::showReadFailure();
        } else if (!ds.isEmpty()) {
            ds.first();
            edcaptionname->setText(ds.text(QStringLiteral("FCaptionName")));
            edprefix->setText(ds.text(QStringLiteral("FPrefix")));
            eddescription->setText(ds.text(QStringLiteral("FMEMO")));
        }
    }))
        msg::showReadFailure();
    edprefix->setFocus();
}

void TfrmBillInfoEdit::btnYESClick()
{
    if (!guarded("TfrmBillInfoEdit::btnYESClick", [&] {
        const QString name = edcaptionname->text().trimmed();
        const QString prefix = edprefix->text().trimmed();
        const QString memo = eddescription->text().trimmed();
        if (name.isEmpty()) {
            ui::information(msg::caption(), QStringLiteral("必须输入【显示名称】！"));
            edcaptionname->setFocus();
            return;
        }
        if (prefix.isEmpty()) {
            ui::information(msg::caption(), QStringLiteral("必须输入【编号前缀】！"));
            edprefix->setFocus();
            return;
        }
        if (!IsInt(TYPEID))
            return;
        const QString typeId = TYPEID.trimmed();
        const adminsql::BillKindSave save = adminsql::BillKindSaveSQL(typeId, name, prefix, memo);
        // A count that cannot be read refuses the save: a duplicate name or prefix would make
        // two kinds indistinguishable.
        struct Check {
            QString countSql;
            QString refusal;
            QLineEdit *field;
        };
        const Check checks[] = {
            {save.nameCount, QStringLiteral("【显示名称】已经使用，请重新输入！"), edcaptionname},
            {save.prefixCount, QStringLiteral("【编号前缀】已经使用，请重新输入！"), edprefix},
        };
        for (const Check &c : checks) {
            const std::optional<int> count = CountForDecision(c.countSql);
            if (!count) {
                msg::showReadFailure();
                return;
            }
            if (*count > 0) {
                ui::information(msg::caption(), c.refusal);
                c.field->setFocus();
                return;
            }
        }
        if (msg::sendStatement(save.update)) {
            l_IFOK = true;
            accept();
        }
    }))
        msg::showWriteFailure();
}

} // namespace tavrin
