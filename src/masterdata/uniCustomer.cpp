#include "masterdata/uniCustomer.h"
#include "masterdata/uniModCustomer.h"
#include "platform/ui/ModalSeam.h"

namespace tavrin {

TfrmCustomer::TfrmCustomer(QWidget *parent)
    : TfrmClassListBase(masterdata::MerchantClassRow(), QStringLiteral("商户资料"), 3, QStringLiteral("ZELMOR - 商户管理"),
                        QStringLiteral("   商户资料列表"), parent)
{
    setObjectName(QStringLiteral("frmCustomer"));
}

bool TfrmCustomer::EditMember(bool isNew, qint64 id, const TBases &cls)
{
    TfrmModCustomer dlg(this);
    dlg.l_IFNEW = isNew;
    dlg.l_ItemID = QString::number(isNew ? 0 : id);
    dlg.l_ClassID = QString::number(cls.FClassID);
    dlg.l_ClassName = cls.FName;
    dlg.l_ClassNumber = cls.FNumber;
    ui::execModal(&dlg);
    return dlg.l_IFOK;
}

} // namespace tavrin
