#pragma once
// "收入单": the document window of kind 150.
#include "finance/JournalBill.h"

namespace tavrin {

class TfrmShouRuDan : public TfrmJournalBill {
    Q_OBJECT
public:
    explicit TfrmShouRuDan(QWidget *parent = nullptr);
};

} // namespace tavrin
