/*
 * Builds the contact dialog over the same table and key as the group dialog, keyed by l_ItemID,
 * with five boxes bound to the name, phone, company, address and postcode columns. Name and phone
 * are required, and the phone must be unique; the other three may stay empty. Only on insert does
 * insertExtras place the new row under the group in l_ParentID, and it refuses the save when that
 * is not a positive whole number.
 */
#include "crm/uniSMSLinkerEdit.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "crm/SmsSql.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

TfrmSMSLinkerEdit::TfrmSMSLinkerEdit(QWidget *parent) : TfrmEditDialogBase(smssql::kLinkerTable, smssql::kLinkerKey, parent)
{
    setObjectName(QStringLiteral("frmSMSLinkerEdit"));
    setWindowTitle(QStringLiteral("联系人"));
    // The key is l_ItemID; its default "0" is the add case.
    bindKey(&l_ItemID);
    edname = formkit::lineEdit(this, "edname");
    edphone = formkit::lineEdit(this, "edphone");
    edcompany = formkit::lineEdit(this, "edcompany");
    edaddress = formkit::lineEdit(this, "edaddress");
    edpostcode = formkit::lineEdit(this, "edpostcode");
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("联系人姓名:"), edname);
    form->addRow(QStringLiteral("电话号码:"), edphone);
    form->addRow(QStringLiteral("单位名称:"), edcompany);
    form->addRow(QStringLiteral("联系地址:"), edaddress);
    form->addRow(QStringLiteral("邮政编码:"), edpostcode);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttonRow(&btnYES, &btnNO));
    resize(380, 230);
    formkit::installFormKeys(this);

    m_binder.text(QStringLiteral("FName"), edname).required(QStringLiteral("必须输入【联系人姓名】！"));
    m_binder.text(QStringLiteral("FPhone"), edphone)
        .required(QStringLiteral("必须输入【电话号码】！"))
        .unique(QStringLiteral("【电话号码:%1】已经使用，请重新输入！"));
    m_binder.text(QStringLiteral("FCompany"), edcompany);
    m_binder.text(QStringLiteral("FAddress"), edaddress);
    m_binder.text(QStringLiteral("FPostCode"), edpostcode);
}

bool TfrmSMSLinkerEdit::insertExtras(const QString &, QList<recordsql::ColumnValue> &extras)
{
    // The group the contact is added to; it is not changed afterwards.
    const std::optional<qint64> group = ParseInteger(l_ParentID, EmptyText::IsError);
    // An empty, non-numeric, zero or negative l_ParentID (for example "0" or "abc") stops the
    // insert with the write-failure message. A parent of 0 would make the new row read as a group.
    if (!group || *group <= 0) {
        msg::showWriteFailure();
        return false;
    }
    // The parsed number is written back with QString::number, so the column gets plain decimal
    // digits.
    extras << recordsql::ColumnValue{QStringLiteral("FParentID"), QString::number(*group)};
    return true;
}

} // namespace tavrin
