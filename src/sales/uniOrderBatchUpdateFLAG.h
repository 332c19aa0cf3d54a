#pragma once
// The batch completion flag of audited customer orders (template 9, at most 100 orders): the ticked
// orders are flagged completed ("已完工": left out of the import into delivery notes) or open again.
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/uniListBase.h"

class QRadioButton;

namespace tavrin {

ListSpec OrderFlagListSpec();

class TfrmOrderBatchUpdateFLAG : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmOrderBatchUpdateFLAG(QWidget *parent = nullptr);
    ~TfrmOrderBatchUpdateFLAG() override;

    QRadioButton *rb1 = nullptr;          // "标识为: 已完工"
    QRadioButton *rb2 = nullptr;          // "标识为: 未完工"
    QPushButton *sbbatchqianhui = nullptr;   // "批量更改状态"

public slots:
    // The ticked orders' flag, after the question, on the keyed write road: the window keeps
    // painting while it waits, a lost answer is asked after by its key, and one whose outcome stays
    // unknown is sent again as it was at the next press.
    void sbbatchqianhuiClick();

protected:
    QString SearchQuery(const SearchParts &parts) override;
    // A flag change of unknown outcome is asked after before the window closes.
    void closeEvent(QCloseEvent *event) override;

private:
    KeyedWriteRoad m_road{this, nullptr};
};

} // namespace tavrin
