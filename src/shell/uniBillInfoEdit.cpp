/*
 * Builds the edit form for one document kind and hands its key and columns to the edit dialog
 * base. The base loads and saves the row named by TYPEID. m_binder ties each field to its column;
 * the name and prefix must be filled in and unique, while the note is free. When loading ends, the
 * cursor is placed in the prefix field.
 */
#include "shell/uniBillInfoEdit.h"

#include "common/ui/FormKit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

TfrmBillInfoEdit::TfrmBillInfoEdit(QWidget *parent)
    : TfrmEditDialogBase(QStringLiteral("cqStockBillType"), QStringLiteral("FTypeID"), parent)
{
    // The member's address is bound, not its value, so a TYPEID the caller sets after construction
    // is the one used when the row loads.
    bindKey(&TYPEID);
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
    QHBoxLayout *buttons = buttonRow(&btnYES, &btnNO);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttons);
    resize(360, 170);
    formkit::installFormKeys(this);

    // Two kinds of the same name or prefix could not be told apart.
    m_binder.text(QStringLiteral("FCaptionName"), edcaptionname)
        .required(QStringLiteral("必须输入【显示名称】！"))
        .unique(QStringLiteral("【显示名称】已经使用，请重新输入！"));
    // The prefix gets the same two checks as the display name, each with its own message.
    m_binder.text(QStringLiteral("FPrefix"), edprefix)
        .required(QStringLiteral("必须输入【编号前缀】！"))
        .unique(QStringLiteral("【编号前缀】已经使用，请重新输入！"));
    // The note has no checks, so it may be left empty or repeat another kind's note.
    m_binder.text(QStringLiteral("FMEMO"), eddescription);
}

// Runs once the row has been read, so the focus lands on a field that already holds its loaded
// value.
void TfrmBillInfoEdit::loadEnded() { edprefix->setFocus(); }

} // namespace tavrin
