/*
 * Builds the group dialog on the edit-dialog base, over the linker table and key, with the record
 * key bound to l_ClassID and a single name box bound to FName. The name is required and must be
 * unique under the group-name expression. prepareMode sets the title by mode and shows l_Name when
 * renaming. insertExtras gives a new row FParentID 0, which is what makes it a group.
 */
#include "crm/uniSMSLinkerAddClass.h"

#include "common/ui/FormKit.h"
#include "crm/SmsSql.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

TfrmSMSLinkerAddClass::TfrmSMSLinkerAddClass(QWidget *parent)
    : TfrmEditDialogBase(smssql::kLinkerTable, smssql::kLinkerKey, parent)
{
    setObjectName(QStringLiteral("frmSMSLinkerAddClass"));
    setWindowTitle(QStringLiteral("联系人分组"));
    bindKey(&l_ClassID);
    edClass = formkit::lineEdit(this, "edClass");
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("分组名称:"), edClass);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttonRow(&btnYES, &btnNO));
    resize(320, 110);
    formkit::installFormKeys(this);

    // Unique among the groups (contacts may carry any name).
    m_binder.text(QStringLiteral("FName"), edClass)
        .required(QStringLiteral("必须输入【分组名称】！"))
        .unique(QStringLiteral("【分组名称】已经使用，请重新输入！"))
        .matchOn(smssql::GroupNameExpression());
}

void TfrmSMSLinkerAddClass::prepareMode(bool isNew)
{
    setWindowTitle(QStringLiteral("联系人分组") + (isNew ? QStringLiteral(" - 新增") : QStringLiteral(" - 编辑")));
    // A new group starts with an empty box; a rename shows the name the caller passed in l_Name.
    if (!isNew)
        edClass->setText(l_Name);
}

bool TfrmSMSLinkerAddClass::insertExtras(const QString &, QList<recordsql::ColumnValue> &extras)
{
    // FParentID 0 sets a group apart from a contact in the same table; contacts carry their
    // group's id there instead.
    extras << recordsql::ColumnValue{QStringLiteral("FParentID"), QStringLiteral("0")};
    return true;
}

} // namespace tavrin
