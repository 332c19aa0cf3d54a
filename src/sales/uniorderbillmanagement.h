#pragma once
// "客户订货单查询": the customer-order lines by date, status and customer or words (template 51), as
// a document list: a double-click opens the order, "新增" starts one, "删除" deletes an unaudited order
// with all its lines; "更多" leads administrators to the batch completion flag.
#include "common/ui/DocumentListBase.h"

namespace tavrin {

DocumentListSpec OrderListSpec();

class Tfrmorderbillmanagement : public TfrmDocumentListBase {
    Q_OBJECT
public:
    explicit Tfrmorderbillmanagement(QWidget *parent = nullptr);

    QAction *nbatchflag = nullptr;   // "批量标识客户订货单完工情况(需管理员权限)"

public slots:
    void nbatchflagClick();

protected:
    QString SearchQuery(const SearchParts &parts) override;
};

} // namespace tavrin
