#pragma once
// The delivery-note list "发货单查询" (module 4101): the notes of a date range, one row per line,
// with open, new, delete and the printout of the last shown query (print kind 4101).
#include "common/ui/DocumentListBase.h"

namespace tavrin {

// The list's row: template 56, V_STOCKBILL of kind 103, customers in the box, own notes unless 110218.
DocumentListSpec DeliveryNoteListSpec();

class Tfrmfahuobillmanagement : public TfrmDocumentListBase {
    Q_OBJECT
public:
    explicit Tfrmfahuobillmanagement(QWidget *parent = nullptr);
};

} // namespace tavrin
