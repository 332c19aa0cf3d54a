#pragma once
// The batch completion flag of audited customer orders (template 9, at most 100 orders): the ticked
// orders are flagged completed ("已完工": left out of the import into delivery notes) or open again.
#include "common/ui/uniListBase.h"

class QRadioButton;

namespace tavrin {

ListSpec OrderFlagListSpec();

class TfrmOrderBatchUpdateFLAG : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmOrderBatchUpdateFLAG(QWidget *parent = nullptr);

    QRadioButton *rb1 = nullptr;          // "标识为: 已完工"
    QRadioButton *rb2 = nullptr;          // "标识为: 未完工"
    QPushButton *sbbatchqianhui = nullptr;   // "批量更改状态"

public slots:
    void sbbatchqianhuiClick();

protected:
    QString SearchQuery(const SearchParts &parts) override;
};

} // namespace tavrin
