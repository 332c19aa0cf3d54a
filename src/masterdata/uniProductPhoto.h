#pragma once
// "商品图片浏览": the products with their pictures (display template 6 draws FCPPHOTO), class by
// class or by search words. The product list opens it modally; it changes no data. The viewer's
// pop-up menu fetches the template anew; the report keeps its own company fields.
#include "common/ui/uniListBase.h"

namespace tavrin {

class TfrmProductPhoto : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmProductPhoto(QWidget *parent = nullptr);

protected:
    QString SearchQuery(const SearchParts &parts) override;
    QString ClassQuery(const TBases &node) override;
};

} // namespace tavrin
