#pragma once
// The purchase bill list "进货单查询" (4102): a row of the document-list base.
#include "common/ui/DocumentListBase.h"

namespace tavrin {

DocumentListSpec PurchaseBillListSpec();

class Tfrmjinhuobillmanagement : public TfrmDocumentListBase {
    Q_OBJECT
public:
    explicit Tfrmjinhuobillmanagement(QWidget *parent = nullptr);
};

} // namespace tavrin
