#include "masterdata/uniProduct.h"
#include "masterdata/uniAddGuige.h"
#include "platform/ui/ModalSeam.h"

#include <QAction>
#include <QMenu>

namespace tavrin {

TfrmProduct::TfrmProduct(QWidget *parent)
    : TfrmClassListBase(masterdata::ProductClassRow(), QStringLiteral("商品管理"), 1, QStringLiteral("ZELMOR - 商品管理"),
                        QStringLiteral("   商品资料列表"), parent)
{
    setObjectName(QStringLiteral("frmProduct"));
    NPhotos = new QAction(QStringLiteral("浏览商品图片（待用）"), pmmore);
    NPhotos->setObjectName(QStringLiteral("NPhotos"));
    pmmore->insertAction(N2, NPhotos);
    NChangeClass = pmmore->addAction(QStringLiteral("批量更改选中商品的分类（TODO）"));
    NChangeClass->setObjectName(QStringLiteral("NChangeClass"));
}

bool TfrmProduct::EditMember(bool isNew, qint64 id, const TBases &cls)
{
    TfrmAddGuige dlg(this);
    dlg.l_IFNEW = isNew;
    dlg.l_ModelID = QString::number(isNew ? 0 : id);
    dlg.l_ClassID = QString::number(cls.FClassID);
    dlg.l_ClassName = cls.FName;
    dlg.l_ClassNumber = cls.FNumber;
    ui::execModal(&dlg);
    return dlg.l_IFOK;
}

} // namespace tavrin
