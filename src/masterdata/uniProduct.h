#pragma once
// "商品管理": the products (cqproduct) by class (cqproductclass), a tab page of module 1000. Class
// editing, the ticked delete (after the order-line and delivery-line usage test) and the print of
// the ticked rows (kind 1000, barcode template) are the class list's; new and edit open the product
// dialog TfrmAddGuige.
#include "masterdata/uniClassListBase.h"

namespace tavrin {

class TfrmProduct : public TfrmClassListBase {
    Q_OBJECT
public:
    explicit TfrmProduct(QWidget *parent = nullptr);

    QAction *NPhotos = nullptr;         // "浏览商品图片（待用）": the photo browser, modal, without a right
    QAction *NChangeClass = nullptr;    // "批量更改选中商品的分类（TODO）": no action

protected:
    bool EditMember(bool isNew, qint64 id, const TBases &cls) override;
    bool ImportMembers(const TBases &cls) override;
};

} // namespace tavrin
