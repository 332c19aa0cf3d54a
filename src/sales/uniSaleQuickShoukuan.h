#pragma once
// "发货单快捷收款": the receipt history of one delivery note, with the button that adds a receipt.
#include "common/ui/QuickMoneyWindows.h"
#include "sales/uniSaleQuickShoukuanEDIT.h"

namespace tavrin {

class TfrmSaleQuickShoukuan : public TfrmQuickMoneyHistory {
    Q_OBJECT
public:
    explicit TfrmSaleQuickShoukuan(QWidget *parent = nullptr) : TfrmQuickMoneyHistory(104, parent) {}
    // The delivery note's id (the history's note).
    QString &l_SaleInterID = l_NoteInterID;

protected:
    std::unique_ptr<TfrmQuickMoneyEntry> createEntry() override
    {
        return std::make_unique<TfrmSaleQuickShoukuanEDIT>(this);
    }
};

} // namespace tavrin
