#pragma once
// "客户订货单查询": the customer-order lines by date, status and customer or words (template 51);
// a double-click opens the order, "新增" starts one, "删除" deletes an unaudited order with all its
// lines, and "更多" leads administrators to the batch completion flag.
#include "common/ui/uniListBase.h"

namespace tavrin {

ListSpec OrderListSpec();

class Tfrmorderbillmanagement : public TfrmListBase {
    Q_OBJECT
public:
    explicit Tfrmorderbillmanagement(QWidget *parent = nullptr);

    QPushButton *sbnewbill = nullptr;   // "新增"
    QPushButton *sbdelete = nullptr;    // "删除"
    QAction *nbatchflag = nullptr;      // "批量标识客户订货单完工情况(需管理员权限)"

public slots:
    void OpenCurrentOrder();
    void sbnewbillClick();
    void sbdeleteClick();
    void nbatchflagClick();

protected:
    QString SearchQuery(const SearchParts &parts) override;
};

} // namespace tavrin
