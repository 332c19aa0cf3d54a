/*
 * The merchant list: the class list base is given the merchant ClassRow, caption, template 3 and
 * titles, and edit and import each open their dialog modally in the given class.
 */
#include "masterdata/uniCustomer.h"
#include "masterdata/uniImportBase.h"
#include "masterdata/uniModCustomer.h"

namespace tavrin {

TfrmCustomer::TfrmCustomer(QWidget *parent)
    : TfrmClassListBase(masterdatasql::MerchantClassRow(), QStringLiteral("商户资料"), 3, QStringLiteral("ZELMOR - 商户管理"),
                        QStringLiteral("   商户资料列表"), parent)
{
    setObjectName(QStringLiteral("frmCustomer"));
}

bool TfrmCustomer::EditMember(bool isNew, qint64 id, const TBases &cls)
{
    TfrmModCustomer dlg(this);
    return dlg.OpenForClass(isNew, id, cls);
}

bool TfrmCustomer::ImportMembers(const TBases &cls)
{
    TfrmImportCustomer dlg(this);
    dlg.OpenForClass(cls.FClassID, cls.FName);
    // True only tells the base that this list has an import; the dialog's own outcome is not
    // passed on.
    return true;
}

} // namespace tavrin
