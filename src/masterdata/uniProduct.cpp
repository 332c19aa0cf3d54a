/*
 * Makes the product tab of the class list. It gives the shared base the product class description
 * and its captions, and adds two entries to the "more" menu. New and edit open the product dialog,
 * and import opens the product import dialog, each scoped to the chosen class.
 */
#include "masterdata/uniProduct.h"
#include "masterdata/uniImportBase.h"
#include "masterdata/uniAddGuige.h"
#include "masterdata/uniProductPhoto.h"
#include "platform/ui/ModalSeam.h"

#include <QAction>
#include <QMenu>

namespace tavrin {

TfrmProduct::TfrmProduct(QWidget *parent)
    : TfrmClassListBase(masterdatasql::ProductClassRow(), QStringLiteral("商品管理"), 1, QStringLiteral("ZELMOR - 商品管理"),
                        QStringLiteral("   商品资料列表"), parent)
{
    setObjectName(QStringLiteral("frmProduct"));
    // The photo entry goes in front of N2 in the "more" menu. Its window is created with new and
    // needs no delete, because it sets WA_DeleteOnClose itself.
    NPhotos = new QAction(QStringLiteral("浏览商品图片（待用）"), pmmore);
    NPhotos->setObjectName(QStringLiteral("NPhotos"));
    pmmore->insertAction(N2, NPhotos);
    connect(NPhotos, &QAction::triggered, this, [this] { ui::execModal(new TfrmProductPhoto(this)); });
    NChangeClass = pmmore->addAction(QStringLiteral("批量更改选中商品的分类（TODO）"));
    NChangeClass->setObjectName(QStringLiteral("NChangeClass"));
}

bool TfrmProduct::EditMember(bool isNew, qint64 id, const TBases &cls)
{
    TfrmAddGuige dlg(this);
    // The dialog lives on the stack, and its OpenForClass result tells the base whether anything
    // was saved.
    return dlg.OpenForClass(isNew, id, cls);
}

bool TfrmProduct::ImportMembers(const TBases &cls)
{
    TfrmImportProduct dlg(this);
    dlg.OpenForClass(cls.FClassID, cls.FName);
    // This reports true whatever the import dialog did.
    return true;
}

} // namespace tavrin
