#pragma once
// "快捷收款单": one new receipt against a delivery note, saved and audited in one batch.
#include "common/ui/QuickMoneyWindows.h"

namespace tavrin {

class TfrmSaleQuickShoukuanEDIT : public TfrmQuickMoneyEntry {
    Q_OBJECT
public:
    explicit TfrmSaleQuickShoukuanEDIT(QWidget *parent = nullptr) : TfrmQuickMoneyEntry(104, parent) {}
    QString &l_SALEBILLID = l_NOTEBILLID;
    QString &l_SALEBillNo = l_NOTEBillNo;
    QString &l_SALEYWY = l_NOTEYWY;
};

} // namespace tavrin
