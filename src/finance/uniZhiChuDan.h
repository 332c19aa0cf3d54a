#pragma once
// "支出单": the document window of kind 151.
#include "finance/JournalBill.h"

namespace tavrin {

class TfrmZhiChuDan : public TfrmJournalBill {
    Q_OBJECT
public:
    explicit TfrmZhiChuDan(QWidget *parent = nullptr);
};

} // namespace tavrin
