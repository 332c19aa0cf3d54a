#pragma once
// "商户资料": the customers and suppliers (picuslink) by class (picuslinkclass), a tab page of
// module 1003. Class editing, the ticked delete and print are the class list's; new and edit open
// the merchant dialog TfrmModCustomer.
#include "masterdata/uniClassListBase.h"

namespace tavrin {

class TfrmCustomer : public TfrmClassListBase {
    Q_OBJECT
public:
    explicit TfrmCustomer(QWidget *parent = nullptr);

protected:
    bool EditMember(bool isNew, qint64 id, const TBases &cls) override;
    bool ImportMembers(const TBases &cls) override;
};

} // namespace tavrin
